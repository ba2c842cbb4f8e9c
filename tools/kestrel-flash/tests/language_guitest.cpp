// The interface language: the program's texts and the toolkit's own texts in
// German after SetLanguage("de"), and a German toolkit catalogue that holds
// every text the toolkit asks for in the windows the program shows.
#include <libintl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>

#include "dialogtesthelpers.h"
#include "fxgettexttranslator.h"
#include "guitestharness.h"
#include "kestrelerrors.h"
#include "mainframe.h"
#include "mainframetesthelpers.h"
#include "textdomain.h"

namespace
{
// Every message the toolkit asks for, answered as the program's translator
// answers it.
class CRecordingTranslator : public FXGetTextTranslator
{
public:
    explicit CRecordingTranslator(FX::FXApp* pApp) : FXGetTextTranslator(pApp) {}
    const FX::FXchar* tr(const FX::FXchar* pszContext, const FX::FXchar* pszMessage,
                         const FX::FXchar* pszHint) const override
    {
        m_oRequests.insert(pszMessage);
        return FXGetTextTranslator::tr(pszContext, pszMessage, pszHint);
    }
    mutable std::set<std::string> m_oRequests;
};

// Closes the toolkit's popup menus, which run a modal loop of their own.
class CPopupCloser : public FX::FXObject
{
    FXDECLARE(CPopupCloser)

public:
    enum
    {
        ID_POLL = 1
    };
    void Start() { GuiApp()->addTimeout(this, ID_POLL, 10); }
    void Stop() { GuiApp()->removeTimeout(this, ID_POLL); }
    long onPoll(FX::FXObject*, FX::FXSelector, void*)
    {
        if (FX::FXPopup* pPopup = GuiApp()->getPopupWindow())
            pPopup->popdown();
        Start();
        return 1;
    }
};

FXDEFMAP(CPopupCloser) CPopupCloserMap[] = {
    FXMAPFUNC(FX::SEL_TIMEOUT, CPopupCloser::ID_POLL, CPopupCloser::onPoll),
};
FXIMPLEMENT(CPopupCloser, FX::FXObject, CPopupCloserMap, ARRAYNUMBER(CPopupCloserMap))

// A responder that cancels a modal window of the given class.
template <class TWindow>
CModalResponder CancelA()
{
    return [](FX::FXTopWindow* pWindow) { return dynamic_cast<TWindow*>(pWindow) && CancelModal(pWindow); };
}

// The buttons' labels of a window, hotkey markers included.
std::set<std::string> ButtonLabels(FX::FXWindow* pWindow)
{
    std::set<std::string> oLabels;
    for (FX::FXWindow* pChild = pWindow->getFirst(); pChild; pChild = pChild->getNext())
    {
        if (dynamic_cast<FX::FXButton*>(pChild))
            oLabels.insert(MarkedText(pChild));
        const std::set<std::string> oDeeper = ButtonLabels(pChild);
        oLabels.insert(oDeeper.begin(), oDeeper.end());
    }
    return oLabels;
}

class LanguageTest : public CMainFrameTest
{
protected:
    LanguageTest() : CMainFrameTest("kestrel-language.") {}

    void SetUp() override
    {
        ASSERT_EQ(g_oTextDomain.SetLanguage("de"), 0);
        CMainFrameTest::SetUp();
    }
};

typedef std::vector<std::string> CTexts;
}

