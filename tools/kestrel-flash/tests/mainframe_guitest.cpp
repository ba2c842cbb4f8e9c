// The main window, in-process on the test display: menus, enable rules,
// loading update files and the hex listing pane.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "dialogtesthelpers.h"
#include "guitestharness.h"
#include "hexfilewindow.h"
#include "mainframe.h"
#include "mainframetesthelpers.h"
#include "updateinfo.h"

namespace
{
// The update file's header lines and then Intel HEX records ending with the end-of-file record;
// the tests expect Dest=2 to show as Kestrel CAN, with version 1.2 and type FLASH.
const char kUpdateFlash[] =
    ";KESTREL-Ver=1.2\r\n;KESTREL-Dest=2\r\n;KESTREL-Desc=Test\r\n;KESTREL-Type=FLASH\r\n"
    ":0100000041BE\r\n:00000001FF\r\n";
// The same layout as kUpdateFlash with type EEPROM; the tests expect Dest=9 to show as Kestrel
// Renesas V3.0.
const char kUpdateEeprom[] =
    ";KESTREL-Ver=3.0\r\n;KESTREL-Dest=9\r\n;KESTREL-Desc=Config\r\n;KESTREL-Type=EEPROM\r\n"
    ":02001000424369\r\n:00000001FF\r\n";
// Intel HEX without the update file's type line.
const char kPlainHex[] = ":0100000041BE\r\n:00000001FF\r\n";

// A window in the given mode, created and shown; a temporary directory for
// its files; the recent-file list empty at the start.
class MainFrameTest : public CMainFrameTest
{
protected:
    // The prefix names the test's own temporary directory, so each test's files stay apart from
    // other suites'.
    MainFrameTest() : CMainFrameTest("kestrel-mainframe.") {}

    // Always clears the recent-file list, so the File menu starts without recent entries or their
    // separators.
    void Open(bool bInternal) { OpenFrame(bInternal, true); }

    // Finds the menu title whose text, hotkey marker included, equals pszTitle and returns its
    // pane; an unknown title fails the test and yields nullptr.
    FX::FXMenuPane* Menu(const char* pszTitle) const
    {
        for (FX::FXWindow* pChild = m_pFrame->GetMenuBar()->getFirst(); pChild; pChild = pChild->getNext())
            if (FX::FXMenuTitle* pTitle = dynamic_cast<FX::FXMenuTitle*>(pChild);
                pTitle && MarkedText(pTitle) == pszTitle)
                return dynamic_cast<FX::FXMenuPane*>(pTitle->getMenu());
        ADD_FAILURE() << "no menu " << pszTitle;
        return nullptr;
    }

    // A missing entry and a disabled one both read as false, so a false result alone cannot tell
    // them apart.
    bool MenuEnabled(const char* pszTitle, FX::FXSelector nSelector) const
    {
        FX::FXMenuCommand* pEntry = ChildWithSelector<FX::FXMenuCommand>(Menu(pszTitle), nSelector);
        return pEntry && pEntry->isEnabled();
    }

    // Looks only at the tool bar's direct children, as ChildWithSelector does.
    bool ButtonEnabled(FX::FXSelector nSelector) const
    {
        FX::FXButton* pButton = ChildWithSelector<FX::FXButton>(m_pFrame->GetToolBar(), nSelector);
        return pButton && pButton->isEnabled();
    }

    bool HasAccel(const char* pszKey) const
    {
        return m_pFrame->getAccelTable()->hasAccel(FX::parseAccel(pszKey));
    }

    // Loads through the window and answers the one error box it shows.
    SBox LoadExpectingError(const std::string& sPath)
    {
        // The responder must be queued before the load, because the error box runs its own modal
        // loop inside LoadHexfile.
        SBox oBox;
        ExpectBox(oBox);
        EXPECT_FALSE(m_pFrame->LoadHexfile(sPath.c_str(), true));
        // Fails if the load never showed the expected box; Pump then handles the events that
        // closing it left behind.
        EXPECT_TRUE(CModalDriver::Get().AllAnswered());
        Pump();
        return oBox;
    }

