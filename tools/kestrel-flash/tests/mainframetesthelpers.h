// The fixture of tests that drive the main window: the window a test opens
// and a directory of its own for the files it loads; both go at its end.
#ifndef MAINFRAMETESTHELPERS_H
#define MAINFRAMETESTHELPERS_H

#include <gtest/gtest.h>

#include <string>

#include "guitestharness.h"
#include "mainframe.h"
#include "tempdirectory.h"

class CMainFrameTest : public ::testing::Test
{
protected:
    // pszDirPrefix names the directory, "/tmp/<prefix>XXXXXX".
    explicit CMainFrameTest(const char* pszDirPrefix) : m_oDir(pszDirPrefix) {}

    void SetUp() override { ASSERT_FALSE(m_oDir.Path().empty()); }
    void TearDown() override
    {
        delete m_pFrame;
        Pump();
        CModalDriver::Get().Clear();
    }

    // The window in the given mode, created and shown; with bClearRecent
    // the recent-file list starts empty.
    void OpenFrame(bool bInternal, bool bClearRecent = false)
    {
        SetInternalMode(bInternal);
        m_pFrame = new CMainFrame(GuiApp());
        if (bClearRecent)
            m_pFrame->GetRecentFiles().clear();
        m_pFrame->create();
        Pump();
    }

    // The path of a file in the test's directory.
    std::string PathOf(const std::string& sName) const { return m_oDir.Path() + sName; }
    // Writes the file into the test's directory; its path.
    std::string WriteFile(const std::string& sName, const std::string& sText) const
    {
        m_oDir.Write(sName, sText);
        return PathOf(sName);
    }

    CMainFrame* m_pFrame = nullptr;
    CTempDirectory m_oDir;
};

#endif
