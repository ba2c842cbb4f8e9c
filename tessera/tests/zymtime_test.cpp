/*
 * Tests the time library. It covers calendar arithmetic on a millisecond count from 01.01.0000,
 * the CZymLocalTime subclass that carries an offset in whole hours, and the zone record with its
 * sources: daylight rules, POSIX TZ strings, zone-file footers and the TZ environment variable. It
 * also covers the ten text layouts read and written through streams, and the 64-bit integer stream
 * readers and writers. FieldsOf and ExpectFields compare a time field by field, and DaylightZone
 * and EuropeanZone build zone records. Tests that change TZ or TZDIR hold the variable in a
 * CScopedEnv given ReloadTimeZone, and call ReloadTimeZone after each change.
 */
#include "zymtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/timezone.h"
#include "scopedenv.h"

namespace
{
const int64_t MS_PER_DAY = 86400000;

// Fields in year, month, day order, so the brace lists in the tables read like dates.
struct CFields
{
    int nYear, nMonth, nDay, nHour, nMinute, nSecond, nMs;
};

CFields FieldsOf(const CZymTime& oTime)
{
    CFields o;
    oTime.GetDate(o.nYear, o.nMonth, o.nDay);
    o.nHour = oTime.GetHour();
    o.nMinute = oTime.GetMinute();
    o.nSecond = oTime.GetSecond();
    o.nMs = oTime.GetMillisecond();
    return o;
}

// Compares each field separately, so a failure names the field that differs.
void ExpectFields(const CZymTime& oTime, const CFields& oExpected)
{
    CFields o = FieldsOf(oTime);
    EXPECT_EQ(oExpected.nYear, o.nYear);
    EXPECT_EQ(oExpected.nMonth, o.nMonth);
    EXPECT_EQ(oExpected.nDay, o.nDay);
    EXPECT_EQ(oExpected.nHour, o.nHour);
    EXPECT_EQ(oExpected.nMinute, o.nMinute);
    EXPECT_EQ(oExpected.nSecond, o.nSecond);
    EXPECT_EQ(oExpected.nMs, o.nMs);
}
} // namespace

// ------------------------------------------------------------------ calendar

TEST(ZymTimeCalendar, DayNumbersAndLeapYears)
{
    // Day 0 is 01.01.0000. Year 0 is a leap year, so year 1 starts at day 366.
    EXPECT_EQ(0, DayNumber(0, 1, 1));
    EXPECT_EQ(366, DayNumber(1, 1, 1)); // year 0 is leap
    EXPECT_EQ(719528, DayNumber(1970, 1, 1));
    EXPECT_EQ(730485, DayNumber(2000, 1, 1));
    // Counts leap years strictly before the given year: none before year 0, and one (year 0
    // itself) before year 1.
    EXPECT_EQ(0, LeapDaysBefore(0));
    EXPECT_EQ(1, LeapDaysBefore(1));
    EXPECT_TRUE(IsLeapYear(0));
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_FALSE(IsLeapYear(2023));
    // A month outside 1..12 yields 0 days, not an error.
    EXPECT_EQ(29u, DaysInMonth(2000, 2));
    EXPECT_EQ(28u, DaysInMonth(1900, 2));
    EXPECT_EQ(0u, DaysInMonth(2000, 0));
    EXPECT_EQ(0u, DaysInMonth(2000, 13));
}

TEST(ZymTimeCalendar, GetDateInvertsDayNumberForEveryDayUpToYear10000)
{
    // Checks every day from day 0 up to 01.01.10000 against a calendar counter kept by hand in
    // nYear, nMonth and nDay.
    int64_t nEnd = DayNumber(10000, 1, 1);
    int nYear = 0, nMonth = 1, nDay = 1;
    for (int64_t nDays = 0; nDays < nEnd; ++nDays)
    {
        int nY, nM, nD;
        // Uses the last millisecond of each day, so an off-by-one at a day boundary in GetDate
        // shows up as a wrong date.
        CZymTime(nDays * MS_PER_DAY + MS_PER_DAY - 1).GetDate(nY, nM, nD);
        // FAIL returns at the first mismatch instead of reporting millions of failures.
        if (nY != nYear || nM != nMonth || nD != nDay)
            FAIL() << "day " << nDays << ": " << nY << "-" << nM << "-" << nD << " expected " << nYear << "-"
                   << nMonth << "-" << nDay;
        // Advances the expected date using DaysInMonth, rolling over the month and then the year.
        if (++nDay > static_cast<int>(DaysInMonth(nYear, static_cast<uint32_t>(nMonth))))
        {
            nDay = 1;
            if (++nMonth > 12)
            {
                nMonth = 1;
                ++nYear;
            }
        }
    }
}

TEST(ZymTimeCalendar, Weekdays)
{
    struct
    {
        uint32_t nDay, nMonth;
        int32_t nYear;
        int nWeekday;
    } aCases[] = {{1, 1, 1970, 3}, {1, 1, 2000, 5}, {1, 1, 0, 5}, {31, 3, 2024, 6}, {29, 2, 2000, 1}};
    // Weekdays count from Monday as 0. 01.01.1970 is a Thursday (3), 29.02.2000 a Tuesday (1) and
    // 31.03.2024 a Sunday (6).
    for (const auto& o : aCases)
        EXPECT_EQ(o.nWeekday, CZymTime(o.nDay, o.nMonth, o.nYear, 12, 0, 0, 0).GetWeekday()) << o.nYear;
}

