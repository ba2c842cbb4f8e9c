/*
 * Tests the trace handle CZymTrace, its entries and the ZYMTRACE macro against the recording
 * servers from the test helpers. A handle registers with the installed server on its first write,
 * gets ids counting from 1, and keeps the cumulative level mask the server grants it. The recorder
 * collects queued entries once StopAndTake or Shutdown has drained them. The tests cover names,
 * level text lookup, entry formatting, deregistration when a handle is destroyed, ids across
 * server replacement, and one handle shared by many threads. A static object traces during process
 * exit in a child process, showing the globals still work while statics are destroyed.
 */
#include "zymtrace.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tracetesthelpers.h"

namespace
{
bool EndsWith(const std::string& sText, const std::string& sEnd)
{
    // Suffix test over the last sEnd.size() characters; the size check comes first so the
    // subtraction cannot wrap when sEnd is the longer string.
    return sText.size() >= sEnd.size() && sText.compare(sText.size() - sEnd.size(), sEnd.size(), sEnd) == 0;
}

// Set in a child process only: the object below then traces while the
// static objects are destroyed at exit, and ends the child with the outcome.
std::atomic<bool> g_bTraceAtExit(false);

struct CTraceAtExit
{
    ~CTraceAtExit()
    {
        if (!g_bTraceAtExit)
            return;
        // The server is never deleted because _exit follows at once; Shutdown drains the queue so
        // that Entries holds the line.
        CRecordingTraceServer* pServer = new CRecordingTraceServer();
        pServer->SetDefaultMask(TRACE_ERROR);
        CZymTraceServer::SetServer(pServer);
        ZYMTRACE(g_oGlobalTrace, TRACE_ERROR, "am Ende");
        pServer->Shutdown();
        std::vector<CRecordedEntry> oEntries = pServer->Entries();
        // Success needs exactly one recorded line ending in the global source name and text, and
        // g_sDeleteRequest must still read as its text, so neither global may be unusable at this
        // point.
        bool bWhole = oEntries.size() == 1 && EndsWith(oEntries[0].m_sLine, "\tERROR\tGlobal/-\tam Ende") &&
                      g_sDeleteRequest == "SPECIAL: DELETE REQ";
        // _exit skips any further exit processing, so this code, not the 2 passed to std::exit, is
        // the status EXPECT_EXIT sees.
        _exit(bWhole ? 0 : 1);
    }
};
// Built before the tests run, so destroyed after the statics built later.
CTraceAtExit g_oTraceAtExit;
} // namespace

TEST(ZymTraceGlobals, UsableWhileStaticsAreDestroyed)
{
    // The child sets the flag and calls std::exit(2); static destruction then runs CTraceAtExit,
    // which ends the child with 0 on success or 1 on failure.
    EXPECT_EXIT(
        {
            g_bTraceAtExit = true;
            std::exit(2);
        },
        testing::ExitedWithCode(0), "");
}

TEST(ZymTraceNames, ClassAndInstanceNames)
{
    // A null class name reads back as "-", while an empty string stays empty; the global handle
    // has instance "Global" and class "-".
    CZymTrace oNull(nullptr, nullptr, nullptr);
    CZymTrace oEmpty("", "", nullptr);
    EXPECT_EQ("-", oNull.GetClassName());
    EXPECT_EQ("", oEmpty.GetClassName());
    EXPECT_EQ("-", g_oGlobalTrace.GetClassName());
    EXPECT_EQ("Global", g_oGlobalTrace.GetInstanceName());

    CZymTrace oOwner("CUpdateTool", "CUpdateTool", nullptr);
    CZymTrace oUnnamed("CUpdateTool", nullptr, nullptr);
    // BuildInstanceName joins the owner's instance name and the member name with ':', leaving
    // either side empty when it is missing; without an owner only the member name remains.
    EXPECT_EQ("CUpdateTool:m_oClient", BuildInstanceName("m_oClient", &oOwner));
    EXPECT_EQ(":m_oClient", BuildInstanceName("m_oClient", &oUnnamed));
    EXPECT_EQ("m_oClient", BuildInstanceName("m_oClient", nullptr));
    EXPECT_EQ("CUpdateTool:", BuildInstanceName(nullptr, &oOwner));

    CZymTrace oMember("CKestrelClient", "m_oClient", &oOwner);
    EXPECT_EQ("CUpdateTool:m_oClient", oMember.GetInstanceName());
    // Reset clears the name, returns the id to -1 (unregistered) and puts the mask back to error
    // and warning only.
    oMember.Reset();
    EXPECT_EQ("", oMember.GetInstanceName());
    EXPECT_EQ(-1, oMember.GetId());
    EXPECT_EQ(TRACE_ERROR | TRACE_WARNING, oMember.GetLevelMask());
}

