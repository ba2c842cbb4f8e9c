// Feeds arbitrary bytes to the trace telegram parser and reads the fields of
// a valid telegram the way the monitor server does. A valid frame must
// serialise back to exactly the bytes it was parsed from.
#include <cstddef>
#include <cstdint>
#include <string>

#include "zymtelegram.h"

namespace
{
void Require(bool bCondition)
{
    if (!bCondition)
        __builtin_trap();
}

void ReadRequestFields(CZymTraceTelegram& oTelegram)
{
    std::string sFirst, sSecond;
    int nValue = 0;
    switch (oTelegram.GetType())
    {
    case OP_TRACE_LOGIN_REQ:
        if (oTelegram.ReadString(sFirst))
            oTelegram.ReadString(sSecond);
        break;
    case OP_TRACE_SUBSCRIBE_REQ:
        if (oTelegram.ReadInt(nValue))
        {
            int nId = 0, nLevel = 0;
            for (unsigned int i = 0; i < static_cast<unsigned int>(nValue); ++i)
                if (!oTelegram.ReadInt(nId) || !oTelegram.ReadInt(nLevel))
                    break;
        }
        break;
    case OP_TRACE_SUBSCRIBE_NAME_REQ:
        if (oTelegram.ReadString(sFirst))
            oTelegram.ReadInt(nValue);
        break;
    default:
        // Every other type: a run of fields of both kinds until one fails.
        while (oTelegram.ReadString(sFirst) && oTelegram.ReadInt(nValue))
        {
        }
        break;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const int nLength = nSize > 1 << 20 ? 1 << 20 : static_cast<int>(nSize);
    const char* pText = reinterpret_cast<const char*>(pData);
    CZymTraceTelegram oTelegram(pText, nLength);
    if (oTelegram.CZymTelegram::IsValid())
    {
        Require(oTelegram.GetTotalLength() <= nLength);
        Require(oTelegram.Serialize() == std::string(pText, static_cast<size_t>(oTelegram.GetTotalLength())));
    }
    else
    {
        Require(oTelegram.Serialize().empty());
    }
    ReadRequestFields(oTelegram);
    oTelegram.Rewind();
    std::string sBytes;
    int nValue = 0;
    if (nLength >= 8)
    {
        uint32_t nRawPosition = 0;
        unsigned int nCount = 0;
        for (int i = 0; i < 4; ++i)
        {
            nRawPosition |= static_cast<uint32_t>(pData[i]) << (8 * i);
            nCount |= static_cast<unsigned int>(pData[4 + i]) << (8 * i);
        }
        const int nPosition = static_cast<int>(nRawPosition);
        const bool bFits = oTelegram.ReadBytesAt(sBytes, nPosition, nCount);
        Require(!bFits || (nPosition >= 0 && int64_t(nPosition) + nCount <= int64_t(oTelegram.GetPayload().size())));
        oTelegram.ReadIntAt(nValue, nPosition);
    }
    return 0;
}