TEST(ZymTimeCalendar, FindWeekdayInMonth)
{
    // Arguments are month, year, weekday and week of the month. Weekday 6 is Sunday, and week 5
    // means the last, so March 2024 gives 31. Weeks 1 and 2 give the 3rd and the 10th.
    EXPECT_EQ(31u, FindWeekdayInMonth(3, 2024, 6, 5));  // last Sunday of March 2024
    EXPECT_EQ(27u, FindWeekdayInMonth(10, 2024, 6, 5)); // last Sunday of October 2024
    EXPECT_EQ(3u, FindWeekdayInMonth(3, 2024, 6, 1));
    EXPECT_EQ(10u, FindWeekdayInMonth(3, 2024, 6, 2));
    EXPECT_EQ(29u, FindWeekdayInMonth(2, 2024, 3, 5)); // leap-day Thursday
    // A week count of 0 and absurd counts end at once.
    EXPECT_EQ(3u, FindWeekdayInMonth(3, 2024, 6, 0));
    // Week 0 gives the same day as week 1, and the largest count gives the same day as week 5.
    EXPECT_EQ(31u, FindWeekdayInMonth(3, 2024, 6, 0xFFFFFFFFu));
    // A month outside 1..12 or a weekday above 6 gives 0.
    EXPECT_EQ(0u, FindWeekdayInMonth(0, 2024, 6, 5));
    EXPECT_EQ(0u, FindWeekdayInMonth(13, 2024, 6, 5));
    EXPECT_EQ(0u, FindWeekdayInMonth(3, 2024, 7, 1));
}

TEST(ZymTimeCalendar, SetDateClampsAndJudgesTheFields)
{
    // Each row lists the constructor arguments, the fields expected after storing, and whether
    // IsValid should hold. Out-of-range fields are clamped, and clamping clears the valid flag.
    // For example, 31 February 2007 becomes the 28th, 29 February 1900 also becomes the 28th
    // because 1900 is not a leap year, and hour 24 becomes 23.
    struct
    {
        uint32_t nDay, nMonth;
        int32_t nYear;
        uint32_t nHour, nMinute, nSecond, nMs;
        CFields oStored;
        bool bValid;
    } aCases[] = {
        {5, 3, 2007, 14, 3, 9, 45, {2007, 3, 5, 14, 3, 9, 45}, true},
        {31, 2, 2007, 0, 0, 0, 0, {2007, 2, 28, 0, 0, 0, 0}, false},
        {29, 2, 2000, 0, 0, 0, 0, {2000, 2, 29, 0, 0, 0, 0}, true},
        {29, 2, 1900, 0, 0, 0, 0, {1900, 2, 28, 0, 0, 0, 0}, false},
        {15, 13, 2007, 0, 0, 0, 0, {2007, 12, 15, 0, 0, 0, 0}, false},
        {0, 0, 2007, 0, 0, 0, 0, {2007, 1, 1, 0, 0, 0, 0}, false},
        {1, 1, 2007, 24, 0, 0, 0, {2007, 1, 1, 23, 0, 0, 0}, false},
        {1, 1, 2007, 0, 60, 60, 1000, {2007, 1, 1, 0, 59, 59, 999}, false},
        // A negative field is a very large unsigned one.
        {static_cast<uint32_t>(-1), 1, 2007, 0, 0, 0, 0, {2007, 1, 31, 0, 0, 0, 0}, false},
    };
    for (const auto& o : aCases)
    {
        CZymTime oTime(o.nDay, o.nMonth, o.nYear, o.nHour, o.nMinute, o.nSecond, o.nMs);
        SCOPED_TRACE(TimeToString(oTime));
        ExpectFields(oTime, o.oStored);
        EXPECT_EQ(o.bValid, oTime.IsValid());
    }
}

TEST(ZymTimeCalendar, ConstructionAndUnixTime)
{
    // A default-constructed time is not valid, while a count of 0 is valid and shows as year 0.
    EXPECT_FALSE(CZymTime().IsValid());
    EXPECT_TRUE(CZymTime(int64_t(0)).IsValid());
    EXPECT_EQ("01.01.0000 00:00:00.000", TimeToString(CZymTime(int64_t(0))));
    CZymTime oTime;
    // Seconds since 1970; the library converts them to its own count from year 0.
    oTime.SetUnixTime(1700000000); // 14.11.2023 22:13:20 UTC
    EXPECT_EQ("14.11.2023 22:13:20.000", TimeToString(oTime));
    // 4102444800 does not fit in a signed 32-bit int, so this checks that the full 64-bit value is
    // used.
    oTime.SetUnixTime(int64_t(4102444800)); // past the 32-bit seconds
    EXPECT_EQ("01.01.2100 00:00:00.000", TimeToString(oTime));
    // The month index is year * 12 + month, here 24084 + 3 = 24087.
    EXPECT_EQ(2007 * 12 + 3, CZymTime(5, 3, 2007, 0, 0, 0, 0).GetMonthIndex());
}

TEST(ZymTimeCalendar, TruncateTo)
{
    const CZymTime oBase(5, 3, 2007, 14, 3, 9, 45);
    const char* apszExpected[] = {"05.03.2007 14:03:09.045", "01.01.2007 00:00:00.000", "01.03.2007 00:00:00.000",
                                  "05.03.2007 00:00:00.000", "05.03.2007 14:00:00.000", "05.03.2007 14:03:00.000",
                                  "05.03.2007 14:03:09.000", "05.03.2007 14:03:09.045"};
    // Unit 0 leaves the time unchanged. Units 1 to 6 clear everything below the year, month, day,
    // hour, minute and second, and unit 7 changes nothing because milliseconds are the finest
    // unit.
    for (unsigned int nUnit = 0; nUnit < 8; ++nUnit)
    {
        CZymTime oTime(oBase);
        oTime.TruncateTo(nUnit);
        EXPECT_EQ(apszExpected[nUnit], TimeToString(oTime)) << nUnit;
    }
}

