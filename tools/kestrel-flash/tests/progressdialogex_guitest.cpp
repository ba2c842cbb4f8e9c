// The progress dialog with its worker and engine, in-process on the test
// display, against the simulated gateway on loopback.
#include <chrono>
#include <functional>

#include <fxkeys.h>

#include "kestrelerrors.h"
#include "updateguitesthelpers.h"

namespace
{
const int SECOND_OCTET = 11;
const int SLOW_PAGE_MS = 1000;

typedef std::function<void(CProgressDialogEx*)> CAction;

// The dialog has the one button, Cancel or Accept.
void PressTheButton(CProgressDialogEx* pDialog) { EXPECT_TRUE(PressButton(pDialog, nullptr)); }

void PressEscape(CProgressDialogEx* pDialog)
{
    FX::FXEvent oEvent = FX::FXEvent();
    oEvent.type = FX::SEL_KEYPRESS;
    oEvent.code = FX::KEY_Escape;
    pDialog->handle(pDialog, FXSEL(FX::SEL_KEYPRESS, 0), &oEvent);
}

// What the window system sends when the user closes a window.
void RequestClose(CProgressDialogEx* pDialog) { pDialog->handle(GuiApp(), FXSEL(FX::SEL_CLOSE, 0), nullptr); }

class ProgressDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartGateway(m_oGateway, m_sAddress, SECOND_OCTET));
        m_pOwner = NewOwnerWindow();
    }

    void TearDown() override
    {
        ExpectAllModalsAnswered();
        delete m_pOwner;
    }

    // One write + verify run of the image in a dialog, answered by the
    // responders queued before; the dialog's result.
    int Run(CHexfile* pImage, const std::string& sAddress)
    {
        CProgressDialogEx oDialog(m_pOwner, true, true);
        if (pImage)
        {
            CProgressUpdateTool* pEngine = new CProgressUpdateTool(pImage, &oDialog);
            pEngine->SetIPAddress(sAddress.c_str());
            pEngine->SetPacketSize(FIRMWARE_PAGE_SIZE);
            oDialog.SetProgrammer(pEngine);
        }
        const auto oStart = std::chrono::steady_clock::now();
        oDialog.execute(FX::PLACEMENT_OWNER);
        m_oDuration = std::chrono::steady_clock::now() - oStart;
        EXPECT_FALSE(oDialog.shown());
        return oDialog.GetResult();
    }

    void AddImage(size_t nLength)
    {
        m_sData = Pattern(nLength, 1);
        m_oImage.AddBlock(0, m_sData.data(), static_cast<uint32_t>(m_sData.size()));
    }

    CFakeGateway m_oGateway;
    std::string m_sAddress;
    FX::FXMainWindow* m_pOwner = nullptr;
    CHexfile m_oImage;
    std::string m_sData;
    std::chrono::steady_clock::duration m_oDuration{};
};

// 1 MiB in 512 pages runs faster than the GUI repaints: merged progress
// reports must still add up to the whole image.
TEST_F(ProgressDialogTest, FastRunEndsWithTheWholeImageAndTheSuccessText)
{
    AddImage(CFakeGateway::FLASH_SIZE);
    SOutcome oOutcome;
    ExpectModal("the progress dialog", RecordAndAccept(oOutcome));
    EXPECT_EQ(Run(&m_oImage, m_sAddress), 0);

    ASSERT_TRUE(oOutcome.bSeen);
    EXPECT_EQ(oOutcome.sMessage.rfind("Data successful transferred (", 0), 0u) << oOutcome.sMessage;
    EXPECT_EQ(oOutcome.sButton, "Accept");
    EXPECT_EQ(oOutcome.nTotal, CFakeGateway::FLASH_SIZE);
    EXPECT_EQ(oOutcome.nProgress, CFakeGateway::FLASH_SIZE);
    EXPECT_EQ(m_oGateway.GetResetCount(), 1);
    EXPECT_TRUE(m_oGateway.GetFlash(0, m_sData.size()) == m_sData);
}

