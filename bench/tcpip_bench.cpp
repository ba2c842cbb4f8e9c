// Request/reply round trips per second through a CZymTCPIPBase connection
// (2-byte length prefix, 2057-byte request, 2058-byte reply: the sizes of a
// flash page exchange) against a loopback echo peer, beside a plain blocking
// socket client doing the same exchanges in the same run. Prints the ratio of
// the times (goal: at most 1.5).
#include "zymtcpipbase.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{
// Both sizes include the 2-byte prefix, so the prefixes announce 2055 and 2056 bytes.
const size_t REQUEST_SIZE = 2057;
const size_t REPLY_SIZE = 2058;
const int ROUND_TRIPS = 20000;
// Untimed round trips made before the measured ones; their result is not checked.
const int WARM_UP = 500;

using Clock = std::chrono::steady_clock;

// A 2-byte little-endian length prefix that counts the bytes after it.
std::string Telegram(size_t nTotal, char cFill)
{
    std::string s(nTotal, cFill);
    // Example: nTotal 2057 gives 2055 = 0x0807, so s[0] is 0x07 and s[1] is 0x08. nTotal must lie
    // between 2 and 65537.
    s[0] = static_cast<char>((nTotal - 2) & 0xFF);
    s[1] = static_cast<char>((nTotal - 2) >> 8);
    return s;
}

bool ReadExactly(int nSocket, char* pBuffer, size_t nLength)
{
    // Loops over partial reads. It returns false when the peer closes (0) or on an error (-1),
    // leaving the buffer partly filled.
    while (nLength > 0)
    {
        ssize_t nGot = recv(nSocket, pBuffer, nLength, 0);
        if (nGot <= 0)
            return false;
        pBuffer += nGot;
        nLength -= static_cast<size_t>(nGot);
    }
    return true;
}

