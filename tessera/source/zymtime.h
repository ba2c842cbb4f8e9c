// Time points in milliseconds since 1 January of year 0 (proleptic Gregorian
// calendar), local times with a whole-hour zone offset, the calendar helpers,
// the ten text layouts a stream selects with SetTimeFormat, and the stream
// digit readers the span reader shares.
#ifndef ZYMTIME_H
#define ZYMTIME_H

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "zymtimespan.h"

struct CZymTimeZoneInfo;

class CZymTime
{
public:
    CZymTime();
    CZymTime(int64_t nMs);
    CZymTime(uint32_t nDay, uint32_t nMonth, int32_t nYear, uint32_t nHour, uint32_t nMinute,
             uint32_t nSecond, uint32_t nMs);
    CZymTime(const std::string& sText, int nFormat);
    CZymTime(const CZymTime& oOther);
    CZymTime& operator=(const CZymTime& oOther);

    virtual ~CZymTime();
    virtual std::istream& Read(std::istream& oStream);
    virtual std::ostream& Write(std::ostream& oStream) const;
    virtual int64_t GetMs() const;
    virtual void SetMs(int64_t nMs);

    CZymTime& SetDate(uint32_t nDay, uint32_t nMonth, int32_t nYear, uint32_t nHour, uint32_t nMinute,
                      uint32_t nSecond, uint32_t nMs);
    void SetUnixTime(int64_t nSeconds);
    void SetText(const std::string& sText, int nFormat);

    void GetDate(int& nYear, int& nMonth, int& nDay) const;
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetMillisecond() const;
    int GetMonthIndex() const;
    // 0 Monday ... 6 Sunday.
    int GetWeekday() const;

    // 1 year, 2 month, 3 day, 4 hour, 5 minute, 6 second; others change nothing.
    void TruncateTo(unsigned int nUnit);
    void Add(uint32_t nDays, uint32_t nHours, uint32_t nMinutes, uint32_t nSeconds, uint32_t nMs);
    void Subtract(uint32_t nDays, uint32_t nHours, uint32_t nMinutes, uint32_t nSeconds, uint32_t nMs);

    bool IsValid() const { return m_bValid; }

    std::string ToString(int nFormat) const;

    CZymTime operator+(const CZymTimeSpan& oSpan) const;
    CZymTime operator-(const CZymTimeSpan& oSpan) const;
    CZymTime& operator+=(const CZymTimeSpan& oSpan);
    CZymTime& operator-=(const CZymTimeSpan& oSpan);

    // These compare the stored values.
    bool operator==(const CZymTime& oOther) const { return m_oValue == oOther.m_oValue; }
    bool operator!=(const CZymTime& oOther) const { return m_oValue != oOther.m_oValue; }
    bool operator<(const CZymTime& oOther) const { return m_oValue < oOther.m_oValue; }
    bool operator<=(const CZymTime& oOther) const { return m_oValue <= oOther.m_oValue; }
    bool operator>(const CZymTime& oOther) const { return m_oValue > oOther.m_oValue; }
    bool operator>=(const CZymTime& oOther) const { return m_oValue >= oOther.m_oValue; }

protected:
    CZymTimeSpan m_oValue;
    bool m_bValid;

private:
    void AddSigned(int64_t nDelta);
    void WriteLayout(std::ostream& oStream, int nFormat) const;
    void WriteRfcLike(std::ostream& oStream) const;
};

// Stores UTC; GetMs and SetMs work on the local value (UTC + offset hours).
class CZymLocalTime : public CZymTime
{
public:
    CZymLocalTime(int32_t nOffset = 0);
    CZymLocalTime(uint32_t nDay, uint32_t nMonth, int32_t nYear, uint32_t nHour, uint32_t nMinute,
                  uint32_t nSecond, uint32_t nMs, int32_t nOffset);
    CZymLocalTime(const std::string& sText, int nFormat, int32_t nOffset);
    CZymLocalTime(const CZymLocalTime& oOther);
    CZymLocalTime& operator=(const CZymLocalTime& oOther);

    ~CZymLocalTime() override;
    int64_t GetMs() const override;
    void SetMs(int64_t nMs) override;

