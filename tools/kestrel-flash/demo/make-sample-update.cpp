// make-sample-update FILE: writes the update file of the demo (./run.sh
// --demo), a flash image for the simulated gateway's device type.
#include <cstdio>
#include <string>

#include "updateinfo.h"

namespace
{
const size_t IMAGE_SIZE = 192 * 1024;
const size_t MARKER_OFFSET = 0x200;
}

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: make-sample-update FILE\n");
        return 2;
    }
    std::string sData(IMAGE_SIZE, '\0');
    for (size_t i = 0; i < sData.size(); ++i)
        sData[i] = static_cast<char>((i * 13 + i / 509) & 0xFF);
    // Real images name their device type this way; the destination is taken from it.
    const std::string sMarker = "<h1>Kestrel CAN Copyright</h1>";
    sData.replace(MARKER_OFFSET, sMarker.size(), sMarker);

    CUpdateInfo oUpdate("2.2.0", CUpdateInfo::TYPE_FLASH, "Demo firmware for the simulated gateway");
    oUpdate.AddBlock(0, sData.data(), static_cast<uint32_t>(sData.size()));
    oUpdate.GetDeviceType();
    if (!oUpdate.Save(argv[1]))
    {
        fprintf(stderr, "make-sample-update: %s\n", oUpdate.GetErrorText().c_str());
        return 1;
    }
    return 0;
}
