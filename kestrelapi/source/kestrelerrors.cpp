/*
 * Holds the tables that turn result codes and device type numbers into texts, and the lookups over
 * them. Each lookup scans its table in order and takes the first row with an exact match. Error
 * texts go through gettext when they are returned, while device type names come back exactly as
 * stored.
 */
#include "kestrelerrors.h"

#include <libintl.h>

#include "zymstring.h"

// Marks a text for the message catalogues; it is translated where it is
// looked up. Device-type names are not translated: update files and the
// firmware's own marker carry them as they are.
#define N_(text) text

// The size must match the extern declaration. Some device codes such as ERR_I2C_NACK (0x120) carry
// bits 8-15 themselves, and they match their own row before any stripping.
const SErrorText g_aErrorTexts[22] = {
    {ERR_NONE, N_("no error")},
    {ERR_TCPIP_SOCKET, N_("TCP/IP socket error")},
    {ERR_TCPIP_NOT_CONNECTED, N_("Not connected to TCP/IP partner")},
    {ERR_TCPIP_TIMEOUT, N_("TCP/IP timeout occured")},
    {ERR_TCPIP_NOT_ALLOWED, N_("TCP/IP request not allowed now, stack is intializing")},
    {ERR_TCPIP_NOT_INITIALIZED, N_("TCP/IP stack is not initialized")},
    {ERR_TELEGRAM_CRC, N_("Kestrel TCP/IP telegram has invalid CRC")},
    {ERR_TELEGRAM_NOT_CONFIRMED, N_("Kestrel TCP/IP telegram is not confirmed by partner")},
    {ERR_TELEGRAM_CONFIRMATION_INVALID, N_("Kestrel TCP/IP telegram confirmation is invalid")},
    {ERR_INVALID_HANDLE, N_("Device handle is invalid")},
    {ERR_INVALID_DEVICE_TYPE,
     N_("Device type invalid (handle is connected device type, which does not support called function")},
    {ERR_INVALID_PARAMETER, N_("Invalid function parameter")},
    {ERR_OPEN_MAX_CONNECTIONS, N_("Open failed, maximum number of connections reached")},
    {ERR_EEPROM_ACCESS, N_("Read/write request to internal eeprom failed")},
    {ERR_COMMAND_FAILED, N_("Kestrel command failed")},
    {ERR_I2C_NACK, N_("I2C NACK (No Acknowledge)")},
    {ERR_I2C_TIMEOUT, N_("I2C timeout occured (no response)")},
    {ERR_CAN_NACK, N_("CAN NACK (No Acknowledge)")},
    {ERR_CAN_SEND, N_("CAN send error")},
    {ERR_RENESAS_TIMEOUT, N_("Renesas timeout")},
    {ERR_RENESAS_INVALID_ID, N_("Renesas invalid ID")},
    {ERR_RENESAS_ERASE, N_("Renesas failed erase the flash")},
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
    // Linear scan; nullptr when no row has the code.
    for (const SErrorText& oRow : g_aErrorTexts)
        if (oRow.nCode == nCode)
            return oRow.pszText;
    return nullptr;
}

std::string GetErrorText(int nCode)
{
    const char* pszText = FindErrorText(nCode);
    // Codes with no row but with bits 8-15 set are tried again without them. 0x302 falls back to
    // ERR_EEPROM_ACCESS, and 0x40100 falls back to the timeout text.
    if (!pszText && (nCode & 0xFF00) != 0)
    {
        nCode &= ~0xFF00;
        pszText = FindErrorText(nCode);
    }
    if (pszText)
        return gettext(pszText);
    // The prefix is translated on its own, and the code shown is the stripped one, not the one
    // passed in.
    return gettext("Unknown error code: ") + ToString<int>(nCode);
}

std::string GetDeviceTypeName(int nType)
{
    for (const SDeviceTypeName& oRow : g_aDeviceTypeNames)
        if (oRow.nType == nType)
            return oRow.pszName;
    return "Kestrel ???";
}
