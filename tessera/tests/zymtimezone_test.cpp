// The local offset against the C library for every zone of the system's zone
// database; rules whose transition times lie outside 0-24 h; zones whose rule
// cannot be read, which are left to the C library and traced once.
#include "zymtime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "eventually.h"
#include "platform/timezone.h"
#include "scopedenv.h"
#include "tracetesthelpers.h"

namespace
{
// The rule of hand-written dates: month, week of the month (5 = last),
// weekday (0 Sunday), the time in seconds from the day's start.
CZymTimeZoneInfo ParsedZone(const char* pszRule)
{
    CZymTimeZoneInfo oZone;
    EXPECT_TRUE(ParsePosixTimeZone(pszRule, oZone)) << pszRule;
    return oZone;
}

int OffsetAt(const CZymTimeZoneInfo& oZone, uint32_t nDay, uint32_t nMonth, int32_t nYear, uint32_t nHour,
             uint32_t nMinute, uint32_t nSecond = 0)
{
    return GetLocalTimezone(oZone, CZymTime(nDay, nMonth, nYear, nHour, nMinute, nSecond, 0));
}
} // namespace

// ------------------------------------------------- rules outside 0-24 hours

TEST(ZymTimeZoneRules, TransitionTimesOutsideTheDayMoveTheDay)
{
    // Cairo: the last Friday of April at 00:00, the last Thursday of October
    // at 24:00 (the Friday after it at 00:00, daylight time).
    CZymTimeZoneInfo oZone = ParsedZone("EET-2EEST,M4.5.5/0,M10.5.4/24");
    EXPECT_EQ(0, oZone.m_oDaylightDate.m_nDayShift);
    EXPECT_EQ(1, oZone.m_oStandardDate.m_nDayShift);
    EXPECT_EQ(0, oZone.m_oStandardDate.m_nHour);
    EXPECT_FALSE(oZone.m_bLibraryOffset);
    EXPECT_EQ(2, OffsetAt(oZone, 23, 4, 2026, 23, 59));
    EXPECT_EQ(3, OffsetAt(oZone, 24, 4, 2026, 1, 0)); // 00:00-00:59 are skipped
    EXPECT_EQ(3, OffsetAt(oZone, 29, 10, 2026, 23, 59));
    EXPECT_EQ(2, OffsetAt(oZone, 30, 10, 2026, 1, 0)); // 23:00 of the 29th follows 00:00
    EXPECT_EQ(2, OffsetAt(oZone, 30, 10, 2026, 12, 0));

    // Jerusalem: the Friday before the last Sunday of March at 02:00 is the
    // fourth Thursday + 26 h.
    oZone = ParsedZone("IST-2IDT,M3.4.4/26,M10.5.0");
    EXPECT_EQ(1, oZone.m_oDaylightDate.m_nDayShift);
    EXPECT_EQ(2, oZone.m_oDaylightDate.m_nHour);
    EXPECT_EQ(2, OffsetAt(oZone, 27, 3, 2026, 1, 59)); // fourth Thursday: the 26th
    EXPECT_EQ(3, OffsetAt(oZone, 27, 3, 2026, 3, 0));
    EXPECT_EQ(3, OffsetAt(oZone, 25, 10, 2026, 1, 59));
    EXPECT_EQ(2, OffsetAt(oZone, 25, 10, 2026, 2, 0, 1));

    // Greenland: -1 h is 23:00 on the Saturday before the last Sunday.
    oZone = ParsedZone("<-02>2<-01>,M3.5.0/-1,M10.5.0/0");
    EXPECT_EQ(-1, oZone.m_oDaylightDate.m_nDayShift);
    EXPECT_EQ(23, oZone.m_oDaylightDate.m_nHour);
    EXPECT_EQ(-2, OffsetAt(oZone, 28, 3, 2026, 22, 59));
    EXPECT_EQ(-1, OffsetAt(oZone, 29, 3, 2026, 0, 0));
    EXPECT_EQ(-1, OffsetAt(oZone, 24, 10, 2026, 23, 59));
    EXPECT_EQ(-2, OffsetAt(oZone, 25, 10, 2026, 0, 0, 1));

    // Santiago (southern hemisphere): the first Saturday of September and
    // of April at 24:00; daylight time spans the turn of the year.
    oZone = ParsedZone("<-04>4<-03>,M9.1.6/24,M4.1.6/24");
    EXPECT_EQ(-4, OffsetAt(oZone, 5, 9, 2026, 23, 59)); // first Saturday: the 5th
    EXPECT_EQ(-3, OffsetAt(oZone, 6, 9, 2026, 1, 0));
    EXPECT_EQ(-3, OffsetAt(oZone, 1, 1, 2027, 12, 0));
    EXPECT_EQ(-3, OffsetAt(oZone, 3, 4, 2027, 23, 59)); // first Saturday: the 3rd
    EXPECT_EQ(-4, OffsetAt(oZone, 4, 4, 2027, 0, 0, 1));
    EXPECT_EQ(-4, OffsetAt(oZone, 15, 7, 2027, 12, 0));

    // Gaza: the fourth Thursday + 50 h, a Saturday at 02:00.
    oZone = ParsedZone("EET-2EEST,M3.4.4/50,M10.4.4/50");
    EXPECT_EQ(2, oZone.m_oDaylightDate.m_nDayShift);
    EXPECT_EQ(2, OffsetAt(oZone, 28, 3, 2026, 1, 59));
    EXPECT_EQ(3, OffsetAt(oZone, 28, 3, 2026, 3, 0));
    EXPECT_EQ(3, OffsetAt(oZone, 24, 10, 2026, 1, 59));
    EXPECT_EQ(2, OffsetAt(oZone, 24, 10, 2026, 2, 0, 1));
}