    // The hex window's parent is what the Intern menu shows and hides, so its shown() state is the
    // pane's visibility.
    FX::FXWindow* HexPaneFrame() const { return m_pFrame->GetHexfileWindow()->getParent(); }
    // The frame two levels above the info text; its parent is the container whose height it takes
    // over once the hex pane is hidden.
    FX::FXWindow* InfoPaneFrame() const { return m_pFrame->GetInfoText()->getParent()->getParent(); }

};

typedef std::vector<std::string> CTexts;
}

// Normal mode: no Intern menu, no Save As and no Ctl-S, the hex pane hidden and the IP field
// disabled.
TEST_F(MainFrameTest, NormalModeHasNoInternalCommands)
{
    Open(false);
    EXPECT_EQ(Labels(m_pFrame->GetMenuBar(), false), (CTexts{"&File", "Firm&ware", "E&xtras", "&Help"}));
    // The toolkit hides "&Clear Recent Files" and both separators while the
    // list is empty.
    EXPECT_EQ(Labels(Menu("&File"), true), (CTexts{"&Open", "&Quit"}));
    EXPECT_EQ(Labels(Menu("Firm&ware"), true), (CTexts{"&Change IP", "&Update", "&Diagnosis"}));
    EXPECT_EQ(Labels(Menu("E&xtras"), true), (CTexts{"&Options"}));
    EXPECT_EQ(Labels(Menu("&Help"), true), (CTexts{"About", "&Help..."}));
    EXPECT_EQ(Labels(m_pFrame->GetToolBar(), false),
              (CTexts{"&Open", "&Change IP", "&Update", "&Diagnosis", "About", "Help"}));
    EXPECT_TRUE(HasAccel("Ctl-O"));
    EXPECT_TRUE(HasAccel("Ctl-Q"));
    EXPECT_FALSE(HasAccel("Ctl-S"));
    EXPECT_FALSE(HexPaneFrame()->shown());
    EXPECT_TRUE(InfoPaneFrame()->shown());
    EXPECT_EQ(std::string(m_pFrame->getTitle().text()), "Kestrel Flash Tool");
    EXPECT_EQ(std::string(m_pFrame->GetIPAddressField()->getText().text()), "127.0.0.1");
    EXPECT_FALSE(m_pFrame->GetIPAddressField()->isEnabled());
}

// Internal mode adds the Intern menu, Save As with its Ctl-S key, the Change MAC button and a
// visible hex pane.
TEST_F(MainFrameTest, InternalModeAddsInternMenuSaveAsAndHexPane)
{
    Open(true);
    EXPECT_EQ(Labels(m_pFrame->GetMenuBar(), false), (CTexts{"&File", "Firm&ware", "&Intern", "E&xtras", "&Help"}));
    EXPECT_EQ(Labels(Menu("&File"), true), (CTexts{"&Open", "&Save As", "&Quit"}));
    EXPECT_EQ(Labels(Menu("&Intern"), true),
              (CTexts{"Change &MAC", "&Read Flash data", "Read &EEPROM data", "-", "Toggle information pane",
                      "Toggle hex file pane"}));
    EXPECT_EQ(Labels(m_pFrame->GetToolBar(), false),
              (CTexts{"&Open", "&Change IP", "&Update", "&Diagnosis", "Change &MAC", "About", "Help"}));
    EXPECT_TRUE(HasAccel("Ctl-S"));
    EXPECT_TRUE(HexPaneFrame()->shown());
    // With both panes shown, the information pane keeps this fixed height.
    EXPECT_EQ(InfoPaneFrame()->getHeight(), 168);
}

TEST_F(MainFrameTest, TogglingTheHexPaneGivesTheSplitterToTheInformationPane)
{
    Open(true);
    // The first check entry with ID_TOGGLESHOWN is the information pane's; the hex pane's toggle
    // is expected to be its next sibling, as the menu order lists them.
    FX::FXMenuCheck* pToggle = ChildWithSelector<FX::FXMenuCheck>(Menu("&Intern"), FX::FXWindow::ID_TOGGLESHOWN);
    ASSERT_NE(pToggle, nullptr);
    FX::FXMenuCheck* pHexToggle = dynamic_cast<FX::FXMenuCheck*>(pToggle->getNext());
    ASSERT_NE(pHexToggle, nullptr);
    EXPECT_TRUE(pHexToggle->getCheck());
    // Sends the command straight to the entry's target, as a click would, and Pump lets the layout
    // and check state catch up.
    pHexToggle->getTarget()->handle(pHexToggle, FXSEL(FX::SEL_COMMAND, FX::FXWindow::ID_TOGGLESHOWN), nullptr);
    Pump();
    EXPECT_FALSE(HexPaneFrame()->shown());
    EXPECT_FALSE(pHexToggle->getCheck());
    // With the hex pane gone, the information pane fills its parent's whole height.
    EXPECT_EQ(InfoPaneFrame()->getHeight(), InfoPaneFrame()->getParent()->getHeight());
}

