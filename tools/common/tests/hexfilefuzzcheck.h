// Shared by the hex file fuzz targets: read any input, and hold the reader
// to what a flashed image depends on.
#ifndef HEXFILEFUZZCHECK_H
#define HEXFILEFUZZCHECK_H

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "hexfile.h"

template <class THexfile>
void CheckHexfileRead(const uint8_t* pData, size_t nSize)
{
    THexfile oImage;
    std::istringstream oInput(std::string(reinterpret_cast<const char*>(pData), nSize));
    if (!oImage.Read(oInput))
    {
        // A rejected file leaves nothing behind.
        if (!oImage.GetBlocks().empty() || oImage.GetMaxAddress() != 0)
            std::abort();
        return;
    }
    if (!oImage.GetErrorText().empty() || oImage.GetBlocks().size() > 1)
        std::abort();
    if (oImage.GetBlocks().empty())
        return;
    const CMemoryBlock& oBlock = *oImage.GetBlocks().front();
    if (oBlock.m_nAddress != 0 || oBlock.m_nLength == 0 || oBlock.m_nLength - 1 != oImage.GetMaxAddress() ||
        oImage.GetMaxAddress() > HEXFILE_MAX_DATA_ADDRESS)
        std::abort();

    // What was read is written and read back unchanged.
    std::ostringstream oOutput;
    if (!oImage.Write(oOutput))
        std::abort();
    THexfile oCopy;
    std::istringstream oWritten(oOutput.str());
    if (!oCopy.Read(oWritten) || oCopy.GetBlocks().size() != 1 || !(*oCopy.GetBlocks().front() == oBlock))
        std::abort();

    if (oImage.GetMaxAddress() < 0x1000)
    {
        std::string sDump;
        oImage.GetHexDump(sDump);
        if (sDump.size() != (oImage.GetMaxAddress() / 16 + 1) * 75 - 1)
            std::abort();
    }
}

#endif
