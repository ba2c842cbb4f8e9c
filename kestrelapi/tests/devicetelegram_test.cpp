/*
 * Unit tests pin down the device telegram wire format: a little-endian 2-byte length counting the
 * bytes after it, then command, id, data and a one-byte checksum. They cover building, parsing and
 * writing back, the block sizes Parse accepts, what a failed parse leaves behind, the confirmation
 * bit, and the ToBytes and FromBytes helpers.
 */
#include "devicetelegram.h"
#include "kestrelerrors.h"

#include <gtest/gtest.h>

#include "apitesthelpers.h"

namespace
{
// Traced by ParsesWhatItBuilds: length 07 00 (seven bytes follow), command E4 00, id 03 00, data
// 05 00, checksum E2, nine bytes in all.
const std::string kReadPage5 = Bytes({0x07, 0x00, 0xE4, 0x00, 0x03, 0x00, 0x05, 0x00, 0xE2});
}

TEST(DeviceTelegram, EmptyTelegramIsSevenBytes)
{
    CDeviceTelegram oTelegram;
    // Length 5 followed by zero command, id and checksum; IsChecksumValid accepts that zero
    // checksum for an empty telegram.
    EXPECT_EQ(oTelegram.Serialize(), std::string(1, 0x05) + std::string(6, '\0'));
    EXPECT_TRUE(oTelegram.IsLengthValid());
    EXPECT_TRUE(oTelegram.IsChecksumValid());
}

TEST(DeviceTelegram, BuildsWireBytes)
{
    const std::string sData = Bytes({0x05, 0x00});
    CDeviceTelegram oTelegram(0x00E4, 3, sData.data(), sData.size());
    EXPECT_EQ(oTelegram.Serialize(), kReadPage5);
    EXPECT_EQ(oTelegram.GetChecksum(), 0xE2);
    // 0x00E4 has bit 15 clear, so a built request is not a confirmation.
    EXPECT_FALSE(oTelegram.IsConfirmation());
}

TEST(DeviceTelegram, ParsesWhatItBuilds)
{
    CDeviceTelegram oTelegram;
    ASSERT_TRUE(oTelegram.Parse(kReadPage5.data(), kReadPage5.size()));
    EXPECT_EQ(oTelegram.GetCommand(), 0x00E4);
    EXPECT_EQ(oTelegram.GetId(), 3);
    EXPECT_EQ(oTelegram.GetData(), Bytes({0x05, 0x00}));
    EXPECT_EQ(oTelegram.GetChecksum(), 0xE2);
    EXPECT_TRUE(oTelegram.IsChecksumValid());
    EXPECT_EQ(oTelegram.Serialize(), kReadPage5);
}

TEST(DeviceTelegram, WrongChecksumStillParsesButIsDetected)
{
    std::string sBlock = kReadPage5;
    // Only the checksum byte is changed, so Parse still succeeds and GetChecksum reports the
    // received byte, not a computed one.
    sBlock.back() = 0x11;
    CDeviceTelegram oTelegram;
    EXPECT_TRUE(oTelegram.Parse(sBlock.data(), sBlock.size()));
    EXPECT_FALSE(oTelegram.IsChecksumValid());
    EXPECT_EQ(oTelegram.GetChecksum(), 0x11);
}

TEST(DeviceTelegram, LengthFieldMustAgreeWithBlock)
{
    std::string sBlock = kReadPage5;
    // A length of 6 announces 8 bytes but the block has 9; Parse fails yet keeps the fields read
    // from the block, unlike the size failures in BlockSizeLimits.
    sBlock[0] = 6;
    CDeviceTelegram oTelegram;
    EXPECT_FALSE(oTelegram.Parse(sBlock.data(), sBlock.size()));
    EXPECT_EQ(oTelegram.GetCommand(), 0x00E4);
    EXPECT_EQ(oTelegram.GetId(), 3);
    EXPECT_EQ(oTelegram.GetData().size(), 2u);
}

TEST(DeviceTelegram, BlockSizeLimits)
{
    const std::string sData = Bytes({0x05, 0x00});
    // Every block under 7 bytes or over the limit is refused; 65537 is the largest frame a 2-byte
    // length can announce.
    for (size_t nSize : {size_t(0), size_t(4), size_t(5), size_t(6), DEVICE_TELEGRAM_MAX_SIZE + 1, size_t(65537)})
    {
        std::string sBlock(nSize, '\x01');
        CDeviceTelegram oTelegram(0x1234, 9, sData.data(), sData.size());
        EXPECT_FALSE(oTelegram.Parse(sBlock.data(), sBlock.size())) << nSize;
        // After a size failure the telegram is reset to the default empty one, whatever it held
        // before.
        EXPECT_EQ(oTelegram.Serialize(), CDeviceTelegram().Serialize()) << nSize;
    }
    CDeviceTelegram oNoData;
    // Seven bytes and no data: command 0x8001 has bit 15 set, so it is a confirmation; id 7.
    const std::string sSeven = Bytes({0x05, 0x00, 0x01, 0x80, 0x07, 0x00, 0x86});
    EXPECT_TRUE(oNoData.Parse(sSeven.data(), sSeven.size()));
    EXPECT_TRUE(oNoData.GetData().empty());
    EXPECT_TRUE(oNoData.IsConfirmation());
    EXPECT_TRUE(oNoData.IsChecksumValid());

    // The largest telegram a block may hold parses; its size is the limit.
    CDeviceTelegram oLargest(0x00E2, 1, std::string(DEVICE_TELEGRAM_MAX_DATA, 'x').data(), DEVICE_TELEGRAM_MAX_DATA);
    const std::string sLargest = oLargest.Serialize();
    ASSERT_EQ(sLargest.size(), DEVICE_TELEGRAM_MAX_SIZE);
    EXPECT_TRUE(CDeviceTelegram().Parse(sLargest.data(), sLargest.size()));
}

