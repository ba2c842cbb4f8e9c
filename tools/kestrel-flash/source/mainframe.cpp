/*
 * Builds the tool's main window and keeps the current image. The constructor takes the display
 * name and the internal flag from the application, then creates the status bar, menus, tool bar
 * and body in that order. In internal mode it adds Save As, the Intern menu, the MAC button and
 * the pane toggles; otherwise it hides the hex pane. LoadHexfile reads an update file into a new
 * CUpdateInfo, rejects types other than flash and EEPROM, and hands the result to TakeImage, which
 * replaces the owned image and refreshes the hex pane, the title and the information pane. A file
 * error raised before the native window exists is deferred through a chore.
 */
#include "mainframe.h"

#include <libintl.h>

#include "flashtoolapplication.h"
#include "hexfilewindow.h"
#include "kestrelerrors.h"
#include "textdomain.h"
#include "updateinfo.h"
#include "windowhelpers.h"
#include "zymtrace.h"

// Texts that a menu entry and a tool-bar button share, translated once.
struct SMainFrameTexts
{
    // Each text holds tab-separated fields that the toolkit splits into label, accelerator or tip,
    // and help text. The same string feeds both a menu entry and a tool-bar button.
    FX::FXString sOpen;
    FX::FXString sChangeIP;
    FX::FXString sChangeMAC;
    FX::FXString sUpdate;
    FX::FXString sDiagnosis;
    FX::FXString sAbout;
    // Starts with a tab, so its label field is empty and the status-bar button shows only the mini
    // icon.
    FX::FXString sStatusAbout;
    FX::FXString sHelp;
};

namespace
{
// Used alone as the startup title, and as the prefix of the image title, for example "<title> -
// Demo (FLASH)".
const char* const MAIN_TITLE = "Kestrel Flash Tool";
const FX::FXuint TOOLBAR_BUTTON = FX::BUTTON_TOOLBAR | FX::ICON_ABOVE_TEXT | FX::FRAME_RAISED;
// Pixel height given to the information pane, the splitter's first child. It is applied only in
// internal mode, where both panes are shown.
const int INFO_PANE_HEIGHT = 168;

// Replies to an update query by sending ID_ENABLE or ID_DISABLE back to the sender, which then
// switches its own state.
void AnswerEnable(FX::FXObject* pSender, FX::FXObject* pWindow, bool bEnable)
{
    pSender->handle(pWindow, FXSEL(FX::SEL_COMMAND, bEnable ? FX::FXWindow::ID_ENABLE : FX::FXWindow::ID_DISABLE),
                    nullptr);
}

// Every text is translated once here. The About, status-bar About and Help texts have their %s
// filled in with the program's display name.
SMainFrameTexts MakeTexts(const std::string& sDisplayName)
{
    SMainFrameTexts oTexts;
    oTexts.sOpen = gettext("&Open\tCtl-O\tOpen/load update information file.");
    oTexts.sChangeIP = gettext("&Change IP\t\tChange IP address of Kestrel device.");
    oTexts.sChangeMAC = gettext("Change &MAC\t\tChange MAC address of Kestrel device.");
    oTexts.sUpdate = gettext("&Update\t\tStart firmware update.");
    oTexts.sDiagnosis = gettext("&Diagnosis\t\tDiagnostics.");
    oTexts.sAbout = Compose(gettext("About\t\tAbout %s."), sDisplayName.c_str()).c_str();
    oTexts.sStatusAbout = Compose(gettext("\tAbout\t\tAbout %s."), sDisplayName.c_str()).c_str();
    oTexts.sHelp = Compose(gettext("Help\t\tOnline Help of %s."), sDisplayName.c_str()).c_str();
    return oTexts;
}
}