TEST(ZymTimeCalendar, AddAndSubtract)
{
    CZymTime oTime(31, 12, 2007, 23, 59, 59, 999);
    // The arguments are days, hours, minutes, seconds and milliseconds, so this adds 1 ms and
    // crosses into the new year.
    oTime.Add(0, 0, 0, 0, 1);
    EXPECT_EQ("01.01.2008 00:00:00.000", TimeToString(oTime));
    // Taking 1 day, 1 h, 1 min, 1 s and 1 ms from 01.01.2008 00:00:00.000 gives 31.12 00:00, then
    // 23:00 on the 30th, then 22:59, then 22:58:59, then 22:58:58.999.
    oTime.Subtract(1, 1, 1, 1, 1);
    EXPECT_EQ("30.12.2007 22:58:58.999", TimeToString(oTime));
    EXPECT_TRUE(oTime.IsValid());

    // Beyond the 32-bit products: 5000 hours and 5000000 seconds.
    CZymTime oLarge(1, 1, 2000, 0, 0, 0, 0);
    // 5000 * 3600000 = 1.8e10 and 5000000 * 1000 = 5e9 both exceed 32 bits, so the products must
    // be formed in 64 bits.
    oLarge.Add(0, 5000, 0, 5000000, 0);
    EXPECT_EQ(DayNumber(2000, 1, 1) * MS_PER_DAY + int64_t(5000) * 3600000 + int64_t(5000000) * 1000, oLarge.GetMs());
    oLarge.Subtract(0, 5000, 0, 5000000, 0);
    EXPECT_EQ("01.01.2000 00:00:00.000", TimeToString(oLarge));

    // Going before year 0 or past the 64-bit range clears the flag and keeps the value.
    CZymTime oEarly(2, 1, 0, 0, 0, 0, 0);
    // 02.01.0000 is exactly one day. Taking two days would give a negative count, so the time is
    // marked invalid and keeps MS_PER_DAY.
    oEarly.Subtract(2, 0, 0, 0, 0);
    EXPECT_FALSE(oEarly.IsValid());
    EXPECT_EQ(MS_PER_DAY, oEarly.GetMs());
    CZymTime oLate(INT64_MAX - 10);
    // INT64_MAX - 10 + 11 would overflow, so the value stays as it was and only the flag clears.
    oLate.Add(0, 0, 0, 0, 11);
    EXPECT_FALSE(oLate.IsValid());
    EXPECT_EQ(INT64_MAX - 10, oLate.GetMs());
}

TEST(ZymTimeCalendar, SpanArithmeticAndComparisons)
{
    CZymTime oStart(5, 3, 2007, 14, 0, 0, 0);
    // A span holds milliseconds: 90 * 60000 = 5400000 ms, which is 1.5 h.
    CZymTime oEnd = oStart + CZymTimeSpan(90 * 60000);
    EXPECT_EQ("05.03.2007 15:30:00.000", TimeToString(oEnd));
    EXPECT_EQ(90 * 60000, (oEnd - oStart).GetMs());
    EXPECT_EQ(-90 * 60000, (oStart - oEnd).GetMs());
    EXPECT_TRUE(oStart < oEnd && oStart <= oEnd && oEnd > oStart && oEnd >= oStart && oStart != oEnd);
    CZymTime oInvalid;
    // The compound += keeps an invalid time invalid, but the test expects operator+ to give a
    // valid result from the same time.
    oInvalid += CZymTimeSpan(1000);
    EXPECT_FALSE(oInvalid.IsValid());
    EXPECT_TRUE((oInvalid + CZymTimeSpan(1000)).IsValid());
    oEnd -= CZymTimeSpan(90 * 60000);
    EXPECT_TRUE(oEnd == oStart);
}

// --------------------------------------------------------------- local time

TEST(ZymLocalTime, OffsetMovesTheLocalValue)
{
    // With no date given, the value is time 0 shifted by the offset: -5 h gives -18000000 ms. Such
    // a time is still valid.
    EXPECT_EQ(-18000000, CZymLocalTime(-5).GetMs());
    EXPECT_EQ(7200000, CZymLocalTime(2).GetMs());
    EXPECT_TRUE(CZymLocalTime(2).IsValid());
    // The fields are local time at offset +2. GetMs and TimeToString show that local value.
    CZymLocalTime oTime(1, 7, 2007, 12, 0, 0, 0, 2);
    EXPECT_EQ("01.07.2007 12:00:00.000", TimeToString(oTime));
    EXPECT_TRUE(oTime.IsValid());
    CZymLocalTime oUtc(oTime);
    // SetTimezone keeps the instant and moves the local value. 12:00 at +2 is 10:00 at 0 and 05:00
    // at -5, a difference of 7 h in GetMs.
    oUtc.SetTimezone(0);
    EXPECT_EQ("01.07.2007 10:00:00.000", TimeToString(oUtc));
    oUtc.SetTimezone(-5);
    EXPECT_EQ("01.07.2007 05:00:00.000", TimeToString(oUtc));
    EXPECT_EQ(oTime.GetMs() - 7 * 3600000, oUtc.GetMs());
    // ChangeTimezone only replaces the offset; the local value 05:00 stays.
    oUtc.ChangeTimezone(3);
    EXPECT_EQ("01.07.2007 05:00:00.000", TimeToString(oUtc));
    EXPECT_EQ(3, oUtc.GetTimezone());
}

TEST(ZymLocalTime, CalendarWorksOnTheLocalValue)
{
    // 00:30 local at +2 on 1 January 2008. The year getter and TruncateTo work on the local value,
    // so the year is 2008 and the day starts at local midnight.
    CZymLocalTime oTime(1, 1, 2008, 0, 30, 0, 0, 2); // 31.12.2007 22:30 UTC
    EXPECT_EQ(2008, oTime.GetYear());
    oTime.TruncateTo(3);
    EXPECT_EQ("01.01.2008 00:00:00.000", TimeToString(oTime));
    oTime.TruncateTo(7);
    EXPECT_EQ("01.01.2008 00:00:00.000", TimeToString(oTime));
    // Text read with an offset counts as local time at that offset. Moving to offset 0 therefore
    // shows 13:03 for the 14:03 that was read at +1.
    CZymLocalTime oRead("05.03.2007 14:03:09.045", 0, 1);
    EXPECT_TRUE(oRead.IsValid());
    oRead.SetTimezone(0);
    EXPECT_EQ("05.03.2007 13:03:09.045", TimeToString(oRead));
}