TEST(ZymTraceLevelNames, TableLookup)
{
    const struct
    {
        int nCode;
        const char* pszText;
    } aCases[] = {{0, "NONE"},  {1, "ERROR"},  {2, "WARNING"}, {4, "INFO"}, {8, "DEBUG"},
                  {16, "DEBUG2"}, {32, "DEBUG3"}, {64, "Eintrag nicht gefunden, Code = 64"},
                  {-3, "Eintrag nicht gefunden, Code = -3"}};
    // Single-bit level codes and 0 map to names; any other code, negative ones included, gives the
    // fallback text that contains the code.
    for (const auto& oCase : aCases)
        EXPECT_EQ(oCase.pszText, g_oTraceLevelNames.GetText(oCase.nCode)) << oCase.nCode;
}

TEST(ZymTraceEntry, FormatWithSeparator)
{
    CZymTraceEntry oEntry(TRACE_ERROR, 7, "Verbindung verloren");
    oEntry.SetTime(CZymLocalTime(5, 3, 2007, 14, 3, 9, 45, 0));
    std::string sLine;
    // Format fills sLine with "date time.ms", level text, source name and message joined by the
    // separator, and its result compares as that line.
    EXPECT_EQ("05.03.2007 14:03:09.045\tERROR\tGlobal/-\tVerbindung verloren",
              oEntry.Format(sLine, "Global/-", '\t'));
    EXPECT_EQ("05.03.2007 14:03:09.045 ERROR Global/- Verbindung verloren", oEntry.Format(sLine, "Global/-", ' '));

    CZymTraceEntry oOdd(64, -1, nullptr);
    oOdd.SetTime(CZymLocalTime(5, 3, 2007, 14, 3, 9, 45, 0));
    // The unknown level prints the fallback text; the empty source name and the null message each
    // leave an empty field, hence the two trailing tabs.
    EXPECT_EQ("05.03.2007 14:03:09.045\tEintrag nicht gefunden, Code = 64\t\t", oOdd.Format(sLine, "", '\t'));
    EXPECT_FALSE(oOdd.IsDeleteRequest());
}

TEST(ZymTraceEntry, StampedWhenMade)
{
    // The constructor stamps the current local time, so its milliseconds lie between two LocalNow
    // readings taken around it.
    CZymLocalTime oBefore = LocalNow();
    CZymTraceEntry oEntry(TRACE_INFO, 3, "x");
    CZymLocalTime oAfter = LocalNow();
    EXPECT_LE(oBefore.GetMs(), oEntry.GetTime().GetMs());
    EXPECT_GE(oAfter.GetMs(), oEntry.GetTime().GetMs());
    EXPECT_EQ(3, oEntry.GetSourceId());
    EXPECT_EQ(TRACE_INFO, oEntry.GetLevel());
}

TEST(ZymTraceHandle, WithoutServerNothingHappens)
{
    // With no server installed, each call that needs one gives null or -1, WriteText drops the
    // text, and no server reference remains counted.
    ASSERT_FALSE(CZymTraceServer::IsInstalled());
    CZymTrace oTrace("CTest", "a", nullptr);
    EXPECT_EQ(nullptr, oTrace.GetServer(TRACE_ERROR));
    EXPECT_EQ(nullptr, oTrace.Connect());
    oTrace.WriteText(TRACE_ERROR, "lost", nullptr);
    EXPECT_FALSE(oTrace.IsEnabledInIni("Anything"));
    EXPECT_EQ(-1, oTrace.GetId());
    EXPECT_EQ(0, CZymTraceServer::GetReferenceCount());
}

TEST(ZymTraceHandle, GrantedMaskIsCumulative)
{
    // The default mask is INFO, and the grant is cumulative: 1 | 2 | 4 = 7. Each GetServer up to
    // INFO returns a reference, which WriteText then releases.
    CInstalledTraceServer oServer(TRACE_INFO);
    CZymTrace oTrace("CTest", "a", nullptr);
    for (int nLevel : {TRACE_ERROR, TRACE_WARNING, TRACE_INFO})
    {
        CZymTraceServer* pServer = oTrace.GetServer(nLevel);
        ASSERT_NE(nullptr, pServer) << nLevel;
        oTrace.WriteText(nLevel, "on", pServer);
    }
    EXPECT_EQ(7, oTrace.GetLevelMask());
    for (int nLevel : {TRACE_DEBUG, TRACE_DEBUG2, TRACE_DEBUG3})
    {
        // Levels above the grant return null without taking a reference.
        EXPECT_EQ(nullptr, oTrace.GetServer(nLevel)) << nLevel;
        EXPECT_EQ(0, CZymTraceServer::GetReferenceCount()) << nLevel;
    }
    // A disabled level and a null text post nothing, so only the three "on" lines are recorded,
    // named "instance/class".
    oTrace.WriteText(TRACE_DEBUG, "off", nullptr);
    oTrace.WriteText(TRACE_ERROR, nullptr, nullptr);
    EXPECT_EQ(0, CZymTraceServer::GetReferenceCount());
    std::vector<CRecordedEntry> oEntries = oServer.StopAndTake();
    ASSERT_EQ(3u, oEntries.size());
    EXPECT_EQ("on", oEntries[2].m_sText);
    EXPECT_EQ("a/CTest", oEntries[2].m_sSourceName);
}