// ID_RECENTFILE arrives from m_oRecentFiles, ID_GUISIGNAL arrives as SEL_IO_READ from the GUI
// signal, and ID_STARTERROR arrives as a chore. Only Save As and Update have update handlers.
// ID_IPADDRESS and ID_INFOTEXT have no entries.
FXDEFMAP(CMainFrame) CMainFrameMap[] = {
    FXMAPFUNC(FX::SEL_COMMAND, CMainFrame::ID_ABOUT, CMainFrame::onCmdAbout),
    FXMAPFUNC(FX::SEL_COMMAND, CMainFrame::ID_HELP, CMainFrame::onCmdHelp),
    FXMAPFUNC(FX::SEL_COMMAND, CMainFrame::ID_OPEN, CMainFrame::onCmdOpen),
    FXMAPFUNC(FX::SEL_COMMAND, CMainFrame::ID_RECENTFILE, CMainFrame::onCmdRecentFile),
    FXMAPFUNC(FX::SEL_COMMAND, CMainFrame::ID_SAVEAS, CMainFrame::onCmdSaveAs),
    FXMAPFUNC(FX::SEL_UPDATE, CMainFrame::ID_SAVEAS, CMainFrame::onUpdSaveAs),
    FXMAPFUNC(FX::SEL_COMMAND, CMainFrame::ID_DIAGNOSIS, CMainFrame::onCmdDiagnosis),
    FXMAPFUNC(FX::SEL_COMMAND, CMainFrame::ID_UPDATE, CMainFrame::onCmdUpdate),
    FXMAPFUNC(FX::SEL_UPDATE, CMainFrame::ID_UPDATE, CMainFrame::onUpdUpdate),
    FXMAPFUNC(FX::SEL_COMMAND, CMainFrame::ID_OPTIONS, CMainFrame::onCmdOptions),
    FXMAPFUNC(FX::SEL_COMMAND, CMainFrame::ID_CHANGEIP, CMainFrame::onCmdChangeIP),
    FXMAPFUNC(FX::SEL_COMMAND, CMainFrame::ID_CHANGEMAC, CMainFrame::onCmdChangeMAC),
    FXMAPFUNC(FX::SEL_COMMAND, CMainFrame::ID_READEEPROM, CMainFrame::onCmdReadEEPROM),
    FXMAPFUNC(FX::SEL_COMMAND, CMainFrame::ID_READFLASH, CMainFrame::onCmdReadFlash),
    FXMAPFUNC(FX::SEL_IO_READ, CMainFrame::ID_GUISIGNAL, CMainFrame::onGUISignal),
    FXMAPFUNC(FX::SEL_CHORE, CMainFrame::ID_STARTERROR, CMainFrame::onChoreStartError),
};

FXIMPLEMENT(CMainFrame, FX::FXMainWindow, CMainFrameMap, ARRAYNUMBER(CMainFrameMap))

CMainFrame::CMainFrame(FX::FXApp* pApp)
    : FX::FXMainWindow(pApp, MAIN_TITLE, nullptr, nullptr, FX::DECOR_ALL, 0, 0, 600, 450),
      m_oRecentFiles(pApp)
{
    // The texts and m_bInternal must be ready before the Create functions run, because each of
    // them reads one or both.
    CFlashToolApplication* pTool = GetApplication();
    const SMainFrameTexts oTexts = MakeTexts(pTool->GetProgramInfo().GetDisplayName());
    m_bInternal = pTool->IsInternal();
    // One fixed-pitch font serves the address field and the hex pane. The window owns it and
    // deletes it in the destructor.
    m_pFont = new FX::FXFont(pApp, "courier", 10, FX::FXFont::Bold, FX::FXFont::Straight, FX::FONTENCODING_DEFAULT,
                             FX::FXFont::NonExpanded, 0);
    setIcon(pTool->m_pIconMain);
    setMiniIcon(pTool->m_pIconMini);
    m_pMenuBar = new FX::FXMenuBar(this, FX::LAYOUT_FILL_X, 0, 0, 0, 0, 3, 3, 2, 2, 4, 4);
    m_pToolBarShell = new FX::FXToolBarShell(this, FX::FRAME_RAISED, 0, 0, 0, 0, 4, 4);
    // The tool bar's parent is this window and its shell is the floating home; the shell is
    // deleted explicitly in the destructor.
    m_pToolBar = new FX::FXToolBar(this, m_pToolBarShell, FX::FRAME_THICK | FX::LAYOUT_FILL_X, 0, 0, 0, 0, 3, 3, 2, 2,
                                   4, 4);
    // Created before the body. The packer lays children out in order, so the bottom strip is taken
    // before the body fills the rest.
    CreateStatusBar(oTexts);
    CreateMenus(oTexts);
    CreateToolBar(oTexts);
    FX::FXWindow* pInfoFrame = nullptr;
    FX::FXWindow* pHexFrame = nullptr;
    // Fills both frame pointers, which the internal-mode branch needs next.
    CreateBody(pInfoFrame, pHexFrame);
    if (m_bInternal)
        CreatePaneToggles(pInfoFrame, pHexFrame);
    else
        pHexFrame->hide();
    // Created last. Its selector is ID_GUISIGNAL on this window, and the destructor deletes it.
    m_pGUISignal = new FX::FXGUISignal(pApp, this, ID_GUISIGNAL, nullptr);
}

