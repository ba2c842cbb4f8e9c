// The original platform's module path and current directory, from
// /proc/self/exe and getcwd without a fixed buffer; see the header.
#include "platform/processpaths.h"

#include <cerrno>
#include <unistd.h>
#include <vector>

namespace
{
const size_t MAX_PATH_BUFFER = 1 << 20;
}

bool ReadExecutablePath(std::string& sPath)
{
    sPath.clear();
    for (size_t nSize = 256; nSize <= MAX_PATH_BUFFER; nSize *= 2)
    {
        std::vector<char> oBuffer(nSize);
        ssize_t nLength = readlink("/proc/self/exe", oBuffer.data(), oBuffer.size());
        if (nLength <= 0)
            return false;
        // readlink does not terminate the text; a full buffer may have cut it.
        if (static_cast<size_t>(nLength) < oBuffer.size())
        {
            sPath.assign(oBuffer.data(), static_cast<size_t>(nLength));
            return true;
        }
    }
    return false;
}

bool ReadCurrentDirectory(std::string& sPath)
{
    sPath.clear();
    for (size_t nSize = 256; nSize <= MAX_PATH_BUFFER; nSize *= 2)
    {
        std::vector<char> oBuffer(nSize);
        if (getcwd(oBuffer.data(), oBuffer.size()) != nullptr)
        {
            sPath = oBuffer.data();
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
    return false;
}
