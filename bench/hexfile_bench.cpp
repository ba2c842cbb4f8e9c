// Load and save of a 1 MiB firmware image (random bytes, 16-byte records) in
// Intel HEX and Motorola S-records, against srec_cat converting the same
// files in the same run. Prints our time / srec_cat's time (goal: at most
// 0.25) and the heap peak of our load / image size (goal: below 4).
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "hexfileintel.h"
#include "hexfilemotorola.h"

// Handed to posix_spawnp so srec_cat inherits this process's environment.
extern char** environ;

namespace
{

// Heap accounting for the peak of one load.
std::atomic<size_t> g_nHeapInUse{0};
// The highest g_nHeapInUse seen since TimeOurs last reset it to the current use.
std::atomic<size_t> g_nHeapPeak{0};

void* CountedAlloc(size_t nSize)
{
    // malloc(0) may return null, which would be mistaken for failure; asking for one byte keeps
    // the pointer non-null as operator new requires.
    void* p = std::malloc(nSize ? nSize : 1);
    if (!p)
        throw std::bad_alloc();
    // Counts the usable size, which can exceed the request, so allocator rounding is included;
    // CountedFree subtracts the same measure, which keeps the sum balanced.
    size_t nNow = g_nHeapInUse += malloc_usable_size(p);
    size_t nPeak = g_nHeapPeak.load();
    // Raises the peak only while nNow is higher; a failed compare_exchange_weak reloads nPeak, so
    // the loop ends once another thread has stored a higher value.
    while (nNow > nPeak && !g_nHeapPeak.compare_exchange_weak(nPeak, nNow))
    {
    }
    return p;
}

void CountedFree(void* p)
{
    if (!p)
        return;
    g_nHeapInUse -= malloc_usable_size(p);
    std::free(p);
}

} // namespace

// Replacing the global operators routes each plain new and delete in the program, containers
// included, through the counters.
void* operator new(size_t nSize) { return CountedAlloc(nSize); }
void* operator new[](size_t nSize) { return CountedAlloc(nSize); }
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, size_t) noexcept { CountedFree(p); }

namespace
{

const uint32_t IMAGE_SIZE = 1u << 20;
const int ROUNDS = 5;

double Seconds(std::chrono::steady_clock::time_point oStart)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - oStart).count();
}

// Wall time of one srec_cat run; negative when it could not run. Its
// warnings about missing header and start records go to /dev/null.
double RunSrecCat(const std::vector<std::string>& oArgs)
{
    std::vector<char*> oArgv;
    for (const auto& s : oArgs)
        oArgv.push_back(const_cast<char*>(s.c_str()));
    oArgv.push_back(nullptr);
    posix_spawn_file_actions_t oActions;
    posix_spawn_file_actions_init(&oActions);
    posix_spawn_file_actions_addopen(&oActions, 2, "/dev/null", O_WRONLY, 0);
    // The clock starts before the spawn, so srec_cat's time includes process start-up.
    auto oStart = std::chrono::steady_clock::now();
    pid_t nPid;
    int nSpawn = posix_spawnp(&nPid, oArgv[0], &oActions, nullptr, oArgv.data(), environ);
    posix_spawn_file_actions_destroy(&oActions);
    if (nSpawn != 0)
        return -1;
    int nStatus = 0;
    // A failed wait, death by a signal or a nonzero exit all count as "could not run".
    if (waitpid(nPid, &nStatus, 0) != nPid || !WIFEXITED(nStatus) || WEXITSTATUS(nStatus) != 0)
        return -1;
    return Seconds(oStart);
}

template <class THexfile>
bool TimeOurs(const std::string& sIn, const std::string& sOut, double& dLoad, double& dSave, size_t& nPeak)
{
    dLoad = dSave = 1e9;
    for (int i = 0; i < ROUNDS; ++i)
    {
        THexfile oImage;
        // The peak is reset to the current use after oImage is constructed, so nPeak measures only
        // growth during Load.
        size_t nBefore = g_nHeapInUse.load();
        g_nHeapPeak = nBefore;
        auto oStart = std::chrono::steady_clock::now();
        if (!oImage.Load(sIn.c_str()))
        {
            std::printf("load failed: %s\n", oImage.GetErrorText().c_str());
            return false;
        }
        dLoad = std::min(dLoad, Seconds(oStart));
        // Overwritten each round, so the printed peak is that of the last round, not of the
        // fastest.
        nPeak = g_nHeapPeak.load() - nBefore;
        oStart = std::chrono::steady_clock::now();
        if (!oImage.Save(sOut.c_str()))
        {
            std::printf("save failed: %s\n", oImage.GetErrorText().c_str());
            return false;
        }
        dSave = std::min(dSave, Seconds(oStart));
    }
    return true;
}

template <class THexfile>
bool Compare(const char* pszName, const std::string& sDir, const std::vector<unsigned char>& oData,
             const char* pszExtension, const char* pszSrecFormat)
{
    const std::string sIn = sDir + "/in" + pszExtension;
    THexfile oSource;
    // The input is one block of all IMAGE_SIZE bytes at address 0, written out by our own Save.
    oSource.AddBlock(0, oData.data(), IMAGE_SIZE);
    if (!oSource.Save(sIn.c_str()))
    {
        std::printf("%s: %s\n", pszName, oSource.GetErrorText().c_str());
        return false;
    }
    double dLoad, dSave;
    size_t nPeak = 0;
    if (!TimeOurs<THexfile>(sIn, sDir + "/ours" + pszExtension, dLoad, dSave, nPeak))
        return false;
    double dSrec = 1e9;
    for (int i = 0; i < ROUNDS; ++i)
    {
        // srec_cat reads the input and writes the same format back, one full conversion per call.
        double d = RunSrecCat({"srec_cat", sIn, pszSrecFormat, "-o", sDir + "/srec" + pszExtension, pszSrecFormat});
        if (d < 0)
        {
            std::printf("%s: srec_cat did not run\n", pszName);
            return false;
        }
        dSrec = std::min(dSrec, d);
    }
    // The ratio sets our load plus save against one srec_cat run, which itself both reads and
    // writes.
    std::printf("%-10s load %7.2f ms  save %7.2f ms  srec_cat %7.2f ms  ratio %.3f (goal <= 0.25)  "
                "load heap peak %.2f x image (goal < 4)\n",
                pszName, dLoad * 1e3, dSave * 1e3, dSrec * 1e3, (dLoad + dSave) / dSrec,
                double(nPeak) / IMAGE_SIZE);
    return true;
}

} // namespace

int main()
{
    char szDir[] = "/tmp/hexfilebench.XXXXXX";
    if (!mkdtemp(szDir))
        return 1;
    std::vector<unsigned char> oData(IMAGE_SIZE);
    // A fixed seed gives the same image bytes on every run.
    std::mt19937 oRandom(1);
    for (auto& c : oData)
        c = static_cast<unsigned char>(oRandom());
    std::printf("1 MiB random image, best of %d runs each\n", ROUNDS);
    // With &&, the S-record comparison is skipped when the Intel HEX one fails.
    bool bOk = Compare<CHexfileIntel>("Intel HEX", szDir, oData, ".hex", "-intel") &&
               Compare<CHexfileMotorola>("S-record", szDir, oData, ".s19", "-motorola");
    // Removed before returning on success and failure alike.
    std::filesystem::remove_all(szDir);
    return bOk ? 0 : 1;
}
