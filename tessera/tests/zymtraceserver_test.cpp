/*
 * Tests CZymTraceServer itself: the cumulative mask rule, level and monitor settings read from
 * Trace.ini, the built-in monitor login, and per-class flags. Further tests cover the worker's
 * wake rules and queue limit, deregistration by entry kind, console echo, and shutdown or
 * replacement while references or other threads are still live. Local CRecordingTraceServer
 * objects are driven by hand through Post, StartWorker and Shutdown. CInstalledTraceServer
 * installs a server so that handles find it. Entries are created with new and handed to the server
 * by Post.
 */
#include "zymtraceserver.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tracetesthelpers.h"
#include "zympassword.h"

namespace
{
// Loads a "Trace.ini" with the given text into a fresh server.
void LoadIni(CRecordingTraceServer& oServer, const CTempDirectory& oDirectory, const char* pszText)
{
    // A null text writes no file, so the defaults are tested.
    if (pszText)
        oDirectory.Write("Trace.ini", pszText);
    oServer.SetSettingsDirectory(oDirectory.Path());
    oServer.LoadSettings();
}
} // namespace

TEST(ZymTraceServer, CumulativeMask)
{
    // Every bit below the highest set bit is filled, capped at the six level bits: 5 gives 7, 17
    // gives 31, and both 64 and all bits set give 63; 0 stays 0.
    const unsigned int aIn[] = {0, 1, 2, 4, 5, 8, 17, 32, 64, 0xFFFFFFFFu};
    const int aOut[] = {0, 1, 3, 7, 7, 15, 31, 63, 63, 63};
    for (size_t i = 0; i < sizeof(aIn) / sizeof(aIn[0]); ++i)
        EXPECT_EQ(aOut[i], CZymTraceServer::CumulativeMask(aIn[i])) << aIn[i];
}

TEST(ZymTraceServer, LevelMasksFromTraceIni)
{
    const struct
    {
        const char* pszIni;
        int nDefaultMask;
    } aCases[] = {
        {nullptr, 1},
        {"[Trace]\nInfo=1\n", 4},
        {"[Trace]\nDebug=2\nError=1\n", 17},
        {"[Trace]\nDebug=0\nError=0\nInfo=0\nWarning=0\n", 1},
        {"[Trace]\nDebug=4\n", 1},
        {"[Trace]\nDebug=3\nWarning=1\n", 34},
        {"[trace]\ndebug=1\nwarning = yes\n", 8},
    };
    // Each [Trace] key sets its own bit with no filling: Debug=1, 2 or 3 selects 8, 16 or 32, so
    // "Debug=2, Error=1" gives 17 and "Debug=3, Warning=1" gives 34. Debug=4, all zeros or no file
    // leave error only (1). Names match regardless of case, and "yes" does not count as enabled.
    // Console output stays off.
    for (const auto& oCase : aCases)
    {
        CTempDirectory oDirectory;
        CRecordingTraceServer oServer;
        LoadIni(oServer, oDirectory, oCase.pszIni);
        EXPECT_EQ(oCase.nDefaultMask, oServer.GetDefaultMask()) << (oCase.pszIni ? oCase.pszIni : "(none)");
        EXPECT_FALSE(oServer.GetConsoleOutput());
    }
}

TEST(ZymTraceServer, GrantedMasksFollowTheDefault)
{
    CTempDirectory oDirectory;
    // The default read is 17, so the first handle is granted its cumulative 31.
    CInstalledTraceServer oServer(oDirectory, "[Trace]\nDebug=2\nError=1\nConsoleOutput=0\n");
    CZymTrace oEarly("CEarly", "e", nullptr);
    oEarly.Connect()->Release();
    EXPECT_EQ(31, oEarly.GetLevelMask());
    // A new default reaches only sources registered later.
    oServer->SetDefaultMask(TRACE_INFO);
    CZymTrace oLate("CLate", "l", nullptr);
    oLate.Connect()->Release();
    oEarly.Connect()->Release();
    EXPECT_EQ(7, oLate.GetLevelMask());
    EXPECT_EQ(31, oEarly.GetLevelMask());
    EXPECT_EQ(TRACE_INFO, oServer->GetLevelMask(999));
    // A source's own level, once changed, reaches its handle.
    oServer->SetSourceLevel(oLate.GetId(), TRACE_DEBUG);
    oLate.Connect()->Release();
    EXPECT_EQ(15, oLate.GetLevelMask());
}

