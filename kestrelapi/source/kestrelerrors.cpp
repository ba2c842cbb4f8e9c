#include "kestrelerrors.h"

#include "zymstring.h"

const SErrorText g_aErrorTexts[22] = {
    {ERR_NONE, "no error"},
    {ERR_TCPIP_SOCKET, "TCP/IP socket error"},
    {ERR_TCPIP_NOT_CONNECTED, "Not connected to TCP/IP partner"},
    {ERR_TCPIP_TIMEOUT, "TCP/IP timeout occured"},
    {ERR_TCPIP_NOT_ALLOWED, "TCP/IP request not allowed now, stack is intializing"},
    {ERR_TCPIP_NOT_INITIALIZED, "TCP/IP stack is not initialized"},
    {ERR_TELEGRAM_CRC, "Kestrel TCP/IP telegram has invalid CRC"},
    {ERR_TELEGRAM_NOT_CONFIRMED, "Kestrel TCP/IP telegram is not confirmed by partner"},
    {ERR_TELEGRAM_CONFIRMATION_INVALID, "Kestrel TCP/IP telegram confirmation is invalid"},
    {ERR_INVALID_HANDLE, "Device handle is invalid"},
    {ERR_INVALID_DEVICE_TYPE,
     "Device type invalid (handle is connected device type, which does not support called function"},
    {ERR_INVALID_PARAMETER, "Invalid function parameter"},
    {ERR_OPEN_MAX_CONNECTIONS, "Open failed, maximum number of connections reached"},
    {ERR_EEPROM_ACCESS, "Read/write request to internal eeprom failed"},
    {ERR_COMMAND_FAILED, "Kestrel command failed"},
    {ERR_I2C_NACK, "I2C NACK (No Acknowledge)"},
    {ERR_I2C_TIMEOUT, "I2C timeout occured (no response)"},
    {ERR_CAN_NACK, "CAN NACK (No Acknowledge)"},
    {ERR_CAN_SEND, "CAN send error"},
    {ERR_RENESAS_TIMEOUT, "Renesas timeout"},
    {ERR_RENESAS_INVALID_ID, "Renesas invalid ID"},
    {ERR_RENESAS_ERASE, "Renesas failed erase the flash"},
};

const SDeviceTypeName g_aDeviceTypeNames[9] = {
    {DEVTYPE_I2C, "Kestrel I2C"},     {DEVTYPE_CAN, "Kestrel CAN"},
    {DEVTYPE_SPI, "Kestrel SPI"},     {DEVTYPE_RS232, "Kestrel RS232"},
    {DEVTYPE_DIO, "Kestrel DIO"},     {DEVTYPE_AUDIO, "Kestrel Audio"},
    {DEVTYPE_AD, "Kestrel AD"},       {DEVTYPE_PHONE, "Kestrel Phone"},
    {DEVTYPE_RENESAS, "Kestrel Renesas"},
};

static const char* FindErrorText(int nCode)
{
    for (const SErrorText& oRow : g_aErrorTexts)
        if (oRow.nCode == nCode)
            return oRow.pszText;
    return nullptr;
}

std::string GetErrorText(int nCode)
{
    const char* pszText = FindErrorText(nCode);
    if (!pszText && (nCode & 0xFF00) != 0)
    {
        nCode &= ~0xFF00;
        pszText = FindErrorText(nCode);
    }
    if (pszText)
        return pszText;
    return "Unknown error code: " + ToString<int>(nCode);
}

std::string GetDeviceTypeName(int nType)
{
    for (const SDeviceTypeName& oRow : g_aDeviceTypeNames)
        if (oRow.nType == nType)
            return oRow.pszName;
    return "Kestrel ???";
}
