// Feeds arbitrary text to the time and 64-bit readers. The first byte picks
// the format (some outside the layouts). Whatever a layout reads, writing the
// time in that layout and reading it again must give the same value.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "zymtime.h"

namespace
{
void Require(bool bCondition)
{
    if (!bCondition)
        __builtin_trap();
}

void CheckTimeReader(int nFormat, const std::string& sText)
{
    CZymTime oTime;
    bool bRead = ParseTime(oTime, nFormat, sText);
    CZymLocalTime oLocal(sText, nFormat, -7);
    Require(bRead || !oTime.IsValid());
    if (!bRead || nFormat < 0 || nFormat > 8)
        return;
    CZymTime oAgain;
    Require(ParseTime(oAgain, nFormat, FormatTime(oTime, nFormat)));
    Require(oAgain.GetMs() == oTime.GetMs());
    for (int nOut = -1; nOut <= 10; ++nOut)
        FormatTime(oLocal, nOut);
    oTime.GetWeekday();
    oTime.TruncateTo(static_cast<unsigned int>(nFormat));
}

void CheckInt64Reader(const std::string& sText)
{
    std::istringstream oStream(sText);
    int64_t nValue = 0;
    if (!ReadInt64(oStream, nValue))
        return;
    std::ostringstream oOut;
    WriteInt64(oOut, nValue);
    std::istringstream oBack(oOut.str());
    int64_t nAgain = 1;
    Require(ReadInt64(oBack, nAgain) && nAgain == nValue);
}

void CheckUInt64Reader(const std::string& sText)
{
    std::istringstream oStream(sText);
    uint64_t nValue = 0;
    if (!ReadUInt64(oStream, nValue))
        return;
    std::ostringstream oOut;
    WriteUInt64(oOut, nValue);
    std::istringstream oBack(oOut.str());
    uint64_t nAgain = 1;
    Require(ReadUInt64(oBack, nAgain) && nAgain == nValue);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize == 0)
        return 0;
    int nFormat = static_cast<int>(pData[0] % 12) - 1;
    std::string sText(reinterpret_cast<const char*>(pData + 1), nSize - 1);
    CheckTimeReader(nFormat, sText);
    if (nSize >= 9)
    {
        // Any stored value and offset, written in every layout.
        int64_t nValue = 0;
        std::memcpy(&nValue, pData + 1, sizeof(nValue));
        CZymLocalTime oTime(static_cast<int8_t>(pData[0]));
        oTime.SetMs(nValue);
        for (int nOut = -1; nOut <= 10; ++nOut)
            FormatTime(oTime, nOut);
        oTime.TruncateTo(static_cast<unsigned int>(pData[0] % 8));
        oTime.Add(0, pData[0], 0, 0, 0);
        oTime.Subtract(pData[0], 0, 0, 0, 0);
        oTime.GetWeekday();
    }
    CheckInt64Reader(sText);
    CheckUInt64Reader(sText);
    return 0;
}
