// Write + verify of a 1 MiB image through CUpdateTool against the fake
// gateway on loopback, beside a plain blocking socket client doing the same
// 512 page writes and 512 page reads with comparison, in one run; the same
// exchanges through the firmware client alone show the engine's own share;
// and the engine's heap peak above the image.
//
// For the heap figure the fake gateway runs in a child process, so that its
// own allocations (it records every request) stay out of this process's
// count; the times are taken with it in this process, as in the firmware
// client's benchmark.
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "kestrelclientfirmware.h"
#include "updatebenchsupport.h"

namespace
{
const int kPages = kImageSize / FIRMWARE_PAGE_SIZE;
const int kRounds = 3;

std::atomic<long> g_nHeapNow(0);
std::atomic<long> g_nHeapPeak(0);

void CountAllocation(void* p)
{
    long nNow = g_nHeapNow += static_cast<long>(malloc_usable_size(p));
    long nPeak = g_nHeapPeak;
    while (nNow > nPeak && !g_nHeapPeak.compare_exchange_weak(nPeak, nNow))
    {
    }
}
}

// Kept out of line: inlined into the library's code, the pairing of this
// malloc and free would look mismatched to the compiler.
__attribute__((noinline)) void* operator new(size_t nSize)
{
    void* p = malloc(nSize ? nSize : 1);
    if (!p)
        throw std::bad_alloc();
    CountAllocation(p);
    return p;
}

void* operator new[](size_t nSize) { return operator new(nSize); }

__attribute__((noinline)) void operator delete(void* p) noexcept
{
    if (!p)
        return;
    g_nHeapNow -= static_cast<long>(malloc_usable_size(p));
    free(p);
}

void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }

