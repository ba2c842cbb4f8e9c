// The programmer window in-process on the test display, against the
// simulated gateway on loopback: what it shows, what it asks, and what a
// confirmed run sends to the device.
#include "dialogtesthelpers.h"
#include "programmerwindow.h"
#include "tempdirectory.h"
#include "updateguitesthelpers.h"

namespace
{
const int SECOND_OCTET = 12;
const char* const DEVICE_NAME = "Kestrel CAN";   // the simulated gateway's type

// The window only shows: every text field is read-only.
void CollectFieldTexts(FX::FXWindow* pWindow, std::vector<std::string>& oTexts)
{
    for (FX::FXWindow* pChild = pWindow->getFirst(); pChild; pChild = pChild->getNext())
    {
        if (FX::FXTextField* pField = dynamic_cast<FX::FXTextField*>(pChild))
        {
            EXPECT_FALSE(pField->isEnabled());
            oTexts.push_back(pField->getText().text());
        }
        CollectFieldTexts(pChild, oTexts);
    }
}

// The texts of the window's fields in creation order, as the update cycle
// leaves them.
std::vector<std::string> FieldTexts(FX::FXWindow* pWindow)
{
    GuiApp()->forceRefresh();
    std::vector<std::string> oTexts;
    CollectFieldTexts(pWindow, oTexts);
    return oTexts;
}

class ProgrammerWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartGateway(m_oGateway, m_sAddress, SECOND_OCTET));
        ASSERT_FALSE(m_oTempDir.Path().empty());
        GuiApp()->SetIPAddress(m_sAddress.c_str());
        SetInternalMode(false);
        m_pOwner = NewOwnerWindow();
    }

    void TearDown() override
    {
        ExpectAllModalsAnswered();
        delete m_pOwner;
        SetInternalMode(false);
    }

    // A flash update for the named device type, loaded from a file.
    std::unique_ptr<CUpdateInfo> MakeUpdate(const char* pszTypeName, size_t nLength, const char* pszFile)
    {
        m_sData = FirmwareFor(pszTypeName, nLength, 3);
        std::unique_ptr<CUpdateInfo> pUpdate = MakeUpdateFile(m_oTempDir.Path() + pszFile, m_sData, "3.0.1");
        EXPECT_NE(pUpdate, nullptr);
        return pUpdate;
    }

    // The dialog as the Update command runs it: read the device, then show
    // it until the queued responders close it.
    void Execute(CUpdateInfo* pUpdate, bool bFlash)
    {
        CProgrammerWindow oWindow(m_pOwner, pUpdate, bFlash);
        std::string sError;
        ASSERT_EQ(oWindow.ReadDeviceInfo(true, sError), 0) << sError;
        m_oGateway.ClearRequests();
        m_nConnections = m_oGateway.GetConnectionCount();
        oWindow.execute(FX::PLACEMENT_OWNER);
    }

    CFakeGateway m_oGateway;
    std::string m_sAddress;
    CTempDirectory m_oTempDir{"kestrel-update-test."};
    FX::FXMainWindow* m_pOwner = nullptr;
    std::string m_sData;
    int m_nConnections = 0;
};

TEST_F(ProgrammerWindowTest, FlashRunWritesVerifiesResetsAndReadsTheDeviceAgain)
{
    std::unique_ptr<CUpdateInfo> pUpdate = MakeUpdate(DEVICE_NAME, 5000, "kestrel-can-3.0.1.upd");
    ASSERT_NE(pUpdate, nullptr);
    std::string sTitle;
    std::vector<std::string> oBefore, oAfter;
    SBox oQuestion;
    SOutcome oOutcome;
    ExpectModal("the programmer window", [&](FX::FXTopWindow* pWindow) {
        sTitle = pWindow->getTitle().text();
        oBefore = FieldTexts(pWindow);
        // The device reports a new firmware from now on.
        m_oGateway.SetEeprom(4, std::string("\x00\x02\x02\x00", 4));
        EXPECT_TRUE(PressButton(pWindow, "Flash Firmware"));
        return true;
    });
    ExpectBox(oQuestion, FX::FXMessageBox::ID_CLICKED_YES);
    ExpectModal("the progress dialog", RecordAndAccept(oOutcome));
    ExpectModal("the programmer window after the run", [&](FX::FXTopWindow* pWindow) {
        oAfter = FieldTexts(pWindow);
        EXPECT_TRUE(PressButton(pWindow, "Cancel"));
        return true;
    });
    Execute(pUpdate.get(), true);

    EXPECT_EQ(sTitle, "Update Firmware  -  kestrel-can-3.0.1.upd");
    EXPECT_EQ(oBefore, (std::vector<std::string>{m_sAddress, DEVICE_NAME, "2.1.5-0b", "1.1.A", "3.0.1", DEVICE_NAME}));
    EXPECT_EQ(oQuestion.sText,
              "Are you sure to replace the current firmware\non the Kestrel CAN at " + m_sAddress + "?");
    EXPECT_TRUE(oQuestion.bHasYes);
    EXPECT_EQ(oOutcome.sMessage.rfind("Data successful transferred (", 0), 0u) << oOutcome.sMessage;
    EXPECT_EQ(oOutcome.sButton, "Accept");
    EXPECT_EQ(oOutcome.nProgress, 5000u);
    EXPECT_EQ(oAfter[2], "2.2.0-0b");

    // The run's connection is closed before the device is read again.
    const std::vector<uint16_t> oRun{OPEN, KEY, OPEN, KEY, ERASE, WRITE, WRITE, WRITE, OPEN, KEY,
                                     OPEN, KEY, READ, READ, READ, RESET, CLOSE, OPEN, KEY};
    std::vector<uint16_t> oCommands = m_oGateway.GetCommands();
    ASSERT_GT(oCommands.size(), oRun.size());
    EXPECT_EQ(std::vector<uint16_t>(oCommands.begin(), oCommands.begin() + oRun.size()), oRun);
    EXPECT_EQ(oCommands.back(), CLOSE);
    EXPECT_EQ(Pages(m_oGateway, WRITE), (std::vector<int>{0, 1, 2}));
    const std::string sLastPage = m_oGateway.GetRequests()[7].sData.substr(2);
    EXPECT_TRUE(sLastPage == m_sData.substr(4096) + std::string(1144, '\xFF'));
    EXPECT_TRUE(m_oGateway.GetFlash(0, m_sData.size()) == m_sData);
}

