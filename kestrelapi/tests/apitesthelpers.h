// Small helpers shared by the device client tests.
#ifndef APITESTHELPERS_H
#define APITESTHELPERS_H

#include <initializer_list>
#include <string>

#include "devicetelegram.h"

inline std::string Bytes(std::initializer_list<int> oValues)
{
    std::string s;
    for (int n : oValues)
        s += static_cast<char>(n);
    return s;
}

// A confirmation's wire bytes, checksum computed.
inline std::string Confirmation(uint16_t nCommand, uint16_t nId, const std::string& sData)
{
    return CDeviceTelegram(nCommand | DEVICE_TELEGRAM_CONFIRMATION, nId, sData.data(), sData.size()).Serialize();
}

#endif
