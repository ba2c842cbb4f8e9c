// Motorola S-records: the reader on one fixture file per case, the writer
// byte for byte, and round trips.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <vector>

#include "hexfilemotorola.h"
#include "hexfiletestdata.h"

namespace
{

TEST(HexfileMotorolaRead, LoadsEveryAcceptedCase)
{
    struct
    {
        const char* pszFile;
        std::vector<unsigned char> oBytes;
    } aCases[] = {
        {"s19_s1.s19", Sequence(16)}, // with S0 header and S9 end
        {"s19_crlf.s19", Sequence(16)},
        {"s19_s2_top.s19", AfterErased(0xFFFF0, Sequence(16))},
        {"s19_s3.s19", AfterErased(0x1000, {0xDE, 0xAD, 0xBE, 0xEF})}, // with S7 end
        {"s19_s5.s19", {5}},
        {"s19_blank_lines.s19", {7}},
    };
    for (const auto& oCase : aCases)
        ExpectLoads<CHexfileMotorola>(oCase.pszFile, oCase.oBytes);
}

TEST(HexfileMotorolaRead, RejectsEveryMalformedCase)
{
    struct
    {
        const char* pszFile;
        std::string sReason;
    } aCases[] = {
        {"s19_s1_checksum.s19", std::string(CHECKSUM_TEXT) + "S1130000000102030405060708090A0B0C0D0E0F00"},
        {"s19_s2_over.s19", LIMIT_TEXT},
        {"s19_s4.s19", std::string(TYPE_TEXT) + "S4030000FC"},
        {"s19_letter_type.s19", std::string(TYPE_TEXT) + "SX030000FC"},
        {"s19_seven.s19", std::string(FORMAT_TEXT) + "S103000"},
        {"s19_length.s19", std::string(LENGTH_TEXT) + "S1130000000102030405060708090A0B0C0D"},
        // A count too small for address and checksum must not read past them.
        {"s19_small_count.s19", std::string(FORMAT_TEXT) + "S1020000FD"},
        {"s19_comment.s19", std::string(FORMAT_TEXT) + "; comment"},
        {"s19_lower_mark.s19", std::string(FORMAT_TEXT) + "s1130000000102030405060708090a0b0c0d0e0f74"},
    };
    for (const auto& oCase : aCases)
        ExpectRejects<CHexfileMotorola>(oCase.pszFile, oCase.sReason);
}

TEST(HexfileMotorolaRead, ParseLineEdgeCases)
{
    CHexfileMotorola oImage;
    CByteMap oMap;
    // Address and checksum only: accepted, nothing stored.
    EXPECT_TRUE(oImage.ParseLine("S1030000FC", oMap));
    EXPECT_TRUE(oImage.ParseLine("S9030000FC", oMap));
    EXPECT_TRUE(oImage.ParseLine("S0030000FC", oMap));
    EXPECT_TRUE(oMap.IsEmpty());
    EXPECT_FALSE(oImage.ParseLine("S6030000FC", oMap));
    // An S3 address must not wrap round 4 GiB into the permitted range.
    EXPECT_FALSE(oImage.ParseLine("S307FFFFFFFF0102F9", oMap));
    EXPECT_EQ(LIMIT_TEXT, oImage.GetErrorText());
    EXPECT_TRUE(oMap.IsEmpty());
    // Lower-case digits read like upper-case ones; text after the record is ignored.
    EXPECT_TRUE(oImage.ParseLine("S1040010aa41 tail", oMap));
    CMemoryBlockList oBlocks;
    oMap.ToBlocks(oBlocks);
    ASSERT_EQ(1u, oBlocks.size());
    EXPECT_EQ(0x11u, oBlocks.front()->m_nLength);
    EXPECT_EQ(0xAA, oBlocks.front()->m_pData[0x10]);
}

TEST(HexfileMotorolaWrite, WritesRecordsByteForByte)
{
    CHexfileMotorola oEmpty;
    EXPECT_EQ("", Written(oEmpty));

    std::vector<unsigned char> oData = Sequence(20);
    CHexfileMotorola oSmall;
    oSmall.AddBlock(0, oData.data(), 20);
    EXPECT_EQ("S1130000000102030405060708090A0B0C0D0E0F74\r\n"
              "S107001010111213A2\r\n",
              Written(oSmall));

    CHexfileMotorola oS2;
    oS2.AddBlock(0x12340, "\x01", 1);
    EXPECT_EQ("S2050123400195\r\n", Written(oS2));

    CHexfileMotorola oS3;
    oS3.AddBlock(0x1000000, "\x01", 1);
    EXPECT_EQ("S3060100000001F7\r\n", Written(oS3));

    // The type follows each chunk's start: S1 up to 0xFFFF, S2 after.
    CHexfileMotorola oCrossing;
    std::vector<unsigned char> oCross(17, 0xEE);
    oCrossing.AddBlock(0xFFF0, oCross.data(), 17);
    EXPECT_EQ("S113FFF0EEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEE1D\r\n"
              "S205010000EE0B\r\n",
              Written(oCrossing));
}

TEST(HexfileMotorolaWrite, SaveThenLoadGivesTheSameBytes)
{
    std::mt19937 oRandom(11);
    std::vector<unsigned char> oFirst(100), oSecond(70000);
    for (auto& c : oFirst)
        c = static_cast<unsigned char>(oRandom());
    for (auto& c : oSecond)
        c = static_cast<unsigned char>(oRandom());
    CHexfileMotorola oImage;
    oImage.AddBlock(0x20, oFirst.data(), static_cast<uint32_t>(oFirst.size()));
    oImage.AddBlock(0xFFF8, oSecond.data(), static_cast<uint32_t>(oSecond.size())); // S1 and S2 records

    std::vector<unsigned char> oExpected(0xFFF8 + oSecond.size(), 0xFF);
    std::copy(oFirst.begin(), oFirst.end(), oExpected.begin() + 0x20);
    std::copy(oSecond.begin(), oSecond.end(), oExpected.begin() + 0xFFF8);
    ExpectSavedAndLoaded(oImage, oExpected);
}

} // namespace
