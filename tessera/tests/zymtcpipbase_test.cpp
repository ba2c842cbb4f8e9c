// TCP connection class against plain loopback sockets: framing, blocking
// receives, active and passive requests, time-outs, partner close, the shared
// listening sockets and the accept lock. Everything stays on 127.0.0.0/8.
#include "zymtcpipbase.h"

#include "tracetesthelpers.h"

#include <atomic>
#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

#include "eventually.h"
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;

// Whole milliseconds elapsed on the steady clock, so changes to the wall clock during a test do
// not affect the timing checks.
long MillisecondsSince(Clock::time_point oStart)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - oStart).count());
}

// Builds binary text from byte values, each cast to char. This allows embedded zeros and values of
// 0x80 and above, which a string literal would make awkward.
std::string Bytes(std::initializer_list<int> oBytes)
{
    std::string s;
    for (int n : oBytes)
        s.push_back(static_cast<char>(n));
    return s;
}

// An IPv4 address with its port in network byte order, as bind and connect expect.
sockaddr_in LoopbackAddress(const char* pszAddress, uint16_t nPort)
{
    sockaddr_in oAddress{};
    oAddress.sin_family = AF_INET;
    oAddress.sin_port = htons(nPort);
    inet_pton(AF_INET, pszAddress, &oAddress.sin_addr);
    return oAddress;
}

// A plain blocking socket, closed with the object.
class CPlainSocket
{
public:
    // The class is move-only, because declaring the move constructor deletes the copy constructor.
    // -1 means no descriptor.
    explicit CPlainSocket(int nSocket = -1) : m_nSocket(nSocket) {}
    ~CPlainSocket() { Close(); }
    CPlainSocket(CPlainSocket&& o) noexcept : m_nSocket(o.m_nSocket) { o.m_nSocket = -1; }
    CPlainSocket& operator=(CPlainSocket&& o) noexcept
    {
        // The self-move guard keeps Close from closing the descriptor that is about to be kept.
        if (this != &o)
        {
            Close();
            m_nSocket = o.m_nSocket;
            o.m_nSocket = -1;
        }
        return *this;
    }
    int Get() const { return m_nSocket; }
    void Close()
    {
        if (m_nSocket >= 0)
            close(m_nSocket);
        m_nSocket = -1;
    }

    // Port 0 lets the kernel choose a free port, which LocalPort then reads back. SO_REUSEADDR
    // lets a test bind again to a port that was just released. If bind or listen fails, the socket
    // is closed and Get() returns -1.
    static CPlainSocket Listener(const char* pszAddress, uint16_t nPort, int nBacklog)
    {
        CPlainSocket o(socket(AF_INET, SOCK_STREAM, 0));
        int nOn = 1;
        setsockopt(o.Get(), SOL_SOCKET, SO_REUSEADDR, &nOn, sizeof(nOn));
        sockaddr_in oAddress = LoopbackAddress(pszAddress, nPort);
        if (bind(o.Get(), reinterpret_cast<sockaddr*>(&oAddress), sizeof(oAddress)) != 0 ||
            listen(o.Get(), nBacklog) != 0)
            o.Close();
        return o;
    }
    // A blocking connect. If it fails, the returned object holds -1.
    static CPlainSocket Connected(const char* pszAddress, uint16_t nPort)
    {
        CPlainSocket o(socket(AF_INET, SOCK_STREAM, 0));
        sockaddr_in oAddress = LoopbackAddress(pszAddress, nPort);
        if (connect(o.Get(), reinterpret_cast<sockaddr*>(&oAddress), sizeof(oAddress)) != 0)
            o.Close();
        return o;
    }
    uint16_t LocalPort() const
    {
        sockaddr_in oAddress{};
        socklen_t nSize = sizeof(oAddress);
        getsockname(m_nSocket, reinterpret_cast<sockaddr*>(&oAddress), &nSize);
        return ntohs(oAddress.sin_port);
    }
    // Blocks until a partner arrives, or until an SO_RCVTIMEO set on the listener expires, in
    // which case the result holds -1.
    CPlainSocket Accept() const { return CPlainSocket(accept(m_nSocket, nullptr, nullptr)); }
    bool SendText(const std::string& s) const
    {
        // MSG_NOSIGNAL keeps a send to a vanished partner from raising SIGPIPE. The result is true
        // only when the whole string went out in one call.
        return send(m_nSocket, s.data(), s.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(s.size());
    }
    // Reads exactly n bytes (fewer when the partner closes).
    std::string ReadCount(size_t n) const
    {
        std::string s(n, '\0');
        size_t nDone = 0;
        while (nDone < n)
        {
            ssize_t nGot = recv(m_nSocket, &s[nDone], n - nDone, 0);
            if (nGot <= 0)
                break;
            nDone += static_cast<size_t>(nGot);
        }
        s.resize(nDone);
        return s;
    }
    // A recv result of 0 means the partner closed in an orderly way. Data or an error gives false,
    // and the call blocks until one of these happens.
    bool SeesEndOfStream() const
    {
        char c;
        return recv(m_nSocket, &c, 1, 0) == 0;
    }

private:
    int m_nSocket;
};

// A port that was free a moment ago.
uint16_t FreePort(const char* pszAddress = "127.0.0.1")
{
    // The listener closes when it goes out of scope, so the returned port is only free at that
    // moment.
    CPlainSocket o = CPlainSocket::Listener(pszAddress, 0, 1);
    return o.LocalPort();
}

bool CanBind(const char* pszAddress, uint16_t nPort)
{
    // True when a listener can bind the address and port right now, that is, when nobody holds
    // them. The probe socket is closed at once.
    return CPlainSocket::Listener(pszAddress, nPort, 1).Get() >= 0;
}

// The count includes "." and ".." and the descriptor opendir itself uses, so only differences
// between two calls mean anything.
size_t OpenDescriptors()
{
    size_t nCount = 0;
    if (DIR* pDir = opendir("/proc/self/fd"))
    {
        while (readdir(pDir))
            ++nCount;
        closedir(pDir);
    }
    return nCount;
}

// Reads the reference count of the shared listening-socket entry that matches both the address
// text and the port, under the table's own mutex. It gives 0 when no entry matches.
int TableReferences(const std::string& sAddress, uint16_t nPort)
{
    CZymMutexLock oLock(g_oServerSocketMutex);
    for (const CZymServerSocket& oEntry : g_oServerSocketTable)
    {
        if (oEntry.m_sAddress == sAddress && oEntry.m_nPort == nPort)
            return oEntry.m_nReferences;
    }
    return 0;
}

// Records what the connection hands to a derived class.
class CRecorder : public CZymTCPIPBase
{
public:
    // Stops the connection and joins its threads before the members below are destroyed, because
    // callbacks running on the read thread use them.
    ~CRecorder() override { DisconnectAndJoin(); }

