// The original platform's UTC system time as calendar fields, from
// CLOCK_REALTIME and gmtime_r; see the header.
#include "platform/systemtime.h"

#include <time.h>

void GetSystemTimeUtc(SSystemTime& oTime)
{
    struct timespec oNow = {};
    clock_gettime(CLOCK_REALTIME, &oNow);
    struct tm oFields = {};
    gmtime_r(&oNow.tv_sec, &oFields);
    oTime.m_nYear = oFields.tm_year + 1900;
    oTime.m_nMonth = oFields.tm_mon + 1;
    oTime.m_nDay = oFields.tm_mday;
    oTime.m_nHour = oFields.tm_hour;
    oTime.m_nMinute = oFields.tm_min;
    oTime.m_nSecond = oFields.tm_sec;
    oTime.m_nMilliseconds = static_cast<int>(oNow.tv_nsec / 1000000);
}
