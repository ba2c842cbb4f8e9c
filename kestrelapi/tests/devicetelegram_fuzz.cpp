// Arbitrary bytes as one received block, and as a stream cut into chunks and
// framed by the client's connection, parsed and stored as confirmations.
#include <cstddef>
#include <cstdint>
#include <string>

#include "devicetelegram.h"
#include "kestrelclient.h"

namespace
{
void CheckBlock(const uint8_t* pData, size_t nSize)
{
    const char* pBytes = reinterpret_cast<const char*>(pData);
    CDeviceTelegram oTelegram;
    if (!oTelegram.Parse(pBytes, nSize))
        return;
    // A block that parses is written back byte for byte.
    if (oTelegram.Serialize() != std::string(pBytes, nSize))
        __builtin_trap();
    CDeviceTelegram oRebuilt(oTelegram.GetCommand(), oTelegram.GetId(), oTelegram.GetData().data(),
                             oTelegram.GetData().size());
    if (oRebuilt.IsChecksumValid() != true || oRebuilt.GetChecksum() != oTelegram.CalcChecksum())
        __builtin_trap();
}

// The first byte picks the chunk size, so one frame arrives in many pieces.
void FeedStream(const uint8_t* pData, size_t nSize)
{
    if (nSize == 0)
        return;
    const size_t nChunk = 1 + pData[0] % 64;
    CKestrelClient oClient(0, 100);
    CZymTCPIPBase* pConnection = oClient.GetConnection();
    for (size_t nOffset = 1; nOffset < nSize; nOffset += nChunk)
    {
        const size_t nLength = nSize - nOffset < nChunk ? nSize - nOffset : nChunk;
        pConnection->OnFramedData(reinterpret_cast<const char*>(pData + nOffset), static_cast<int>(nLength));
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CheckBlock(pData, nSize);
    FeedStream(pData, nSize);
    return 0;
}
