// The original platform's process id and command line, from getpid and
// /proc/self/cmdline; see the header.
#include "platform/processidentity.h"

#include <fstream>
#include <iterator>
#include <unistd.h>

uint32_t CurrentProcessId()
{
    return static_cast<uint32_t>(getpid());
}

std::string CurrentCommandLine()
{
    // The file holds each argument followed by a NUL; if it cannot be opened sRaw stays empty and
    // so does the result.
    std::ifstream oFile("/proc/self/cmdline", std::ios::binary);
    std::string sRaw((std::istreambuf_iterator<char>(oFile)), std::istreambuf_iterator<char>());
    std::string sLine;
    size_t nStart = 0;
    while (nStart < sRaw.size())
    {
        size_t nEnd = sRaw.find('\0', nStart);
        // Covers a last argument that has no NUL after it.
        if (nEnd == std::string::npos)
            nEnd = sRaw.size();
        std::string sArgument = sRaw.substr(nStart, nEnd - nStart);
        if (!sLine.empty())
            sLine += ' ';
        // Empty arguments and ones holding a blank or tab get quotes, e.g. a b becomes "a b".
        bool bQuote = sArgument.empty() || sArgument.find_first_of(" \t") != std::string::npos;
        sLine += bQuote ? '"' + sArgument + '"' : sArgument;
        nStart = nEnd + 1;
    }
    return sLine;
}