TEST(ZymTimeZoneRules, ShiftedTransitionsCrossMonthsAndYears)
{
    // -167 h and 167 h are the limits; 168 h is no rule.
    CZymTimeZoneInfo oZone = ParsedZone("XST-1XDT,M3.1.0/-167,M10.5.0/167");
    EXPECT_EQ(-7, oZone.m_oDaylightDate.m_nDayShift);
    EXPECT_EQ(1, oZone.m_oDaylightDate.m_nHour);
    EXPECT_EQ(6, oZone.m_oStandardDate.m_nDayShift);
    EXPECT_EQ(23, oZone.m_oStandardDate.m_nHour);
    // First Sunday of March 2026: the 1st; 167 h before is 22 February 01:00.
    EXPECT_EQ(1, OffsetAt(oZone, 22, 2, 2026, 0, 59));
    EXPECT_EQ(2, OffsetAt(oZone, 22, 2, 2026, 1, 0));
    // Last Sunday of October 2026: the 25th; 167 h later is 31 October 23:00.
    EXPECT_EQ(2, OffsetAt(oZone, 31, 10, 2026, 22, 59));
    EXPECT_EQ(1, OffsetAt(oZone, 31, 10, 2026, 23, 0, 1));
    for (const char* pszRule : {"XST-1XDT,M3.1.0/-168,M10.5.0", "XST-1XDT,M3.1.0,M10.5.0/168",
                                "XST-1XDT,M3.1.0/1000,M10.5.0"})
    {
        CZymTimeZoneInfo oBad;
        EXPECT_FALSE(ParsePosixTimeZone(pszRule, oBad)) << pszRule;
        EXPECT_EQ(0, oBad.m_oDaylightDate.m_nMonth) << pszRule;
    }

    // Daylight time from the last Saturday of December + 48 h (a Monday,
    // in January when the Saturday is the 26th or later) to the first
    // Sunday of January - 25 h (a Friday at 23:00, in December when the
    // Sunday is the 1st or 2nd): across the turn of the year both ways.
    oZone = ParsedZone("XST-1XDT,M12.5.6/48,M1.1.0/-25");
    // 2026: last Saturday of December is the 26th, so daylight time from
    // Monday 28 December 00:00; first Sunday of January 2027 is the 3rd, so
    // standard time from Friday 1 January 23:00 (daylight wall clock).
    EXPECT_EQ(1, OffsetAt(oZone, 27, 12, 2026, 23, 59));
    EXPECT_EQ(2, OffsetAt(oZone, 28, 12, 2026, 1, 0));
    EXPECT_EQ(2, OffsetAt(oZone, 1, 1, 2027, 22, 59));
    EXPECT_EQ(1, OffsetAt(oZone, 1, 1, 2027, 23, 0, 1));
    EXPECT_EQ(1, OffsetAt(oZone, 15, 6, 2027, 12, 0));
    // 2027: last Saturday of December is the 25th: Monday 27 December; the
    // first Sunday of January 2028 is the 2nd: Friday 31 December 23:00.
    EXPECT_EQ(1, OffsetAt(oZone, 26, 12, 2027, 23, 59));
    EXPECT_EQ(2, OffsetAt(oZone, 27, 12, 2027, 1, 0));
    EXPECT_EQ(2, OffsetAt(oZone, 31, 12, 2027, 22, 59));
    EXPECT_EQ(1, OffsetAt(oZone, 31, 12, 2027, 23, 0, 1));
    EXPECT_EQ(1, OffsetAt(oZone, 1, 1, 2028, 12, 0));
}

