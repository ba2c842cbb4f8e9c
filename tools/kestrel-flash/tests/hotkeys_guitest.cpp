// Alt keys and label widths of every window, in English and in German.
// A scope is what answers to Alt keys at one time: a window with its menu
// titles and tool bar, or one open menu pane. Within a scope no two controls
// may share a hot key, and each key must reach its own control; no label,
// button or menu text may be narrower than its text.
#include <libintl.h>

#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <sstream>

#include "changemacwindow.h"
#include "guitestharness.h"
#include "mainframe.h"
#include "optionwindow.h"
#include "programmerwindow.h"
#include "progressdialogex.h"
#include "selectipwindow.h"
#include "tempdirectory.h"
#include "textdomain.h"
#include "updateinfo.h"

namespace
{
// The labels, buttons and menu texts that a user sees below a window.
void CollectShownControls(FX::FXWindow* pWindow, std::vector<FX::FXWindow*>& oControls)
{
    for (FX::FXWindow* pChild = pWindow->getFirst(); pChild; pChild = pChild->getNext())
    {
        if (!pChild->shown())
            continue;
        if (dynamic_cast<FX::FXLabel*>(pChild) || dynamic_cast<FX::FXMenuCaption*>(pChild))
            oControls.push_back(pChild);
        CollectShownControls(pChild, oControls);
    }
}

std::string KeyName(FX::FXHotKey nKey)
{
    // The key's symbol is the lower-case letter or digit itself.
    return "Alt+" + std::string(1, static_cast<char>(toupper(static_cast<int>(nKey & 0xFF))));
}

// One scope, laid out as the user sees it: every hot key unique and bound
// to its own control, every control at least as wide as its text.
void CheckScope(const std::string& sScope, FX::FXWindow* pScope)
{
    std::vector<FX::FXWindow*> oControls;
    CollectShownControls(pScope, oControls);
    ASSERT_FALSE(oControls.empty()) << sScope;
    std::map<FX::FXHotKey, std::vector<std::string>> oKeys;
    for (FX::FXWindow* pControl : oControls)
    {
        const std::string sMarked = MarkedText(pControl);
        const FX::FXHotKey nKey = FX::parseHotKey(sMarked.c_str());
        if (nKey)
        {
            oKeys[nKey].push_back(sMarked);
            const FX::FXAccelTable* pTable = pControl->getShell()->getAccelTable();
            EXPECT_TRUE(pTable && pTable->targetOfAccel(nKey) == pControl)
                << sScope << ": " << KeyName(nKey) << " does not reach \"" << sMarked << "\"";
        }
        EXPECT_GE(pControl->getWidth(), pControl->getDefaultWidth())
            << sScope << ": \"" << sMarked << "\" is cut off (" << pControl->getWidth() << " of "
            << pControl->getDefaultWidth() << " pixels)";
    }
    for (const auto& oKey : oKeys)
        if (oKey.second.size() > 1)
            ADD_FAILURE() << sScope << ": " << KeyName(oKey.first) << " is taken by "
                          << ::testing::PrintToString(oKey.second);
}

bool CheckModal(const std::string& sScope, FX::FXTopWindow* pWindow)
{
    CheckScope(sScope, pWindow);
    return CancelModal(pWindow);
}

// A dialog shown over its owner as its command shows it, then checked.
void CheckDialog(const std::string& sScope, FX::FXDialogBox& oDialog)
{
    oDialog.create();
    oDialog.show(FX::PLACEMENT_OWNER);
    Pump();
    CheckScope(sScope, &oDialog);
    oDialog.hide();
}

// The main window, its menu titles and tool bar as one scope, then each menu
// pane as it pops up. One recent file shows that part of the File menu too.
void CheckMainWindow(const std::string& sScope, bool bInternal, const std::string& sRecentFile)
{
    SetInternalMode(bInternal);
    std::unique_ptr<CMainFrame> pFrame(new CMainFrame(GuiApp()));
    pFrame->GetRecentFiles().clear();
    pFrame->GetRecentFiles().appendFile(sRecentFile.c_str());
    pFrame->create();
    Pump();
    CheckScope(sScope, pFrame.get());
    for (FX::FXWindow* pChild = pFrame->GetMenuBar()->getFirst(); pChild; pChild = pChild->getNext())
    {
        FX::FXMenuTitle* pTitle = dynamic_cast<FX::FXMenuTitle*>(pChild);
        if (!pTitle || !pTitle->getMenu())
            continue;
        FX::FXPopup* pPane = pTitle->getMenu();
        pPane->popup(nullptr, pTitle->getX(), pTitle->getY() + pTitle->getHeight());
        Pump();
        CheckScope(sScope + ", menu \"" + MarkedText(pTitle) + "\"", pPane);
        pPane->popdown();
    }
    pFrame->GetRecentFiles().clear();
    SetInternalMode(false);
}

class HotKeysAndLabelsTest : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(g_oTextDomain.SetLanguage(GetParam()), 0);
        ASSERT_FALSE(m_oDir.Path().empty());
        m_pOwner = NewOwnerWindow();
        m_pUpdate.reset(new CUpdateInfo("1.0", CUpdateInfo::TYPE_FLASH, "test"));
    }
    void TearDown() override
    {
        ExpectAllModalsAnswered();
        delete m_pOwner;
        g_oTextDomain.SetLanguage("en");
    }

    std::string Scope(const char* pszWindow) const { return std::string(GetParam()) + ", " + pszWindow; }

    CTempDirectory m_oDir{"kestrel-hotkeys."};
    FX::FXMainWindow* m_pOwner = nullptr;
    std::unique_ptr<CUpdateInfo> m_pUpdate;
};
}

