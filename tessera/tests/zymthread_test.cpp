/*
 * Tests the thread wrapper's life cycle: Start, Stop, starting again after a run ends, and
 * destruction. Three subclasses override Run, and one also overrides OnStart, to record in atomic
 * fields what the worker thread saw, so the test thread can check it after Stop returns or after
 * Eventually polls for it. CPollingThread polls StopRequested, CShortThread returns at once, and
 * CWaitingThread blocks on a wake event together with the stop event. Each destructor calls Stop
 * itself, because by the time the base destructor runs the derived part, with its Run override and
 * its fields, is already gone.
 */
#include "zymthread.h"

#include <gtest/gtest.h>

#include "eventually.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace
{
// Runs until a stop is requested, then checks that the request was consumed.
class CPollingThread : public CZymThread
{
public:
    ~CPollingThread() override { Stop(); }

    // Counts how often Run was entered; atomic because the worker writes it while the test thread
    // reads it.
    std::atomic<int> m_nRuns{0};
    std::atomic<bool> m_bOnStartDone{false};
    std::atomic<bool> m_bStopSeenTwice{false};
    // Not atomic: the first test reads it only after Start has returned, which that test expects
    // to happen only after OnStart ends.
    std::thread::id m_oOnStartThread;

protected:
    void OnStart() override
    {
        m_oOnStartThread = std::this_thread::get_id();
        // The pause makes the check after Start meaningful: if Start returned before OnStart
        // finished, m_bOnStartDone would most likely still be false.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        m_bOnStartDone = true;
    }
    void Run() override
    {
        ++m_nRuns;
        // Polls every millisecond rather than waiting on the stop event, so the test exercises
        // StopRequested itself.
        while (!StopRequested())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The loop has just seen true. The tests expect this second call to give false, so a
        // request is reported only once.
        m_bStopSeenTwice = StopRequested();
    }
};

// Returns at once, reporting what its first StopRequested said.
class CShortThread : public CZymThread
{
public:
    ~CShortThread() override { Stop(); }

    std::atomic<int> m_nRuns{0};
    std::atomic<bool> m_bStopAtStart{false};

protected:
    void Run() override
    {
        // Records whether a stop was pending when Run began. This shows whether a Stop issued
        // after an earlier run finished carries over into the next run.
        m_bStopAtStart = StopRequested();
        ++m_nRuns;
    }
};

// The usual pattern of the library's threads: block on a wake event and the
// stop event together.
class CWaitingThread : public CZymThread
{
public:
    ~CWaitingThread() override { Stop(); }

    CZymEvent m_oWake;
    std::atomic<int> m_nWakes{0};

protected:
    void Run() override
    {
        // WaitAny returns the index in the list of the event that fired. Index 1 is m_oWake, so
        // each wake adds one and waits again, while the stop event (index 0) or any other result
        // ends Run.
        while (CZymEvent::WaitAny({&m_oStopEvent, &m_oWake}, ZYM_INFINITE) == 1)
            ++m_nWakes;
    }
};
}

TEST(ZymThread, StartRunsOnStartInTheNewThreadBeforeReturning)
{
    CPollingThread oThread;
    EXPECT_EQ(CZymThread::STATE_CREATED, oThread.GetState());
    // Start is expected to return only after OnStart has finished, and OnStart must have run in
    // the new thread, not in the caller's.
    ASSERT_TRUE(oThread.Start());
    EXPECT_TRUE(oThread.m_bOnStartDone.load());
    EXPECT_NE(std::this_thread::get_id(), oThread.m_oOnStartThread);
    EXPECT_TRUE(oThread.IsRunning());
    // A second Start while running returns false and leaves the state at RUNNING.
    EXPECT_FALSE(oThread.Start()) << "already running";
    EXPECT_EQ(CZymThread::STATE_RUNNING, oThread.GetState());
    oThread.Stop();
    EXPECT_EQ(1, oThread.m_nRuns.load());
}

