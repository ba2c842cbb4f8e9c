/*
 * Builds the firmware update dialog, whose read-only fields show FXString members through data
 * targets, so any later assignment to a string updates its field. The constructor fills the update
 * side from the CUpdateInfo and sets the device side to "?". ReadDeviceInfo fills the device side
 * from a short-lived CUpdateTool query. The flash button runs ConfirmFlash, which compares the
 * device type with the update's type. RunUpdate then hands a CProgressUpdateTool to a
 * CProgressDialogEx and re-reads the device after a successful run. The caption widths are fitted
 * in create(), once the fonts exist.
 */
#include "programmerwindow.h"

#include <libintl.h>

#include <algorithm>
#include <cstdint>

#include "deviceinfotext.h"
#include "dialoglayout.h"
#include "flashtoolapplication.h"
#include "kestrelerrors.h"
#include "progressdialogex.h"
#include "textdomain.h"
#include "updateinfo.h"
#include "updatetool.h"

namespace
{
// The smallest common caption width in pixels.
const int CAPTION_WIDTH = 100;
// Two caption/field pairs per row plus one filler column.
const int MATRIX_COLUMNS = 5;
// EEPROM writes go in 16-byte packets; flash writes use FIRMWARE_PAGE_SIZE.
const uint16_t EEPROM_PACKET_SIZE = 16;
}

// Only the flash button needs a handler; the fields get their messages from their data targets.
FXDEFMAP(CProgrammerWindow) CProgrammerWindowMap[] = {
    FXMAPFUNC(FX::SEL_COMMAND, CProgrammerWindow::ID_FLASH, CProgrammerWindow::onCmdFlash),
};

FXIMPLEMENT(CProgrammerWindow, FX::FXDialogBox, CProgrammerWindowMap, ARRAYNUMBER(CProgrammerWindowMap))

CProgrammerWindow::CProgrammerWindow(FX::FXWindow* pOwner, CUpdateInfo* pUpdateInfo, bool bFlash)
    : FX::FXDialogBox(pOwner, gettext("Update Firmware"),
                      FX::DECOR_TITLE | FX::DECOR_BORDER | FX::DECOR_SHRINKABLE | FX::DECOR_STRETCHABLE, 0, 0, 0, 0,
                      0, 0, 0, 0, 4, 4),
      m_pApplication(CFlashToolApplication::FromApp(getApp())), m_pUpdateInfo(pUpdateInfo), m_bFlash(bFlash)
{
    // Without an application object the address stays empty.
    if (m_pApplication)
        m_sIPAddress = m_pApplication->GetIPAddress().c_str();
    // Placeholders until ReadDeviceInfo fills them.
    m_sDeviceType = "?";
    m_sHardwareVersion = "?";
    m_sFirmwareVersion = "?";
    m_sUpdateVersion = m_pUpdateInfo->GetVersion().c_str();
    m_sUpdateDeviceType = GetDeviceTypeName(m_pUpdateInfo->GetDestination()).c_str();
    BindStrings();
    // For example, "Update Firmware  -  update.hex": FXPath::name drops the directory part of the
    // path.
    setTitle(getTitle() + "  -  " + FX::FXPath::name(m_pUpdateInfo->GetFileName().c_str()));
    BuildWidgets();
}

CProgrammerWindow::~CProgrammerWindow() {}

void CProgrammerWindow::BindStrings()
{
    m_oIPAddressTarget.connect(m_sIPAddress);
    m_oDeviceTypeTarget.connect(m_sDeviceType);
    m_oUpdateDeviceTypeTarget.connect(m_sUpdateDeviceType);
    m_oHardwareVersionTarget.connect(m_sHardwareVersion);
    m_oFirmwareVersionTarget.connect(m_sFirmwareVersion);
    m_oUpdateVersionTarget.connect(m_sUpdateVersion);
}

