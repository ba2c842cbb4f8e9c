#include "mainframe.h"

#include "flashtoolapplication.h"
#include "hexfilewindow.h"
#include "updateinfo.h"

// The message map is complete; the window's construction is not written yet.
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
};

FXIMPLEMENT(CMainFrame, FX::FXMainWindow, CMainFrameMap, ARRAYNUMBER(CMainFrameMap))

CMainFrame::CMainFrame(FX::FXApp* pApp)
    : FX::FXMainWindow(pApp, "Kestrel Flash Tool", nullptr, nullptr, FX::DECOR_ALL, 0, 0, 600, 450),
      m_oRecentFiles(pApp)
{
}

CMainFrame::~CMainFrame() { delete m_pHexfile; }

void CMainFrame::create()
{
    FX::FXMainWindow::create();
    show(FX::PLACEMENT_SCREEN);
}

CFlashToolApplication* CMainFrame::GetApplication() const { return CFlashToolApplication::FromApp(getApp()); }

bool CMainFrame::LoadHexfile(const FX::FXString&, bool) { return false; }

void CMainFrame::ShowHexfileInfo(CUpdateInfo*) {}

long CMainFrame::onUpdSaveAs(FX::FXObject*, FX::FXSelector, void*) { return 1; }
long CMainFrame::onUpdUpdate(FX::FXObject*, FX::FXSelector, void*) { return 1; }
long CMainFrame::onGUISignal(FX::FXObject*, FX::FXSelector, void*) { return 1; }