TEST_F(MainFrameTest, EnableRulesFollowTheModeAndTheCurrentImage)
{
    // Both modes run in one test; each pass deletes its frame and nulls m_pFrame, so the next Open
    // starts fresh and TearDown does not delete it twice.
    for (bool bInternal : {false, true})
    {
        SCOPED_TRACE(bInternal ? "internal" : "normal");
        Open(bInternal);
        // Without a loaded image, Update is disabled in the menu and on the tool bar, while
        // Diagnosis and Change IP need no image.
        EXPECT_FALSE(MenuEnabled("Firm&ware", CMainFrame::ID_UPDATE));
        EXPECT_FALSE(ButtonEnabled(CMainFrame::ID_UPDATE));
        EXPECT_TRUE(MenuEnabled("Firm&ware", CMainFrame::ID_DIAGNOSIS));
        EXPECT_TRUE(MenuEnabled("Firm&ware", CMainFrame::ID_CHANGEIP));
        if (bInternal)
        {
            EXPECT_FALSE(MenuEnabled("&File", CMainFrame::ID_SAVEAS));
            EXPECT_TRUE(MenuEnabled("&Intern", CMainFrame::ID_CHANGEMAC));
            EXPECT_TRUE(MenuEnabled("&Intern", CMainFrame::ID_READFLASH));
            EXPECT_TRUE(MenuEnabled("&Intern", CMainFrame::ID_READEEPROM));
        }
        ASSERT_TRUE(m_pFrame->LoadHexfile(WriteFile("a.upd", kUpdateFlash).c_str(), true));
        // Lets pending events run before the enable states are read again.
        Pump();
        EXPECT_TRUE(MenuEnabled("Firm&ware", CMainFrame::ID_UPDATE));
        EXPECT_TRUE(ButtonEnabled(CMainFrame::ID_UPDATE));
        // Save As turns on after a load only in internal mode; in normal mode the entry does not
        // exist, so MenuEnabled reads false.
        EXPECT_EQ(MenuEnabled("&File", CMainFrame::ID_SAVEAS), bInternal);
        delete m_pFrame;
        m_pFrame = nullptr;
    }
}

// The status bar's button has an icon and no text, and sends ID_ABOUT to the main window.
TEST_F(MainFrameTest, StatusBarButtonShowsOnlyTheIconAndOpensAbout)
{
    Open(false);
    FX::FXStatusBar* pStatusBar = FindChild<FX::FXStatusBar>(m_pFrame);
    ASSERT_NE(pStatusBar, nullptr);
    FX::FXButton* pButton = FindChild<FX::FXButton>(pStatusBar);
    ASSERT_NE(pButton, nullptr);
    EXPECT_EQ(std::string(pButton->getText().text()), "");
    EXPECT_NE(pButton->getIcon(), nullptr);
    EXPECT_EQ(pButton->getTarget(), m_pFrame);
    EXPECT_EQ(pButton->getSelector(), static_cast<FX::FXSelector>(CMainFrame::ID_ABOUT));
}

// One load case: the file's name and contents, and the window title and information text the load
// should give.
struct SLoadCase
{
    const char* pszName;
    const char* pszFile;
    const char* pszText;
    const char* pszTitle;
    const char* pszInfo;  // %s: the file's path
};

class MainFrameLoad : public MainFrameTest, public ::testing::WithParamInterface<SLoadCase>
{
};

