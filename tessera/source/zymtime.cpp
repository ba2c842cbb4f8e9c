/*
 * Keeps times as milliseconds from 1 January of year 0 on the proleptic Gregorian calendar, with
 * DayNumber as the day count and GetDate as its inverse, plus a valid flag set by each
 * construction or range check. Text goes through a per-stream format number: Write and Read walk a
 * row of layout codes, and FormatTime and ParseTime wrap them in string streams. CZymLocalTime
 * stores the UTC value, adds its hour offset in GetMs and removes it in SetMs. The current time
 * comes from the realtime clock, and its local offset comes from the zone's transition rule or the
 * C library, cached per thread and second.
 */
#include "zymtime.h"

#include <cstdint>
#include <sstream>

#include "platform/timezone.h"
#include "zymtrace.h"

namespace
{
// Local 64-bit copies, so products with 32-bit unsigned fields are computed in int64.
const int64_t MS_PER_DAY = CZymTimeSpan::MS_PER_DAY;
const int64_t MS_PER_HOUR = CZymTimeSpan::MS_PER_HOUR;
const int64_t MS_PER_MINUTE = CZymTimeSpan::MS_PER_MINUTE;
const int64_t MS_PER_SECOND = CZymTimeSpan::MS_PER_SECOND;

// February's length for common years; DaysInMonth adds the leap day.
const uint32_t s_anDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
const char* const s_apszMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Steps of a layout: field and separator codes each read or write one item, and a code with no
// case in a switch, such as LC_END, does nothing there.
enum ELayoutCode
{
    LC_DAY = 0,
    LC_MONTH,
    LC_YEAR,
    LC_YEAR2,
    LC_HOUR,
    LC_MINUTE,
    LC_SECOND,
    LC_MS,
    LC_POINT,
    LC_SLASH,
    LC_COLON,
    LC_NONDIGIT,
    LC_BLANK,
    LC_END,
    LC_DASH
};

const int TIME_FORMATS = 10;
const int LAYOUT_CODES = 13;
// One row per format number; Read and WriteLayout walk a row's codes left to right.
const unsigned char s_aanLayouts[TIME_FORMATS][LAYOUT_CODES] = {
    {0, 8, 1, 8, 2, 12, 4, 10, 5, 10, 6, 8, 7},
    {0, 8, 1, 8, 2, 12, 4, 10, 5, 10, 6, 13, 13},
    {0, 8, 1, 8, 2, 13, 13, 13, 13, 13, 13, 13, 13},
    {4, 10, 5, 10, 6, 13, 13, 13, 13, 13, 13, 13, 13},
    {1, 9, 0, 9, 2, 12, 4, 10, 5, 10, 6, 13, 13},
    {1, 9, 0, 9, 2, 12, 13, 13, 13, 13, 13, 13, 13},
    {2, 14, 1, 14, 0, 12, 13, 13, 13, 13, 13, 13, 13},
    {4, 10, 5, 10, 6, 8, 7, 13, 13, 13, 13, 13, 13},
    {2, 14, 1, 14, 0, 12, 4, 10, 5, 10, 6, 8, 7},
    {0, 12, 1, 12, 3, 12, 4, 10, 5, 10, 6, 13, 13},
};

// Holds the time format chosen for each stream; set through the SetTimeFormat manipulator and read
// by GetTimeFormat.
CZymStreamFormat g_oTimeFormat(TIME_FORMATS);

bool IsDigit(int nChar)
{
    return nChar >= '0' && nChar <= '9';
}

void WriteNumber(std::ostream& oStream, int nValue, int nWidth)
{
    // The fill character is restored afterwards, and the width applies to this one number only, so
    // 7 with width 2 writes 07.
    char cFill = oStream.fill('0');
    oStream.width(nWidth);
    oStream << nValue;
    oStream.fill(cFill);
}

// The fields a layout reads; those it lacks stay 0.
struct CTimeFields
{
    uint32_t m_nDay = 0;
    uint32_t m_nMonth = 0;
    uint32_t m_nYear = 0;
    uint32_t m_nHour = 0;
    uint32_t m_nMinute = 0;
    uint32_t m_nSecond = 0;
    uint32_t m_nMs = 0;
};

uint32_t ReadTwoDigitYear(std::istream& oStream)
{
    uint32_t nYear = ReadDigits(oStream, 2, nullptr, false);
    // Example: 45 gives 2045, 46 gives 1946.
    return nYear <= 45 ? 2000 + nYear : 1900 + nYear;
}

void ReadLayoutCode(std::istream& oStream, int nCode, CTimeFields& oFields)
{
    switch (nCode)
    {
    // Reads are not strict: a short or missing field or separator leaves the stream state alone
    // and the field at whatever was read.
    case LC_DAY: oFields.m_nDay = ReadDigits(oStream, 2, nullptr, false); break;
    case LC_MONTH: oFields.m_nMonth = ReadDigits(oStream, 2, nullptr, false); break;
    case LC_YEAR: oFields.m_nYear = ReadDigits(oStream, 4, nullptr, false); break;
    case LC_YEAR2: oFields.m_nYear = ReadTwoDigitYear(oStream); break;
    case LC_HOUR: oFields.m_nHour = ReadDigits(oStream, 2, nullptr, false); break;
    case LC_MINUTE: oFields.m_nMinute = ReadDigits(oStream, 2, nullptr, false); break;
    case LC_SECOND: oFields.m_nSecond = ReadDigits(oStream, 2, nullptr, false); break;
    case LC_MS: oFields.m_nMs = ReadDigits(oStream, 3, nullptr, false); break;
    case LC_POINT: ExpectChar(oStream, ".", false); break;
    case LC_SLASH: ExpectChar(oStream, "/", false); break;
    case LC_COLON: ExpectChar(oStream, ":", false); break;
    // Skips one character only, and only if it is not a digit.
    case LC_NONDIGIT: SkipNonDigit(oStream); break;
    case LC_BLANK: oStream >> std::ws; break;
    case LC_DASH: ExpectChar(oStream, "-", false); break;
    default: break;
    }
}

// The system's weekday numbering (0 Sunday) in the library's (0 Monday).
const uint32_t s_anWeekdays[7] = {6, 0, 1, 2, 3, 4, 5};

// The local wall-clock value of a transition in the given year, on the real
// calendar: a day shift (see CZymSystemTime) may move it into another month
// or year. False for unusable dates.
bool TransitionMs(const CZymSystemTime& oDate, int32_t nYear, int64_t& nMs)
{
    if (oDate.m_nMonth < 1 || oDate.m_nMonth > 12 || oDate.m_nDayOfWeek > 6)
        return false;
    // The rule's day here is the week count passed to FindWeekdayInMonth; a system weekday of 0
    // (Sunday) is looked up as 6.
    uint32_t nDay = FindWeekdayInMonth(oDate.m_nMonth, nYear, s_anWeekdays[oDate.m_nDayOfWeek], oDate.m_nDay);
    // The day shift is added to the day count before converting, so the result can fall in a
    // neighbouring month or year.
    nMs = (DayNumber(nYear, oDate.m_nMonth, nDay) + oDate.m_nDayShift) * MS_PER_DAY + oDate.m_nHour * MS_PER_HOUR +
          oDate.m_nMinute * MS_PER_MINUTE + oDate.m_nSecond * MS_PER_SECOND + oDate.m_nMilliseconds;
    return true;
}

// Daylight time applies when the latest daylight start at or before now is
// later than the latest standard start before now: between the two
// transitions, both bounds inclusive, and across the turn of the year when
// the daylight start lies later in the year (southern hemisphere). A zone
// without usable transition dates has no daylight time.
bool IsDaylightTime(const CZymTimeZoneInfo& oZone, const CZymTime& oLocalNow)
{
    const int64_t nNow = oLocalNow.GetMs();
    const int32_t nYear = oLocalNow.GetYear();
    int64_t nLastDaylight = INT64_MIN;
    int64_t nLastStandard = INT64_MIN;
    // A shift of up to a week moves a transition by at most one turn of the
    // year, so the years from two before to one after hold the latest ones.
    for (int32_t nY = nYear - 2; nY <= nYear + 1; ++nY)
    {
        int64_t nDaylight = 0;
        int64_t nStandard = 0;
        if (!TransitionMs(oZone.m_oDaylightDate, nY, nDaylight) || !TransitionMs(oZone.m_oStandardDate, nY, nStandard))
            return false;
        if (nDaylight <= nNow && nDaylight > nLastDaylight)
            nLastDaylight = nDaylight;
        if (nStandard < nNow && nStandard > nLastStandard)
            nLastStandard = nStandard;
    }
    // Example: daylight time from late March to late October. In July the latest daylight start is
    // this March and the latest standard start last October, so daylight time applies; in December
    // the October start is later, so it does not.
    return nLastDaylight > nLastStandard;
}

// Traces, once per reading of the zone, why it is left to the C library.
// Only when a server takes the entry, so that an early query (before the
// trace server runs) does not use the warning up; the trace entry's own time
// stamp comes back here and finds it taken.
void TraceTimeZoneWarning()
{
    if (!HasTimeZoneWarning())
        return;
    CZymTraceServer* pServer = g_oGlobalTrace.GetServer(TRACE_WARNING);
    if (!pServer)
        return;
    // Another thread may have taken it meanwhile: WriteText with no text
    // writes nothing, and either way gives the server reference back.
    std::string sText;
    const bool bTaken = TakeTimeZoneWarning(sText);
    g_oGlobalTrace.WriteText(TRACE_WARNING, bTaken ? sText.c_str() : nullptr, pServer);
}

int64_t NowUtcMs(int64_t& nSeconds)
{
    struct timespec oNow = {0, 0};
    clock_gettime(CLOCK_REALTIME, &oNow);
    nSeconds = oNow.tv_sec;
    // Milliseconds from 1 January of year 0, on the same day count as DayNumber; nSeconds gets the
    // Unix seconds for the time-zone lookup.
    return DayNumber(1970, 1, 1) * MS_PER_DAY + static_cast<int64_t>(oNow.tv_sec) * MS_PER_SECOND +
           oNow.tv_nsec / 1000000;
}

int ComputeLocalTimezone(int64_t nUtcMs, int64_t nSeconds)
{
    const CZymTimeZoneInfo oZone = GetSystemTimeZone();
    TraceTimeZoneWarning();
    // nUtcMs % MS_PER_SECOND is the millisecond part of the current second.
    return GetLocalTimezoneAt(oZone, nSeconds, static_cast<uint32_t>(nUtcMs % MS_PER_SECOND));
}

// Every trace entry takes the local time, and finding the offset goes through
// the C library's time-zone lock: each thread finds it once per second (and
// again after the zone was reloaded).
int LocalTimezoneAt(int64_t nUtcMs, int64_t nSeconds)
{
    // INT64_MIN never matches a real second, so the first call in each thread computes the offset.
    thread_local int64_t s_nSecond = INT64_MIN;
    thread_local unsigned s_nGeneration = 0;
    thread_local int s_nOffset = 0;
    const unsigned nGeneration = GetTimeZoneGeneration();
    // A new second or a changed zone generation recomputes; otherwise the offset found for this
    // second is reused.
    if (nSeconds != s_nSecond || nGeneration != s_nGeneration)
    {
        s_nOffset = ComputeLocalTimezone(nUtcMs, nSeconds);
        s_nSecond = nSeconds;
        s_nGeneration = nGeneration;
    }
    return s_nOffset;
}
} // namespace

