/*
 * CZymTimeSpan keeps a signed count of milliseconds and does its arithmetic in unsigned 64 bits,
 * so sums, differences and products wrap instead of overflowing. Text goes through Write and Read,
 * which pick one of five layouts from a per-stream word: SetSpanFormat stores it, and
 * GetSpanFormat reads it back through the shared CZymStreamFormat object. That object asks for its
 * ios_base slot on the first Set. FormatSpan and ParseSpan run these steps on string streams, and
 * Read uses the digit readers from zymtime.
 */
#include "zymtimespan.h"

#include <atomic>
#include <sstream>

#include "zymtime.h"

namespace
{
// Two's complement wrapping without signed overflow.
int64_t Wrap(uint64_t nValue)
{
    // The unsigned-to-signed conversion is modular (defined so from C++20), so for example 2^63
    // comes back as the smallest int64_t.
    return static_cast<int64_t>(nValue);
}

CZymStreamFormat g_oSpanFormat(5);

// The width only lasts for one output, so it is set right before the field, and Write has already
// set the fill to '0': 5 minutes writes ":05".
void WriteTwo(std::ostream& oStream, char cSeparator, uint64_t nValue)
{
    oStream << cSeparator;
    oStream.width(2);
    oStream << nValue;
}
} // namespace

CZymTimeSpan::CZymTimeSpan() : m_nValue(0)
{
}

CZymTimeSpan::CZymTimeSpan(int64_t nMs) : m_nValue(nMs)
{
}

CZymTimeSpan::CZymTimeSpan(int32_t nDays, uint32_t nHours, uint32_t nMinutes, uint32_t nSeconds, int32_t nMs)
    : m_nValue(0)
{
    Set(nDays, nHours, nMinutes, nSeconds, nMs);
}

CZymTimeSpan& CZymTimeSpan::Set(int32_t nDays, uint32_t nHours, uint32_t nMinutes, uint32_t nSeconds, int32_t nMs)
{
    // All products in 64 bits: no argument of 32 bits can overflow them.
    m_nValue = nDays * MS_PER_DAY + nHours * MS_PER_HOUR + nMinutes * MS_PER_MINUTE + nSeconds * MS_PER_SECOND + nMs;
    return *this;
}

int64_t CZymTimeSpan::GetDays() const
{
    // Division truncates toward zero, so -1 ms gives 0 days and -25 hours gives -1 day.
    return m_nValue / MS_PER_DAY;
}

int64_t CZymTimeSpan::GetHours() const
{
    return m_nValue / MS_PER_HOUR;
}

int64_t CZymTimeSpan::GetMinutes() const
{
    return m_nValue / MS_PER_MINUTE;
}

int64_t CZymTimeSpan::GetSeconds() const
{
    return m_nValue / MS_PER_SECOND;
}

void CZymTimeSpan::TruncateTo(unsigned int nUnit)
{
    // Unit 0 is a day, 1 an hour, 2 a minute and 3 a second. Truncation is toward zero, so with
    // unit 1, 90 minutes and -90 minutes become 60 and -60 minutes.
    static const int64_t s_anUnits[] = {MS_PER_DAY, MS_PER_HOUR, MS_PER_MINUTE, MS_PER_SECOND};
    if (nUnit < 4)
        m_nValue = m_nValue / s_anUnits[nUnit] * s_anUnits[nUnit];
}

void CZymTimeSpan::ToString(std::string& sText) const
{
    std::ostringstream oStream;
    // Always the plain decimal millisecond count, whatever format the stream has.
    WriteInt64(oStream, m_nValue);
    sText = oStream.str();
}

CZymTimeSpan CZymTimeSpan::operator+(const CZymTimeSpan& oOther) const
{
    // Unsigned addition has no undefined overflow, and Wrap turns the bits back into a signed
    // value.
    return CZymTimeSpan(Wrap(static_cast<uint64_t>(m_nValue) + static_cast<uint64_t>(oOther.m_nValue)));
}

CZymTimeSpan CZymTimeSpan::operator-(const CZymTimeSpan& oOther) const
{
    return CZymTimeSpan(Wrap(static_cast<uint64_t>(m_nValue) - static_cast<uint64_t>(oOther.m_nValue)));
}

CZymTimeSpan& CZymTimeSpan::operator+=(const CZymTimeSpan& oOther)
{
    return *this = *this + oOther;
}

CZymTimeSpan& CZymTimeSpan::operator-=(const CZymTimeSpan& oOther)
{
    return *this = *this - oOther;
}

CZymTimeSpan CZymTimeSpan::operator*(int64_t nFactor) const
{
    return CZymTimeSpan(Wrap(static_cast<uint64_t>(m_nValue) * static_cast<uint64_t>(nFactor)));
}

CZymTimeSpan& CZymTimeSpan::operator*=(int64_t nFactor)
{
    return *this = *this * nFactor;
}

CZymTimeSpan CZymTimeSpan::operator/(int64_t nDivisor) const
{
    // A zero divisor gives the span back unchanged rather than trapping.
    if (nDivisor == 0)
        return *this;
    // The smallest value divided by -1 does not fit: it wraps like a product.
    if (nDivisor == -1)
        return *this * -1;
    return CZymTimeSpan(m_nValue / nDivisor);
}

CZymTimeSpan& CZymTimeSpan::operator/=(int64_t nDivisor)
{
    return *this = *this / nDivisor;
}

