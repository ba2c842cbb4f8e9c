// One telegram of the gateway protocol: u16 length (bytes after the field),
// u16 command, u16 telegram id, data, XOR checksum; little-endian throughout.
// A confirmation carries the request's command with bit 15 set and the same id.
#ifndef DEVICETELEGRAM_H
#define DEVICETELEGRAM_H

#include <cstddef>
#include <cstdint>
#include <string>

// Whole telegram on the wire: 7 bytes without data, at most 32767 bytes.
const size_t DEVICE_TELEGRAM_MIN_SIZE = 7;
const size_t DEVICE_TELEGRAM_MAX_SIZE = 32767;
const size_t DEVICE_TELEGRAM_MAX_DATA = DEVICE_TELEGRAM_MAX_SIZE - DEVICE_TELEGRAM_MIN_SIZE;
const uint16_t DEVICE_TELEGRAM_CONFIRMATION = 0x8000;

class CDeviceTelegram
{
public:
    // The empty telegram: command 0, id 0, no data.
    CDeviceTelegram();
    CDeviceTelegram(const char* pBytes, size_t nSize);
    CDeviceTelegram(uint16_t nCommand, uint16_t nId, const char* pData, size_t nSize);
    virtual ~CDeviceTelegram();

    virtual bool IsLengthValid() const;
    virtual uint8_t CalcChecksum() const;

    // 0, or ERR_INVALID_PARAMETER when the data would not fit a telegram (the
    // telegram is then the empty one, so nothing oversized is ever sent).
    int Set(uint16_t nCommand, uint16_t nId, const char* pData, size_t nSize);
    // True when the block is 7..32767 bytes and its length field agrees with
    // it. The checksum is not tested here (see IsChecksumValid).
    bool Parse(const char* pBytes, size_t nSize);
    // The wire bytes, length and checksum as stored.
    std::string Serialize() const;

    bool IsChecksumValid() const;
    bool IsConfirmation() const;
    uint16_t GetCommand() const { return m_nCommand; }
    uint16_t GetId() const { return m_nId; }
    uint16_t GetLength() const { return m_nLength; }
    uint8_t GetChecksum() const { return m_nChecksum; }
    const std::string& GetData() const { return m_sData; }

    // Wire size of the telegram starting a received stream (prefix + the
    // length it gives); 0 while fewer than the 2 prefix bytes are there.
    static size_t GetFrameSize(const char* pBytes, size_t nAvailable);

private:
    uint16_t m_nLength;
    uint16_t m_nCommand;
    uint16_t m_nId;
    uint8_t m_nChecksum;
    std::string m_sData;
};

// Little-endian conversions for the fields inside a telegram's data.
std::string ToBytes(uint16_t nValue);
std::string ToBytes(int16_t nValue);
std::string ToBytes(uint32_t nValue);
std::string ToBytes(int32_t nValue);
void FromBytes(const char* pBytes, uint16_t& nValue);
void FromBytes(const char* pBytes, int16_t& nValue);
void FromBytes(const char* pBytes, uint32_t& nValue);
void FromBytes(const char* pBytes, int32_t& nValue);

#endif