// ---------------------------------------------------------------- CZymTime

CZymTime::CZymTime() : m_oValue(0), m_bValid(false)
{
}

CZymTime::CZymTime(int64_t nMs) : m_oValue(nMs), m_bValid(true)
{
}

CZymTime::CZymTime(uint32_t nDay, uint32_t nMonth, int32_t nYear, uint32_t nHour, uint32_t nMinute,
                   uint32_t nSecond, uint32_t nMs)
    : m_oValue(0), m_bValid(false)
{
    // Validity comes from SetDate's range check.
    SetDate(nDay, nMonth, nYear, nHour, nMinute, nSecond, nMs);
}

CZymTime::CZymTime(const std::string& sText, int nFormat) : m_oValue(0), m_bValid(false)
{
    // Validity comes from Read; a text that fails leaves the time invalid.
    SetText(sText, nFormat);
}

CZymTime::CZymTime(const CZymTime& oOther) : m_oValue(oOther.m_oValue), m_bValid(oOther.m_bValid)
{
}

CZymTime& CZymTime::operator=(const CZymTime& oOther)
{
    m_oValue = oOther.m_oValue;
    m_bValid = oOther.m_bValid;
    return *this;
}

CZymTime::~CZymTime()
{
}

int64_t CZymTime::GetMs() const
{
    return m_oValue.GetMs();
}