std::ostream& CZymTimeSpan::Write(std::ostream& oStream) const
{
    int nFormat = GetSpanFormat(oStream);
    // The sign is written before the format check, so a negative span with an unknown format
    // writes "-Fehler ".
    if (m_nValue < 0)
        oStream << '-';
    // The magnitude as unsigned, so the smallest value writes right.
    uint64_t nAbs = m_nValue < 0 ? 0 - static_cast<uint64_t>(m_nValue) : static_cast<uint64_t>(m_nValue);
    // GetSpanFormat returns -1 for a stored word it does not accept, so that case ends up here.
    if (nFormat < 0 || nFormat > 4)
        return oStream << "Fehler ";
    if (nFormat == 0)
        return WriteUInt64(oStream, nAbs);
    // Formats 1 to 3 write total hours with no padding, so 3,723,045 ms writes "1:02" in format 1,
    // "1:02:03" in format 2 and "1:02:03.045" in format 3.
    uint64_t nHours = nAbs / MS_PER_HOUR;
    // The stream still has this fill after the call returns.
    oStream.fill('0');
    if (nFormat == 4)
    {
        // In format 4, 90,061,000 ms writes "1#01:01:01": days, then the hours that remain after
        // whole days, padded to two digits.
        oStream << nAbs / MS_PER_DAY << '#';
        oStream.width(2);
        nHours %= 24;
    }
    oStream << nHours;
    WriteTwo(oStream, ':', nAbs / MS_PER_MINUTE % 60);
    if (nFormat == 1)
        return oStream;
    WriteTwo(oStream, ':', nAbs / MS_PER_SECOND % 60);
    if (nFormat == 3)
    {
        oStream << '.';
        oStream.width(3);
        oStream << nAbs % MS_PER_SECOND;
    }
    return oStream;
}

std::istream& CZymTimeSpan::Read(std::istream& oStream)
{
    int nFormat = GetSpanFormat(oStream);
    // Cleared first, so a failed read or an unknown format leaves zero.
    m_nValue = 0;
    if (nFormat == 0)
    {
        long long nValue = 0;
        if (oStream >> nValue)
            m_nValue = nValue;
        return oStream;
    }
    // An unknown format returns without reading and sets no error state.
    if (nFormat < 0 || nFormat > 4)
        return oStream;
    uint32_t nDays = 0;
    if (nFormat == 4)
    {
        // Days may have up to four digits, hours, minutes and seconds up to two, and milliseconds
        // up to three.
        nDays = ReadDigits(oStream, 4, nullptr, false);
        ExpectChar(oStream, "#", true);
    }
    uint32_t nHours = ReadDigits(oStream, 2, nullptr, false);
    ExpectChar(oStream, ":", true);
    uint32_t nMinutes = ReadDigits(oStream, 2, nullptr, false);
    uint32_t nSeconds = 0;
    uint32_t nMs = 0;
    if (nFormat != 1)
    {
        ExpectChar(oStream, ":", true);
        nSeconds = ReadDigits(oStream, 2, nullptr, false);
    }
    if (nFormat == 3)
    {
        ExpectChar(oStream, ".", true);
        nMs = ReadDigits(oStream, 3, nullptr, false);
    }
    Set(static_cast<int32_t>(nDays), nHours, nMinutes, nSeconds, static_cast<int32_t>(nMs));
    return oStream;
}

CZymTimeSpan operator*(int64_t nFactor, const CZymTimeSpan& oSpan)
{
    return oSpan * nFactor;
}

CZymSpanFormat SetSpanFormat(int nFormat)
{
    return CZymSpanFormat{nFormat};
}

std::ostream& operator<<(std::ostream& oStream, CZymSpanFormat oFormat)
{
    g_oSpanFormat.Set(oStream, oFormat.m_nFormat);
    return oStream;
}

std::istream& operator>>(std::istream& oStream, CZymSpanFormat oFormat)
{
    g_oSpanFormat.Set(oStream, oFormat.m_nFormat);
    return oStream;
}

int GetSpanFormat(std::ios_base& oStream)
{
    return g_oSpanFormat.Get(oStream);
}

void CZymStreamFormat::Set(std::ios_base& oStream, int nFormat)
{
    int nIndex = m_nIndex.load();
    if (nIndex < 0)
    {
        // Two threads may race here; the loser uses the winner's index.
        int nNew = std::ios_base::xalloc();
        // On failure, compare_exchange_strong writes the stored index into nIndex.
        nIndex = m_nIndex.compare_exchange_strong(nIndex, nNew) ? nNew : nIndex;
    }
    oStream.iword(nIndex) = nFormat;
}

int CZymStreamFormat::Get(std::ios_base& oStream) const
{
    int nIndex = m_nIndex.load();
    // Until the first Set, no slot exists, so every stream reports format 0.
    if (nIndex < 0)
        return 0;
    long nFormat = oStream.iword(nIndex);
    // A stream that never set the word reads 0 from iword.
    return nFormat < 0 || nFormat >= m_nCount ? -1 : static_cast<int>(nFormat);
}

std::ostream& operator<<(std::ostream& oStream, const CZymTimeSpan& oSpan)
{
    return oSpan.Write(oStream);
}

std::istream& operator>>(std::istream& oStream, CZymTimeSpan& oSpan)
{
    return oSpan.Read(oStream);
}

std::string FormatSpan(const CZymTimeSpan& oSpan, int nFormat)
{
    std::ostringstream oStream;
    // The manipulator sets the format on the new stream before the span is written.
    oStream << SetSpanFormat(nFormat) << oSpan;
    return oStream.str();
}

bool ParseSpan(CZymTimeSpan& oSpan, int nFormat, const std::string& sText)
{
    std::istringstream oStream(sText);
    oStream >> SetSpanFormat(nFormat) >> oSpan;
    // Any step that sets failbit makes the parse report false.
    return !oStream.fail();
}
