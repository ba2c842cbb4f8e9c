/*
 * Translates between the raw configuration block and CDeviceInfo, and formats the version fields
 * as text. Every multi-byte field sits at a fixed offset and is read or written little-endian
 * through FromBytes and ToBytes. Decoding picks the layout from the block's own layout word, while
 * encoding always writes the current layout.
 */
#include "deviceinfo.h"

#include <cstdio>
#include <cstring>

#include "devicetelegram.h"
#include "kestrelerrors.h"
#include "zymstring.h"

namespace
{
const uint32_t CONFIG_WORD0 = 0x2000;
const uint32_t CONFIG_LAYOUT_OLD = 1;
const uint32_t CONFIG_LAYOUT_CURRENT = 2;
const uint32_t STAMP_HARDWARE_VERSION = 0x1010A;
const uint32_t STAMP_FIRMWARE_VERSION = 0x10101;

// Byte offsets inside the block. Each u32 field spans four bytes, so the serial number takes
// 16..19, the device type 20, the suffix 21 and the MAC 64..69.
enum
{
    OFS_WORD0 = 0,
    OFS_FIRMWARE = 4,
    OFS_HARDWARE = 8,
    OFS_LAYOUT = 12,
    OFS_SERIAL = 16,
    OFS_DEVTYPE = 20,
    OFS_SUFFIX = 21,
    OFS_IP = 32,
    OFS_GATEWAY = 36,
    OFS_DNS = 40,
    OFS_MASK = 44,
    OFS_DHCP = 48,
    OFS_MAC = 64
};

// Little-endian u32 at nOffset: the bytes 0A 01 01 00 give 0x0001010A.
uint32_t ReadU32(const char* pBlock, int nOffset)
{
    uint32_t nValue;
    FromBytes(pBlock + nOffset, nValue);
    return nValue;
}

void WriteU32(char* pBlock, int nOffset, uint32_t nValue)
{
    memcpy(pBlock + nOffset, ToBytes(nValue).data(), 4);
}

// Byte nIndex counted from the low end: Byte(0x00010203, 2) is 1.
uint8_t Byte(uint32_t nValue, int nIndex)
{
    return static_cast<uint8_t>(nValue >> (8 * nIndex));
}

// Widened to unsigned int so the byte is written as decimal digits, not as a character.
std::string Number(uint32_t nValue, int nIndex)
{
    return ToString<unsigned int>(Byte(nValue, nIndex));
}
}

// Reverses the four bytes: 0x0100A8C0 becomes 0xC0A80001.
uint32_t SwapBytes(uint32_t nValue)
{
    return (nValue >> 24) | ((nValue >> 8) & 0xFF00) | ((nValue << 8) & 0xFF0000) | (nValue << 24);
}

void DecodeDeviceInfo(const char* pBlock, CDeviceInfo& oInfo)
{
    // Zeroing first matters for the old layout, which returns early: it leaves the MAC, serial
    // number and firmware suffix at zero.
    oInfo = CDeviceInfo{};
    oInfo.m_nHardwareVersion = ReadU32(pBlock, OFS_HARDWARE);
    oInfo.m_nFirmwareVersion = ReadU32(pBlock, OFS_FIRMWARE);
    oInfo.m_nConfigWord0 = ReadU32(pBlock, OFS_WORD0);
    oInfo.m_nConfigLayout = ReadU32(pBlock, OFS_LAYOUT);
    oInfo.m_nDhcp = static_cast<uint8_t>(pBlock[OFS_DHCP]);
    oInfo.m_nIpAddress = ReadU32(pBlock, OFS_IP);
    if (oInfo.m_nConfigLayout == CONFIG_LAYOUT_OLD)
    {
        // The old layout stored these three last address byte first.
        oInfo.m_nDeviceType = DEVTYPE_I2C;
        oInfo.m_nDnsServer = SwapBytes(ReadU32(pBlock, OFS_DNS));
        oInfo.m_nGateway = SwapBytes(ReadU32(pBlock, OFS_GATEWAY));
        oInfo.m_nSubnetMask = SwapBytes(ReadU32(pBlock, OFS_MASK));
        return;
    }
    oInfo.m_nDeviceType = static_cast<uint8_t>(pBlock[OFS_DEVTYPE]);
    oInfo.m_nFirmwareSuffix = static_cast<uint8_t>(pBlock[OFS_SUFFIX]);
    oInfo.m_nDnsServer = ReadU32(pBlock, OFS_DNS);
    oInfo.m_nGateway = ReadU32(pBlock, OFS_GATEWAY);
    oInfo.m_nSubnetMask = ReadU32(pBlock, OFS_MASK);
    memcpy(oInfo.m_aMacAddress, pBlock + OFS_MAC, sizeof(oInfo.m_aMacAddress));
    memcpy(oInfo.m_aSerialNumber, pBlock + OFS_SERIAL, sizeof(oInfo.m_aSerialNumber));
}

void EncodeDeviceInfo(CDeviceInfo& oInfo, char* pBlock)
{
    // The fixed stamps replace whatever versions the record holds; the record's firmware and
    // hardware version fields are never written to the block.
    WriteU32(pBlock, OFS_WORD0, CONFIG_WORD0);
    WriteU32(pBlock, OFS_LAYOUT, CONFIG_LAYOUT_CURRENT);
    WriteU32(pBlock, OFS_HARDWARE, STAMP_HARDWARE_VERSION);
    WriteU32(pBlock, OFS_FIRMWARE, STAMP_FIRMWARE_VERSION);
    // Keeps the record agreeing with the block it has just stamped.
    oInfo.m_nConfigLayout = CONFIG_LAYOUT_CURRENT;
    pBlock[OFS_DEVTYPE] = static_cast<char>(oInfo.m_nDeviceType);
    pBlock[OFS_DHCP] = static_cast<char>(oInfo.m_nDhcp);
    WriteU32(pBlock, OFS_IP, oInfo.m_nIpAddress);
    WriteU32(pBlock, OFS_DNS, oInfo.m_nDnsServer);
    WriteU32(pBlock, OFS_GATEWAY, oInfo.m_nGateway);
    WriteU32(pBlock, OFS_MASK, oInfo.m_nSubnetMask);
    memcpy(pBlock + OFS_MAC, oInfo.m_aMacAddress, sizeof(oInfo.m_aMacAddress));
    memcpy(pBlock + OFS_SERIAL, oInfo.m_aSerialNumber, sizeof(oInfo.m_aSerialNumber));
}

std::string CDeviceInfo::GetHardwareVersionString() const
{
    if (m_nHardwareVersion == HARDWARE_ID_TOV_GW)
        return "TOV-GW";
    // Byte 0 plus 55 is taken as a character code: 0x0001010A gives 10 + 55 = 65, 'A', so the text
    // is 1.1.A. Byte 3 is not shown.
    const char cLetter = static_cast<char>(static_cast<uint8_t>(Byte(m_nHardwareVersion, 0) + 55));
    return Number(m_nHardwareVersion, 2) + "." + Number(m_nHardwareVersion, 1) + "." + cLetter;
}

std::string CDeviceInfo::GetFirmwareVersionString() const
{
    std::string sText =
        Number(m_nFirmwareVersion, 2) + "." + Number(m_nFirmwareVersion, 1) + "." + Number(m_nFirmwareVersion, 0);
    if (m_nFirmwareSuffix != 0)
    {
        // Two hex digits and the terminator. The suffix is one byte, so it never needs more.
        char aHex[3];
        snprintf(aHex, sizeof(aHex), "%02x", m_nFirmwareSuffix);
        sText += std::string("-") + aHex;
    }
    return sText;
}