void CZymTime::SetMs(int64_t nMs)
{
    m_oValue = CZymTimeSpan(nMs);
}

CZymTime& CZymTime::SetDate(uint32_t nDay, uint32_t nMonth, int32_t nYear, uint32_t nHour, uint32_t nMinute,
                            uint32_t nSecond, uint32_t nMs)
{
    // Each field is clamped only to compute a usable value; the flag below judges the original
    // arguments. Example: 31 February 2023 stores 28 February and is invalid, and month 0 is
    // computed as January.
    uint32_t nClampedMonth = nMonth < 1 ? 1 : (nMonth > 12 ? 12 : nMonth);
    uint32_t nMaxDay = DaysInMonth(nYear, nClampedMonth);
    uint32_t nClampedDay = nDay < 1 ? 1 : (nDay > nMaxDay ? nMaxDay : nDay);
    uint32_t nClampedHour = nHour > 23 ? 23 : nHour;
    uint32_t nClampedMinute = nMinute > 59 ? 59 : nMinute;
    uint32_t nClampedSecond = nSecond > 59 ? 59 : nSecond;
    uint32_t nClampedMs = nMs > 999 ? 999 : nMs;
    // Unsigned, so that absurd years wrap instead of overflowing.
    uint64_t nValue = static_cast<uint64_t>(DayNumber(nYear, nClampedMonth, nClampedDay)) * MS_PER_DAY +
                      nClampedHour * MS_PER_HOUR + nClampedMinute * MS_PER_MINUTE + nClampedSecond * MS_PER_SECOND +
                      nClampedMs;
    SetMs(static_cast<int64_t>(nValue));
    m_bValid = nMonth >= 1 && nMonth <= 12 && nDay >= 1 && nDay <= nMaxDay && nHour < 24 && nMinute < 60 &&
               nSecond < 60 && nMs < 1000;
    return *this;
}

void CZymTime::SetUnixTime(int64_t nSeconds)
{
    SetDate(1, 1, 1970, 0, 0, 0, 0);
    // The seconds are added as a millisecond span onto 1 January 1970; negative seconds go before
    // it.
    m_oValue += CZymTimeSpan(nSeconds) * MS_PER_SECOND;
}

void CZymTime::SetText(const std::string& sText, int nFormat)
{
    std::istringstream oStream(sText);
    oStream >> SetTimeFormat(nFormat);
    Read(oStream);
}

