// The main window's Update command in-process on the test display, against
// the simulated gateway on loopback.
#include "dialogtesthelpers.h"
#include "kestrelerrors.h"
#include "mainframe.h"
#include "updateguitesthelpers.h"

namespace
{
const int SECOND_OCTET = 13;

// The main window with an image as a load leaves it.
class CTestFrame : public CMainFrame
{
public:
    explicit CTestFrame(FX::FXApp* pApp) : CMainFrame(pApp) {}
    void TakeImage(CUpdateInfo* pImage)
    {
        delete m_pHexfile;
        m_pHexfile = pImage;
    }
};

class UpdateCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartGateway(m_oGateway, m_sAddress, SECOND_OCTET));
        GuiApp()->SetIPAddress(m_sAddress.c_str());
        m_pFrame = new CTestFrame(GuiApp());
        m_pFrame->create();
    }

    void TearDown() override
    {
        ExpectAllModalsAnswered();
        delete m_pFrame;
        SetInternalMode(false);
    }

    void Update() { m_pFrame->handle(nullptr, FXSEL(FX::SEL_COMMAND, CMainFrame::ID_UPDATE), nullptr); }

    CFakeGateway m_oGateway;
    std::string m_sAddress;
    CTestFrame* m_pFrame = nullptr;
};

// The programmer window runs in the mode of the image: an EEPROM image goes
// into the EEPROM, never into the flash.
TEST_F(UpdateCommandTest, ImageTypeChoosesFlashOrEeprom)
{
    struct SCase
    {
        int nType;
        const char* pszButton;
    };
    const SCase aCases[] = {
        {CUpdateInfo::TYPE_FLASH, "Flash Firmware"},
        {CUpdateInfo::TYPE_EEPROM, "Flash EEPPROM"},
    };
    // Internal mode: an image without a device type is asked about, not refused.
    SetInternalMode(true);
    const std::string sData = Pattern(40, 9);
    for (const SCase& oCase : aCases)
    {
        SCOPED_TRACE(oCase.pszButton);
        m_oGateway.ClearRequests();
        CUpdateInfo* pImage = new CUpdateInfo("1.0", oCase.nType, "test");
        pImage->AddBlock(0x100, sData.data(), static_cast<uint32_t>(sData.size()));
        m_pFrame->TakeImage(pImage);
        SOutcome oOutcome;
        SBox oQuestion;
        ExpectModal("the programmer window", Press(oCase.pszButton));
        ExpectBox(oQuestion, FX::FXMessageBox::ID_CLICKED_YES);
        ExpectModal("the progress dialog", RecordAndAccept(oOutcome));
        ExpectModal("the programmer window after the run", Press("Cancel"));
        Update();

        EXPECT_EQ(oOutcome.sMessage.rfind("Data successful transferred (", 0), 0u) << oOutcome.sMessage;
        const bool bFlash = oCase.nType == CUpdateInfo::TYPE_FLASH;
        EXPECT_EQ(Pages(m_oGateway, WRITE).size(), bFlash ? 1u : 0u);
        EXPECT_EQ(Pages(m_oGateway, EEPROM_WRITE).empty(), bFlash);
        const std::string sStored =
            bFlash ? m_oGateway.GetFlash(0x100, sData.size()) : m_oGateway.GetEeprom(0x100, sData.size());
        EXPECT_TRUE(sStored == sData);
    }
}

// Needs the main window's information pane, which its construction builds.
TEST_F(UpdateCommandTest, UnreachableDeviceGoesToABoxAndThePane)
{
    GuiApp()->SetIPAddress(SilentLoopbackAddress(SECOND_OCTET).c_str());
    const std::string sData = Pattern(40, 10);
    CUpdateInfo* pImage = new CUpdateInfo("1.0", CUpdateInfo::TYPE_FLASH, "test");
    pImage->AddBlock(0, sData.data(), static_cast<uint32_t>(sData.size()));
    m_pFrame->TakeImage(pImage);
    const std::string sError = GetErrorText(ERR_TCPIP_TIMEOUT);
    for (const std::string& sPane : {sError, sError + "\n--------------------\n" + sError})
    {
        SBox oError;
        ExpectBox(oError);
        Update();
        EXPECT_EQ(oError.sTitle, "Update Firmware");
        EXPECT_EQ(oError.sText, sError);
        EXPECT_EQ(std::string(m_pFrame->GetInfoText()->getText().text()), sPane);
    }
}
}

int main(int argc, char** argv) { return RunGuiTests(argc, argv); }
