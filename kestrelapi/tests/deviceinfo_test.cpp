/*
 * Checks the device information block codec against hand-built blocks, along with the
 * version-string and byte-swap helpers. A fixture then runs ReadDeviceInfo and WriteDeviceInfo
 * against a fake gateway on loopback. It checks the read payload, the order of the 16-byte writes,
 * that a failing write stops the rest, and that a short or failed read writes nothing.
 */
#include "deviceinfo.h"
#include "devicetelegram.h"
#include "kestrelclientfirmware.h"
#include "kestrelerrors.h"

#include <cstring>

#include <gtest/gtest.h>

#include "fakegateway.h"

#include "apitesthelpers.h"

namespace
{
// A block with every used field set to distinct bytes.
std::string Block(uint32_t nLayout)
{
    std::string s(DEVICE_INFO_BLOCK_SIZE, '\0');
    // Filler that differs from byte to byte, so a byte that encoding should leave alone can be
    // compared exactly.
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<char>(0xA0 ^ i);
    s.replace(0, 4, ToBytes(uint32_t(0x2000)));
    s.replace(4, 4, ToBytes(uint32_t(0x00010203)));
    s.replace(8, 4, ToBytes(uint32_t(0x0001010A)));
    s.replace(12, 4, ToBytes(nLayout));
    // Serial number in bytes 16-19, device type (5, DIO) in byte 20 and firmware suffix in byte
    // 21, as the decoding test expects them.
    s.replace(16, 6, "\x11\x22\x33\x44\x05\x0B", 6);
    s.replace(32, 4, "\xC6\x33\x64\x01", 4);
    s.replace(36, 4, "\xC6\x33\x64\x02", 4);
    s.replace(40, 4, "\x08\x08\x04\x04", 4);
    s.replace(44, 4, "\xFF\xFF\xFF\x00", 4);
    s[48] = 1;
    s.replace(64, 6, "\x00\x50\xC2\x12\x34\x56", 6);
    return s;
}

std::string Dotted(uint32_t nAddress)
{
    // Lowest byte first, so address bytes C6 33 64 01 stored at offsets 32-35 print as
    // 198.51.100.1.
    return std::to_string(nAddress & 0xFF) + "." + std::to_string((nAddress >> 8) & 0xFF) + "." +
           std::to_string((nAddress >> 16) & 0xFF) + "." + std::to_string(nAddress >> 24);
}
}

TEST(DeviceInfo, DecodesCurrentLayout)
{
    CDeviceInfo oInfo;
    DecodeDeviceInfo(Block(2).data(), oInfo);
    EXPECT_EQ(oInfo.m_nConfigWord0, 0x2000u);
    EXPECT_EQ(oInfo.m_nConfigLayout, 2u);
    EXPECT_EQ(oInfo.m_nFirmwareVersion, 0x10203u);
    EXPECT_EQ(oInfo.m_nHardwareVersion, 0x1010Au);
    EXPECT_EQ(oInfo.m_nDeviceType, DEVTYPE_DIO);
    EXPECT_EQ(oInfo.m_nFirmwareSuffix, 0x0B);
    EXPECT_EQ(Dotted(oInfo.m_nIpAddress), "198.51.100.1");
    EXPECT_EQ(Dotted(oInfo.m_nGateway), "198.51.100.2");
    EXPECT_EQ(Dotted(oInfo.m_nDnsServer), "8.8.4.4");
    EXPECT_EQ(Dotted(oInfo.m_nSubnetMask), "255.255.255.0");
    EXPECT_EQ(oInfo.m_nDhcp, 1);
    EXPECT_EQ(0, memcmp(oInfo.m_aMacAddress, "\x00\x50\xC2\x12\x34\x56", 6));
    EXPECT_EQ(0, memcmp(oInfo.m_aSerialNumber, "\x11\x22\x33\x44", 4));
    // The suffix 0x0B is appended as "-0b" after the dotted version.
    EXPECT_EQ(oInfo.GetFirmwareVersionString(), "1.2.3-0b");
}