TEST(ZymThread, StopEndsTheRunAndTheRequestIsConsumedOnce)
{
    CPollingThread oThread;
    ASSERT_TRUE(oThread.Start());
    oThread.Stop();
    EXPECT_EQ(CZymThread::STATE_FINISHED, oThread.GetState());
    EXPECT_FALSE(oThread.IsRunning());
    EXPECT_FALSE(oThread.m_bStopSeenTwice.load());
    // Stop on a finished thread must leave the state as it is.
    oThread.Stop();
    EXPECT_EQ(CZymThread::STATE_FINISHED, oThread.GetState()) << "a second Stop changes nothing";
}

TEST(ZymThread, StopWithoutAThreadReturnsAtOnce)
{
    CShortThread oThread;
    // Stop before any Start returns at once, even twice, and Run never runs.
    oThread.Stop();
    oThread.Stop();
    EXPECT_EQ(CZymThread::STATE_CREATED, oThread.GetState());
    EXPECT_EQ(0, oThread.m_nRuns.load());
}

TEST(ZymThread, AnUnconsumedStopRequestDoesNotReachTheNextRun)
{
    CShortThread oThread;
    ASSERT_TRUE(oThread.Start());
    // Wait until Run returns on its own, so that the Stop below lands on a thread that has already
    // finished.
    ASSERT_TRUE(Eventually([&] { return oThread.GetState() == CZymThread::STATE_FINISHED; }));
    oThread.Stop();  // signals a request that the finished Run never sees
    ASSERT_TRUE(oThread.Start());
    ASSERT_TRUE(Eventually([&] { return oThread.m_nRuns.load() == 2; }));
    EXPECT_FALSE(oThread.m_bStopAtStart.load());
}

TEST(ZymThread, AFinishedThreadCanBeStartedAgainWithoutStop)
{
    CShortThread oThread;
    // Three starts in a row with no Stop between them; after start i the run count must equal i,
    // for example 3 after the third.
    for (int i = 1; i <= 3; ++i)
    {
        ASSERT_TRUE(oThread.Start()) << "run " << i;
        ASSERT_TRUE(Eventually([&] { return oThread.GetState() == CZymThread::STATE_FINISHED; }));
        EXPECT_EQ(i, oThread.m_nRuns.load());
    }
}

TEST(ZymThread, StopWakesARunBlockedOnItsEvents)
{
    CWaitingThread oThread;
    ASSERT_TRUE(oThread.Start());
    // Signalling the wake event and waiting for the count to reach 1 proves that Run is inside its
    // WaitAny loop before Stop is called.
    oThread.m_oWake.Signal();
    ASSERT_TRUE(Eventually([&] { return oThread.m_nWakes.load() == 1; }));
    oThread.Stop();
    EXPECT_EQ(CZymThread::STATE_FINISHED, oThread.GetState());
}

TEST(ZymThread, SuspendAndResumeAreNotAvailable)
{
    CPollingThread oThread;
    ASSERT_TRUE(oThread.Start());
    // Both calls return -1 and the thread keeps running; the destructor stops it.
    EXPECT_EQ(-1, oThread.Suspend());
    EXPECT_EQ(-1, oThread.Resume());
    EXPECT_TRUE(oThread.IsRunning());
}

TEST(ZymThread, DestroyingRunningAndFinishedThreadsJoinsThem)
{
    // Sixteen threads: even indices are CWaitingThread, odd indices are CShortThread.
    std::vector<std::unique_ptr<CZymThread>> oThreads;
    for (int i = 0; i < 8; ++i)
    {
        oThreads.emplace_back(new CWaitingThread);
        oThreads.emplace_back(new CShortThread);
    }
    for (int nRound = 0; nRound < 10; ++nRound)
    {
        // A CShortThread has usually finished and starts again, while a blocked CWaitingThread
        // refuses; the return value is ignored.
        for (auto& pThread : oThreads)
            pThread->Start();  // refused while a thread still runs
        // Indices 0, 4, 8 and 12 are all even, so only those four waiting threads are stopped each
        // round. The waiting threads at 2, 6, 10 and 14 stay blocked until destruction.
        for (size_t i = 0; i < oThreads.size(); i += 4)
            oThreads[i]->Stop();
    }
    // Destroys every thread, whether it is still blocked in WaitAny or already finished, through
    // each destructor's Stop.
    oThreads.clear();
}