TEST(ZymTraceServer, MonitorSettingsFromTraceIni)
{
    const struct
    {
        const char* pszIni;
        const char* pszAddress;
        int nPort;
        int nMax;
        int nReserve;
    } aCases[] = {
        {"", "0.0.0.0", 15000, 0, 0},
        {"[Monitor]\nIPAddress=127.0.0.1\nPort=15001\nMaxConnections=3\nReserveConnections=1\n", "127.0.0.1",
         15001, 3, 1},
        {"[Monitor]\nPort=70000\nMaxConnections=-1\nReserveConnections=4294967295\n", "0.0.0.0", 15000, 0,
         CZymTraceServer::MAX_MONITOR_CONNECTIONS},
        {"[Monitor]\nPort=0\nMaxConnections=100000\n", "0.0.0.0", 15000, CZymTraceServer::MAX_MONITOR_CONNECTIONS,
         0},
        {"[Monitor]\nPort=-1\n", "0.0.0.0", 15000, 0, 0},
        {"[Monitor]\nPort=65535\n", "0.0.0.0", 65535, 0, 0},
    };
    for (const auto& oCase : aCases)
    {
        CTempDirectory oDirectory;
        CRecordingTraceServer oServer;
        // Stderr is captured and discarded so that anything printed while loading stays out of the
        // test log.
        testing::internal::CaptureStderr();
        LoadIni(oServer, oDirectory, oCase.pszIni);
        testing::internal::GetCapturedStderr();
        CZymTraceServerSettings oSettings;
        oServer.GetMonitorSettings(oSettings);
        EXPECT_EQ(oCase.pszAddress, oSettings.m_sIPAddress) << oCase.pszIni;
        EXPECT_EQ(oCase.nPort, oSettings.m_nPort) << oCase.pszIni;
        EXPECT_EQ(oCase.nMax, oSettings.m_nMaxConnections) << oCase.pszIni;
        EXPECT_EQ(oCase.nReserve, oSettings.m_nReserveConnections) << oCase.pszIni;
    }
}

TEST(ZymTraceServer, MonitorLoginIsNeverTakenFromTheFile)
{
    CTempDirectory oDirectory;
    CRecordingTraceServer oServer;
    // User and Password under [Monitor] are ignored; ConsoleOutput under [Trace] is read.
    LoadIni(oServer, oDirectory, "[Trace]\nConsoleOutput=1\n[Monitor]\nUser=evil\nPassword=evil\n");
    EXPECT_TRUE(oServer.GetConsoleOutput());
    std::string sUser, sPassword;
    oServer.GetMonitorLogin(sUser, sPassword);
    EXPECT_EQ("tamberlyn", sUser);
    // The expected password is the built-in user name scrambled by CZymPassword, never the plain
    // text.
    CZymPassword oScrambled(true);
    std::string sPlain = "tamberlyn";
    oScrambled.Set(sPlain);
    EXPECT_EQ(oScrambled.GetText(), sPassword);
    EXPECT_NE("tamberlyn", sPassword);
}

TEST(ZymTraceServer, PerClassFlagsAreReadOnEveryCall)
{
    CTempDirectory oDirectory;
    // IsEnabledInIni reads the key from the [Trace-<class>] section of the handle's class each
    // time it is called.
    CInstalledTraceServer oServer(oDirectory, "[Trace-CZymTCPIPBase]\nHexDump=1\n");
    CZymTrace oTrace("CZymTCPIPBase", "c", nullptr);
    EXPECT_TRUE(oTrace.IsEnabledInIni("HexDump"));
    EXPECT_FALSE(oTrace.IsEnabledInIni("Other"));
    // Rewriting the file changes the answer without reloading settings, and no server reference
    // remains afterwards.
    oDirectory.Write("Trace.ini", "[Trace-CZymTCPIPBase]\nHexDump=0\n");
    EXPECT_FALSE(oTrace.IsEnabledInIni("HexDump"));
    EXPECT_EQ(0, CZymTraceServer::GetReferenceCount());
}

// The worker waits far longer than the test, so only the 251st entry can
// wake it.
TEST(ZymTraceServer, TheTwoHundredFiftyFirstEntryWakesTheWorker)
{
    CRecordingTraceServer oServer;
    // A wake interval of 600 s is far longer than the test takes.
    oServer.SetWakeInterval(600000);
    // This entry is queued before the worker starts and is written when it starts.
    oServer.Post(new CZymTraceEntry(TRACE_ERROR, -1, "first"));
    oServer.StartWorker();
    ASSERT_TRUE(oServer.WaitForCount(1));
    for (int i = 0; i < 250; ++i)
        oServer.Post(new CZymTraceEntry(TRACE_ERROR, -1, "x"));
    // After 300 ms the 250 pending entries have still not woken the worker.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(1u, oServer.Count());
    // The 251st pending entry wakes it, and all 252 entries are written in order.
    oServer.Post(new CZymTraceEntry(TRACE_ERROR, -1, "wake"));
    EXPECT_TRUE(oServer.WaitForCount(252));
    EXPECT_EQ("wake", oServer.Entries().back().m_sText);
}

