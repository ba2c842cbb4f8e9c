// A signed length of time in milliseconds, with arithmetic, comparisons and
// five text layouts that a stream selects with SetSpanFormat.
#ifndef ZYMTIMESPAN_H
#define ZYMTIMESPAN_H

#include <atomic>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

class CZymTimeSpan
{
public:
    static constexpr int64_t MS_PER_DAY = 86400000;
    static constexpr int64_t MS_PER_HOUR = 3600000;
    static constexpr int64_t MS_PER_MINUTE = 60000;
    static constexpr int64_t MS_PER_SECOND = 1000;

    CZymTimeSpan();
    CZymTimeSpan(int64_t nMs);
    CZymTimeSpan(int32_t nDays, uint32_t nHours, uint32_t nMinutes, uint32_t nSeconds, int32_t nMs);
    CZymTimeSpan(const CZymTimeSpan& oOther) = default;
    CZymTimeSpan& operator=(const CZymTimeSpan& oOther) = default;

    CZymTimeSpan& Set(int32_t nDays, uint32_t nHours, uint32_t nMinutes, uint32_t nSeconds, int32_t nMs);

    int64_t GetMs() const { return m_nValue; }
    int64_t GetDays() const;
    int64_t GetHours() const;
    int64_t GetMinutes() const;
    int64_t GetSeconds() const;

    // 0 whole days, 1 hours, 2 minutes, 3 seconds; toward zero.
    void TruncateTo(unsigned int nUnit);
    // Plain decimal milliseconds, whatever the stream formats.
    void ToString(std::string& sText) const;

    bool operator<(const CZymTimeSpan& oOther) const { return m_nValue < oOther.m_nValue; }
    bool operator>(const CZymTimeSpan& oOther) const { return m_nValue > oOther.m_nValue; }
    bool operator==(const CZymTimeSpan& oOther) const { return m_nValue == oOther.m_nValue; }
    bool operator!=(const CZymTimeSpan& oOther) const { return m_nValue != oOther.m_nValue; }
    bool operator>=(const CZymTimeSpan& oOther) const { return m_nValue >= oOther.m_nValue; }
    bool operator<=(const CZymTimeSpan& oOther) const { return m_nValue <= oOther.m_nValue; }

    // Sums, differences and products wrap in 64 bits.
    CZymTimeSpan operator+(const CZymTimeSpan& oOther) const;
    CZymTimeSpan operator-(const CZymTimeSpan& oOther) const;
    CZymTimeSpan& operator+=(const CZymTimeSpan& oOther);
    CZymTimeSpan& operator-=(const CZymTimeSpan& oOther);
    CZymTimeSpan operator*(int64_t nFactor) const;
    CZymTimeSpan& operator*=(int64_t nFactor);
    // A divisor of 0 leaves the span as it is.
    CZymTimeSpan operator/(int64_t nDivisor) const;
    CZymTimeSpan& operator/=(int64_t nDivisor);

    std::ostream& Write(std::ostream& oStream) const;
    std::istream& Read(std::istream& oStream);

private:
    int64_t m_nValue;
};

CZymTimeSpan operator*(int64_t nFactor, const CZymTimeSpan& oSpan);

// A format number kept in every stream's private word array; the word's
// index is allocated for the whole process on the first Set.
class CZymStreamFormat
{
public:
    explicit constexpr CZymStreamFormat(int nCount) : m_nIndex(-1), m_nCount(nCount) {}
    void Set(std::ios_base& oStream, int nFormat);
    // 0 when never set, -1 for a number outside 0 ... count - 1.
    int Get(std::ios_base& oStream) const;

private:
    std::atomic<int> m_nIndex;
    const int m_nCount;
};

// Manipulator: os << SetSpanFormat(3), is >> SetSpanFormat(3).
struct CZymSpanFormat
{
    int m_nFormat;
};
CZymSpanFormat SetSpanFormat(int nFormat);
std::ostream& operator<<(std::ostream& oStream, CZymSpanFormat oFormat);
std::istream& operator>>(std::istream& oStream, CZymSpanFormat oFormat);
// The stream's span format, 0 when none was set.
int GetSpanFormat(std::ios_base& oStream);

std::ostream& operator<<(std::ostream& oStream, const CZymTimeSpan& oSpan);
std::istream& operator>>(std::istream& oStream, CZymTimeSpan& oSpan);

std::string FormatSpan(const CZymTimeSpan& oSpan, int nFormat);
bool ParseSpan(CZymTimeSpan& oSpan, int nFormat, const std::string& sText);

#endif