    void OnReceive(const char* pData, int nLength) override
    {
        // Each chunk is stored and waiters are notified. The call then blocks while a hold is set,
        // which keeps the read thread inside OnReceive. The wait releases the lock, so Received
        // and Changes can still be read meanwhile.
        std::unique_lock<std::mutex> oLock(m_oLock);
        m_oReceived.emplace_back(pData, static_cast<size_t>(nLength));
        m_oChanged.notify_all();
        m_oChanged.wait(oLock, [this] { return !m_bHoldReceive; });
    }
    void OnConnectionChanged(bool bConnected, int nSocket) override
    {
        // The base handling runs first. The optional delay then applies only to a connected event,
        // so a later loss can be checked for arriving out of order.
        CZymTCPIPBase::OnConnectionChanged(bConnected, nSocket);
        if (bConnected)
            std::this_thread::sleep_for(std::chrono::milliseconds(m_nConnectedDelayMs.load()));
        std::lock_guard<std::mutex> oLock(m_oLock);
        m_oChanges.push_back(bConnected);
        m_oChanged.notify_all();
    }

    // Returns a copy made under the lock, so the caller gets a snapshot that callback threads
    // cannot change underneath it.
    std::vector<std::string> Received()
    {
        std::lock_guard<std::mutex> oLock(m_oLock);
        return m_oReceived;
    }
    std::string ReceivedJoined()
    {
        std::string s;
        for (const std::string& sPart : Received())
            s += sPart;
        return s;
    }
    std::vector<bool> Changes()
    {
        std::lock_guard<std::mutex> oLock(m_oLock);
        return m_oChanges;
    }
    // A derived class that takes its time over the connected callback.
    void DelayConnectedCallback(int nMilliseconds) { m_nConnectedDelayMs = nMilliseconds; }
    // Clearing the hold wakes an OnReceive that is waiting, through notify_all.
    void HoldReceive(bool bHold)
    {
        std::lock_guard<std::mutex> oLock(m_oLock);
        m_bHoldReceive = bHold;
        m_oChanged.notify_all();
    }

private:
    std::mutex m_oLock;
    std::condition_variable m_oChanged;
    std::vector<std::string> m_oReceived;
    std::vector<bool> m_oChanges;
    // Atomic because the test thread sets it while a callback thread reads it.
    std::atomic<int> m_nConnectedDelayMs{0};
    bool m_bHoldReceive = false;
};

// ---------------------------------------------------------------------------
// Framing, fed straight into the read thread's entry.

struct CFramingCase
{
    const char* m_pszName;
    int m_nPrefixSize;
    // 2 means high byte first; the cases show that every other value means low byte first.
    int m_nByteOrder;
    std::string m_sStream;
    // Expected telegrams as handed to OnReceive, each one including its length prefix.
    std::vector<std::string> m_oTelegrams;
};

// The prefix counts only the bytes after itself. A trailing incomplete telegram stays buffered and
// is not delivered. In sLong, the prefix 0x01 0x80 read high byte first gives 0x0180 = 384 bytes,
// which checks that 0x80 is not sign-extended.
std::vector<CFramingCase> FramingCases()
{
    std::string sLong = Bytes({0x01, 0x80}) + std::string(384, 'x');
    return {
        {"two bytes low first, rest stays", 2, 1, Bytes({3, 0, 'A', 'B', 'C', 'D'}), {Bytes({3, 0, 'A', 'B', 'C'})}},
        {"two bytes high first", 2, 2, Bytes({0, 3, 'A', 'B', 'C', 0, 1, 'Z'}),
         {Bytes({0, 3, 'A', 'B', 'C'}), Bytes({0, 1, 'Z'})}},
        {"high byte 0x80 is unsigned", 2, 2, sLong, {sLong}},
        {"one byte, empty telegram", 1, 1, Bytes({2, 'A', 'B', 0, 1, 'C'}),
         {Bytes({2, 'A', 'B'}), Bytes({0}), Bytes({1, 'C'})}},
        {"four bytes low first", 4, 1, Bytes({2, 0, 0, 0, 'A', 'B', 1, 0, 0}), {Bytes({2, 0, 0, 0, 'A', 'B'})}},
        {"four bytes high first", 4, 2, Bytes({0, 0, 0, 2, 'A', 'B', 0, 0, 0, 0}),
         {Bytes({0, 0, 0, 2, 'A', 'B'}), Bytes({0, 0, 0, 0})}},
        {"any other order value is low first", 2, 7, Bytes({1, 0, 'Q'}), {Bytes({1, 0, 'Q'})}},
    };
}

// Feeds the chunks straight into OnRawData on the calling thread, with no socket involved, and
// returns what OnReceive received.
std::vector<std::string> Frame(const CFramingCase& oCase, const std::vector<std::string>& oChunks)
{
    CRecorder oConnection;
    oConnection.SetLengthPrefix(oCase.m_nPrefixSize, oCase.m_nByteOrder);
    for (const std::string& sChunk : oChunks)
        oConnection.OnRawData(sChunk.data(), static_cast<int>(sChunk.size()));
    return oConnection.Received();
}

TEST(TCPIPFraming, WholeByteByByteAndSplitAtEveryPoint)
{
    for (const CFramingCase& oCase : FramingCases())
    {
        SCOPED_TRACE(oCase.m_pszName);
        const std::string& s = oCase.m_sStream;
        EXPECT_EQ(Frame(oCase, {s}), oCase.m_oTelegrams);
        std::vector<std::string> oBytes;
        for (char c : s)
            oBytes.emplace_back(1, c);
        EXPECT_EQ(Frame(oCase, oBytes), oCase.m_oTelegrams);
        // Every split point must yield the same telegrams, so reassembly cannot depend on where
        // chunk boundaries fall.
        for (size_t nSplit = 1; nSplit < s.size(); ++nSplit)
            EXPECT_EQ(Frame(oCase, {s.substr(0, nSplit), s.substr(nSplit)}), oCase.m_oTelegrams) << nSplit;
    }
}

TEST(TCPIPFraming, UnknownPrefixSizeHandsChunksOnAsReceived)
{
    // A prefix size of 3 is not a framing the connection uses, so each chunk reaches OnReceive
    // exactly as it arrived.
    CFramingCase oCase{"", 3, 1, "", {}};
    EXPECT_EQ(Frame(oCase, {"ab", "c"}), (std::vector<std::string>{"ab", "c"}));
}

TEST(TCPIPFraming, OversizedPrefixDropsTheRestInsteadOfBuffering)
{
    // A prefix of 0xFFFFFFFF is too large, so everything after it is dropped. This includes a
    // later telegram that would be well-formed in that byte order: 1,0,0,0 when read low first, or
    // 0,0,0,1 when read high first.
    for (int nOrder : {1, 2})
    {
        CFramingCase oCase{"", 4, nOrder, "", {}};
        std::vector<std::string> oGot =
            Frame(oCase, {Bytes({0xFF, 0xFF, 0xFF, 0xFF, 'A'}), Bytes({1, 0, 0, 0, 'B'}), Bytes({0, 0, 0, 1, 'B'})});
        EXPECT_TRUE(oGot.empty());
    }
}

// ---------------------------------------------------------------------------
// Blocking receives of raw mode.

TEST(TCPIPReceive, EarliestListedTerminatorWinsAndTimeoutEmptiesTheBuffer)
{
    CRecorder oConnection;
    oConnection.OnRawData("xAyB", 4);
    std::string sOut;
    // Terminators are tried in list order, not by position in the data. "B" is listed first, so it
    // wins even though "A" comes earlier, and the output is "xAyB". A timeout of 0 looks only at
    // bytes already buffered.
    EXPECT_EQ(oConnection.ReceiveUntilAny({"B", "A"}, sOut, 0), TCPIP_OK);
    EXPECT_EQ(sOut, "xAyB");

    oConnection.OnRawData("abc", 3);
    // A receive that times out still hands over the bytes it has and empties the buffer, so the
    // next receive times out with "".
    EXPECT_EQ(oConnection.ReceiveCount(4, sOut, 50), TCPIP_TIMEOUT);
    EXPECT_EQ(sOut, "abc");
    EXPECT_EQ(oConnection.ReceiveCount(1, sOut, 0), TCPIP_TIMEOUT);
    EXPECT_EQ(sOut, "");

    oConnection.OnRawData("12345", 5);
    EXPECT_EQ(oConnection.ReceiveCount(2, sOut, 0), TCPIP_OK);
    EXPECT_EQ(sOut, "12");
    // Bytes that were taken are gone. After "12" was taken, "345" remains; ReceiveUntil "4" takes
    // "34" and leaves "5".
    EXPECT_EQ(oConnection.ReceiveUntil("4", sOut, 0), TCPIP_OK);
    EXPECT_EQ(sOut, "34");
    // In raw mode, OnReceive still gets every chunk as it arrived, alongside the blocking
    // receives.
    EXPECT_EQ(oConnection.Received(), (std::vector<std::string>{"xAyB", "abc", "12345"}));
}

TEST(TCPIPReceive, WaitsForATerminatorSplitAcrossLaterChunks)
{
    CRecorder oConnection;
    // The feeder delays each chunk so the receive is already blocked when data arrives. The "\r\n"
    // terminator is split across the first two chunks.
    std::thread oFeeder([&] {
        for (const char* psz : {"hello\r", "\nwor", "ld"})
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            oConnection.OnRawData(psz, static_cast<int>(strlen(psz)));
        }
    });
    std::string sOut;
    EXPECT_EQ(oConnection.ReceiveUntil("\r\n", sOut, 5000), TCPIP_OK);
    EXPECT_EQ(sOut, "hello\r\n");
    EXPECT_EQ(oConnection.ReceiveCount(5, sOut, 5000), TCPIP_OK);
    EXPECT_EQ(sOut, "world");
    oFeeder.join();
}

