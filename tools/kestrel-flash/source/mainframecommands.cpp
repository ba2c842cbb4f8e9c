// The main window's commands.
#include "mainframe.h"

long CMainFrame::onCmdAbout(FX::FXObject*, FX::FXSelector, void*) { return 1; }
long CMainFrame::onCmdHelp(FX::FXObject*, FX::FXSelector, void*) { return 1; }
long CMainFrame::onCmdOpen(FX::FXObject*, FX::FXSelector, void*) { return 1; }
long CMainFrame::onCmdRecentFile(FX::FXObject*, FX::FXSelector, void*) { return 1; }
long CMainFrame::onCmdSaveAs(FX::FXObject*, FX::FXSelector, void*) { return 1; }
long CMainFrame::onCmdDiagnosis(FX::FXObject*, FX::FXSelector, void*) { return 1; }
long CMainFrame::onCmdUpdate(FX::FXObject*, FX::FXSelector, void*) { return 1; }
long CMainFrame::onCmdOptions(FX::FXObject*, FX::FXSelector, void*) { return 1; }
long CMainFrame::onCmdChangeIP(FX::FXObject*, FX::FXSelector, void*) { return 1; }
long CMainFrame::onCmdChangeMAC(FX::FXObject*, FX::FXSelector, void*) { return 1; }
long CMainFrame::onCmdReadEEPROM(FX::FXObject*, FX::FXSelector, void*) { return 1; }
long CMainFrame::onCmdReadFlash(FX::FXObject*, FX::FXSelector, void*) { return 1; }
