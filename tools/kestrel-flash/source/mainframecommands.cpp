// The main window's commands.
#include "mainframe.h"

#include <libintl.h>

#include <string>

#include "programmerwindow.h"
#include "updateinfo.h"

long CMainFrame::onCmdAbout(FX::FXObject*, FX::FXSelector, void*) { return 1; }
long CMainFrame::onCmdHelp(FX::FXObject*, FX::FXSelector, void*) { return 1; }
long CMainFrame::onCmdOpen(FX::FXObject*, FX::FXSelector, void*) { return 1; }
long CMainFrame::onCmdRecentFile(FX::FXObject*, FX::FXSelector, void*) { return 1; }
long CMainFrame::onCmdSaveAs(FX::FXObject*, FX::FXSelector, void*) { return 1; }
long CMainFrame::onCmdDiagnosis(FX::FXObject*, FX::FXSelector, void*) { return 1; }

// The programmer window runs in the mode of the image: an EEPROM image must
// never be written into the flash.
long CMainFrame::onCmdUpdate(FX::FXObject*, FX::FXSelector, void*)
{
    if (!m_pHexfile)
        return 1;
    const char* pszCaption = gettext("Update Firmware");
    CProgrammerWindow oWindow(this, m_pHexfile, m_pHexfile->GetType() != CUpdateInfo::TYPE_EEPROM);
    std::string sErrorText;
    getApp()->beginWaitCursor();
    const int nResult = oWindow.ReadDeviceInfo(true, sErrorText);
    getApp()->endWaitCursor();
    if (nResult == 0)
    {
        oWindow.execute(FX::PLACEMENT_OWNER);
        return 1;
    }
    FX::FXMessageBox::error(this, FX::MBOX_OK, pszCaption, "%s", sErrorText.c_str());
    if (m_pInfoText->getLength() > 0)
        m_pInfoText->appendText("\n--------------------\n");
    m_pInfoText->appendText(sErrorText.c_str());
    return 1;
}
long CMainFrame::onCmdOptions(FX::FXObject*, FX::FXSelector, void*) { return 1; }
long CMainFrame::onCmdChangeIP(FX::FXObject*, FX::FXSelector, void*) { return 1; }
long CMainFrame::onCmdChangeMAC(FX::FXObject*, FX::FXSelector, void*) { return 1; }
long CMainFrame::onCmdReadEEPROM(FX::FXObject*, FX::FXSelector, void*) { return 1; }
long CMainFrame::onCmdReadFlash(FX::FXObject*, FX::FXSelector, void*) { return 1; }
