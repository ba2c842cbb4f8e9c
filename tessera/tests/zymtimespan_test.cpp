/*
 * Tests CZymTimeSpan, a signed 64-bit count of milliseconds, through construction, accessors,
 * truncation, arithmetic and its text formats. Spans go through FormatSpan and ParseSpan, or
 * through streams whose format SetSpanFormat sets. Format 0 is raw milliseconds, 1 is h:mm, 2 is
 * h:mm:ss, 3 is h:mm:ss.mmm and 4 is d#hh:mm:ss. The reading cases start from a span of 77, so
 * each shows what a failed read leaves behind.
 */
#include "zymtimespan.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>

namespace
{
// Both constants are in milliseconds, the unit that GetMs returns.
const int64_t HOUR = 3600000;
const int64_t MINUTE = 60000;
} // namespace

TEST(ZymTimeSpan, ConstructionAndAccess)
{
    EXPECT_EQ(0, CZymTimeSpan().GetMs());
    EXPECT_EQ(5400000, CZymTimeSpan(0, 0, 90, 0, 0).GetMs()); // components need not be normalised
    EXPECT_EQ(86400000 + 2 * HOUR + 3 * MINUTE + 4000 + 5, CZymTimeSpan(1, 2, 3, 4, 5).GetMs());
    // Each component keeps its own sign, so one day is subtracted and then one more millisecond:
    // -86400001.
    EXPECT_EQ(-86400000 - 1, CZymTimeSpan(-1, 0, 0, 0, -1).GetMs());
    // Beyond the 32-bit products: formed in 64 bits.
    EXPECT_EQ(int64_t(5000) * HOUR + int64_t(100000) * MINUTE + int64_t(5000000) * 1000,
              CZymTimeSpan().Set(0, 5000, 100000, 5000000, 0).GetMs());

    CZymTimeSpan o26Hours(26 * HOUR);
    // Each accessor returns the whole span in that unit, not a remainder: 26 hours gives 1 day but
    // 26 hours.
    EXPECT_EQ(1, o26Hours.GetDays());
    EXPECT_EQ(26, o26Hours.GetHours());
    EXPECT_EQ(26 * 60, o26Hours.GetMinutes());
    EXPECT_EQ(26 * 3600, o26Hours.GetSeconds());
    EXPECT_EQ(1, CZymTimeSpan(90000).GetMinutes());
    // Accessors truncate toward zero, so -1.5 minutes gives -1, not -2.
    EXPECT_EQ(-1, CZymTimeSpan(-90000).GetMinutes());

    std::string sText;
    CZymTimeSpan(-5400000).ToString(sText);
    EXPECT_EQ("-5400000", sText);
    CZymTimeSpan(INT64_MIN).ToString(sText);
    EXPECT_EQ("-9223372036854775808", sText);
}

TEST(ZymTimeSpan, TruncateTo)
{
    struct
    {
        int64_t nValue;
        unsigned int nUnit;
        int64_t nExpected;
    } aCases[] = {
        {-90 * MINUTE, 1, -60 * MINUTE}, {90 * MINUTE, 1, 60 * MINUTE}, {26 * HOUR + 5, 0, 24 * HOUR},
        {61500, 2, 60000},               {1999, 3, 1000},               {-1999, 3, -1000},
        {-90 * MINUTE, 7, -90 * MINUTE},
    };
    for (const auto& o : aCases)
    {
        CZymTimeSpan oSpan(o.nValue);
        oSpan.TruncateTo(o.nUnit);
        EXPECT_EQ(o.nExpected, oSpan.GetMs()) << o.nValue << " unit " << o.nUnit;
    }
}

