// Reproduces the original platform's time-zone query (bias, daylight bias,
// yearly transition dates) from the POSIX TZ rule in the footer of the zone
// file that TZ names (or /etc/localtime), else from TZ's own text, and its
// local wall clock through localtime_r. A zone whose rule cannot be read (no
// rule in the file, dates the record cannot hold, broken text) is left to the
// C library's offset, with the reason kept for one trace entry; no readable
// zone at all means UTC, as in the C library.
#include "platform/timezone.h"

#include <cstdlib>
#include <fstream>
#include <atomic>
#include <mutex>

namespace
{
const std::size_t MAX_ZONE_FILE = 1 << 20;

bool IsAlpha(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A zone abbreviation: letters, or anything quoted in angle brackets.
bool ParseName(const std::string& s, std::size_t& nPos)
{
    std::size_t nStart = nPos;
    if (nPos < s.size() && s[nPos] == '<')
    {
        std::size_t nEnd = s.find('>', nPos);
        if (nEnd == std::string::npos)
            return false;
        nPos = nEnd + 1;
        return nEnd - nStart >= 4;
    }
    while (nPos < s.size() && IsAlpha(s[nPos]))
        ++nPos;
    return nPos - nStart >= 3;
}

// Up to nMaxDigits digits; false when there is none.
bool ParseNumber(const std::string& s, std::size_t& nPos, int nMaxDigits, int& nValue)
{
    nValue = 0;
    int nDigits = 0;
    while (nPos < s.size() && IsDigit(s[nPos]) && nDigits < nMaxDigits)
    {
        nValue = nValue * 10 + (s[nPos++] - '0');
        ++nDigits;
    }
    return nDigits > 0;
}

// [+-]hh[:mm[:ss]] in seconds.
bool ParseClock(const std::string& s, std::size_t& nPos, int& nSeconds)
{
    int nSign = 1;
    if (nPos < s.size() && (s[nPos] == '+' || s[nPos] == '-'))
        nSign = s[nPos++] == '-' ? -1 : 1;
    int nHours = 0, nMinutes = 0, nSecs = 0;
    if (!ParseNumber(s, nPos, 3, nHours))
        return false;
    if (nPos < s.size() && s[nPos] == ':' && !ParseNumber(s, ++nPos, 2, nMinutes))
        return false;
    if (nPos < s.size() && s[nPos] == ':' && !ParseNumber(s, ++nPos, 2, nSecs))
        return false;
    nSeconds = nSign * (nHours * 3600 + nMinutes * 60 + nSecs);
    return true;
}

// Transition times may lie from -167 to 167 hours from the day's start
// (RFC 8536 extends POSIX's 0-24 h so).
const int MAX_TRANSITION_TIME = 167 * 3600 + 59 * 60 + 59;
const int SECONDS_PER_DAY = 86400;

// "Mm.w.d[/time]"; a time outside the day moves the transition by whole days.
bool ParseTransition(const std::string& s, std::size_t& nPos, CZymSystemTime& oDate)
{
    int nMonth = 0, nWeek = 0, nWeekday = 0;
    if (nPos >= s.size() || s[nPos] != 'M' || !ParseNumber(s, ++nPos, 2, nMonth) || nPos >= s.size() ||
        s[nPos] != '.' || !ParseNumber(s, ++nPos, 1, nWeek) || nPos >= s.size() || s[nPos] != '.' ||
        !ParseNumber(s, ++nPos, 1, nWeekday))
        return false;
    if (nMonth < 1 || nMonth > 12 || nWeek < 1 || nWeek > 5 || nWeekday > 6)
        return false;
    int nTime = 7200;
    if (nPos < s.size() && s[nPos] == '/' && !ParseClock(s, ++nPos, nTime))
        return false;
    if (nTime < -MAX_TRANSITION_TIME || nTime > MAX_TRANSITION_TIME)
        return false;
    // Floor division: -1 h is 23:00 of the day before.
    const int nShift = nTime >= 0 ? nTime / SECONDS_PER_DAY : -((SECONDS_PER_DAY - 1 - nTime) / SECONDS_PER_DAY);
    nTime -= nShift * SECONDS_PER_DAY;
    oDate = CZymSystemTime();
    oDate.m_nDayShift = static_cast<int16_t>(nShift);
    oDate.m_nMonth = static_cast<uint16_t>(nMonth);
    oDate.m_nDay = static_cast<uint16_t>(nWeek);
    oDate.m_nDayOfWeek = static_cast<uint16_t>(nWeekday);
    oDate.m_nHour = static_cast<uint16_t>(nTime / 3600);
    oDate.m_nMinute = static_cast<uint16_t>(nTime / 60 % 60);
    oDate.m_nSecond = static_cast<uint16_t>(nTime % 60);
    return true;
}

// ",start,end" and nothing after it.
bool ParseTransitions(const std::string& s, CZymTimeZoneInfo& oZone)
{
    std::size_t nPos = 0;
    return nPos < s.size() && s[nPos] == ',' && ParseTransition(s, ++nPos, oZone.m_oDaylightDate) &&
           nPos < s.size() && s[nPos] == ',' && ParseTransition(s, ++nPos, oZone.m_oStandardDate) &&
           nPos == s.size();
}

bool ReadFile(const std::string& sPath, std::string& sContents)
{
    std::ifstream oFile(sPath, std::ios::binary);
    if (!oFile)
        return false;
    // Read no further than the limit: TZ may name a device without an end.
    // Zone files are a few KiB, so the buffer grows with what is read.
    sContents.clear();
    char aChunk[4096];
    while (sContents.size() <= MAX_ZONE_FILE && oFile)
    {
        oFile.read(aChunk, sizeof(aChunk));
        sContents.append(aChunk, static_cast<std::size_t>(oFile.gcount()));
    }
    return !oFile.bad() && sContents.size() <= MAX_ZONE_FILE;
}

// A zone left to the C library: its offset is asked at every query; the
// bias keeps the offset of this moment for callers of the record alone.
CZymTimeZoneInfo LibraryZone()
{
    CZymTimeZoneInfo oZone;
    oZone.m_bLibraryOffset = true;
    time_t nNow = time(nullptr);
    struct tm oLocal = {};
    if (localtime_r(&nNow, &oLocal))
        oZone.m_nBias = static_cast<int32_t>(-oLocal.tm_gmtoff / 60);
    return oZone;
}

const char LIBRARY_NOTE[] = "; es gilt der Versatz der C-Bibliothek";

// False when the file cannot be read or is no zone file. A file without a
// readable rule leaves the zone to the C library, with sWarning saying why.
bool ZoneFromFile(const std::string& sPath, CZymTimeZoneInfo& oZone, std::string& sWarning)
{
    std::string sContents;
    std::string sRule;
    oZone = CZymTimeZoneInfo();
    if (!ReadFile(sPath, sContents) || sContents.compare(0, 4, "TZif") != 0)
        return false;
    if (!ReadTimeZoneFooter(sContents, sRule))
    {
        oZone = LibraryZone();
        sWarning = "Zeitzonendatei ohne Regel: " + sPath + LIBRARY_NOTE;
    }
    else if (!ParsePosixTimeZone(sRule, oZone))
    {
        oZone = LibraryZone();
        sWarning = "Zeitzonenregel nicht lesbar: \"" + sRule + "\" in " + sPath + LIBRARY_NOTE;
    }
    return true;
}

std::string ZoneFilePath(const std::string& sName)
{
    if (!sName.empty() && sName[0] == '/')
        return sName;
    const char* pszDir = getenv("TZDIR");
    return std::string(pszDir && *pszDir ? pszDir : "/usr/share/zoneinfo") + "/" + sName;
}

// In the C library's order, so that the offset agrees with localtime_r: an
// empty TZ is UTC, no TZ (or a lone ':') the system's zone file; otherwise a
// zone file of that name, and only when there is none the text as a rule.
// sWarning tells why a zone is left to the C library, empty when it is not.
CZymTimeZoneInfo ReadSystemZone(std::string& sWarning)
{
    CZymTimeZoneInfo oZone;
    sWarning.clear();
    const char* pszTz = getenv("TZ");
    if (pszTz && *pszTz == '\0')
        return oZone;
    if (pszTz && *pszTz == ':')
        ++pszTz;
    if (!pszTz || *pszTz == '\0')
    {
        ZoneFromFile("/etc/localtime", oZone, sWarning);
        return oZone;
    }
    if (!ZoneFromFile(ZoneFilePath(pszTz), oZone, sWarning) && !ParsePosixTimeZone(pszTz, oZone))
    {
        oZone = LibraryZone();
        sWarning = std::string("Zeitzone TZ=\"") + pszTz + "\" nicht lesbar" + LIBRARY_NOTE;
    }
    return oZone;
}

std::mutex g_oZoneMutex;
std::atomic<unsigned> g_nZoneGeneration{0};
bool g_bZoneRead = false;
CZymTimeZoneInfo g_oZone;
// The reason of the last read for leaving the zone to the C library, until
// it was taken for the trace; guarded by g_oZoneMutex, the flag read without.
std::string g_sZoneWarning;
std::atomic<bool> g_bZoneWarningPending{false};

// Under g_oZoneMutex.
void StoreZone(const CZymTimeZoneInfo& oZone, const std::string& sWarning)
{
    g_oZone = oZone;
    g_bZoneRead = true;
    g_sZoneWarning = sWarning;
    g_bZoneWarningPending.store(!sWarning.empty(), std::memory_order_release);
}
} // namespace

bool ParsePosixTimeZone(const std::string& sRule, CZymTimeZoneInfo& oZone)
{
    oZone = CZymTimeZoneInfo();
    std::size_t nPos = 0;
    int nStandard = 0;
    if (!ParseName(sRule, nPos) || !ParseClock(sRule, nPos, nStandard))
        return false;
    oZone.m_nBias = nStandard / 60;
    if (nPos == sRule.size())
        return true;
    int nDaylight = nStandard - 3600;
    if (!ParseName(sRule, nPos) ||
        (nPos < sRule.size() && sRule[nPos] != ',' && !ParseClock(sRule, nPos, nDaylight)))
        return false;
    CZymTimeZoneInfo oFull = oZone;
    oFull.m_nDaylightBias = (nDaylight - nStandard) / 60;
    // A daylight zone without dates gets the C library's default rule (the
    // US one: second Sunday of March to first Sunday of November).
    const bool bNoDates = nPos == sRule.size() || sRule.compare(nPos, std::string::npos, ",") == 0;
    if (!ParseTransitions(bNoDates ? std::string(",M3.2.0,M11.1.0") : sRule.substr(nPos), oFull))
        return false;
    oZone = oFull;
    return true;
}

bool ReadTimeZoneFooter(const std::string& sFileContents, std::string& sRule)
{
    if (sFileContents.size() < 6 || sFileContents.compare(0, 4, "TZif") != 0 || sFileContents[4] < '2' ||
        sFileContents.back() != '\n')
        return false;
    std::size_t nStart = sFileContents.rfind('\n', sFileContents.size() - 2);
    if (nStart == std::string::npos)
        return false;
    sRule = sFileContents.substr(nStart + 1, sFileContents.size() - nStart - 2);
    return !sRule.empty();
}

CZymTimeZoneInfo GetSystemTimeZone()
{
    std::lock_guard<std::mutex> oLock(g_oZoneMutex);
    if (!g_bZoneRead)
    {
        std::string sWarning;
        CZymTimeZoneInfo oZone = ReadSystemZone(sWarning);
        StoreZone(oZone, sWarning);
    }
    return g_oZone;
}

void ReloadTimeZone()
{
    // The C library first, so that a fallback to its offset sees the new zone.
    tzset();
    std::string sWarning;
    CZymTimeZoneInfo oZone = ReadSystemZone(sWarning);
    std::lock_guard<std::mutex> oLock(g_oZoneMutex);
    StoreZone(oZone, sWarning);
    g_nZoneGeneration.fetch_add(1, std::memory_order_release);
}

unsigned GetTimeZoneGeneration()
{
    return g_nZoneGeneration.load(std::memory_order_acquire);
}

bool HasTimeZoneWarning()
{
    return g_bZoneWarningPending.load(std::memory_order_acquire);
}

bool TakeTimeZoneWarning(std::string& sText)
{
    if (!HasTimeZoneWarning())
        return false;
    std::lock_guard<std::mutex> oLock(g_oZoneMutex);
    if (!g_bZoneWarningPending.load(std::memory_order_relaxed))
        return false;
    sText = g_sZoneWarning;
    g_bZoneWarningPending.store(false, std::memory_order_relaxed);
    return true;
}

bool GetLocalWallClock(time_t nSeconds, struct tm& oLocal)
{
    return localtime_r(&nSeconds, &oLocal) != nullptr;
}
