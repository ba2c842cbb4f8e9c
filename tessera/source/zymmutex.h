// Mutexes, auto-reset events and the time and sleep helpers that go with
// them. Time-outs are milliseconds; all bits set (-1) waits without limit.
#ifndef ZYMMUTEX_H
#define ZYMMUTEX_H

#include <cstdint>
#include <vector>

#include "platform/recursivemutex.h"
#include "platform/waitableevent.h"

const uint32_t ZYM_INFINITE = 0xFFFFFFFFu;

// Owner-recursive mutex: the owner may lock again and unlocks once per lock.
class CZymMutex
{
public:
    CZymMutex();
    virtual ~CZymMutex();

    // True when the caller owns the mutex within the time.
    bool Lock(uint32_t nMilliseconds);
    // False when the caller does not own the mutex.
    bool Unlock();

private:
    CZymMutex(const CZymMutex&) = delete;
    CZymMutex& operator=(const CZymMutex&) = delete;

    CRecursiveMutex m_oMutex;
};

// Auto-reset event, created not signalled: a wait it satisfies clears it.
class CZymEvent
{
public:
    CZymEvent();
    virtual ~CZymEvent();

    void Signal();
    void Reset();
    // True when signalled within the time; 0 only polls.
    bool Wait(uint32_t nMilliseconds);
    // Index of the signalled event (the lowest when several are; only that one
    // is cleared), -1 on time-out, for an empty list or a null entry.
    static int WaitAny(const std::vector<CZymEvent*>& oEvents, uint32_t nMilliseconds);

private:
    CZymEvent(const CZymEvent&) = delete;
    CZymEvent& operator=(const CZymEvent&) = delete;

    CWaitableEvent m_oEvent;
};

// Holds a mutex for the length of a scope.
class CZymMutexLock
{
public:
    explicit CZymMutexLock(CZymMutex& oMutex);
    ~CZymMutexLock();

private:
    CZymMutexLock(const CZymMutexLock&) = delete;
    CZymMutexLock& operator=(const CZymMutexLock&) = delete;

    CZymMutex& m_oMutex;
};

// Current UTC time as seconds since 1970-01-01 and nanoseconds within the
// second (millisecond resolution). Seconds saturate at the 32-bit limits.
void GetAbsoluteTime(int32_t& nSeconds, int32_t& nNanoseconds);
// GetAbsoluteTime plus an interval; the nanoseconds come out in 0..999999999.
void GetAbsoluteTimeFromNow(int32_t& nSeconds, int32_t& nNanoseconds, int32_t nAddSeconds,
                            int32_t nAddNanoseconds);
// Suspends the calling thread for nSeconds * 1000 + nMilliseconds ms.
void SleepFor(int32_t nSeconds, int32_t nMilliseconds);

// The two steps behind the functions above, apart so they can be checked at
// fixed times: calendar fields (UTC) to seconds and nanoseconds, and adding an
// interval to such a pair.
void AbsoluteTimeFromCalendar(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond,
                              int nMilliseconds, int32_t& nSeconds, int32_t& nNanoseconds);
void AddToAbsoluteTime(int32_t& nSeconds, int32_t& nNanoseconds, int32_t nAddSeconds,
                       int32_t nAddNanoseconds);

#endif