// The menu panes and the tool-bar shell are not children of this window:
// left to the toolkit, a pane's entries would remove their accelerators from
// a window that is gone.
CMainFrame::~CMainFrame()
{
    delete m_pFileMenu;
    delete m_pFirmwareMenu;
    delete m_pInternMenu;
    delete m_pExtrasMenu;
    delete m_pHelpMenu;
    delete m_pFont;
    delete m_pToolBarShell;
    // The owned image; it is null when nothing has been loaded, and delete accepts that.
    delete m_pHexfile;
    delete m_pGUISignal;
    // Drops a pending start-error chore, so onChoreStartError cannot run for a window that is
    // gone.
    getApp()->removeChore(this, ID_STARTERROR);
}

void CMainFrame::CreateStatusBar(const SMainFrameTexts& oTexts)
{
    m_pStatusBar = new FX::FXStatusBar(this, FX::LAYOUT_SIDE_BOTTOM | FX::LAYOUT_FILL_X | FX::STATUSBAR_WITH_DRAGCORNER,
                                       0, 0, 0, 0, 3, 3, 2, 2, 4, 0);
    // The About button at the status bar's right edge; it sends the same ID_ABOUT as the menu
    // entry and the tool-bar button.
    new FX::FXButton(m_pStatusBar, oTexts.sStatusAbout, GetApplication()->m_pIconMini, this, ID_ABOUT,
                     FX::LAYOUT_RIGHT | FX::LAYOUT_FILL_Y, 0, 0, 0, 0, 2, 2, 2, 2);
}

void CMainFrame::CreateMenus(const SMainFrameTexts& oTexts)
{
    const CFlashToolApplication* pTool = GetApplication();
    m_pFileMenu = new FX::FXMenuPane(this);
    new FX::FXMenuTitle(m_pMenuBar, gettext("&File"), nullptr, m_pFileMenu);
    new FX::FXMenuCommand(m_pFileMenu, oTexts.sOpen, pTool->m_pIconOpen, this, ID_OPEN);
    if (m_bInternal)
        new FX::FXMenuCommand(m_pFileMenu, gettext("&Save As\tCtl-S\tSave hex data as."), pTool->m_pIconSaveAs, this,
                              ID_SAVEAS);
    // When an entry is picked, the recent-file list sends ID_RECENTFILE to this window.
    m_oRecentFiles.setTarget(this);
    m_oRecentFiles.setSelector(ID_RECENTFILE);
    FX::FXMenuSeparator* pSeparator = new FX::FXMenuSeparator(m_pFileMenu);
    pSeparator->setTarget(&m_oRecentFiles);
    // Bound to ID_ANYFILES, the separators are shown only while the list holds files.
    pSeparator->setSelector(FX::FXRecentFiles::ID_ANYFILES);
    for (FX::FXSelector nFile = FX::FXRecentFiles::ID_FILE_1; nFile <= FX::FXRecentFiles::ID_FILE_10; ++nFile)
        new FX::FXMenuCommand(m_pFileMenu, FX::FXString::null, nullptr, &m_oRecentFiles, nFile);
    new FX::FXMenuCommand(m_pFileMenu, gettext("&Clear Recent Files"), nullptr, &m_oRecentFiles,
                          FX::FXRecentFiles::ID_CLEAR);
    pSeparator = new FX::FXMenuSeparator(m_pFileMenu);
    pSeparator->setTarget(&m_oRecentFiles);
    pSeparator->setSelector(FX::FXRecentFiles::ID_ANYFILES);
    // Quit goes straight to the application's ID_QUIT, not through this window.
    new FX::FXMenuCommand(m_pFileMenu, gettext("&Quit\tCtl-Q\tQuit application."), pTool->m_pIconQuit, getApp(),
                          FX::FXApp::ID_QUIT);

    m_pFirmwareMenu = new FX::FXMenuPane(this);
    new FX::FXMenuTitle(m_pMenuBar, gettext("Firm&ware"), nullptr, m_pFirmwareMenu);
    new FX::FXMenuCommand(m_pFirmwareMenu, oTexts.sChangeIP, pTool->m_pIconChangeIP, this, ID_CHANGEIP);
    new FX::FXMenuCommand(m_pFirmwareMenu, oTexts.sUpdate, pTool->m_pIconUpdate, this, ID_UPDATE);
    new FX::FXMenuCommand(m_pFirmwareMenu, oTexts.sDiagnosis, pTool->m_pIconDiagnosis, this, ID_DIAGNOSIS);

    // The Intern menu exists only in internal mode, so m_pInternMenu stays null otherwise.
    // CreatePaneToggles, which adds to it, is called only in that mode.
    if (m_bInternal)
    {
        m_pInternMenu = new FX::FXMenuPane(this);
        new FX::FXMenuTitle(m_pMenuBar, gettext("&Intern"), nullptr, m_pInternMenu);
        new FX::FXMenuCommand(m_pInternMenu, oTexts.sChangeMAC, pTool->m_pIconChangeMAC, this, ID_CHANGEMAC);
        new FX::FXMenuCommand(m_pInternMenu, gettext("&Read Flash data\t\tRead data from Flash."), pTool->m_pIconRead,
                              this, ID_READFLASH);
        new FX::FXMenuCommand(m_pInternMenu, gettext("Read &EEPROM data\t\tRead data from EEPROM."),
                              pTool->m_pIconRead, this, ID_READEEPROM);
    }

    m_pExtrasMenu = new FX::FXMenuPane(this);
    new FX::FXMenuTitle(m_pMenuBar, gettext("E&xtras"), nullptr, m_pExtrasMenu);
    new FX::FXMenuCommand(m_pExtrasMenu, gettext("&Options\t\tSee/change program options."), nullptr, this,
                          ID_OPTIONS);

    m_pHelpMenu = new FX::FXMenuPane(this);
    new FX::FXMenuTitle(m_pMenuBar, gettext("&Help"), nullptr, m_pHelpMenu, FX::LAYOUT_RIGHT);
    new FX::FXMenuCommand(m_pHelpMenu, oTexts.sAbout, nullptr, this, ID_ABOUT);
    new FX::FXMenuCommand(m_pHelpMenu, gettext("&Help..."), nullptr, this, ID_HELP);
}