TEST(ZymTraceHandle, RegistrationAndRenaming)
{
    CInstalledTraceServer oServer(TRACE_ERROR);
    CZymTrace oFirst("CFirst", "one", nullptr);
    CZymTrace oSecond("CSecond", "two", nullptr);
    CZymTrace oIdle("CIdle", "never", nullptr);
    // Registration happens at the first write, not at construction: ids follow the order of first
    // writes, and oIdle, which never writes, keeps -1.
    oFirst.WriteText(TRACE_ERROR, "a", nullptr);
    oSecond.WriteText(TRACE_ERROR, "b", nullptr);
    EXPECT_EQ(1, oFirst.GetId());
    EXPECT_EQ(2, oSecond.GetId());
    EXPECT_EQ("one/CFirst", oServer->GetSourceName(1));

    // Renaming keeps the id and updates the server's name for it; FindId looks up by class name,
    // so the old class name is no longer found.
    oFirst.SetInstanceName("one", nullptr);
    oFirst.SetInstanceName("renamed", nullptr);
    oFirst.SetClassName("CRenamed");
    oFirst.WriteText(TRACE_ERROR, "c", nullptr);
    EXPECT_EQ(1, oFirst.GetId());
    EXPECT_EQ("renamed/CRenamed", oServer->GetSourceName(1));
    EXPECT_EQ(1, oServer->FindId("CRenamed"));
    EXPECT_EQ(-1, oServer->FindId("CFirst"));

    CZymTraceSourceList oSources;
    // Only sources that have registered are listed, so there are two, the last being id 2.
    oServer->ListSources(oSources);
    ASSERT_EQ(2u, oSources.size());
    EXPECT_EQ(std::make_pair(2, std::string("two/CSecond")), oSources.back());
    EXPECT_EQ(-1, oIdle.GetId());
}

TEST(ZymTraceHandle, DestroyedHandleLeavesTheRegistryAfterItsLines)
{
    CInstalledTraceServer oServer(TRACE_ERROR);
    int nId = -1;
    {
        // The handle's deregistration is handled after its queued line, so that line still carries
        // "x/CGone" although the id is gone afterwards; oNeverUsed posts nothing at all.
        CZymTrace oTrace("CGone", "x", nullptr);
        oTrace.WriteText(TRACE_ERROR, "last words", nullptr);
        nId = oTrace.GetId();
        CZymTrace oNeverUsed("CNever", "y", nullptr);
    }
    // A user message with the deregistration text is just a message.
    CZymTrace oKeeper("CKeeper", "k", nullptr);
    // Deregistration is marked by the entry kind, not by its text, so this line leaves oKeeper
    // registered.
    oKeeper.WriteText(TRACE_ERROR, "SPECIAL: DELETE REQ", nullptr);
    int nKeeperId = oKeeper.GetId();
    std::vector<CRecordedEntry> oEntries = oServer.StopAndTake();
    ASSERT_EQ(2u, oEntries.size());
    EXPECT_EQ("x/CGone", oEntries[0].m_sSourceName);
    EXPECT_EQ("SPECIAL: DELETE REQ", oEntries[1].m_sText);
    EXPECT_EQ("", oServer->GetSourceName(nId));
    EXPECT_EQ("k/CKeeper", oServer->GetSourceName(nKeeperId));
    CZymTraceSourceList oSources;
    oServer->ListSources(oSources);
    EXPECT_EQ(1u, oSources.size());
}

// Ids restart with every server: a handle registered with an earlier server
// must not remove the source that holds its old id in the new one.
TEST(ZymTraceHandle, IdOfAnEarlierServerRemovesNothing)
{
    // The old handle outlives the first server and keeps the id 1 it got there.
    std::unique_ptr<CZymTrace> pOld(new CZymTrace("COld", "o", nullptr));
    {
        CInstalledTraceServer oFirst(TRACE_ERROR);
        pOld->WriteText(TRACE_ERROR, "first server", nullptr);
        EXPECT_EQ(1, pOld->GetId());
    }
    CInstalledTraceServer oSecond(TRACE_ERROR);
    CZymTrace oNew("CNew", "n", nullptr);
    oNew.WriteText(TRACE_ERROR, "second server", nullptr);
    // The second server restarts its ids, so oNew also gets 1.
    ASSERT_EQ(1, oNew.GetId());
    // Destroying the old handle must leave id 1 of the second server alone; the later line still
    // carries "n/CNew", and only oNew's two lines are recorded.
    pOld.reset();
    oNew.WriteText(TRACE_ERROR, "still named", nullptr);
    std::vector<CRecordedEntry> oEntries = oSecond.StopAndTake();
    ASSERT_EQ(2u, oEntries.size());
    EXPECT_EQ("n/CNew", oEntries[1].m_sSourceName);
}