bool WriteAll(int nSocket, const std::string& s)
{
    // A single send: a partial send counts as failure and is not retried.
    return send(nSocket, s.data(), s.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(s.size());
}

// Answers every request with a reply, for one client after the other.
class CEchoPeer
{
public:
    CEchoPeer() : m_nListener(socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in oAddress{};
        oAddress.sin_family = AF_INET;
        oAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t nSize = sizeof(oAddress);
        // Port 0 lets the kernel pick a free loopback port, which getsockname then reads back into
        // m_nPort.
        bind(m_nListener, reinterpret_cast<sockaddr*>(&oAddress), sizeof(oAddress));
        listen(m_nListener, 4);
        getsockname(m_nListener, reinterpret_cast<sockaddr*>(&oAddress), &nSize);
        m_nPort = ntohs(oAddress.sin_port);
        // The thread starts last, once the listener and m_nPort are set.
        m_oThread = std::thread([this] { Serve(); });
    }
    ~CEchoPeer()
    {
        // Shutting down the listener makes the accept in Serve fail, so Serve returns and join can
        // finish once the current client has gone.
        shutdown(m_nListener, SHUT_RDWR);
        m_oThread.join();
        close(m_nListener);
    }
    uint16_t GetPort() const { return m_nPort; }

private:
    void Serve()
    {
        std::string sReply = Telegram(REPLY_SIZE, 'r');
        std::string sRequest(REQUEST_SIZE, '\0');
        for (;;)
        {
            int nClient = accept(m_nListener, nullptr, nullptr);
            if (nClient < 0)
                return;
            // Reads exactly REQUEST_SIZE bytes without looking at the request's prefix, and
            // answers until the client closes or a write fails. Clients are served one after the
            // other, so a second connection waits in the listen backlog.
            while (ReadExactly(nClient, &sRequest[0], REQUEST_SIZE) && WriteAll(nClient, sReply))
            {
            }
            close(nClient);
        }
    }

    int m_nListener;
    uint16_t m_nPort;
    std::thread m_oThread;
};

class CBenchConnection : public CZymTCPIPBase
{
public:
    // Called here so it runs while m_oReply still exists, before the base destructor.
    ~CBenchConnection() override { DisconnectAndJoin(); }
    void OnReceive(const char*, int nLength) override
    {
        // Only a delivery of exactly REPLY_SIZE bytes wakes the sender; any other length leaves
        // Wait to time out after 5000 ms, which fails the run.
        if (static_cast<size_t>(nLength) == REPLY_SIZE)
            m_oReply.Signal();
    }
    CZymEvent m_oReply;
};

double TimeOurs(uint16_t nPort, int nRounds, bool& bOk)
{
    CBenchConnection oConnection;
    oConnection.SetLengthPrefix(2, 1);
    bOk = oConnection.Connect("127.0.0.1", nPort, 5000) == TCPIP_OK;
    std::string sRequest = Telegram(REQUEST_SIZE, 'q');
    Clock::time_point oStart = Clock::now();
    // One request is outstanding at a time, and the loop stops at the first failure.
    for (int i = 0; bOk && i < nRounds; ++i)
    {
        bOk = oConnection.Send(sRequest.data(), static_cast<int>(sRequest.size()), 0) == TCPIP_OK &&
              oConnection.m_oReply.Wait(5000);
    }
    // Failed rounds are timed too; main looks at bOk before using the figure.
    double dSeconds = std::chrono::duration<double>(Clock::now() - oStart).count();
    oConnection.Disconnect(2000);
    return dSeconds;
}

double TimePlain(uint16_t nPort, int nRounds, bool& bOk)
{
    int nSocket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in oAddress{};
    oAddress.sin_family = AF_INET;
    oAddress.sin_port = htons(nPort);
    oAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bOk = connect(nSocket, reinterpret_cast<sockaddr*>(&oAddress), sizeof(oAddress)) == 0;
    std::string sRequest = Telegram(REQUEST_SIZE, 'q');
    std::string sReply(REPLY_SIZE, '\0');
    Clock::time_point oStart = Clock::now();
    for (int i = 0; bOk && i < nRounds; ++i)
    {
        // Prefix first, then the rest it announces, as a framing reader does.
        bOk = WriteAll(nSocket, sRequest) && ReadExactly(nSocket, &sReply[0], 2) &&
              ReadExactly(nSocket, &sReply[2], REPLY_SIZE - 2);
    }
    double dSeconds = std::chrono::duration<double>(Clock::now() - oStart).count();
    close(nSocket);
    return dSeconds;
}
} // namespace

int main()
{
    CEchoPeer oPeer;
    bool bOk = true;
    // The warm-up results are discarded; bOk is not checked afterwards.
    TimePlain(oPeer.GetPort(), WARM_UP, bOk);
    TimeOurs(oPeer.GetPort(), WARM_UP, bOk);
    bool bPlainOk = false;
    bool bOursOk = false;
    // Plain runs first, then ours, each on its own connection, which the peer serves in turn.
    double dPlain = TimePlain(oPeer.GetPort(), ROUND_TRIPS, bPlainOk);
    double dOurs = TimeOurs(oPeer.GetPort(), ROUND_TRIPS, bOursOk);
    if (!bPlainOk || !bOursOk)
    {
        std::printf("tcpip_bench: exchange failed (plain %s, ours %s)\n", bPlainOk ? "ok" : "failed",
                    bOursOk ? "ok" : "failed");
        return 1;
    }
    std::printf("round trips (%zu-byte request, %zu-byte reply, 2-byte prefix), %d each:\n", REQUEST_SIZE,
                REPLY_SIZE, ROUND_TRIPS);
    std::printf("  plain blocking socket: %10.0f per second\n", ROUND_TRIPS / dPlain);
    std::printf("  CZymTCPIPBase:         %10.0f per second\n", ROUND_TRIPS / dOurs);
    // Example: 0.8 s for ours against 0.6 s for plain prints 1.33.
    std::printf("  time ratio ours / plain: %.2f (goal: at most 1.5)\n", dOurs / dPlain);
    return 0;
}
