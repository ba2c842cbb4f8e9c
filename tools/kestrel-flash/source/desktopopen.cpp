#include "desktopopen.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

extern char** environ;

namespace
{
const char* const OPENER = "xdg-open";
const auto POLL_INTERVAL = std::chrono::milliseconds(10);

// Openers that were still running when their caller went on; collected
// once they have ended so that none stays behind as a zombie.
std::vector<pid_t> g_oRunningOpeners;

void CollectEndedOpeners()
{
    g_oRunningOpeners.erase(std::remove_if(g_oRunningOpeners.begin(), g_oRunningOpeners.end(),
                                           [](pid_t nChild) { return waitpid(nChild, nullptr, WNOHANG) != 0; }),
                            g_oRunningOpeners.end());
}

// 1: ended with 0, 0: ended otherwise, -1: still running at the deadline.
int WaitForOpener(pid_t nChild)
{
    const auto oDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(OPEN_REPORT_MS);
    for (;;)
    {
        int nStatus = 0;
        const pid_t nEnded = waitpid(nChild, &nStatus, WNOHANG);
        if (nEnded == nChild)
            return WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0 ? 1 : 0;
        if (nEnded < 0 && errno != EINTR)
            return 0;
        if (std::chrono::steady_clock::now() >= oDeadline)
            return -1;
        std::this_thread::sleep_for(POLL_INTERVAL);
    }
}
}

bool OpenWithDesktop(const std::string& sPath)
{
    CollectEndedOpeners();
    const char* apszArguments[] = {OPENER, sPath.c_str(), nullptr};
    pid_t nChild = 0;
    // posix_spawnp takes char* const[] for historical reasons; it does not
    // write to the arguments.
    if (posix_spawnp(&nChild, OPENER, nullptr, nullptr, const_cast<char* const*>(apszArguments), environ) != 0)
        return false;
    const int nOutcome = WaitForOpener(nChild);
    if (nOutcome < 0)
        g_oRunningOpeners.push_back(nChild);
    return nOutcome != 0;
}
