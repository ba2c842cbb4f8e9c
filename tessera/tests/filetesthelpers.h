// Test helpers for saving files: the number of entries in a directory, and a
// save run in a child process whose new files cannot grow beyond 64 bytes,
// as on a full disk.
#ifndef FILETESTHELPERS_H
#define FILETESTHELPERS_H

#include <csignal>
#include <dirent.h>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Entries other than "." and "..".
inline size_t CountDirectoryEntries(const std::string& sDir)
{
    size_t nCount = 0;
    DIR* pDir = ::opendir(sDir.c_str());
    while (pDir && ::readdir(pDir) != nullptr)
        ++nCount;
    if (pDir)
        ::closedir(pDir);
    return nCount >= 2 ? nCount - 2 : 0;
}

// fnSave's result is the child's exit code; -1 when the child did not exit.
inline int RunWithFullDisk(const std::function<int()>& fnSave)
{
    pid_t nChild = ::fork();
    if (nChild == 0)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit oLimit = {64, 64};
        ::setrlimit(RLIMIT_FSIZE, &oLimit);
        ::_exit(fnSave());
    }
    int nStatus = -1;
    ::waitpid(nChild, &nStatus, 0);
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
}

#endif