// An empty terminator, or an empty list, is an error and takes nothing. The later receive proves
// this by still getting "abc".
TEST(TCPIPReceive, EmptyTerminatorsAreRefused)
{
    CRecorder oConnection;
    oConnection.OnRawData("abc", 3);
    std::string sOut = "old";
    EXPECT_EQ(oConnection.ReceiveUntil("", sOut, 0), TCPIP_ERROR);
    EXPECT_EQ(oConnection.ReceiveUntilAny({"c", ""}, sOut, 0), TCPIP_ERROR);
    EXPECT_EQ(oConnection.ReceiveUntilAny({}, sOut, 0), TCPIP_ERROR);
    EXPECT_EQ(oConnection.ReceiveUntil("c", sOut, 0), TCPIP_OK);
    EXPECT_EQ(sOut, "abc");
}

TEST(TCPIPReceive, BytesNobodyWaitsForAreCapped)
{
    CRecorder oConnection;
    std::string sChunk(1024, 'r');
    // Twice TCPIP_MAX_IDLE_BUFFER arrives in 1024-byte chunks while no receive is waiting, and
    // then "END" follows.
    for (size_t n = 0; n < 2 * TCPIP_MAX_IDLE_BUFFER / sChunk.size(); ++n)
        oConnection.OnRawData(sChunk.data(), static_cast<int>(sChunk.size()));
    oConnection.OnRawData("END", 3);
    std::string sOut;
    // A huge request with a timeout of 0 returns exactly the capped amount. Since the tail "END"
    // survived, the oldest bytes were the ones discarded.
    EXPECT_EQ(oConnection.ReceiveCount(10u * 1024u * 1024u, sOut, 0), TCPIP_TIMEOUT);
    EXPECT_EQ(sOut.size(), TCPIP_MAX_IDLE_BUFFER);
    EXPECT_EQ(sOut.substr(sOut.size() - 3), "END");
}

TEST(TCPIPReceive, MetReceiveKeepsItsBytesWhileMoreArriveBeforeItTakesThem)
{
    // More than the idle cap, so only a receive in progress can be met; the
    // stream goes on while the receiver wakes up.
    const unsigned int nWanted = static_cast<unsigned int>(TCPIP_MAX_IDLE_BUFFER) + 4096;
    // Ten rounds, because how the feeder and the receiver interleave varies from run to run.
    for (int nRound = 0; nRound < 10; ++nRound)
    {
        CRecorder oConnection;
        std::atomic<bool> bDone(false);
        std::string sOut;
        int nResult = 0;
        std::thread oReceiver([&] {
            nResult = oConnection.ReceiveCount(nWanted, sOut, 30000);
            bDone = true;
        });
        // Every byte is its position in the stream, modulo 251.
        std::string sChunk(1000, '\0');
        // Feeding goes on until the receiver has finished, so bytes keep arriving after the
        // request has been met but before the receiver collects them.
        for (size_t nPosition = 0; !bDone; nPosition += sChunk.size())
        {
            for (size_t i = 0; i < sChunk.size(); ++i)
                sChunk[i] = static_cast<char>((nPosition + i) % 251);
            oConnection.OnRawData(sChunk.data(), static_cast<int>(sChunk.size()));
        }
        oReceiver.join();
        ASSERT_EQ(nResult, TCPIP_OK);
        ASSERT_EQ(sOut.size(), nWanted);
        // Each byte must be one more than its predecessor, modulo 251. Bytes dropped or repeated
        // in the middle show up as a break, unless the gap is a multiple of 251.
        for (size_t i = 1; i < sOut.size(); ++i)
            ASSERT_EQ(static_cast<unsigned char>(sOut[i]), (static_cast<unsigned char>(sOut[i - 1]) + 1) % 251) << i;
    }
}

// ---------------------------------------------------------------------------
// States, refused requests, addresses.

TEST(TCPIPBase, StateTextsAndRequestsRefusedWhileDisconnected)
{
    // The states 1 to 5 have texts, and 0 and 6 lie outside that range.
    const std::pair<int, const char*> aTexts[] = {{1, "disconnected"}, {2, "connecting"},     {3, "connected"},
                                                  {4, "disconnecting"}, {5, "class not initialized"},
                                                  {0, "invalid value"}, {6, "invalid value"}};
    for (const auto& oText : aTexts)
        EXPECT_EQ(CZymTCPIPBase::GetStateText(oText.first), oText.second);

    CRecorder oConnection;
    EXPECT_EQ(oConnection.GetState(), TCPIP_STATE_DISCONNECTED);
    EXPECT_EQ(oConnection.GetStateText(), "disconnected");
    // Disconnect and Send on a disconnected object return TCPIP_NOT_ALLOWED. The length-prefix
    // settings can be changed without a connection.
    EXPECT_EQ(oConnection.Disconnect(100), TCPIP_NOT_ALLOWED);
    EXPECT_EQ(oConnection.Send("x", 1, 0), TCPIP_NOT_ALLOWED);
    oConnection.SetLengthPrefix(4, 2);
    EXPECT_EQ(oConnection.GetLengthPrefixSize(), 4);
    EXPECT_EQ(oConnection.GetByteOrder(), 2);
}