TEST(ZymLocalTime, ArithmeticAndComparisonsUseLocalValues)
{
    CZymLocalTime oTime(1, 7, 2007, 12, 0, 0, 0, 2);
    // The test expects the sum to keep the local value plus 60000 ms but to carry offset 0.
    CZymLocalTime oLater = oTime + CZymTimeSpan(60000);
    EXPECT_EQ(0, oLater.GetTimezone());
    EXPECT_EQ(oTime.GetMs() + 60000, oLater.GetMs());
    EXPECT_TRUE(oLater.IsValid());
    // A compound subtraction keeps the offset of +2.
    oTime -= CZymTimeSpan(3600000);
    EXPECT_EQ("01.07.2007 11:00:00.000", TimeToString(oTime));
    EXPECT_EQ(2, oTime.GetTimezone());

    // Through CZymLocalTime, local 11:00 compares greater than 09:00. Through the base reference,
    // the stored values compare equal.
    CZymLocalTime oUtcSame(1, 7, 2007, 9, 0, 0, 0, 0); // same instant as oTime, other offset
    EXPECT_TRUE(oTime > oUtcSame);     // local 11:00 against 09:00
    EXPECT_TRUE(static_cast<const CZymTime&>(oTime) == oUtcSame); // stored values equal
    CZymTime oPlain(1, 7, 2007, 11, 0, 0, 0);
    EXPECT_TRUE(oTime == oPlain);
    EXPECT_FALSE(oTime < oPlain);
    EXPECT_TRUE(oTime - CZymTimeSpan(1) < oPlain);
}

TEST(ZymLocalTime, NowIsUtcPlusTheLocalOffset)
{
    CZymTime oBefore = UtcNow();
    CZymLocalTime oNow = LocalNow();
    CZymTime oAfter = UtcNow();
    EXPECT_TRUE(oNow.IsValid());
    CZymLocalTime oStored(oNow);
    oStored.ChangeTimezone(oNow.GetTimezone());
    // Removes the offset in whole hours from the local value; the result must lie between the two
    // UtcNow readings.
    int64_t nStored = oNow.GetMs() - int64_t(oNow.GetTimezone()) * 3600000;
    EXPECT_LE(oBefore.GetMs(), nStored);
    EXPECT_GE(oAfter.GetMs(), nStored);
    // A plain check that the clock is not near zero.
    EXPECT_GT(oBefore.GetYear(), 2020);
}

TEST(ZymLocalTime, NowFromManyThreads)
{
    // Every trace entry takes the local time, from whatever thread it is in.
    std::vector<std::thread> aThreads;
    // Four threads make 2000 LocalNow calls each while the main thread reloads the zone. Any year
    // below 2020 counts as a bad reading.
    std::atomic<int> nBadYears(0);
    for (int nThread = 0; nThread < 4; ++nThread)
        aThreads.emplace_back([&nBadYears] {
            for (int n = 0; n < 2000; ++n)
                if (LocalNow().GetYear() < 2020)
                    ++nBadYears;
        });
    ReloadTimeZone();
    for (std::thread& oThread : aThreads)
        oThread.join();
    EXPECT_EQ(0, nBadYears.load());
}

// ---------------------------------------------------------------- time zone

namespace
{
// A zone with an hour of daylight time, which begins and ends on a Sunday
// given as month, week of the month (5 = last) and hour.
CZymTimeZoneInfo DaylightZone(int32_t nBias, uint16_t nDaylightMonth, uint16_t nDaylightWeek,
                              uint16_t nDaylightHour, uint16_t nStandardMonth, uint16_t nStandardWeek,
                              uint16_t nStandardHour)
{
    // A bias of -60 yields offset +1 in the tests below, so a negative bias means east of UTC. The
    // daylight bias of -60 adds one more hour.
    CZymTimeZoneInfo oZone;
    oZone.m_nBias = nBias;
    oZone.m_nDaylightBias = -60;
    oZone.m_oDaylightDate.m_nMonth = nDaylightMonth;
    // m_nDay holds the week of the month (5 = last), not a day of the month. The day of week keeps
    // its default.
    oZone.m_oDaylightDate.m_nDay = nDaylightWeek;
    oZone.m_oDaylightDate.m_nHour = nDaylightHour;
    oZone.m_oStandardDate.m_nMonth = nStandardMonth;
    oZone.m_oStandardDate.m_nDay = nStandardWeek;
    oZone.m_oStandardDate.m_nHour = nStandardHour;
    return oZone;
}

// Last Sunday of March, 02:00, to the last Sunday of October, 03:00.
CZymTimeZoneInfo EuropeanZone(int32_t nBias)
{
    return DaylightZone(nBias, 3, 5, 2, 10, 5, 3);
}
} // namespace

TEST(ZymTimeZone, EuropeanRule)
{
    // Transitions follow the rule hours: 31.03.2024 at 01:59 is +1 and at 02:00 is +2. 27.10.2024
    // at 03:00 is still +2, and at 03:01 it is +1.
    CZymTimeZoneInfo oZone = EuropeanZone(-60);
    struct
    {
        uint32_t nDay, nMonth;
        int32_t nYear;
        uint32_t nHour, nMinute;
        int nOffset;
    } aCases[] = {
        {15, 1, 2024, 12, 0, 1},  {31, 3, 2024, 1, 59, 1}, {31, 3, 2024, 2, 0, 2},   {15, 7, 2024, 12, 0, 2},
        {27, 10, 2024, 3, 0, 2},  {27, 10, 2024, 3, 1, 1}, {30, 3, 2025, 2, 30, 2}, {29, 3, 2025, 12, 0, 1},
        {31, 12, 2024, 23, 59, 1}, {25, 10, 2026, 2, 59, 2},
    };
    for (const auto& o : aCases)
    {
        CZymTime oNow(o.nDay, o.nMonth, o.nYear, o.nHour, o.nMinute, 0, 0);
        // GetLocalTimezone returns whole hours for the zone at the given time.
        EXPECT_EQ(o.nOffset, GetLocalTimezone(oZone, oNow)) << TimeToString(oNow);
    }
}

