/*
 * Tests a recursive mutex that tracks its owner, its scoped lock guard, auto-reset events with a
 * multi-event wait, and helpers that convert, add, read and sleep on absolute times. Each test
 * builds its own objects and uses extra std::thread instances, always joined before the test ends,
 * to probe behaviour from a thread that is not the owner. A Lock(0) issued from such a thread is
 * the usual probe of whether the mutex is free at that moment. Timing tests only check lower
 * bounds on elapsed time, plus one upper bound where nothing should sleep.
 */
#include "zymmutex.h"

#include <gtest/gtest.h>

#include "eventually.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <limits>
#include <thread>

namespace
{
// A steady clock, so elapsed-time checks cannot be upset by changes to the wall clock.
typedef std::chrono::steady_clock Clock;

// duration_cast truncates, so 40.9 ms comes back as 40; the EXPECT_GE checks therefore test whole
// elapsed milliseconds.
int64_t MillisecondsSince(Clock::time_point oStart)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - oStart).count();
}

}

// Locking twice and unlocking once must still leave one level held, so another thread cannot take
// it until the second Unlock. A third Unlock must be refused.
TEST(ZymMutex, OwnerLocksRecursivelyAndUnlocksOncePerLock)
{
    CZymMutex oMutex;
    EXPECT_TRUE(oMutex.Lock(ZYM_INFINITE));
    EXPECT_TRUE(oMutex.Lock(0));
    EXPECT_TRUE(oMutex.Unlock());
    std::thread([&] { EXPECT_FALSE(oMutex.Lock(0)) << "still held once"; }).join();
    EXPECT_TRUE(oMutex.Unlock());
    EXPECT_FALSE(oMutex.Unlock()) << "unlocked more often than locked";
    std::thread([&] {
        EXPECT_TRUE(oMutex.Lock(0));
        EXPECT_TRUE(oMutex.Unlock());
    }).join();
}

// An Unlock from a thread that does not own the mutex returns false, and the mutex stays held by
// its owner.
TEST(ZymMutex, UnlockByAThreadThatDoesNotOwnItFails)
{
    CZymMutex oMutex;
    ASSERT_TRUE(oMutex.Lock(ZYM_INFINITE));
    std::thread([&] { EXPECT_FALSE(oMutex.Unlock()); }).join();
    std::thread([&] { EXPECT_FALSE(oMutex.Lock(0)) << "the foreign unlock must not have released it"; }).join();
    EXPECT_TRUE(oMutex.Unlock());
}

// The other thread's 40 ms attempt must fail and last at least 40 ms. Its next attempt, with the
// largest 32-bit value, must block until the main thread unlocks.
TEST(ZymMutex, TimedLockGivesUpAndUnlimitedLockWaitsForTheRelease)
{
    CZymMutex oMutex;
    ASSERT_TRUE(oMutex.Lock(ZYM_INFINITE));
    std::atomic<bool> bAcquired(false);
    std::thread oOther([&] {
        Clock::time_point oStart = Clock::now();
        EXPECT_FALSE(oMutex.Lock(40));
        EXPECT_GE(MillisecondsSince(oStart), 40);
        // static_cast<uint32_t>(-1) is 4294967295. The test expects this value to wait without a
        // limit rather than time out.
        EXPECT_TRUE(oMutex.Lock(static_cast<uint32_t>(-1)));
        bAcquired = true;
        EXPECT_TRUE(oMutex.Unlock());
    });
    // After 60 ms the other thread's 40 ms attempt is over and it sits in the unlimited Lock, so
    // bAcquired must still be false.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_FALSE(bAcquired.load());
    EXPECT_TRUE(oMutex.Unlock());
    oOther.join();
    EXPECT_TRUE(bAcquired.load());
}

// The scoped guard must exclude other threads and also nest on the same mutex in one thread.
TEST(ZymMutex, ScopedLockExcludesOtherThreadsAndReleasesOnLeaving)
{
    CZymMutex oMutex;
    int nCounter = 0;  // plain on purpose: the lock alone must protect it
    auto fnWork = [&] {
        for (int i = 0; i < 2000; ++i)
        {
            CZymMutexLock oLock(oMutex);
            // A second guard on the same mutex in the same thread relies on recursion. Both guards
            // release when the loop body ends.
            CZymMutexLock oAgain(oMutex);
            ++nCounter;
        }
    };
    std::thread oA(fnWork), oB(fnWork), oC(fnWork);
    oA.join();
    oB.join();
    oC.join();
    // Three threads times 2000 increments gives 6000, reached only if no increment was lost to a
    // race.
    EXPECT_EQ(6000, nCounter);
    // A fresh thread taking the mutex at once proves that every guard released its level.
    std::thread([&] {
        EXPECT_TRUE(oMutex.Lock(0));
        EXPECT_TRUE(oMutex.Unlock());
    }).join();
}

