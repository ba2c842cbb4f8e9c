// The update worker without windows: the reports of a run on their way to
// the GUI thread, and the worker thread with its engine.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "eventually.h"
#include "fakegateway.h"
#include "gatewaytesthelpers.h"
#include "kestrelclientfirmware.h"
#include "progressdialogex.h"

namespace
{
typedef CProgressReports R;
const int SECOND_OCTET = 14;

// Stands in for the GUI signal: counts wake-ups not yet consumed.
class CWakeups
{
public:
    void Signal()
    {
        std::lock_guard<std::mutex> oLock(m_oMutex);
        ++m_nPending;
        ++m_nTotal;
        m_oCondition.notify_one();
    }
    bool Wait()
    {
        std::unique_lock<std::mutex> oLock(m_oMutex);
        if (!m_oCondition.wait_for(oLock, std::chrono::seconds(30), [this] { return m_nPending > 0; }))
            return false;
        --m_nPending;
        return true;
    }
    int Total()
    {
        std::lock_guard<std::mutex> oLock(m_oMutex);
        return m_nTotal;
    }

private:
    std::mutex m_oMutex;
    std::condition_variable m_oCondition;
    int m_nPending = 0;
    int m_nTotal = 0;
};

// A reader that only takes the queue when woken sees every report in order,
// merged progress adding up, and the final report last.
TEST(ProgressReports, EveryReportLandsInOrderAndProgressAddsUp)
{
    const int nPackets = 20000;
    R oReports;
    CWakeups oWakeups;
    std::thread oWorker([&] {
        for (int nPhase = 0; nPhase < 2; ++nPhase)
        {
            if (oReports.Post(R::REPORT_TOTAL, nPackets * 2, nullptr))
                oWakeups.Signal();
            for (int i = 0; i < nPackets; ++i)
                if (oReports.Post(R::REPORT_PROGRESS, 2, ("step " + std::to_string(nPhase * nPackets + i)).c_str()))
                    oWakeups.Signal();
        }
        if (oReports.Post(R::REPORT_FINISHED, 0, "done"))
            oWakeups.Signal();
    });

    std::vector<R::EKind> oKinds;   // consecutive progress reports counted once
    std::vector<int> oBytes;        // per phase
    std::string sLastStep;
    int nTakes = 0;
    bool bFinished = false;
    while (!bFinished && oWakeups.Wait())
    {
        std::deque<R::SReport> oTaken;
        oReports.Take(oTaken);
        ++nTakes;
        for (const R::SReport& oReport : oTaken)
        {
            EXPECT_FALSE(bFinished) << "a report after the final one";
            if (oKinds.empty() || oReport.eKind != R::REPORT_PROGRESS || oKinds.back() != R::REPORT_PROGRESS)
                oKinds.push_back(oReport.eKind);
            if (oReport.eKind == R::REPORT_TOTAL)
                oBytes.push_back(0);
            if (oReport.eKind == R::REPORT_PROGRESS)
            {
                ASSERT_FALSE(oBytes.empty());
                oBytes.back() += oReport.nValue;
                sLastStep = oReport.sText;
            }
            bFinished = bFinished || oReport.eKind == R::REPORT_FINISHED;
        }
    }
    oWorker.join();

    ASSERT_TRUE(bFinished) << "the final report never arrived";
    EXPECT_EQ(oKinds, (std::vector<R::EKind>{R::REPORT_TOTAL, R::REPORT_PROGRESS, R::REPORT_TOTAL,
                                              R::REPORT_PROGRESS, R::REPORT_FINISHED}));
    EXPECT_EQ(oBytes, (std::vector<int>{nPackets * 2, nPackets * 2}));
    EXPECT_EQ(sLastStep, "step " + std::to_string(2 * nPackets - 1));
    // One wake-up per take, and one for the final report: the reader is
    // never woken for each report.
    EXPECT_LE(oWakeups.Total(), nTakes + 1);
}

// The worker against the simulated gateway: an engine that records what its
// hooks saw into the test and when it was deleted.
class CRecordingEngine : public CUpdateTool
{
public:
    struct SRecord
    {
        std::atomic<bool> bDeleted{false};
        std::string sFinished;
        int nResult = -1;
    };
    CRecordingEngine(CHexfile* pImage, SRecord& oRecord) : CUpdateTool(pImage), m_oRecord(oRecord) {}
    ~CRecordingEngine() override { m_oRecord.bDeleted = true; }
    void Finished(const char* pszText) override
    {
        m_oRecord.sFinished = pszText;
        m_oRecord.nResult = GetResult();
        CUpdateTool::Finished(pszText);
    }

private:
    SRecord& m_oRecord;
};

// A cancel request stops the write after the current page; one made after
// the worker has deleted its engine reaches nothing.
TEST(UpdateThread, CancelReachesTheEngineOnlyWhileTheWorkerHoldsIt)
{
    CFakeGateway oGateway;
    std::string sAddress;
    ASSERT_TRUE(StartGateway(oGateway, sAddress, SECOND_OCTET));
    const std::string sData = Pattern(4 * FIRMWARE_PAGE_SIZE, 2);
    CHexfile oImage;
    oImage.AddBlock(0, sData.data(), static_cast<uint32_t>(sData.size()));
    oGateway.AddFault(CKestrelClientFirmware::OP_FIRM_FLASH_WRITE_REQ, CFakeGateway::FAULT_DELAY, 500, 1, 1);

    CRecordingEngine::SRecord oRecord;
    CRecordingEngine* pEngine = new CRecordingEngine(&oImage, oRecord);
    pEngine->SetIPAddress(sAddress.c_str());
    CUpdateThread oThread(pEngine, true, true);
    ASSERT_TRUE(oThread.Start());
    // open, key, open, key, erase, page 0, page 1 (its reply delayed)
    ASSERT_TRUE(oGateway.WaitForRequests(7, 30000));
    oThread.Cancel();
    ASSERT_TRUE(Eventually([&] { return oThread.GetState() == CZymThread::STATE_FINISHED; }));

    EXPECT_TRUE(oRecord.bDeleted);
    EXPECT_EQ(oRecord.nResult, ERR_UPDATE_CANCELLED);
    EXPECT_EQ(oRecord.sFinished, "Data written at address 0x800 (2048 bytes)\n\nError occured:\nOperation cancelled.");
    EXPECT_EQ(Pages(oGateway, CKestrelClientFirmware::OP_FIRM_FLASH_WRITE_REQ), (std::vector<int>{0, 1}));
    oThread.Cancel();
}
}
