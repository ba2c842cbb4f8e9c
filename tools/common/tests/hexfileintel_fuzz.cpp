// Any input to the Intel HEX reader: no crash, no read past a line, and an
// accepted file is one block that survives a write and a second read.
#include "hexfilefuzzcheck.h"
#include "hexfileintel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CheckHexfileRead<CHexfileIntel>(pData, nSize);
    return 0;
}