// ------------------------------------------------- every zone of the system

namespace
{
// 1 January 2026 to 1 January 2030, UTC.
const time_t RANGE_START = 1767225600;
const time_t RANGE_END = 1893456000;
// A little over three days, so that the samples walk through the hours.
const time_t SAMPLE_STEP = 3 * 86400 + 4020 + 13;

std::string ZoneDirectory()
{
    const char* pszDir = getenv("TZDIR");
    return pszDir && *pszDir ? pszDir : "/usr/share/zoneinfo";
}

bool ReadWholeFile(const std::string& sPath, std::string& sContents)
{
    std::ifstream oFile(sPath, std::ios::binary);
    std::ostringstream oText;
    oText << oFile.rdbuf();
    sContents = oText.str();
    return oFile.good() || oFile.eof();
}

struct CZoneFile
{
    std::string m_sName;
    std::string m_sContents;
};

// The zone files of the database, one per distinct content (links and
// copies under other names give the same offsets), by name. posix/ repeats
// the zones; right/ counts leap seconds, which the rule does not know.
std::vector<CZoneFile> ZoneFiles(const std::string& sDir)
{
    std::vector<CZoneFile> aFiles;
    std::error_code oError;
    std::set<std::string> oNames;
    for (std::filesystem::recursive_directory_iterator it(sDir, oError), itEnd; !oError && it != itEnd;
         it.increment(oError))
    {
        const std::string sName = it->path().lexically_relative(sDir).string();
        if (it->is_directory() && (sName == "posix" || sName == "right"))
            it.disable_recursion_pending();
        else if (it->is_regular_file())
            oNames.insert(sName);
    }
    std::set<std::string> oSeen;
    for (const std::string& sName : oNames)
    {
        CZoneFile oFile{sName, std::string()};
        if (ReadWholeFile(sDir + "/" + sName, oFile.m_sContents) && oFile.m_sContents.compare(0, 4, "TZif") == 0 &&
            oSeen.insert(oFile.m_sContents).second)
            aFiles.push_back(std::move(oFile));
    }
    return aFiles;
}

long GmtOffsetAt(time_t nSeconds)
{
    struct tm oLocal = {};
    return localtime_r(&nSeconds, &oLocal) ? oLocal.tm_gmtoff : 0;
}

struct CCheck
{
    time_t m_nSeconds;
    long m_nGmtOffset;
    int m_nZymOffset;
};

// The instants to check in the current zone: the samples, and around every
// change of the offset the last second before it and the first after it.
// After a change to a smaller offset the wall clock repeats itself, and the
// record, which compares wall-clock times, cannot tell the second pass from
// the first: those seconds are left out, and so is the one right after them,
// whose wall-clock time is the transition time, which the zone record counts still
// to the old offset (both bounds inclusive).
std::vector<CCheck> ChecksInCurrentZone(const CZymTimeZoneInfo& oZone)
{
    std::vector<time_t> aInstants;
    std::vector<std::pair<time_t, time_t>> aRepeated;
    time_t nPrevious = RANGE_START;
    long nPreviousOffset = GmtOffsetAt(nPrevious);
    aInstants.push_back(nPrevious);
    for (time_t nSample = RANGE_START + SAMPLE_STEP; nSample < RANGE_END; nSample += SAMPLE_STEP)
    {
        const long nOffset = GmtOffsetAt(nSample);
        if (nOffset != nPreviousOffset)
        {
            time_t nLow = nPrevious, nHigh = nSample;
            while (nHigh - nLow > 1)
            {
                const time_t nMiddle = nLow + (nHigh - nLow) / 2;
                (GmtOffsetAt(nMiddle) == nPreviousOffset ? nLow : nHigh) = nMiddle;
            }
            const long nBefore = GmtOffsetAt(nLow);
            const long nAfter = GmtOffsetAt(nHigh);
            aInstants.push_back(nLow);
            if (nAfter < nBefore)
            {
                aRepeated.emplace_back(nHigh, nHigh + (nBefore - nAfter));
                aInstants.push_back(nHigh + (nBefore - nAfter) + 1);
            }
            else
            {
                aInstants.push_back(nHigh);
            }
        }
        aInstants.push_back(nSample);
        nPrevious = nSample;
        nPreviousOffset = nOffset;
    }
    std::vector<CCheck> aChecks;
    for (time_t nInstant : aInstants)
    {
        bool bRepeated = false;
        for (const auto& oWindow : aRepeated)
            bRepeated = bRepeated || (nInstant >= oWindow.first && nInstant <= oWindow.second);
        if (!bRepeated)
            aChecks.push_back(CCheck{nInstant, GmtOffsetAt(nInstant), GetLocalTimezoneAt(oZone, nInstant)});
    }
    return aChecks;
}

std::string UtcText(time_t nSeconds)
{
    struct tm oUtc = {};
    gmtime_r(&nSeconds, &oUtc);
    char szText[32];
    strftime(szText, sizeof(szText), "%Y-%m-%d %H:%M:%S UTC", &oUtc);
    return szText;
}
} // namespace