void CProgrammerWindow::BuildWidgets()
{
    FX::FXVerticalFrame* pBody =
        new FX::FXVerticalFrame(this, FX::LAYOUT_FILL_X | FX::LAYOUT_FILL_Y, 0, 0, 0, 0, 4, 4, 4, 4, 4, 4);
    // First row: address and type, then the filler; second row: firmware and hardware version.
    FX::FXMatrix* pDevice = AddSection(pBody, gettext("device information"));
    AddField(pDevice, gettext("network address:"), ID_IPADDRESS, m_oIPAddressTarget);
    AddField(pDevice, gettext("device type:"), ID_DEVICETYPE, m_oDeviceTypeTarget);
    // Fills the fifth column of the first row, so the rows below line up.
    new FX::FXFrame(pDevice, FX::LAYOUT_FILL_COLUMN | FX::LAYOUT_FILL_ROW, 0, 0, 0, 0, 2, 2, 2, 2);
    AddField(pDevice, gettext("firmware version:"), ID_FIRMWAREVERSION, m_oFirmwareVersionTarget);
    AddField(pDevice, gettext("hardware version:"), ID_HARDWAREVERSION, m_oHardwareVersionTarget);

    FX::FXMatrix* pUpdate = AddSection(pBody, gettext("update information"));
    AddField(pUpdate, gettext("firmware version:"), ID_UPDATEVERSION, m_oUpdateVersionTarget);
    AddField(pUpdate, gettext("device type:"), ID_UPDATEDEVICETYPE, m_oUpdateDeviceTypeTarget);

    CreateHeading(pBody, gettext("warning"));
    new FX::FXLabel(pBody,
                    gettext("Make sure that the Kestrel is not connected to other clients during the flashing "
                            "process!\nIf the firmware data can not be updated properly, the device may not "
                            "working any more!"),
                    nullptr, FX::JUSTIFY_LEFT | FX::LAYOUT_FILL_X | FX::LAYOUT_FILL_Y, 0, 0, 0, 0, 2, 2, 2, 2);
    new FX::FXHorizontalSeparator(pBody, FX::SEPARATOR_RIDGE | FX::LAYOUT_FILL_X, 0, 0, 0, 0, 1, 1, 0, 0);
    AddButtons(pBody);
}

FX::FXMatrix* CProgrammerWindow::AddSection(FX::FXComposite* pBody, const char* pszHeading)
{
    CreateHeading(pBody, pszHeading);
    // The five columns are fixed and the children fill each row from left to right.
    return new FX::FXMatrix(pBody, MATRIX_COLUMNS, FX::MATRIX_BY_COLUMNS | FX::LAYOUT_FILL_X | FX::LAYOUT_FILL_Y, 0,
                            0, 0, 0, 4, 4, 4, 4, 4, 4);
}

// Read-only: the field shows its string through the data target. The
// captions have one fixed width, so the columns of both sections line up.
void CProgrammerWindow::AddField(FX::FXComposite* pMatrix, const char* pszCaption, FX::FXSelector nId,
                                 FX::FXDataTarget& oTarget)
{
    FX::FXLabel* pCaption = CreateCaption(pMatrix, pszCaption);
    // With LAYOUT_FIX_WIDTH, the layout uses the width FitCaptions sets instead of each label's
    // own width.
    pCaption->setLayoutHints(pCaption->getLayoutHints() | FX::LAYOUT_FIX_WIDTH);
    // Collected for FitCaptions.
    m_oCaptions.push_back(pCaption);
    // Disabled so the user cannot edit it; it still shows the target's value.
    CreateBoundField(pMatrix, this, nId, oTarget)->disable();
}

void CProgrammerWindow::create()
{
    // The base creates the window and its fonts first; getDefaultWidth needs them.
    FX::FXDialogBox::create();
    FitCaptions();
}

// The common width grows to the widest caption's text, which only a created
// font can measure: some languages need more than the 100 pixels.
void CProgrammerWindow::FitCaptions()
{
    // For example, captions measuring 88 and 112 pixels: the width starts at 100, rises to 112,
    // and every caption is set to 112.
    FX::FXint nWidth = CAPTION_WIDTH;
    for (FX::FXLabel* pCaption : m_oCaptions)
        nWidth = std::max(nWidth, pCaption->getDefaultWidth());
    for (FX::FXLabel* pCaption : m_oCaptions)
        pCaption->setWidth(nWidth);
}

// Both right-aligned in creation order: the flash button at the right edge.
void CProgrammerWindow::AddButtons(FX::FXComposite* pBody)
{
    FX::FXHorizontalFrame* pRow = new FX::FXHorizontalFrame(
        pBody, FX::PACK_UNIFORM_WIDTH | FX::LAYOUT_FILL_X | FX::LAYOUT_BOTTOM, 0, 0, 0, 0, 4, 4, 4, 4, 4, 4);
    // m_bFlash picks the label here and the packet size in RunUpdate.
    FX::FXButton* pFlash = new FX::FXButton(
        pRow, m_bFlash ? gettext("&Flash Firmware") : gettext("&Flash EEPPROM"),
        m_pApplication ? m_pApplication->GetFlashIcon() : nullptr, this, ID_FLASH,
        FX::BUTTON_INITIAL | FX::BUTTON_DEFAULT | FX::FRAME_RAISED | FX::FRAME_THICK | FX::LAYOUT_RIGHT
            | FX::LAYOUT_FILL_Y,
        0, 0, 0, 0, 20, 20, 2, 2);
    pFlash->setIconPosition(FX::ICON_BEFORE_TEXT);
    // LAYOUT_RIGHT places the later button to the left of the earlier one; PACK_UNIFORM_WIDTH
    // gives both the same width.
    new FX::FXButton(pRow, gettext("&Cancel"), nullptr, this, FX::FXDialogBox::ID_CANCEL,
                     FX::FRAME_RAISED | FX::FRAME_THICK | FX::LAYOUT_RIGHT | FX::LAYOUT_FILL_Y, 0, 0, 0, 0, 20, 20, 2,
                     2);
}