void CZymTime::GetDate(int& nYear, int& nMonth, int& nDay) const
{
    // Walks the day count from year 0 in 400-year cycles of 146097 days, then centuries of 36524
    // (the first of a cycle has one day more, hence nRest - 1), then four-year blocks of 1461 and
    // years of 365.
    uint32_t nDays = static_cast<uint32_t>(GetMs() / MS_PER_DAY);
    uint32_t nCycles = nDays / 146097;
    uint32_t nRest = nDays % 146097;
    nMonth = 1;
    // Day 0 of a cycle is 1 January of its first year.
    if (nRest == 0)
    {
        nYear = static_cast<int>(400 * nCycles);
        nDay = 1;
        return;
    }
    uint32_t nCenturies = (nRest - 1) / 36524;
    if (nCenturies != 0)
    {
        nRest -= 36524 * nCenturies;
        // Example: day 36525 gives one century and a rest of 1, which this correction makes 0: 1
        // January of year 100, a common year.
        if (nRest <= 365)
            nRest -= 1;
    }
    uint32_t nQuads = nRest / 1461;
    nRest %= 1461;
    uint32_t nYearValue = 400 * nCycles + 100 * nCenturies + 4 * nQuads;
    if (nRest != 0)
        nYearValue += (nRest - 1) / 365;
    // In a four-year block only the first year has 366 days. Example: day 366 gives year 1, and
    // the rest becomes 366 - 366 = 0, which is 1 January.
    if (nYearValue % 4 != 0)
        nRest -= 365 * (nYearValue % 4) + 1;
    nYear = static_cast<int>(nYearValue);
    uint32_t nDayOfYear = nRest + 1;
    // Whole months are subtracted until the day fits in the current month.
    while (nMonth < 12 && nDayOfYear > DaysInMonth(nYear, static_cast<uint32_t>(nMonth)))
    {
        nDayOfYear -= DaysInMonth(nYear, static_cast<uint32_t>(nMonth));
        ++nMonth;
    }
    nDay = static_cast<int>(nDayOfYear);
}

int CZymTime::GetYear() const
{
    int nYear, nMonth, nDay;
    GetDate(nYear, nMonth, nDay);
    return nYear;
}

int CZymTime::GetMonth() const
{
    int nYear, nMonth, nDay;
    GetDate(nYear, nMonth, nDay);
    return nMonth;
}

int CZymTime::GetDay() const
{
    int nYear, nMonth, nDay;
    GetDate(nYear, nMonth, nDay);
    return nDay;
}

int CZymTime::GetHour() const
{
    // Hour, minute, second and millisecond come straight from the total, since every day has the
    // same number of milliseconds.
    return static_cast<int>(GetMs() / MS_PER_HOUR % 24);
}

int CZymTime::GetMinute() const
{
    return static_cast<int>(GetMs() / MS_PER_MINUTE % 60);
}

int CZymTime::GetSecond() const
{
    return static_cast<int>(GetMs() / MS_PER_SECOND % 60);
}

int CZymTime::GetMillisecond() const
{
    return static_cast<int>(GetMs() % MS_PER_SECOND);
}

int CZymTime::GetMonthIndex() const
{
    int nYear, nMonth, nDay;
    GetDate(nYear, nMonth, nDay);
    // Consecutive months differ by one across years: December 2023 gives 24288 and January 2024
    // gives 24289.
    return nYear * 12 + nMonth;
}

int CZymTime::GetWeekday() const
{
    int nYear, nMonth, nDay;
    GetDate(nYear, nMonth, nDay);
    // Day 0 of the count is weekday 5 in the numbering where 0 is Monday.
    return static_cast<int>((DayNumber(nYear, static_cast<uint32_t>(nMonth), static_cast<uint32_t>(nDay)) + 5) % 7);
}

void CZymTime::TruncateTo(unsigned int nUnit)
{
    static const int64_t s_anUnits[] = {MS_PER_DAY, MS_PER_HOUR, MS_PER_MINUTE, MS_PER_SECOND};
    int nYear, nMonth, nDay;
    GetDate(nYear, nMonth, nDay);
    // Unit 1 truncates to the year and 2 to the month; 3 to 6 truncate to the day, hour, minute
    // and second; any other unit changes nothing.
    if (nUnit == 1)
        SetMs(static_cast<int64_t>(static_cast<uint64_t>(DayNumber(nYear, 1, 1)) * MS_PER_DAY));
    else if (nUnit == 2)
        SetMs(static_cast<int64_t>(static_cast<uint64_t>(DayNumber(nYear, static_cast<uint32_t>(nMonth), 1)) * MS_PER_DAY));
    else if (nUnit >= 3 && nUnit <= 6)
        SetMs(GetMs() / s_anUnits[nUnit - 3] * s_anUnits[nUnit - 3]);
}

// A sum that would leave the 64-bit range, or a difference that would go
// before year 0, clears the valid flag and leaves the value.
void CZymTime::AddSigned(int64_t nDelta)
{
    int64_t nMs = GetMs();
    int64_t nResult = 0;
    if (__builtin_add_overflow(nMs, nDelta, &nResult) || (nDelta < 0 && nResult < 0))
    {
        m_bValid = false;
        return;
    }
    SetMs(nResult);
}

