// What the update benchmarks share: the 1 MiB image they write, a loopback
// address of their own, the simulated gateway started there, and one write
// + verify through the update engine.
#ifndef UPDATEBENCHSUPPORT_H
#define UPDATEBENCHSUPPORT_H

#include <unistd.h>

#include <cstdint>
#include <string>

#include "benchsupport.h"
#include "fakegateway.h"
#include "hexfile.h"
#include "updatetool.h"

const uint32_t kImageSize = 0x100000;

// The image's bytes: a pattern that repeats in no page.
inline std::string BenchImageBytes()
{
    std::string sImage(kImageSize, '\0');
    for (uint32_t i = 0; i < kImageSize; ++i)
        sImage[i] = static_cast<char>((i * 31 + i / 4093) & 0xFF);
    return sImage;
}

// A loopback address for the firmware port, "127.9.<pid>.<n>": benchmarks
// that run at the same time do not meet.
inline std::string LoopbackAddress(int n)
{
    return "127.9." + std::to_string(getpid() % 250 + 1) + "." + std::to_string(n);
}

// Starts the gateway on the first free one of LoopbackAddress(nFirst) to
// LoopbackAddress(nFirst + 19); its address, empty when none was free.
inline std::string StartLoopbackGateway(CFakeGateway& oGateway, int nFirst)
{
    for (int i = nFirst; i < nFirst + 20; ++i)
        if (oGateway.Start(LoopbackAddress(i), CFakeGateway::DEFAULT_PORT))
            return LoopbackAddress(i);
    return std::string();
}

// One write + verify of the image by an engine of its own, whose end closes
// the connection: 0, or the engine's error.
inline int WriteAndVerify(const std::string& sAddress, CHexfile& oImage)
{
    CUpdateTool oTool(&oImage);
    oTool.SetIPAddress(sAddress.c_str());
    int nResult = oTool.WriteFlash();
    if (nResult == 0)
        nResult = oTool.VerifyFlash();
    return nResult;
}

#endif