void CMainFrame::CreateToolBar(const SMainFrameTexts& oTexts)
{
    const CFlashToolApplication* pTool = GetApplication();
    new FX::FXButton(m_pToolBar, oTexts.sOpen, pTool->m_pIconOpen, this, ID_OPEN, TOOLBAR_BUTTON, 0, 0, 0, 0, 2, 2, 2,
                     2);
    new FX::FXButton(m_pToolBar, oTexts.sChangeIP, pTool->m_pIconChangeIP, this, ID_CHANGEIP, TOOLBAR_BUTTON, 0, 0, 0,
                     0, 2, 2, 2, 2);
    new FX::FXToolBarGrip(m_pToolBar);
    new FX::FXButton(m_pToolBar, oTexts.sUpdate, pTool->m_pIconUpdate, this, ID_UPDATE, TOOLBAR_BUTTON, 0, 0, 0, 0, 2,
                     2, 2, 2);
    new FX::FXButton(m_pToolBar, oTexts.sDiagnosis, pTool->m_pIconDiagnosis, this, ID_DIAGNOSIS, TOOLBAR_BUTTON, 0, 0,
                     0, 0, 2, 2, 2, 2);
    if (m_bInternal)
        new FX::FXButton(m_pToolBar, oTexts.sChangeMAC, pTool->m_pIconChangeMAC, this, ID_CHANGEMAC, TOOLBAR_BUTTON, 0,
                         0, 0, 0, 2, 2, 2, 2);
    // LAYOUT_RIGHT packs About and Help at the right end of the tool bar.
    new FX::FXButton(m_pToolBar, oTexts.sAbout, pTool->m_pIconAbout, this, ID_ABOUT,
                     TOOLBAR_BUTTON | FX::LAYOUT_RIGHT, 0, 0, 0, 0, 2, 2, 2, 2);
    new FX::FXButton(m_pToolBar, oTexts.sHelp, pTool->m_pIconHelp, this, ID_HELP, TOOLBAR_BUTTON | FX::LAYOUT_RIGHT,
                     0, 0, 0, 0, 2, 2, 2, 2);
}

