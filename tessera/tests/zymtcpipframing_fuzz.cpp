// Length-prefix framing against a straightforward reference: any stream, cut
// into any chunks, yields exactly the whole telegrams the prefixes announce,
// in order, and nothing after a prefix beyond the largest frame.
#include "zymtcpipbase.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// Records every telegram that OnReceive delivers, in arrival order, so the fuzz target can compare
// the whole sequence with Reference afterwards.
class CCollector : public CZymTCPIPBase
{
public:
    ~CCollector() override { DisconnectAndJoin(); }
    // Reference keeps the prefix bytes in each telegram, so this comparison expects OnReceive to
    // hand over the prefix together with the body.
    void OnReceive(const char* pData, int nLength) override { m_oTelegrams.emplace_back(pData, nLength); }

    std::vector<std::string> m_oTelegrams;
};

// Walks the stream frame by frame and stops for good at the first frame that is incomplete or too
// large. For example, with a two-byte MSB-first prefix, the bytes 00 03 61 62 63 give a length of
// 3, a total of 5, and one five-byte telegram.
std::vector<std::string> Reference(const std::string& sStream, size_t nPrefix, bool bMsbFirst)
{
    std::vector<std::string> oTelegrams;
    size_t nPos = 0;
    // nPos never passes the stream size, so this unsigned subtraction cannot wrap.
    while (sStream.size() - nPos >= nPrefix)
    {
        uint64_t nLength = 0;
        for (size_t i = 0; i < nPrefix; ++i)
        {
            uint64_t nByte = static_cast<unsigned char>(sStream[nPos + i]);
            // The result is held in 64 bits, so a four-byte length of 0xFFFFFFFF plus the prefix
            // cannot wrap before the size check.
            nLength |= nByte << (8 * (bMsbFirst ? nPrefix - 1 - i : i));
        }
        uint64_t nTotal = nPrefix + nLength;
        if (nTotal > TCPIP_MAX_FRAME_SIZE || sStream.size() - nPos < nTotal)
            break;
        oTelegrams.push_back(sStream.substr(nPos, static_cast<size_t>(nTotal)));
        nPos += static_cast<size_t>(nTotal);
    }
    return oTelegrams;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    // Bytes 0 and 1 are control bytes: byte 0 picks the prefix size (by value mod 3) and the byte
    // order (bit 0x10), and byte 1 picks the chunk size, 1 to 64.
    if (nSize < 2)
        return 0;
    static const int s_aPrefixSizes[] = {1, 2, 4};
    size_t nPrefix = static_cast<size_t>(s_aPrefixSizes[pData[0] % 3]);
    bool bMsbFirst = (pData[0] & 0x10) != 0;
    size_t nChunk = 1 + pData[1] % 64;
    std::string sStream(reinterpret_cast<const char*>(pData + 2), nSize - 2);

    CCollector oConnection;
    oConnection.SetLengthPrefix(static_cast<int>(nPrefix), bMsbFirst ? TCPIP_BYTEORDER_MSB_FIRST : 1);
    // Feeding fixed-size chunks splits prefixes and bodies across calls. The last chunk may be
    // shorter because substr clamps it.
    for (size_t nPos = 0; nPos < sStream.size(); nPos += nChunk)
    {
        std::string sPart = sStream.substr(nPos, nChunk);
        oConnection.OnRawData(sPart.data(), static_cast<int>(sPart.size()));
    }
    // Aborting makes the fuzzer record any input whose output differs from the reference.
    if (oConnection.m_oTelegrams != Reference(sStream, nPrefix, bMsbFirst))
        std::abort();
    return 0;
}
