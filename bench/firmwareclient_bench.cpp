// Flash page write + read round trips per second through the firmware client
// against the fake gateway on loopback, beside a plain blocking socket doing
// the same exchanges with the same fake, in one run.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "benchsupport.h"
#include "fakegateway.h"
#include "kestrelclientfirmware.h"

namespace
{
// Each page takes one write and one read exchange, so a run makes 2 × 512 = 1024 round trips.
const char* const kAddress = "127.0.0.1";
const int kPages = 512;
const int kRounds = 3;

// Returns the seconds for all pages, or -1 as soon as connecting or any exchange fails; the socket
// is closed on both paths.
double RunPlain(uint16_t nPort, const std::string& sPage)
{
    const int nSocket = ConnectPlain(kAddress, nPort);
    if (nSocket < 0)
        return -1;
    std::string sReply;
    // Every telegram takes the next id, so a page's write and read get consecutive ids; 1024 ids
    // per run never wrap the 16-bit counter.
    uint16_t nId = 0;
    const Clock::time_point oStart = Clock::now();
    for (int nPage = 0; nPage < kPages; ++nPage)
    {
        const std::string sNumber = ToBytes(static_cast<uint16_t>(nPage));
        // The write carries the page number followed by the page, and the read carries only the
        // number. Only the read's reply is size-checked: it must hold the 2-byte prefix, the fixed
        // overhead and exactly one page. The write's reply is checked by PlainExchange alone.
        if (!PlainExchange(nSocket, 0x00E5, nId++, sNumber + sPage, sReply) ||
            !PlainExchange(nSocket, 0x00E4, nId++, sNumber, sReply) || sReply.size() != 2 + 5 + 3 + sPage.size())
        {
            close(nSocket);
            return -1;
        }
    }
    const double dSeconds = Seconds(oStart);
    close(nSocket);
    return dSeconds;
}

double RunClient(uint16_t nPort, const std::string& sPage)
{
    CKestrelClientFirmware oClient(5000);
    if (oClient.Connect(kAddress, nPort) != 0)
        return -1;
    // One page of room; nCount must come back as a full page, or the run counts as failed.
    std::vector<char> oBuffer(FIRMWARE_PAGE_SIZE);
    int nCount = 0;
    // Both runs start the clock after connecting, so connection setup stays out of the comparison.
    const Clock::time_point oStart = Clock::now();
    for (int nPage = 0; nPage < kPages; ++nPage)
    {
        if (oClient.FirmFlashWrite(static_cast<uint16_t>(nPage), sPage.data()) != 0 ||
            oClient.FirmFlashRead(static_cast<uint16_t>(nPage), oBuffer.data(), nCount) != 0 ||
            nCount != FIRMWARE_PAGE_SIZE)
            return -1;
    }
    return Seconds(oStart);
}
}

int main()
{
    CFakeGateway oGateway;
    // Asks for port 0; each run then connects to whatever GetPort reports.
    if (!oGateway.Start(kAddress, 0))
    {
        fprintf(stderr, "cannot start the fake gateway on %s\n", kAddress);
        return 1;
    }
    const std::string sPage(FIRMWARE_PAGE_SIZE, '\0');   // ANDs into any flash content
    // Starting at 1e9, the first round always replaces these, and the fastest of kRounds is kept
    // for each side.
    double dPlain = 1e9, dClient = 1e9;
    for (int nRound = 0; nRound < kRounds; ++nRound)
    {
        // Plain and client alternate within each round, so load from the rest of the machine
        // weighs on both alike.
        const double dPlainRound = RunPlain(oGateway.GetPort(), sPage);
        const double dClientRound = RunClient(oGateway.GetPort(), sPage);
        if (dPlainRound < 0 || dClientRound < 0)
        {
            fprintf(stderr, "an exchange failed\n");
            return 1;
        }
        dPlain = std::min(dPlain, dPlainRound);
        dClient = std::min(dClient, dClientRound);
    }
    // Example: a best plain run of 0.1 s gives 1024 / 0.1 = 10240 round trips per second.
    const double nExchanges = 2.0 * kPages;
    printf("plain blocking socket : %8.0f round trips/s\n", nExchanges / dPlain);
    printf("CKestrelClientFirmware: %8.0f round trips/s\n", nExchanges / dClient);
    printf("ratio (client time / plain time): %.2f (goal: at most 1.5)\n", dClient / dPlain);
    return 0;
}