// Two Signals with no waiter count as one pending signal, and Reset drops a pending signal.
TEST(ZymEvent, WaitConsumesTheSignalAndResetClearsIt)
{
    CZymEvent oEvent;
    EXPECT_FALSE(oEvent.Wait(0)) << "created not signalled";
    oEvent.Signal();
    oEvent.Signal();
    EXPECT_TRUE(oEvent.Wait(0));
    EXPECT_FALSE(oEvent.Wait(0)) << "auto-reset: two signals without a waiter are one";
    oEvent.Signal();
    oEvent.Reset();
    EXPECT_FALSE(oEvent.Wait(0));
}

TEST(ZymEvent, TimedWaitRunsOutWithoutASignal)
{
    CZymEvent oEvent;
    Clock::time_point oStart = Clock::now();
    EXPECT_FALSE(oEvent.Wait(30));
    EXPECT_GE(MillisecondsSince(oStart), 30);
}

// The 20 ms sleep lets both waiters block. A single Signal must wake exactly one of them and leave
// the event clear. The second Signal then frees the other waiter, so the joins finish.
TEST(ZymEvent, OneSignalReleasesExactlyOneOfTwoWaiters)
{
    CZymEvent oEvent;
    std::atomic<int> nWoken(0);
    auto fnWaiter = [&] {
        EXPECT_TRUE(oEvent.Wait(ZYM_INFINITE));
        ++nWoken;
    };
    std::thread oA(fnWaiter), oB(fnWaiter);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    oEvent.Signal();
    // Eventually keeps polling until one waiter has counted itself.
    ASSERT_TRUE(Eventually([&] { return nWoken.load() == 1; }));
    EXPECT_FALSE(oEvent.Wait(0)) << "the signal went to the waiter, not left set";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(1, nWoken.load());
    oEvent.Signal();
    oA.join();
    oB.join();
    EXPECT_EQ(2, nWoken.load());
}

// Expected index per case: neither set gives -1, only the second gives 1, and both give 0, because
// the lowest set index wins.
TEST(ZymEvent, WaitAnyGivesTheLowestSignalledIndexAndClearsOnlyThatOne)
{
    struct SCase
    {
        bool m_bFirst;
        bool m_bSecond;
        int m_nExpected;
    };
    const SCase aCases[] = {{false, false, -1}, {false, true, 1}, {true, false, 0}, {true, true, 0}};
    for (const SCase& oCase : aCases)
    {
        CZymEvent oFirst, oSecond;
        if (oCase.m_bFirst)
            oFirst.Signal();
        if (oCase.m_bSecond)
            oSecond.Signal();
        EXPECT_EQ(oCase.m_nExpected, CZymEvent::WaitAny({&oFirst, &oSecond}, 0));
        // The second event is still set only when both were signalled and the first won. Wait(0)
        // also consumes it.
        EXPECT_EQ(oCase.m_bSecond && oCase.m_nExpected == 0, oSecond.Wait(0)) << "only the winner is cleared";
        // The first event is always clear here, either consumed by WaitAny or never signalled.
        EXPECT_FALSE(oFirst.Wait(0));
    }
}

// An empty list, or a list containing nullptr, returns -1 at once even with an unlimited timeout,
// and consumes no signal.
TEST(ZymEvent, WaitAnyRejectsAnEmptyListOrANullEntry)
{
    CZymEvent oEvent;
    oEvent.Signal();
    EXPECT_EQ(-1, CZymEvent::WaitAny({}, 0));
    EXPECT_EQ(-1, CZymEvent::WaitAny({&oEvent, nullptr}, ZYM_INFINITE));
    EXPECT_TRUE(oEvent.Wait(0)) << "a refused wait consumes nothing";
    oEvent.Signal();
    // The same event listed twice reports its first position, 0.
    EXPECT_EQ(0, CZymEvent::WaitAny({&oEvent, &oEvent}, 0)) << "an event listed twice";
}