// Each case loads in internal mode and checks the title, the info pane, a non-empty hex listing
// equal to the image's own dump, and that the file heads the recent list.
TEST_P(MainFrameLoad, TitlePanesAndRecentList)
{
    const SLoadCase& oCase = GetParam();
    Open(true);
    const std::string sPath = WriteFile(oCase.pszFile, oCase.pszText);
    ASSERT_TRUE(m_pFrame->LoadHexfile(sPath.c_str(), true));
    Pump();
    EXPECT_EQ(std::string(m_pFrame->getTitle().text()), oCase.pszTitle);
    char szInfo[512];
    // pszInfo is a format string; its %s becomes the file's full path, e.g. the "with blanks.upd"
    // case gets a path containing a blank.
    snprintf(szInfo, sizeof(szInfo), oCase.pszInfo, sPath.c_str());
    EXPECT_EQ(InfoText(), szInfo);
    std::string sDump;
    m_pFrame->GetHexfile()->GetHexDump(sDump);
    EXPECT_FALSE(sDump.empty());
    EXPECT_EQ(HexText(), sDump);
    // Entry 1 of the recent-file list is the newest file.
    EXPECT_EQ(std::string(m_pFrame->GetRecentFiles().getFile(1).text()), sPath);
}

INSTANTIATE_TEST_SUITE_P(
    Types, MainFrameLoad,
    ::testing::Values(
        SLoadCase{"Flash", "flash.upd", kUpdateFlash, "Kestrel Flash Tool - Kestrel CAN V1.2 (FLASH)",
                  "Update <Kestrel CAN V1.2> loaded.\nFile: %s\nDescription: Test.\nDestination device: Kestrel CAN."},
        SLoadCase{"EepromPathWithBlanks", "with blanks.upd", kUpdateEeprom, "Kestrel Flash Tool - Kestrel Renesas V3.0 (EEPROM)",
                  "Update <Kestrel Renesas V3.0> loaded.\nFile: %s\nDescription: Config.\n"
                  "Destination device: Kestrel Renesas."}),
    [](const ::testing::TestParamInfo<SLoadCase>& oInfo) { return std::string(oInfo.param.pszName); });

// Three failing loads after a good one: a plain hex file, a missing file and a broken data line
// each give a File-Error box and change nothing.
TEST_F(MainFrameTest, RejectedFilesLeaveTheCurrentUpdateInPlace)
{
    Open(true);
    const std::string sGood = WriteFile("good.upd", kUpdateFlash);
    ASSERT_TRUE(m_pFrame->LoadHexfile(sGood.c_str(), true));
    Pump();
    // Kept as a pointer, so a later equal value shows the very same update object is still
    // current.
    const CUpdateInfo* pBefore = m_pFrame->GetHexfile();
    const std::string sTitle = m_pFrame->getTitle().text();
    const std::string sInfo = InfoText();
    const std::string sHex = HexText();

    const std::string sMissing = PathOf("missing.upd");
    // The type line is valid, but the data record is cut short after its address and type fields.
    const std::string sBroken = WriteFile("broken.upd", ";KESTREL-Type=FLASH\r\n:01000000\r\n");
    struct
    {
        std::string sPath;
        std::string sText;
    } aCases[] = {
        {WriteFile("plain.hex", kPlainHex), "Invalid update file format."},
        {sMissing, "File " + sMissing + " could not be opened."},
        {sBroken, "File " + sBroken + " could not be loaded.\n\nInvalid format in data line: :01000000"},
    };
    for (const auto& oCase : aCases)
    {
        SCOPED_TRACE(oCase.sPath);
        const auto oBox = LoadExpectingError(oCase.sPath);
        EXPECT_EQ(oBox.sTitle, "File-Error");
        EXPECT_EQ(oBox.sText, oCase.sText);
        EXPECT_EQ(m_pFrame->GetHexfile(), pBefore);
        EXPECT_EQ(std::string(m_pFrame->getTitle().text()), sTitle);
        EXPECT_EQ(InfoText(), sInfo);
        EXPECT_EQ(HexText(), sHex);
        EXPECT_EQ(std::string(m_pFrame->GetRecentFiles().getFile(1).text()), sGood);
        // A failed load adds nothing to the recent list, so slot 2 stays empty.
        EXPECT_TRUE(m_pFrame->GetRecentFiles().getFile(2).empty());
    }
}