TEST(DeviceTelegram, OversizedDataIsRefused)
{
    const std::string sData(DEVICE_TELEGRAM_MAX_DATA + 1, 'x');
    CDeviceTelegram oTelegram(0x00E2, 4, "ab", 2);
    // Oversized data is refused and resets the telegram, the same as a failed parse.
    EXPECT_EQ(oTelegram.Set(0x00E2, 4, sData.data(), sData.size()), ERR_INVALID_PARAMETER);
    EXPECT_EQ(oTelegram.Serialize(), CDeviceTelegram().Serialize());
    // 65535 - 5 bytes would wrap the length field to a small value.
    const std::string sWrap(65531, 'y');
    EXPECT_EQ(oTelegram.Set(1, 1, sWrap.data(), sWrap.size()), ERR_INVALID_PARAMETER);
    // A null pointer with a nonzero size returns 0 and stores no data.
    EXPECT_EQ(oTelegram.Set(1, 1, nullptr, 100), 0);
    EXPECT_TRUE(oTelegram.GetData().empty());
}

TEST(DeviceTelegram, ConfirmationBit)
{
    for (unsigned n : {0x0000u, 0x00E4u, 0x7FFFu})
        EXPECT_FALSE(CDeviceTelegram(static_cast<uint16_t>(n), 0, nullptr, 0).IsConfirmation()) << n;
    for (unsigned n : {0x8000u, 0x80E4u, 0xFFFFu})
        EXPECT_TRUE(CDeviceTelegram(static_cast<uint16_t>(n), 0, nullptr, 0).IsConfirmation()) << n;
}

TEST(DeviceTelegram, ZeroBytesInDataSurvive)
{
    // Zero bytes inside the data check that it is handled by size rather than as a C string.
    const std::string sData = Bytes({0x00, 0x41, 0x00, 0x00, 0xFF, 0x00});
    CDeviceTelegram oTelegram(0x80E1, 0xBEEF, sData.data(), sData.size());
    const std::string sWire = oTelegram.Serialize();
    // 6 data bytes plus 7 bytes of length, command, id and checksum give 13.
    ASSERT_EQ(sWire.size(), 13u);
    CDeviceTelegram oBack(sWire.data(), sWire.size());
    EXPECT_EQ(oBack.GetData(), sData);
    EXPECT_EQ(oBack.GetId(), 0xBEEF);
    EXPECT_TRUE(oBack.IsChecksumValid());
}

TEST(DeviceTelegram, FrameSizeFromPrefix)
{
    // One byte cannot hold the length field, so 0 means not known yet; with two bytes the frame is
    // the length plus 2.
    EXPECT_EQ(CDeviceTelegram::GetFrameSize(kReadPage5.data(), 1), 0u);
    EXPECT_EQ(CDeviceTelegram::GetFrameSize(kReadPage5.data(), 2), 9u);
    const std::string sHuge = Bytes({0xFF, 0xFF});
    // 0xFFFF + 2 = 65537, above DEVICE_TELEGRAM_MAX_SIZE, so a caller must check the result
    // against the limit.
    EXPECT_EQ(CDeviceTelegram::GetFrameSize(sHuge.data(), 2), 65537u);
}

TEST(DeviceTelegram, ByteConversions)
{
    // Little-endian, with two's complement bytes for negative values.
    EXPECT_EQ(ToBytes(uint16_t(0x1234)), Bytes({0x34, 0x12}));
    EXPECT_EQ(ToBytes(int16_t(-2)), Bytes({0xFE, 0xFF}));
    EXPECT_EQ(ToBytes(uint32_t(0x12345678)), Bytes({0x78, 0x56, 0x34, 0x12}));
    EXPECT_EQ(ToBytes(int32_t(-1)), Bytes({0xFF, 0xFF, 0xFF, 0xFF}));

    const std::string s = Bytes({0x80, 0xFF, 0x01, 0x80});
    uint16_t n16u;
    int16_t n16s;
    uint32_t n32u;
    int32_t n32s;
    FromBytes(s.data(), n16u);
    FromBytes(s.data(), n16s);
    FromBytes(s.data(), n32u);
    FromBytes(s.data(), n32s);
    // The same bytes are read at each width, low byte first: 80 FF gives 0xFF80, or -128 when
    // signed.
    EXPECT_EQ(n16u, 0xFF80);
    EXPECT_EQ(n16s, -128);
    EXPECT_EQ(n32u, 0x8001FF80u);
    EXPECT_EQ(n32s, static_cast<int32_t>(0x8001FF80u));
}