void CZymTime::Add(uint32_t nDays, uint32_t nHours, uint32_t nMinutes, uint32_t nSeconds, uint32_t nMs)
{
    // Each term is a 64-bit product, and even all arguments at their maximum stay far below the
    // 64-bit range, so only AddSigned's check can fail.
    AddSigned(nDays * MS_PER_DAY + nHours * MS_PER_HOUR + nMinutes * MS_PER_MINUTE + nSeconds * MS_PER_SECOND + nMs);
}

void CZymTime::Subtract(uint32_t nDays, uint32_t nHours, uint32_t nMinutes, uint32_t nSeconds, uint32_t nMs)
{
    AddSigned(-(nDays * MS_PER_DAY + nHours * MS_PER_HOUR + nMinutes * MS_PER_MINUTE + nSeconds * MS_PER_SECOND + nMs));
}

std::string CZymTime::ToString(int nFormat) const
{
    return FormatTime(*this, nFormat);
}

CZymTime CZymTime::operator+(const CZymTimeSpan& oSpan) const
{
    // The result is built from milliseconds, so it is valid whatever the operand's flag.
    return CZymTime((CZymTimeSpan(GetMs()) + oSpan).GetMs());
}

CZymTime CZymTime::operator-(const CZymTimeSpan& oSpan) const
{
    return CZymTime((CZymTimeSpan(GetMs()) - oSpan).GetMs());
}

CZymTime& CZymTime::operator+=(const CZymTimeSpan& oSpan)
{
    SetMs((CZymTimeSpan(GetMs()) + oSpan).GetMs());
    return *this;
}

CZymTime& CZymTime::operator-=(const CZymTimeSpan& oSpan)
{
    SetMs((CZymTimeSpan(GetMs()) - oSpan).GetMs());
    return *this;
}

void CZymTime::WriteLayout(std::ostream& oStream, int nFormat) const
{
    int nYear, nMonth, nDay;
    GetDate(nYear, nMonth, nDay);
    // The format must lie within the table; Write checks the range before calling.
    for (int nCode : s_aanLayouts[nFormat])
    {
        switch (nCode)
        {
        case LC_DAY: WriteNumber(oStream, nDay, 2); break;
        case LC_MONTH: WriteNumber(oStream, nMonth, 2); break;
        case LC_YEAR: WriteNumber(oStream, nYear, 4); break;
        case LC_YEAR2: WriteNumber(oStream, nYear % 100, 2); break;
        case LC_HOUR: WriteNumber(oStream, GetHour(), 2); break;
        case LC_MINUTE: WriteNumber(oStream, GetMinute(), 2); break;
        case LC_SECOND: WriteNumber(oStream, GetSecond(), 2); break;
        case LC_MS: WriteNumber(oStream, GetMillisecond(), 3); break;
        case LC_POINT: oStream << '.'; break;
        case LC_SLASH: oStream << '/'; break;
        case LC_COLON: oStream << ':'; break;
        case LC_BLANK: oStream << ' '; break;
        case LC_DASH: oStream << '-'; break;
        default: break;
        }
    }
}

void CZymTime::WriteRfcLike(std::ostream& oStream) const
{
    int nYear, nMonth, nDay;
    GetDate(nYear, nMonth, nDay);
    // The day is written without padding, followed by the month's short name.
    oStream << nDay << ' ' << s_apszMonthNames[nMonth - 1] << ' ';
    WriteNumber(oStream, nYear % 100, 2);
    oStream << ' ';
    WriteNumber(oStream, GetHour(), 2);
    oStream << ':';
    WriteNumber(oStream, GetMinute(), 2);
    oStream << " +0100";
    oStream.flush();
}

std::ostream& CZymTime::Write(std::ostream& oStream) const
{
    int nFormat = GetTimeFormat(oStream);
    // Format 9 writes the RFC-like form and formats 0 to 8 a layout row; any other format writes
    // nothing.
    if (nFormat == 9)
        WriteRfcLike(oStream);
    else if (nFormat >= 0 && nFormat < 9)
        WriteLayout(oStream, nFormat);
    return oStream;
}

std::istream& CZymTime::Read(std::istream& oStream)
{
    // Leading white space is skipped before the first layout code.
    oStream >> std::ws;
    int nFormat = GetTimeFormat(oStream);
    // An unknown format reads nothing and leaves the time as it was.
    if (nFormat < 0 || nFormat >= TIME_FORMATS)
        return oStream;
    CTimeFields oFields;
    for (int nCode : s_aanLayouts[nFormat])
        ReadLayoutCode(oStream, nCode, oFields);
    // Fields the layout does not read stay 0; SetDate clamps them for the value and judges the
    // flag on them.
    SetDate(oFields.m_nDay, oFields.m_nMonth, static_cast<int32_t>(oFields.m_nYear), oFields.m_nHour,
            oFields.m_nMinute, oFields.m_nSecond, oFields.m_nMs);
    if (oStream.fail())
    {
        // clear with failbit leaves only failbit set, dropping the eofbit that reading to the end
        // of the text may have set.
        oStream.clear(std::ios_base::failbit);
        m_bValid = false;
    }
    return oStream;
}

// ----------------------------------------------------------- CZymLocalTime

