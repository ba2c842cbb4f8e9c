// The trace monitor server against a monitor client of its own, on loopback.
#include "zymtraceservercontainer.h"

#include <gtest/gtest.h>

#include "eventually.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tracetesthelpers.h"
#include "zympassword.h"
#include "zymtelegram.h"
#include "zymtrace.h"
#include "zymtraceserver.h"

namespace
{

// Default patience for replies, closes and entries: Receive and Exchange wait up to 30000 ms, and
// WaitForClose up to 30 seconds.
const int WAIT_SECONDS = 30;
// How long a request that must stay unanswered is given.
const int SILENCE_MS = 300;

// Uses the steady clock, so the deadlines built from it are not moved by changes to the wall
// clock; only differences between two calls mean anything.
int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Zeroes the whole struct so the padding bytes are clear, then stores port and address in network
// byte order; port 0 lets the kernel choose one when bound.
sockaddr_in Loopback(uint16_t nPort)
{
    sockaddr_in oAddress;
    std::memset(&oAddress, 0, sizeof(oAddress));
    oAddress.sin_family = AF_INET;
    oAddress.sin_port = htons(nPort);
    oAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return oAddress;
}

// A port on 127.0.0.1 that nobody listens on right now.
uint16_t FreePort()
{
    // Binding to port 0 makes the kernel pick an unused port, which getsockname reports; the
    // socket is then closed, so the port is free again for the server or pool that the caller
    // opens on it.
    int nSocket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in oAddress = Loopback(0);
    bind(nSocket, reinterpret_cast<sockaddr*>(&oAddress), sizeof(oAddress));
    socklen_t nSize = sizeof(oAddress);
    getsockname(nSocket, reinterpret_cast<sockaddr*>(&oAddress), &nSize);
    close(nSocket);
    return ntohs(oAddress.sin_port);
}

// Turns the plain text into the form a login request carries;
// WrongLoginIsRefusedAndOnlyLoginIsServedBeforeIt shows that sending the plain text itself is
// refused with code 2.
std::string ScrambledPassword(const char* pszPlain)
{
    CZymPassword oPassword(true);
    std::string sPlain = pszPlain;
    oPassword.Set(sPlain);
    return oPassword.GetText();
}

// Each builder returns a fresh telegram filled by a single Make call, so a test can pass it
// straight to Exchange or Serialize it.
CZymTraceTelegram Empty(uint32_t nType)
{
    CZymTraceTelegram oTelegram;
    oTelegram.MakeEmpty(nType);
    return oTelegram;
}

CZymTraceTelegram WithValue(uint32_t nType, uint32_t nValue)
{
    CZymTraceTelegram oTelegram;
    oTelegram.MakeWithValue(nType, nValue);
    return oTelegram;
}

CZymTraceTelegram Login(const std::string& sUser, const std::string& sPassword)
{
    CZymTraceTelegram oTelegram;
    oTelegram.MakeLoginRequest(sUser, sPassword);
    return oTelegram;
}

// Pairs of source id and level; an empty list is answered with 1 and changes no mask, as the first
// session test checks.
CZymTraceTelegram SubscribeIds(const CZymTelegramLevelList& oList)
{
    CZymTraceTelegram oTelegram;
    oTelegram.MakeLevelList(OP_TRACE_SUBSCRIBE_REQ, oList);
    return oTelegram;
}

// The name is a class name or "*"; NameSubscriptionsSelectByClassOrStar shows an entry of a class
// with its own subscription follows that mask and not the mask of "*".
CZymTraceTelegram SubscribeName(const std::string& sName, uint32_t nMask)
{
    CZymTraceTelegram oTelegram;
    oTelegram.MakeNameMask(OP_TRACE_SUBSCRIBE_NAME_REQ, sName, nMask);
    return oTelegram;
}

// The first u32 after the type of a reply; -1 when there is none.
int64_t FirstValue(const std::string& sFrame)
{
    // An empty frame from a time-out is invalid and gives -1, so a check against 0 fails on
    // silence. Going through uint32_t keeps a large value positive in the int64_t, so it never
    // collides with -1.
    CZymTraceTelegram oTelegram(sFrame.data(), static_cast<int>(sFrame.size()));
    int nValue = 0;
    return oTelegram.IsValid() && oTelegram.ReadInt(nValue) ? static_cast<uint32_t>(nValue) : -1;
}

// An invalid or empty frame yields 0xFFFFFFFF, so comparing it with any response type fails
// instead of matching by chance.
uint32_t TypeOf(const std::string& sFrame)
{
    CZymTraceTelegram oTelegram(sFrame.data(), static_cast<int>(sFrame.size()));
    return oTelegram.IsValid() ? oTelegram.GetType() : 0xFFFFFFFFu;
}

// A monitor tool: one blocking loopback socket, one request at a time.
class CTestMonitor
{
public:
    // Connects right away; the result is kept for IsConnected. m_bAcking starts false so the
    // destructor's join is skipped when no thread was started.
    explicit CTestMonitor(uint16_t nPort) : m_nSocket(socket(AF_INET, SOCK_STREAM, 0)), m_bAcking(false)
    {
        sockaddr_in oAddress = Loopback(nPort);
        m_bConnected = connect(m_nSocket, reinterpret_cast<sockaddr*>(&oAddress), sizeof(oAddress)) == 0;
    }
    // The flag is cleared first so the ack thread leaves its loop within one 100 ms receive or 1
    // ms sleep; joining before close keeps the thread from using a closed descriptor.
    ~CTestMonitor()
    {
        m_bAcking = false;
        if (m_oAckThread.joinable())
            m_oAckThread.join();
        close(m_nSocket);
    }

    bool IsConnected() const { return m_bConnected; }