// An unlimited WaitAny must block until the other thread signals the second event, return 1 and
// consume that signal.
TEST(ZymEvent, WaitAnyWakesOnASignalFromAnotherThread)
{
    CZymEvent oFirst, oSecond;
    std::thread oSignaller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        oSecond.Signal();
    });
    EXPECT_EQ(1, CZymEvent::WaitAny({&oFirst, &oSecond}, ZYM_INFINITE));
    oSignaller.join();
    EXPECT_FALSE(oSecond.Wait(0));
}

// After a WaitAny times out, it must leave no hold on its events that could eat a later Signal.
TEST(ZymEvent, AnEndedWaitAnyDoesNotSwallowALaterSignal)
{
    CZymEvent oFirst, oSecond;
    EXPECT_EQ(-1, CZymEvent::WaitAny({&oFirst, &oSecond}, 10));
    oFirst.Signal();
    EXPECT_TRUE(oFirst.Wait(0));
    // A waiter released by one event leaves the other one set for later.
    std::thread oSignaller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        oSecond.Signal();
        oFirst.Signal();
    });
    // The signaller sets the second event first, so WaitAny returns 1 and the first event's signal
    // must stay pending for the check after the join.
    EXPECT_EQ(1, CZymEvent::WaitAny({&oFirst, &oSecond}, ZYM_INFINITE));
    oSignaller.join();
    EXPECT_TRUE(oFirst.Wait(0));
}

// A signal that races with a waiter's time-out goes either to the waiter or
// stays set, never both and never neither.
TEST(ZymEvent, ASignalRacingATimeOutIsDeliveredExactlyOnce)
{
    // Timeouts cycle through 0, 1 and 2 ms to hit the race. oOther is never signalled, so the
    // result is 1 or -1. Exactly one of "returned 1" and "still set" may hold; the Wait(0) also
    // clears the event for the next round.
    CZymEvent oTarget, oOther;
    for (int i = 0; i < 500; ++i)
    {
        int nResult = -2;
        std::thread oWaiter([&] { nResult = CZymEvent::WaitAny({&oOther, &oTarget}, static_cast<uint32_t>(i % 3)); });
        oTarget.Signal();
        oWaiter.join();
        bool bLeftSet = oTarget.Wait(0);
        ASSERT_TRUE((nResult == 1) != bLeftSet) << "round " << i << ": result " << nResult;
    }
}

// Two threads hand a token back and forth through two events, with a
// third event in each wait list: a lost or doubled signal hangs or fails.
TEST(ZymEvent, PingPongLosesNoSignal)
{
    // oNever is never signalled. It sits at index 0 in the partner's list and index 1 in the main
    // list, so both positions are exercised.
    CZymEvent oPing, oPong, oNever;
    const int nRounds = 2000;
    std::thread oPartner([&] {
        for (int i = 0; i < nRounds; ++i)
        {
            ASSERT_EQ(1, CZymEvent::WaitAny({&oNever, &oPing}, ZYM_INFINITE));
            oPong.Signal();
        }
    });
    for (int i = 0; i < nRounds; ++i)
    {
        oPing.Signal();
        ASSERT_EQ(0, CZymEvent::WaitAny({&oPong, &oNever}, ZYM_INFINITE));
    }
    oPartner.join();
    // After the last round both events have been consumed.
    EXPECT_FALSE(oPing.Wait(0));
    EXPECT_FALSE(oPong.Wait(0));
}

// The fields are year, month, day, hour, minute, second and millisecond. Milliseconds scale by
// 1,000,000, so 250 gives 250000000 ns. Times past 2038-01-19 03:14:07, the largest int32 second,
// clamp to nMax seconds and 999999999 ns.
TEST(ZymTime, CalendarFieldsGiveSecondsSince1970)
{
    struct SCase
    {
        int m_anFields[7];
        int32_t m_nSeconds;
        int32_t m_nNanoseconds;
    };
    const int32_t nMax = std::numeric_limits<int32_t>::max();
    const SCase aCases[] = {
        {{1970, 1, 1, 0, 0, 0, 0}, 0, 0},
        {{2000, 3, 1, 0, 0, 0, 250}, 951868800, 250000000},
        {{2024, 2, 29, 12, 0, 0, 0}, 1709208000, 0},
        {{2021, 12, 31, 23, 59, 59, 999}, 1640995199, 999000000},
        {{2038, 1, 19, 3, 14, 7, 0}, nMax, 0},
        {{2038, 1, 19, 3, 14, 8, 0}, nMax, 999999999},
        {{9999, 12, 31, 23, 59, 59, 999}, nMax, 999999999},
    };
    for (const SCase& oCase : aCases)
    {
        const int* f = oCase.m_anFields;
        // The -7 sentinels show that both outputs are written in every case.
        int32_t nSeconds = -7, nNanoseconds = -7;
        AbsoluteTimeFromCalendar(f[0], f[1], f[2], f[3], f[4], f[5], f[6], nSeconds, nNanoseconds);
        EXPECT_EQ(oCase.m_nSeconds, nSeconds) << f[0] << "-" << f[1] << "-" << f[2];
        EXPECT_EQ(oCase.m_nNanoseconds, nNanoseconds) << f[0] << "-" << f[1] << "-" << f[2];
    }
}