CZymLocalTime::CZymLocalTime(int32_t nOffset) : CZymTime(int64_t(0)), m_nOffset(nOffset)
{
}

CZymLocalTime::CZymLocalTime(uint32_t nDay, uint32_t nMonth, int32_t nYear, uint32_t nHour, uint32_t nMinute,
                             uint32_t nSecond, uint32_t nMs, int32_t nOffset)
    : m_nOffset(nOffset)
{
    SetDate(nDay, nMonth, nYear, nHour, nMinute, nSecond, nMs);
}

CZymLocalTime::CZymLocalTime(const std::string& sText, int nFormat, int32_t nOffset) : m_nOffset(nOffset)
{
    SetText(sText, nFormat);
}

CZymLocalTime::CZymLocalTime(const CZymLocalTime& oOther) : CZymTime(oOther), m_nOffset(oOther.m_nOffset)
{
}

CZymLocalTime& CZymLocalTime::operator=(const CZymLocalTime& oOther)
{
    CZymTime::operator=(oOther);
    m_nOffset = oOther.m_nOffset;
    return *this;
}

CZymLocalTime::~CZymLocalTime()
{
}

// Span arithmetic wraps at the ends of the range instead of overflowing.
int64_t CZymLocalTime::GetMs() const
{
    // The offset is in whole hours: the stored UTC value plus the offset gives local milliseconds,
    // so an offset of 2 adds 7200000.
    return (m_oValue + CZymTimeSpan(static_cast<int64_t>(m_nOffset) * MS_PER_HOUR)).GetMs();
}

void CZymLocalTime::SetMs(int64_t nMs)
{
    // The reverse of GetMs, so the value kept is the UTC one.
    m_oValue = CZymTimeSpan(nMs) - CZymTimeSpan(static_cast<int64_t>(m_nOffset) * MS_PER_HOUR);
}

int32_t CZymLocalTime::UseLocalTimezone()
{
    // Only the offset changes while the stored UTC value stays, so the local reading moves by the
    // difference.
    m_nOffset = GetLocalTimezone();
    return m_nOffset;
}

void CZymLocalTime::ChangeTimezone(int32_t nOffset)
{
    // Keeps the local reading: local 12:00 at offset 1 changed to offset 2 stays 12:00, and its
    // stored UTC value moves one hour earlier.
    int64_t nLocal = GetMs();
    m_nOffset = nOffset;
    SetMs(nLocal);
}

CZymLocalTime CZymLocalTime::operator+(const CZymTimeSpan& oSpan) const
{
    CZymLocalTime oResult(0);
    oResult.SetMs((CZymTimeSpan(GetMs()) + oSpan).GetMs());
    return oResult;
}

CZymLocalTime CZymLocalTime::operator-(const CZymTimeSpan& oSpan) const
{
    CZymLocalTime oResult(0);
    oResult.SetMs((CZymTimeSpan(GetMs()) - oSpan).GetMs());
    return oResult;
}

CZymLocalTime& CZymLocalTime::operator+=(const CZymTimeSpan& oSpan)
{
    CZymTime::operator+=(oSpan);
    return *this;
}

CZymLocalTime& CZymLocalTime::operator-=(const CZymTimeSpan& oSpan)
{
    CZymTime::operator-=(oSpan);
    return *this;
}

// ----------------------------------------------------------- free functions

CZymTimeSpan operator-(const CZymTime& oLeft, const CZymTime& oRight)
{
    return CZymTimeSpan(oLeft.GetMs()) - CZymTimeSpan(oRight.GetMs());
}

CZymTime UtcNow()
{
    int64_t nSeconds = 0;
    // Milliseconds from year 0 in UTC; the Unix seconds are not needed here.
    return CZymTime(NowUtcMs(nSeconds));
}

CZymLocalTime LocalNow()
{
    int64_t nSeconds = 0;
    int64_t nUtcMs = NowUtcMs(nSeconds);
    CZymLocalTime oNow(0);
    // Stored while the offset is still 0, so the value is the UTC instant.
    oNow.SetMs(nUtcMs);
    oNow.SetTimezone(LocalTimezoneAt(nUtcMs, nSeconds));
    return oNow;
}

int GetLocalTimezone()
{
    int64_t nSeconds = 0;
    int64_t nUtcMs = NowUtcMs(nSeconds);
    return LocalTimezoneAt(nUtcMs, nSeconds);
}

int GetLocalTimezoneAt(const CZymTimeZoneInfo& oZone, int64_t nSeconds, uint32_t nMs)
{
    struct tm oLocal = {};
    // Gives 0 when the C library cannot provide the local wall clock.
    if (!GetLocalWallClock(static_cast<time_t>(nSeconds), oLocal))
        return 0;
    // A zone whose rule could not be read: the C library's offset (whole
    // hours toward zero, like the rule's).
    if (oZone.m_bLibraryOffset)
        return static_cast<int>(oLocal.tm_gmtoff / 3600);
    // struct tm counts months from 0 and years from 1900.
    CZymTime oLocalNow(static_cast<uint32_t>(oLocal.tm_mday), static_cast<uint32_t>(oLocal.tm_mon + 1),
                       oLocal.tm_year + 1900, static_cast<uint32_t>(oLocal.tm_hour),
                       static_cast<uint32_t>(oLocal.tm_min), static_cast<uint32_t>(oLocal.tm_sec), nMs);
    return GetLocalTimezone(oZone, oLocalNow);
}