    void SetTimezone(int32_t nOffset) { m_nOffset = nOffset; }
    int32_t GetTimezone() const { return m_nOffset; }
    int32_t UseLocalTimezone();
    void ChangeTimezone(int32_t nOffset);

    // The result has offset 0 and the local value of this time moved by the span.
    CZymLocalTime operator+(const CZymTimeSpan& oSpan) const;
    CZymLocalTime operator-(const CZymTimeSpan& oSpan) const;
    CZymLocalTime& operator+=(const CZymTimeSpan& oSpan);
    CZymLocalTime& operator-=(const CZymTimeSpan& oSpan);

    // These compare local values (a plain time by its value).
    bool operator==(const CZymTime& oOther) const { return GetMs() == oOther.GetMs(); }
    bool operator!=(const CZymTime& oOther) const { return GetMs() != oOther.GetMs(); }
    bool operator<(const CZymTime& oOther) const { return GetMs() < oOther.GetMs(); }
    bool operator<=(const CZymTime& oOther) const { return GetMs() <= oOther.GetMs(); }
    bool operator>(const CZymTime& oOther) const { return GetMs() > oOther.GetMs(); }
    bool operator>=(const CZymTime& oOther) const { return GetMs() >= oOther.GetMs(); }

private:
    int32_t m_nOffset;
};

CZymTimeSpan operator-(const CZymTime& oLeft, const CZymTime& oRight);

CZymTime UtcNow();
CZymLocalTime LocalNow();
// The current local offset in whole hours (toward zero).
int GetLocalTimezone();
// The same rule over a given zone and local wall-clock time; no system calls.
int GetLocalTimezone(const CZymTimeZoneInfo& oZone, const CZymTime& oLocalNow);
// The offset at a UTC second over a given zone: the C library's wall clock
// there, then the zone's rule (or the library's own offset for a zone left
// to it).
int GetLocalTimezoneAt(const CZymTimeZoneInfo& oZone, int64_t nSeconds, uint32_t nMs = 0);

int64_t DayNumber(int32_t nYear, uint32_t nMonth, uint32_t nDay);
int32_t LeapDaysBefore(int32_t nYear);
bool IsLeapYear(int32_t nYear);
// 0 for a month outside 1 ... 12.
uint32_t DaysInMonth(int32_t nYear, uint32_t nMonth);
// Day of the n-th weekday (0 Monday) in the month; n = 5 is the last one.
// 0 when month or weekday is out of range.
uint32_t FindWeekdayInMonth(uint32_t nMonth, int32_t nYear, uint32_t nWeekday, uint32_t nN);

// Manipulator: os << SetTimeFormat(2), is >> SetTimeFormat(2).
struct CZymTimeFormat
{
    int m_nFormat;
};
CZymTimeFormat SetTimeFormat(int nFormat);
std::ostream& operator<<(std::ostream& oStream, CZymTimeFormat oFormat);
std::istream& operator>>(std::istream& oStream, CZymTimeFormat oFormat);
// The stream's time format, 0 when none was set.
int GetTimeFormat(std::ios_base& oStream);

std::ostream& operator<<(std::ostream& oStream, const CZymTime& oTime);
std::istream& operator>>(std::istream& oStream, CZymTime& oTime);

std::string FormatTime(const CZymTime& oTime, int nFormat);
std::string TimeToString(const CZymTime& oTime);
bool ParseTime(CZymTime& oTime, int nFormat, const std::string& sText);

// Digit readers shared with the span reader.
uint32_t ReadDigits(std::istream& oStream, unsigned int nMaxDigits, unsigned int* pnCount, bool bStrict);
void ExpectChar(std::istream& oStream, const char* pszChar, bool bStrict);
void SkipNonDigit(std::istream& oStream);

// Decimal 64-bit text. Named functions, since a free operator<< / operator>>
// for int64_t would be ambiguous with the stream's own members. The readers
// skip to the first number, fail the stream on overflow and then leave the
// destination as it was.
std::ostream& WriteInt64(std::ostream& oStream, int64_t nValue);
std::ostream& WriteUInt64(std::ostream& oStream, uint64_t nValue);
std::istream& ReadInt64(std::istream& oStream, int64_t& nValue);
std::istream& ReadUInt64(std::istream& oStream, uint64_t& nValue);

#endif