// The same command cancels while the run goes on and closes once it has
// finished, whatever the button's label reads.
TEST_F(ProgressDialogTest, CancelWhileRunningThenClose)
{
    struct SCase
    {
        const char* pszName;
        CAction fnAction;
        bool bRelabel;   // a catalogue whose texts differ must not matter
    };
    const SCase aCases[] = {
        {"button", PressTheButton, true},
        {"Escape", PressEscape, false},
        {"close request", RequestClose, false},
    };
    AddImage(4 * FIRMWARE_PAGE_SIZE);
    for (const SCase& oCase : aCases)
    {
        SCOPED_TRACE(oCase.pszName);
        m_oGateway.ClearRequests();
        m_oGateway.AddFault(WRITE, CFakeGateway::FAULT_DELAY, SLOW_PAGE_MS, 1, 1);
        bool bStayedOpen = false;
        ExpectModal("the dialog during page 1", [&](FX::FXTopWindow* pWindow) {
            CProgressDialogEx* pDialog = AsProgressDialog(pWindow);
            if (!pDialog || !HasPageRequest(m_oGateway, WRITE, 1))
                return !pDialog;
            EXPECT_TRUE(pDialog->IsRunning());
            EXPECT_EQ(ButtonText(pDialog), "Cancel");
            if (oCase.bRelabel)
                pDialog->SetButton(true);
            oCase.fnAction(pDialog);
            bStayedOpen = pDialog->shown() && GuiApp()->getModalWindow() == pDialog;
            return true;
        });
        SOutcome oOutcome;
        ExpectModal("the cancelled dialog", RecordThen(oOutcome, oCase.fnAction));
        EXPECT_EQ(Run(&m_oImage, m_sAddress), ERR_UPDATE_CANCELLED);

        EXPECT_TRUE(bStayedOpen);
        EXPECT_EQ(oOutcome.sButton, "Accept");
        EXPECT_EQ(oOutcome.sMessage,
                  "Data written at address 0x800 (2048 bytes)\n\nError occured:\nOperation cancelled.");
        EXPECT_EQ(Pages(m_oGateway, WRITE), (std::vector<int>{0, 1}));
        EXPECT_TRUE(Pages(m_oGateway, READ).empty());
        EXPECT_EQ(m_oGateway.GetResetCount(), 0);
    }
}

// Every failure ends the run with the error text under the last step's text,
// the button to close, and no reset of the device.
TEST_F(ProgressDialogTest, FailedRunsEndWithTheirErrorText)
{
    struct SCase
    {
        const char* pszName;
        std::function<void()> fnArrange;
        bool bReachable;
        const char* pszLastStep;   // the text in front of the error heading
    };
    const SCase aCases[] = {
        {"verify mismatch",
         [&] { m_oGateway.AddFault(READ, CFakeGateway::FAULT_WRONG_BYTE, 0x34, 1, 1); },
         true, "Reading at address 0x800 (2048 bytes)\nMismatch at address 0x834.\n"},
        {"connection dropped while writing",
         [&] { m_oGateway.AddFault(WRITE, CFakeGateway::FAULT_DROP, 0, 1, 2); },
         true, "Data written at address 0x1000 (2048 bytes)\n"},
        {"unreachable device", [] {}, false, ""},
    };
    AddImage(4 * FIRMWARE_PAGE_SIZE);
    for (const SCase& oCase : aCases)
    {
        SCOPED_TRACE(oCase.pszName);
        m_oGateway.ClearRequests();
        oCase.fnArrange();
        SOutcome oOutcome;
        ExpectModal("the failed run", RecordAndAccept(oOutcome));
        const int nResult = Run(&m_oImage, oCase.bReachable ? m_sAddress : SilentLoopbackAddress(SECOND_OCTET));

        EXPECT_NE(nResult, 0);
        EXPECT_EQ(oOutcome.sButton, "Accept");
        EXPECT_TRUE(oOutcome.bWholeMessageShown);
        CUpdateTool oTexts(nullptr);
        EXPECT_EQ(oOutcome.sMessage,
                  std::string(oCase.pszLastStep) + "\nError occured:\n" + oTexts.GetErrorText(nResult));
        EXPECT_EQ(m_oGateway.GetResetCount(), 0);
        EXPECT_LT(m_oDuration, std::chrono::milliseconds(2 * CUpdateTool::REQUEST_TIMEOUT));
    }
}

// A dialog given no engine still ends, so that it can be closed.
TEST_F(ProgressDialogTest, RunWithoutEngineEnds)
{
    SOutcome oOutcome;
    ExpectModal("the dialog without engine", RecordAndAccept(oOutcome));
    EXPECT_EQ(Run(nullptr, m_sAddress), ERR_INVALID_PARAMETER);
    EXPECT_EQ(oOutcome.sButton, "Accept");
    EXPECT_EQ(oOutcome.sMessage, "\nError occured:\n" + GetErrorText(ERR_INVALID_PARAMETER));
    EXPECT_TRUE(m_oGateway.GetRequests().empty());
}
}

int main(int argc, char** argv) { return RunGuiTests(argc, argv); }