void CMainFrame::CreateBody(FX::FXWindow*& pInfoFrame, FX::FXWindow*& pHexFrame)
{
    FX::FXVerticalFrame* pBody = new FX::FXVerticalFrame(this, FX::LAYOUT_FILL, 0, 0, 0, 0, 4, 4, 4, 4, 4, 4);
    // A matrix laid out by rows, with one row of fixed height: label, address field, and a filler
    // frame that takes the remaining width.
    FX::FXMatrix* pRow = new FX::FXMatrix(pBody, 1,
                                          FX::MATRIX_BY_ROWS | FX::PACK_UNIFORM_HEIGHT | FX::LAYOUT_FILL_X |
                                              FX::LAYOUT_FIX_HEIGHT,
                                          0, 0, 0, 0, 4, 4, 4, 4, 4, 2);
    pRow->setHeight(25);
    new FX::FXLabel(pRow, gettext("IP address of Kestrel device"), nullptr, FX::JUSTIFY_LEFT | FX::LAYOUT_CENTER_Y, 0,
                    0, 0, 0, 2, 2, 2, 2);
    m_pIPAddressField = new FX::FXTextField(pRow, 16, this, ID_IPADDRESS,
                                            FX::JUSTIFY_LEFT | FX::FRAME_SUNKEN | FX::FRAME_THICK, 0, 0, 0, 0, 2, 2, 2,
                                            2);
    m_pIPAddressField->setFont(m_pFont);
    // The field only displays the address. Its text is set in create() and again after Change IP.
    m_pIPAddressField->disable();
    new FX::FXFrame(pRow, FX::LAYOUT_FILL_COLUMN | FX::LAYOUT_FILL_ROW, 0, 0, 0, 0, 2, 2, 2, 2);
    new FX::FXHorizontalSeparator(pBody, FX::SEPARATOR_LINE | FX::LAYOUT_FILL_X | FX::LAYOUT_FIX_HEIGHT, 0, 0, 0, 0, 1,
                                  1, 0, 0);

    FX::FXSplitter* pSplitter =
        new FX::FXSplitter(pBody, FX::SPLITTER_VERTICAL | FX::SPLITTER_TRACKING | FX::LAYOUT_FILL);
    pSplitter->setBarSize(1);
    pInfoFrame = new FX::FXVerticalFrame(pSplitter, FX::LAYOUT_FILL, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4);
    // The information frame is the splitter's first child, so it lies above the hex frame.
    pHexFrame = new FX::FXVerticalFrame(pSplitter, FX::LAYOUT_FILL, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4);
    FX::FXHorizontalFrame* pInfoBorder =
        new FX::FXHorizontalFrame(static_cast<FX::FXComposite*>(pInfoFrame),
                                  FX::FRAME_SUNKEN | FX::FRAME_THICK | FX::LAYOUT_FILL, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4);
    m_pInfoText = new FX::FXText(pInfoBorder, this, ID_INFOTEXT, FX::TEXT_READONLY | FX::LAYOUT_FILL, 0, 0, 0, 0, 3, 3,
                                 2, 2);
    m_pInfoText->setVisibleColumns(0);
    m_pInfoText->setHelpText(gettext("Information window"));
    m_pHexfileWindow = new CHexfileWindow(static_cast<FX::FXComposite*>(pHexFrame), FX::LAYOUT_FILL);
    m_pHexfileWindow->setFont(m_pFont);
}

// The toolkit's own ID_TOGGLESHOWN handling hides or shows a pane and keeps
// the check mark in step with it.
void CMainFrame::CreatePaneToggles(FX::FXWindow* pInfoFrame, FX::FXWindow* pHexFrame)
{
    new FX::FXMenuSeparator(m_pInternMenu);
    new FX::FXMenuCheck(m_pInternMenu, gettext("Toggle information pane"), pInfoFrame, FX::FXWindow::ID_TOGGLESHOWN);
    new FX::FXMenuCheck(m_pInternMenu, gettext("Toggle hex file pane"), pHexFrame, FX::FXWindow::ID_TOGGLESHOWN);
    // The toggled frames are the splitter's children. Split 0 sets the information pane's height,
    // and the hex pane gets what remains.
    static_cast<FX::FXSplitter*>(pInfoFrame->getParent())->setSplit(0, INFO_PANE_HEIGHT);
}

void CMainFrame::create()
{
    // The base create() must run first: after it id() is non-zero, and from then on ShowFileError
    // shows its box directly.
    FX::FXMainWindow::create();
    m_pIPAddressField->setText(GetApplication()->GetIPAddress().c_str());
    show(FX::PLACEMENT_SCREEN);
}

CFlashToolApplication* CMainFrame::GetApplication() const { return CFlashToolApplication::FromApp(getApp()); }

// id() is zero until create() has made the native window; a load from the constructor phase lands
// in the deferred branch.
void CMainFrame::ShowFileError(const std::string& sText)
{
    if (id())
    {
        ShowError(this, gettext("File-Error"), sText);
        return;
    }
    // Only one text is kept, so a second error before the chore runs replaces the first.
    m_sStartError = sText.c_str();
    getApp()->addChore(this, ID_STARTERROR);
}

