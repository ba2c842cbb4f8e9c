// Trace benchmark, two figures from one run:
// 1. nanoseconds per trace call whose level is off, beside a plain loop that
//    only reads an atomic flag;
// 2. entries per second written to the daily log at INFO from 4 threads,
//    each line flushed, beside spdlog's basic_file_sink_mt flushing every
//    line with the same text, as a ratio (ours / spdlog);
// 3. the same daily-log rate while one monitor on 127.0.0.1 is logged in,
//    subscribed to the entries and started but never acknowledges, beside
//    the rate with the monitor server listening and no monitor, as a ratio.
// Files go to a temporary directory that is removed at the end.
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "benchsupport.h"
#include "zympassword.h"
#include "zymtelegram.h"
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
// The two sides of the monitor figure differ by little: more rounds keep the
// machine's other load out of their ratio.
const int MONITOR_ROUNDS = 9;
const long OFF_CALLS = 50000000;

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

    Clock::time_point oStart = Clock::now();
    for (long i = 0; i < OFF_CALLS; ++i)
        if (g_nBaselineMask.load(std::memory_order_relaxed) & TRACE_DEBUG)
            g_nSink.fetch_add(i);
    double dBaseline = Seconds(oStart) * 1e9 / OFF_CALLS;

    oStart = Clock::now();
    for (long i = 0; i < OFF_CALLS; ++i)
        ZYMTRACE(oTrace, TRACE_DEBUG, "never formatted " << i);
    double dOff = Seconds(oStart) * 1e9 / OFF_CALLS;
    delete pServer;

    std::printf("1. trace call with its level off: %.2f ns per call (goal: under 20 ns)\n", dOff);
    std::printf("   baseline, a loop reading one atomic flag: %.2f ns per pass; ratio %.1f\n", dBaseline,
                dBaseline > 0 ? dOff / dBaseline : 0.0);
}

// THREADS threads trace ENTRIES_PER_THREAD entries each at INFO.
void TraceFromThreads()
{
    std::vector<std::thread> oThreads;
    for (int t = 0; t < THREADS; ++t)
        oThreads.emplace_back([t] {
            CZymTrace oTrace("CBench", ("w" + std::to_string(t)).c_str(), nullptr);
            for (int i = 0; i < ENTRIES_PER_THREAD; ++i)
                ZYMTRACE(oTrace, TRACE_INFO, "Daten geschrieben an Adresse 0x" << std::hex << i * 2048);
        });
    for (std::thread& oThread : oThreads)
        oThread.join();
}

void PrintDropped(CZymTraceServer& oServer)
{
    uint64_t nDropped = oServer.GetDroppedCount();
    if (nDropped > 0)
        std::printf("   (the queue dropped entries: %llu)\n", static_cast<unsigned long long>(nDropped));
}

double MeasureOurs(const std::string& sDirectory, size_t& nWritten)
{
    CZymFileTraceServer* pServer = new CZymFileTraceServer(sDirectory.c_str(), nullptr);
    pServer->SetDefaultMask(TRACE_INFO);
    CZymTraceServer::SetServer(pServer);
    Clock::time_point oStart = Clock::now();
    TraceFromThreads();
    PrintDropped(*pServer);
    // Stopping writes everything still queued.
    delete pServer;
    double dSeconds = Seconds(oStart);
    nWritten = CountLines(sDirectory);
    return dSeconds;
}

// The daily log, counting the benchmark's lines as they are written: a run
// is timed to its last line, not to the stop of the monitor server after it.
class CCountingLog : public CZymFileTraceServer
{
public:
    explicit CCountingLog(const std::string& sDirectory)
        : CZymFileTraceServer(sDirectory.c_str(), nullptr), m_nLines(0)
    {
    }
    ~CCountingLog() override { Shutdown(); }
    bool Output(const CZymTraceEntry& oEntry, const char* pszSourceName) override
    {
        bool bResult = CZymFileTraceServer::Output(oEntry, pszSourceName);
        if (oEntry.GetText().compare(0, 5, "Daten") == 0)
            m_nLines.fetch_add(1, std::memory_order_relaxed);
        return bResult;
    }
    size_t Lines() const { return m_nLines.load(); }

private:
    std::atomic<size_t> m_nLines;
};

uint16_t FreeLoopbackPort()
{
    int nSocket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in oAddress = {};
    oAddress.sin_family = AF_INET;
    oAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t nSize = sizeof(oAddress);
    bind(nSocket, reinterpret_cast<sockaddr*>(&oAddress), sizeof(oAddress));
    getsockname(nSocket, reinterpret_cast<sockaddr*>(&oAddress), &nSize);
    close(nSocket);
    return ntohs(oAddress.sin_port);
}