int CProgrammerWindow::ReadDeviceInfo(bool bQuery, std::string& sErrorText)
{
    // Without bQuery, nothing is read and the fields show what m_oDeviceInfo already holds, which
    // starts zero-initialised.
    const int nResult = bQuery ? QueryDevice(sErrorText) : 0;
    if (nResult == 0)
    {
        m_sDeviceType = GetDeviceTypeName(DeviceTypeOf(m_oDeviceInfo)).c_str();
        m_sFirmwareVersion = m_oDeviceInfo.GetFirmwareVersionString().c_str();
        m_sHardwareVersion = m_oDeviceInfo.GetHardwareVersionString().c_str();
    }
    else
    {
        // All three device fields show the same error text.
        m_sDeviceType = gettext("#error#");
        m_sFirmwareVersion = m_sDeviceType;
        m_sHardwareVersion = m_sDeviceType;
    }
    return nResult;
}

// A short-lived engine: its connection is closed before this returns.
int CProgrammerWindow::QueryDevice(std::string& sErrorText)
{
    // Reading the device information needs no hex file.
    CUpdateTool oEngine(nullptr);
    oEngine.SetIPAddress(m_sIPAddress.text());
    const int nResult = oEngine.GetDeviceInfo(m_oDeviceInfo);
    if (nResult != 0)
        sErrorText = oEngine.GetErrorText(nResult);
    return nResult;
}

FX::FXuint CProgrammerWindow::execute(FX::FXuint nPlacement) { return FX::FXDialogBox::execute(nPlacement); }

long CProgrammerWindow::onCmdFlash(FX::FXObject*, FX::FXSelector, void*)
{
    if (ConfirmFlash())
        RunUpdate();
    // The command counts as handled whatever the answer.
    return 1;
}

bool CProgrammerWindow::ConfirmFlash()
{
    const int nUpdateType = m_pUpdateInfo->GetDeviceType();
    const int nDeviceType = DeviceTypeOf(m_oDeviceInfo);
    const std::string sDeviceName = GetDeviceTypeName(nDeviceType);
    const std::string sUpdateName = GetDeviceTypeName(nUpdateType);
    FX::FXuint nButtons = FX::MBOX_YES_NO;
    std::string sText;
    // There are three cases: the same type asks to replace; a different type in an internal
    // application asks to change; any other case only informs. With MBOX_OK the answer can never
    // be MBOX_CLICKED_YES, so nothing is flashed.
    if (nDeviceType == nUpdateType)
        sText = Compose(gettext("Are you sure to replace the current firmware\non the %1$s at %2$s?"),
                        sDeviceName.c_str(), m_sIPAddress.text());
    else if (m_pApplication && m_pApplication->IsInternal())
        sText = Compose(gettext("Are you sure to change the current firmware\non the %1$s at %2$s to a %3$s?"),
                        sDeviceName.c_str(), m_sIPAddress.text(), sUpdateName.c_str());
    else
    {
        sText = Compose(gettext("Update for %1$s can not be loaded to\nselected %2$s!"), sUpdateName.c_str(),
                        sDeviceName.c_str());
        nButtons = FX::MBOX_OK;
    }
    // The "%s" format keeps a '%' in the translated text from being read as a format directive.
    return FX::FXMessageBox::question(this, nButtons, gettext("Update Firmware"), "%s", sText.c_str())
           == FX::MBOX_CLICKED_YES;
}

void CProgrammerWindow::RunUpdate()
{
    // true: a write run, followed by a verify.
    CProgressDialogEx oDialog(this, true, m_bFlash);
    // The update information is the engine's hex file; the engine reports to oDialog.
    CProgressUpdateTool* pEngine = new CProgressUpdateTool(m_pUpdateInfo, &oDialog);
    pEngine->SetIPAddress(m_sIPAddress.text());
    pEngine->SetPacketSize(m_bFlash ? FIRMWARE_PAGE_SIZE : EEPROM_PACKET_SIZE);
    // The dialog now owns the engine and hands it to its worker at the start, so it is not deleted
    // here.
    oDialog.SetProgrammer(pEngine);
    // Returns only after the worker has ended, so the engine's connection is closed before the
    // re-read.
    oDialog.execute(FX::PLACEMENT_OWNER);
    // -1 without a final report; any other nonzero value means a failure or cancel, and the device
    // is not re-read.
    if (oDialog.GetResult() == 0)
    {
        // A failed re-read shows "#error#" in the device fields; its text is not needed.
        std::string sErrorText;
        ReadDeviceInfo(true, sErrorText);
    }
}