TEST(TCPIPBase, UnusableAddressesAreErrorsNeverBroadcast)
{
    sockaddr_in oAddress{};
    EXPECT_TRUE(ResolveAddress("127.0.0.1", 5099, oAddress));
    // The result is stored in network byte order, hence ntohl and ntohs.
    EXPECT_EQ(ntohl(oAddress.sin_addr.s_addr), 0x7F000001u);
    EXPECT_EQ(ntohs(oAddress.sin_port), 5099);
    EXPECT_TRUE(ResolveAddress("255.255.255.255", 1, oAddress));
    // Octets above 255, five parts and non-numeric text all fail to resolve, while the broadcast
    // text does parse.
    for (const char* psz : {"300.1.2.3", "1.2.3.4.5", "12ab"})
        EXPECT_FALSE(ResolveAddress(psz, 1, oAddress)) << psz;

    CRecorder oConnection;
    // A null, empty or unresolvable address makes Connect fail at once and leaves the state
    // disconnected.
    for (const char* psz : {static_cast<const char*>(nullptr), "", "300.1.2.3"})
    {
        EXPECT_EQ(oConnection.Connect(psz, 1, 100), TCPIP_ERROR);
        EXPECT_EQ(oConnection.GetState(), TCPIP_STATE_DISCONNECTED);
    }
}

TEST(TCPIPBase, InstanceCountFollowsLiveObjects)
{
    // The global atomic rises with each constructed object and falls with each destroyed one.
    int nBefore = g_nTCPIPInstances.load();
    {
        CRecorder o1;
        CRecorder o2;
        EXPECT_EQ(g_nTCPIPInstances.load(), nBefore + 2);
    }
    EXPECT_EQ(g_nTCPIPInstances.load(), nBefore);
}

// ---------------------------------------------------------------------------
// Active connections.

TEST(TCPIPActive, ConnectSendReceiveFramedAndPartnerClose)
{
    // Backlog 5 on a kernel-chosen port, so Connect completes against the queue before Accept is
    // ever called.
    CPlainSocket oListener = CPlainSocket::Listener("127.0.0.1", 0, 5);
    uint16_t nPort = oListener.LocalPort();
    CRecorder oConnection;
    oConnection.SetLengthPrefix(2, 1);
    ASSERT_EQ(oConnection.Connect("127.0.0.1", nPort, 5000), TCPIP_OK);
    EXPECT_EQ(oConnection.GetState(), TCPIP_STATE_CONNECTED);
    EXPECT_EQ(oConnection.GetAddress(), "127.0.0.1");
    EXPECT_EQ(oConnection.GetPort(), nPort);
    CPlainSocket oPeer = oListener.Accept();

    // A request on a connected object changes nothing.
    EXPECT_EQ(oConnection.Connect("127.0.0.1", nPort, 100), TCPIP_NOT_ALLOWED);
    EXPECT_EQ(oConnection.GetState(), TCPIP_STATE_CONNECTED);

    // The 2057 bytes use the pattern i*7, truncated to char. The peer reads back exactly these
    // bytes, so Send adds no length prefix of its own.
    std::string sRequest(2057, '\0');
    for (size_t i = 0; i < sRequest.size(); ++i)
        sRequest[i] = static_cast<char>(i * 7);
    EXPECT_EQ(oConnection.Send(sRequest.data(), static_cast<int>(sRequest.size()), 0), TCPIP_OK);
    EXPECT_EQ(oPeer.ReadCount(sRequest.size()), sRequest);

    // The prefix 0x08 0x08, read low byte first, gives 0x0808 = 2056 bytes, matching the run of
    // 'r'. The second telegram arrives in the same send and must be split out.
    std::string sReply = Bytes({0x08, 0x08}) + std::string(2056, 'r');
    std::string sSecond = Bytes({0x01, 0x00, 'z'});
    ASSERT_TRUE(oPeer.SendText(sReply + sSecond));
    ASSERT_TRUE(Eventually([&] { return oConnection.Received().size() == 2; }));
    EXPECT_EQ(oConnection.Received(), (std::vector<std::string>{sReply, sSecond}));

    // Closing the peer produces exactly one loss report after the connect report, and sends are
    // refused from then on.
    oPeer.Close();
    ASSERT_TRUE(Eventually([&] { return oConnection.Changes().size() == 2; }));
    EXPECT_EQ(oConnection.Changes(), (std::vector<bool>{true, false}));
    EXPECT_EQ(oConnection.GetState(), TCPIP_STATE_DISCONNECTED);
    EXPECT_EQ(oConnection.Send("x", 1, 0), TCPIP_NOT_ALLOWED);
}

TEST(TCPIPActive, SendPutsOutEveryByteAndFailsWithoutSignalWhenThePartnerIsGone)
{
    CPlainSocket oListener = CPlainSocket::Listener("127.0.0.1", 0, 5);
    CRecorder oConnection;
    ASSERT_EQ(oConnection.Connect("127.0.0.1", oListener.LocalPort(), 5000), TCPIP_OK);
    CPlainSocket oPeer = oListener.Accept();

    // Far more than the socket buffers take at once.
    std::string sBig(8u * 1024u * 1024u, '\0');
    // 8 MiB with the pattern i % 251.
    for (size_t i = 0; i < sBig.size(); ++i)
        sBig[i] = static_cast<char>(i % 251);
    std::string sGot;
    // The peer reads concurrently, so a send much larger than the socket buffers can drain and
    // complete.
    std::thread oReader([&] { sGot = oPeer.ReadCount(sBig.size()); });
    EXPECT_EQ(oConnection.Send(sBig.data(), static_cast<int>(sBig.size()), 0), TCPIP_OK);
    oReader.join();
    EXPECT_TRUE(sGot == sBig);

    // The partner aborts: sends fail (SIGPIPE would end the test program).
    linger oLinger{1, 0};
    // SO_LINGER with a zero time makes close send a reset instead of a normal close, so later
    // sends fail instead of being buffered.
    setsockopt(oPeer.Get(), SOL_SOCKET, SO_LINGER, &oLinger, sizeof(oLinger));
    oPeer.Close();
    int nResult = TCPIP_OK;
    // The first sends after the reset may still succeed, so sending repeats until one reports
    // failure.
    Eventually([&] {
        nResult = oConnection.Send(sBig.data(), 65536, 0);
        return nResult != TCPIP_OK;
    });
    EXPECT_NE(nResult, TCPIP_OK);
}

TEST(TCPIPActive, DisconnectClosesAndReportsOnce)
{
    CPlainSocket oListener = CPlainSocket::Listener("127.0.0.1", 0, 5);
    CRecorder oConnection;
    ASSERT_EQ(oConnection.Connect("127.0.0.1", oListener.LocalPort(), 5000), TCPIP_OK);
    CPlainSocket oPeer = oListener.Accept();
    // Disconnect closes the socket, so the peer sees end of stream. The loss is reported once, and
    // a second Disconnect is refused.
    EXPECT_EQ(oConnection.Disconnect(5000), TCPIP_OK);
    EXPECT_EQ(oConnection.GetState(), TCPIP_STATE_DISCONNECTED);
    EXPECT_TRUE(oPeer.SeesEndOfStream());
    EXPECT_TRUE(Eventually([&] { return oConnection.Changes().size() == 2; }));
    EXPECT_EQ(oConnection.Changes(), (std::vector<bool>{true, false}));
    EXPECT_EQ(oConnection.Disconnect(100), TCPIP_NOT_ALLOWED);
}

