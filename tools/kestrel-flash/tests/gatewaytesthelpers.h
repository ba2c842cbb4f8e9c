// Helpers of the tests that run against the simulated gateway: a loopback
// address of the test's own, image data, and what the gateway was asked.
#ifndef GATEWAYTESTHELPERS_H
#define GATEWAYTESTHELPERS_H

#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fakegateway.h"
#include "hexfile.h"

// A loopback address of its own for every gateway, "127.<octet>.<pid>.<n>":
// test programs run at the same time, each on the firmware port, and each
// program takes its own second octet.
inline std::string NextLoopbackAddress(int nSecondOctet)
{
    static int s_nNext = 0;
    ++s_nNext;
    return "127." + std::to_string(nSecondOctet) + "." + std::to_string(getpid() % 250 + 1) + "."
           + std::to_string(s_nNext % 250 + 1);
}

// An address of the program's loopback range where nothing listens: its
// gateways take 127.<octet>.<pid>.x with a third octet above 0.
inline std::string SilentLoopbackAddress(int nSecondOctet) { return "127." + std::to_string(nSecondOctet) + ".0.1"; }

inline bool StartGateway(CFakeGateway& oGateway, std::string& sAddress, int nSecondOctet)
{
    for (int i = 0; i < 20; ++i)
    {
        sAddress = NextLoopbackAddress(nSecondOctet);
        if (oGateway.Start(sAddress, CFakeGateway::DEFAULT_PORT))
            return true;
    }
    return false;
}

inline std::string Pattern(size_t nLength, int nSeed)
{
    std::string s(nLength, '\0');
    for (size_t i = 0; i < nLength; ++i)
        s[i] = static_cast<char>((i * 7 + nSeed + i / 251) & 0xFF);
    return s;
}

// The bytes of an image's block.
inline std::string BlockBytes(const CMemoryBlock& oBlock)
{
    return std::string(reinterpret_cast<const char*>(oBlock.m_pData), oBlock.m_nLength);
}

// Page numbers of the recorded requests of one command.
inline std::vector<int> Pages(const CFakeGateway& oGateway, uint16_t nCommand)
{
    std::vector<int> oPages;
    for (const auto& oRequest : oGateway.GetRequests())
        if (oRequest.nCommand == nCommand && oRequest.sData.size() >= 2)
            oPages.push_back(static_cast<unsigned char>(oRequest.sData[0])
                             | static_cast<unsigned char>(oRequest.sData[1]) << 8);
    return oPages;
}

#endif