// For layout 1 the IP address reads as in layout 2, but gateway, DNS server and mask come back
// byte-reversed. MAC and serial read as zero, with type I2C and no suffix.
TEST(DeviceInfo, DecodesOldLayoutWithSwappedAddresses)
{
    CDeviceInfo oInfo;
    DecodeDeviceInfo(Block(1).data(), oInfo);
    EXPECT_EQ(oInfo.m_nConfigLayout, 1u);
    EXPECT_EQ(oInfo.m_nDeviceType, DEVTYPE_I2C);
    EXPECT_EQ(oInfo.m_nFirmwareSuffix, 0);
    EXPECT_EQ(Dotted(oInfo.m_nIpAddress), "198.51.100.1");
    EXPECT_EQ(Dotted(oInfo.m_nGateway), "2.100.51.198");
    EXPECT_EQ(Dotted(oInfo.m_nDnsServer), "4.4.8.8");
    EXPECT_EQ(Dotted(oInfo.m_nSubnetMask), "0.255.255.255");
    EXPECT_EQ(oInfo.m_nDhcp, 1);
    const uint8_t aZero[6] = {};
    EXPECT_EQ(0, memcmp(oInfo.m_aMacAddress, aZero, 6));
    EXPECT_EQ(0, memcmp(oInfo.m_aSerialNumber, aZero, 4));
}

TEST(DeviceInfo, OtherLayoutsReadAsCurrent)
{
    // Layouts 0 and 7 decode exactly like layout 2, with the gateway not swapped.
    for (uint32_t nLayout : {0u, 7u})
    {
        CDeviceInfo oInfo;
        DecodeDeviceInfo(Block(nLayout).data(), oInfo);
        EXPECT_EQ(oInfo.m_nConfigLayout, nLayout);
        EXPECT_EQ(oInfo.m_nDeviceType, DEVTYPE_DIO);
        EXPECT_EQ(Dotted(oInfo.m_nGateway), "198.51.100.2");
    }
}

TEST(DeviceInfo, EncodeStampsAndKeepsUnusedBytes)
{
    // Old layout-1 bytes are the target, while the record is decoded from a layout-2 block.
    const std::string sOld = Block(1);
    std::string sBlock = sOld;
    CDeviceInfo oInfo;
    DecodeDeviceInfo(Block(2).data(), oInfo);
    oInfo.m_nFirmwareVersion = 0x55555;
    oInfo.m_nDeviceType = DEVTYPE_CAN;
    oInfo.m_aMacAddress[5] = 0x99;
    oInfo.m_nConfigLayout = 1;
    EncodeDeviceInfo(oInfo, &sBlock[0]);
    EXPECT_EQ(oInfo.m_nConfigLayout, 2u);

    CDeviceInfo oBack;
    DecodeDeviceInfo(sBlock.data(), oBack);
    EXPECT_EQ(oBack.m_nConfigWord0, 0x2000u);
    EXPECT_EQ(oBack.m_nConfigLayout, 2u);
    // The firmware version comes back as 0x10101, not the 0x55555 set above, and the suffix keeps
    // the target block's byte 21.
    EXPECT_EQ(oBack.m_nFirmwareVersion, 0x10101u);
    EXPECT_EQ(oBack.m_nHardwareVersion, 0x1010Au);
    EXPECT_EQ(oBack.m_nDeviceType, DEVTYPE_CAN);
    EXPECT_EQ(oBack.m_aMacAddress[5], 0x99);
    EXPECT_EQ(oBack.m_nGateway, oInfo.m_nGateway);
    EXPECT_EQ(oBack.m_nFirmwareSuffix, static_cast<uint8_t>(sOld[21]));
    // Sample bytes between and after the fields must survive encoding unchanged.
    for (int i : {22, 31, 49, 63, 70, 255})
        EXPECT_EQ(sBlock[i], sOld[i]) << i;
}

TEST(DeviceInfo, VersionStrings)
{
    CDeviceInfo oInfo = {};
    const struct
    {
        uint32_t nVersion;
        const char* pszText;
    } aHardware[] = {{0x1010A, "1.1.A"}, {0x20301, "2.3.8"}, {0xFF0C0B0B, "12.11.B"}, {HARDWARE_ID_TOV_GW, "TOV-GW"}};
    for (const auto& oCase : aHardware)
    {
        oInfo.m_nHardwareVersion = oCase.nVersion;
        EXPECT_EQ(oInfo.GetHardwareVersionString(), oCase.pszText);
    }
    const struct
    {
        uint8_t nSuffix;
        const char* pszText;
    } aFirmware[] = {{0, "1.2.3"}, {0x0B, "1.2.3-0b"}, {0xA5, "1.2.3-a5"}};
    // The top byte 0x7F does not appear in the text. A zero suffix is omitted, and any other
    // suffix is two lowercase hex digits.
    oInfo.m_nFirmwareVersion = 0x7F010203;
    for (const auto& oCase : aFirmware)
    {
        oInfo.m_nFirmwareSuffix = oCase.nSuffix;
        EXPECT_EQ(oInfo.GetFirmwareVersionString(), oCase.pszText);
    }
}

