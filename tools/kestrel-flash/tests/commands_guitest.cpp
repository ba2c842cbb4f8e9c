// The main window's commands, sent to the window as its menus send them.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "desktopopen.h"
#include "guitestharness.h"
#include "mainframe.h"
#include "zymprocess.h"

namespace
{
std::string ReadFile(const std::string& sPath)
{
    std::ifstream oFile(sPath, std::ios::binary);
    std::ostringstream oText;
    oText << oFile.rdbuf();
    return oText.str();
}

bool Exists(const std::string& sPath)
{
    struct stat oStat;
    return stat(sPath.c_str(), &oStat) == 0;
}

// A message box is expected; its title and text are kept.
struct SBox
{
    std::string sTitle;
    std::string sText;
};

void ExpectBox(SBox& oBox, FX::FXuint nAnswer = FX::FXMessageBox::ID_CLICKED_OK)
{
    ExpectModal("message box", [&oBox, nAnswer](FX::FXTopWindow* pBox) {
        if (!dynamic_cast<FX::FXMessageBox*>(pBox))
            return false;
        oBox.sTitle = pBox->getTitle().text();
        oBox.sText = MessageBoxText(pBox);
        AnswerMessageBox(pBox, nAnswer);
        return true;
    });
}

class CommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pFrame = new CMainFrame(GuiApp());
        m_pFrame->create();
        Pump();
        m_sSavedLocale = GuiApp()->GetLocale();
    }
    void TearDown() override
    {
        EXPECT_TRUE(CModalDriver::Get().AllAnswered());
        CModalDriver::Get().Clear();
        GuiApp()->SetLocale(m_sSavedLocale.c_str());
        delete m_pFrame;
    }

    void Send(FX::FXSelector nId) { m_pFrame->handle(nullptr, FXSEL(FX::SEL_COMMAND, nId), nullptr); }

    CMainFrame* m_pFrame = nullptr;
    std::string m_sSavedLocale;
};

// A directory that stands in for PATH while Help runs: empty, or holding an
// xdg-open that records its arguments and ends as told.
class HelpTest : public CommandTest
{
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        char szTemplate[] = "/tmp/kestrel-help.XXXXXX";
        ASSERT_TRUE(mkdtemp(szTemplate));
        m_sDirectory = szTemplate;
        const char* pszPath = getenv("PATH");
        m_sSavedPath = pszPath ? pszPath : "";
        setenv("PATH", m_sDirectory.c_str(), 1);
    }
    void TearDown() override
    {
        setenv("PATH", m_sSavedPath.c_str(), 1);
        unlink((m_sDirectory + "/xdg-open").c_str());
        unlink(Recorded().c_str());
        unlink(Hold().c_str());
        rmdir(m_sDirectory.c_str());
        CommandTest::TearDown();
    }

    // The stand-in waits while the hold file exists, then exits with nCode.
    void InstallOpener(int nCode)
    {
        const std::string sScript = m_sDirectory + "/xdg-open";
        std::ofstream oScript(sScript);
        oScript << "#!/bin/sh\nprintf '%s\\n' \"$@\" >'" << Recorded() << "'\n"
                << "while [ -e '" << Hold() << "' ]; do /bin/sleep 0.05; done\nexit " << nCode << "\n";
        oScript.close();
        chmod(sScript.c_str(), 0755);
    }
    std::string Recorded() const { return m_sDirectory + "/opened"; }
    std::string Hold() const { return m_sDirectory + "/hold"; }

    std::string m_sDirectory;
    std::string m_sSavedPath;
};
}

TEST_F(HelpTest, OpensTheHelpPageBesideTheProgram)
{
    InstallOpener(0);
    Send(CMainFrame::ID_HELP);
    const std::string sPage = GetProgramDirectory() + "help/index.htm";
    EXPECT_EQ(sPage + "\n", ReadFile(Recorded()));
    EXPECT_TRUE(Exists(sPage));
    EXPECT_NE(std::string::npos, ReadFile(sPage).find("192.168.2.254"));
}

TEST_F(HelpTest, SaysSoWhenTheOpenerFailsOrIsMissing)
{
    InstallOpener(3);
    SBox oBox;
    ExpectBox(oBox);
    Send(CMainFrame::ID_HELP);
    EXPECT_TRUE(Exists(Recorded()));
    EXPECT_EQ("Application error", oBox.sTitle);
    EXPECT_EQ("Help not available.", oBox.sText);

    unlink((m_sDirectory + "/xdg-open").c_str());
    SBox oMissing;
    ExpectBox(oMissing);
    Send(CMainFrame::ID_HELP);
    EXPECT_EQ("Help not available.", oMissing.sText);
}

// Some desktops show the document in the opener's own process: the command
// must not wait for the viewer to close.
TEST_F(HelpTest, DoesNotWaitForAViewerThatKeepsRunning)
{
    std::ofstream(Hold()).close();
    InstallOpener(0);
    const auto oStart = std::chrono::steady_clock::now();
    Send(CMainFrame::ID_HELP);
    const auto oTaken = std::chrono::steady_clock::now() - oStart;
    EXPECT_TRUE(Exists(Recorded()));
    EXPECT_GE(oTaken, std::chrono::milliseconds(OPEN_REPORT_MS));
    EXPECT_LT(oTaken, std::chrono::milliseconds(OPEN_REPORT_MS + 20000));
    unlink(Hold().c_str());
}

TEST_F(CommandTest, OptionsStoreTheLanguageAndGiveTheNoticeEvenUnchanged)
{
    for (int nPosition : {2, 2, 0})
    {
        ExpectModal("options", [nPosition](FX::FXTopWindow* pDialog) {
            FX::FXListBox* pList = FindChild<FX::FXListBox>(pDialog);
            if (!pList)
                return false;
            pList->setCurrentItem(nPosition, TRUE);
            return PressButton(pDialog, "Accept");
        });
        SBox oBox;
        ExpectBox(oBox);
        Send(CMainFrame::ID_OPTIONS);
        EXPECT_EQ(nPosition == 2 ? "de" : "", GuiApp()->GetLocale());
        EXPECT_EQ("Info", oBox.sTitle);
        EXPECT_EQ("Language settings will be active when application is started again.", oBox.sText);
    }

    ExpectModal("options", [](FX::FXTopWindow* pDialog) {
        FindChild<FX::FXListBox>(pDialog)->setCurrentItem(1, TRUE);
        return PressButton(pDialog, "Cancel");
    });
    Send(CMainFrame::ID_OPTIONS);
    EXPECT_EQ("", GuiApp()->GetLocale());
}

TEST_F(CommandTest, AboutOpensTheAboutBox)
{
    std::string sTitle;
    ExpectModal("About box", [&](FX::FXTopWindow* pBox) {
        sTitle = pBox->getTitle().text();
        return PressButton(pBox, "OK");
    });
    Send(CMainFrame::ID_ABOUT);
    EXPECT_EQ("About Kestrel Flash Tool", sTitle);
}

int main(int argc, char** argv) { return RunGuiTests(argc, argv); }