// For every zone and for instants over four years (every change of the
// offset among them), the offset equals the C library's tm_gmtoff in whole
// hours toward zero. Left out, as the record cannot express them: the
// repeated wall-clock hour after summer time ends, and instants at which the
// zone file's own list of transitions departs from its rule (Morocco's breaks
// for Ramadan, for example), found by asking the C library with the rule
// alone.
TEST(ZymTimeZoneDatabase, EveryZoneAgreesWithTheCLibrary)
{
    const std::string sDir = ZoneDirectory();
    std::error_code oError;
    if (!std::filesystem::is_directory(sDir, oError))
        GTEST_SKIP() << "no zone database in " << sDir;
    const std::vector<CZoneFile> aFiles = ZoneFiles(sDir);
    if (aFiles.empty())
        GTEST_SKIP() << "no zone files in " << sDir;

    CScopedEnv oTz("TZ", "UTC0", ReloadTimeZone);
    std::set<std::string> oLibraryZones;
    std::set<std::string> oTableZones;
    size_t nChecked = 0;
    for (const CZoneFile& oFile : aFiles)
    {
        setenv("TZ", oFile.m_sName.c_str(), 1);
        ReloadTimeZone();
        const CZymTimeZoneInfo oZone = GetSystemTimeZone();
        if (oZone.m_bLibraryOffset)
            oLibraryZones.insert(oFile.m_sName);
        const std::vector<CCheck> aChecks = ChecksInCurrentZone(oZone);

        // The same instants under the zone's rule alone.
        std::string sRule;
        std::vector<long> aRuleOffsets;
        if (ReadTimeZoneFooter(oFile.m_sContents, sRule))
        {
            setenv("TZ", sRule.c_str(), 1);
            tzset();
            for (const CCheck& oCheck : aChecks)
                aRuleOffsets.push_back(GmtOffsetAt(oCheck.m_nSeconds));
        }

        int nFailures = 0;
        for (size_t i = 0; i < aChecks.size(); ++i)
        {
            const CCheck& oCheck = aChecks[i];
            if (!aRuleOffsets.empty() && aRuleOffsets[i] != oCheck.m_nGmtOffset)
            {
                oTableZones.insert(oFile.m_sName);
                continue;
            }
            ++nChecked;
            if (oCheck.m_nZymOffset != oCheck.m_nGmtOffset / 3600 && nFailures++ == 0)
                ADD_FAILURE() << oFile.m_sName << " (rule \"" << sRule << "\") at " << UtcText(oCheck.m_nSeconds)
                              << ": " << oCheck.m_nZymOffset << " h, the C library "
                              << oCheck.m_nGmtOffset << " s";
        }
        if (nFailures > 1)
            ADD_FAILURE() << oFile.m_sName << ": " << nFailures << " instants differ";
    }
    EXPECT_GT(nChecked, aFiles.size() * 400);
    std::cout << "[          ] " << aFiles.size() << " zone files, " << nChecked << " instants\n";
    for (const std::string& sName : oLibraryZones)
        std::cout << "[          ] left to the C library: " << sName << "\n";
    for (const std::string& sName : oTableZones)
        std::cout << "[          ] instants left out where the file departs from its rule: " << sName << "\n";
}