// The update's device type against the device's: the mismatch is refused
// outside internal mode and asked about inside; No leaves the device alone.
TEST_F(ProgrammerWindowTest, DeviceTypeDecidesTheQuestion)
{
    struct SCase
    {
        const char* pszName;
        const char* pszUpdateType;
        bool bInternal;
        FX::FXuint nAnswer;
        std::string sExpected;
        bool bHasYes;
    };
    const std::string sAt = " at " + m_sAddress;
    const SCase aCases[] = {
        {"same type, No", DEVICE_NAME, false, FX::FXMessageBox::ID_CLICKED_NO,
         "Are you sure to replace the current firmware\non the Kestrel CAN" + sAt + "?", true},
        {"other type, normal mode", "Kestrel I2C", false, FX::FXMessageBox::ID_CLICKED_OK,
         "Update for Kestrel I2C can not be loaded to\nselected Kestrel CAN!", false},
        {"other type, internal mode, No", "Kestrel I2C", true, FX::FXMessageBox::ID_CLICKED_NO,
         "Are you sure to change the current firmware\non the Kestrel CAN" + sAt + " to a Kestrel I2C?", true},
    };
    for (const SCase& oCase : aCases)
    {
        SCOPED_TRACE(oCase.pszName);
        SetInternalMode(oCase.bInternal);
        std::unique_ptr<CUpdateInfo> pUpdate = MakeUpdate(oCase.pszUpdateType, 3000, "update.upd");
        ASSERT_NE(pUpdate, nullptr);
        SBox oQuestion;
        ExpectModal("the programmer window", Press("Flash Firmware"));
        ExpectBox(oQuestion, oCase.nAnswer);
        ExpectModal("the programmer window again", Press("Cancel"));
        Execute(pUpdate.get(), true);

        EXPECT_EQ(oQuestion.sText, oCase.sExpected);
        EXPECT_EQ(oQuestion.bHasYes, oCase.bHasYes);
        EXPECT_TRUE(m_oGateway.GetRequests().empty());
        EXPECT_EQ(m_oGateway.GetConnectionCount(), m_nConnections);
    }
}

// An image read from a device's EEPROM names no device type: internal mode
// asks, and Yes writes it into the EEPROM in 16-byte packets, never into the
// flash.
TEST_F(ProgrammerWindowTest, EepromRunInInternalMode)
{
    SetInternalMode(true);
    CUpdateInfo oImage("127.0.0.1", CUpdateInfo::TYPE_EEPROM, "Internal EEPROM-memory of 127.0.0.1");
    const std::string sData = Pattern(40, 5);
    oImage.AddBlock(0x100, sData.data(), static_cast<uint32_t>(sData.size()));
    SBox oQuestion;
    SOutcome oOutcome;
    ExpectModal("the programmer window", Press("Flash EEPPROM"));
    ExpectBox(oQuestion, FX::FXMessageBox::ID_CLICKED_YES);
    ExpectModal("the progress dialog", RecordAndAccept(oOutcome));
    ExpectModal("the programmer window after the run", Press("Cancel"));
    Execute(&oImage, false);

    EXPECT_EQ(oQuestion.sText, "Are you sure to change the current firmware\non the Kestrel CAN at " + m_sAddress
                             + " to a Kestrel ????");
    EXPECT_EQ(oOutcome.sMessage.rfind("Data successful transferred (", 0), 0u) << oOutcome.sMessage;
    std::vector<size_t> oPackets;
    for (const auto& oRequest : m_oGateway.GetRequests())
    {
        EXPECT_TRUE(oRequest.nCommand != ERASE && oRequest.nCommand != WRITE && oRequest.nCommand != READ
                    && oRequest.nCommand != RESET);
        if (oRequest.nCommand == EEPROM_WRITE)
            oPackets.push_back(oRequest.sData.size() - 4);
    }
    EXPECT_EQ(oPackets, (std::vector<size_t>{16, 16, 8}));
    EXPECT_TRUE(m_oGateway.GetEeprom(0x100, sData.size()) == sData);
}
}

int main(int argc, char** argv) { return RunGuiTests(argc, argv); }
