// The main window's commands. Device commands run in the GUI thread and
// each builds its own update engine, whose end closes the connection.
#include "mainframe.h"

#include <libintl.h>

#include <cstring>
#include <memory>
#include <string>

#include "changemacwindow.h"
#include "desktopopen.h"
#include "deviceinfotext.h"
#include "flashtoolapplication.h"
#include "optionwindow.h"
#include "programmerwindow.h"
#include "selectipwindow.h"
#include "textdomain.h"
#include "updateinfo.h"
#include "updatetool.h"
#include "windowhelpers.h"
#include "zymprocess.h"
#include "zymstring.h"

using namespace FX;

namespace
{
const char* const REPORT_SEPARATOR = "\n--------------------\n";
const char* const MAC_SEPARATOR = "--------------------\n";
// Devices of hardware 1.0.A take no new MAC address or serial number.
const uint32_t HARDWARE_VERSION_1_0_A = 0x1000A;

// The report separator goes only between texts, never before the first.
void AppendReport(FXText* pInfoText, const std::string& sText)
{
    if (pInfoText->getLength() > 0)
        AppendInfo(pInfoText, REPORT_SEPARATOR);
    AppendInfo(pInfoText, sText);
}

// What tells the two read-back commands apart.
struct SReadBack
{
    int nType;
    const char* pszDescription;
    uint32_t nLength;
    int (CUpdateTool::*pfnRead)();
    const char* pszTitle;
};

SReadBack ReadBackOf(bool bFlash)
{
    if (bFlash)
        return {CUpdateInfo::TYPE_FLASH, "Flash-memory of ", 0x40000, &CUpdateTool::ReadFlash, gettext("Read Flash")};
    return {CUpdateInfo::TYPE_EEPROM, "Internal EEPROM-memory of ", 8192, &CUpdateTool::ReadEEPROM,
            gettext("Read EEPROM")};
}

// A zero-filled image read full from the device; null after the error box.
std::unique_ptr<CUpdateInfo> ReadBackImage(FXWindow* pOwner, const std::string& sIPAddress, const SReadBack& oKind)
{
    std::unique_ptr<CUpdateInfo> pImage(
        new CUpdateInfo(sIPAddress, oKind.nType, oKind.pszDescription + sIPAddress));
    pImage->SetName("CMainframe::m_pHexfile");
    pImage->AddBlock(0, nullptr, oKind.nLength);
    std::string sError;
    {
        CWaitCursor oWait(pOwner->getApp());
        CUpdateTool oTool(pImage.get());
        oTool.SetIPAddress(sIPAddress.c_str());
        const int nResult = (oTool.*oKind.pfnRead)();
        if (nResult == 0)
            return pImage;
        sError = oTool.GetErrorText(nResult);
    }
    ShowError(pOwner, oKind.pszTitle, sError);
    return nullptr;
}

// Asks before an existing file is replaced; true when it may be written.
bool MayWrite(FXWindow* pOwner, const FXString& sFileName)
{
    if (!FXStat::exists(sFileName))
        return true;
    const std::string sQuestion =
        Compose(gettext("%s already exists.\nDo you want to replace it?"), sFileName.text());
    return FXMessageBox::question(pOwner, MBOX_YES_NO, gettext("Save hex data as"), "%s", sQuestion.c_str())
           == MBOX_CLICKED_YES;
}
}

long CMainFrame::onCmdAbout(FXObject*, FXSelector, void*)
{
    GetApplication()->ShowAbout();
    return 1;
}

long CMainFrame::onCmdHelp(FXObject*, FXSelector, void*)
{
    // The text and its translations name the document with a backslash,
    // which the path helper turns into a separator.
    const std::string sPath = MakeAbsolutePath(gettext("help\\index.htm"), GetProgramDirectory().c_str());
    if (!OpenWithDesktop(sPath))
        ShowError(this, gettext("Application error"), gettext("Help not available."));
    return 1;
}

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

// Always an update file, whichever pattern is chosen: the pattern only
// filters the dialog's list.
long CMainFrame::onCmdSaveAs(FXObject*, FXSelector, void*)
{
    if (!m_pHexfile)
        return 1;
    FXFileDialog oDialog(this, gettext("Save hex data as"), 0, 0, 0, 500, 300);
    oDialog.setSelectMode(SELECTFILE_ANY);
    oDialog.setPatternList("Update info file (*.upd)\nIntel format(*.hex,*.*)");
    oDialog.setCurrentPattern(0);
    if (!oDialog.execute(PLACEMENT_CURSOR))
        return 1;
    const FXString sFileName = oDialog.getFilename();
    if (!MayWrite(this, sFileName))
        return 1;
    if (m_pHexfile->Save(sFileName.text()))
        setTitle(m_pHexfile->GetFileName().c_str());
    else
        ShowFileError(m_pHexfile->GetErrorText());
    return 1;
}