TEST(DeviceInfo, SwapBytes)
{
    // Byte order is reversed completely.
    EXPECT_EQ(SwapBytes(0x0100000Au), 0x0A000001u);
    EXPECT_EQ(SwapBytes(0x12345678u), 0x78563412u);
}

namespace
{
class DeviceInfoOnDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Port 0 lets the fake gateway pick a free port, and the client connects to that port
        // instead of the firmware default.
        ASSERT_TRUE(m_oGateway.Start("127.0.0.1", 0));
        ASSERT_EQ(m_oClient.Connect("127.0.0.1", m_oGateway.GetPort()), 0);
    }
    std::vector<std::string> WrittenOffsets()
    {
        std::vector<std::string> oOffsets;
        for (const CFakeGateway::SRequest& oRequest : m_oGateway.GetRequests())
            if (oRequest.nCommand == CKestrelClientFirmware::OP_FIRM_EEPROM_WRITE_REQ)
                oOffsets.push_back(oRequest.sData.substr(0, 4));
        return oOffsets;
    }

    CFakeGateway m_oGateway;
    CKestrelClientFirmware m_oClient{3000};
};
}

TEST_F(DeviceInfoOnDeviceTest, ReadsBothLayouts)
{
    CDeviceInfo oInfo;
    ASSERT_EQ(m_oClient.ReadDeviceInfo(oInfo), 0);
    EXPECT_EQ(oInfo.m_nDeviceType, DEVTYPE_CAN);
    EXPECT_EQ(oInfo.GetFirmwareVersionString(), "2.1.5-0b");
    EXPECT_EQ(oInfo.GetHardwareVersionString(), "1.1.A");
    EXPECT_EQ(Dotted(oInfo.m_nIpAddress), "192.168.2.254");
    EXPECT_EQ(Dotted(oInfo.m_nGateway), "198.51.100.1");
    EXPECT_EQ(Dotted(oInfo.m_nDnsServer), "198.51.100.2");
    EXPECT_EQ(Dotted(oInfo.m_nSubnetMask), "255.255.255.0");
    EXPECT_EQ(0, memcmp(oInfo.m_aMacAddress, "\x00\x50\xC2\xAB\xCD\xEF", 6));
    EXPECT_EQ(0, memcmp(oInfo.m_aSerialNumber, "\x00\x00\x30\x39", 4));
    // Address 0 as four bytes, then length 256 as 00 01, low byte first.
    EXPECT_EQ(m_oGateway.GetRequests().back().sData, Bytes({0, 0, 0, 0, 0, 1}));

    // The same fields must decode from a layout-1 block placed at offset 0.
    m_oGateway.SetEeprom(0, CFakeGateway::MakeInfoBlock(1));
    ASSERT_EQ(m_oClient.ReadDeviceInfo(oInfo), 0);
    EXPECT_EQ(oInfo.m_nConfigLayout, 1u);
    EXPECT_EQ(oInfo.m_nDeviceType, DEVTYPE_I2C);
    EXPECT_EQ(oInfo.m_nFirmwareSuffix, 0);
    EXPECT_EQ(Dotted(oInfo.m_nGateway), "198.51.100.1");
    EXPECT_EQ(Dotted(oInfo.m_nSubnetMask), "255.255.255.0");
    EXPECT_EQ(oInfo.m_aMacAddress[1], 0);
}