// Worked cases: 1000.2 s plus 1.9 s gives 1002.1 s. 1000 s minus 1 s and 2 s gives 997 s.
// 999999999 ns plus 2000000001 ns is 3 s, giving 1003 s with 0 ns, although that nanosecond sum
// exceeds int32. Results clamp at nMax with 999999999 ns, or at nMin with 0 ns.
TEST(ZymTime, AddingAnIntervalNormalisesTheNanoseconds)
{
    struct SCase
    {
        int32_t m_nSeconds, m_nNanoseconds, m_nAddSeconds, m_nAddNanoseconds;
        int32_t m_nExpectedSeconds, m_nExpectedNanoseconds;
    };
    const int32_t nMax = std::numeric_limits<int32_t>::max();
    const int32_t nMin = std::numeric_limits<int32_t>::min();
    const SCase aCases[] = {
        {1000, 200000000, 1, 900000000, 1002, 100000000},
        {1000, 200000000, 0, -300000000, 999, 900000000},
        {1000, 0, -1, -2000000000, 997, 0},
        {1000, 999999999, 0, 2000000001, 1003, 0},
        {nMax - 1, 500000000, 5, 0, nMax, 999999999},
        {nMin + 1, 0, -5, 0, nMin, 0},
    };
    for (const SCase& oCase : aCases)
    {
        int32_t nSeconds = oCase.m_nSeconds, nNanoseconds = oCase.m_nNanoseconds;
        AddToAbsoluteTime(nSeconds, nNanoseconds, oCase.m_nAddSeconds, oCase.m_nAddNanoseconds);
        EXPECT_EQ(oCase.m_nExpectedSeconds, nSeconds) << oCase.m_nSeconds << " + " << oCase.m_nAddSeconds;
        EXPECT_EQ(oCase.m_nExpectedNanoseconds, nNanoseconds) << oCase.m_nSeconds << " + " << oCase.m_nAddSeconds;
    }
}

// time() reads a coarse clock that may still show the previous second when
// the precise clock has passed it, so the bounds come from the precise one.
time_t PreciseSeconds()
{
    // Zero-initialised; only tv_sec is used.
    timespec oNow{};
    clock_gettime(CLOCK_REALTIME, &oNow);
    return oNow.tv_sec;
}

// The reported second must lie between two precise samples taken around the call. The nanoseconds
// must be a whole number of milliseconds.
TEST(ZymTime, CurrentTimeMatchesTheSystemClock)
{
    int32_t nSeconds = 0, nNanoseconds = -1;
    time_t nBefore = PreciseSeconds();
    GetAbsoluteTime(nSeconds, nNanoseconds);
    time_t nAfter = PreciseSeconds();
    EXPECT_GE(nSeconds, nBefore);
    EXPECT_LE(nSeconds, nAfter);
    EXPECT_GE(nNanoseconds, 0);
    EXPECT_LT(nNanoseconds, 1000000000);
    EXPECT_EQ(0, nNanoseconds % 1000000) << "millisecond resolution";

    // With a 10 second offset, the same bounds shift by 10.
    GetAbsoluteTimeFromNow(nSeconds, nNanoseconds, 10, 0);
    EXPECT_GE(nSeconds, nBefore + 10);
    EXPECT_LE(nSeconds, PreciseSeconds() + 10);
}

// SleepFor takes seconds then milliseconds, so (1, 5) must last at least 1005 ms. Negative parts
// must return at once, keeping the total under 1000 ms.
TEST(ZymTime, SleepForCountsSecondsAndMilliseconds)
{
    Clock::time_point oStart = Clock::now();
    SleepFor(1, 5);
    EXPECT_GE(MillisecondsSince(oStart), 1005);
    oStart = Clock::now();
    SleepFor(0, -50);
    SleepFor(-1, 0);
    EXPECT_LT(MillisecondsSince(oStart), 1000) << "negative durations do not sleep";
}
