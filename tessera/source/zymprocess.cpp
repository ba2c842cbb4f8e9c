// Program and working directory, program start, process identity.
#include "zymprocess.h"

#include <atomic>

#include "platform/nativethread.h"
#include "platform/processidentity.h"
#include "platform/processpaths.h"
#include "platform/spawn.h"
#include "zymstring.h"
#include "zymtrace.h"

namespace
{
std::string WithTrailingSeparator(std::string sPath)
{
    // Appends '/' unless the path already ends in either separator. An empty path would become
    // "/", so both callers here pass only non-empty paths.
    if (sPath.empty() || !IsPathSeparator(sPath.back()))
        sPath += '/';
    return sPath;
}
}

std::string ProgramDirectoryFromExecutable(const std::string& sExecutablePath)
{
    std::string sDirectory = ExtractDirectory(sExecutablePath.c_str());
    // ExtractDirectory keeps the trailing separator, so "/opt/app/run" gives "/opt/app/"
    // unchanged. A bare name such as "run", or an empty path, gives "" and falls through to the
    // working directory.
    if (!sDirectory.empty())
        return WithTrailingSeparator(sDirectory);
    // Never the file-system root: logs and settings would land there.
    std::string sFallback = GetWorkingDirectory();
    static std::atomic<bool> s_bReported(false);
    // exchange lets only the first caller, across all threads, write the trace; every later
    // fallback stays silent.
    if (!s_bReported.exchange(true))
        ZYMTRACE(g_oGlobalTrace, TRACE_ERROR,
                 "GetProgramDirectory(): program path \"" << sExecutablePath
                                                          << "\" unusable, using working directory " << sFallback);
    return sFallback;
}

std::string GetProgramDirectory()
{
    std::string sPath;
    // sPath starts empty and the read's result is not checked; an empty path makes
    // ProgramDirectoryFromExecutable take the fallback.
    ReadExecutablePath(sPath);
    return ProgramDirectoryFromExecutable(sPath);
}

std::string GetWorkingDirectory()
{
    std::string sPath;
    // A failed read or an empty result gives ".", which WithTrailingSeparator turns into "./".
    if (!ReadCurrentDirectory(sPath) || sPath.empty())
        sPath = ".";
    return WithTrailingSeparator(sPath);
}

int SpawnWait(const char* pszProgram, const char* const* ppszArguments)
{
    return SpawnAndWait(pszProgram, ppszArguments);
}

CZymProcess::CZymProcess() : m_hProcess(0), m_hThread(), m_nProcessId(0), m_nThreadId(0)
{
    Refresh();
}

CZymProcess::~CZymProcess()
{
}

void CZymProcess::Refresh()
{
    m_nProcessId = CurrentProcessId();
    // The handle holds the same number as m_nProcessId, converted to pid_t.
    m_hProcess = static_cast<pid_t>(m_nProcessId);
    m_hThread = pthread_self();
    m_nThreadId = CNativeThread::CurrentId();
    m_sCommandLine = CurrentCommandLine();
}