// The big image holds 300 bytes of 'x', which the listing shows as 78, so any "78 78" left after
// the second load would mean the old listing was not fully replaced.
TEST_F(MainFrameTest, SecondUpdateReplacesTheListingCompletely)
{
    Open(true);
    std::string sBigData(300, 'x');
    CUpdateInfo oBig("9.9", CUpdateInfo::TYPE_FLASH, "Big");
    oBig.AddBlock(0, sBigData.data(), static_cast<uint32_t>(sBigData.size()));
    const std::string sBig = PathOf("big.upd");
    ASSERT_TRUE(oBig.Save(sBig.c_str()));
    ASSERT_TRUE(m_pFrame->LoadHexfile(sBig.c_str(), true));
    ASSERT_TRUE(m_pFrame->LoadHexfile(WriteFile("small.upd", kUpdateFlash).c_str(), true));
    std::string sDump;
    m_pFrame->GetHexfile()->GetHexDump(sDump);
    EXPECT_EQ(HexText(), sDump);
    EXPECT_EQ(HexText().find("78 78"), std::string::npos);
    // The big file moves down to slot 2 once the small one is loaded.
    EXPECT_EQ(std::string(m_pFrame->GetRecentFiles().getFile(2).text()), sBig);
}

TEST_F(MainFrameTest, OpenAndRecentFilesLoadThroughTheWindow)
{
    Open(false);
    const std::string sFirst = WriteFile("first.upd", kUpdateFlash);
    const std::string sSecond = WriteFile("second.upd", kUpdateEeprom);
    ExpectModal("the open dialog", [&](FX::FXTopWindow* pDialog) {
        FX::FXFileDialog* pFileDialog = dynamic_cast<FX::FXFileDialog*>(pDialog);
        if (!pFileDialog)
            return false;
        EXPECT_EQ(std::string(pFileDialog->getTitle().text()), "Open/load update information file");
        pFileDialog->setFilename(sFirst.c_str());
        // Accepting the dialog closes it as OK, so the window loads the chosen file.
        pFileDialog->handle(nullptr, FXSEL(FX::SEL_COMMAND, FX::FXDialogBox::ID_ACCEPT), nullptr);
        return true;
    });
    m_pFrame->handle(nullptr, FXSEL(FX::SEL_COMMAND, CMainFrame::ID_OPEN), nullptr);
    ASSERT_NE(m_pFrame->GetHexfile(), nullptr);
    EXPECT_EQ(m_pFrame->GetHexfile()->GetFileName(), sFirst);

    // Cancelling the dialog changes nothing.
    ExpectModal("the open dialog, cancelled", CancelModal);
    m_pFrame->handle(nullptr, FXSEL(FX::SEL_COMMAND, CMainFrame::ID_OPEN), nullptr);
    EXPECT_EQ(m_pFrame->GetHexfile()->GetFileName(), sFirst);

    ASSERT_TRUE(m_pFrame->LoadHexfile(sSecond.c_str(), true));
    Pump();
    // Both separators and the two entries show; the newest file is on top.
    CTexts oFileMenu = Labels(Menu("&File"), true);
    // The seven entries are Open, a separator, the two recent files, Clear Recent Files, a
    // separator and Quit.
    ASSERT_EQ(oFileMenu.size(), 7u);
    EXPECT_EQ(oFileMenu[1], "-");
    EXPECT_NE(oFileMenu[2].find(sSecond), std::string::npos);
    EXPECT_NE(oFileMenu[3].find(sFirst), std::string::npos);
    EXPECT_EQ(oFileMenu[4], "&Clear Recent Files");
    EXPECT_EQ(oFileMenu[5], "-");
    EXPECT_EQ(oFileMenu[6], "&Quit");

    // The list hands the picked name to the window.
    FX::FXMenuCommand* pEntry = ChildWithSelector<FX::FXMenuCommand>(Menu("&File"), FX::FXRecentFiles::ID_FILE_2);
    // The list's target receives ID_FILE_2 and hands the second file's name on to the window,
    // which loads it.
    pEntry->getTarget()->handle(pEntry, FXSEL(FX::SEL_COMMAND, FX::FXRecentFiles::ID_FILE_2), nullptr);
    EXPECT_EQ(m_pFrame->GetHexfile()->GetFileName(), sFirst);

    // A recent file that is gone gives the load error and stays listed.
    unlink(sSecond.c_str());
    SBox oError;
    ExpectBox(oError);
    // Sends the recent-file command with the deleted path as its data, so the load fails and shows
    // its error box.
    m_pFrame->handle(nullptr, FXSEL(FX::SEL_COMMAND, CMainFrame::ID_RECENTFILE), const_cast<char*>(sSecond.c_str()));
    EXPECT_TRUE(CModalDriver::Get().AllAnswered());
    EXPECT_EQ(m_pFrame->GetHexfile()->GetFileName(), sFirst);
    EXPECT_EQ(std::string(m_pFrame->GetRecentFiles().getFile(2).text()), sSecond);
}

