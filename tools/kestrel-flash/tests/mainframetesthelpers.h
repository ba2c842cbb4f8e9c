// The fixture of tests that drive the main window: the window a test opens
// and a directory of its own for the files it loads; both go at its end.
// Also what the window's menus and bars read.
#ifndef MAINFRAMETESTHELPERS_H
#define MAINFRAMETESTHELPERS_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guitestharness.h"
#include "hexfilewindow.h"
#include "mainframe.h"
#include "tempdirectory.h"

// The texts of a menu, menu bar or tool bar, hotkey markers included, a
// separator as "-"; with bShownOnly only the entries that show.
inline std::vector<std::string> Labels(FX::FXWindow* pParent, bool bShownOnly)
{
    std::vector<std::string> oLabels;
    for (FX::FXWindow* pChild = pParent->getFirst(); pChild; pChild = pChild->getNext())
    {
        if (bShownOnly && !pChild->shown())
            continue;
        if (dynamic_cast<FX::FXMenuSeparator*>(pChild))
            oLabels.push_back("-");
        else if (dynamic_cast<FX::FXMenuCaption*>(pChild) || dynamic_cast<FX::FXLabel*>(pChild))
            oLabels.push_back(MarkedText(pChild));
    }
    return oLabels;
}

// The direct child of the given class that sends the given selector.
template <class TWindow>
TWindow* ChildWithSelector(FX::FXWindow* pParent, FX::FXSelector nSelector)
{
    for (FX::FXWindow* pChild = pParent->getFirst(); pChild; pChild = pChild->getNext())
        if (TWindow* pFound = dynamic_cast<TWindow*>(pChild); pFound && pChild->getSelector() == nSelector)
            return pFound;
    return nullptr;
}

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

    std::string InfoText() const { return m_pFrame->GetInfoText()->getText().text(); }
    std::string HexText() const { return m_pFrame->GetHexfileWindow()->GetText()->getText().text(); }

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