long CMainFrame::onChoreStartError(FX::FXObject*, FX::FXSelector, void*)
{
    // The text is copied and the member cleared before ShowFileError runs. If the window still has
    // no id, that call stores the text and queues the chore again.
    const std::string sText = m_sStartError.text();
    m_sStartError = FX::FXString::null;
    ShowFileError(sText);
    return 1;
}

// The image is built privately and becomes current only if it loads and its type is flash or
// EEPROM; otherwise it is deleted here. The recent-file list grows only on success.
bool CMainFrame::LoadHexfile(const FX::FXString& sFileName, bool bWaitCursor)
{
    CUpdateInfo* pHexfile = new CUpdateInfo();
    pHexfile->SetName("CHexfileWindow:m_pHexfileFlash");
    bool bLoaded;
    {
        // The wait cursor covers only the load, so it is gone before any error box appears.
        CWaitCursor oWait(getApp(), bWaitCursor);
        ZYMTRACE(g_oGlobalTrace, TRACE_DEBUG2, "Loading hexfile " << sFileName.text());
        bLoaded = pHexfile->Load(sFileName.text());
        ZYMTRACE(g_oGlobalTrace, TRACE_DEBUG2, "Hexfile loaded.");
    }
    // The type is read even after a failed load, but the test looks at it only when bLoaded is
    // true.
    const int nType = pHexfile->GetType();
    if (!bLoaded || (nType != CUpdateInfo::TYPE_FLASH && nType != CUpdateInfo::TYPE_EEPROM))
    {
        // A file that loads but is neither flash nor EEPROM gets the fixed "Invalid update file
        // format." text; a failed load gets the loader's own error text.
        ShowFileError(bLoaded ? gettext("Invalid update file format.") : pHexfile->GetErrorText());
        delete pHexfile;
        return false;
    }
    {
        CWaitCursor oWait(getApp(), bWaitCursor);
        TakeImage(pHexfile);
    }
    m_oRecentFiles.appendFile(sFileName);
    return true;
}

void CMainFrame::TakeImage(CUpdateInfo* pImage)
{
    // Frees the previous image before storing the new one; m_pHexfile owns its image until the
    // next call or the destructor.
    delete m_pHexfile;
    m_pHexfile = pImage;
    // The hex pane receives the pointer but keeps no reference to it.
    m_pHexfileWindow->SetHexfile(m_pHexfile);
    ShowHexfileInfo(m_pHexfile);
}

void CMainFrame::ShowHexfileInfo(CUpdateInfo* pHexfile)
{
    const std::string sDestination = GetDeviceTypeName(pHexfile->GetDeviceType());
    const std::string sDisplayName = pHexfile->GetDisplayName();
    // Any type other than TYPE_FLASH is labelled " (EEPROM)". For display name "Demo" and a flash
    // image, the title becomes "<title> - Demo (FLASH)".
    const char* pszType = pHexfile->GetType() == CUpdateInfo::TYPE_FLASH ? " (FLASH)" : " (EEPROM)";
    setTitle((std::string(MAIN_TITLE) + " - " + sDisplayName + pszType).c_str());
    // The pane is cleared first, so it holds only this image's summary and no earlier reports.
    m_pInfoText->setText(FX::FXString::null);
    const std::string sInfo =
        Compose(gettext("Update <%s> loaded.\nFile: %s\nDescription: %s."), sDisplayName.c_str(),
                pHexfile->GetFileName().c_str(), pHexfile->GetDescription().c_str())
        + Compose(gettext("\nDestination device: %s."), sDestination.c_str());
    AppendInfo(m_pInfoText, sInfo);
}

long CMainFrame::onUpdSaveAs(FX::FXObject* pSender, FX::FXSelector, void*)
{
    // Save As is enabled only in internal mode and while an image is held; Update below needs only
    // an image.
    AnswerEnable(pSender, this, m_bInternal && m_pHexfile);
    return 1;
}

long CMainFrame::onUpdUpdate(FX::FXObject* pSender, FX::FXSelector, void*)
{
    AnswerEnable(pSender, this, m_pHexfile != nullptr);
    return 1;
}

// Nothing raises the signal; it stays for threads that may need to wake the
// GUI thread.
long CMainFrame::onGUISignal(FX::FXObject*, FX::FXSelector, void*) { return 1; }
