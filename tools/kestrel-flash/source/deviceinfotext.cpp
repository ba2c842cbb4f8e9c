#include "deviceinfotext.h"

#include "kestrelerrors.h"
#include "zymstring.h"

namespace
{
// HexDumpLine puts " xx" per byte right after the 6-character offset column.
const size_t DUMP_BYTES_COLUMN = 6;

std::string ByteText(const uint8_t* pBytes, int nCount)
{
    return HexDumpLine(pBytes, nCount, 0).substr(DUMP_BYTES_COLUMN, 3 * static_cast<size_t>(nCount));
}
}

std::string AddressToString(uint32_t nAddress)
{
    std::string sText;
    for (int i = 0; i < 4; ++i)
    {
        if (i > 0)
            sText += '.';
        sText += std::to_string((nAddress >> (8 * i)) & 0xFF);
    }
    return sText;
}

std::string SerialText(const CDeviceInfo& oInfo)
{
    return ByteText(oInfo.m_aSerialNumber, sizeof(oInfo.m_aSerialNumber));
}

std::string MacText(const CDeviceInfo& oInfo) { return ByteText(oInfo.m_aMacAddress, sizeof(oInfo.m_aMacAddress)); }

std::string DeviceInfoReport(const CDeviceInfo& oInfo)
{
    // The type byte is read as a signed byte, so an unknown high type gets
    // the table's fallback name rather than a wrapped number's.
    return "Device-Type = " + GetDeviceTypeName(DeviceTypeOf(oInfo))
           + "\nHardware-Version = " + oInfo.GetHardwareVersionString()
           + "\nFirmware-Version = " + oInfo.GetFirmwareVersionString()
           + "\nSerial = " + SerialText(oInfo)
           + "\nMAC-Address = " + MacText(oInfo)
           + "\nIP-Address = " + AddressToString(oInfo.m_nIpAddress)
           + "\nGateway = " + AddressToString(oInfo.m_nGateway)
           + "\nDNS = " + AddressToString(oInfo.m_nDnsServer)
           + "\nSubnetmask = " + AddressToString(oInfo.m_nSubnetMask)
           + "\nDHCP = " + (oInfo.m_nDhcp != 0 ? "ON" : "OFF");
}
