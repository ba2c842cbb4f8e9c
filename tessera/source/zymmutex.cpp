// Mutexes, events, absolute time and sleeping.
#include "zymmutex.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

#include "platform/systemtime.h"
#include "zymtrace.h"

namespace
{
const int64_t NANOSECONDS_PER_SECOND = 1000000000;

int32_t SaturateToInt32(int64_t nValue)
{
    // For example, 3000000000 becomes 2147483647, and -3000000000 becomes -2147483648.
    if (nValue > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (nValue < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(nValue);
}

// Splits a nanosecond count into seconds and 0..999999999 nanoseconds; a
// second count beyond 32 bits is held at the nearest end of the range.
void SplitNanoseconds(int64_t nTotal, int32_t& nSeconds, int32_t& nNanoseconds)
{
    // Division truncates toward zero, so a negative remainder is moved up one second. For example,
    // -1 ns gives 0 and -1 here, and the result is -1 s and 999999999 ns.
    int64_t nWhole = nTotal / NANOSECONDS_PER_SECOND;
    int64_t nRest = nTotal % NANOSECONDS_PER_SECOND;
    if (nRest < 0)
    {
        nRest += NANOSECONDS_PER_SECOND;
        --nWhole;
    }
    nSeconds = SaturateToInt32(nWhole);
    // When the seconds were clamped, the nanoseconds are pinned to 999999999 at the top or 0 at
    // the bottom, so the pair stays at the nearest end of the range.
    if (nSeconds != nWhole)
        nRest = nWhole > 0 ? NANOSECONDS_PER_SECOND - 1 : 0;
    nNanoseconds = static_cast<int32_t>(nRest);
}
}

CZymMutex::CZymMutex()
{
}

CZymMutex::~CZymMutex()
{
}

bool CZymMutex::Lock(uint32_t nMilliseconds)
{
    return m_oMutex.Lock(nMilliseconds);
}

bool CZymMutex::Unlock()
{
    return m_oMutex.Unlock();
}

CZymEvent::CZymEvent()
{
}

CZymEvent::~CZymEvent()
{
}

void CZymEvent::Signal()
{
    int nError = m_oEvent.Signal();
    // An error is only traced, with the event's address and the code in hex; the caller gets no
    // result.
    if (nError != 0)
        ZYMTRACE(g_oGlobalTrace, TRACE_ERROR,
                 "CZymEvent::Signal() failed: hEvent= " << static_cast<const void*>(&m_oEvent) << ",LastRC=0x"
                                                        << std::hex << nError);
}

void CZymEvent::Reset()
{
    m_oEvent.Reset();
}

bool CZymEvent::Wait(uint32_t nMilliseconds)
{
    return m_oEvent.Wait(nMilliseconds);
}

int CZymEvent::WaitAny(const std::vector<CZymEvent*>& oEvents, uint32_t nMilliseconds)
{
    std::vector<CWaitableEvent*> oHandles;
    oHandles.reserve(oEvents.size());
    for (CZymEvent* pEvent : oEvents)
        oHandles.push_back(pEvent ? &pEvent->m_oEvent : nullptr);
    return CWaitableEvent::WaitMany(oHandles.data(), oHandles.size(), nMilliseconds);
}

CZymMutexLock::CZymMutexLock(CZymMutex& oMutex) : m_oMutex(oMutex)
{
    // The wait has no limit, and the result of Lock is not checked.
    m_oMutex.Lock(ZYM_INFINITE);
}

CZymMutexLock::~CZymMutexLock()
{
    m_oMutex.Unlock();
}

void AbsoluteTimeFromCalendar(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond,
                              int nMilliseconds, int32_t& nSeconds, int32_t& nNanoseconds)
{
    // Every year divisible by 4 counts as a leap year; within 1970..2038 that
    // is the calendar.
    static const int s_anDaysBefore[2][12] = {
        {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
        {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335}};
    // The month is clamped to 1..12, so 0 counts as January and 13 as December. The day is not
    // checked.
    int nMonthIndex = nMonth < 1 ? 0 : (nMonth > 12 ? 11 : nMonth - 1);
    // (nYear - 1969) / 4 counts the leap days before nYear, starting with 1972. For 2000-03-01: 30
    // * 365 + 31 / 4 + 60 + 0 = 10950 + 7 + 60 = 11017 days.
    int64_t nDays = (static_cast<int64_t>(nYear) - 1970) * 365 + (static_cast<int64_t>(nYear) - 1969) / 4 +
                    s_anDaysBefore[nYear % 4 == 0 ? 1 : 0][nMonthIndex] + (nDay - 1);
    int64_t nWhole = ((nDays * 24 + nHour) * 60 + nMinute) * 60 + nSecond;
    // Held just outside the 32-bit range so the nanosecond sum cannot overflow.
    nWhole = std::clamp<int64_t>(nWhole, static_cast<int64_t>(std::numeric_limits<int32_t>::min()) - 1,
                                 static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1);
    // The milliseconds are added as nanoseconds, and the sum is then split so the nanoseconds fall
    // in 0..999999999.
    SplitNanoseconds(nWhole * NANOSECONDS_PER_SECOND + static_cast<int64_t>(nMilliseconds) * 1000000, nSeconds,
                     nNanoseconds);
}

void AddToAbsoluteTime(int32_t& nSeconds, int32_t& nNanoseconds, int32_t nAddSeconds, int32_t nAddNanoseconds)
{
    // The sum is formed in 64 bits; even 2^31 seconds times 10^9 is about 2.1e18, which fits.
    int64_t nTotal = (static_cast<int64_t>(nSeconds) + nAddSeconds) * NANOSECONDS_PER_SECOND +
                     static_cast<int64_t>(nNanoseconds) + nAddNanoseconds;
    SplitNanoseconds(nTotal, nSeconds, nNanoseconds);
}

void GetAbsoluteTime(int32_t& nSeconds, int32_t& nNanoseconds)
{
    SSystemTime oNow;
    GetSystemTimeUtc(oNow);
    AbsoluteTimeFromCalendar(oNow.m_nYear, oNow.m_nMonth, oNow.m_nDay, oNow.m_nHour, oNow.m_nMinute,
                             oNow.m_nSecond, oNow.m_nMilliseconds, nSeconds, nNanoseconds);
}

void GetAbsoluteTimeFromNow(int32_t& nSeconds, int32_t& nNanoseconds, int32_t nAddSeconds,
                            int32_t nAddNanoseconds)
{
    GetAbsoluteTime(nSeconds, nNanoseconds);
    AddToAbsoluteTime(nSeconds, nNanoseconds, nAddSeconds, nAddNanoseconds);
}

void SleepFor(int32_t nSeconds, int32_t nMilliseconds)
{
    int64_t nTotal = static_cast<int64_t>(nSeconds) * 1000 + nMilliseconds;
    // A total of zero or less returns at once. A negative part still counts, so (1, -500) sleeps
    // 500 ms.
    if (nTotal > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(nTotal));
}
