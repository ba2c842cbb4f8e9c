// Helpers of the update window tests: update images, and responders that
// follow the progress dialog through a run.
#ifndef UPDATEGUITESTHELPERS_H
#define UPDATEGUITESTHELPERS_H

#include <fx.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fakegateway.h"
#include "gatewaytesthelpers.h"
#include "guitestharness.h"
#include "kestrelclientfirmware.h"
#include "progressdialogex.h"
#include "updateinfo.h"

typedef CKestrelClientFirmware F;
const uint16_t OPEN = F::OP_FIRM_OPEN_REQ;
const uint16_t KEY = F::OP_FIRM_KEY_REQ;
const uint16_t ERASE = F::OP_FIRM_FLASH_CLEAR_REQ;
const uint16_t WRITE = F::OP_FIRM_FLASH_WRITE_REQ;
const uint16_t READ = F::OP_FIRM_FLASH_READ_REQ;
const uint16_t RESET = F::OP_FIRM_RESET_REQ;
const uint16_t EEPROM_READ = F::OP_FIRM_EEPROM_READ_REQ;
const uint16_t EEPROM_WRITE = F::OP_FIRM_EEPROM_WRITE_REQ;
const uint16_t CLOSE = CKestrelClient::OP_CLOSE_REQ;

// Firmware data that names its device type the way real images do.
inline std::string FirmwareFor(const std::string& sTypeName, size_t nLength, int nSeed)
{
    std::string s = Pattern(nLength, nSeed);
    const std::string sMarker = "<h1>" + sTypeName + " Copyright</h1>";
    s.replace(0x100, sMarker.size(), sMarker);
    return s;
}

inline bool HasPageRequest(const CFakeGateway& oGateway, uint16_t nCommand, int nPage)
{
    for (int n : Pages(oGateway, nCommand))
        if (n == nPage)
            return true;
    return false;
}

// Saves a flash update for the device type named in its data and loads it
// back as the main window does; null when that failed.
inline std::unique_ptr<CUpdateInfo> MakeUpdateFile(const std::string& sPath, const std::string& sData,
                                                   const char* pszVersion)
{
    CUpdateInfo oWritten(pszVersion, CUpdateInfo::TYPE_FLASH, "test update");
    oWritten.AddBlock(0, sData.data(), static_cast<uint32_t>(sData.size()));
    oWritten.GetDeviceType();
    std::unique_ptr<CUpdateInfo> pLoaded(new CUpdateInfo);
    if (!oWritten.Save(sPath.c_str()) || !pLoaded->Load(sPath.c_str()))
        return nullptr;
    pLoaded->GetDeviceType();
    return pLoaded;
}

// What the progress dialog showed when its run had ended.
struct SOutcome
{
    bool bSeen = false;
    std::string sMessage;
    std::string sButton;
    FX::FXuint nProgress = 0;
    FX::FXuint nTotal = 0;
    bool bWholeMessageShown = false;   // the dialog is as large as its contents ask
};

inline CProgressDialogEx* AsProgressDialog(FX::FXTopWindow* pWindow)
{
    CProgressDialogEx* pDialog = dynamic_cast<CProgressDialogEx*>(pWindow);
    EXPECT_NE(pDialog, nullptr) << "expected the progress dialog, got \"" << pWindow->getTitle().text() << "\"";
    return pDialog;
}

inline std::string ButtonText(FX::FXWindow* pWindow)
{
    FX::FXButton* pButton = FindChild<FX::FXButton>(pWindow);
    return pButton ? pButton->getText().text() : std::string();
}

inline void RecordOutcome(CProgressDialogEx* pDialog, SOutcome& oOutcome)
{
    oOutcome.bSeen = true;
    oOutcome.sMessage = pDialog->getMessage().text();
    oOutcome.sButton = ButtonText(pDialog);
    oOutcome.nProgress = pDialog->getProgress();
    oOutcome.nTotal = pDialog->getTotal();
    oOutcome.bWholeMessageShown = pDialog->getWidth() >= pDialog->getDefaultWidth()
                                  && pDialog->getHeight() >= pDialog->getDefaultHeight();
}

// Waits for the end of the run, records what the dialog shows, then hands
// the dialog to fnClose.
inline CModalResponder RecordThen(SOutcome& oOutcome, std::function<void(CProgressDialogEx*)> fnClose)
{
    return [&oOutcome, fnClose](FX::FXTopWindow* pWindow) {
        CProgressDialogEx* pDialog = AsProgressDialog(pWindow);
        if (!pDialog)
            return true;
        if (pDialog->IsRunning())
            return false;
        RecordOutcome(pDialog, oOutcome);
        fnClose(pDialog);
        return true;
    };
}

// Waits for the end of the run, records what the dialog shows, then closes
// it with its button.
inline CModalResponder RecordAndAccept(SOutcome& oOutcome)
{
    return RecordThen(oOutcome, [](CProgressDialogEx* pDialog) { EXPECT_TRUE(PressButton(pDialog, "Accept")); });
}

#endif