TEST_F(DeviceInfoOnDeviceTest, WriteThenReadKeepsFieldsAndStampsVersions)
{
    CDeviceInfo oInfo;
    ASSERT_EQ(m_oClient.ReadDeviceInfo(oInfo), 0);
    oInfo.m_aMacAddress[5] = 0x42;
    oInfo.m_aSerialNumber[0] = 0x99;
    oInfo.m_nDhcp = 0;
    m_oGateway.ClearRequests();
    ASSERT_EQ(m_oClient.WriteDeviceInfo(oInfo), 0);
    std::vector<std::string> oExpected;
    // Sixteen writes at offsets 0 to 240, in ascending order.
    for (int nOffset = 0; nOffset < 256; nOffset += 16)
        oExpected.push_back(EncodeAddress(nOffset, 16));
    EXPECT_EQ(WrittenOffsets(), oExpected);

    CDeviceInfo oBack;
    ASSERT_EQ(m_oClient.ReadDeviceInfo(oBack), 0);
    // The firmware version is stamped on write, while the edited MAC, serial and DHCP fields
    // survive the round trip.
    EXPECT_EQ(oBack.m_nFirmwareVersion, 0x10101u);
    EXPECT_EQ(oBack.m_nHardwareVersion, 0x1010Au);
    EXPECT_EQ(oBack.m_nFirmwareSuffix, 0x0B);
    EXPECT_EQ(oBack.m_aMacAddress[5], 0x42);
    EXPECT_EQ(oBack.m_aSerialNumber[0], 0x99);
    EXPECT_EQ(oBack.m_nDhcp, 0);
    EXPECT_EQ(oBack.m_nGateway, oInfo.m_nGateway);
    // Bytes the record does not cover are written back as read.
    const std::string sBlock = m_oGateway.GetEeprom(0, 256);
    const std::string sOld = CFakeGateway::MakeInfoBlock(2);
    EXPECT_EQ(sBlock.substr(22, 10), sOld.substr(22, 10));
    EXPECT_EQ(sBlock.substr(70), sOld.substr(70));
}

TEST_F(DeviceInfoOnDeviceTest, FailingFifthWriteStopsTheWrite)
{
    CDeviceInfo oInfo;
    ASSERT_EQ(m_oClient.ReadDeviceInfo(oInfo), 0);
    m_oGateway.ClearRequests();
    // Four good writes, then error byte 2.
    for (int i = 0; i < 4; ++i)
        m_oGateway.AddReplyData(CKestrelClientFirmware::OP_FIRM_EEPROM_WRITE_REQ, std::string(1, '\0'));
    // Writes one to four get a zero-byte reply, and the fifth gets device error byte 2.
    m_oGateway.AddFault(CKestrelClientFirmware::OP_FIRM_EEPROM_WRITE_REQ, CFakeGateway::FAULT_ERROR_BYTE, 2);
    // 0x102 is error byte 2 plus ERR_EEPROM_FLAG, and no sixth write is sent.
    EXPECT_EQ(m_oClient.WriteDeviceInfo(oInfo), 0x102);
    EXPECT_EQ(WrittenOffsets().size(), 5u);
}

TEST_F(DeviceInfoOnDeviceTest, ShortOrFailedReadWritesNothing)
{
    m_oGateway.AddReplyData(CKestrelClientFirmware::OP_FIRM_EEPROM_READ_REQ, std::string(101, '\0'), 2);
    CDeviceInfo oInfo;
    memset(&oInfo, 0x5A, sizeof(oInfo));
    // 101 reply bytes lose their leading byte, giving 100 of 256, so the block counts as invalid.
    // The 0x5A fill shows oInfo was reset anyway.
    EXPECT_EQ(m_oClient.ReadDeviceInfo(oInfo), ERR_TELEGRAM_CONFIRMATION_INVALID | ERR_EEPROM_FLAG);
    EXPECT_EQ(oInfo.m_nFirmwareVersion, 0u);
    EXPECT_EQ(oInfo.m_nDeviceType, 0);
    EXPECT_EQ(m_oClient.WriteDeviceInfo(oInfo), ERR_TELEGRAM_CONFIRMATION_INVALID | ERR_EEPROM_FLAG);

    m_oGateway.AddFault(CKestrelClientFirmware::OP_FIRM_EEPROM_READ_REQ, CFakeGateway::FAULT_ERROR_BYTE, 2);
    // A failing read returns its flagged code before any write, and the EEPROM still holds the
    // original layout-2 block.
    EXPECT_EQ(m_oClient.WriteDeviceInfo(oInfo), 0x102);
    EXPECT_TRUE(WrittenOffsets().empty());
    EXPECT_EQ(m_oGateway.GetEeprom(0, 256), CFakeGateway::MakeInfoBlock(2));
}
