// fake-gateway [address [port]]: runs the simulated gateway on a loopback
// address (default 127.0.0.2, port 5099) until interrupted, printing one line
// per request. Point the flash tool's device address at it to try it without
// a device.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fakegateway.h"

namespace
{
// Prints the requests recorded since the last call.
void PrintRequests(CFakeGateway& oGateway, size_t& nPrinted)
{
    std::vector<CFakeGateway::SRequest> oRequests = oGateway.GetRequests();
    for (; nPrinted < oRequests.size(); ++nPrinted)
    {
        const CFakeGateway::SRequest& oRequest = oRequests[nPrinted];
        printf("command 0x%04x id %u, %zu data bytes%s\n", oRequest.nCommand, oRequest.nId, oRequest.sData.size(),
               oRequest.bChecksumOk ? "" : ", wrong checksum");
    }
    fflush(stdout);
}
}

int main(int argc, char** argv)
{
    const std::string sAddress = argc > 1 ? argv[1] : "127.0.0.2";
    const long nPort = argc > 2 ? strtol(argv[2], nullptr, 10) : CFakeGateway::DEFAULT_PORT;
    if (argc > 3 || nPort < 0 || nPort > 65535)
    {
        fprintf(stderr, "usage: fake-gateway [loopback address [port]]\n");
        return 2;
    }
    sigset_t oSignals;
    sigemptyset(&oSignals);
    sigaddset(&oSignals, SIGINT);
    sigaddset(&oSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &oSignals, nullptr);

    CFakeGateway oGateway;
    if (!oGateway.Start(sAddress, static_cast<uint16_t>(nPort)))
    {
        fprintf(stderr, "fake-gateway: cannot listen on %s port %ld (only 127.x.x.x addresses are allowed)\n",
                sAddress.c_str(), nPort);
        return 1;
    }
    printf("fake gateway listening on %s port %u; Ctrl-C ends it\n", sAddress.c_str(), oGateway.GetPort());
    fflush(stdout);
    size_t nPrinted = 0;
    const timespec oTick = {0, 200 * 1000 * 1000};
    while (sigtimedwait(&oSignals, nullptr, &oTick) < 0)
        PrintRequests(oGateway, nPrinted);
    PrintRequests(oGateway, nPrinted);
    oGateway.Stop();
    return 0;
}
