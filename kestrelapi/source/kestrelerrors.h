// Result codes of the device client library and the tables that turn them and
// device type numbers into texts. A code is 0 for success; transport and
// client faults sit in bits 16-23, the device's error byte in bits 0-7 and
// the port index that received it in bits 8-15.
#ifndef KESTRELERRORS_H
#define KESTRELERRORS_H

#include <string>

enum
{
    ERR_NONE = 0,
    ERR_TCPIP_SOCKET = 0x20000,
    ERR_TCPIP_NOT_CONNECTED = 0x30000,
    ERR_TCPIP_TIMEOUT = 0x40000,
    ERR_TCPIP_NOT_ALLOWED = 0x50000,
    ERR_TCPIP_NOT_INITIALIZED = 0x60000,
    ERR_TELEGRAM_CRC = 0xA0000,
    ERR_TELEGRAM_NOT_CONFIRMED = 0xB0000,
    ERR_TELEGRAM_CONFIRMATION_INVALID = 0xC0000,
    ERR_INVALID_HANDLE = 0x900000,
    ERR_INVALID_DEVICE_TYPE = 0x910000,
    ERR_INVALID_PARAMETER = 0x920000,
    ERR_OPEN_MAX_CONNECTIONS = 1,
    ERR_EEPROM_ACCESS = 2,
    ERR_COMMAND_FAILED = 0xFF,
    ERR_I2C_NACK = 0x120,
    ERR_I2C_TIMEOUT = 0x121,
    ERR_CAN_NACK = 0x220,
    ERR_CAN_SEND = 0x221,
    ERR_RENESAS_TIMEOUT = 0x920,
    ERR_RENESAS_INVALID_ID = 0x921,
    ERR_RENESAS_ERASE = 0x922
};

enum
{
    DEVTYPE_I2C = 1,
    DEVTYPE_CAN = 2,
    DEVTYPE_SPI = 3,
    DEVTYPE_RS232 = 4,
    DEVTYPE_DIO = 5,
    DEVTYPE_AUDIO = 6,
    DEVTYPE_AD = 7,
    DEVTYPE_PHONE = 8,
    DEVTYPE_RENESAS = 9
};

struct SErrorText
{
    int nCode;
    const char* pszText;
};

struct SDeviceTypeName
{
    int nType;
    const char* pszName;
};

extern const SErrorText g_aErrorTexts[22];
extern const SDeviceTypeName g_aDeviceTypeNames[9];

// The row's text; a code with bits 8-15 set that has no row of its own is
// looked up once more without them, so a device error byte keeps its text
// whatever port it came through.
std::string GetErrorText(int nCode);
// "Kestrel ???" for a type without a row.
std::string GetDeviceTypeName(int nType);

#endif