int GetLocalTimezone(const CZymTimeZoneInfo& oZone, const CZymTime& oLocalNow)
{
    // The offset is the negated sum of the bias minutes: a bias of -60 and a daylight bias of -60
    // in daylight time give 120 minutes, which is 2 hours. The division truncates toward zero, so
    // -90 minutes give -1.
    int64_t nMinutes = -static_cast<int64_t>(oZone.m_nBias);
    if (IsDaylightTime(oZone, oLocalNow))
        nMinutes -= oZone.m_nDaylightBias;
    return static_cast<int>(nMinutes / 60);
}

int64_t DayNumber(int32_t nYear, uint32_t nMonth, uint32_t nDay)
{
    // Days before 1 January of nYear, counting from year 0, which the leap rule treats as a leap
    // year.
    int64_t nDays = 365 * static_cast<int64_t>(nYear) + LeapDaysBefore(nYear);
    // Months past 12 count as 12.
    for (uint32_t nM = 1; nM < nMonth && nM <= 12; ++nM)
        nDays += DaysInMonth(nYear, nM);
    // Day 1 is offset 0, and day 0 is the day before the month.
    return nDays + nDay - 1;
}

int32_t LeapDaysBefore(int32_t nYear)
{
    int64_t nAbs = nYear < 0 ? -static_cast<int64_t>(nYear) : nYear;
    // For 2000: 500 - 19 + 4 = 485, the leap years from 0 to 1996.
    return static_cast<int32_t>((nAbs + 3) / 4 - (nAbs - 1) / 100 + (nAbs - 1) / 400);
}

bool IsLeapYear(int32_t nYear)
{
    return nYear % 4 == 0 && (nYear % 100 != 0 || nYear % 400 == 0);
}

uint32_t DaysInMonth(int32_t nYear, uint32_t nMonth)
{
    // Gives 0 for months outside 1 to 12.
    if (nMonth < 1 || nMonth > 12)
        return 0;
    if (nMonth == 2 && IsLeapYear(nYear))
        return 29;
    return s_anDaysInMonth[nMonth - 1];
}

uint32_t FindWeekdayInMonth(uint32_t nMonth, int32_t nYear, uint32_t nWeekday, uint32_t nN)
{
    if (nMonth < 1 || nMonth > 12 || nWeekday > 6)
        return 0;
    // Finds the weekday of the 1st (0 is Monday), then the first day that has nWeekday.
    uint32_t nFirst = static_cast<uint32_t>((DayNumber(nYear, nMonth, 1) + 5) % 7);
    uint32_t nDay = 1 + (nWeekday + 7 - nFirst) % 7;
    uint32_t nLast = DaysInMonth(nYear, nMonth);
    // Never more than four steps fit in a month; a week count of 0 takes the first.
    for (uint32_t nStep = 1; nStep < nN && nStep < 5 && nDay + 7 <= nLast; ++nStep)
        nDay += 7;
    // Example: a month starting on Monday with Sunday wanted puts the first Sunday on the 7th. A
    // count of 5 steps through 14, 21 and 28 and stops because 35 passes a 31-day month, so 5
    // means the last Sunday.
    return nDay;
}

CZymTimeFormat SetTimeFormat(int nFormat)
{
    return CZymTimeFormat{nFormat};
}

std::ostream& operator<<(std::ostream& oStream, CZymTimeFormat oFormat)
{
    g_oTimeFormat.Set(oStream, oFormat.m_nFormat);
    return oStream;
}

std::istream& operator>>(std::istream& oStream, CZymTimeFormat oFormat)
{
    g_oTimeFormat.Set(oStream, oFormat.m_nFormat);
    return oStream;
}

int GetTimeFormat(std::ios_base& oStream)
{
    return g_oTimeFormat.Get(oStream);
}

std::ostream& operator<<(std::ostream& oStream, const CZymTime& oTime)
{
    return oTime.Write(oStream);
}

std::istream& operator>>(std::istream& oStream, CZymTime& oTime)
{
    return oTime.Read(oStream);
}

std::string FormatTime(const CZymTime& oTime, int nFormat)
{
    std::ostringstream oStream;
    oStream << SetTimeFormat(nFormat) << oTime;
    return oStream.str();
}

std::string TimeToString(const CZymTime& oTime)
{
    return FormatTime(oTime, 0);
}

bool ParseTime(CZymTime& oTime, int nFormat, const std::string& sText)
{
    std::istringstream oStream(sText);
    oStream >> SetTimeFormat(nFormat);
    oTime.Read(oStream);
    // Success means the stream has no failbit; the time's own flag can still be false from
    // SetDate's range check.
    return !oStream.fail();
}

// ----------------------------------------------------------- digit readers

