// The main window's commands.
#include "mainframe.h"

#include <libintl.h>

long CMainFrame::onCmdAbout(FX::FXObject*, FX::FXSelector, void*) { return 1; }
long CMainFrame::onCmdHelp(FX::FXObject*, FX::FXSelector, void*) { return 1; }

long CMainFrame::onCmdOpen(FX::FXObject*, FX::FXSelector, void*)
{
    FX::FXFileDialog oDialog(this, gettext("Open/load update information file"), 0, 0, 0, 500, 300);
    oDialog.setSelectMode(FX::SELECTFILE_EXISTING);
    oDialog.setPatternList("Update info file (*.upd)\nAll (*.*)");
    if (oDialog.execute(FX::PLACEMENT_CURSOR))
        LoadHexfile(oDialog.getFilename(), true);
    return 1;
}

// The recent-file list sends the picked file's name as a C string.
long CMainFrame::onCmdRecentFile(FX::FXObject*, FX::FXSelector, void* pData)
{
    LoadHexfile(static_cast<const char*>(pData), true);
    return 1;
}

long CMainFrame::onCmdSaveAs(FX::FXObject*, FX::FXSelector, void*) { return 1; }
long CMainFrame::onCmdDiagnosis(FX::FXObject*, FX::FXSelector, void*) { return 1; }
long CMainFrame::onCmdUpdate(FX::FXObject*, FX::FXSelector, void*) { return 1; }
long CMainFrame::onCmdOptions(FX::FXObject*, FX::FXSelector, void*) { return 1; }
long CMainFrame::onCmdChangeIP(FX::FXObject*, FX::FXSelector, void*) { return 1; }
long CMainFrame::onCmdChangeMAC(FX::FXObject*, FX::FXSelector, void*) { return 1; }
long CMainFrame::onCmdReadEEPROM(FX::FXObject*, FX::FXSelector, void*) { return 1; }
long CMainFrame::onCmdReadFlash(FX::FXObject*, FX::FXSelector, void*) { return 1; }
