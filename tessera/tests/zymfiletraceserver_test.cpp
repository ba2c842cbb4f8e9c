/*
 * Tests the file trace server: daily log file names built from a prefix and suffix, the
 * tab-separated line format, appending to an existing day's file, and a change of file at midnight
 * by time stamp. It also tests the behaviour when a log cannot be opened or written: the warning
 * on stderr appears only once, and a reopen delay limits how often opening is tried again. Entries
 * are built by MakeEntry with a fixed time, so file names and line text are known in advance.
 */
#include "zymtraceserver.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "filetesthelpers.h"
#include "tracetesthelpers.h"

namespace
{
CZymTraceEntry* MakeEntry(int nLevel, int nSourceId, const char* pszText, const CZymLocalTime& oTime)
{
    // The caller owns the entry, either passing it to Post or wrapping it in a unique_ptr.
    CZymTraceEntry* pEntry = new CZymTraceEntry(nLevel, nSourceId, pszText);
    pEntry->SetTime(oTime);
    return pEntry;
}
} // namespace

TEST(ZymFileTraceServer, FileNames)
{
    CZymTime oDay(5, 3, 2007, 14, 3, 9, 45);
    // A null suffix gives .log and a null prefix gives a bare name. The prefix is put in front as
    // given, with no separator added.
    EXPECT_EQ("/tools/Trace20070305.log", CZymFileTraceServer("/tools/", nullptr).GetFileName(oDay));
    EXPECT_EQ("Trace20070305.txt", CZymFileTraceServer(nullptr, ".txt").GetFileName(oDay));
    // A two-digit year is padded to four digits with zeros; no century is added.
    EXPECT_EQ("C:\\Tools\\Trace00990101.log",
              CZymFileTraceServer("C:\\Tools\\", nullptr).GetFileName(CZymTime(1, 1, 99, 0, 0, 0, 0)));
}

// The day of a line is the day of its time stamp: the first entry of a new
// day closes the old file and opens the new one.
TEST(ZymFileTraceServer, DayChangeBetweenTwoFiles)
{
    CTempDirectory oDirectory;
    {
        CZymFileTraceServer oServer(oDirectory.Path().c_str(), nullptr);
        // The entries go to the worker through Post; the files are read only after the server has
        // left its scope.
        oServer.StartWorker();
        oServer.Post(MakeEntry(TRACE_ERROR, -1, "late", CZymLocalTime(5, 3, 2007, 23, 59, 59, 900, 1)));
        oServer.Post(MakeEntry(TRACE_ERROR, -1, "early", CZymLocalTime(6, 3, 2007, 0, 0, 0, 100, 1)));
    }
    EXPECT_EQ("05.03.2007 23:59:59.900\tERROR\t\tlate\n", oDirectory.Read("Trace20070305.log"));
    EXPECT_EQ("06.03.2007 00:00:00.100\tERROR\t\tearly\n", oDirectory.Read("Trace20070306.log"));
}

TEST(ZymFileTraceServer, LinesCarryTheRegisteredSourceName)
{
    CTempDirectory oDirectory;
    CZymFileTraceServer* pServer = new CZymFileTraceServer(oDirectory.Path().c_str(), nullptr);
    pServer->SetDefaultMask(TRACE_DEBUG);
    // The server is installed globally so ZYMTRACE reaches it. It is deleted before the file is
    // read.
    CZymTraceServer::SetServer(pServer);
    CZymLocalTime oNow = LocalNow();
    {
        CZymTrace oTrace("CUpdateTool", "CProgressDialogEx:m_pTool", nullptr);
        ZYMTRACE(oTrace, TRACE_INFO, "Seite " << 3 << " geschrieben");
        ZYMTRACE(oTrace, TRACE_DEBUG, "Details");
    }
    delete pServer;
    std::string sText = oDirectory.Read(CZymFileTraceServer("", nullptr).GetFileName(oNow));
    std::string::size_type nFirst = sText.find('\t');
    ASSERT_NE(std::string::npos, nFirst);
    // The time stamp has the form dd.mm.yyyy hh:mm:ss.mmm, which is 10 + 1 + 12 = 23 characters,
    // so the first tab sits at index 23.
    EXPECT_EQ(23u, nFirst);
    std::string sSecond = sText.substr(sText.find('\n') + 1);
    EXPECT_EQ("\tINFO\tCProgressDialogEx:m_pTool/CUpdateTool\tSeite 3 geschrieben\n",
              sText.substr(nFirst, sText.find('\n') + 1 - nFirst));
    // The DEBUG line is expected to carry more after its text, starting with a tab and File.
    EXPECT_NE(std::string::npos, sSecond.find("\tDEBUG\tCProgressDialogEx:m_pTool/CUpdateTool\tDetails\tFile "));
}