uint32_t ReadDigits(std::istream& oStream, unsigned int nMaxDigits, unsigned int* pnCount, bool bStrict)
{
    uint32_t nValue = 0;
    unsigned int nCount = 0;
    // Stops at nMaxDigits even if more digits follow: reading 2 digits from 2024 gives 20 and
    // leaves 24.
    while (nCount < nMaxDigits)
    {
        int nChar = oStream.peek();
        if (!IsDigit(nChar))
        {
            // Only strict reads fail when there are fewer digits than the maximum.
            if (bStrict)
                oStream.setstate(std::ios_base::failbit);
            break;
        }
        oStream.get();
        nValue = nValue * 10 + static_cast<uint32_t>(nChar - '0');
        ++nCount;
    }
    if (pnCount)
        *pnCount = nCount;
    return nValue;
}

void ExpectChar(std::istream& oStream, const char* pszChar, bool bStrict)
{
    // peek returns the character as unsigned, so the expected character is compared the same way.
    if (oStream.peek() == static_cast<unsigned char>(*pszChar))
        oStream.get();
    else if (bStrict)
        oStream.setstate(std::ios_base::failbit);
}

void SkipNonDigit(std::istream& oStream)
{
    int nChar = oStream.peek();
    if (nChar != std::char_traits<char>::eof() && !IsDigit(nChar))
        oStream.get();
}

// ------------------------------------------------------------ 64-bit text

std::ostream& WriteUInt64(std::ostream& oStream, uint64_t nValue)
{
    char acDigits[24];
    // Digits are written from the end of the buffer; its 24 places hold the 20 digits of the
    // largest 64-bit value.
    int nPos = sizeof(acDigits);
    do
    {
        acDigits[--nPos] = static_cast<char>('0' + nValue % 10);
        nValue /= 10;
    } while (nValue != 0);
    return oStream.write(acDigits + nPos, static_cast<std::streamsize>(sizeof(acDigits)) - nPos);
}

std::ostream& WriteInt64(std::ostream& oStream, int64_t nValue)
{
    if (nValue >= 0)
        return WriteUInt64(oStream, static_cast<uint64_t>(nValue));
    oStream << '-';
    // Negating in unsigned arithmetic also covers INT64_MIN, whose magnitude does not fit in
    // int64.
    return WriteUInt64(oStream, 0 - static_cast<uint64_t>(nValue));
}

namespace
{
// Skips to the first digit, or to an accepted sign followed by a digit, and
// takes the sign. False at the end of the text.
bool SkipToNumber(std::istream& oStream, const char* pszSigns, bool& bNegative)
{
    bNegative = false;
    for (;;)
    {
        int nChar = oStream.peek();
        if (nChar == std::char_traits<char>::eof())
            return false;
        if (IsDigit(nChar))
            return true;
        oStream.get();
        // pszSigns holds two characters; a sign not followed by a digit is skipped like any other
        // character. Example: x-7 skips x and reads -7.
        if (std::char_traits<char>::find(pszSigns, 2, static_cast<char>(nChar)) && IsDigit(oStream.peek()))
        {
            bNegative = nChar == '-';
            return true;
        }
    }
}

// The digits as a magnitude up to nLimit; false when the number passes it.
bool TakeMagnitude(std::istream& oStream, uint64_t nLimit, uint64_t& nMagnitude)
{
    bool bInRange = true;
    nMagnitude = 0;
    while (IsDigit(oStream.peek()))
    {
        uint64_t nDigit = static_cast<uint64_t>(oStream.get() - '0');
        // Checks nMagnitude * 10 + nDigit > nLimit without overflowing. Digits past the limit are
        // still consumed, so the whole number is skipped.
        if (nMagnitude > (nLimit - nDigit) / 10)
            bInRange = false;
        else
            nMagnitude = nMagnitude * 10 + nDigit;
    }
    return bInRange;
}

bool ReadMagnitude(std::istream& oStream, const char* pszSigns, uint64_t nLimit, uint64_t nNegativeLimit,
                   uint64_t& nMagnitude, bool& bNegative)
{
    if (!SkipToNumber(oStream, pszSigns, bNegative) ||
        !TakeMagnitude(oStream, bNegative ? nNegativeLimit : nLimit, nMagnitude))
    {
        // On failure the caller's output value is left untouched.
        oStream.setstate(std::ios_base::failbit);
        return false;
    }
    return true;
}
} // namespace

std::istream& ReadInt64(std::istream& oStream, int64_t& nValue)
{
    uint64_t nMagnitude = 0;
    bool bNegative = false;
    const uint64_t nMax = static_cast<uint64_t>(INT64_MAX);
    // The negative limit is one larger, so -9223372036854775808 is accepted and converts to
    // INT64_MIN.
    if (ReadMagnitude(oStream, "-+", nMax, nMax + 1, nMagnitude, bNegative))
        nValue = bNegative ? static_cast<int64_t>(0 - nMagnitude) : static_cast<int64_t>(nMagnitude);
    return oStream;
}

std::istream& ReadUInt64(std::istream& oStream, uint64_t& nValue)
{
    uint64_t nMagnitude = 0;
    bool bNegative = false;
    // Minus is not an accepted sign, so bNegative stays false and the negative limit is never
    // used.
    if (ReadMagnitude(oStream, "++", UINT64_MAX, 0, nMagnitude, bNegative))
        nValue = nMagnitude;
    return oStream;
}