TEST(ZymTimeSpan, ArithmeticAndComparisons)
{
    CZymTimeSpan oSpan(-90 * MINUTE);
    EXPECT_EQ(-45 * MINUTE, (oSpan / 2).GetMs());
    // Dividing by zero returns the span unchanged.
    EXPECT_EQ(-90 * MINUTE, (oSpan / 0).GetMs());
    EXPECT_EQ(90 * MINUTE, (oSpan / -1).GetMs());
    EXPECT_EQ(-180 * MINUTE, (oSpan * 2).GetMs());
    EXPECT_EQ(-180 * MINUTE, (2 * oSpan).GetMs());
    EXPECT_EQ(-80 * MINUTE, (oSpan + CZymTimeSpan(10 * MINUTE)).GetMs());
    EXPECT_EQ(-100 * MINUTE, (oSpan - CZymTimeSpan(10 * MINUTE)).GetMs());
    CZymTimeSpan oChanged(oSpan);
    (oChanged += CZymTimeSpan(90 * MINUTE)) -= CZymTimeSpan(1);
    EXPECT_EQ(-1, oChanged.GetMs());
    (oChanged *= 6) /= 4;
    // -1 * 6 is -6, and -6 / 4 is -1.5, which truncates toward zero to -1.
    EXPECT_EQ(-1, oChanged.GetMs());
    oChanged /= 0;
    EXPECT_EQ(-1, oChanged.GetMs());

    // The smallest value: no crash, results wrap like every product.
    CZymTimeSpan oMin(INT64_MIN);
    // INT64_MIN / -1 gives INT64_MIN instead of trapping.
    EXPECT_EQ(INT64_MIN, (oMin / -1).GetMs());
    EXPECT_EQ(INT64_MIN, (oMin * -1).GetMs());
    EXPECT_EQ(INT64_MAX, (oMin - CZymTimeSpan(1)).GetMs());
    EXPECT_EQ(INT64_MIN / 2, (oMin / 2).GetMs());

    CZymTimeSpan oNeg(-1), oZero(0), oPos(1);
    EXPECT_TRUE(oNeg < oZero && oZero < oPos && oPos > oNeg && oNeg <= oNeg && oPos >= oZero);
    EXPECT_TRUE(oZero == CZymTimeSpan() && oZero != oPos);
    EXPECT_FALSE(oPos < oNeg || oZero > oPos);
}

TEST(ZymTimeSpan, EveryFormatWritten)
{
    struct
    {
        int64_t nValue;
        int nFormat;
        const char* pszText;
    } aCases[] = {
        {3723004, 0, "3723004"},
        {3723004, 1, "1:02"},
        {3723004, 2, "1:02:03"},
        {3723004, 3, "1:02:03.004"},
        {3723004, 4, "0#01:02:03"},
        {0, 3, "0:00:00.000"},
        {26 * HOUR, 2, "26:00:00"},
        {26 * HOUR, 4, "1#02:00:00"},
        {123 * HOUR + 59 * MINUTE, 1, "123:59"},
        {-90 * MINUTE, 1, "-1:30"},
        {-90 * MINUTE, 0, "-5400000"},
        {-30 * MINUTE, 1, "-0:30"},
        {3723004, 7, "Fehler "},
        {-1, 7, "-Fehler "},
        {3723004, -1, "Fehler "},
        {INT64_MIN, 0, "-9223372036854775808"},
        {INT64_MIN, 4, "-106751991167#07:12:55"},
    };
    for (const auto& o : aCases)
        EXPECT_EQ(o.pszText, FormatSpan(CZymTimeSpan(o.nValue), o.nFormat)) << o.nValue << " in " << o.nFormat;

    std::ostringstream oDefault;
    oDefault << CZymTimeSpan(42);
    EXPECT_EQ("42", oDefault.str());
    std::ostringstream oFill;
    oFill << SetSpanFormat(2) << CZymTimeSpan(3723004);
    // SetSpanFormat(2) leaves '0' as the stream's fill character.
    EXPECT_EQ('0', oFill.fill());
}

