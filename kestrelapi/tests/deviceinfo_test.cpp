#include "deviceinfo.h"
#include "devicetelegram.h"
#include "kestrelerrors.h"

#include <cstring>

#include <gtest/gtest.h>

namespace
{
// A block with every used field set to distinct bytes.
std::string Block(uint32_t nLayout)
{
    std::string s(DEVICE_INFO_BLOCK_SIZE, '\0');
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<char>(0xA0 ^ i);
    s.replace(0, 4, ToBytes(uint32_t(0x2000)));
    s.replace(4, 4, ToBytes(uint32_t(0x00010203)));
    s.replace(8, 4, ToBytes(uint32_t(0x0001010A)));
    s.replace(12, 4, ToBytes(nLayout));
    s.replace(16, 6, "\x11\x22\x33\x44\x05\x0B", 6);
    s.replace(32, 4, "\x0A\x00\x00\x01", 4);
    s.replace(36, 4, "\x0A\x00\x00\x02", 4);
    s.replace(40, 4, "\x08\x08\x04\x04", 4);
    s.replace(44, 4, "\xFF\xFF\xFF\x00", 4);
    s[48] = 1;
    s.replace(64, 6, "\x00\x50\xC2\x12\x34\x56", 6);
    return s;
}

std::string Dotted(uint32_t nAddress)
{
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
    EXPECT_EQ(Dotted(oInfo.m_nIpAddress), "10.0.0.1");
    EXPECT_EQ(Dotted(oInfo.m_nGateway), "10.0.0.2");
    EXPECT_EQ(Dotted(oInfo.m_nDnsServer), "8.8.4.4");
    EXPECT_EQ(Dotted(oInfo.m_nSubnetMask), "255.255.255.0");
    EXPECT_EQ(oInfo.m_nDhcp, 1);
    EXPECT_EQ(0, memcmp(oInfo.m_aMacAddress, "\x00\x50\xC2\x12\x34\x56", 6));
    EXPECT_EQ(0, memcmp(oInfo.m_aSerialNumber, "\x11\x22\x33\x44", 4));
    EXPECT_EQ(oInfo.GetFirmwareVersionString(), "1.2.3-0b");
}

TEST(DeviceInfo, DecodesOldLayoutWithSwappedAddresses)
{
    CDeviceInfo oInfo;
    DecodeDeviceInfo(Block(1).data(), oInfo);
    EXPECT_EQ(oInfo.m_nConfigLayout, 1u);
    EXPECT_EQ(oInfo.m_nDeviceType, DEVTYPE_I2C);
    EXPECT_EQ(oInfo.m_nFirmwareSuffix, 0);
    EXPECT_EQ(Dotted(oInfo.m_nIpAddress), "10.0.0.1");
    EXPECT_EQ(Dotted(oInfo.m_nGateway), "2.0.0.10");
    EXPECT_EQ(Dotted(oInfo.m_nDnsServer), "4.4.8.8");
    EXPECT_EQ(Dotted(oInfo.m_nSubnetMask), "0.255.255.255");
    EXPECT_EQ(oInfo.m_nDhcp, 1);
    const uint8_t aZero[6] = {};
    EXPECT_EQ(0, memcmp(oInfo.m_aMacAddress, aZero, 6));
    EXPECT_EQ(0, memcmp(oInfo.m_aSerialNumber, aZero, 4));
}

TEST(DeviceInfo, OtherLayoutsReadAsCurrent)
{
    for (uint32_t nLayout : {0u, 7u})
    {
        CDeviceInfo oInfo;
        DecodeDeviceInfo(Block(nLayout).data(), oInfo);
        EXPECT_EQ(oInfo.m_nConfigLayout, nLayout);
        EXPECT_EQ(oInfo.m_nDeviceType, DEVTYPE_DIO);
        EXPECT_EQ(Dotted(oInfo.m_nGateway), "10.0.0.2");
    }
}

TEST(DeviceInfo, EncodeStampsAndKeepsUnusedBytes)
{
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
    EXPECT_EQ(oBack.m_nFirmwareVersion, 0x10101u);
    EXPECT_EQ(oBack.m_nHardwareVersion, 0x1010Au);
    EXPECT_EQ(oBack.m_nDeviceType, DEVTYPE_CAN);
    EXPECT_EQ(oBack.m_aMacAddress[5], 0x99);
    EXPECT_EQ(oBack.m_nGateway, oInfo.m_nGateway);
    EXPECT_EQ(oBack.m_nFirmwareSuffix, static_cast<uint8_t>(sOld[21]));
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
    oInfo.m_nFirmwareVersion = 0x7F010203;
    for (const auto& oCase : aFirmware)
    {
        oInfo.m_nFirmwareSuffix = oCase.nSuffix;
        EXPECT_EQ(oInfo.GetFirmwareVersionString(), oCase.pszText);
    }
}

TEST(DeviceInfo, SwapBytes)
{
    EXPECT_EQ(SwapBytes(0x0100000Au), 0x0A000001u);
    EXPECT_EQ(SwapBytes(0x12345678u), 0x78563412u);
}
