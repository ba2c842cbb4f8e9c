// The device information as the main window's commands show it: dotted
// addresses, the serial number and MAC address as hex byte texts, and the
// whole report of the Diagnosis command. None of these texts is translated.
#ifndef DEVICEINFOTEXT_H
#define DEVICEINFOTEXT_H

#include <cstdint>
#include <string>

#include "deviceinfo.h"

// The device stores its type in a byte that is read as signed.
inline int DeviceTypeOf(const CDeviceInfo& oInfo) { return static_cast<int8_t>(oInfo.m_nDeviceType); }
// The four bytes in decimal, the lowest-order byte first, joined by ".".
std::string AddressToString(uint32_t nAddress);
// A blank and two lower-case hex digits per byte, in stored order.
std::string SerialText(const CDeviceInfo& oInfo);
std::string MacText(const CDeviceInfo& oInfo);
// One line per field, without a line break at the end.
std::string DeviceInfoReport(const CDeviceInfo& oInfo);

#endif
