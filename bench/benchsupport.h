// The baseline of the client benchmarks: telegram exchanges over a plain
// blocking socket with the fake gateway, and the clock they are timed with.
#ifndef BENCHSUPPORT_H
#define BENCHSUPPORT_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "devicetelegram.h"

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point oStart)
{
    return std::chrono::duration<double>(Clock::now() - oStart).count();
}

// A blocking socket connected to the loopback address and port; -1 when the
// connection failed.
inline int ConnectPlain(const char* pszAddress, uint16_t nPort)
{
    int nSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (nSocket < 0)
        return -1;
    sockaddr_in oAddress = {};
    oAddress.sin_family = AF_INET;
    oAddress.sin_port = htons(nPort);
    if (inet_pton(AF_INET, pszAddress, &oAddress.sin_addr) != 1 ||
        connect(nSocket, reinterpret_cast<sockaddr*>(&oAddress), sizeof(oAddress)) != 0)
    {
        close(nSocket);
        return -1;
    }
    return nSocket;
}

inline bool ReadAll(int nSocket, char* pBuffer, size_t nLength)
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

inline bool SendAll(int nSocket, const std::string& sBytes)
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

// One request and its whole confirmation (wire bytes in sReply); false when
// the exchange broke off or the checksum is wrong.
inline bool PlainExchange(int nSocket, uint16_t nCommand, uint16_t nId, const std::string& sPayload,
                          std::string& sReply)
{
    if (!SendAll(nSocket, CDeviceTelegram(nCommand, nId, sPayload.data(), sPayload.size()).Serialize()))
        return false;
    char aPrefix[2];
    if (!ReadAll(nSocket, aPrefix, 2))
        return false;
    sReply.assign(aPrefix, 2);
    sReply.resize(CDeviceTelegram::GetFrameSize(aPrefix, 2));
    return ReadAll(nSocket, &sReply[2], sReply.size() - 2) &&
           CDeviceTelegram(sReply.data(), sReply.size()).IsChecksumValid();
}

#endif