TEST(ZymTraceServer, FullQueueDropsAndWarnsOnce)
{
    CRecordingTraceServer oServer;
    // The queue holds 10 entries; Post ignores null, so 10 of the 15 fit and 5 are dropped.
    oServer.SetQueueLimit(10);
    oServer.Post(nullptr);
    for (int i = 0; i < 15; ++i)
        oServer.Post(new CZymTraceEntry(TRACE_ERROR, -1, std::to_string(i).c_str()));
    EXPECT_EQ(5u, oServer.GetDroppedCount());
    oServer.StartWorker();
    oServer.Shutdown();
    std::vector<CRecordedEntry> oEntries = oServer.Entries();
    // The worker writes one WARNING with the dropped count before the 10 kept entries, then resets
    // the count to 0.
    ASSERT_EQ(11u, oEntries.size());
    EXPECT_EQ(TRACE_WARNING, oEntries[0].m_nLevel);
    EXPECT_EQ("Trace-Warteschlange voll: 5 Eintraege verworfen", oEntries[0].m_sText);
    EXPECT_EQ("0", oEntries[1].m_sText);
    EXPECT_EQ("9", oEntries[10].m_sText);
    EXPECT_EQ(0u, oServer.GetDroppedCount());
}

TEST(ZymTraceServer, DeregistrationIsMarkedByItsKind)
{
    CInstalledTraceServer oServer(TRACE_ERROR);
    CZymTrace oTrace("CSource", "s", nullptr);
    oTrace.WriteText(TRACE_ERROR, "hello", nullptr);
    int nId = oTrace.GetId();
    // With the default kind, the deregistration text is an ordinary message and the name stays.
    oServer->Post(new CZymTraceEntry(TRACE_DEBUG, nId, g_sDeleteRequest.c_str()));
    ASSERT_TRUE(oServer->WaitForCount(2));
    EXPECT_EQ("s/CSource", oServer->GetSourceName(nId));
    CZymTraceEntry* pDelete = new CZymTraceEntry(TRACE_DEBUG, nId, g_sDeleteRequest.c_str());
    // Only KIND_DELETE_REQUEST removes the source. The request itself is not recorded, and the
    // following line has an empty source name.
    pDelete->SetKind(CZymTraceEntry::KIND_DELETE_REQUEST);
    oServer->Post(pDelete);
    oServer->Post(new CZymTraceEntry(TRACE_ERROR, nId, "after"));
    std::vector<CRecordedEntry> oEntries = oServer.StopAndTake();
    ASSERT_EQ(3u, oEntries.size());
    EXPECT_EQ("", oEntries[2].m_sSourceName);
    EXPECT_EQ("", oServer->GetSourceName(nId));
}

TEST(ZymTraceServer, ConsoleEcho)
{
    CRecordingTraceServer oServer;
    oServer.SetConsoleOutput(true);
    CZymTraceEntry* pEntry = new CZymTraceEntry(TRACE_INFO, -1, "echo");
    pEntry->SetTime(CZymLocalTime(5, 3, 2007, 14, 3, 9, 45, 0));
    oServer.Post(pEntry);
    // Capture starts before StartWorker because the worker writes the echo to stdout, with spaces
    // as separators.
    testing::internal::CaptureStdout();
    oServer.StartWorker();
    oServer.Shutdown();
    EXPECT_EQ("05.03.2007 14:03:09.045 INFO  echo\n", testing::internal::GetCapturedStdout());
}

// Stopping wakes the worker at once: nothing waits for its periodic pass.
TEST(ZymTraceServer, ShutdownDrainsTheQueueAtOnce)
{
    CRecordingTraceServer* pServer = new CRecordingTraceServer();
    // With a 600 s wake interval, finishing within 60 s shows that Shutdown wakes the worker.
    pServer->SetWakeInterval(600000);
    CZymTraceServer::SetServer(pServer);
    CZymTrace oTrace("CTest", "t", nullptr);
    for (int i = 0; i < 5; ++i)
        oTrace.WriteText(TRACE_ERROR, "queued", nullptr);
    auto oStart = std::chrono::steady_clock::now();
    // Shutdown also uninstalls the server; the test still owns the object and deletes it itself.
    pServer->Shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - oStart, std::chrono::seconds(60));
    EXPECT_EQ(5u, pServer->Count());
    EXPECT_FALSE(CZymTraceServer::IsInstalled());
    EXPECT_EQ(nullptr, oTrace.GetServer(TRACE_ERROR));
    delete pServer;
}