TEST(ZymTimeSpan, EveryFormatRead)
{
    struct
    {
        int nFormat;
        const char* pszText;
        bool bOk;
        int64_t nValue;
    } aCases[] = {
        {0, "3723004", true, 3723004},
        {0, "  -5400000", true, -5400000},
        {0, "x", false, 0},
        {0, "99999999999999999999", false, 0},
        {1, "1:5", true, HOUR + 5 * MINUTE},
        {1, "1-05", false, HOUR},
        {1, "-1:30", false, 0},
        {2, "1:02:03", true, 3723000},
        {2, "1:02", false, 3720000},
        {3, "1:02:03.004", true, 3723004},
        {3, "1:02:03.4", true, 3723004},
        {3, "::.", true, 0},
        {4, "100#23:59:59", true, 100 * 86400000LL + 23 * HOUR + 59 * MINUTE + 59000},
        {4, "-1#00:00:00", false, 0},
        {9, "anything", true, 0},
        {-3, "12", true, 0},
    };
    for (const auto& o : aCases)
    {
        CZymTimeSpan oSpan(77);
        EXPECT_EQ(o.bOk, ParseSpan(oSpan, o.nFormat, o.pszText)) << o.pszText << " in " << o.nFormat;
        EXPECT_EQ(o.nValue, oSpan.GetMs()) << o.pszText << " in " << o.nFormat;
    }
}

TEST(ZymTimeSpan, FormatsReadBackWhatTheyWrite)
{
    // INT64_MIN is only checked for its sign. The round trip below starts at INT64_MIN + 1.
    EXPECT_EQ(0, FormatSpan(CZymTimeSpan(INT64_MIN), 0).compare(0, 1, "-"));
    for (int64_t nValue : {int64_t(-5400000), int64_t(0), INT64_MAX, INT64_MIN + 1})
    {
        CZymTimeSpan oRead;
        ASSERT_TRUE(ParseSpan(oRead, 0, FormatSpan(CZymTimeSpan(nValue), 0)));
        EXPECT_EQ(nValue, oRead.GetMs());
    }
    // Format 3 below 100 hours, format 4 in whole seconds below 10000 days,
    // sampled with steps that hit every field's carry.
    for (int64_t nValue = 0; nValue < 100 * HOUR; nValue += 999983)
    {
        CZymTimeSpan oRead;
        ASSERT_TRUE(ParseSpan(oRead, 3, FormatSpan(CZymTimeSpan(nValue), 3)));
        ASSERT_EQ(nValue, oRead.GetMs());
    }
    for (int64_t nSeconds = 0; nSeconds < 10000LL * 86400; nSeconds += 86399 * 7 + 3599)
    {
        CZymTimeSpan oRead;
        ASSERT_TRUE(ParseSpan(oRead, 4, FormatSpan(CZymTimeSpan(nSeconds * 1000), 4)));
        ASSERT_EQ(nSeconds * 1000, oRead.GetMs());
    }
    CZymTimeSpan oEdge;
    // The last whole second below 10000 days, written as 9999#23:59:59.
    ASSERT_TRUE(ParseSpan(oEdge, 4, FormatSpan(CZymTimeSpan(10000LL * 86400000 - 1000), 4)));
    EXPECT_EQ(10000LL * 86400000 - 1000, oEdge.GetMs());
}

TEST(ZymTimeSpan, StreamsKeepTheirOwnFormat)
{
    std::ostringstream oA, oB;
    oA << SetSpanFormat(1);
    oA << CZymTimeSpan(HOUR) << ' ' << CZymTimeSpan(2 * HOUR);
    oB << CZymTimeSpan(HOUR);
    // The format belongs to the stream and stays in effect until it is changed: oB keeps format 0.
    EXPECT_EQ("1:00 2:00", oA.str());
    EXPECT_EQ("3600000", oB.str());
    EXPECT_EQ(1, GetSpanFormat(oA));
    EXPECT_EQ(0, GetSpanFormat(oB));

    std::istringstream oIn("1:00 2:30");
    CZymTimeSpan oFirst, oSecond;
    oIn >> SetSpanFormat(1) >> oFirst;
    // The format set on oIn still applies to the second read. std::ws consumes the space between
    // the two values.
    oIn >> std::ws >> oSecond;
    EXPECT_EQ(HOUR, oFirst.GetMs());
    EXPECT_EQ(2 * HOUR + 30 * MINUTE, oSecond.GetMs());
}
