// Kestrel Flash Tool: replaces the firmware of Kestrel gateways over TCP/IP.
#include "flashtoolapplication.h"

int main(int argc, char** argv)
{
    int nExitCode;
    {
        CFlashToolApplication oApplication;
        oApplication.Start(argc, argv);
        nExitCode = oApplication.GetExitCode();
    }
    return nExitCode;
}