long CMainFrame::onCmdDiagnosis(FXObject*, FXSelector, void*)
{
    CUpdateTool oTool(nullptr);
    oTool.SetIPAddress(GetApplication()->GetIPAddress().c_str());
    CDeviceInfo oInfo = {};
    const int nResult = oTool.GetDeviceInfo(oInfo);
    AppendReport(m_pInfoText, nResult == 0 ? DeviceInfoReport(oInfo) : oTool.GetErrorText(nResult));
    return 1;
}

// The programmer window runs in the mode of the image: an EEPROM image must
// never be written into the flash.
long CMainFrame::onCmdUpdate(FXObject*, FXSelector, void*)
{
    if (!m_pHexfile)
        return 1;
    CProgrammerWindow oWindow(this, m_pHexfile, m_pHexfile->GetType() != CUpdateInfo::TYPE_EEPROM);
    std::string sErrorText;
    int nResult;
    {
        CWaitCursor oWait(getApp());
        nResult = oWindow.ReadDeviceInfo(true, sErrorText);
    }
    if (nResult == 0)
    {
        oWindow.execute(PLACEMENT_OWNER);
        return 1;
    }
    ShowError(this, gettext("Update Firmware"), sErrorText);
    AppendReport(m_pInfoText, sErrorText);
    return 1;
}

long CMainFrame::onCmdOptions(FXObject*, FXSelector, void*)
{
    COptionWindow oDialog(this);
    if (!oDialog.execute(PLACEMENT_OWNER))
        return 1;
    oDialog.Apply();
    FXMessageBox::information(this, MBOX_OK, gettext("Info"), "%s",
                              gettext("Language settings will be active when application is started again."));
    return 1;
}

long CMainFrame::onCmdChangeIP(FXObject*, FXSelector, void*)
{
    CSelectIPWindow oDialog(this);
    if (!oDialog.execute(PLACEMENT_OWNER) || !oDialog.Apply())
        return 1;
    m_pIPAddressField->setText(GetApplication()->GetIPAddress().c_str());
    m_pInfoText->setText(FXString());
    return 1;
}

// One engine serves the read, the dialog and the write, so the connection
// opened for the read stays open while the dialog is shown.
long CMainFrame::onCmdChangeMAC(FXObject*, FXSelector, void*)
{
    CUpdateTool oTool(nullptr);
    oTool.SetIPAddress(GetApplication()->GetIPAddress().c_str());
    CDeviceInfo oInfo = {};
    int nResult = oTool.GetDeviceInfo(oInfo);
    if (nResult == 0 && oInfo.m_nHardwareVersion == HARDWARE_VERSION_1_0_A)
    {
        AppendInfo(m_pInfoText, std::string(MAC_SEPARATOR)
                                    + gettext("Changing the MAC address/seriaol number of device not supported "
                                              "(hardware version 1.0.A).\n"));
        return 1;
    }
    if (nResult == 0)
    {
        CChangeMacWindow oDialog(this, MacText(oInfo), SerialText(oInfo));
        if (!oDialog.execute(PLACEMENT_OWNER) || !oDialog.Apply())
            return 1;
        memcpy(oInfo.m_aMacAddress, oDialog.GetMacAddress(), sizeof(oInfo.m_aMacAddress));
        memcpy(oInfo.m_aSerialNumber, oDialog.GetSerial(), sizeof(oInfo.m_aSerialNumber));
        nResult = oTool.SetDeviceInfo(oInfo);
    }
    if (nResult != 0)
        AppendInfo(m_pInfoText, MAC_SEPARATOR + oTool.GetErrorText(nResult));
    return 1;
}

// Read Flash data and Read EEPROM data share this handler; the selector
// says which memory is read. The current image is replaced only by a read
// that succeeded.
long CMainFrame::onCmdReadEEPROM(FXObject*, FXSelector nSelector, void*)
{
    std::unique_ptr<CUpdateInfo> pImage =
        ReadBackImage(this, GetApplication()->GetIPAddress(), ReadBackOf(FXSELID(nSelector) == ID_READFLASH));
    if (pImage)
        TakeImage(pImage.release());
    return 1;
}

long CMainFrame::onCmdReadFlash(FXObject* pSender, FXSelector nSelector, void* pData)
{
    return onCmdReadEEPROM(pSender, nSelector, pData);
}