// ------------------------------------------- rules the record cannot hold

namespace
{
size_t CountZoneWarnings(const std::vector<CRecordedEntry>& aEntries)
{
    size_t nCount = 0;
    for (const CRecordedEntry& oEntry : aEntries)
        if (oEntry.m_nLevel == TRACE_WARNING && oEntry.m_sText.find("C-Bibliothek") != std::string::npos)
            ++nCount;
    return nCount;
}
} // namespace

// A rule that cannot be read (Julian-day dates here) leaves the zone to the
// C library's offset for the moment asked, not to a fixed standard offset,
// and says so in one trace entry, also when it was asked before any server
// could take the entry.
TEST(ZymTimeZoneRules, UnreadableRuleFallsBackToTheCLibraryAndIsTracedOnce)
{
    CTempDirectory oDirectory;
    ASSERT_FALSE(oDirectory.Path().empty());
    CScopedEnv oTz("TZ", "EST5EDT,J60,J300", ReloadTimeZone);
    ReloadTimeZone();
    CZymTimeZoneInfo oZone = GetSystemTimeZone();
    EXPECT_TRUE(oZone.m_bLibraryOffset);
    EXPECT_EQ(0, oZone.m_oDaylightDate.m_nMonth);
    // The C library keeps the Julian dates: daylight time in July.
    EXPECT_EQ(-4 * 3600, GmtOffsetAt(1783512000)); // 2026-07-08 12:00 UTC
    EXPECT_EQ(-4, GetLocalTimezoneAt(oZone, 1783512000));
    EXPECT_EQ(-5, GetLocalTimezoneAt(oZone, 1767225600));
    time_t nNow = time(nullptr);
    EXPECT_EQ(GmtOffsetAt(nNow) / 3600, GetLocalTimezone());
    EXPECT_TRUE(HasTimeZoneWarning()) << "no server took the warning yet";

    {
        CInstalledTraceServer oServer(TRACE_ERROR | TRACE_WARNING);
        // Each thread finds the offset once per second: the warning goes out
        // with the first query of the next second.
        EXPECT_TRUE(Eventually([] {
            LocalNow();
            return !HasTimeZoneWarning();
        }));
        for (int n = 0; n < 3; ++n)
        {
            LocalNow();
            GetLocalTimezone();
        }
        std::vector<CRecordedEntry> aEntries = oServer.StopAndTake();
        EXPECT_EQ(1u, CountZoneWarnings(aEntries));
        for (const CRecordedEntry& oEntry : aEntries)
        {
            if (CountZoneWarnings({oEntry}) == 1)
            {
                EXPECT_NE(std::string::npos, oEntry.m_sText.find("EST5EDT,J60,J300")) << oEntry.m_sText;
            }
        }
    }

    // A zone file whose rule cannot be read is left to the C library too.
    oDirectory.Write("Odd", std::string("TZif2\0\0\n", 8) + "\nEST5EDT,J60,J300\n");
    setenv("TZ", (oDirectory.Path() + "Odd").c_str(), 1);
    ReloadTimeZone();
    EXPECT_TRUE(GetSystemTimeZone().m_bLibraryOffset);
    std::string sText;
    EXPECT_TRUE(TakeTimeZoneWarning(sText));
    EXPECT_NE(std::string::npos, sText.find("Odd")) << sText;
    EXPECT_FALSE(TakeTimeZoneWarning(sText));

    // A readable rule leaves nothing to trace.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ReloadTimeZone();
    EXPECT_FALSE(GetSystemTimeZone().m_bLibraryOffset);
    EXPECT_FALSE(HasTimeZoneWarning());
}