// The loss of a connection, by either side, is reported only after the
// connected callback has returned, however long that takes.
TEST(TCPIPActive, ASlowConnectedCallbackIsNeverOvertakenByTheLoss)
{
    // The loss comes either from the partner during an asynchronous connect, or from a local
    // Disconnect after a synchronous Connect, which returns only once the slow callback has
    // finished.
    for (bool bPartnerCloses : {true, false})
    {
        CPlainSocket oListener = CPlainSocket::Listener("127.0.0.1", 0, 5);
        CRecorder oConnection;
        oConnection.DelayConnectedCallback(150);
        if (bPartnerCloses)
        {
            ASSERT_EQ(oConnection.Connect("127.0.0.1", oListener.LocalPort(), TCPIP_TIMEOUT_ASYNC), TCPIP_OK);
            // The accepted socket is closed at once, while the connected callback is still
            // sleeping for 150 ms.
            oListener.Accept().Close();
        }
        else
        {
            ASSERT_EQ(oConnection.Connect("127.0.0.1", oListener.LocalPort(), 5000), TCPIP_OK);
            EXPECT_EQ(oConnection.Changes(), std::vector<bool>{true}) << "Connect returns after the callback";
            EXPECT_EQ(oConnection.Disconnect(5000), TCPIP_OK);
        }
        EXPECT_TRUE(Eventually([&] { return oConnection.Changes().size() == 2; }));
        EXPECT_EQ(oConnection.Changes(), (std::vector<bool>{true, false})) << "partner closes: " << bPartnerCloses;
    }
}

TEST(TCPIPActive, DisconnectWhoseWaitTimesOutLeavesDisconnectingUntilTheLossIsSeen)
{
    CPlainSocket oListener = CPlainSocket::Listener("127.0.0.1", 0, 5);
    CRecorder oConnection;
    ASSERT_EQ(oConnection.Connect("127.0.0.1", oListener.LocalPort(), 5000), TCPIP_OK);
    CPlainSocket oPeer = oListener.Accept();
    // Keep the read thread busy inside OnReceive.
    oConnection.HoldReceive(true);
    ASSERT_TRUE(oPeer.SendText("x"));
    ASSERT_TRUE(Eventually([&] { return oConnection.Received().size() == 1; }));
    // With the read thread stuck, the 50 ms wait ends while the state is still disconnecting, yet
    // Disconnect returns TCPIP_OK. A new Connect is refused until the read thread is released and
    // reports the loss.
    EXPECT_EQ(oConnection.Disconnect(50), TCPIP_OK);
    EXPECT_EQ(oConnection.GetState(), TCPIP_STATE_DISCONNECTING);
    EXPECT_EQ(oConnection.Connect("127.0.0.1", oListener.LocalPort(), 100), TCPIP_NOT_ALLOWED);
    oConnection.HoldReceive(false);
    ASSERT_TRUE(Eventually([&] { return oConnection.Changes().size() == 2; }));
    EXPECT_EQ(oConnection.GetState(), TCPIP_STATE_DISCONNECTED);
    EXPECT_EQ(oConnection.Changes(), (std::vector<bool>{true, false}));
}

TEST(TCPIPActive, AsynchronousConnectReportsThroughTheCallback)
{
    CPlainSocket oListener = CPlainSocket::Listener("127.0.0.1", 0, 5);
    CRecorder oConnection;
    // TCPIP_TIMEOUT_ASYNC returns TCPIP_OK at once. The outcome arrives only through the callback:
    // true on success, or a single false when the connection is refused.
    EXPECT_EQ(oConnection.Connect("127.0.0.1", oListener.LocalPort(), TCPIP_TIMEOUT_ASYNC), TCPIP_OK);
    ASSERT_TRUE(Eventually([&] { return oConnection.Changes() == std::vector<bool>{true}; }));
    EXPECT_EQ(oConnection.GetState(), TCPIP_STATE_CONNECTED);

    uint16_t nClosed = FreePort();
    CRecorder oRefused;
    EXPECT_EQ(oRefused.Connect("127.0.0.1", nClosed, TCPIP_TIMEOUT_ASYNC), TCPIP_OK);
    ASSERT_TRUE(Eventually([&] { return oRefused.Changes() == std::vector<bool>{false}; }));
    EXPECT_EQ(oRefused.GetState(), TCPIP_STATE_DISCONNECTED);
}

// With a finite timeout, a refused connect returns TCPIP_TIMEOUT only after about the full 300 ms,
// allowing 10 ms for clock granularity, and reports one false. The same object later connects once
// a listener holds the port.
TEST(TCPIPActive, RefusedConnectWaitsOutItsTimeoutThenANewSocketConnects)
{
    uint16_t nPort = FreePort();
    CRecorder oConnection;
    Clock::time_point oStart = Clock::now();
    EXPECT_EQ(oConnection.Connect("127.0.0.1", nPort, 300), TCPIP_TIMEOUT);
    EXPECT_GE(MillisecondsSince(oStart), 290);
    EXPECT_EQ(oConnection.Changes(), (std::vector<bool>{false}));
    EXPECT_EQ(oConnection.GetState(), TCPIP_STATE_DISCONNECTED);

    // Without a limit the failure ends the wait.
    EXPECT_EQ(oConnection.Connect("127.0.0.1", nPort, TCPIP_TIMEOUT_INFINITE), TCPIP_ERROR);
    EXPECT_EQ(oConnection.GetState(), TCPIP_STATE_DISCONNECTED);

    CPlainSocket oListener = CPlainSocket::Listener("127.0.0.1", nPort, 5);
    ASSERT_GE(oListener.Get(), 0);
    EXPECT_EQ(oConnection.Connect("127.0.0.1", nPort, 5000), TCPIP_OK);
    CPlainSocket oPeer = oListener.Accept();
    ASSERT_TRUE(oConnection.Send("ok", 2, 0) == TCPIP_OK);
    EXPECT_EQ(oPeer.ReadCount(2), "ok");
}