TEST(ZymTimeZone, ZonesWithoutOrAcrossDaylightTime)
{
    CZymTime oJanuary(15, 1, 2024, 12, 0, 0, 0);
    CZymTime oJuly(15, 7, 2024, 12, 0, 0, 0);

    // No daylight dates (month 0) and broken dates: the standard offset only.
    CZymTimeZoneInfo oNone;
    // Daylight month 0 means no daylight time, so a bias of -120 gives 2 even in July.
    oNone.m_nBias = -120;
    oNone.m_nDaylightBias = -60;
    EXPECT_EQ(2, GetLocalTimezone(oNone, oJuly));
    CZymTimeZoneInfo oBroken = EuropeanZone(-60);
    // A daylight month of 13 or a day of week of 9 disables daylight time, so July stays at 1.
    oBroken.m_oDaylightDate.m_nMonth = 13;
    EXPECT_EQ(1, GetLocalTimezone(oBroken, oJuly));
    oBroken = EuropeanZone(-60);
    oBroken.m_oDaylightDate.m_nDayOfWeek = 9;
    EXPECT_EQ(1, GetLocalTimezone(oBroken, oJuly));
    oBroken = EuropeanZone(-60);
    // Week 0 is treated like week 1, so the rule still applies and July gets 2.
    oBroken.m_oDaylightDate.m_nDay = 0; // week 0 counts as the first
    EXPECT_EQ(2, GetLocalTimezone(oBroken, oJuly));

    // Southern hemisphere (Sydney): daylight time spans the turn of the year.
    // First Sunday of October, 02:00, to the first Sunday of April, 03:00.
    CZymTimeZoneInfo oSydney = DaylightZone(-600, 10, 1, 2, 4, 1, 3);
    // Bias -600 is +10. Daylight runs from October to April across the year end, so January gets
    // 11 and July 10, with both boundary instants checked.
    EXPECT_EQ(11, GetLocalTimezone(oSydney, oJanuary));
    EXPECT_EQ(10, GetLocalTimezone(oSydney, oJuly));
    EXPECT_EQ(11, GetLocalTimezone(oSydney, CZymTime(6, 10, 2024, 2, 0, 0, 0)));
    EXPECT_EQ(10, GetLocalTimezone(oSydney, CZymTime(6, 4, 2025, 3, 0, 1, 0)));

    // West of Greenwich and half-hour zones truncate toward zero.
    EXPECT_EQ(-4, GetLocalTimezone(EuropeanZone(300), oJuly));
    CZymTimeZoneInfo oIndia;
    oIndia.m_nBias = -330;
    EXPECT_EQ(5, GetLocalTimezone(oIndia, oJuly));
    CZymTimeZoneInfo oNewfoundland;
    oNewfoundland.m_nBias = 210;
    EXPECT_EQ(-3, GetLocalTimezone(oNewfoundland, oJanuary));
}

TEST(ZymTimeZone, PosixRules)
{
    CZymTimeZoneInfo oZone;
    // A POSIX offset counts west as positive, so -1 gives a bias of -60. Without a /hour the
    // transition is at 2, and /3 gives 3.
    ASSERT_TRUE(ParsePosixTimeZone("CET-1CEST,M3.5.0,M10.5.0/3", oZone));
    EXPECT_EQ(-60, oZone.m_nBias);
    EXPECT_EQ(-60, oZone.m_nDaylightBias);
    EXPECT_EQ(3, oZone.m_oDaylightDate.m_nMonth);
    EXPECT_EQ(5, oZone.m_oDaylightDate.m_nDay);
    EXPECT_EQ(0, oZone.m_oDaylightDate.m_nDayOfWeek);
    EXPECT_EQ(2, oZone.m_oDaylightDate.m_nHour);
    EXPECT_EQ(10, oZone.m_oStandardDate.m_nMonth);
    EXPECT_EQ(3, oZone.m_oStandardDate.m_nHour);
    EXPECT_EQ(2, GetLocalTimezone(oZone, CZymTime(15, 7, 2024, 12, 0, 0, 0)));

    // The offset -10:30 gives a bias of -630. The daylight offset -11 is 30 minutes further east,
    // so the daylight bias is -30.
    ASSERT_TRUE(ParsePosixTimeZone("<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", oZone));
    EXPECT_EQ(-630, oZone.m_nBias);
    EXPECT_EQ(-30, oZone.m_nDaylightBias);
    // Transition hours written as h:mm:ss are accepted.
    ASSERT_TRUE(ParsePosixTimeZone("EST5EDT,M3.2.0/2:00:00,M11.1.0/2:00:00", oZone));
    EXPECT_EQ(300, oZone.m_nBias);
    EXPECT_EQ(-4, GetLocalTimezone(oZone, CZymTime(15, 7, 2024, 12, 0, 0, 0)));
    // No daylight name means no daylight rule: the month stays 0.
    ASSERT_TRUE(ParsePosixTimeZone("UTC0", oZone));
    EXPECT_EQ(0, oZone.m_nBias);
    EXPECT_EQ(0, oZone.m_oDaylightDate.m_nMonth);

    // A daylight zone without dates follows the C library's default US dates,
    // as localtime_r does, instead of staying on standard time all summer.
    for (const char* pszRule : {"EST5EDT", "EST5EDT,", "CET-1CEST"})
    {
        ASSERT_TRUE(ParsePosixTimeZone(pszRule, oZone)) << pszRule;
        EXPECT_EQ(3, oZone.m_oDaylightDate.m_nMonth) << pszRule;
        EXPECT_EQ(2, oZone.m_oDaylightDate.m_nDay) << pszRule;
        EXPECT_EQ(11, oZone.m_oStandardDate.m_nMonth) << pszRule;
        EXPECT_EQ(1, oZone.m_oStandardDate.m_nDay) << pszRule;
    }
    // oZone now holds the last rule of the loop, CET-1CEST with the default dates, so July gives 2
    // and December 1.
    EXPECT_EQ(2, GetLocalTimezone(oZone, CZymTime(15, 7, 2024, 12, 0, 0, 0)));
    EXPECT_EQ(1, GetLocalTimezone(oZone, CZymTime(15, 12, 2024, 12, 0, 0, 0)));

    // Rules the record cannot hold keep the standard offset without daylight time.
    const char* apszUnmapped[] = {"EST5EDT,J60,J300", "<-02>2<-01>,M3.5.0/-168,M10.5.0/0",
                                  "CET-1CEST,M3.5.0,M10.5.0/3junk", "CET-1CEST,M13.5.0,M10.5.0"};
    // Julian-day dates, negative hours, trailing text and month 13 all return false, and no
    // daylight rule is set.
    for (const char* pszRule : apszUnmapped)
    {
        EXPECT_FALSE(ParsePosixTimeZone(pszRule, oZone)) << pszRule;
        EXPECT_EQ(0, oZone.m_oDaylightDate.m_nMonth) << pszRule;
    }
    // Even on failure, the standard offset already read (300 minutes west) is kept.
    EXPECT_FALSE(ParsePosixTimeZone("EST5EDT,J60,J300", oZone));
    EXPECT_EQ(300, oZone.m_nBias);
    // An empty rule, a path-like zone name, a name shorter than three letters, and a name without
    // an offset are all rejected.
    const char* apszInvalid[] = {"", "Europe/Berlin", "X1", "CET"};
    for (const char* pszRule : apszInvalid)
        EXPECT_FALSE(ParsePosixTimeZone(pszRule, oZone)) << pszRule;
}