// Sends the request and reads its reply frame.
bool MonitorRequest(int nSocket, const CZymTraceTelegram& oRequest)
{
    char aHeader[8];
    if (!SendAll(nSocket, oRequest.Serialize()) || !ReadAll(nSocket, aHeader, sizeof(aHeader)))
        return false;
    int nLength = CZymTelegram(TRACE_TELEGRAM_BEGIN, TRACE_TELEGRAM_END, aHeader, 8).GetPayloadLength();
    std::string sRest(static_cast<size_t>(nLength < 0 ? 0 : nLength) + 4, '\0');
    return nLength >= 0 && ReadAll(nSocket, &sRest[0], sRest.size());
}

// A monitor that logs in, subscribes to the benchmark's entries and starts,
// and from then on neither reads nor acknowledges; -1 when it could not.
int ConnectSilentMonitor(uint16_t nPort)
{
    int nSocket = ConnectPlain("127.0.0.1", nPort);
    if (nSocket < 0)
        return -1;
    CZymTraceServerSettings oDefaults;
    CZymTraceServer::GetDefaultSettings(oDefaults);
    CZymPassword oPassword(true);
    oPassword.Set(oDefaults.m_sPassword);
    CZymTraceTelegram oLogin;
    oLogin.MakeLoginRequest(oDefaults.m_sUserName, oPassword.GetText());
    CZymTraceTelegram oSubscribe;
    oSubscribe.MakeNameMask(OP_TRACE_SUBSCRIBE_NAME_REQ, "CBench", TRACE_INFO);
    CZymTraceTelegram oStart;
    oStart.MakeEmpty(OP_TRACE_START_REQ);
    if (!MonitorRequest(nSocket, oLogin) || !MonitorRequest(nSocket, oSubscribe) || !MonitorRequest(nSocket, oStart))
    {
        close(nSocket);
        return -1;
    }
    return nSocket;
}

// The daily log in the directory as the trace server, its monitor server
// listening on 127.0.0.1 at the port.
CCountingLog* InstallLogWithMonitorServer(const std::string& sDirectory, uint16_t nPort)
{
    CCountingLog* pServer = new CCountingLog(sDirectory);
    pServer->SetDefaultMask(TRACE_INFO);
    // The last lines of a run are written at once, not at the periodic wake.
    pServer->SetWakeInterval(1);
    CZymTraceServerSettings oSettings;
    pServer->GetMonitorSettings(oSettings);
    oSettings.m_sIPAddress = "127.0.0.1";
    oSettings.m_nPort = nPort;
    oSettings.m_nMaxConnections = 1;
    oSettings.m_nReserveConnections = 1;
    pServer->SetMonitorSettings(oSettings);
    CZymTraceServer::SetServer(pServer);
    return pServer;
}

// Entries per second into the daily log with the monitor server listening on
// 127.0.0.1, with or without a silent monitor; 0 when the monitor could not
// be set up or a line was lost.
double MeasureWithMonitorServer(const std::string& sDirectory, bool bSilentMonitor)
{
    const size_t nTotal = size_t(THREADS) * ENTRIES_PER_THREAD;
    uint16_t nPort = FreeLoopbackPort();
    CCountingLog* pServer = InstallLogWithMonitorServer(sDirectory, nPort);
    int nMonitor = bSilentMonitor ? ConnectSilentMonitor(nPort) : -1;
    double dRate = 0;
    if (!bSilentMonitor || nMonitor >= 0)
    {
        Clock::time_point oStart = Clock::now();
        TraceFromThreads();
        Clock::time_point oGiveUp = Clock::now() + std::chrono::seconds(60);
        while (pServer->Lines() < nTotal && Clock::now() < oGiveUp)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        double dSeconds = Seconds(oStart);
        PrintDropped(*pServer);
        dRate = pServer->Lines() == nTotal ? nTotal / dSeconds : 0;
    }
    delete pServer;
    if (nMonitor >= 0)
        close(nMonitor);
    return dRate;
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
    Clock::time_point oStart = Clock::now();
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

// Each side runs MONITOR_ROUNDS times, alternating, and keeps its best round.
void MeasureSilentMonitor(const std::string& sDirectory)
{
    double dNone = 0;
    double dSilent = 0;
    for (int nRound = 0; nRound < MONITOR_ROUNDS; ++nRound)
    {
        ClearDirectory(sDirectory);
        dNone = std::max(dNone, MeasureWithMonitorServer(sDirectory, false));
        ClearDirectory(sDirectory);
        dSilent = std::max(dSilent, MeasureWithMonitorServer(sDirectory, true));
    }
    std::printf("3. daily log at INFO from %d threads, monitor server listening on 127.0.0.1:\n", THREADS);
    std::printf("   no monitor: %.0f entries/s; one silent monitor subscribed and started: %.0f entries/s\n", dNone,
                dSilent);
    std::printf("   ratio silent monitor / none: %.2f (goal: at least 0.9; best of %d rounds each)\n",
                dNone > 0 ? dSilent / dNone : 0.0, MONITOR_ROUNDS);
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
    MeasureSilentMonitor(sOurs);
    for (const std::string& sDirectory : {sOff, sOurs, sTheirs})
    {
        std::error_code oError;
        std::filesystem::remove_all(sDirectory, oError);
    }
    return 0;
}
