// Feeds arbitrary text to the span reader (the first byte picks the format)
// and takes the first eight bytes as a span for the writers and arithmetic.
// Format 0 reads back every value it writes; format 3 every non-negative span
// below 100 hours; format 4 every non-negative whole-second span below 10000
// days.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "zymtimespan.h"

namespace
{
void Require(bool bCondition)
{
    if (!bCondition)
        __builtin_trap();
}

bool ReadsBack(const CZymTimeSpan& oSpan, int nFormat)
{
    CZymTimeSpan oRead;
    return ParseSpan(oRead, nFormat, FormatSpan(oSpan, nFormat)) && oRead == oSpan;
}

void CheckValue(int64_t nValue)
{
    CZymTimeSpan oSpan(nValue);
    for (int nFormat = -1; nFormat <= 5; ++nFormat)
        FormatSpan(oSpan, nFormat);
    Require(ReadsBack(oSpan, 0));
    if (nValue >= 0)
    {
        Require(ReadsBack(CZymTimeSpan(nValue % (100 * 3600000LL)), 3));
        Require(ReadsBack(CZymTimeSpan(nValue % (10000 * 86400LL) * 1000), 4));
    }
    for (int64_t nOperand : {nValue, int64_t(-1), int64_t(0), int64_t(2)})
    {
        oSpan / nOperand;
        oSpan * nOperand;
        oSpan + CZymTimeSpan(nOperand);
        oSpan - CZymTimeSpan(nOperand);
    }
    for (unsigned int nUnit = 0; nUnit < 5; ++nUnit)
        CZymTimeSpan(nValue).TruncateTo(nUnit);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize == 0)
        return 0;
    int nFormat = static_cast<int>(pData[0] % 8) - 1;
    std::string sText(reinterpret_cast<const char*>(pData + 1), nSize - 1);
    CZymTimeSpan oSpan(5);
    bool bRead = ParseSpan(oSpan, nFormat, sText);
    if (bRead && nFormat >= 0 && nFormat <= 4)
        FormatSpan(oSpan, nFormat);
    if (nSize >= 9)
    {
        int64_t nValue = 0;
        std::memcpy(&nValue, pData + 1, sizeof(nValue));
        CheckValue(nValue);
    }
    return 0;
}
