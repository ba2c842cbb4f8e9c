// The program's directory, the working directory, starting another program
// and waiting for it, and the identity of the current process. No state; any
// thread may call them at any time.
#ifndef ZYMPROCESS_H
#define ZYMPROCESS_H

#include <cstdint>
#include <pthread.h>
#include <string>
#include <sys/types.h>

// Directory of the executable with a trailing separator; the working
// directory when the executable's path is unavailable.
std::string GetProgramDirectory();
// Current directory with a trailing separator; "./" when unavailable.
std::string GetWorkingDirectory();
// Runs the program (searched along PATH) with a null-terminated argument
// vector and waits for its end: its exit code, or -1 when it cannot start.
int SpawnWait(const char* pszProgram, const char* const* ppszArguments);

// The step behind GetProgramDirectory, apart so its fallback can be checked:
// the directory of the given executable path, where empty means unknown.
std::string ProgramDirectoryFromExecutable(const std::string& sExecutablePath);

// Identity of the current process, read at construction and by Refresh.
class CZymProcess
{
public:
    CZymProcess();
    virtual ~CZymProcess();

    void Refresh();

    pid_t m_hProcess;
    pthread_t m_hThread;  // the thread that read the record
    uint32_t m_nProcessId;
    uint32_t m_nThreadId;
    std::string m_sCommandLine;
};

#endif