// The start file is loaded before the window exists; its error box waits
// until the window is up, and the window starts without an image.
TEST_F(MainFrameTest, StartFileErrorIsShownOnceTheWindowIsUp)
{
    // The window is built but not created, so it is not yet shown when the start file is loaded.
    SetInternalMode(false);
    m_pFrame = new CMainFrame(GuiApp());
    m_pFrame->GetRecentFiles().clear();
    const std::string sMissing = PathOf("missing start.upd");
    // With false the load fails without showing its box at once; the box is expected only after
    // create.
    EXPECT_FALSE(m_pFrame->LoadHexfile(sMissing.c_str(), false));
    bool bWindowWasUp = false;
    std::string sText;
    ExpectModal("the start file's error", [&](FX::FXTopWindow* pBox) {
        bWindowWasUp = m_pFrame->shown();
        sText = MessageBoxText(pBox);
        AnswerMessageBox(pBox, FX::FXMessageBox::ID_CLICKED_OK);
        return true;
    });
    // Creating the window and pumping events lets the held-back error box appear, and the
    // responder records that the window was already shown.
    m_pFrame->create();
    Pump();
    EXPECT_TRUE(CModalDriver::Get().AllAnswered());
    EXPECT_TRUE(bWindowWasUp);
    EXPECT_EQ(sText, "File " + sMissing + " could not be opened.");
    EXPECT_EQ(m_pFrame->GetHexfile(), nullptr);
    EXPECT_EQ(std::string(m_pFrame->getTitle().text()), "Kestrel Flash Tool");
}

// The pane's text is not editable, uses the IP field's font, and is cleared when handed nullptr.
TEST_F(MainFrameTest, HexPaneIsReadOnlyAndEmptiedByNull)
{
    Open(true);
    ASSERT_TRUE(m_pFrame->LoadHexfile(WriteFile("a.upd", kUpdateFlash).c_str(), true));
    CHexfileWindow* pPane = m_pFrame->GetHexfileWindow();
    EXPECT_FALSE(pPane->GetText()->isEditable());
    EXPECT_EQ(pPane->GetText()->getFont(), m_pFrame->GetIPAddressField()->getFont());
    pPane->SetHexfile(nullptr);
    EXPECT_EQ(HexText(), "");
}

// Nothing gives the pane an image of its own: its info and save commands
// have nothing to show or save, and must neither crash nor open a window.
TEST_F(MainFrameTest, HexPaneCommandsWithoutAnImageDoNothing)
{
    Open(true);
    CHexfileWindow* pPane = m_pFrame->GetHexfileWindow();
    // Each command must report itself handled with 1; the streamed id names the failing one.
    for (int nId : {CHexfileWindow::ID_INFO - 2, CHexfileWindow::ID_INFO - 1, int(CHexfileWindow::ID_INFO),
                    int(CHexfileWindow::ID_SAVEAS)})
        EXPECT_EQ(pPane->handle(nullptr, FXSEL(FX::SEL_COMMAND, nId), nullptr), 1) << nId;
    // No command left a modal window open.
    EXPECT_EQ(GuiApp()->getModalWindow(), nullptr);
}

// Runs without the fixture: the frame is made, created and deleted here, and only the message box
// path is checked.
TEST(MainFrame, ModalBoxesAreAnswered)
{
    CMainFrame* pFrame = new CMainFrame(GuiApp());
    pFrame->create();
    SBox oQuestion;
    ExpectBox(oQuestion, FX::FXMessageBox::ID_CLICKED_NO);
    // The text goes through "%s", so its percent sign is not read as a format directive and
    // reaches the box unchanged.
    EXPECT_EQ(FX::MBOX_CLICKED_NO, FX::FXMessageBox::question(pFrame, FX::MBOX_YES_NO, "Caption", "%s", "Text 100%"));
    EXPECT_EQ("Text 100%", oQuestion.sText);
    EXPECT_TRUE(CModalDriver::Get().AllAnswered());
    delete pFrame;
}

// Hands the command line to the shared GUI test runner.
int main(int argc, char** argv) { return RunGuiTests(argc, argv); }
