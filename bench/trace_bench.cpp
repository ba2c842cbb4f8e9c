// Trace benchmark, two figures from one run:
// 1. nanoseconds per trace call whose level is off, beside a plain loop that
//    only reads an atomic flag;
// 2. entries per second written to the daily log at INFO from 4 threads,
//    each line flushed, beside spdlog's basic_file_sink_mt flushing every
//    line with the same text, as a ratio (ours / spdlog).
// Files go to a temporary directory that is removed at the end.
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "zymtraceserver.h"

#ifdef KESTREL_HAVE_SPDLOG
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#endif

namespace
{
const int THREADS = 4;
const int ENTRIES_PER_THREAD = 25000;
const int ROUNDS = 3;
const long OFF_CALLS = 50000000;

typedef std::chrono::steady_clock CClock;

double Seconds(CClock::time_point oStart) { return std::chrono::duration<double>(CClock::now() - oStart).count(); }

size_t CountLines(const std::string& sDirectory)
{
    size_t nLines = 0;
    for (const std::filesystem::directory_entry& oFile : std::filesystem::directory_iterator(sDirectory))
    {
        std::ifstream oStream(oFile.path());
        std::string sLine;
        while (std::getline(oStream, sLine))
            ++nLines;
    }
    return nLines;
}

std::string MakeDirectory(const char* pszName)
{
    std::string sTemplate = std::string("/tmp/") + pszName + "XXXXXX";
    std::vector<char> oBuffer(sTemplate.begin(), sTemplate.end());
    oBuffer.push_back('\0');
    const char* pszPath = mkdtemp(oBuffer.data());
    return pszPath ? std::string(pszPath) + "/" : std::string();
}

std::atomic<int> g_nBaselineMask{TRACE_INFO};
std::atomic<long> g_nSink{0};

void MeasureLevelOff(const std::string& sDirectory)
{
    CZymFileTraceServer* pServer = new CZymFileTraceServer(sDirectory.c_str(), nullptr);
    pServer->SetDefaultMask(TRACE_INFO);
    CZymTraceServer::SetServer(pServer);
    CZymTrace oTrace("CBench", "off", nullptr);
    ZYMTRACE(oTrace, TRACE_INFO, "registered");

    CClock::time_point oStart = CClock::now();
    for (long i = 0; i < OFF_CALLS; ++i)
        if (g_nBaselineMask.load(std::memory_order_relaxed) & TRACE_DEBUG)
            g_nSink.fetch_add(i);
    double dBaseline = Seconds(oStart) * 1e9 / OFF_CALLS;

    oStart = CClock::now();
    for (long i = 0; i < OFF_CALLS; ++i)
        ZYMTRACE(oTrace, TRACE_DEBUG, "never formatted " << i);
    double dOff = Seconds(oStart) * 1e9 / OFF_CALLS;
    delete pServer;

    std::printf("1. trace call with its level off: %.2f ns per call (goal: under 20 ns)\n", dOff);
    std::printf("   baseline, a loop reading one atomic flag: %.2f ns per pass; ratio %.1f\n", dBaseline,
                dBaseline > 0 ? dOff / dBaseline : 0.0);
}

double MeasureOurs(const std::string& sDirectory, size_t& nWritten)
{
    CZymFileTraceServer* pServer = new CZymFileTraceServer(sDirectory.c_str(), nullptr);
    pServer->SetDefaultMask(TRACE_INFO);
    CZymTraceServer::SetServer(pServer);
    CClock::time_point oStart = CClock::now();
    std::vector<std::thread> oThreads;
    for (int t = 0; t < THREADS; ++t)
        oThreads.emplace_back([t] {
            CZymTrace oTrace("CBench", ("w" + std::to_string(t)).c_str(), nullptr);
            for (int i = 0; i < ENTRIES_PER_THREAD; ++i)
                ZYMTRACE(oTrace, TRACE_INFO, "Daten geschrieben an Adresse 0x" << std::hex << i * 2048);
        });
    for (std::thread& oThread : oThreads)
        oThread.join();
    uint64_t nDropped = pServer->GetDroppedCount();
    // Stopping writes everything still queued.
    delete pServer;
    double dSeconds = Seconds(oStart);
    nWritten = CountLines(sDirectory);
    if (nDropped > 0)
        std::printf("   (the queue dropped entries: %llu)\n", static_cast<unsigned long long>(nDropped));
    return dSeconds;
}

#ifdef KESTREL_HAVE_SPDLOG
double MeasureSpdlog(const std::string& sDirectory, size_t& nWritten)
{
    std::shared_ptr<spdlog::sinks::basic_file_sink_mt> pSink =
        std::make_shared<spdlog::sinks::basic_file_sink_mt>(sDirectory + "spdlog.log");
    std::vector<std::shared_ptr<spdlog::logger>> oLoggers;
    for (int t = 0; t < THREADS; ++t)
    {
        oLoggers.push_back(std::make_shared<spdlog::logger>("w" + std::to_string(t) + "/CBench", pSink));
        oLoggers.back()->set_pattern("%d.%m.%Y %H:%M:%S.%e\tINFO\t%n\t%v");
        oLoggers.back()->flush_on(spdlog::level::trace);
    }
    CClock::time_point oStart = CClock::now();
    std::vector<std::thread> oThreads;
    for (int t = 0; t < THREADS; ++t)
        oThreads.emplace_back([&oLoggers, t] {
            for (int i = 0; i < ENTRIES_PER_THREAD; ++i)
                oLoggers[t]->info("Daten geschrieben an Adresse 0x{:x}", i * 2048);
        });
    for (std::thread& oThread : oThreads)
        oThread.join();
    double dSeconds = Seconds(oStart);
    oLoggers.clear();
    pSink.reset();
    nWritten = CountLines(sDirectory);
    return dSeconds;
}
#endif

void ClearDirectory(const std::string& sDirectory)
{
    for (const std::filesystem::directory_entry& oFile : std::filesystem::directory_iterator(sDirectory))
        std::filesystem::remove(oFile.path());
}

// Each side runs ROUNDS times, alternating, and keeps its best round: the
// machine's other load then weighs on both alike.
void MeasureLog(const std::string& sOurs, const std::string& sTheirs)
{
    const double dTotal = double(THREADS) * ENTRIES_PER_THREAD;
    double dOursBest = 0;
    double dTheirsBest = 0;
    size_t nOurs = 0;
    size_t nTheirs = 0;
    for (int nRound = 0; nRound < ROUNDS; ++nRound)
    {
        ClearDirectory(sOurs);
        double dSeconds = MeasureOurs(sOurs, nOurs);
        if (nOurs / dSeconds > dOursBest)
            dOursBest = nOurs / dSeconds;
#ifdef KESTREL_HAVE_SPDLOG
        ClearDirectory(sTheirs);
        dSeconds = MeasureSpdlog(sTheirs, nTheirs);
        if (nTheirs / dSeconds > dTheirsBest)
            dTheirsBest = nTheirs / dSeconds;
#endif
    }
    std::printf("2. daily log at INFO from %d threads, every line flushed: %.0f entries/s (%zu of %.0f lines)\n",
                THREADS, dOursBest, nOurs, dTotal);
#ifdef KESTREL_HAVE_SPDLOG
    std::printf("   spdlog basic_file_sink_mt, flush on every line: %.0f entries/s (%zu lines)\n", dTheirsBest,
                nTheirs);
    std::printf("   ratio ours / spdlog: %.2f (goal: at least 1.0; best of %d rounds each)\n",
                dOursBest / dTheirsBest, ROUNDS);
#else
    (void)sTheirs;
    (void)nTheirs;
    (void)dTheirsBest;
    std::printf("   spdlog was not found at build time: no comparison\n");
#endif
}
} // namespace

int main()
{
    std::string sOff = MakeDirectory("tracebenchoff");
    std::string sOurs = MakeDirectory("tracebenchours");
    std::string sTheirs = MakeDirectory("tracebenchspd");
    if (sOff.empty() || sOurs.empty() || sTheirs.empty())
    {
        std::fprintf(stderr, "cannot create the temporary directories\n");
        return 1;
    }
    MeasureLevelOff(sOff);
    MeasureLog(sOurs, sTheirs);
    for (const std::string& sDirectory : {sOff, sOurs, sTheirs})
    {
        std::error_code oError;
        std::filesystem::remove_all(sDirectory, oError);
    }
    return 0;
}
