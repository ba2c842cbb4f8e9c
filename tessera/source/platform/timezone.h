// The time-zone information of the original platform: a bias in minutes
// (UTC = local + bias), a daylight bias, and the yearly transition dates as
// month / week of month (5 = last) / weekday (0 Sunday) / time of day. Here it
// is filled from the POSIX TZ rule, taken from the footer of the zone file
// (/etc/localtime or the zone TZ names) or else from the TZ variable, whose
// "Mm.w.d/time" dates map onto those fields: a time outside 0-24 h (POSIX
// and RFC 8536 allow -167 to 167 h) moves the transition by whole days. A
// rule that cannot be read leaves the zone to the C library's offset for the
// moment asked, and the reason is kept for one trace entry.
#ifndef PLATFORM_TIMEZONE_H
#define PLATFORM_TIMEZONE_H

#include <cstdint>
#include <ctime>
#include <string>

struct CZymSystemTime
{
    uint16_t m_nYear = 0;
    uint16_t m_nMonth = 0;
    uint16_t m_nDayOfWeek = 0;
    uint16_t m_nDay = 0;
    uint16_t m_nHour = 0;
    uint16_t m_nMinute = 0;
    uint16_t m_nSecond = 0;
    uint16_t m_nMilliseconds = 0;
    // Not in the original record: whole days by which the transition lies
    // after (negative: before) the weekday found, for a rule time outside
    // 0-24 h such as "M10.5.4/24" or "M3.5.0/-1"; the hour, minute and second
    // are then the time of day on that day. 0 for every rule the original
    // record holds.
    int16_t m_nDayShift = 0;
};

struct CZymTimeZoneInfo
{
    int32_t m_nBias = 0;
    int32_t m_nStandardBias = 0;
    int32_t m_nDaylightBias = 0;
    // Month 0: the zone has no daylight time.
    CZymSystemTime m_oStandardDate;
    CZymSystemTime m_oDaylightDate;
    // Not in the original record: the zone's rule could not be read, so the
    // current offset is the C library's (GetLocalTimezone() asks it at every
    // query); m_nBias holds the library's offset when the zone was read, and
    // there are no daylight dates.
    bool m_bLibraryOffset = false;
};

// Parses a POSIX TZ rule such as "CET-1CEST,M3.5.0,M10.5.0/3" or
// "IST-2IDT,M3.4.4/26,M10.5.0"; a daylight zone without dates ("EST5EDT")
// takes the C library's default US dates. Returns false when the text is no
// rule this record can hold (Julian-day dates "Jn" and "n", for example);
// oZone then holds the standard offset when that much was readable, without
// daylight time.
bool ParsePosixTimeZone(const std::string& sRule, CZymTimeZoneInfo& oZone);

// The POSIX rule in the footer of a TZif file of version 2 or later.
bool ReadTimeZoneFooter(const std::string& sFileContents, std::string& sRule);

// The process's zone, read once and kept (every trace entry asks for it);
// ReloadTimeZone reads it again, after TZ was changed.
CZymTimeZoneInfo GetSystemTimeZone();
void ReloadTimeZone();

// Counts the reloads, so that callers caching an offset see a new zone.
unsigned GetTimeZoneGeneration();

// Why the zone read last is left to the C library's offset: true once per
// such read, with the text for a trace entry (this layer does not trace).
bool HasTimeZoneWarning();
bool TakeTimeZoneWarning(std::string& sText);

// Local wall-clock fields of a UTC second count, like localtime_r.
bool GetLocalWallClock(time_t nSeconds, struct tm& oLocal);

#endif