namespace
{
// All pages written, then all read back and compared, as the engine does.
double RunPlain(const std::string& sAddress, const std::string& sImage)
{
    const int nSocket = ConnectPlain(sAddress.c_str(), CFakeGateway::DEFAULT_PORT);
    if (nSocket < 0)
        return -1;
    std::string sReply;
    uint16_t nId = 0;
    bool bOk = true;
    const Clock::time_point oStart = Clock::now();
    for (int nPage = 0; bOk && nPage < kPages; ++nPage)
        bOk = PlainExchange(nSocket, CKestrelClientFirmware::OP_FIRM_FLASH_WRITE_REQ, nId++,
                            ToBytes(static_cast<uint16_t>(nPage)) + sImage.substr(nPage * FIRMWARE_PAGE_SIZE, FIRMWARE_PAGE_SIZE),
                            sReply);
    for (int nPage = 0; bOk && nPage < kPages; ++nPage)
        bOk = PlainExchange(nSocket, CKestrelClientFirmware::OP_FIRM_FLASH_READ_REQ, nId++,
                            ToBytes(static_cast<uint16_t>(nPage)), sReply)
              && sReply.size() >= 10 + FIRMWARE_PAGE_SIZE
              && memcmp(sReply.data() + 9, sImage.data() + nPage * FIRMWARE_PAGE_SIZE, FIRMWARE_PAGE_SIZE) == 0;
    const double dSeconds = Seconds(oStart);
    close(nSocket);
    return bOk ? dSeconds : -1;
}

// The same exchanges through the firmware client alone, to tell the
// engine's own share from the client's.
double RunClient(const std::string& sAddress, const std::string& sImage)
{
    CKestrelClientFirmware oClient(CUpdateTool::REQUEST_TIMEOUT);
    if (oClient.Connect(sAddress.c_str(), 0) != 0)
        return -1;
    std::vector<char> oBuffer(FIRMWARE_PAGE_SIZE);
    int nCount = 0;
    bool bOk = true;
    const Clock::time_point oStart = Clock::now();
    for (int nPage = 0; bOk && nPage < kPages; ++nPage)
        bOk = oClient.FirmFlashWrite(static_cast<uint16_t>(nPage), sImage.data() + nPage * FIRMWARE_PAGE_SIZE) == 0;
    for (int nPage = 0; bOk && nPage < kPages; ++nPage)
        bOk = oClient.FirmFlashRead(static_cast<uint16_t>(nPage), oBuffer.data(), nCount) == 0
              && nCount == FIRMWARE_PAGE_SIZE
              && memcmp(oBuffer.data(), sImage.data() + nPage * FIRMWARE_PAGE_SIZE, FIRMWARE_PAGE_SIZE) == 0;
    const double dSeconds = Seconds(oStart);
    return bOk ? dSeconds : -1;
}

// Time of one write + verify; nHeapAbove gets the heap peak above the
// heap in use before the engine was built.
double RunEngine(const std::string& sAddress, CHexfile& oImage, long& nHeapAbove)
{
    const long nBefore = g_nHeapNow;
    g_nHeapPeak = nBefore;
    const Clock::time_point oStart = Clock::now();
    const int nResult = WriteAndVerify(sAddress, oImage);
    const double dSeconds = Seconds(oStart);
    nHeapAbove = g_nHeapPeak - nBefore;
    return nResult == 0 ? dSeconds : -1;
}

// Starts the fake gateway in a child process; false when it did not start.
bool StartChildGateway(const std::string& sAddress, pid_t& nChild, int& nControl)
{
    int aReady[2];
    int aControl[2];
    if (pipe(aReady) != 0 || pipe(aControl) != 0)
        return false;
    nChild = fork();
    if (nChild == 0)
    {
        close(aReady[0]);
        close(aControl[1]);
        CFakeGateway oGateway;
        char cState = oGateway.Start(sAddress, CFakeGateway::DEFAULT_PORT) ? 'y' : 'n';
        if (write(aReady[1], &cState, 1) != 1)
            _exit(1);
        char c;
        // Serve until the parent closes its end.
        while (read(aControl[0], &c, 1) > 0)
        {
        }
        oGateway.Stop();
        _exit(0);
    }
    close(aReady[1]);
    close(aControl[0]);
    nControl = aControl[1];
    char cState = 'n';
    bool bStarted = nChild > 0 && read(aReady[0], &cState, 1) == 1 && cState == 'y';
    close(aReady[0]);
    return bStarted;
}

// Heap peak of write + verify with the gateway in a child process.
bool MeasureHeap(CHexfile& oImage, long& nHeapAbove)
{
    std::string sAddress;
    pid_t nChild = -1;
    int nControl = -1;
    bool bStarted = false;
    for (int i = 1; i < 20 && !bStarted; ++i)
    {
        sAddress = LoopbackAddress(i);
        bStarted = StartChildGateway(sAddress, nChild, nControl);
        if (!bStarted && nChild > 0)
        {
            close(nControl);
            waitpid(nChild, nullptr, 0);
        }
    }
    bool bOk = bStarted && RunEngine(sAddress, oImage, nHeapAbove) >= 0;
    if (bStarted)
    {
        close(nControl);
        waitpid(nChild, nullptr, 0);
    }
    return bOk;
}

// Best of kRounds times with the gateway in this process, as in the
// firmware client's benchmark.
bool MeasureTimes(CHexfile& oImage, const std::string& sImage, double& dPlain, double& dClient, double& dEngine)
{
    CFakeGateway oGateway;
    const std::string sAddress = StartLoopbackGateway(oGateway, 100);
    if (sAddress.empty())
        return false;
    dPlain = dClient = dEngine = 1e9;
    for (int nRound = 0; nRound < kRounds; ++nRound)
    {
        long nHeap = 0;
        // Page writes AND into the flash: the two clients write the same
        // bytes over what the engine wrote, so their read-back compares equal.
        const double dEngineRound = RunEngine(sAddress, oImage, nHeap);
        const double dPlainRound = RunPlain(sAddress, sImage);
        const double dClientRound = RunClient(sAddress, sImage);
        if (dPlainRound < 0 || dClientRound < 0 || dEngineRound < 0)
            return false;
        dPlain = std::min(dPlain, dPlainRound);
        dClient = std::min(dClient, dClientRound);
        dEngine = std::min(dEngine, dEngineRound);
    }
    return true;
}
}

int main()
{
    const std::string sImage = BenchImageBytes();
    CHexfile oImage;
    oImage.AddBlock(0, sImage.data(), kImageSize);

    // The local time zone is read once per process, into a buffer as large
    // as a zone file may be: read it before counting the engine's heap.
    LocalNow();
    // The child is forked first, while this process runs no other thread.
    long nHeapAbove = 0;
    double dPlain = 0, dClient = 0, dEngine = 0;
    if (!MeasureHeap(oImage, nHeapAbove) || !MeasureTimes(oImage, sImage, dPlain, dClient, dEngine))
    {
        fprintf(stderr, "the gateway did not start on a loopback address, or a write or verify failed\n");
        return 1;
    }
    printf("plain blocking socket : %8.3f s for %d + %d page exchanges\n", dPlain, kPages, kPages);
    printf("firmware client alone : %8.3f s for the same exchanges\n", dClient);
    printf("CUpdateTool           : %8.3f s for write + verify of 1 MiB\n", dEngine);
    printf("ratio (engine time / plain time): %.2f (goal: at most 1.5)\n", dEngine / dPlain);
    printf("ratio (engine time / firmware client time): %.2f\n", dEngine / dClient);
    printf("engine heap peak above the image: %ld bytes (goal: under 1 MiB)\n", nHeapAbove);
    return 0;
}