    bool SendRaw(const std::string& sBytes)
    {
        // MSG_NOSIGNAL makes sending to a peer that has already closed return an error instead of
        // raising SIGPIPE in the test process; only a send that took the whole buffer in one call
        // counts as success.
        return send(m_nSocket, sBytes.data(), sBytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(sBytes.size());
    }
    bool Send(const CZymTraceTelegram& oTelegram) { return SendRaw(oTelegram.Serialize()); }

    // The next whole frame; empty on time-out or when the server closed. A
    // frame that is only partly there when the time runs out is kept for the
    // next call.
    std::string Receive(int nMilliseconds = WAIT_SECONDS * 1000)
    {
        // One deadline covers header and payload, so a frame that trickles in still gets only
        // nMilliseconds in all.
        int64_t nEnd = NowMs() + nMilliseconds;
        // The 8-byte header is parsed with the trace begin and end markers to learn the payload
        // length.
        if (!ReceiveBytes(8, nEnd))
            return std::string();
        CZymTelegram oHeader(TRACE_TELEGRAM_BEGIN, TRACE_TELEGRAM_END, m_sPending.data(), 8);
        int nLength = oHeader.GetPayloadLength();
        // A whole frame is the payload length plus 12 bytes, the 8 header bytes included; for
        // example a 4-byte payload gives a 16-byte frame. A negative length or one above 1 MiB
        // returns empty at once.
        if (nLength < 0 || nLength > (1 << 20) || !ReceiveBytes(static_cast<size_t>(nLength) + 12, nEnd))
            return std::string();
        // Only this frame is cut from the pending bytes; the bytes of a following frame stay for
        // the next call, which matters when replies arrive joined in one read.
        std::string sFrame = m_sPending.substr(0, static_cast<size_t>(nLength) + 12);
        m_sPending.erase(0, sFrame.size());
        return sFrame;
    }

    // Sends the request and returns the reply frame (empty when none came).
    std::string Exchange(const CZymTraceTelegram& oRequest, int nMilliseconds = WAIT_SECONDS * 1000)
    {
        // A failed send returns empty at once, without waiting for a reply.
        return Send(oRequest) ? Receive(nMilliseconds) : std::string();
    }

    bool LogIn()
    {
        // A first value of 0 means accepted; the refusal test sees 1, 2 and 3 for the refusals.
        return FirstValue(Exchange(Login("tamberlyn", ScrambledPassword("tamberlyn")))) == 0;
    }

    // Logs in, subscribes the class with the mask and starts.
    bool Follow(const std::string& sClassName, uint32_t nMask)
    {
        // Short-circuits: a refused login stops before subscribing. The start is judged by the
        // reply type, the other two steps by a first value of 0.
        return LogIn() && FirstValue(Exchange(SubscribeName(sClassName, nMask))) == 0 &&
               TypeOf(Exchange(Empty(OP_TRACE_START_REQ))) == static_cast<uint32_t>(OP_TRACE_START_RSP);
    }

    // True when the server closed the connection within the time; what it
    // sent before is read and dropped.
    bool WaitForClose(int nSeconds = WAIT_SECONDS)
    {
        // Polls in 50 ms slices so the deadline is checked even while the server stays quiet. recv
        // returning 0 (orderly close) or an error counts as closed. Any data that arrives is
        // thrown away, so no frame can be read afterwards.
        int64_t nEnd = NowMs() + nSeconds * 1000;
        char aBuffer[4096];
        while (NowMs() < nEnd)
        {
            pollfd oPoll{m_nSocket, POLLIN, 0};
            if (poll(&oPoll, 1, 50) <= 0)
                continue;
            if (recv(m_nSocket, aBuffer, sizeof(aBuffer), 0) <= 0)
                return true;
        }
        return false;
    }

    // From now on a thread reads every entry, keeps its text and acknowledges it.
    void StartAcking()
    {
        // The flag is set before the thread starts so its loop does not end at once. Call at most
        // once per monitor: assigning a second thread over a joinable one ends the process. From
        // here on only the ack thread may read, since it and Receive share m_sPending.
        m_bAcking = true;
        m_oAckThread = std::thread([this] { AckLoop(); });
    }
    // From now on a thread acknowledges without reading: a monitor that
    // keeps up its acknowledgements but not its reading.
    void StartBlindAcking()
    {
        m_bAcking = true;
        // Acknowledges every millisecond without reading, so the server's wait for
        // acknowledgements is always met while the socket buffers fill up;
        // MonitorThatStopsReadingIsDroppedBySendTimeOut uses this to reach the send time-out.
        m_oAckThread = std::thread([this] {
            while (m_bAcking)
            {
                Send(WithValue(OP_TRACE_ENTRY_ACK, 0));
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    // Returns a copy taken under the lock, so the caller can look through it while the ack thread
    // keeps appending.
    std::vector<std::string> Entries()
    {
        std::lock_guard<std::mutex> oLock(m_oMutex);
        return m_oEntries;
    }
    bool WaitForEntries(size_t nCount)
    {
        // Polls through Eventually; true once at least nCount texts have been kept.
        return Eventually([&] { return Entries().size() >= nCount; });
    }

private:
    // Until at least nCount bytes are pending.
    bool ReceiveBytes(size_t nCount, int64_t nEnd)
    {
        // Asks recv for no more than is still missing, so bytes past the wanted count stay in the
        // socket. Bytes of a partial read remain in m_sPending when the deadline passes, the poll
        // fails or the peer closes, and all three return false.
        char aBuffer[4096];
        while (m_sPending.size() < nCount)
        {
            int64_t nLeft = nEnd - NowMs();
            pollfd oPoll{m_nSocket, POLLIN, 0};
            if (nLeft <= 0 || poll(&oPoll, 1, static_cast<int>(nLeft)) <= 0)
                return false;
            size_t nWanted = std::min(sizeof(aBuffer), nCount - m_sPending.size());
            ssize_t nReceived = recv(m_nSocket, aBuffer, nWanted, 0);
            if (nReceived <= 0)
                return false;
            m_sPending.append(aBuffer, static_cast<size_t>(nReceived));
        }
        return true;
    }

    void AckLoop()
    {
        while (m_bAcking)
        {
            // The short wait lets the loop see a cleared m_bAcking within about 100 ms, which the
            // destructor relies on.
            std::string sFrame = Receive(100);
            if (sFrame.empty())
                continue;
            CZymTraceTelegram oEntry(sFrame.data(), static_cast<int>(sFrame.size()));
            int nId = 0;
            int nLevel = 0;
            std::string sText;
            // Replies that are not entries, or entries whose id, level and text cannot all be
            // read, are skipped and not acknowledged.
            if (oEntry.GetType() != OP_TRACE_ENTRY || !oEntry.ReadInt(nId) || !oEntry.ReadInt(nLevel) ||
                !oEntry.ReadString(sText))
                continue;
            {
                std::lock_guard<std::mutex> oLock(m_oMutex);
                m_oEntries.push_back(sText);
            }
            // One acknowledgement per entry, sent after the text is stored so a test that sees the
            // count also sees the text.
            Send(WithValue(OP_TRACE_ENTRY_ACK, 0));
        }
    }

    int m_nSocket;
    bool m_bConnected;
    // Atomic because the test thread writes it while the ack thread reads it.
    std::atomic<bool> m_bAcking;
    std::thread m_oAckThread;
    // Guards m_oEntries only; m_sPending is left to whichever single thread is reading.
    std::mutex m_oMutex;
    std::vector<std::string> m_oEntries;
    std::string m_sPending;
};

// A recording trace server whose monitor pool listens on 127.0.0.1 and a
// free port, installed for the length of a test.
class CMonitoredServer
{
public:
    // Reads the current monitor settings first so fields not set here keep their values, then sets
    // loopback, the port and the two counts. SetServer installs the server globally, so CZymTrace
    // handles created later in a test register with it.
    CMonitoredServer(int nMax, int nReserve, int nDefaultMask = TRACE_ERROR)
        : m_nPort(FreePort()), m_pServer(new CRecordingTraceServer())
    {
        m_pServer->SetDefaultMask(nDefaultMask);
        m_pServer->SetWakeInterval(20);
        CZymTraceServerSettings oSettings;
        m_pServer->GetMonitorSettings(oSettings);
        oSettings.m_sIPAddress = "127.0.0.1";
        oSettings.m_nPort = m_nPort;
        oSettings.m_nMaxConnections = nMax;
        oSettings.m_nReserveConnections = nReserve;
        m_pServer->SetMonitorSettings(oSettings);
        CZymTraceServer::SetServer(m_pServer.get());
    }
    ~CMonitoredServer() { m_pServer.reset(); }

    uint16_t Port() const { return m_nPort; }
    CRecordingTraceServer& Server() { return *m_pServer; }
    // Texts of the recorded entries that contain the word.
    size_t CountLogged(const std::string& sWord)
    {
        // Counts entries, not occurrences: one entry that holds the word twice adds 1.
        size_t n = 0;
        for (const CRecordedEntry& oEntry : m_pServer->Entries())
            n += oEntry.m_sText.find(sWord) != std::string::npos ? 1 : 0;
        return n;
    }

private:
    uint16_t m_nPort;
    std::unique_ptr<CRecordingTraceServer> m_pServer;
};

// Substring match: "other error" is found inside a full entry line with time and level.
bool Contains(const std::vector<std::string>& oTexts, const std::string& sWord)
{
    for (const std::string& sText : oTexts)
        if (sText.find(sWord) != std::string::npos)
            return true;
    return false;
}

} // namespace

TEST(ZymTraceMonitor, SessionWithLoginSourcesIdSubscriptionAndEntries)
{
    // At most two monitor connections, with one kept listening.
    CMonitoredServer oServer(2, 1);
    CZymTrace oProbe("CTestProbe", "probe", nullptr);
    ZYMTRACE(oProbe, TRACE_ERROR, "registered");
    // The id exists once the handle has registered with the installed server; the first ZYMTRACE
    // above has run by this point.
    int nId = oProbe.GetId();
    ASSERT_GT(nId, 0);
    // Written and passed on before any monitor starts: the worker writes an
    // entry before it passes it on, so the entry after it is waited for.
    CZymTrace oMarker("CMarker", "marker", nullptr);
    ZYMTRACE(oMarker, TRACE_ERROR, "marker");
    // Both "registered" and "marker" must be recorded before a monitor connects.
    ASSERT_TRUE(oServer.Server().WaitForCount(2));

    CTestMonitor oMonitor(oServer.Port());
    ASSERT_TRUE(oMonitor.IsConnected());
    ASSERT_TRUE(oMonitor.LogIn());

    // The reply's first string is the application name, which the test expects to be the unnamed
    // default.
    std::string sAppInfo = oMonitor.Exchange(Empty(OP_TRACE_APPINFO_REQ));
    CZymTraceTelegram oAppInfo(sAppInfo.data(), static_cast<int>(sAppInfo.size()));
    std::string sText;
    ASSERT_TRUE(oAppInfo.ReadString(sText));
    EXPECT_EQ("unknown Application", sText);

    std::string sList = oMonitor.Exchange(Empty(OP_TRACE_SOURCELIST_REQ));
    CZymTraceTelegram oList(sList.data(), static_cast<int>(sList.size()));
    // The list is a count followed by id and "category/class" name pairs; other sources such as
    // the marker appear too, so the whole list is scanned.
    ASSERT_EQ(static_cast<uint32_t>(OP_TRACE_SOURCELIST_RSP), oList.GetType());
    int nCount = 0;
    ASSERT_TRUE(oList.ReadInt(nCount));
    bool bFound = false;
    for (int i = 0; i < nCount; ++i)
    {
        int nListedId = 0;
        std::string sName;
        ASSERT_TRUE(oList.ReadInt(nListedId) && oList.ReadString(sName));
        bFound = bFound || (nListedId == nId && sName == "probe/CTestProbe");
    }
    EXPECT_TRUE(bFound);

    CZymTraceTelegram oAskName;
    oAskName.MakeWithValue(OP_TRACE_SOURCENAME_REQ, static_cast<uint32_t>(nId));
    CZymTraceTelegram oNameReply;
    oNameReply.MakeIdText(OP_TRACE_SOURCENAME_RSP, static_cast<uint32_t>(nId), "probe/CTestProbe");
    // Compared as whole serialized frames, so any differing byte fails. An unknown id is answered
    // with an empty name, not with silence.
    EXPECT_EQ(oNameReply.Serialize(), oMonitor.Exchange(oAskName));
    CZymTraceTelegram oUnknownReply;
    oUnknownReply.MakeIdText(OP_TRACE_SOURCENAME_RSP, 99999, "");
    EXPECT_EQ(oUnknownReply.Serialize(), oMonitor.Exchange(WithValue(OP_TRACE_SOURCENAME_REQ, 99999)));

    EXPECT_EQ(1, FirstValue(oMonitor.Exchange(SubscribeIds({}))));
    EXPECT_EQ(1, oServer.Server().GetLevelMask(nId));
    // The reply 0 accepts the pair, and the server's level mask for the source changes with it.
    EXPECT_EQ(0, FirstValue(oMonitor.Exchange(SubscribeIds({{static_cast<uint32_t>(nId), TRACE_INFO}}))));
    // INFO widens to INFO, WARNING and ERROR, for this source only.
    EXPECT_EQ(7, oServer.Server().GetLevelMask(nId));

    const char aStartReply[] = "\x65\x66\x66\x65\x04\x00\x00\x00\x00\x02\x00\x02\x66\x65\x65\x66";
    // The start reply is compared byte for byte with the expected 16-byte frame.
    EXPECT_EQ(std::string(aStartReply, 16), oMonitor.Exchange(Empty(OP_TRACE_START_REQ)));
    // Started only after the start reply has been read, because from now on the ack thread alone
    // reads the socket.
    oMonitor.StartAcking();
    // DEBUG lies outside the mask 7, so it is neither sent nor recorded: WaitForCount(4) is the 2
    // earlier entries plus WARNING and INFO.
    ZYMTRACE(oProbe, TRACE_DEBUG, "not subscribed");
    ZYMTRACE(oProbe, TRACE_WARNING, "warning one");
    ZYMTRACE(oProbe, TRACE_INFO, "info two");
    ASSERT_TRUE(oMonitor.WaitForEntries(2));
    ASSERT_TRUE(oServer.Server().WaitForCount(4));
    std::vector<std::string> oEntries = oMonitor.Entries();
    ASSERT_EQ(2u, oEntries.size());
    // The line carries the class name as its source and blanks between fields.
    EXPECT_NE(std::string::npos, oEntries[0].find(" WARNING CTestProbe warning one"));
    EXPECT_NE(std::string::npos, oEntries[1].find(" INFO CTestProbe info two"));
}

TEST(ZymTraceMonitor, NameSubscriptionsSelectByClassOrStar)
{
    // One connection, one listening in reserve.
    CMonitoredServer oServer(1, 1);
    CTestMonitor oMonitor(oServer.Port());
    ASSERT_TRUE(oMonitor.LogIn());
    // Stored as sent: 2 selects WARNING only; an unknown class is accepted.
    EXPECT_EQ(0, FirstValue(oMonitor.Exchange(SubscribeName("CTestProbe", TRACE_WARNING))));
    EXPECT_EQ(0, FirstValue(oMonitor.Exchange(SubscribeName("*", TRACE_ERROR))));
    EXPECT_EQ(0, FirstValue(oMonitor.Exchange(SubscribeName("CNoSuchClass", TRACE_INFO))));
    ASSERT_EQ(static_cast<uint32_t>(OP_TRACE_START_RSP), TypeOf(oMonitor.Exchange(Empty(OP_TRACE_START_REQ))));
    oMonitor.StartAcking();

    // Registered after the subscriptions: the handles write what is wanted.
    CZymTrace oProbe("CTestProbe", "probe", nullptr);
    CZymTrace oOther("COtherProbe", "other", nullptr);
    ZYMTRACE(oProbe, TRACE_ERROR, "probe error");
    ZYMTRACE(oProbe, TRACE_WARNING, "probe warning");
    ZYMTRACE(oOther, TRACE_WARNING, "other warning");
    ZYMTRACE(oOther, TRACE_ERROR, "other error");
    ASSERT_TRUE(oMonitor.WaitForEntries(2));
    // Three lines reach the log: the probe's error and warning and the other error; "other
    // warning" is wanted by no one.
    ASSERT_TRUE(oServer.Server().WaitForCount(3));
    // The monitor can hold its two entries before the log has written the last one, hence this
    // extra wait.
    ASSERT_TRUE(Eventually([&] { return oServer.CountLogged("other error") == 1; }));
    std::vector<std::string> oEntries = oMonitor.Entries();
    EXPECT_EQ(2u, oEntries.size());
    EXPECT_TRUE(Contains(oEntries, "probe warning"));
    EXPECT_TRUE(Contains(oEntries, "other error"));
    EXPECT_FALSE(Contains(oEntries, "probe error"));
    EXPECT_FALSE(Contains(oEntries, "other warning"));
}

TEST(ZymTraceMonitor, WrongLoginIsRefusedAndOnlyLoginIsServedBeforeIt)
{
    CMonitoredServer oServer(1, 1);
    CTestMonitor oMonitor(oServer.Port());
    ASSERT_TRUE(oMonitor.IsConnected());
    // Scrambled once and reused by the first case so that only the user name differs.
    const std::string sScrambled = ScrambledPassword("tamberlyn");
    const struct
    {
        const char* pszUser;
        std::string sPassword;
        int nCode;
    } aCases[] = {
        {"someone", sScrambled, 1},
        {"tamberlyn", ScrambledPassword("wrong"), 2},
        {"tamberlyn", "tamberlyn", 2}, // the plain text is not the scrambled form
        {"someone", "else", 3},
    };
    // All cases run on one connection, so a refusal does not close it; after each, requests other
    // than login stay unanswered for SILENCE_MS.
    for (const auto& oCase : aCases)
    {
        EXPECT_EQ(oCase.nCode, FirstValue(oMonitor.Exchange(Login(oCase.pszUser, oCase.sPassword))))
            << oCase.pszUser;
        EXPECT_EQ("", oMonitor.Exchange(Empty(OP_TRACE_SOURCELIST_REQ), SILENCE_MS)) << oCase.pszUser;
        EXPECT_EQ("", oMonitor.Exchange(Empty(OP_TRACE_START_REQ), SILENCE_MS)) << oCase.pszUser;
    }
    // The same connection still accepts a correct login after four refusals.
    ASSERT_TRUE(oMonitor.LogIn());
    EXPECT_EQ(static_cast<uint32_t>(OP_TRACE_SOURCELIST_RSP), TypeOf(oMonitor.Exchange(Empty(OP_TRACE_SOURCELIST_REQ))));
}

TEST(ZymTraceMonitor, ReusedConnectionStartsClean)
{
    // With one slot, the second monitor gets the same connection object the first one used.
    CMonitoredServer oServer(1, 1);
    CZymTrace oProbe("CTestProbe", "probe", nullptr);
    ZYMTRACE(oProbe, TRACE_ERROR, "registered");
    int nId = oProbe.GetId();
    {
        CTestMonitor oFirst(oServer.Port());
        ASSERT_TRUE(oFirst.LogIn());
        // The id mask and the name mask 63 are both set so that the second monitor can show
        // neither was carried over.
        ASSERT_EQ(0, FirstValue(oFirst.Exchange(SubscribeIds({{static_cast<uint32_t>(nId), TRACE_DEBUG3}}))));
        ASSERT_EQ(0, FirstValue(oFirst.Exchange(SubscribeName("*", 63))));
        ASSERT_EQ(static_cast<uint32_t>(OP_TRACE_START_RSP), TypeOf(oFirst.Exchange(Empty(OP_TRACE_START_REQ))));
        EXPECT_EQ(63, oServer.Server().GetLevelMask(nId));
    }
    // The id subscription goes with the monitor.
    ASSERT_TRUE(Eventually([&] { return oServer.Server().GetLevelMask(nId) == TRACE_ERROR; }));

    CTestMonitor oSecond(oServer.Port());
    ASSERT_TRUE(oSecond.IsConnected());
    // Not logged in: no request is served and no entry is sent.
    EXPECT_EQ("", oSecond.Exchange(Empty(OP_TRACE_SOURCELIST_REQ), SILENCE_MS));
    // Logged by the server's default mask, but not sent to a monitor that has not logged in.
    ZYMTRACE(oProbe, TRACE_ERROR, "before login");
    ASSERT_TRUE(Eventually([&] { return oServer.CountLogged("before login") == 1; }));
    EXPECT_EQ("", oSecond.Receive(SILENCE_MS));

    // Logged in but not started: still nothing.
    ASSERT_TRUE(oSecond.LogIn());
    // A login alone does not start the flow of entries.
    ZYMTRACE(oProbe, TRACE_ERROR, "before start");
    ASSERT_TRUE(Eventually([&] { return oServer.CountLogged("before start") == 1; }));
    EXPECT_EQ("", oSecond.Receive(SILENCE_MS));

    // Started: the fresh subscriptions are {"*": 0}, so still nothing.
    ASSERT_EQ(static_cast<uint32_t>(OP_TRACE_START_RSP), TypeOf(oSecond.Exchange(Empty(OP_TRACE_START_REQ))));
    ZYMTRACE(oProbe, TRACE_ERROR, "after start");
    ASSERT_TRUE(Eventually([&] { return oServer.CountLogged("after start") == 1; }));
    EXPECT_EQ("", oSecond.Receive(SILENCE_MS));
}

TEST(ZymTraceMonitor, SilentMonitorIsDroppedAndDoesNotStallTheLog)
{
    // Both monitors follow the class; only oGood acknowledges.
    const int nEntries = 100;
    CMonitoredServer oServer(2, 2);
    CTestMonitor oSilent(oServer.Port());
    CTestMonitor oGood(oServer.Port());
    for (CTestMonitor* pMonitor : {&oSilent, &oGood})
        ASSERT_TRUE(pMonitor->Follow("CTestProbe", TRACE_WARNING));
    oGood.StartAcking();
    CZymTrace oProbe("CTestProbe", "probe", nullptr);
    for (int i = 0; i < nEntries; ++i)
        ZYMTRACE(oProbe, TRACE_WARNING, "entry " << i);
    // Unbounded, the silent monitor would hold every entry for a second.
    EXPECT_TRUE(oServer.Server().WaitForCount(nEntries, 60));
    EXPECT_TRUE(oGood.WaitForEntries(nEntries));
    // The silent monitor is dropped for its missing acknowledgements.
    EXPECT_TRUE(oSilent.WaitForClose());
}

// A burst larger than the queue holds, traced while one monitor has stopped
// acknowledging. The producer keeps at most a third of the queue ahead of the
// log, so a worker that goes on never loses a line; a worker that waited for
// the silent monitor would write the lines after its first entries only once
// the monitor had been given up.
TEST(ZymTraceMonitor, SilentMonitorNeverHoldsUpTheLogOrTheOtherMonitors)
{
    // The burst is three times the queue limit, so it can only pass if the queue is drained while
    // tracing goes on.
    const size_t nQueueLimit = 3000;
    const size_t nStep = 500;
    const size_t nEntries = 3 * nQueueLimit;
    // INFO is in the default mask too, so every burst line goes into the log as well as to the
    // monitors.
    CMonitoredServer oServer(2, 2, TRACE_ERROR | TRACE_INFO);
    oServer.Server().SetQueueLimit(nQueueLimit);
    CTestMonitor oSilent(oServer.Port());
    CTestMonitor oGood(oServer.Port());
    for (CTestMonitor* pMonitor : {&oSilent, &oGood})
        ASSERT_TRUE(pMonitor->Follow("CTestProbe", TRACE_INFO));
    oGood.StartAcking();
    CZymTrace oProbe("CTestProbe", "probe", nullptr);
    const size_t nBefore = oServer.Server().Count();
    for (size_t i = 0; i < nEntries; ++i)
    {
        ZYMTRACE(oProbe, TRACE_INFO, "burst " << i);
        // From entry 1500 on, every 500 entries the loop waits until all but the last 1000 are
        // logged: at i + 1 = 1500 it waits for nBefore + 500. So at most 1000, a third of the 3000
        // queue, are ahead of the log.
        if ((i + 1) % nStep == 0 && i + 1 > 2 * nStep)
        {
            ASSERT_TRUE(oServer.Server().WaitForCount(nBefore + i + 1 - 2 * nStep, 60)) << i;
        }
    }
    ASSERT_TRUE(Eventually([&] { return oServer.CountLogged("burst ") >= nEntries; }, std::chrono::seconds(60)));
    ASSERT_TRUE(oSilent.WaitForClose());

    std::vector<CRecordedEntry> oLog = oServer.Server().Entries();
    size_t nNext = 0;
    size_t nLastBurst = 0;
    // The log size stands for "no drop message found", so the check below holds if the silent
    // monitor's drop is never logged.
    size_t nSilentDropped = oLog.size();
    for (size_t i = 0; i < oLog.size(); ++i)
    {
        EXPECT_EQ(std::string::npos, oLog[i].m_sText.find("Trace-Warteschlange voll")) << oLog[i].m_sText;
        if (oLog[i].m_sText.find("entries not acknowledged") != std::string::npos && nSilentDropped == oLog.size())
            nSilentDropped = i;
        // rfind with position 0 is a starts-with test, so lines that only mention "burst " are
        // skipped.
        if (oLog[i].m_sText.rfind("burst ", 0) != 0)
            continue;
        // Burst lines must appear in order with no gap and no duplicate.
        EXPECT_EQ("burst " + std::to_string(nNext), oLog[i].m_sText);
        ++nNext;
        nLastBurst = i;
    }
    EXPECT_EQ(nEntries, nNext);
    // Every burst line is logged before the silent monitor's drop message, so the log never waited
    // for it to be given up.
    EXPECT_LT(nLastBurst, nSilentDropped);

    ASSERT_TRUE(Eventually([&] { return oGood.Entries().size() >= nEntries; }, std::chrono::seconds(120)));
    std::vector<std::string> oReceived = oGood.Entries();
    ASSERT_EQ(nEntries, oReceived.size());
    for (size_t i = 0; i < nEntries; ++i)
        ASSERT_NE(std::string::npos, oReceived[i].find(" burst " + std::to_string(i), oReceived[i].size() - 12))
            << i << ": " << oReceived[i];
}

// What does not fit into a silent monitor's backlog is missed: counted, and
// traced once. The monitor gets one entry per acknowledgement wait, three in
// all before it is dropped, so all but the backlog's worth and those three
// are missed.
TEST(ZymTraceMonitor, EntriesBeyondTheBacklogAreMissedAndTracedOnce)
{
    const size_t nBacklog = CZymTraceServerConnection::MAX_BACKLOG_ENTRIES;
    // 500 more entries than the backlog holds.
    const size_t nEntries = nBacklog + 500;
    CMonitoredServer oServer(1, 1, TRACE_ERROR | TRACE_INFO);
    CTestMonitor oSilent(oServer.Port());
    ASSERT_TRUE(oSilent.Follow("CTestProbe", TRACE_INFO));
    CZymTrace oProbe("CTestProbe", "probe", nullptr);
    for (size_t i = 0; i < nEntries; ++i)
        ZYMTRACE(oProbe, TRACE_INFO, "burst " << i);
    ASSERT_TRUE(oSilent.WaitForClose());
    ASSERT_TRUE(Eventually([&] { return oServer.CountLogged(" missed ") >= 1; }));
    ASSERT_TRUE(Eventually([&] { return oServer.CountLogged("burst ") == nEntries; }));

    std::vector<unsigned long> oMissed;
    for (const CRecordedEntry& oEntry : oServer.Server().Entries())
    {
        unsigned long nMissed = 0;
        // Only the pool's first connection, with id 0, is connected here; the pattern must match
        // the whole leading text.
        if (std::sscanf(oEntry.m_sText.c_str(), "Monitor connection 0 missed %lu entries", &nMissed) == 1)
            oMissed.push_back(nMissed);
    }
    ASSERT_EQ(1u, oMissed.size());
    // At least 500 - 3 = 497 and at most 500 missed: up to three entries are sent, one per
    // acknowledgement wait, before the drop.
    EXPECT_GE(oMissed[0], nEntries - nBacklog - 3);
    EXPECT_LE(oMissed[0], nEntries - nBacklog);
}

TEST(ZymTraceMonitor, MonitorThatStopsReadingIsDroppedBySendTimeOut)
{
    // Far more than the socket buffers take.
    const int nEntries = 4000;
    // 4000 lines of over 8000 bytes each, some 32 MB in all, far beyond what the socket buffers
    // take.
    const std::string sBig(8000, 'x');
    CMonitoredServer oServer(1, 1, TRACE_ERROR | TRACE_WARNING);
    CTestMonitor oStuck(oServer.Port());
    ASSERT_TRUE(oStuck.Follow("CTestProbe", TRACE_ERROR));
    // Acknowledgements keep coming, so only the send time-out can end this connection.
    oStuck.StartBlindAcking();
    CZymTrace oProbe("CTestProbe", "probe", nullptr);
    for (int i = 0; i < nEntries; ++i)
        ZYMTRACE(oProbe, TRACE_ERROR, i << " " << sBig);
    // Exactly one such line: the connection is dropped once and not retried.
    EXPECT_TRUE(Eventually([&] { return oServer.CountLogged("send failed or timed out") == 1; }, std::chrono::seconds(120)))
        << "drops logged: " << oServer.CountLogged("dropped");
    // The log still gets every entry while the monitor's sends are stuck.
    EXPECT_TRUE(oServer.Server().WaitForCount(nEntries, 120));
}

TEST(ZymTraceMonitor, GarbageAndOversizedFramesDropThePeerWhileTheLogGoesOn)
{
    // Three slots and three in reserve, so the good monitor, the oversized one and the garbage one
    // can each get their own connection.
    CMonitoredServer oServer(3, 3);
    CTestMonitor oGood(oServer.Port());
    ASSERT_TRUE(oGood.Follow("CTestProbe", TRACE_WARNING));
    oGood.StartAcking();
    CZymTrace oProbe("CTestProbe", "probe", nullptr);

    // A frame announcing far more than any request needs.
    CTestMonitor oOversized(oServer.Port());
    std::string sHeader("\x65\x66\x66\x65\x00\x00\x10\x00", 8);
    ASSERT_TRUE(oOversized.SendRaw(sHeader + std::string(2000, 'x')));
    EXPECT_TRUE(oOversized.WaitForClose());

    // Bytes that are no telegram at all, until the server gives up.
    CTestMonitor oGarbage(oServer.Port());
    bool bClosed = false;
    // Each send is followed by up to a second of waiting for the close; the loop ends at the first
    // close or after 100 tries.
    for (int i = 0; i < 100 && !bClosed; ++i)
    {
        oGarbage.SendRaw("garbage, not a frame");
        bClosed = oGarbage.WaitForClose(1);
    }
    EXPECT_TRUE(bClosed);

    // Traced after both bad peers are gone, to show the pool and the log still work for the good
    // monitor.
    ZYMTRACE(oProbe, TRACE_WARNING, "still logging");
    EXPECT_TRUE(oGood.WaitForEntries(1));
    EXPECT_TRUE(Eventually([&] { return oServer.CountLogged("still logging") == 1; }));
    EXPECT_TRUE(Contains(oGood.Entries(), "still logging"));
}

// TCP keeps no message bounds: a request may arrive in pieces, and several
// may arrive in one read.
TEST(ZymTraceMonitor, RequestsSplitOrJoinedByTheStreamAreAllServed)
{
    CMonitoredServer oServer(1, 1);
    CTestMonitor oMonitor(oServer.Port());
    // The whole login frame, cut below in three places.
    std::string sLogin = Login("tamberlyn", ScrambledPassword("tamberlyn")).Serialize();
    // Cuts after 3 bytes, after 9 bytes just past the header, and before the last byte; the 30 ms
    // pause lets the two pieces arrive in separate reads.
    for (size_t nCut : {size_t(3), size_t(9), sLogin.size() - 1})
    {
        ASSERT_TRUE(oMonitor.SendRaw(sLogin.substr(0, nCut)));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ASSERT_TRUE(oMonitor.SendRaw(sLogin.substr(nCut)));
        // Logging in again on the same connection is answered 0 each time.
        EXPECT_EQ(0, FirstValue(oMonitor.Receive())) << "login cut after " << nCut;
    }
    // Three requests in one send; the replies must come back one per request and in order.
    ASSERT_TRUE(oMonitor.SendRaw(SubscribeName("CTestProbe", TRACE_WARNING).Serialize() +
                                 Empty(OP_TRACE_START_REQ).Serialize() + Empty(OP_TRACE_APPINFO_REQ).Serialize()));
    EXPECT_EQ(static_cast<uint32_t>(OP_TRACE_SUBSCRIBE_NAME_RSP), TypeOf(oMonitor.Receive()));
    EXPECT_EQ(static_cast<uint32_t>(OP_TRACE_START_RSP), TypeOf(oMonitor.Receive()));
    EXPECT_EQ(static_cast<uint32_t>(OP_TRACE_APPINFO_RSP), TypeOf(oMonitor.Receive()));
}

TEST(ZymTraceMonitorPool, NoConnectionWithoutMaxOrReserve)
{
    CRecordingTraceServer oTraceServer;
    // Pairs of maximum and reserve; a zero in either yields no connection at all.
    const int aCounts[][2] = {{0, 0}, {0, 2}, {3, 0}};
    for (const auto& anCount : aCounts)
    {
        CZymTraceServerContainer oPool(anCount[0], anCount[1], "127.0.0.1", FreePort(), &oTraceServer);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(nullptr, oPool.GetConnection(i)) << anCount[0] << "/" << anCount[1];
        // Broadcasting with no connection does nothing, and both masks stay 0.
        oPool.Broadcast(CZymTraceEntry(TRACE_ERROR, 1, "nobody listens"), "probe/CTestProbe");
        EXPECT_EQ(0, oPool.GetMaskForId(1));
        EXPECT_EQ(0, oPool.GetMaskForName("*"));
    }
}

TEST(ZymTraceMonitorPool, ReserveKeepsSlotsListening)
{
    CRecordingTraceServer oTraceServer;
    uint16_t nPort = FreePort();
    // Three slots at most, one kept listening.
    CZymTraceServerContainer oPool(3, 1, "127.0.0.1", nPort, &oTraceServer);
    EXPECT_EQ(CZymTCPIPServer::SLOT_LISTENING, oPool.GetSlotState(0));
    EXPECT_EQ(nullptr, oPool.GetConnection(1));

    std::unique_ptr<CTestMonitor> pFirst(new CTestMonitor(nPort));
    ASSERT_TRUE(Eventually([&] { return oPool.GetSlotState(0) == CZymTCPIPServer::SLOT_CONNECTED; }));
    ASSERT_EQ(CZymTCPIPServer::SLOT_LISTENING, oPool.GetSlotState(1));
    // Once slot 0 is taken, slot 1 gets a connection with id 1 and listens, keeping the one
    // reserve.
    ASSERT_NE(nullptr, oPool.GetConnectionAt(1));
    EXPECT_EQ(1, oPool.GetConnectionAt(1)->GetId());
    EXPECT_EQ(nullptr, oPool.GetConnection(2));

    // The first slot goes idle and stays so while the second one listens.
    pFirst.reset();
    // The freed slot does not listen again because slot 1 already fills the reserve.
    ASSERT_TRUE(Eventually([&] { return oPool.GetSlotState(0) == CZymTCPIPServer::SLOT_IDLE; }));
    EXPECT_EQ(CZymTCPIPServer::SLOT_LISTENING, oPool.GetSlotState(1));
    EXPECT_EQ(nullptr, oPool.GetConnection(2));

    // The next monitor takes the second slot; the first one listens again.
    CTestMonitor oSecond(nPort);
    ASSERT_TRUE(Eventually([&] { return oPool.GetSlotState(1) == CZymTCPIPServer::SLOT_CONNECTED; }));
    // When slot 1 is taken, the reserve moves back to slot 0, whose connection keeps id 0.
    ASSERT_TRUE(Eventually([&] { return oPool.GetSlotState(0) == CZymTCPIPServer::SLOT_LISTENING; }));
    EXPECT_EQ(0, oPool.GetConnectionAt(0)->GetId());
    EXPECT_EQ(nullptr, oPool.GetConnection(2));
}

TEST(ZymTraceMonitorPool, FailedListenLeavesTheSlotIdleWithAnError)
{
    // Installs a recording server with no monitor pool, so the error line of the pool made below
    // is recorded in its log.
    CMonitoredServer oServer(0, 0);
    uint16_t nPort = FreePort();
    // Someone else listens on the port already.
    int nBlocker = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in oAddress = Loopback(nPort);
    ASSERT_EQ(0, bind(nBlocker, reinterpret_cast<sockaddr*>(&oAddress), sizeof(oAddress)));
    ASSERT_EQ(0, listen(nBlocker, 1));
    {
        // Both slots stay idle, but the connection object of slot 0 still exists.
        CZymTraceServerContainer oPool(2, 1, "127.0.0.1", nPort, &oServer.Server());
        EXPECT_EQ(CZymTCPIPServer::SLOT_IDLE, oPool.GetSlotState(0));
        EXPECT_NE(nullptr, oPool.GetConnection(0));
        EXPECT_EQ(CZymTCPIPServer::SLOT_IDLE, oPool.GetSlotState(1));
    }
    close(nBlocker);
    // The error line may be written after the pool is gone, hence the wait.
    EXPECT_TRUE(Eventually([&] { return oServer.CountLogged("Listening failed") >= 1; }));
}

TEST(ZymTraceMonitorPool, DestroyedWhileMonitorsComeAndGo)
{
    CRecordingTraceServer oTraceServer;
    uint16_t nPort = FreePort();
    // Created on the heap so it can be destroyed mid-test while connections are still arriving.
    std::unique_ptr<CZymTraceServerContainer> pPool(
        new CZymTraceServerContainer(3, 2, "127.0.0.1", nPort, &oTraceServer));
    CTestMonitor oStays(nPort);
    ASSERT_TRUE(oStays.LogIn());
    // The subscription gives the pool state to clean up when it is destroyed.
    ASSERT_EQ(0, FirstValue(oStays.Exchange(SubscribeIds({{1, TRACE_INFO}}))));
    std::atomic<bool> bStop(false);
    std::atomic<int> nVisits(0);
    std::thread oChurn([&] {
        while (!bStop)
        {
            CTestMonitor oBrief(nPort);
            if (oBrief.LogIn())
                ++nVisits;
        }
    });
    // At least 20 brief logins show the churn is running when the pool is destroyed.
    EXPECT_TRUE(Eventually([&] { return nVisits >= 20; }));
    pPool.reset();
    // Set only after the pool is gone, so connects go on during the destruction.
    bStop = true;
    oChurn.join();
    // Destroying the pool closes the connection that stayed.
    EXPECT_TRUE(oStays.WaitForClose());
}

// Bytes that cannot start a frame count as one invalid frame, whatever is in
// them; only the fourth invalid frame in a row drops the peer, and a valid
// request starts the count again.
TEST(ZymTraceMonitorPool, GarbageIsOneInvalidFrameAndOnlyFourInARowDropThePeer)
{
    // A fixed seed gives the same 64 bytes on every run.
    std::mt19937 oRandom(16);
    std::string sRandom(64, '\0');
    for (char& c : sRandom)
        c = static_cast<char>(oRandom());
    const struct
    {
        const char* pszName;
        std::string sChunk;
    } aCases[] = {
        {"random bytes", sRandom},
        {"HTTP request line", "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"},
        {"negative length", std::string("\x65\x66\x66\x65\xF0\xFF\xFF\xFF", 8) + std::string(20, 'x')},
    };
    CRecordingTraceServer oTraceServer;
    uint16_t nPort = FreePort();
    CZymTraceServerContainer oPool(1, 1, "127.0.0.1", nPort, &oTraceServer);
    for (const auto& oCase : aCases)
    {
        // Each case waits for slot 0 to listen again after the previous case's peer was dropped.
        ASSERT_TRUE(Eventually([&] { return oPool.GetSlotState(0) == CZymTCPIPServer::SLOT_LISTENING; }));
        // Taken before connecting, so the pointer is the connection that will serve this peer.
        CZymTraceServerConnection* pConnection = oPool.GetConnectionAt(0);
        CTestMonitor oMonitor(nPort);
        ASSERT_TRUE(oMonitor.IsConnected()) << oCase.pszName;
        ASSERT_TRUE(oMonitor.SendRaw(oCase.sChunk));
        ASSERT_TRUE(Eventually([&] { return pConnection->GetInvalidFrames() == 1; })) << oCase.pszName;
        // A valid login resets the count, so the loop below starts again from zero.
        ASSERT_TRUE(oMonitor.LogIn()) << oCase.pszName;
        // MAX_INVALID_CHUNKS - 1 invalid chunks after the login leave the peer connected; the next
        // one drops it.
        for (int i = 1; i < CZymTraceServerConnection::MAX_INVALID_CHUNKS; ++i)
        {
            ASSERT_TRUE(oMonitor.SendRaw(oCase.sChunk));
            ASSERT_TRUE(Eventually([&] { return pConnection->GetInvalidFrames() == i; })) << oCase.pszName;
            EXPECT_EQ(TCPIP_STATE_CONNECTED, pConnection->GetState()) << oCase.pszName << " after " << i;
        }
        ASSERT_TRUE(oMonitor.SendRaw(oCase.sChunk));
        EXPECT_TRUE(oMonitor.WaitForClose()) << oCase.pszName;
    }
}

TEST(ZymTraceMonitorPool, SubscriptionMapsAreCapped)
{
    const uint32_t nCap = CZymTraceServerConnection::MAX_SUBSCRIPTIONS;
    CRecordingTraceServer oTraceServer;
    uint16_t nPort = FreePort();
    CZymTraceServerContainer oPool(1, 1, "127.0.0.1", nPort, &oTraceServer);
    CTestMonitor oMonitor(nPort);
    ASSERT_TRUE(oMonitor.LogIn());
    CZymTraceServerConnection* pConnection = oPool.GetConnectionAt(0);
    ASSERT_NE(nullptr, pConnection);

    // "*" is there from the start.
    for (uint32_t i = 1; i < nCap; ++i)
        ASSERT_EQ(0, FirstValue(oMonitor.Exchange(SubscribeName("C" + std::to_string(i), TRACE_INFO)))) << i;
    // A new name beyond the cap is refused with 1, but a name already held can still be changed.
    EXPECT_EQ(1, FirstValue(oMonitor.Exchange(SubscribeName("CBeyond", TRACE_INFO))));
    EXPECT_EQ(0, FirstValue(oMonitor.Exchange(SubscribeName("C5", TRACE_ERROR))));
    std::map<std::string, int> oNames = pConnection->GetNameMasks();
    EXPECT_EQ(static_cast<size_t>(nCap), oNames.size());
    EXPECT_EQ(0u, oNames.count("CBeyond"));
    EXPECT_EQ(TRACE_ERROR, oNames["C5"]);

    // Ids in requests of 100 pairs, one chunk each.
    for (uint32_t nFirst = 1; nFirst <= nCap + 100; nFirst += 100)
    {
        CZymTelegramLevelList oList;
        for (uint32_t nId = nFirst; nId < nFirst + 100; ++nId)
            oList.emplace_back(nId, TRACE_INFO);
        ASSERT_EQ(0, FirstValue(oMonitor.Exchange(SubscribeIds(oList))));
    }
    // INFO widens to 7 for ids 1 through nCap; id nCap + 1 stays 0, so ids beyond the cap are
    // dropped without a refusal.
    EXPECT_EQ(7, pConnection->GetIdMask(1));
    EXPECT_EQ(7, pConnection->GetIdMask(static_cast<int>(nCap)));
    EXPECT_EQ(0, pConnection->GetIdMask(static_cast<int>(nCap) + 1));
}

TEST(ZymTraceMonitorPool, SubscribeNameOrsTheMaskIntoTheFirstSourceOfTheClass)
{
    CRecordingTraceServer oTraceServer;
    CZymTrace oProbe("CTestProbe", "probe", nullptr);
    oTraceServer.Register(oProbe);
    int nId = oProbe.GetId();
    uint16_t nPort = FreePort();
    CZymTraceServerContainer oPool(1, 1, "127.0.0.1", nPort, &oTraceServer);
    CTestMonitor oMonitor(nPort);
    ASSERT_TRUE(oMonitor.LogIn());
    CZymTraceServerConnection* pConnection = oPool.GetConnectionAt(0);

    // Called directly on the connection, the reply still goes to the monitor, one frame per call.
    pConnection->SubscribeName("CTestProbe", TRACE_WARNING);
    EXPECT_EQ(0, FirstValue(oMonitor.Receive()));
    pConnection->SubscribeName("CTestProbe", TRACE_DEBUG);
    EXPECT_EQ(0, FirstValue(oMonitor.Receive()));
    // The second mask is ORed into the first, not put in its place.
    EXPECT_EQ(TRACE_WARNING | TRACE_DEBUG, pConnection->GetIdMask(nId));
    pConnection->SubscribeName("CNoSuchClass", TRACE_ERROR);
    // A class with no registered source is answered with 1.
    EXPECT_EQ(1, FirstValue(oMonitor.Receive()));
}

TEST(ZymTraceMonitor, MonitorSectionOfTraceIniOpensThePool)
{
    CTempDirectory oDirectory;
    uint16_t nPort = FreePort();
    // Written before LoadSettings, which reads the [Monitor] section from the settings directory.
    oDirectory.Write("Trace.ini", "[Monitor]\nIPAddress=127.0.0.1\nPort=" + std::to_string(nPort) +
                                      "\nMaxConnections=1\nReserveConnections=1\n");
    std::unique_ptr<CRecordingTraceServer> pServer(new CRecordingTraceServer());
    pServer->SetSettingsDirectory(oDirectory.Path());
    pServer->LoadSettings();
    // Installing the server that has loaded the settings is enough for a monitor to log in on the
    // configured port.
    CZymTraceServer::SetServer(pServer.get());
    CTestMonitor oMonitor(nPort);
    EXPECT_TRUE(oMonitor.LogIn());
}