// A listener whose queue is full drops further connection attempts, so a
// connect to it neither succeeds nor fails until the queue has room.
struct CSilentPartner
{
    // Backlog 0, and four pending non-blocking connects occupy the queue before any connect under
    // test is made.
    CSilentPartner() : m_oListener(CPlainSocket::Listener("127.0.0.1", 0, 0))
    {
        m_nPort = m_oListener.LocalPort();
        for (int i = 0; i < 4; ++i)
            m_oFillers.push_back(Connector());
    }
    // Connects without waiting for the outcome.
    CPlainSocket Connector() const
    {
        // SOCK_NONBLOCK makes connect return at once while the attempt is still in progress; its
        // result is ignored.
        CPlainSocket o(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
        sockaddr_in oAddress = LoopbackAddress("127.0.0.1", m_nPort);
        connect(o.Get(), reinterpret_cast<sockaddr*>(&oAddress), sizeof(oAddress));
        return o;
    }
    // Closing the fillers and accepting everything queued lets dropped attempts get through. The
    // 200 ms SO_RCVTIMEO makes accept return -1 once nothing more arrives, which ends the loop.
    // Accepted sockets are kept, so their partners stay connected.
    void MakeRoom()
    {
        m_oFillers.clear();
        for (;;)
        {
            timeval oTimeout{0, 200000};
            setsockopt(m_oListener.Get(), SOL_SOCKET, SO_RCVTIMEO, &oTimeout, sizeof(oTimeout));
            CPlainSocket oAccepted = m_oListener.Accept();
            if (oAccepted.Get() < 0)
                break;
            m_oAccepted.push_back(std::move(oAccepted));
        }
    }

    CPlainSocket m_oListener;
    uint16_t m_nPort;
    std::vector<CPlainSocket> m_oFillers;
    std::vector<CPlainSocket> m_oAccepted;
};

TEST(TCPIPActive, TimedOutConnectIsAbandonedAndNeverCompletesLater)
{
    CSilentPartner oPartner;
    CRecorder oConnection;
    Clock::time_point oStart = Clock::now();
    EXPECT_EQ(oConnection.Connect("127.0.0.1", oPartner.m_nPort, 300), TCPIP_TIMEOUT);
    EXPECT_GE(MillisecondsSince(oStart), 290);
    EXPECT_EQ(oConnection.GetState(), TCPIP_STATE_DISCONNECTED);
    // Room appears only after the timeout. The abandoned attempt must then produce no callback at
    // all, not even a false, unlike a refused connect.
    oPartner.MakeRoom();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(oConnection.GetState(), TCPIP_STATE_DISCONNECTED);
    EXPECT_TRUE(oConnection.Changes().empty());
}

// The earlier asynchronous connect leaves its connected signal unconsumed. The next synchronous
// connect, against a silent partner, must still time out instead of returning at once on that old
// signal.
TEST(TCPIPActive, StaleConnectedSignalDoesNotAnswerTheNextRequest)
{
    CPlainSocket oListener = CPlainSocket::Listener("127.0.0.1", 0, 5);
    CRecorder oConnection;
    // Nobody consumes the connected signal of an asynchronous request.
    ASSERT_EQ(oConnection.Connect("127.0.0.1", oListener.LocalPort(), TCPIP_TIMEOUT_ASYNC), TCPIP_OK);
    ASSERT_TRUE(Eventually([&] { return oConnection.GetState() == TCPIP_STATE_CONNECTED; }));
    oListener.Accept().Close();
    ASSERT_TRUE(Eventually([&] { return oConnection.GetState() == TCPIP_STATE_DISCONNECTED; }));

    CSilentPartner oPartner;
    EXPECT_EQ(oConnection.Connect("127.0.0.1", oPartner.m_nPort, 200), TCPIP_TIMEOUT);
    EXPECT_EQ(oConnection.GetState(), TCPIP_STATE_DISCONNECTED);
}

TEST(TCPIPActive, DestructionEndsAPendingConnectPromptly)
{
    CSilentPartner oPartner;
    Clock::time_point oStart = Clock::now();
    {
        CRecorder oConnection;
        // The object is destroyed after 50 ms while the connect can neither succeed nor fail. The
        // 3000 ms bound shows that destruction does not wait for the connect to resolve.
        EXPECT_EQ(oConnection.Connect("127.0.0.1", oPartner.m_nPort, TCPIP_TIMEOUT_ASYNC), TCPIP_OK);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_LT(MillisecondsSince(oStart), 3000);
}

// A derived class whose OnReceive uses its own members while data streams in
// when it is destroyed: it must never be called half-destroyed.
class CCountingConnection : public CZymTCPIPBase
{
public:
    // The counter lives on the heap and is deleted by the derived destructor. DisconnectAndJoin
    // must stop the read thread first, or a late OnReceive would use freed memory.
    CCountingConnection() : m_pCount(new std::vector<int>(1, 0)) {}
    ~CCountingConnection() override
    {
        DisconnectAndJoin();
        delete m_pCount;
        m_pCount = nullptr;
    }
    void OnReceive(const char*, int nLength) override { (*m_pCount)[0] += nLength; }

    std::vector<int>* m_pCount;
};

TEST(TCPIPActive, DerivedObjectDestroyedWhileDataStreams)
{
    CPlainSocket oListener = CPlainSocket::Listener("127.0.0.1", 0, 5);
    // Five rounds. In each, the object is destroyed while the sender is still writing.
    for (int nRound = 0; nRound < 5; ++nRound)
    {
        std::atomic<bool> bStop(false);
        CPlainSocket oPeer;
        std::thread oSender;
        {
            CCountingConnection oConnection;
            ASSERT_EQ(oConnection.Connect("127.0.0.1", oListener.LocalPort(), 5000), TCPIP_OK);
            oPeer = oListener.Accept();
            oSender = std::thread([&] {
                std::string sData(4096, 'd');
                // The loop ends when bStop is set or when a send fails because the destroyed
                // object closed its end.
                while (!bStop && oPeer.SendText(sData))
                {
                }
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        bStop = true;
        oSender.join();
    }
}

// Holds its first connection-change callback until the test lets it go, with
// the base handling before or after the hold.
class CHeldCallback : public CZymTCPIPBase
{
public:
    explicit CHeldCallback(bool bBaseFirst) : m_bBaseFirst(bBaseFirst) {}
    ~CHeldCallback() override { DisconnectAndJoin(); }
    // m_bBaseFirst chooses whether the base handling runs before or after the hold. exchange makes
    // only the first call hold. m_bSocketOpen records whether the descriptor passed in is still
    // valid after the wait.
    void OnConnectionChanged(bool bConnected, int nSocket) override
    {
        if (m_bBaseFirst)
            CZymTCPIPBase::OnConnectionChanged(bConnected, nSocket);
        if (m_bFirst.exchange(false))
        {
            m_oEntered.Signal();
            // Wait returns whether m_oGo was signalled within 5 s.
            m_bReleased = m_oGo.Wait(5000);
            m_bSocketOpen = fcntl(nSocket, F_GETFD) != -1;
            m_oLeft.Signal();
        }
        if (!m_bBaseFirst)
            CZymTCPIPBase::OnConnectionChanged(bConnected, nSocket);
    }

    const bool m_bBaseFirst;
    std::atomic<bool> m_bFirst{true};
    std::atomic<bool> m_bReleased{false};
    std::atomic<bool> m_bSocketOpen{false};
    CZymEvent m_oEntered;
    CZymEvent m_oGo;
    CZymEvent m_oLeft;
};

// Nobody listens on the port, so the first callback reports a failure and then holds. While it
// holds, a second Connect on the same object from the test thread must return instead of blocking
// until the callback finishes.
TEST(TCPIPActive, CallbackMayWaitForAnotherThreadsRequestOnTheSameObject)
{
    // A pool that replenishes its slots from inside a callback does this.
    uint16_t nPort = FreePort();
    CHeldCallback oConnection(true);
    ASSERT_EQ(oConnection.Connect("127.0.0.1", nPort, TCPIP_TIMEOUT_ASYNC), TCPIP_OK);
    ASSERT_TRUE(oConnection.m_oEntered.Wait(5000));
    EXPECT_EQ(oConnection.Connect("127.0.0.1", nPort, TCPIP_TIMEOUT_ASYNC), TCPIP_OK);
    oConnection.m_oGo.Signal();
    ASSERT_TRUE(oConnection.m_oLeft.Wait(10000));
    EXPECT_TRUE(oConnection.m_bReleased);
}

// ---------------------------------------------------------------------------
// Passive connections and the listening-socket table.

TEST(TCPIPPassive, AcceptedSocketStaysOpenThroughTheCallbackWhenClosedMeanwhile)
{
    // The base handling runs after the hold, so Disconnect(0) arrives while the callback still
    // uses the accepted socket. That descriptor must stay open until the callback returns, and
    // then the partner sees end of stream.
    uint16_t nPort = FreePort();
    CHeldCallback oServer(false);
    ASSERT_EQ(oServer.Listen("127.0.0.1", nPort, TCPIP_TIMEOUT_ASYNC), TCPIP_OK);
    CPlainSocket oPartner = CPlainSocket::Connected("127.0.0.1", nPort);
    ASSERT_TRUE(oServer.m_oEntered.Wait(5000));
    EXPECT_EQ(oServer.Disconnect(0), TCPIP_OK);
    oServer.m_oGo.Signal();
    ASSERT_TRUE(oServer.m_oLeft.Wait(5000));
    EXPECT_TRUE(oServer.m_bSocketOpen);
    EXPECT_TRUE(oPartner.SeesEndOfStream());
    EXPECT_TRUE(Eventually([&] { return oServer.GetState() == TCPIP_STATE_DISCONNECTED; }));
}

TEST(TCPIPPassive, ListenAcceptsAPartnerAndTalks)
{
    uint16_t nPort = FreePort();
    CRecorder oServer;
    CPlainSocket oPartner;
    std::thread oClient([&] {
        // The client waits until the listening socket is registered with one reference before
        // connecting, so the partner arrives during the blocking Listen call.
        Eventually([&] { return TableReferences("127.0.0.1", nPort) == 1; });
        oPartner = CPlainSocket::Connected("127.0.0.1", nPort);
    });
    EXPECT_EQ(oServer.Listen("127.0.0.1", nPort, 5000), TCPIP_OK);
    oClient.join();
    ASSERT_GE(oPartner.Get(), 0);
    EXPECT_EQ(oServer.GetState(), TCPIP_STATE_CONNECTED);
    EXPECT_EQ(oServer.Send("ping", 4, 0), TCPIP_OK);
    EXPECT_EQ(oPartner.ReadCount(4), "ping");
    ASSERT_TRUE(oPartner.SendText("pong"));
    std::string sOut;
    EXPECT_EQ(oServer.ReceiveCount(4, sOut, 5000), TCPIP_OK);
    EXPECT_EQ(sOut, "pong");
    oPartner.Close();
    ASSERT_TRUE(Eventually([&] { return oServer.Changes().size() == 2; }));
    EXPECT_EQ(oServer.GetState(), TCPIP_STATE_DISCONNECTED);
    EXPECT_EQ(oServer.Changes(), (std::vector<bool>{true, false}));
}

TEST(TCPIPPassive, TimedOutListenAcceptsNoLatePartner)
{
    uint16_t nPort = FreePort();
    CRecorder oServer;
    // Listen gives up after 200 ms. The late partner's connect completes in the kernel queue, and
    // the 1200 ms wait runs longer than one turn at the accept lock, yet the object never accepts
    // it.
    EXPECT_EQ(oServer.Listen("127.0.0.1", nPort, 200), TCPIP_TIMEOUT);
    EXPECT_EQ(oServer.GetState(), TCPIP_STATE_DISCONNECTED);
    // The listening socket is still held; a partner queues there unanswered.
    CPlainSocket oPartner = CPlainSocket::Connected("127.0.0.1", nPort);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(oServer.GetState(), TCPIP_STATE_DISCONNECTED);
    EXPECT_TRUE(oServer.Changes().empty());
}

// Two objects listening on the same address text and port share one socket with two references,
// and each accepts one partner. When one object is gone, the count drops to 1 and the port stays
// bound. A new Listen on the survivor releases the last reference, which frees the port. Once all
// objects are gone, the table is empty.
TEST(TCPIPPassive, SharedListeningSocketIsCountedAndClosedWithTheLastReference)
{
    uint16_t nPort = FreePort();
    {
        CRecorder oFirst;
        {
            CRecorder oSecond;
            ASSERT_EQ(oFirst.Listen("127.0.0.1", nPort, TCPIP_TIMEOUT_ASYNC), TCPIP_OK);
            ASSERT_EQ(oSecond.Listen("127.0.0.1", nPort, TCPIP_TIMEOUT_ASYNC), TCPIP_OK);
            EXPECT_EQ(TableReferences("127.0.0.1", nPort), 2);
            CPlainSocket oPartner1 = CPlainSocket::Connected("127.0.0.1", nPort);
            CPlainSocket oPartner2 = CPlainSocket::Connected("127.0.0.1", nPort);
            EXPECT_TRUE(Eventually([&] {
                return oFirst.GetState() == TCPIP_STATE_CONNECTED && oSecond.GetState() == TCPIP_STATE_CONNECTED;
            }));
        }
        EXPECT_EQ(TableReferences("127.0.0.1", nPort), 1);
        EXPECT_FALSE(CanBind("127.0.0.1", nPort));
        // A new request of the same object gives its reference back first.
        uint16_t nOther = FreePort();
        // (its partner left with the inner block)
        ASSERT_TRUE(Eventually([&] { return oFirst.GetState() == TCPIP_STATE_DISCONNECTED; }));
        ASSERT_EQ(oFirst.Listen("127.0.0.1", nOther, TCPIP_TIMEOUT_ASYNC), TCPIP_OK);
        EXPECT_EQ(TableReferences("127.0.0.1", nPort), 0);
        EXPECT_TRUE(CanBind("127.0.0.1", nPort));
        EXPECT_EQ(TableReferences("127.0.0.1", nOther), 1);
    }
    // The global table is read under its mutex.
    CZymMutexLock oLock(g_oServerSocketMutex);
    EXPECT_TRUE(g_oServerSocketTable.empty());
}

TEST(TCPIPPassive, TableIsKeyedByAddressText)
{
    uint16_t nPort = FreePort("127.0.0.2");
    CRecorder oOne;
    CRecorder oTwo;
    ASSERT_EQ(oOne.Listen("127.0.0.1", nPort, TCPIP_TIMEOUT_ASYNC), TCPIP_OK);
    ASSERT_EQ(oTwo.Listen("127.0.0.2", nPort, TCPIP_TIMEOUT_ASYNC), TCPIP_OK);
    EXPECT_EQ(TableReferences("127.0.0.1", nPort), 1);
    EXPECT_EQ(TableReferences("127.0.0.2", nPort), 1);
    CPlainSocket oPartner = CPlainSocket::Connected("127.0.0.2", nPort);
    ASSERT_TRUE(Eventually([&] { return oTwo.GetState() == TCPIP_STATE_CONNECTED; }));
    EXPECT_EQ(oOne.GetState(), TCPIP_STATE_CONNECTING);

    // Another text for 127.0.0.1 is another entry, whose bind fails here.
    CRecorder oThree;
    size_t nOpenBefore = OpenDescriptors();
    EXPECT_EQ(oThree.Listen("127.1", nPort, TCPIP_TIMEOUT_ASYNC), TCPIP_ERROR);
    // The failed bind must leave no descriptor open and no table entry behind.
    EXPECT_EQ(OpenDescriptors(), nOpenBefore);
    EXPECT_EQ(oThree.GetState(), TCPIP_STATE_DISCONNECTED);
    EXPECT_EQ(TableReferences("127.1", nPort), 0);
}

TEST(TCPIPPassive, WaitingListenersTakeTurnsWithTheAcceptLock)
{
    // Listeners without a partner keep waiting in turns of a second each;
    // between their turns the others get the lock.
    std::vector<std::unique_ptr<CRecorder>> oIdle;
    for (int i = 0; i < 2; ++i)
    {
        oIdle.emplace_back(new CRecorder());
        ASSERT_EQ(oIdle.back()->Listen("127.0.0.1", FreePort(), TCPIP_TIMEOUT_ASYNC), TCPIP_OK);
    }
    uint16_t nPortA = FreePort();
    uint16_t nPortB = FreePort();
    CRecorder oA;
    CRecorder oB;
    ASSERT_EQ(oA.Listen("127.0.0.1", nPortA, TCPIP_TIMEOUT_ASYNC), TCPIP_OK);
    ASSERT_EQ(oB.Listen("127.0.0.1", nPortB, TCPIP_TIMEOUT_ASYNC), TCPIP_OK);
    // The pause lets all four listeners start their turns at the accept lock before any partner
    // connects.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    CPlainSocket oPartnerB = CPlainSocket::Connected("127.0.0.1", nPortB);
    EXPECT_TRUE(Eventually([&] { return oB.GetState() == TCPIP_STATE_CONNECTED; }));
    // oB connects while oA keeps waiting, so a partner on one port is accepted even while other
    // listeners take turns at the lock.
    EXPECT_EQ(oA.GetState(), TCPIP_STATE_CONNECTING);
    CPlainSocket oPartnerA = CPlainSocket::Connected("127.0.0.1", nPortA);
    EXPECT_TRUE(Eventually([&] { return oA.GetState() == TCPIP_STATE_CONNECTED; }));
}

TEST(TCPIPPassive, OversizedPrefixDropsTheConnection)
{
    uint16_t nPort = FreePort();
    CRecorder oServer;
    oServer.SetLengthPrefix(4, 2);
    ASSERT_EQ(oServer.Listen("127.0.0.1", nPort, TCPIP_TIMEOUT_ASYNC), TCPIP_OK);
    CPlainSocket oPartner = CPlainSocket::Connected("127.0.0.1", nPort);
    ASSERT_TRUE(Eventually([&] { return oServer.GetState() == TCPIP_STATE_CONNECTED; }));
    // The prefix 0x7FFFFFFF, read high byte first, is too large. The object then closes the live
    // connection: the partner sees end of stream, the loss is reported, and nothing reaches
    // OnReceive.
    ASSERT_TRUE(oPartner.SendText(Bytes({0x7F, 0xFF, 0xFF, 0xFF, 'x'})));
    EXPECT_TRUE(oPartner.SeesEndOfStream());
    ASSERT_TRUE(Eventually([&] { return oServer.Changes().size() == 2; }));
    EXPECT_EQ(oServer.GetState(), TCPIP_STATE_DISCONNECTED);
    EXPECT_TRUE(oServer.Received().empty());
    EXPECT_EQ(oServer.Changes(), (std::vector<bool>{true, false}));
}
// ---------------------------------------------------------------------------
// Trace texts, with every level on (this also runs the formatting of every
// message on the threads that write it).

size_t FindText(const std::vector<CRecordedEntry>& oEntries, const std::string& sStart)
{
    // Returns the index of the first entry whose text begins with sStart, or npos. The indexes
    // also serve to compare the order of entries.
    for (size_t i = 0; i < oEntries.size(); ++i)
    {
        if (oEntries[i].m_sText.compare(0, sStart.size(), sStart) == 0)
            return i;
    }
    return std::string::npos;
}

TEST(TCPIPTrace, TextsOfARequestAConnectionAndFailures)
{
    // Records every trace entry at TRACE_DEBUG3 until StopAndTake returns them.
    CInstalledTraceServer oServer(TRACE_DEBUG3);
    CPlainSocket oListener = CPlainSocket::Listener("127.0.0.1", 0, 5);
    std::string sPort = std::to_string(oListener.LocalPort());
    uint16_t nRefused = FreePort();
    {
        CRecorder oConnection;
        // The name becomes the first part of the read thread's source name, which is checked at
        // the end.
        oConnection.SetName("conn");
        ASSERT_EQ(oConnection.Connect("127.0.0.1", oListener.LocalPort(), 5000), TCPIP_OK);
        oListener.Accept().Close();
        ASSERT_TRUE(Eventually([&] { return oConnection.Changes().size() == 2; }));
        EXPECT_EQ(oConnection.Connect("127.0.0.1", nRefused, 200), TCPIP_TIMEOUT);
        EXPECT_EQ(oConnection.Listen("300.0.0.1", 1, 0), TCPIP_ERROR);
    }
    std::vector<CRecordedEntry> oEntries = oServer.StopAndTake();
    std::string sRefused = std::to_string(nRefused);
    // Only the start of each entry is compared, because the entries go on with socket values and
    // source file details.
    const std::string aTexts[] = {
        "Setting connection parameters: TCP/IP-Address=127.0.0.1, Port=" + sPort + "Active=1\tFile ",
        "Signalling event STARTCONNECTING (Connect-Request)\tFile ",
        "Connected to TCP/IP-Address=127.0.0.1, Port=" + sPort,
        "Connection established, TCP/IP-Address=127.0.0.1,Port=" + sPort + ",Active=1,Timeout=5000,socket=0x",
        "recv: connection has been gracefully closed for socket 0x",
        "Disconnected from TCP/IP-Address=127.0.0.1, Port=" + sPort,
        "connect to socket 0x",
        "Disconnected from TCP/IP-Address=127.0.0.1, Port=" + sRefused,
        "Connect-Timeout, TCP/IP-Address=127.0.0.1,Port=" + sRefused + ",Active=1,Timeout=200,socket=0xffffffff",
        "Connect-Request failed (param setting), TCP/IP-Address=300.0.0.1,Port=1,Active=0",
    };
    for (const std::string& sText : aTexts)
        EXPECT_NE(FindText(oEntries, sText), std::string::npos) << sText;
    // The end of the connection is noticed first, then reported.
    EXPECT_LT(FindText(oEntries, "recv: connection has been gracefully closed"),
              FindText(oEntries, "Disconnected from TCP/IP-Address=127.0.0.1, Port=" + sPort));
    size_t nThread = FindText(oEntries, "Main loop of read thread is running now.");
    ASSERT_NE(nThread, std::string::npos);
    // The read thread's source name joins the object's name, its member name and the thread class,
    // separated by ':' and '/'.
    EXPECT_EQ(oEntries[nThread].m_sSourceName, "conn:m_poReadThread/CZymTCPIPBase::CReadThread");
}
} // namespace

