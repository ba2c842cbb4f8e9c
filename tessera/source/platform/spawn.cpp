// The C runtime's waiting spawn of the original platform, over posix_spawnp
// and waitpid; see the header.
#include "platform/spawn.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

int SpawnAndWait(const char* pszProgram, const char* const* ppszArguments)
{
    if (pszProgram == nullptr || *pszProgram == '\0')
        return -1;
    const char* apszDefault[] = {pszProgram, nullptr};
    const char* const* ppszArgv = ppszArguments ? ppszArguments : apszDefault;
    pid_t nChild = 0;
    // posix_spawnp takes char* const[] for historical reasons; it does not
    // write to the arguments.
    if (posix_spawnp(&nChild, pszProgram, nullptr, nullptr, const_cast<char* const*>(ppszArgv), environ) != 0)
        return -1;
    int nStatus = 0;
    while (waitpid(nChild, &nStatus, 0) < 0)
        if (errno != EINTR)
            return -1;
    if (WIFEXITED(nStatus))
        return WEXITSTATUS(nStatus);
    if (WIFSIGNALED(nStatus))
        return 128 + WTERMSIG(nStatus);
    return -1;
}
