// The "Update Firmware" dialog: what the device reports beside what the
// update holds, the device-type check and the confirmation, then the write
// and verify in the progress dialog and a fresh read of the device.
#ifndef PROGRAMMERWINDOW_H
#define PROGRAMMERWINDOW_H

#include <fx.h>

#include <string>
#include <vector>

#include "deviceinfo.h"

class CFlashToolApplication;
class CUpdateInfo;

class CProgrammerWindow : public FX::FXDialogBox
{
    FXDECLARE(CProgrammerWindow)

public:
    // The six read-only fields (their data targets carry their messages),
    // then the flash button.
    enum
    {
        ID_IPADDRESS = FX::FXDialogBox::ID_LAST,   // 62
        ID_DEVICETYPE,                             // 63
        ID_UPDATEDEVICETYPE,                       // 64
        ID_HARDWAREVERSION,                        // 65
        ID_FIRMWAREVERSION,                        // 66
        ID_UPDATEVERSION,                          // 67
        ID_FLASH,                                  // 68
        ID_LAST
    };

    // bFlash: the firmware in the flash; false: the EEPROM.
    CProgrammerWindow(FX::FXWindow* pOwner, CUpdateInfo* pUpdateInfo, bool bFlash);
    ~CProgrammerWindow() override;

    // With bQuery, reads the device information first; the device fields show
    // it, or "#error#" when the read failed, whose text goes to sErrorText.
    // Returns the engine's result (0 success).
    int ReadDeviceInfo(bool bQuery, std::string& sErrorText);
    void create() override;
    FX::FXuint execute(FX::FXuint nPlacement = FX::PLACEMENT_CURSOR) override;

    long onCmdFlash(FX::FXObject*, FX::FXSelector, void*);

protected:
    CProgrammerWindow() : m_pApplication(nullptr), m_pUpdateInfo(nullptr), m_bFlash(true) {}
    void BindStrings();
    void BuildWidgets();
    // A header label, a line under it, and a five-column matrix for the rows.
    FX::FXMatrix* AddSection(FX::FXComposite* pBody, const char* pszHeading);
    void AddField(FX::FXComposite* pMatrix, const char* pszCaption, FX::FXSelector nId, FX::FXDataTarget& oTarget);
    void AddButtons(FX::FXComposite* pBody);
    void FitCaptions();
    int QueryDevice(std::string& sErrorText);
    // Compares the types and asks; true when the user said Yes.
    bool ConfirmFlash();
    // Write and verify in the progress dialog; a successful run re-reads the device.
    void RunUpdate();

    CDeviceInfo m_oDeviceInfo = {};
    CFlashToolApplication* m_pApplication;
    FX::FXString m_sIPAddress;
    FX::FXString m_sDeviceType;
    FX::FXString m_sUpdateDeviceType;
    FX::FXString m_sHardwareVersion;
    FX::FXString m_sFirmwareVersion;
    FX::FXString m_sUpdateVersion;
    FX::FXDataTarget m_oIPAddressTarget;
    FX::FXDataTarget m_oDeviceTypeTarget;
    FX::FXDataTarget m_oUpdateDeviceTypeTarget;
    FX::FXDataTarget m_oHardwareVersionTarget;
    FX::FXDataTarget m_oFirmwareVersionTarget;
    FX::FXDataTarget m_oUpdateVersionTarget;
    CUpdateInfo* m_pUpdateInfo;
    bool m_bFlash;
    // The captions of both sections (widgets of the dialog's tree).
    std::vector<FX::FXLabel*> m_oCaptions;
};

#endif
