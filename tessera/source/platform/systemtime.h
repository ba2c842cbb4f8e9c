// The original platform's system time: the current UTC time as calendar
// fields with milliseconds. Read from CLOCK_REALTIME and split with gmtime_r.
#ifndef PLATFORM_SYSTEMTIME_H
#define PLATFORM_SYSTEMTIME_H

struct SSystemTime
{
    int m_nYear;
    int m_nMonth;  // 1..12
    int m_nDay;    // 1..31
    int m_nHour;
    int m_nMinute;
    int m_nSecond;
    int m_nMilliseconds;
};

void GetSystemTimeUtc(SSystemTime& oTime);

#endif
