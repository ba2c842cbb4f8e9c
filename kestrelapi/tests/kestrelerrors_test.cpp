/*
 * Tests the lookups declared in kestrelerrors.h. GetErrorText must give a fixed text for each
 * known code and an "Unknown error code" text for the others. The table g_aErrorTexts must keep
 * given entries at given positions. GetDeviceTypeName must name known device types and fall back
 * to one name for the rest.
 */
#include "kestrelerrors.h"

#include <gtest/gtest.h>

TEST(KestrelErrors, TextsByCode)
{
    const struct
    {
        int nCode;
        const char* pszText;
    } aCases[] = {
        {0, "no error"},
        {0x40000, "TCP/IP timeout occured"},
        {0x40100, "TCP/IP timeout occured"},
        {0x102, "Read/write request to internal eeprom failed"},
        {0x1FF, "Kestrel command failed"},
        {0xC0100, "Kestrel TCP/IP telegram confirmation is invalid"},
        {0x120, "I2C NACK (No Acknowledge)"},
        {0x220, "CAN NACK (No Acknowledge)"},
        {0x922, "Renesas failed erase the flash"},
        {0x50000, "TCP/IP request not allowed now, stack is intializing"},
        {0x920100, "Invalid function parameter"},
        {0x320, "Unknown error code: 32"},
        {0x12345, "Unknown error code: 65605"},
        {7, "Unknown error code: 7"},
        {-1, "Unknown error code: -65281"},
    };
    for (const auto& oCase : aCases)
        EXPECT_EQ(GetErrorText(oCase.nCode), oCase.pszText) << std::hex << oCase.nCode;
}

TEST(KestrelErrors, TableIsComplete)
{
    // Entries are checked by index, so inserting, removing or reordering table entries breaks this
    // test.
    EXPECT_EQ(g_aErrorTexts[0].nCode, 0);
    EXPECT_STREQ(g_aErrorTexts[10].pszText,
                 "Device type invalid (handle is connected device type, which does not support called function");
    EXPECT_EQ(g_aErrorTexts[21].nCode, 0x922);
}

TEST(KestrelErrors, DeviceTypeNames)
{
    EXPECT_EQ(GetDeviceTypeName(1), "Kestrel I2C");
    EXPECT_EQ(GetDeviceTypeName(6), "Kestrel Audio");
    EXPECT_EQ(GetDeviceTypeName(9), "Kestrel Renesas");
    // Codes just past the known range, zero and negatives must all give the fallback name.
    for (int n : {10, 0, -1})
        EXPECT_EQ(GetDeviceTypeName(n), "Kestrel ???") << n;
}
