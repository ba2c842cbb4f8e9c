// Write + verify of a 1 MiB image through the progress dialog (worker
// thread, engine, reports handed to the GUI thread and shown), beside the
// engine alone on the same simulated gateway in the same run. Needs a
// display: run it through tools/kestrel-flash/tests/guitest-run.sh.
#include <fx.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "progressdialogex.h"
#include "updatebenchsupport.h"

namespace
{
const int kRounds = 21;

// Closes itself as soon as the final report is shown, and counts how often
// the GUI thread was woken to show reports.
class CBenchDialog : public CProgressDialogEx
{
    FXDECLARE(CBenchDialog)

public:
    CBenchDialog(FX::FXWindow* pOwner) : CProgressDialogEx(pOwner, true, true), m_nWakeups(0) {}
    long onSignal(FX::FXObject* pSender, FX::FXSelector nSelector, void* pData)
    {
        ++m_nWakeups;
        CProgressDialogEx::onGUISignal(pSender, nSelector, pData);
        if (!IsRunning())
            handle(this, FXSEL(FX::SEL_COMMAND, FX::FXDialogBox::ID_CANCEL), nullptr);
        return 1;
    }
    int m_nWakeups;

protected:
    CBenchDialog() : m_nWakeups(0) {}
};

FXDEFMAP(CBenchDialog) CBenchDialogMap[] = {
    FXMAPFUNC(FX::SEL_IO_READ, CProgressDialogEx::ID_GUISIGNAL, CBenchDialog::onSignal),
};
FXIMPLEMENT(CBenchDialog, CProgressDialogEx, CBenchDialogMap, ARRAYNUMBER(CBenchDialogMap))

double RunEngine(const std::string& sAddress, CHexfile& oImage)
{
    const Clock::time_point oStart = Clock::now();
    const int nResult = WriteAndVerify(sAddress, oImage);
    const double dSeconds = Seconds(oStart);
    return nResult == 0 ? dSeconds : -1;
}

double ThreadCpuSeconds()
{
    timespec oTime;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &oTime);
    return oTime.tv_sec + oTime.tv_nsec / 1e9;
}

// From the start of the dialog to its end, closed at once after the final
// report: what the user waits for between Yes and Accept.
// dGuiCpu: the processor time the GUI thread spent on the dialog meanwhile.
double RunDialog(FX::FXMainWindow* pOwner, const std::string& sAddress, CHexfile& oImage, int& nWakeups,
                 double& dGuiCpu)
{
    const double dCpuStart = ThreadCpuSeconds();
    const Clock::time_point oStart = Clock::now();
    CBenchDialog oDialog(pOwner);
    CProgressUpdateTool* pEngine = new CProgressUpdateTool(&oImage, &oDialog);
    pEngine->SetIPAddress(sAddress.c_str());
    oDialog.SetProgrammer(pEngine);
    oDialog.execute(FX::PLACEMENT_OWNER);
    const double dSeconds = Seconds(oStart);
    dGuiCpu = ThreadCpuSeconds() - dCpuStart;
    nWakeups = oDialog.m_nWakeups;
    return oDialog.GetResult() == 0 ? dSeconds : -1;
}

double Median(std::vector<double> oTimes)
{
    std::sort(oTimes.begin(), oTimes.end());
    return oTimes[oTimes.size() / 2];
}
}

int main(int argc, char** argv)
{
    if (!getenv("DISPLAY"))
    {
        fprintf(stderr, "no display: run tools/kestrel-flash/tests/guitest-run.sh %s\n", argv[0]);
        return 1;
    }
    FX::FXApp oApp("progressdialog_bench", "Kestrel");
    oApp.init(argc, argv);
    FX::FXMainWindow* pOwner = new FX::FXMainWindow(&oApp, "Owner", nullptr, nullptr, FX::DECOR_ALL, 0, 0, 400, 300);
    oApp.create();
    pOwner->show(FX::PLACEMENT_SCREEN);

    const std::string sImage = BenchImageBytes();
    CHexfile oImage;
    oImage.AddBlock(0, sImage.data(), kImageSize);

    CFakeGateway oGateway;
    const std::string sAddress = StartLoopbackGateway(oGateway, 200);
    if (sAddress.empty())
    {
        fprintf(stderr, "the gateway did not start on a loopback address\n");
        return 1;
    }
    std::vector<double> oEngine, oDialog, oGuiCpu;
    int nWakeups = 0;
    for (int nRound = 0; nRound < kRounds; ++nRound)
    {
        const double dEngineRound = RunEngine(sAddress, oImage);
        double dGuiCpu = 0;
        const double dDialogRound = RunDialog(pOwner, sAddress, oImage, nWakeups, dGuiCpu);
        if (dEngineRound < 0 || dDialogRound < 0)
        {
            fprintf(stderr, "a write or verify failed\n");
            return 1;
        }
        oEngine.push_back(dEngineRound);
        oDialog.push_back(dDialogRound);
        oGuiCpu.push_back(dGuiCpu);
    }
    oGateway.Stop();
    const int nReports = 2 * (kImageSize / FIRMWARE_PAGE_SIZE) + 3;
    const double dEngine = Median(oEngine);
    const double dDialog = Median(oDialog);
    printf("CUpdateTool alone      : %8.3f s for write + verify of 1 MiB (median of %d)\n", dEngine, kRounds);
    printf("through the dialog     : %8.3f s from its start to its end (median of %d)\n", dDialog, kRounds);
    printf("GUI thread woken       : %d times for %d reports (last round)\n", nWakeups, nReports);
    printf("GUI thread busy        : %8.4f s of processor time per run, dialog included (median)\n",
           Median(oGuiCpu));
    printf("GUI overhead: %+.1f %% (goal: under 10 %%)\n", (dDialog / dEngine - 1) * 100);
    delete pOwner;
    return 0;
}
