// Identity and network settings of a gateway, kept in the 256-byte
// configuration block at offset 0 of the device's EEPROM.
#ifndef DEVICEINFO_H
#define DEVICEINFO_H

#include <cstddef>
#include <cstdint>
#include <string>

const uint32_t HARDWARE_ID_TOV_GW = 0xAABBCCDD;
const size_t DEVICE_INFO_BLOCK_SIZE = 256;

// Plain record; zero it with "CDeviceInfo oInfo = {};". The four IPv4 fields
// hold the address bytes in written order from the lowest byte up, so the
// first number of the dotted form is (value & 0xFF).
struct CDeviceInfo
{
    uint32_t m_nFirmwareVersion;   // bytes 2, 1, 0 are the version numbers
    uint32_t m_nHardwareVersion;   // bytes 2, 1 numbers, byte 0 a letter
    uint8_t m_aSerialNumber[4];
    uint8_t m_aMacAddress[6];
    uint8_t m_nDeviceType;         // a DEVTYPE_ number
    uint8_t m_nFirmwareSuffix;     // 0: none
    uint32_t m_nIpAddress;
    uint32_t m_nGateway;
    uint32_t m_nDnsServer;
    uint32_t m_nSubnetMask;
    uint8_t m_nDhcp;               // not 0: on
    uint32_t m_nConfigLayout;      // 1 (old) or 2 (current), as found
    uint32_t m_nConfigWord0;

    // "1.1.A", or "TOV-GW" for HARDWARE_ID_TOV_GW.
    std::string GetHardwareVersionString() const;
    // "1.2.3", with "-0b" appended for a suffix byte 0x0B.
    std::string GetFirmwareVersionString() const;
};

uint32_t SwapBytes(uint32_t nValue);

// The record's fields from a whole configuration block (layout 1 or any
// other value, read as layout 2); the record is zeroed first.
void DecodeDeviceInfo(const char* pBlock, CDeviceInfo& oInfo);
// Stamps the block as layout 2 (word 0x2000, versions 1.1.A and 1.1.1) and
// copies the record's fields into it; unused bytes and the suffix stay as they
// are. The record's layout becomes 2.
void EncodeDeviceInfo(CDeviceInfo& oInfo, char* pBlock);

#endif
