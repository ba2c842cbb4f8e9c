// The reports of an update run on their way from the worker to the GUI
// thread: a reader that only takes the queue when woken must see every
// report in order, merged progress adding up, and the final report last.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "progressdialogex.h"

namespace
{
typedef CProgressReports R;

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
}
