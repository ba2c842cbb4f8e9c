// Intel HEX: the reader on one fixture file per case, the writer byte for
// byte, and round trips.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <vector>

#include "hexfileintel.h"
#include "hexfiletestdata.h"

namespace
{

// Files that load: the single block from 0 must hold exactly these bytes.
TEST(HexfileIntelRead, LoadsEveryAcceptedCase)
{
    struct
    {
        const char* pszFile;
        std::vector<unsigned char> oBytes;
    } aCases[] = {
        {"intel_one_record.hex", Sequence(16)},
        {"intel_crlf.hex", Sequence(16)},
        {"intel_lowercase.hex", Sequence(16)},
        {"intel_gaps.hex", AfterErased(0x100, Sequence(16))},
        {"intel_override.hex", {0x11, 0x22, 0xAA, 0x44}},
        {"intel_linear_top.hex", AfterErased(0xFFFF0, Sequence(16))},
        {"intel_segment.hex", AfterErased(0x10010, {1, 2, 3, 4})},
        {"intel_after_end.hex", {1, 2, 0xFF, 0xFF, 9}},
        {"intel_blank_lines.hex", {7}},
        {"intel_trailing.hex", {7}},
    };
    for (const auto& oCase : aCases)
        ExpectLoads<CHexfileIntel>(oCase.pszFile, oCase.oBytes);
}

// Files that fail: the load's error text names the parser's text and, for
// a line's fault, the line itself.
TEST(HexfileIntelRead, RejectsEveryMalformedCase)
{
    struct
    {
        const char* pszFile;
        std::string sReason;
    } aCases[] = {
        {"intel_checksum.hex", std::string(CHECKSUM_TEXT) + ":10000000000102030405060708090A0B0C0D0E0F00"},
        {"intel_short.hex", std::string(FORMAT_TEXT) + ":00000001F"},
        {"intel_count_long.hex", std::string(FORMAT_TEXT) + ":10000000000102030405"},
        {"intel_letter.hex", std::string(FORMAT_TEXT) + "X1000000"},
        {"intel_type03.hex", std::string(TYPE_TEXT) + ":0400000300001234B3"},
        {"intel_type05.hex", std::string(TYPE_TEXT) + ":0400000500001234B1"},
        {"intel_linear_over.hex", LIMIT_TEXT},
        // The address must not wrap round 4 GiB into the permitted range.
        {"intel_linear_wrap.hex", LIMIT_TEXT},
        // An address record with more than its two value bytes.
        {"intel_address_count.hex", std::string(FORMAT_TEXT) + ":0400000400010000F7"},
        {"intel_fail_line3.hex", std::string(CHECKSUM_TEXT) + ":0102FF000300"},
    };
    for (const auto& oCase : aCases)
        ExpectRejects<CHexfileIntel>(oCase.pszFile, oCase.sReason);
}

TEST(HexfileIntelRead, ParseLineEdgeCases)
{
    CHexfileIntel oImage;
    CByteMap oMap;
    uint32_t nExtended = 0;
    // Blank lines of any white space are accepted.
    EXPECT_TRUE(oImage.ParseLine(" \t ", oMap, &nExtended));
    // A ':' line too short for a record is refused; so is a blank start that
    // hides text behind a NUL.
    EXPECT_FALSE(oImage.ParseLine(":  ", oMap, &nExtended));
    EXPECT_FALSE(oImage.ParseLine(std::string(" \0:0100000042BD", 15), oMap, &nExtended));
    // The address records set the extended address for what follows.
    EXPECT_TRUE(oImage.ParseLine(":020000040001F9", oMap, &nExtended));
    EXPECT_EQ(0x10000u, nExtended);
    EXPECT_TRUE(oImage.ParseLine(":020000021000EC", oMap, &nExtended));
    EXPECT_EQ(0x10000u, nExtended);
    // A record with too few characters for its count must be refused, not read past.
    EXPECT_FALSE(oImage.ParseLine(":02000004000", oMap, &nExtended));
    EXPECT_EQ(std::string(FORMAT_TEXT) + ":02000004000", oImage.GetErrorText());
    // An end record is no end of reading and needs no data.
    EXPECT_TRUE(oImage.ParseLine(":00000001FF", oMap, &nExtended));
    // Count 0 data records store nothing and are no limit case.
    nExtended = 0xFFFF0000;
    EXPECT_TRUE(oImage.ParseLine(":0000000000", oMap, &nExtended));
    EXPECT_TRUE(oMap.IsEmpty());
}

// A derived format sees every line through its own ParseLine and can hand
// lines on to this one.
class CCountingHexfile : public CHexfileIntel
{
public:
    int m_nLines = 0;
    bool ParseLine(const std::string& sLine, CByteMap& oMap, uint32_t* pExtendedAddress) override
    {
        ++m_nLines;
        if (sLine.rfind(";X", 0) == 0)
            return true;
        return CHexfileIntel::ParseLine(sLine, oMap, pExtendedAddress);
    }
};

TEST(HexfileIntelRead, ReadCallsTheOverriddenParseLine)
{
    CCountingHexfile oImage;
    std::istringstream oStream(";X meta\r\n:020000040000FA\r\n:0100000042BD\r\n:00000001FF\r\n");
    ASSERT_TRUE(oImage.Read(oStream)) << oImage.GetErrorText();
    EXPECT_EQ(4, oImage.m_nLines);
    ASSERT_EQ(1u, oImage.GetBlocks().size());
    EXPECT_EQ(0x42, oImage.GetBlocks().front()->m_pData[0]);
}

TEST(HexfileIntelWrite, WritesRecordsByteForByte)
{
    CHexfileIntel oEmpty;
    EXPECT_EQ(":00000001FF\r\n", Written(oEmpty));

    std::vector<unsigned char> oData = Sequence(20);
    CHexfileIntel oSmall;
    oSmall.AddBlock(0, oData.data(), 20);
    EXPECT_EQ(":10000000000102030405060708090A0B0C0D0E0F78\r\n"
              ":0400100010111213A6\r\n"
              ":00000001FF\r\n",
              Written(oSmall));

    CHexfileIntel oHigh;
    oHigh.AddBlock(0x10000, "\xAB", 1);
    EXPECT_EQ(":020000040001F9\r\n"
              ":01000000AB54\r\n"
              ":00000001FF\r\n",
              Written(oHigh));

    // One extended address record, before the second block only.
    CHexfileIntel oTwo;
    oTwo.AddBlock(0x0, "\x01", 1);
    oTwo.AddBlock(0x20000, "\x02", 1);
    EXPECT_EQ(":0100000001FE\r\n"
              ":020000040002F8\r\n"
              ":0100000002FD\r\n"
              ":00000001FF\r\n",
              Written(oTwo));

    // A chunk crossing 64 KiB stays one record; the upper part is that of its start.
    CHexfileIntel oCrossing;
    oCrossing.AddBlock(0xFFFE, "\x01\x02\x03", 3);
    EXPECT_EQ(":03FFFE00010203FA\r\n"
              ":00000001FF\r\n",
              Written(oCrossing));
}

TEST(HexfileIntelWrite, SaveThenLoadGivesTheSameBytes)
{
    std::mt19937 oRandom(7);
    std::vector<unsigned char> oFirst(1000), oSecond(70000);
    for (auto& c : oFirst)
        c = static_cast<unsigned char>(oRandom());
    for (auto& c : oSecond)
        c = static_cast<unsigned char>(oRandom());
    CHexfileIntel oImage;
    oImage.AddBlock(0x10, oFirst.data(), static_cast<uint32_t>(oFirst.size()));
    oImage.AddBlock(0xFFFE, oSecond.data(), static_cast<uint32_t>(oSecond.size())); // runs across 64 KiB

    std::vector<unsigned char> oExpected(0xFFFE + oSecond.size(), 0xFF);
    std::copy(oFirst.begin(), oFirst.end(), oExpected.begin() + 0x10);
    std::copy(oSecond.begin(), oSecond.end(), oExpected.begin() + 0xFFFE);
    ExpectSavedAndLoaded(oImage, oExpected);
}

} // namespace