TEST(ZymTimeZone, ZoneFileFooter)
{
    std::string sRule;
    // A version-2 file ends in a newline, the rule, and a newline; the reader returns the text
    // between them. The array's own trailing NUL is cut off by sizeof - 1.
    static const char s_acFile[] = "TZif2\0\0\n\nCET-1CEST,M3.5.0,M10.5.0/3\n";
    EXPECT_TRUE(ReadTimeZoneFooter(std::string(s_acFile, sizeof(s_acFile) - 1), sRule));
    EXPECT_EQ("CET-1CEST,M3.5.0,M10.5.0/3", sRule);
    // A NUL version byte marks version 1, which has no footer.
    EXPECT_FALSE(ReadTimeZoneFooter(std::string("TZif\0\0\0\nUTC0\n", 13), sRule)); // version 1
    EXPECT_FALSE(ReadTimeZoneFooter("TZif2 data\n\n", sRule));                      // empty footer
    EXPECT_FALSE(ReadTimeZoneFooter("TZif2 data\nUTC0", sRule));
    EXPECT_FALSE(ReadTimeZoneFooter("nothing", sRule));
}

TEST(ZymTimeZone, LiveZoneFollowsTz)
{
    // TZ is set to a rule three hours east, so both the system offset and LocalNow report +3.
    CScopedEnv oTz("TZ", "XST-3", ReloadTimeZone);
    ReloadTimeZone();
    EXPECT_EQ(3, GetLocalTimezone());
    EXPECT_EQ(3, LocalNow().GetTimezone());
    // An empty TZ gives offset 0.
    setenv("TZ", "", 1);
    ReloadTimeZone();
    EXPECT_EQ(0, GetLocalTimezone());
}