TEST(ZymTraceServer, ShutdownDoesNotWaitForeverOnALeakedReference)
{
    CRecordingTraceServer* pServer = new CRecordingTraceServer();
    CZymTraceServer::SetServer(pServer);
    // GetServer takes a reference that is never released.
    ASSERT_EQ(pServer, CZymTraceServer::GetServer());
    testing::internal::CaptureStderr();
    // The destructor warns on stderr with the number of open references instead of blocking.
    delete pServer;
    std::string sWarning = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, sWarning.find("1 Referenzen noch offen")) << sWarning;
    CRecordingTraceServer oOther;
    // The reference count is shared by all servers, so releasing through another instance balances
    // the leaked reference and leaves 0 for later tests.
    oOther.Release();
    EXPECT_EQ(0, CZymTraceServer::GetReferenceCount());
}

// A reference taken while a server was installed may still be held after
// another server replaced it: the old server's end waits for it.
TEST(ZymTraceServer, ReplacedServerWaitsForItsReferences)
{
    CRecordingTraceServer* pOld = new CRecordingTraceServer();
    CZymTraceServer::SetServer(pOld);
    CZymTraceServer* pHeld = CZymTraceServer::GetServer();
    ASSERT_EQ(pOld, pHeld);
    CInstalledTraceServer oNew(TRACE_ERROR);
    // The old server's deletion blocks in its thread while pHeld is still held.
    std::thread oDeleter([pOld] { delete pOld; });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    CZymTrace oLate("CLate", "late", nullptr);
    // The old server keeps working through its held reference; WriteText with pHeld releases that
    // reference, which lets the deleter finish.
    pHeld->Register(oLate);
    EXPECT_EQ("late/CLate", pHeld->GetSourceName(oLate.GetId()));
    oLate.WriteText(TRACE_ERROR, "late", pHeld);
    oDeleter.join();
    // The line went to the old server, so the installed new one recorded nothing.
    EXPECT_EQ(0u, oNew->Count());
}

// Threads may still be asking the monitor pool for masks while the server
// stops: the pool goes only after the last of them.
TEST(ZymTraceConcurrency, MonitorPoolOutlivesItsLastUse)
{
    CRecordingTraceServer* pServer = new CRecordingTraceServer();
    CZymTraceServer::SetServer(pServer);
    CZymTrace oTrace("CAsker", "a", nullptr);
    oTrace.Connect()->Release();
    std::atomic<bool> bStop(false);
    std::atomic<int> nAsked(0);
    // The thread keeps registering and asking for monitor masks with no pause.
    std::thread oAsker([&] {
        while (!bStop)
        {
            pServer->Register(oTrace);
            pServer->UpdateMonitorMask(oTrace.GetId(), true);
            ++nAsked;
        }
    });
    while (nAsked < 100)
        std::this_thread::yield();
    pServer->Shutdown();
    int nAfter = nAsked;
    // Waiting for 100 more calls after Shutdown shows that these calls still return once the
    // server has stopped.
    while (nAsked < nAfter + 100)
        std::this_thread::yield();
    bStop = true;
    oAsker.join();
    delete pServer;
}

TEST(ZymTraceConcurrency, ManyThreadsPostWhileTheWorkerWrites)
{
    // Each of the 6 threads has its own handle and also writes through the shared global one: 2 ×
    // 6 × 400 = 4800 entries.
    CInstalledTraceServer oServer(TRACE_INFO);
    const int nThreads = 6;
    const int nPerThread = 400;
    std::vector<std::thread> oThreads;
    for (int t = 0; t < nThreads; ++t)
        oThreads.emplace_back([t] {
            CZymTrace oTrace("CWorker", ("w" + std::to_string(t)).c_str(), nullptr);
            for (int i = 0; i < nPerThread; ++i)
            {
                ZYMTRACE(oTrace, TRACE_INFO, i);
                ZYMTRACE(g_oGlobalTrace, TRACE_WARNING, "g" << i);
            }
        });
    for (std::thread& oThread : oThreads)
        oThread.join();
    std::vector<CRecordedEntry> oEntries = oServer.StopAndTake();
    ASSERT_EQ(size_t(2 * nThreads * nPerThread), oEntries.size());
    // Each source's lines arrive in posting order.
    std::map<std::string, int> oNext;
    for (const CRecordedEntry& oEntry : oEntries)
    {
        if (oEntry.m_sSourceName == "Global/-")
            continue;
        // A counter per source name checks that its texts run 0, 1, 2, … in order.
        EXPECT_EQ(std::to_string(oNext[oEntry.m_sSourceName]++), oEntry.m_sText);
    }
    EXPECT_EQ(size_t(nThreads), oNext.size());
    CZymTraceSourceList oSources;
    oServer->ListSources(oSources);
    // Once the threads have ended, their handles have deregistered, leaving a single listed
    // source.
    EXPECT_EQ(1u, oSources.size());
}
