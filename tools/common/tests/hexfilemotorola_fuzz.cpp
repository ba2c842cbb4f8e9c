// Any input to the S-record reader: no crash, no read past a line, and an
// accepted file is one block that survives a write and a second read.
#include "hexfilefuzzcheck.h"
#include "hexfilemotorola.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CheckHexfileRead<CHexfileMotorola>(pData, nSize);
    return 0;
}