TEST_P(HotKeysAndLabelsTest, EveryScopeHasUniqueHotKeysAndUncutLabels)
{
    const std::string sRecent = m_oDir.Path() + "recent.upd";
    const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> aWindows = {
        {"main window", [&](const std::string& s) { CheckMainWindow(s, false, sRecent); }},
        {"main window (internal)", [&](const std::string& s) { CheckMainWindow(s, true, sRecent); }},
        {"programmer window (flash)",
         [&](const std::string& s) {
             CProgrammerWindow oWindow(m_pOwner, m_pUpdate.get(), true);
             CheckDialog(s, oWindow);
         }},
        {"programmer window (EEPROM)",
         [&](const std::string& s) {
             CProgrammerWindow oWindow(m_pOwner, m_pUpdate.get(), false);
             CheckDialog(s, oWindow);
         }},
        {"progress dialog",
         [&](const std::string& s) {
             CProgressDialogEx oDialog(m_pOwner, true, true);
             oDialog.SetButton(false);
             CheckDialog(s + " (running)", oDialog);
             oDialog.SetButton(true);
             CheckDialog(s + " (finished)", oDialog);
         }},
        {"option dialog",
         [&](const std::string& s) {
             COptionWindow oDialog(m_pOwner);
             CheckDialog(s, oDialog);
         }},
        {"address dialog",
         [&](const std::string& s) {
             CSelectIPWindow oDialog(m_pOwner);
             CheckDialog(s, oDialog);
         }},
        {"Change MAC dialog",
         [&](const std::string& s) {
             CChangeMacWindow oDialog(m_pOwner, " 00 50 c2 ab cd ef", " 00 00 30 39");
             CheckDialog(s, oDialog);
         }},
        {"About box",
         [&](const std::string& s) {
             ExpectModal("the About box", [s](FX::FXTopWindow* pBox) { return CheckModal(s, pBox); });
             GuiApp()->ShowAbout();
         }},
    };
    for (const auto& oWindow : aWindows)
    {
        SCOPED_TRACE(oWindow.first);
        oWindow.second(Scope(oWindow.first));
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, HotKeysAndLabelsTest, ::testing::Values("en", "de"));

int main(int argc, char** argv) { return RunGuiTests(argc, argv); }