TEST(ZymFileTraceServer, RestartOnTheSameDayAppends)
{
    CTempDirectory oDirectory;
    oDirectory.Write("Trace20070305.log", "old line\n");
    CZymFileTraceServer oServer(oDirectory.Path().c_str(), nullptr);
    std::unique_ptr<CZymTraceEntry> pEntry(
        MakeEntry(TRACE_WARNING, 1, "new", CZymLocalTime(5, 3, 2007, 8, 0, 0, 0, 0)));
    // A null source name is written as Unknown with a trailing blank, while a given name appears
    // as passed. Both lines are appended after the existing line.
    EXPECT_TRUE(oServer.Output(*pEntry, nullptr));
    EXPECT_TRUE(oServer.Output(*pEntry, "a/B"));
    EXPECT_EQ("old line\n05.03.2007 08:00:00.000\tWARNING\tUnknown \tnew\n"
              "05.03.2007 08:00:00.000\tWARNING\ta/B\tnew\n",
              oDirectory.Read("Trace20070305.log"));
}

// A log that cannot be opened loses its lines, warns once and is tried
// again later, not for every entry.
TEST(ZymFileTraceServer, UnopenableFileWarnsOnceAndRetriesLater)
{
    CTempDirectory oDirectory;
    std::string sPrefix = oDirectory.Path() + "missing/";
    CZymFileTraceServer oServer(sPrefix.c_str(), nullptr);
    // A delay of 0 lets each Output try to open again, yet only one warning line may appear.
    oServer.SetReopenDelay(0);
    std::unique_ptr<CZymTraceEntry> pEntry(MakeEntry(TRACE_ERROR, 1, "x", CZymLocalTime(5, 3, 2007, 8, 0, 0, 0, 0)));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(oServer.Output(*pEntry, "s"));
    EXPECT_FALSE(oServer.Output(*pEntry, "s"));
    std::string sWarnings = testing::internal::GetCapturedStderr();
    EXPECT_EQ(1, std::count(sWarnings.begin(), sWarnings.end(), '\n')) << sWarnings;
    EXPECT_NE(std::string::npos, sWarnings.find("Trace20070305.log"));

    oServer.SetReopenDelay(600000);
    ASSERT_EQ(0, mkdir(sPrefix.c_str(), 0700));
    // Still inside the delay: not tried again.
    EXPECT_FALSE(oServer.Output(*pEntry, "s"));
    oServer.SetReopenDelay(0);
    EXPECT_TRUE(oServer.Output(*pEntry, "s"));
    EXPECT_EQ("05.03.2007 08:00:00.000\tERROR\ts\tx\n", oDirectory.Read("missing/Trace20070305.log"));
}

// A line the disk does not take is lost, but not silently: Output fails and
// warns once, not once per line.
TEST(ZymFileTraceServer, FullDiskWarnsOnce)
{
    CTempDirectory oDirectory;
    int aPipe[2];
    ASSERT_EQ(0, pipe(aPipe));
    int nFailed = RunWithFullDisk([&] {
        // The child's stderr is sent into the pipe so that the parent can count the warnings.
        dup2(aPipe[1], 2);
        CZymFileTraceServer oServer(oDirectory.Path().c_str(), nullptr);
        oServer.SetReopenDelay(0);
        std::unique_ptr<CZymTraceEntry> pEntry(
            MakeEntry(TRACE_ERROR, 1, std::string(100, 'x').c_str(), CZymLocalTime(5, 3, 2007, 8, 0, 0, 0, 0)));
        int nCount = 0;
        for (int i = 0; i < 3; ++i)
            nCount += oServer.Output(*pEntry, "s") ? 0 : 1;
        // stderr may buffer the warning, so it is flushed before the child returns.
        std::fflush(stderr);
        return nCount;
    });
    // With the parent's write end closed, the read loop reaches end of file once no writer is
    // left.
    close(aPipe[1]);
    std::string sWarnings;
    char aBuffer[512];
    for (ssize_t n; (n = read(aPipe[0], aBuffer, sizeof(aBuffer))) > 0;)
        sWarnings.append(aBuffer, static_cast<size_t>(n));
    close(aPipe[0]);
    EXPECT_EQ(3, nFailed);
    EXPECT_EQ(1, std::count(sWarnings.begin(), sWarnings.end(), '\n')) << sWarnings;
    EXPECT_NE(std::string::npos, sWarnings.find("Trace20070305.log kann nicht geschrieben werden")) << sWarnings;
}
