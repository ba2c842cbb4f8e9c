// Flash page write + read round trips per second through the firmware client
// against the fake gateway on loopback, beside a plain blocking socket doing
// the same exchanges with the same fake, in one run.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "devicetelegram.h"
#include "fakegateway.h"
#include "kestrelclientfirmware.h"

namespace
{
const char* const kAddress = "127.0.0.1";
const int kPages = 512;
const int kRounds = 3;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point oStart)
{
    return std::chrono::duration<double>(Clock::now() - oStart).count();
}

bool ReadAll(int nSocket, char* pBuffer, size_t nLength)
{
    size_t nDone = 0;
    while (nDone < nLength)
    {
        ssize_t nRead = recv(nSocket, pBuffer + nDone, nLength - nDone, 0);
        if (nRead <= 0)
            return false;
        nDone += nRead;
    }
    return true;
}

bool SendAll(int nSocket, const std::string& sBytes)
{
    size_t nDone = 0;
    while (nDone < sBytes.size())
    {
        ssize_t nSent = send(nSocket, sBytes.data() + nDone, sBytes.size() - nDone, MSG_NOSIGNAL);
        if (nSent <= 0)
            return false;
        nDone += nSent;
    }
    return true;
}

// One request and its whole confirmation over a blocking socket.
bool PlainExchange(int nSocket, uint16_t nCommand, uint16_t nId, const std::string& sPayload, std::string& sReply)
{
    if (!SendAll(nSocket, CDeviceTelegram(nCommand, nId, sPayload.data(), sPayload.size()).Serialize()))
        return false;
    char aPrefix[2];
    if (!ReadAll(nSocket, aPrefix, 2))
        return false;
    sReply.assign(aPrefix, 2);
    sReply.resize(CDeviceTelegram::GetFrameSize(aPrefix, 2));
    return ReadAll(nSocket, &sReply[2], sReply.size() - 2) && CDeviceTelegram(sReply.data(), sReply.size()).IsChecksumValid();
}

double RunPlain(uint16_t nPort, const std::string& sPage)
{
    int nSocket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in oAddress = {};
    oAddress.sin_family = AF_INET;
    oAddress.sin_port = htons(nPort);
    inet_pton(AF_INET, kAddress, &oAddress.sin_addr);
    if (connect(nSocket, reinterpret_cast<sockaddr*>(&oAddress), sizeof(oAddress)) != 0)
    {
        close(nSocket);
        return -1;
    }
    std::string sReply;
    uint16_t nId = 0;
    const Clock::time_point oStart = Clock::now();
    for (int nPage = 0; nPage < kPages; ++nPage)
    {
        const std::string sNumber = ToBytes(static_cast<uint16_t>(nPage));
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
    std::vector<char> oBuffer(FIRMWARE_PAGE_SIZE);
    int nCount = 0;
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
    if (!oGateway.Start(kAddress, 0))
    {
        fprintf(stderr, "cannot start the fake gateway on %s\n", kAddress);
        return 1;
    }
    const std::string sPage(FIRMWARE_PAGE_SIZE, '\0');   // ANDs into any flash content
    double dPlain = 1e9, dClient = 1e9;
    for (int nRound = 0; nRound < kRounds; ++nRound)
    {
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
    const double nExchanges = 2.0 * kPages;
    printf("plain blocking socket : %8.0f round trips/s\n", nExchanges / dPlain);
    printf("CKestrelClientFirmware: %8.0f round trips/s\n", nExchanges / dClient);
    printf("ratio (client time / plain time): %.2f (goal: at most 1.5)\n", dClient / dPlain);
    return 0;
}