TEST(ZymTraceMacro, DebugLevelsCarryTheLocation)
{
    // Mask DEBUG3 enables every level.
    CInstalledTraceServer oServer(TRACE_DEBUG3);
    CZymTrace oTrace("CTest", "m", nullptr);
    // The macro call is on the next line, so __LINE__ + 1 is the line it reports.
    int nLine = __LINE__ + 1;
    ZYMTRACE(oTrace, TRACE_DEBUG2, "Wert " << 42);
    ZYMTRACE(oTrace, TRACE_INFO, "Wert " << 43);
    ZYMTRACE(oTrace, TRACE_WARNING, "Wert " << 44);
    std::vector<CRecordedEntry> oEntries = oServer.StopAndTake();
    ASSERT_EQ(3u, oEntries.size());
    // Only debug levels append a tab, "File", the file name and "Line" with the number; the INFO
    // and WARNING texts are unchanged.
    EXPECT_EQ(std::string("Wert 42\tFile ") + __FILE__ + " Line " + std::to_string(nLine), oEntries[0].m_sText);
    EXPECT_EQ("Wert 43", oEntries[1].m_sText);
    EXPECT_EQ("Wert 44", oEntries[2].m_sText);
    EXPECT_TRUE(EndsWith(oEntries[0].m_sLine, "\tDEBUG2\tm/CTest\t" + oEntries[0].m_sText));
}

TEST(ZymTraceMacro, DisabledLevelFormatsNothing)
{
    CInstalledTraceServer oServer(TRACE_ERROR);
    CZymTrace oTrace("CTest", "m", nullptr);
    int nCalls = 0;
    auto Expensive = [&] {
        ++nCalls;
        return "text";
    };
    // The message expression is evaluated only when the level is enabled; INFO and DEBUG are above
    // the ERROR mask, so Expensive runs only for the ERROR call.
    ZYMTRACE(oTrace, TRACE_INFO, Expensive());
    ZYMTRACE(oTrace, TRACE_DEBUG, Expensive());
    EXPECT_EQ(0, nCalls);
    ZYMTRACE(oTrace, TRACE_ERROR, Expensive());
    EXPECT_EQ(1, nCalls);
}

// One handle used by many threads at once, while another renames it: it
// registers once and keeps its id.
TEST(ZymTraceConcurrency, SharedHandleRegistersOnce)
{
    // 8 threads × 200 INFO lines plus the final "done" give 1601 entries; the DEBUG lines are
    // above the mask and post nothing.
    CInstalledTraceServer oServer(TRACE_INFO);
    CZymTrace oShared("CShared", "s", nullptr);
    const int nThreads = 8;
    const int nPerThread = 200;
    std::atomic<bool> bGo(false);
    std::vector<std::thread> oThreads;
    for (int t = 0; t < nThreads; ++t)
        oThreads.emplace_back([&, t] {
            // Every thread spins on one flag, so all of them, the renamer included, start together
            // and overlap as much as possible.
            while (!bGo)
                std::this_thread::yield();
            for (int i = 0; i < nPerThread; ++i)
            {
                ZYMTRACE(oShared, TRACE_INFO, "t" << t << " i" << i);
                ZYMTRACE(oShared, TRACE_DEBUG, "off");
            }
        });
    std::thread oRenamer([&] {
        while (!bGo)
            std::this_thread::yield();
        // The last pass, i = 49, is odd and sets "s", which is the name expected at the end.
        for (int i = 0; i < 50; ++i)
            oShared.SetInstanceName(i % 2 ? "s" : "s2", nullptr);
    });
    bGo = true;
    for (std::thread& oThread : oThreads)
        oThread.join();
    oRenamer.join();
    ZYMTRACE(oShared, TRACE_INFO, "done");
    int nId = oShared.GetId();
    std::vector<CRecordedEntry> oEntries = oServer.StopAndTake();
    ASSERT_EQ(size_t(nThreads * nPerThread + 1), oEntries.size());
    for (const CRecordedEntry& oEntry : oEntries)
        EXPECT_EQ(nId, oEntry.m_nSourceId);
    CZymTraceSourceList oSources;
    oServer->ListSources(oSources);
    ASSERT_EQ(1u, oSources.size());
    EXPECT_EQ("s/CShared", oSources.front().second);
    // No server reference is left behind by the disabled DEBUG calls.
    EXPECT_EQ(0, CZymTraceServer::GetReferenceCount());
}