// A TZ naming a device without an end (or a huge file) is read no further
// than a zone file can be long; the zone is then UTC. Run in a child with an
// alarm, so that reading without a bound fails quickly instead of filling
// memory.
TEST(ZymTimeZone, EndlessZoneFileIsReadOnlyUpToTheLimit)
{
    // With the threadsafe style, Google Test runs the child as a new process and does not fork
    // this one. The alarm kills a child that reads without end, which then fails the expected exit
    // code 0.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            alarm(5);
            setenv("TZ", "/dev/zero", 1);
            ReloadTimeZone();
            exit(GetSystemTimeZone().m_nBias == 0 && GetSystemTimeZone().m_oDaylightDate.m_nMonth == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// As in the C library, a zone file named by TZ wins over reading the name as
// a rule: "CET-1CEST" names a zone file of the European rule here.
TEST(ZymTimeZone, ZoneFileNamedByTzComesFirst)
{
    // mkdtemp fills in the six X characters and creates the directory.
    char szDir[] = "/tmp/zymtz_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(szDir));
    const std::string sFile = std::string(szDir) + "/CET-1CEST";
    {
        std::ofstream oFile(sFile, std::ios::binary);
        // An 8-byte version-2 header followed by the footer. Its rule ends October in week 5,
        // which differs from the default November week 1 that the bare text would get, so the
        // month shows which source was used.
        oFile << std::string("TZif2\0\0\n", 8) << "\nCET-1CEST,M3.5.0,M10.5.0/3\n";
    }
    CScopedEnv oTzDir("TZDIR", szDir, ReloadTimeZone);
    CScopedEnv oTz("TZ", "CET-1CEST", ReloadTimeZone);
    ReloadTimeZone();
    CZymTimeZoneInfo oZone = GetSystemTimeZone();
    EXPECT_EQ(-60, oZone.m_nBias);
    EXPECT_EQ(10, oZone.m_oStandardDate.m_nMonth) << "the file's rule, not the default dates";
    EXPECT_EQ(5, oZone.m_oStandardDate.m_nDay);

    // A leading colon also reads the file.
    setenv("TZ", ":CET-1CEST", 1);
    ReloadTimeZone();
    EXPECT_EQ(10, GetSystemTimeZone().m_oStandardDate.m_nMonth);

    // No such file: the text is the rule.
    setenv("TZ", "CET-1CEST,M4.1.0,M9.1.0", 1);
    ReloadTimeZone();
    EXPECT_EQ(9, GetSystemTimeZone().m_oStandardDate.m_nMonth);

    // Removes the file and directory; the CScopedEnv objects then restore TZ and TZDIR.
    unlink(sFile.c_str());
    rmdir(szDir);
}

// ------------------------------------------------------------- text formats

TEST(ZymTimeText, EveryFormatWritten)
{
    // Layouts 0 to 9 by index. Layouts 5 and 6 end in a space, and in both layout-9 examples the
    // text ends in +0100.
    const CZymTime oTime(5, 3, 2007, 14, 3, 9, 45);
    const char* apszExpected[] = {"05.03.2007 14:03:09.045", "05.03.2007 14:03:09", "05.03.2007",
                                  "14:03:09",                "03/05/2007 14:03:09", "03/05/2007 ",
                                  "2007-03-05 ",             "14:03:09.045",        "2007-03-05 14:03:09.045",
                                  "5 Mar 07 14:03 +0100"};
    for (int nFormat = 0; nFormat < 10; ++nFormat)
        EXPECT_EQ(apszExpected[nFormat], FormatTime(oTime, nFormat)) << nFormat;
    // Layouts outside 0..9 write an empty string.
    EXPECT_EQ("", FormatTime(oTime, 10));
    EXPECT_EQ("", FormatTime(oTime, -1));
    EXPECT_EQ("14:03:09", oTime.ToString(3));
    std::ostringstream oDefault;
    oDefault << oTime;
    EXPECT_EQ("05.03.2007 14:03:09.045", oDefault.str());
    // Layout 9 writes the year in two digits.
    EXPECT_EQ("21 Dec 99 23:59 +0100", FormatTime(CZymTime(21, 12, 1999, 23, 59, 0, 0), 9));
}

TEST(ZymTimeText, EveryFormatReadBack)
{
    const CZymTime aTimes[] = {CZymTime(5, 3, 2007, 14, 3, 9, 45), CZymTime(31, 12, 1999, 23, 59, 59, 999),
                               CZymTime(29, 2, 2000, 0, 0, 0, 0)};
    // Which fields each format carries back: date, time of day, milliseconds.
    struct
    {
        bool bDate, bTime, bMs;
    } aCarried[] = {{true, true, true},  {true, true, false},  {true, false, false},
                    {false, true, false}, {true, true, false}, {true, false, false},
                    {true, false, false}, {false, true, true}, {true, true, true}};
    // Layout 9 is left out. A field a layout does not carry reads back as year 0, month 1, day 1
    // and zeros for the time.
    for (int nFormat = 0; nFormat < 9; ++nFormat)
    {
        for (const CZymTime& oTime : aTimes)
        {
            CZymTime oRead;
            ASSERT_TRUE(ParseTime(oRead, nFormat, FormatTime(oTime, nFormat))) << nFormat;
            CFields o = FieldsOf(oTime);
            CFields oExpected = {aCarried[nFormat].bDate ? o.nYear : 0,
                                 aCarried[nFormat].bDate ? o.nMonth : 1,
                                 aCarried[nFormat].bDate ? o.nDay : 1,
                                 aCarried[nFormat].bTime ? o.nHour : 0,
                                 aCarried[nFormat].bTime ? o.nMinute : 0,
                                 aCarried[nFormat].bTime ? o.nSecond : 0,
                                 aCarried[nFormat].bMs ? o.nMs : 0};
            SCOPED_TRACE(FormatTime(oTime, nFormat));
            ExpectFields(oRead, oExpected);
            // Without a date, day and month read as 0 and the time is not valid.
            EXPECT_EQ(aCarried[nFormat].bDate, oRead.IsValid());
        }
    }
}

TEST(ZymTimeText, LenientReading)
{
    struct
    {
        int nFormat;
        const char* pszText;
        bool bStreamOk;
        bool bValid;
        const char* pszStored;
    } aCases[] = {
        {2, "5.3.2007", true, true, "05.03.2007 00:00:00.000"},
        {2, "  05.03.2007", true, true, "05.03.2007 00:00:00.000"},
        {2, "05.03", false, false, nullptr},
        {2, "", false, false, nullptr},
        {2, "05-03-2007", true, false, "05.01.0000 00:00:00.000"},
        {0, "5.3.2007 14:03:09.45", true, true, "05.03.2007 14:03:09.045"},
        {0, "5.3.2007 14:03", false, false, nullptr},
        {5, "03/05/2007", true, true, "05.03.2007 00:00:00.000"},
        {9, "5 3 45 14:03:09", true, true, "05.03.2045 14:03:09.000"},
        {9, "5 3 46 14:03:09", true, true, "05.03.1946 14:03:09.000"},
        {9, "5 3 00 00:00:00", true, true, "05.03.2000 00:00:00.000"},
        {9, "5 3 99 00:00:00", true, true, "05.03.1999 00:00:00.000"},
        {2, "99.99.9999", true, false, "31.12.9999 00:00:00.000"},
    };
    // bStreamOk is ParseTime's result and bValid is the value's flag; pszStored is checked only
    // when it is given. Single-digit fields and leading spaces are accepted, and "45" milliseconds
    // means 045. In layout 9, years 00 to 45 map to 20xx and 46 to 99 map to 19xx. Out-of-range
    // fields are clamped and marked invalid.
    for (const auto& o : aCases)
    {
        CZymTime oTime;
        SCOPED_TRACE(o.pszText);
        EXPECT_EQ(o.bStreamOk, ParseTime(oTime, o.nFormat, o.pszText));
        EXPECT_EQ(o.bValid, oTime.IsValid());
        if (o.pszStored)
        {
            EXPECT_EQ(o.pszStored, TimeToString(oTime));
        }
    }
}

TEST(ZymTimeText, FailedReadSetsExactlyFailbitAndBadFormatsReadNothing)
{
    std::istringstream oShort("05.03");
    CZymTime oTime;
    // SetTimeFormat picks the layout for the extraction. A short read sets failbit alone, even
    // though the text ran out.
    oShort >> SetTimeFormat(2) >> oTime;
    EXPECT_EQ(std::ios_base::failbit, oShort.rdstate());

    CZymTime oKept(5, 3, 2007, 0, 0, 0, 0);
    std::istringstream oBad("06.04.2008");
    // Layout 12 reads nothing, leaves the stream good and keeps the old value.
    oBad >> SetTimeFormat(12) >> oKept;
    EXPECT_FALSE(oBad.fail());
    EXPECT_EQ("05.03.2007", oKept.ToString(2));

    // Two readings in a row from one stream.
    std::istringstream oTwo("05.03.2007 06.04.2008");
    CZymTime oFirst, oSecond;
    // One SetTimeFormat serves both extractions, so the layout stays on the stream.
    oTwo >> SetTimeFormat(2) >> oFirst >> oSecond;
    EXPECT_EQ("05.03.2007", oFirst.ToString(2));
    EXPECT_EQ("06.04.2008", oSecond.ToString(2));
}

// ----------------------------------------------------------- digit readers

TEST(ZymTimeText, DigitReaders)
{
    std::istringstream oStream("12345x");
    unsigned int nCount = 0;
    // Reads at most 3 digits and reports how many it read in nCount. The next call stops at 'x'
    // after 2 digits without failing.
    EXPECT_EQ(123u, ReadDigits(oStream, 3, &nCount, true));
    EXPECT_EQ(3u, nCount);
    EXPECT_EQ(45u, ReadDigits(oStream, 3, &nCount, false));
    EXPECT_EQ(2u, nCount);
    EXPECT_FALSE(oStream.fail());
    // With the last argument true, finding no digit at 'x' returns 0 and sets failbit.
    EXPECT_EQ(0u, ReadDigits(oStream, 3, &nCount, true));
    EXPECT_TRUE(oStream.fail());

    std::istringstream oChars("a:b");
    // With false, a mismatch ('a') leaves the stream good. SkipNonDigit then moves past 'a', so
    // ':' matches.
    ExpectChar(oChars, ":", false);
    EXPECT_FALSE(oChars.fail());
    SkipNonDigit(oChars);
    ExpectChar(oChars, ":", true);
    EXPECT_FALSE(oChars.fail());
    // With true, the mismatch at 'b' sets failbit.
    ExpectChar(oChars, ":", true);
    EXPECT_TRUE(oChars.fail());
}

TEST(ZymTimeText, SixtyFourBitWriters)
{
    struct
    {
        int64_t nValue;
        const char* pszText;
    } aCases[] = {{0, "0"}, {-1, "-1"}, {INT64_MAX, "9223372036854775807"}, {INT64_MIN, "-9223372036854775808"}};
    // INT64_MIN must be written whole, although its magnitude does not fit in an int64_t.
    for (const auto& o : aCases)
    {
        std::ostringstream oStream;
        WriteInt64(oStream, o.nValue);
        EXPECT_EQ(o.pszText, oStream.str());
    }
    std::ostringstream oStream;
    WriteUInt64(oStream, UINT64_MAX);
    EXPECT_EQ("18446744073709551615", oStream.str());
}

TEST(ZymTimeText, SixtyFourBitReaders)
{
    struct
    {
        const char* pszText;
        bool bOk;
        // Non-digits before the number are skipped. A sign counts only directly before the digits,
        // so "- 5" gives 5. On overflow or when no digits are found, the read fails and the target
        // keeps 77.
        int64_t nValue; // 77 marks "left unchanged"
    } aSigned[] = {
        {"42", true, 42},
        {"abc -17 x", true, -17},
        {"+5", true, 5},
        {"- 5", true, 5},
        {"9223372036854775807", true, INT64_MAX},
        {"-9223372036854775808", true, INT64_MIN},
        {"9223372036854775808", false, 77},
        {"-9223372036854775809", false, 77},
        {"99999999999999999999999", false, 77},
        {"", false, 77},
        {"no digits", false, 77},
    };
    for (const auto& o : aSigned)
    {
        std::istringstream oStream(o.pszText);
        int64_t nValue = 77;
        ReadInt64(oStream, nValue);
        EXPECT_EQ(o.bOk, !oStream.fail()) << o.pszText;
        EXPECT_EQ(o.nValue, nValue) << o.pszText;
    }
    struct
    {
        const char* pszText;
        bool bOk;
        uint64_t nValue;
    } aUnsigned[] = {
        {"18446744073709551615", true, UINT64_MAX},
        {"18446744073709551616", false, 77},
        {"+9", true, 9},
        {"-9", true, 9}, // the minus sign is skipped like any other character
    };
    // The unsigned reader fails one past UINT64_MAX.
    for (const auto& o : aUnsigned)
    {
        std::istringstream oStream(o.pszText);
        uint64_t nValue = 77;
        ReadUInt64(oStream, nValue);
        EXPECT_EQ(o.bOk, !oStream.fail()) << o.pszText;
        EXPECT_EQ(o.nValue, nValue) << o.pszText;
    }
    // Each read stops after its number, so a second call reads the next one.
    std::istringstream oTwo("1 2");
    int64_t nFirst = 0, nSecond = 0;
    ReadInt64(oTwo, nFirst);
    ReadInt64(oTwo, nSecond);
    EXPECT_EQ(1, nFirst);
    EXPECT_EQ(2, nSecond);
}