TEST_F(LanguageTest, MenusToolBarAndPanesInGerman)
{
    OpenFrame(true);
    EXPECT_EQ(Labels(m_pFrame->GetMenuBar(), false), (CTexts{"&Datei", "Firm&ware", "&Intern", "E&xtras", "&Hilfe"}));
    EXPECT_EQ(Labels(m_pFrame->GetToolBar(), false),
              (CTexts{"Ö&ffnen", "IP ä&ndern", "&Update", "Di&agnose", "&MAC ändern", "Info", "Hilfe"}));
    EXPECT_TRUE(HasText(m_pFrame, "IP-Adresse des Kestrel-Geräts"));
    // The accelerator text stays "Ctl-O", so the key stays Ctrl+O.
    EXPECT_TRUE(m_pFrame->getAccelTable()->hasAccel(FX::parseAccel("Ctl-O")));
    // The toolkit's own status line text.
    FX::FXStatusLine* pStatus = FindChild<FX::FXStatusLine>(m_pFrame);
    ASSERT_NE(pStatus, nullptr);
    EXPECT_EQ(std::string(pStatus->getNormalText().text()), "Bereit.");

    const std::string sPath = WriteFile("de.upd",
                                        ";KESTREL-Ver=1.2\r\n;KESTREL-Dest=2\r\n;KESTREL-Desc=Test\r\n"
                                        ";KESTREL-Type=FLASH\r\n:0100000041BE\r\n:00000001FF\r\n");
    ASSERT_TRUE(m_pFrame->LoadHexfile(sPath.c_str(), true));
    EXPECT_EQ(InfoText(), "Update <Kestrel CAN V1.2> geladen.\nDatei: " + sPath
                              + "\nBeschreibung: Test.\nZielgerät: Kestrel CAN.");
    EXPECT_EQ(GetErrorText(0x40000), "TCP/IP-Zeitüberschreitung aufgetreten");
    EXPECT_EQ(GetErrorText(0x320), "Unbekannter Fehlercode: 32");
}

TEST_F(LanguageTest, ToolkitButtonsAndTheProgramsBoxesInGerman)
{
    OpenFrame(false);
    std::set<std::string> oBoxButtons;
    ExpectModal("the question box", [&](FX::FXTopWindow* pBox) {
        oBoxButtons = ButtonLabels(pBox);
        AnswerMessageBox(pBox, FX::FXMessageBox::ID_CLICKED_NO);
        return true;
    });
    FX::FXMessageBox::question(m_pFrame, FX::MBOX_YES_NO, "?", "%s", "?");
    EXPECT_EQ(oBoxButtons, (std::set<std::string>{"&Ja", "&Nein"}));

    std::set<std::string> oDialogButtons;
    std::string sTitle;
    ExpectModal("the open dialog", [&](FX::FXTopWindow* pDialog) {
        sTitle = pDialog->getTitle().text();
        oDialogButtons = ButtonLabels(pDialog);
        return CancelModal(pDialog);
    });
    m_pFrame->handle(nullptr, FXSEL(FX::SEL_COMMAND, CMainFrame::ID_OPEN), nullptr);
    EXPECT_EQ(sTitle, "Update-Informationsdatei öffnen/laden");
    EXPECT_TRUE(oDialogButtons.count("&OK")) << ::testing::PrintToString(oDialogButtons);
    EXPECT_TRUE(oDialogButtons.count("&Abbrechen")) << ::testing::PrintToString(oDialogButtons);

    SBox oError;
    ExpectBox(oError);
    EXPECT_FALSE(m_pFrame->LoadHexfile(WriteFile("plain.hex", ":0100000041BE\r\n:00000001FF\r\n").c_str(), true));
    EXPECT_EQ(oError.sTitle, "Dateifehler");
    EXPECT_EQ(oError.sText, "Ungültiges Format der Update-Datei.");
    EXPECT_TRUE(CModalDriver::Get().AllAnswered());
}

// The toolkit names the asking widget's class and sometimes a hint; neither
// changes the answer. A text the catalogue lacks comes back as it was asked.
TEST_F(LanguageTest, ToolkitTranslatorAnswersByMessageAlone)
{
    const FX::FXTranslator* pTranslator = GuiApp()->getTranslator();
    ASSERT_NE(dynamic_cast<const FXGetTextTranslator*>(pTranslator), nullptr);
    EXPECT_STREQ(pTranslator->tr("FXMessageBox", "&Cancel"), "&Abbrechen");
    EXPECT_STREQ(pTranslator->tr("FXFileSelector", "&Cancel", "button"), "&Abbrechen");
    const char* pszUnknown = "A text nobody translated";
    EXPECT_EQ(pTranslator->tr("FXLabel", pszUnknown), pszUnknown);
}

// A language without a catalogue shows the texts as written; the switch
// itself still succeeds.
TEST_F(LanguageTest, LanguageWithoutCatalogueShowsTheTextsAsWritten)
{
    ASSERT_EQ(g_oTextDomain.SetLanguage("fr"), 0);
    OpenFrame(false);
    EXPECT_EQ(Labels(m_pFrame->GetMenuBar(), false), (CTexts{"&File", "Firm&ware", "E&xtras", "&Help"}));
    EXPECT_STREQ(dgettext("FX", "&Cancel"), "&Cancel");
}

