/*
 * Builds outgoing telegrams, whose length and checksum Set computes from command, id and data, and
 * takes apart received ones, whose fields Parse stores as they came. Parse checks only the size
 * and the length field, so a caller must test IsChecksumValid itself. GetFrameSize lets a stream
 * reader cut whole telegrams from the bytes it has. The wider little-endian conversions are built
 * from the u16 ones.
 */
#include "devicetelegram.h"

#include "kestrelerrors.h"

CDeviceTelegram::CDeviceTelegram()
{
    Set(0, 0, nullptr, 0);
}

CDeviceTelegram::CDeviceTelegram(const char* pBytes, size_t nSize)
{
    Parse(pBytes, nSize);
}

CDeviceTelegram::CDeviceTelegram(uint16_t nCommand, uint16_t nId, const char* pData, size_t nSize)
{
    Set(nCommand, nId, pData, nSize);
}

CDeviceTelegram::~CDeviceTelegram()
{
}

int CDeviceTelegram::Set(uint16_t nCommand, uint16_t nId, const char* pData, size_t nSize)
{
    if (nSize > DEVICE_TELEGRAM_MAX_DATA)
    {
        Set(0, 0, nullptr, 0);
        return ERR_INVALID_PARAMETER;
    }
    if (pData && nSize > 0)
        m_sData.assign(pData, nSize);
    else
        m_sData.clear();
    m_nCommand = nCommand;
    m_nId = nId;
    // Besides the data, five bytes follow the length field: command, id and checksum. Four data
    // bytes give length 9 and 11 bytes on the wire.
    m_nLength = static_cast<uint16_t>(m_sData.size() + 5);
    m_nChecksum = CalcChecksum();
    return 0;
}

bool CDeviceTelegram::Parse(const char* pBytes, size_t nSize)
{
    if (!pBytes || nSize < DEVICE_TELEGRAM_MIN_SIZE || nSize > DEVICE_TELEGRAM_MAX_SIZE)
    {
        Set(0, 0, nullptr, 0);
        return false;
    }
    FromBytes(pBytes, m_nLength);
    FromBytes(pBytes + 2, m_nCommand);
    FromBytes(pBytes + 4, m_nId);
    // The data is everything between the 6-byte header and the trailing checksum byte; a 7-byte
    // block gives no data.
    m_sData.assign(pBytes + 6, nSize - DEVICE_TELEGRAM_MIN_SIZE);
    m_nChecksum = static_cast<uint8_t>(pBytes[nSize - 1]);
    return IsLengthValid();
}

std::string CDeviceTelegram::Serialize() const
{
    std::string sBytes;
    sBytes.reserve(m_sData.size() + DEVICE_TELEGRAM_MIN_SIZE);
    sBytes += ToBytes(m_nLength);
    sBytes += ToBytes(m_nCommand);
    sBytes += ToBytes(m_nId);
    sBytes += m_sData;
    sBytes += static_cast<char>(m_nChecksum);
    return sBytes;
}

bool CDeviceTelegram::IsLengthValid() const
{
    return m_nLength == static_cast<uint16_t>(m_sData.size() + 5);
}

uint8_t CDeviceTelegram::CalcChecksum() const
{
    // XOR of both bytes of command and id and of every data byte; the length field is not covered.
    // Command 0x8101, id 2 and one data byte 0 give 0x01 ^ 0x81 ^ 0x02 = 0x82.
    uint8_t nSum = static_cast<uint8_t>(m_nCommand ^ (m_nCommand >> 8) ^ m_nId ^ (m_nId >> 8));
    for (char cByte : m_sData)
        nSum ^= static_cast<uint8_t>(cByte);
    return nSum;
}

bool CDeviceTelegram::IsChecksumValid() const
{
    return m_nChecksum == CalcChecksum();
}

bool CDeviceTelegram::IsConfirmation() const
{
    return (m_nCommand & DEVICE_TELEGRAM_CONFIRMATION) != 0;
}

size_t CDeviceTelegram::GetFrameSize(const char* pBytes, size_t nAvailable)
{
    if (!pBytes || nAvailable < 2)
        return 0;
    uint16_t nLength;
    FromBytes(pBytes, nLength);
    // A length field of 9 gives 11, since the field does not count its own 2 bytes.
    return 2 + static_cast<size_t>(nLength);
}

std::string ToBytes(uint16_t nValue)
{
    const char aBytes[2] = {static_cast<char>(nValue & 0xFF), static_cast<char>(nValue >> 8)};
    return std::string(aBytes, 2);
}

std::string ToBytes(int16_t nValue)
{
    return ToBytes(static_cast<uint16_t>(nValue));
}

std::string ToBytes(uint32_t nValue)
{
    // The low half goes first, so 0x12345678 gives the bytes 78 56 34 12.
    return ToBytes(static_cast<uint16_t>(nValue & 0xFFFF)) + ToBytes(static_cast<uint16_t>(nValue >> 16));
}

std::string ToBytes(int32_t nValue)
{
    return ToBytes(static_cast<uint32_t>(nValue));
}

void FromBytes(const char* pBytes, uint16_t& nValue)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pBytes);
    nValue = static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void FromBytes(const char* pBytes, int16_t& nValue)
{
    uint16_t nRaw;
    FromBytes(pBytes, nRaw);
    nValue = static_cast<int16_t>(nRaw);
}

void FromBytes(const char* pBytes, uint32_t& nValue)
{
    uint16_t nLow, nHigh;
    FromBytes(pBytes, nLow);
    FromBytes(pBytes + 2, nHigh);
    nValue = nLow | (static_cast<uint32_t>(nHigh) << 16);
}

void FromBytes(const char* pBytes, int32_t& nValue)
{
    uint32_t nRaw;
    FromBytes(pBytes, nRaw);
    nValue = static_cast<int32_t>(nRaw);
}
