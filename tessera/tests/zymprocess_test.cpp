/*
 * Checks the process helpers that report the executable's directory and the working directory, run
 * a child program and wait for it, and record the current process. The fixture saves the working
 * directory and creates a fresh temporary directory in SetUp. TearDown restores the saved
 * directory and deletes the temporary tree, so tests can chdir into it or remove parts of it
 * without affecting later tests. Directory results are expected to end in exactly one separator.
 * When a helper cannot answer, the result is "./" for a directory and -1 for a child's exit code.
 */
#include "zymprocess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
// Every test that changes the working directory gets the old one back.
class ZymProcessDirectory : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_oSaved = std::filesystem::current_path();
        char szTemplate[] = "/tmp/zymprocess_XXXXXX";
        // mkdtemp replaces the six X's in the writable array with a unique suffix and creates the
        // directory. A null result stops SetUp before m_sTemp is set or any chdir happens.
        ASSERT_NE(nullptr, mkdtemp(szTemplate));
        m_sTemp = szTemplate;
    }
    void TearDown() override
    {
        // The saved directory is restored before remove_all, so the process is never left inside
        // the tree being deleted. The ignored error_code keeps a failed removal from throwing out
        // of TearDown.
        std::filesystem::current_path(m_oSaved);
        std::error_code oIgnored;
        std::filesystem::remove_all(m_sTemp, oIgnored);
    }

    std::filesystem::path m_oSaved;
    std::string m_sTemp;
};
}

TEST_F(ZymProcessDirectory, ProgramDirectoryIsTheExecutablesDirectory)
{
    // The expected value is computed before the chdir. Reading the /proc/self/exe link gives the
    // executable's absolute path, so GetProgramDirectory must not depend on the working directory.
    std::string sExpected = std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/";
    ASSERT_EQ(0, chdir(m_sTemp.c_str()));
    EXPECT_EQ(sExpected, GetProgramDirectory());
}

// A path with a separator gives everything up to and including the last '/' or '\\'. An empty
// name, or one without any separator, gives the working directory with a trailing slash.
TEST_F(ZymProcessDirectory, ProgramDirectoryFallsBackToTheWorkingDirectory)
{
    ASSERT_EQ(0, chdir(m_sTemp.c_str()));
    const struct
    {
        const char* m_pszExecutable;
        std::string m_sExpected;
    } aCases[] = {
        {"/opt/kestrel/bin/kestrel-flash", "/opt/kestrel/bin/"},
        {"/kestrel-flash", "/"},
        {"D:\\x\\y.exe", "D:\\x\\"},
        {"", m_sTemp + "/"},
        {"kestrel-flash", m_sTemp + "/"},
    };
    for (const auto& oCase : aCases)
        EXPECT_EQ(oCase.m_sExpected, ProgramDirectoryFromExecutable(oCase.m_pszExecutable))
            << "'" << oCase.m_pszExecutable << "'";
}

// The root directory comes back as "/" and is not doubled to "//".
TEST_F(ZymProcessDirectory, WorkingDirectoryEndsWithOneSeparator)
{
    ASSERT_EQ(0, chdir(m_sTemp.c_str()));
    EXPECT_EQ(m_sTemp + "/", GetWorkingDirectory());
    ASSERT_EQ(0, chdir("/"));
    EXPECT_EQ("/", GetWorkingDirectory());
}

// Once the working directory has been deleted it cannot be read back, and both helpers then fall
// back to "./".
TEST_F(ZymProcessDirectory, RemovedWorkingDirectoryGivesThePointDirectory)
{
    std::string sGone = m_sTemp + "/gone";
    ASSERT_EQ(0, mkdir(sGone.c_str(), 0700));
    ASSERT_EQ(0, chdir(sGone.c_str()));
    ASSERT_EQ(0, rmdir(sGone.c_str()));
    EXPECT_EQ("./", GetWorkingDirectory());
    EXPECT_EQ("./", ProgramDirectoryFromExecutable(""));
}

// A normal exit code comes back as is. A child killed by a signal gives 128 plus the signal
// number, 137 for signal 9. A program that cannot be started, an empty name or a null name gives
// -1. A null argument array is accepted.
TEST(ZymProcess, SpawnWaitGivesTheExitCodeOrMinusOne)
{
    const char* apszTrue[] = {"true", nullptr};
    const char* apszExit7[] = {"sh", "-c", "exit 7", nullptr};
    const char* apszKilled[] = {"sh", "-c", "kill -9 $$", nullptr};
    const char* apszMissing[] = {"kestrel-no-such-program", nullptr};
    const struct
    {
        const char* m_pszProgram;
        const char* const* m_ppszArguments;
        int m_nExpected;
    } aCases[] = {
        {"true", apszTrue, 0},
        {"true", nullptr, 0},
        {"false", nullptr, 1},
        {"sh", apszExit7, 7},
        {"sh", apszKilled, 128 + 9},
        {"kestrel-no-such-program", apszMissing, -1},
        {"/nonexistent/dir/program", nullptr, -1},
        {"", nullptr, -1},
        {nullptr, nullptr, -1},
    };
    for (const auto& oCase : aCases)
        EXPECT_EQ(oCase.m_nExpected, SpawnWait(oCase.m_pszProgram, oCase.m_ppszArguments))
            << (oCase.m_pszProgram ? oCase.m_pszProgram : "(null)");
}

TEST(ZymProcess, RecordsTheCurrentProcessAndTheReadingThread)
{
    // The constructor records the process id, the id of the calling thread and the command line.
    CZymProcess oProcess;
    EXPECT_EQ(static_cast<uint32_t>(getpid()), oProcess.m_nProcessId);
    EXPECT_EQ(static_cast<uint32_t>(gettid()), oProcess.m_nThreadId);
    // The command line is expected to contain the name of the running test binary.
    EXPECT_NE(std::string::npos, oProcess.m_sCommandLine.find("zymprocess_test")) << oProcess.m_sCommandLine;

    uint32_t nOtherThread = 0;
    std::thread([&] {
        nOtherThread = static_cast<uint32_t>(gettid());
        // Refresh re-reads the ids on whichever thread calls it, so m_nThreadId becomes that
        // thread's id while the process id stays the same.
        oProcess.Refresh();
    }).join();
    EXPECT_EQ(nOtherThread, oProcess.m_nThreadId);
    EXPECT_EQ(static_cast<uint32_t>(getpid()), oProcess.m_nProcessId);
}