// Opens every toolkit window the program shows (the main window, message
// boxes, the file dialog with its own dialogs and menus, the progress
// dialog) under a translator that records what the toolkit asks for. Each
// request needs an entry in the German "FX" catalogue; the recorded list is
// kept as an artefact for updating po/FX.pot.
TEST_F(LanguageTest, GermanToolkitCatalogueHoldsEveryRequestedText)
{
    CRecordingTranslator* pRecorder = new CRecordingTranslator(GuiApp());
    FX::FXTranslator* pPrevious = GuiApp()->getTranslator();
    GuiApp()->setTranslator(pRecorder);
    OpenFrame(true);

    for (FX::FXuint nButtons : {FX::MBOX_OK, FX::MBOX_YES_NO})
    {
        FX::FXMessageBox oBox(m_pFrame, "?", "?", nullptr, nButtons);
        oBox.create();
    }
    FX::FXProgressDialog oProgress(m_pFrame, "?", "?");
    oProgress.create();

    // The file dialog, in a directory with a file selected, and the dialogs
    // and menus its commands open.
    const std::string sFile = WriteFile("a.upd", "x");
    CPopupCloser oCloser;
    oCloser.Start();
    ExpectModal("the file dialog", [&](FX::FXTopWindow* pDialog) {
        FX::FXFileSelector* pSelector = FindChild<FX::FXFileSelector>(pDialog);
        if (!pSelector)
            return false;
        pSelector->setFilename(sFile.c_str());
        FX::FXEvent oEvent{};
        oEvent.root_x = oEvent.root_y = 100;
        pSelector->handle(nullptr, FXSEL(FX::SEL_RIGHTBUTTONRELEASE, FX::FXFileSelector::ID_FILELIST), &oEvent);
        for (FX::FXSelector nCommand : {FX::FXFileSelector::ID_NEW, FX::FXFileSelector::ID_DELETE,
                                        FX::FXFileSelector::ID_MOVE, FX::FXFileSelector::ID_COPY,
                                        FX::FXFileSelector::ID_LINK})
            pSelector->handle(nullptr, FXSEL(FX::SEL_COMMAND, nCommand), nullptr);
        return CancelModal(pDialog);
    });
    ExpectModal("new directory", CancelA<FX::FXInputDialog>());
    SBox oDelete;
    ExpectBox(oDelete, FX::FXMessageBox::ID_CLICKED_NO);
    for (const char* pszWhat : {"move", "copy", "link"})
        ExpectModal(pszWhat, CancelA<FX::FXInputDialog>());
    m_pFrame->handle(nullptr, FXSEL(FX::SEL_COMMAND, CMainFrame::ID_OPEN), nullptr);
    oCloser.Stop();
    EXPECT_TRUE(CModalDriver::Get().AllAnswered());
    EXPECT_EQ(access(sFile.c_str(), F_OK), 0) << "the file must not have been deleted";

    const std::set<std::string> oRequests = pRecorder->m_oRequests;
    delete m_pFrame;
    m_pFrame = nullptr;
    GuiApp()->setTranslator(pPrevious);
    delete pRecorder;

    ASSERT_GT(oRequests.size(), 20u);
    const char* pszArtefacts = getenv("KESTREL_ARTEFACTS");
    std::ofstream oPot(std::string(pszArtefacts ? pszArtefacts : ".") + "/FX-requests.pot");
    for (const std::string& sMessage : oRequests)
    {
        std::string sQuoted;
        for (char c : sMessage)
            sQuoted += c == '\n' ? std::string("\\n") : c == '\t' ? std::string("\\t")
                       : c == '"' ? std::string("\\\"") : c == '\\' ? std::string("\\\\") : std::string(1, c);
        oPot << "msgid \"" << sQuoted << "\"\nmsgstr \"\"\n\n";
        // A message the catalogue does not hold comes back as the same pointer.
        EXPECT_NE(dgettext("FX", sMessage.c_str()), sMessage.c_str()) << "no German text for \"" << sQuoted << "\"";
    }
}

int main(int argc, char** argv) { return RunGuiTests(argc, argv); }
