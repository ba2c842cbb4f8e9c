// TCP connection class, its connect and read threads and the table of shared
// listening sockets.
#include "zymtcpipbase.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

std::atomic<int> g_nTCPIPInstances(0);

namespace
{
// Slices of the waits that must notice a stop or an abandoned request.
const int CONNECT_SLICE_MS = 100;
const int ACCEPT_WAIT_MS = 1000;
const int ACCEPT_SLICE_MS = 100;
const int READ_WAIT_MS = 1000;
const int RECEIVE_CHUNK = 1024;
const int DESTRUCTION_DISCONNECT_MS = 2000;

// Numbers after "0x" in trace texts: lower-case hex of the 32-bit value.
struct CHex
{
    explicit CHex(int64_t nValue) : m_nValue(static_cast<uint32_t>(nValue)) {}
    uint32_t m_nValue;
};

std::ostream& operator<<(std::ostream& oStream, const CHex& oHex)
{
    std::ios_base::fmtflags nFlags = oStream.flags();
    oStream << std::hex << std::nouppercase << oHex.m_nValue;
    oStream.flags(nFlags);
    return oStream;
}

// Turns at the accept lock. The original platform hands a released mutex to
// the threads waiting for it roughly in the order they came; here the thread
// that just unlocked could take it straight back, and the waiters would win
// it at random, so one listener could wait many turns. Listeners therefore
// queue up, and only the first in the queue tries the lock.
struct CAcceptQueue
{
    std::mutex m_oLock;
    std::condition_variable m_oChanged;
    std::deque<const void*> m_oWaiting;
};
CAcceptQueue& AcceptQueue()
{
    static CAcceptQueue* s_pQueue = new CAcceptQueue();
    return *s_pQueue;
}

// Millisecond time-out of a request to a wait: negative waits without limit.
uint32_t WaitTime(int nTimeout)
{
    return nTimeout < 0 ? ZYM_INFINITE : static_cast<uint32_t>(nTimeout);
}

bool HasAddress(const char* pszAddress)
{
    return pszAddress && *pszAddress;
}

// What both threads of a connection have: a trace handle, the owner, a wake
// event and a stop flag. Shutdown wakes the thread and joins it.
class CTCPIPWorkerThread : public CZymThread
{
public:
    CTCPIPWorkerThread(const char* pszClassName, CZymTCPIPBase* pOwner)
        : m_oTrace(pszClassName, "", nullptr), m_pOwner(pOwner), m_bStop(false)
    {
    }
    virtual void SetName(const char* pszName) { m_oTrace.SetInstanceName(pszName, nullptr); }

    void Wake() { m_oWake.Signal(); }
    void Shutdown()
    {
        m_bStop = true;
        m_oWake.Signal();
        Stop();
    }

protected:
    CZymTrace m_oTrace;
    CZymTCPIPBase* m_pOwner;
    CZymEvent m_oWake;
    std::atomic<bool> m_bStop;
};

// Releases a held lock for the length of a scope.
class CZymMutexRelease
{
public:
    explicit CZymMutexRelease(CZymMutex& oMutex) : m_oMutex(oMutex) { m_oMutex.Unlock(); }
    ~CZymMutexRelease() { m_oMutex.Lock(ZYM_INFINITE); }

private:
    CZymMutexRelease(const CZymMutexRelease&) = delete;
    CZymMutexRelease& operator=(const CZymMutexRelease&) = delete;

    CZymMutex& m_oMutex;
};
} // namespace

// ---------------------------------------------------------------------------
// Read thread: receives while the owner is connected.

class CZymTCPIPBase::CReadThread : public CTCPIPWorkerThread
{
public:
    explicit CReadThread(CZymTCPIPBase* pOwner) : CTCPIPWorkerThread("CZymTCPIPBase::CReadThread", pOwner) {}
    ~CReadThread() override { Shutdown(); }

protected:
    void Run() override;

private:
    void ServeConnection();
};

void CZymTCPIPBase::CReadThread::Run()
{
    ZYMTRACE(m_oTrace, TRACE_DEBUG2, "Main loop of read thread is running now.");
    while (!m_bStop)
    {
        // Nothing of a connection is served or reported lost before its
        // connected callback has returned.
        int nState = m_pOwner->GetState();
        if (nState == TCPIP_STATE_CONNECTED && m_pOwner->m_bConnectionReported)
        {
            ServeConnection();
            continue;
        }
        if (nState == TCPIP_STATE_DISCONNECTING && m_pOwner->m_bConnectionReported)
            m_pOwner->OnConnectionChanged(false, -1);
        m_oWake.Wait(ZYM_INFINITE);
    }
}

// Holds a reference on the descriptor for the whole connection, so that its
// number cannot be handed out again while this thread still waits on it.
void CZymTCPIPBase::CReadThread::ServeConnection()
{
    PSocketDescriptor pSocket = m_pOwner->m_oSocket.Acquire();
    if (!pSocket)
    {
        // Closed before this thread got to it: a Disconnect (state 4, seen
        // next round) or a loss to report now.
        if (m_pOwner->GetState() == TCPIP_STATE_CONNECTED)
            m_pOwner->OnConnectionChanged(false, -1);
        return;
    }
    int nSocket = pSocket->Get();
    char aBuffer[RECEIVE_CHUNK];
    while (!m_bStop && m_pOwner->GetState() == TCPIP_STATE_CONNECTED)
    {
        int nReady = PollSocket(nSocket, POLLIN, READ_WAIT_MS, nullptr);
        if (nReady == 0)
            continue;
        if (nReady < 0)
        {
            ZYMTRACE(m_oTrace, TRACE_ERROR,
                     "select failed for socket 0x" << CHex(nSocket) << ", WSA-RC=0x" << CHex(GetLastSocketError()));
            m_pOwner->OnConnectionLost(pSocket);
            return;
        }
        int nReceived = ReceiveSome(nSocket, aBuffer, sizeof(aBuffer));
        if (nReceived > 0)
        {
            m_pOwner->OnRawData(aBuffer, nReceived);
            continue;
        }
        if (nReceived == 0)
            ZYMTRACE(m_oTrace, TRACE_DEBUG, "recv: connection has been gracefully closed for socket 0x" << CHex(nSocket));
        else
            ZYMTRACE(m_oTrace, TRACE_ERROR,
                     "recv failed for socket 0x" << CHex(nSocket) << ", WSA-RC=0x" << CHex(GetLastSocketError()));
        m_pOwner->OnConnectionLost(pSocket);
        return;
    }
}

// ---------------------------------------------------------------------------
// Connect thread: carries out one connect or accept per request.
//
// Each request has a serial number and a status. The thread claims a request
// before it reports the outcome, and a requester whose wait timed out abandons
// a request that is still pending: so a request is either reported or
// abandoned, never both, and a late connection cannot appear behind a request
// that already returned its time-out.

class CZymTCPIPBase::CConnectThread : public CTCPIPWorkerThread
{
public:
    enum
    {
        REQUEST_NONE,
        REQUEST_PENDING,
        REQUEST_CLAIMED,
        REQUEST_DONE,
        REQUEST_ABANDONED
    };
    // Outcomes of one turn of waiting for a partner.
    enum
    {
        PARTNER_WAITING,
        PARTNER_NONE,
        PARTNER_WAIT_FAILED,
        PARTNER_REQUEST_GONE
    };

    explicit CConnectThread(CZymTCPIPBase* pOwner);
    ~CConnectThread() override;

    int SetConnection(const char* pszAddress, uint16_t nPort, bool bActive);
    uint64_t GetRequest();
    // For a requester whose wait timed out: REQUEST_ABANDONED when the request
    // was still pending (and is given up now), else REQUEST_DONE with bConnected.
    int AbandonRequest(uint64_t nRequest, bool& bConnected);

protected:
    void Run() override;

private:
    int PrepareActiveSocket();
    int PreparePassiveSocket(const char* pszAddress, uint16_t nPort);
    void ReleaseListeningSocket();
    bool TakeRequest(uint64_t& nRequest);
    bool IsPending(uint64_t nRequest);
    bool Claim(uint64_t nRequest, int nAcceptedSocket, bool bConnected, PSocketDescriptor& pAccepted);
    void Finish(uint64_t nRequest, bool bConnected);
    void Report(uint64_t nRequest, bool bConnected, int nSocket, int nAcceptedSocket);
    void RunConnect(uint64_t nRequest);
    void RunAccept(uint64_t nRequest);
    int WaitForPartner(uint64_t nRequest);
    bool LockAccept();

    sockaddr_in m_oAddress;
    int m_nListenSocket;
    bool m_bActive;
    // Held while a request is prepared or worked on, but not while the owner
    // is told the outcome.
    CZymMutex m_oWorkLock;
    std::mutex m_oRequestLock;
    std::condition_variable m_oRequestChanged;
    uint64_t m_nRequest;
    int m_nRequestStatus;
    uint64_t m_nLastDone;
    bool m_bLastConnected;
};

CZymTCPIPBase::CConnectThread::CConnectThread(CZymTCPIPBase* pOwner)
    : CTCPIPWorkerThread("CZymTCPIPBase::CConnectThread", pOwner), m_nListenSocket(-1), m_bActive(false),
      m_nRequest(0), m_nRequestStatus(REQUEST_NONE), m_nLastDone(0),
      m_bLastConnected(false)
{
    std::memset(&m_oAddress, 0, sizeof(m_oAddress));
}

CZymTCPIPBase::CConnectThread::~CConnectThread()
{
    Shutdown();
    ReleaseListeningSocket();
}

int CZymTCPIPBase::CConnectThread::SetConnection(const char* pszAddress, uint16_t nPort, bool bActive)
{
    CZymMutexLock oWork(m_oWorkLock);
    ZYMTRACE(m_oTrace, TRACE_DEBUG3,
             "Setting connection parameters: TCP/IP-Address=" << (pszAddress ? pszAddress : "") << ", Port=" << nPort
                                                              << "Active=" << (bActive ? 1 : 0));
    // An active request needs a partner: no address is no partner.
    if ((bActive && !HasAddress(pszAddress)) || !ResolveAddress(pszAddress, nPort, m_oAddress))
    {
        ZYMTRACE(m_oTrace, TRACE_ERROR,
                 "Address could not be resolved: TCP/IP-Address=" << (pszAddress ? pszAddress : ""));
        return TCPIP_ERROR;
    }
    ReleaseListeningSocket();
    m_bActive = bActive;
    int nResult = bActive ? PrepareActiveSocket() : PreparePassiveSocket(pszAddress, nPort);
    if (nResult == TCPIP_OK)
    {
        std::lock_guard<std::mutex> oLock(m_oRequestLock);
        ++m_nRequest;
        m_nRequestStatus = REQUEST_PENDING;
    }
    return nResult;
}

int CZymTCPIPBase::CConnectThread::PrepareActiveSocket()
{
    if (m_pOwner->m_oSocket.IsOpen())
        return TCPIP_OK;
    CSocketDescriptor oSocket(CreateStreamSocket());
    if (oSocket.Get() < 0)
    {
        ZYMTRACE(m_oTrace, TRACE_ERROR, "Socket could not created: WSA-RC=0x" << CHex(GetLastSocketError()));
        return TCPIP_ERROR;
    }
    if (SetSocketOption(oSocket.Get(), SOL_SOCKET, SO_REUSEADDR, 1) != 0)
    {
        ZYMTRACE(m_oTrace, TRACE_ERROR,
                 "socket option REUSEADDR failed for socket 0x" << CHex(oSocket.Get()) << ": WSA-RC=0x"
                                                                << CHex(GetLastSocketError()));
        return TCPIP_ERROR;
    }
    if (SetSocketOption(oSocket.Get(), SOL_SOCKET, SO_KEEPALIVE, 1) != 0)
    {
        ZYMTRACE(m_oTrace, TRACE_ERROR,
                 "socket option KEEPALIVE failed for socket 0x" << CHex(oSocket.Get()) << ": WSA-RC=0x"
                                                                << CHex(GetLastSocketError()));
        return TCPIP_ERROR;
    }
    m_pOwner->m_oSocket.Attach(oSocket.Release());
    return TCPIP_OK;
}

int CZymTCPIPBase::CConnectThread::PreparePassiveSocket(const char* pszAddress, uint16_t nPort)
{
    m_nListenSocket = GetServerSocket(pszAddress ? pszAddress : "", nPort, m_oAddress);
    if (m_nListenSocket < 0)
    {
        ZYMTRACE(m_oTrace, TRACE_ERROR, "Server socket could not registed: socket=0x" << CHex(-1));
        return TCPIP_ERROR;
    }
    ZYMTRACE(m_oTrace, TRACE_DEBUG3, "Server socket registed successfully: socket=0x" << CHex(m_nListenSocket));
    return TCPIP_OK;
}

void CZymTCPIPBase::CConnectThread::ReleaseListeningSocket()
{
    if (m_nListenSocket >= 0)
        ReleaseServerSocket(m_nListenSocket);
    m_nListenSocket = -1;
}

uint64_t CZymTCPIPBase::CConnectThread::GetRequest()
{
    std::lock_guard<std::mutex> oLock(m_oRequestLock);
    return m_nRequest;
}

int CZymTCPIPBase::CConnectThread::AbandonRequest(uint64_t nRequest, bool& bConnected)
{
    std::unique_lock<std::mutex> oLock(m_oRequestLock);
    // A claimed request is being reported right now: wait for its outcome.
    m_oRequestChanged.wait(oLock,
                           [&] { return m_nRequest != nRequest || m_nRequestStatus != REQUEST_CLAIMED; });
    if (m_nRequest == nRequest && m_nRequestStatus == REQUEST_PENDING)
    {
        m_nRequestStatus = REQUEST_ABANDONED;
        int nExpected = TCPIP_STATE_CONNECTING;
        m_pOwner->m_nState.compare_exchange_strong(nExpected, TCPIP_STATE_DISCONNECTED);
        bConnected = false;
        return REQUEST_ABANDONED;
    }
    bConnected = m_nLastDone == nRequest && m_bLastConnected;
    return REQUEST_DONE;
}

bool CZymTCPIPBase::CConnectThread::TakeRequest(uint64_t& nRequest)
{
    std::lock_guard<std::mutex> oLock(m_oRequestLock);
    nRequest = m_nRequest;
    return m_nRequestStatus == REQUEST_PENDING;
}

bool CZymTCPIPBase::CConnectThread::IsPending(uint64_t nRequest)
{
    std::lock_guard<std::mutex> oLock(m_oRequestLock);
    return !m_bStop && m_nRequest == nRequest && m_nRequestStatus == REQUEST_PENDING;
}

// A connection is installed in the same step as the claim, so that a
// requester never sees a claimed connection without the connected state.
// pAccepted keeps an accepted descriptor open while the owner is told of it,
// even if another thread closes the connection meanwhile.
bool CZymTCPIPBase::CConnectThread::Claim(uint64_t nRequest, int nAcceptedSocket, bool bConnected,
                                          PSocketDescriptor& pAccepted)
{
    std::lock_guard<std::mutex> oLock(m_oRequestLock);
    if (m_bStop || m_nRequest != nRequest || m_nRequestStatus != REQUEST_PENDING)
        return false;
    m_nRequestStatus = REQUEST_CLAIMED;
    if (bConnected)
    {
        if (nAcceptedSocket >= 0)
            pAccepted = m_pOwner->m_oSocket.Attach(nAcceptedSocket);
        m_pOwner->m_nState = TCPIP_STATE_CONNECTED;
    }
    return true;
}

void CZymTCPIPBase::CConnectThread::Finish(uint64_t nRequest, bool bConnected)
{
    std::lock_guard<std::mutex> oLock(m_oRequestLock);
    m_nLastDone = nRequest;
    m_bLastConnected = bConnected;
    if (m_nRequest == nRequest && m_nRequestStatus == REQUEST_CLAIMED)
        m_nRequestStatus = REQUEST_DONE;
    m_oRequestChanged.notify_all();
}

// nAcceptedSocket: a newly accepted socket, closed here when nobody wants it.
void CZymTCPIPBase::CConnectThread::Report(uint64_t nRequest, bool bConnected, int nSocket, int nAcceptedSocket)
{
    PSocketDescriptor pAccepted;
    if (!Claim(nRequest, nAcceptedSocket, bConnected, pAccepted))
    {
        if (nAcceptedSocket >= 0)
            CloseSocketHandle(nAcceptedSocket);
        return;
    }
    {
        // The owner may wait in its callback for another thread whose request
        // on this object needs the work lock (a pool replenishing its slots).
        CZymMutexRelease oRelease(m_oWorkLock);
        m_pOwner->OnConnectionChanged(bConnected, nSocket);
    }
    if (bConnected)
        m_pOwner->OnConnectionReported();
    Finish(nRequest, bConnected);
}

void CZymTCPIPBase::CConnectThread::Run()
{
    while (!m_bStop)
    {
        m_oWake.Wait(ZYM_INFINITE);
        if (m_bStop)
            break;
        CZymMutexLock oWork(m_oWorkLock);
        uint64_t nRequest = 0;
        if (!TakeRequest(nRequest))
            continue;
        if (m_bActive)
            RunConnect(nRequest);
        else
            RunAccept(nRequest);
    }
}

// Connects without blocking and waits in slices, so that an abandoned request,
// a closed socket or a stop ends the attempt promptly.
void CZymTCPIPBase::CConnectThread::RunConnect(uint64_t nRequest)
{
    PSocketDescriptor pSocket = m_pOwner->m_oSocket.Acquire();
    int nSocket = pSocket ? pSocket->Get() : -1;
    int nResult = pSocket ? StartConnect(nSocket, m_oAddress) : -1;
    while (nResult == 1)
    {
        if (!IsPending(nRequest))
            return;
        short nEvents = 0;
        int nReady = PollSocket(nSocket, POLLOUT, CONNECT_SLICE_MS, &nEvents);
        if (nReady > 0)
            nResult = FinishConnect(nSocket);
        else if (nReady < 0)
            nResult = -1;
    }
    if (nResult == 0)
    {
        ZYMTRACE(m_oTrace, TRACE_DEBUG2, "connect to socket 0x" << CHex(nSocket) << " successful.");
        Report(nRequest, true, nSocket, -1);
        return;
    }
    if (!IsPending(nRequest))
        return;
    ZYMTRACE(m_oTrace, TRACE_ERROR,
             "connect to socket 0x" << CHex(nSocket) << " failed. WSA-RC=0x" << CHex(GetLastSocketError()));
    // A socket whose connect failed is not used again: the next request makes
    // a fresh one.
    m_pOwner->m_oSocket.CloseIf(pSocket);
    Report(nRequest, false, nSocket, -1);
    SleepFor(0, 5);
}

// One turn of listening: up to a second under the process-wide accept lock,
// then the lock is free for the other passive objects.
void CZymTCPIPBase::CConnectThread::RunAccept(uint64_t nRequest)
{
    if (!LockAccept())
        return;
    int nReady = WaitForPartner(nRequest);
    int nAccepted = -1;
    int nError = 0;
    if (nReady == PARTNER_WAITING)
    {
        nAccepted = AcceptConnection(m_nListenSocket);
        nError = GetLastSocketError();
        // The listener is non-blocking: a partner that gave up before the
        // accept leaves nothing to accept, which is no failure.
        if (nAccepted < 0 && (nError == EAGAIN || nError == EWOULDBLOCK || nError == ECONNABORTED))
            nReady = PARTNER_NONE;
    }
    g_oAcceptMutex.Unlock();
    if (nReady == PARTNER_NONE)
    {
        // Goes on waiting, queued up again behind the other listeners.
        if (IsPending(nRequest))
            m_oWake.Signal();
        return;
    }
    if (nReady == PARTNER_REQUEST_GONE)
        return;
    if (nReady == PARTNER_WAITING && nAccepted < 0)
        ZYMTRACE(m_oTrace, TRACE_ERROR,
                 "accept form server socket 0x" << CHex(m_nListenSocket) << " failed. WSA-RC=0x" << CHex(nError));
    if (nAccepted < 0)
        Report(nRequest, false, m_nListenSocket, -1);
    else
        Report(nRequest, true, nAccepted, nAccepted);
}

bool CZymTCPIPBase::CConnectThread::LockAccept()
{
    CAcceptQueue& oQueue = AcceptQueue();
    std::unique_lock<std::mutex> oLock(oQueue.m_oLock);
    oQueue.m_oWaiting.push_back(this);
    bool bLocked = false;
    while (!m_bStop && !bLocked)
    {
        if (oQueue.m_oWaiting.front() != this)
        {
            oQueue.m_oChanged.wait_for(oLock, std::chrono::milliseconds(ACCEPT_SLICE_MS));
            continue;
        }
        oLock.unlock();
        bLocked = g_oAcceptMutex.Lock(ACCEPT_SLICE_MS);
        oLock.lock();
    }
    oQueue.m_oWaiting.erase(std::find(oQueue.m_oWaiting.begin(), oQueue.m_oWaiting.end(), this));
    oQueue.m_oChanged.notify_all();
    return bLocked;
}

int CZymTCPIPBase::CConnectThread::WaitForPartner(uint64_t nRequest)
{
    for (int nWaited = 0; nWaited < ACCEPT_WAIT_MS; nWaited += ACCEPT_SLICE_MS)
    {
        if (!IsPending(nRequest))
            return PARTNER_REQUEST_GONE;
        short nEvents = 0;
        int nReady = PollSocket(m_nListenSocket, POLLIN, ACCEPT_SLICE_MS, &nEvents);
        if (nReady < 0 || (nReady > 0 && (nEvents & (POLLERR | POLLNVAL))))
            return PARTNER_WAIT_FAILED;
        if (nReady > 0)
            return PARTNER_WAITING;
    }
    return PARTNER_NONE;
}

// ---------------------------------------------------------------------------
// Address resolution and the shared listening sockets.

std::vector<CZymServerSocket>& ServerSocketTable()
{
    static std::vector<CZymServerSocket>* s_pTable = new std::vector<CZymServerSocket>();
    return *s_pTable;
}

CZymMutex& ServerSocketMutex()
{
    static CZymMutex* s_pMutex = new CZymMutex();
    return *s_pMutex;
}

CZymMutex& AcceptMutex()
{
    static CZymMutex* s_pMutex = new CZymMutex();
    return *s_pMutex;
}

bool ResolveAddress(const char* pszAddress, uint16_t nPort, sockaddr_in& oAddress)
{
    std::memset(&oAddress, 0, sizeof(oAddress));
    oAddress.sin_family = AF_INET;
    oAddress.sin_port = htons(nPort);
    if (!HasAddress(pszAddress))
    {
        std::string sHost;
        return GetOwnHostName(sHost) && LookupHostAddress(sHost.c_str(), oAddress.sin_addr);
    }
    if (!std::isdigit(static_cast<unsigned char>(pszAddress[0])) && LookupHostAddress(pszAddress, oAddress.sin_addr))
        return true;
    return ParseDottedAddress(pszAddress, oAddress.sin_addr);
}

namespace
{
// A new listening socket for the table: -1 (and nothing left open) on failure.
int CreateListeningSocket(const sockaddr_in& oAddress)
{
    CSocketDescriptor oSocket(CreateStreamSocket());
    if (oSocket.Get() < 0)
    {
        ZYMTRACE(g_oGlobalTrace, TRACE_ERROR, "Error creating server socket, WSA-RC=0x" << CHex(GetLastSocketError()));
        return -1;
    }
    if (SetSocketOption(oSocket.Get(), SOL_SOCKET, SO_REUSEADDR, 1) != 0)
    {
        ZYMTRACE(g_oGlobalTrace, TRACE_ERROR,
                 "socket options REUSEADDR failed for socket=0x" << CHex(oSocket.Get()) << ", WSA-RC=0x"
                                                                 << CHex(GetLastSocketError()));
        return -1;
    }
    if (BindSocket(oSocket.Get(), oAddress) != 0)
    {
        ZYMTRACE(g_oGlobalTrace, TRACE_ERROR,
                 "Error binding socket 0x" << CHex(oSocket.Get()) << ", WSA-RC=0x" << CHex(GetLastSocketError()));
        return -1;
    }
    // Non-blocking, so that a partner gone before the accept never blocks
    // the accept lock.
    if (ListenOnSocket(oSocket.Get(), 5) != 0 || SetSocketNonBlocking(oSocket.Get(), true) != 0)
    {
        ZYMTRACE(g_oGlobalTrace, TRACE_ERROR,
                 "Error listen for socket 0x" << CHex(oSocket.Get()) << ", WSA-RC=0x" << CHex(GetLastSocketError()));
        return -1;
    }
    return oSocket.Release();
}
} // namespace

int GetServerSocket(const std::string& sAddress, uint16_t nPort, const sockaddr_in& oAddress)
{
    CZymMutexLock oLock(g_oServerSocketMutex);
    for (CZymServerSocket& oEntry : g_oServerSocketTable)
    {
        if (oEntry.m_sAddress == sAddress && oEntry.m_nPort == nPort)
        {
            ++oEntry.m_nReferences;
            return oEntry.m_nSocket;
        }
    }
    int nSocket = CreateListeningSocket(oAddress);
    if (nSocket < 0)
        return -1;
    g_oServerSocketTable.push_back(CZymServerSocket{sAddress, nPort, nSocket, 1});
    ZYMTRACE(g_oGlobalTrace, TRACE_DEBUG2, "Added new socket in socket table: socket=0x" << CHex(nSocket));
    return nSocket;
}

void ReleaseServerSocket(int nSocket)
{
    CZymMutexLock oLock(g_oServerSocketMutex);
    std::vector<CZymServerSocket>& oTable = g_oServerSocketTable;
    for (size_t i = 0; i < oTable.size(); ++i)
    {
        if (oTable[i].m_nSocket != nSocket)
            continue;
        if (--oTable[i].m_nReferences <= 0)
        {
            CloseSocketHandle(nSocket);
            oTable.erase(oTable.begin() + static_cast<std::ptrdiff_t>(i));
        }
        return;
    }
}

// ---------------------------------------------------------------------------
// The connection.

CZymTCPIPBase::CZymTCPIPBase()
    : m_oTrace("CZymTCPIPBase", "", nullptr), m_poReadThread(nullptr), m_poConnectThread(nullptr),
      m_nState(TCPIP_STATE_DISCONNECTED), m_nWantedCount(0), m_nByteOrder(1), m_nPrefixSize(0),
      m_nReceiveMode(TCPIP_RECEIVE_IDLE), m_nPort(0), m_bDiscarding(false), m_bReceiving(false), m_bCounted(false), m_bJoined(false),
      m_bConnectionReported(false)
{
    int nResult = g_nTCPIPInstances.load() == 0 ? StartSocketLibrary() : 0;
    if (nResult != 0)
    {
        m_nState = TCPIP_STATE_NOT_INITIALIZED;
        ZYMTRACE(m_oTrace, TRACE_ERROR, "Startup of socket library failed. RC = 0x" << CHex(nResult));
        return;
    }
    m_poReadThread = new CReadThread(this);
    m_poConnectThread = new CConnectThread(this);
    if (!m_poReadThread->Start() || !m_poConnectThread->Start())
    {
        m_nState = TCPIP_STATE_NOT_INITIALIZED;
        ZYMTRACE(m_oTrace, TRACE_ERROR, "Threads of the connection could not be started.");
    }
    m_bCounted = true;
    ++g_nTCPIPInstances;
}

CZymTCPIPBase::~CZymTCPIPBase()
{
    DisconnectAndJoin();
    if (m_bCounted && --g_nTCPIPInstances == 0)
        CleanupSocketLibrary();
}

void CZymTCPIPBase::DisconnectAndJoin()
{
    if (m_bJoined.exchange(true))
        return;
    if (GetState() == TCPIP_STATE_CONNECTED)
        Disconnect(DESTRUCTION_DISCONNECT_MS);
    else
        CloseSocket();
    // The connect thread goes first: it may still report a connection, and
    // that wakes the read thread.
    if (m_poConnectThread)
        m_poConnectThread->Shutdown();
    CloseSocket();
    if (m_poReadThread)
        m_poReadThread->Shutdown();
    delete m_poConnectThread;
    m_poConnectThread = nullptr;
    delete m_poReadThread;
    m_poReadThread = nullptr;
    if (GetState() != TCPIP_STATE_NOT_INITIALIZED)
        m_nState = TCPIP_STATE_DISCONNECTED;
}

void CZymTCPIPBase::SetName(const char* pszName)
{
    m_oTrace.SetInstanceName(pszName, nullptr);
    if (m_poReadThread)
        m_poReadThread->SetName(BuildInstanceName("m_poReadThread", &m_oTrace).c_str());
    if (m_poConnectThread)
        m_poConnectThread->SetName(BuildInstanceName("m_poConnectThread", &m_oTrace).c_str());
}

void CZymTCPIPBase::OnReceive(const char*, int)
{
}

void CZymTCPIPBase::OnConnectionChanged(bool bConnected, int)
{
    if (bConnected)
    {
        // A Disconnect that came in first keeps its state.
        int nExpected = TCPIP_STATE_CONNECTING;
        m_nState.compare_exchange_strong(nExpected, TCPIP_STATE_CONNECTED);
        ZYMTRACE(m_oTrace, TRACE_INFO, "Connected to TCP/IP-Address=" << m_sAddress << ", Port=" << m_nPort);
        return;
    }
    ZYMTRACE(m_oTrace, TRACE_INFO, "Disconnected from TCP/IP-Address=" << m_sAddress << ", Port=" << m_nPort);
    m_nState = TCPIP_STATE_DISCONNECTED;
    m_oDisconnectedSignal.Signal();
}

void CZymTCPIPBase::OnConnectionReported()
{
    m_bConnectionReported = true;
    m_oConnectedSignal.Signal();
    if (m_poReadThread)
        m_poReadThread->Wake();
}

int CZymTCPIPBase::Connect(const char* pszAddress, uint16_t nPort, int nTimeout)
{
    return OpenConnection(pszAddress, nPort, true, nTimeout);
}

int CZymTCPIPBase::Listen(const char* pszAddress, uint16_t nPort, int nTimeout)
{
    return OpenConnection(pszAddress, nPort, false, nTimeout);
}

int CZymTCPIPBase::OpenConnection(const char* pszAddress, uint16_t nPort, bool bActive, int nTimeout)
{
    std::string sShown = pszAddress ? pszAddress : "";
    int nExpected = TCPIP_STATE_DISCONNECTED;
    if (GetState() == TCPIP_STATE_NOT_INITIALIZED)
    {
        ZYMTRACE(m_oTrace, TRACE_ERROR,
                 "Connect-Request failed (class not initialiszed), TCP/IP-Address=" << sShown << ",Port=" << nPort);
        return TCPIP_NOT_INITIALIZED;
    }
    if (!m_poConnectThread || !m_nState.compare_exchange_strong(nExpected, TCPIP_STATE_CONNECTING))
    {
        ZYMTRACE(m_oTrace, TRACE_ERROR,
                 "Connect-Request failed (not allowed), TCP/IP-Address=" << sShown << ",Port=" << nPort);
        return TCPIP_NOT_ALLOWED;
    }
    {
        CZymMutexLock oLock(m_oReceiveLock);
        m_sReceiveBuffer.clear();
        m_bDiscarding = false;
    }
    m_bConnectionReported = false;
    // Signals left over from an earlier request never answer this one.
    m_oConnectedSignal.Reset();
    m_oDisconnectedSignal.Reset();
    if (HasAddress(pszAddress))
        m_sAddress = pszAddress;
    m_nPort = nPort;
    if (m_poConnectThread->SetConnection(pszAddress, nPort, bActive) != TCPIP_OK)
    {
        m_nState = TCPIP_STATE_DISCONNECTED;
        ZYMTRACE(m_oTrace, TRACE_ERROR,
                 "Connect-Request failed (param setting), TCP/IP-Address=" << sShown << ",Port=" << nPort
                                                                          << ",Active=" << (bActive ? 1 : 0));
        return TCPIP_ERROR;
    }
    ZYMTRACE(m_oTrace, TRACE_DEBUG, "Signalling event STARTCONNECTING (Connect-Request)");
    m_poConnectThread->Wake();
    if (nTimeout == TCPIP_TIMEOUT_ASYNC)
    {
        if (bActive)
            ZYMTRACE(m_oTrace, TRACE_INFO,
                     "Asynchon. connection requested at TCP/IP-Address=" << sShown << ",Port=" << nPort);
        else
            ZYMTRACE(m_oTrace, TRACE_INFO, "Listening at TCP/IP-Address=" << sShown << ",Port=" << nPort);
        return TCPIP_OK;
    }
    return WaitForConnection(sShown, bActive, nTimeout);
}

int CZymTCPIPBase::WaitForConnection(const std::string& sAddress, bool bActive, int nTimeout)
{
    uint64_t nRequest = m_poConnectThread->GetRequest();
    bool bConnected;
    if (nTimeout < 0)
    {
        // Without a limit a failed attempt would be waited for in vain.
        std::vector<CZymEvent*> oSignals{&m_oConnectedSignal, &m_oDisconnectedSignal};
        bConnected = CZymEvent::WaitAny(oSignals, ZYM_INFINITE) == 0;
    }
    else
        bConnected = m_oConnectedSignal.Wait(WaitTime(nTimeout));
    if (!bConnected && nTimeout >= 0)
    {
        // Give the attempt up, unless it completed in the meantime.
        if (m_poConnectThread->AbandonRequest(nRequest, bConnected) == CConnectThread::REQUEST_ABANDONED && bActive)
            CloseSocket();
    }
    if (!bConnected)
    {
        ZYMTRACE(m_oTrace, TRACE_ERROR,
                 (nTimeout < 0 ? "Connect failed" : "Connect-Timeout")
                     << ", TCP/IP-Address=" << sAddress << ",Port=" << m_nPort << ",Active=" << (bActive ? 1 : 0)
                     << ",Timeout=" << nTimeout << ",socket=0x" << CHex(m_oSocket.GetNumber()));
        return nTimeout < 0 ? TCPIP_ERROR : TCPIP_TIMEOUT;
    }
    ZYMTRACE(m_oTrace, TRACE_INFO,
             "Connection established, TCP/IP-Address=" << sAddress << ",Port=" << m_nPort << ",Active="
                                                       << (bActive ? 1 : 0) << ",Timeout=" << nTimeout
                                                       << ",socket=0x" << CHex(m_oSocket.GetNumber()));
    return TCPIP_OK;
}

int CZymTCPIPBase::Disconnect(int nTimeout)
{
    int nExpected = TCPIP_STATE_CONNECTED;
    if (!m_nState.compare_exchange_strong(nExpected, TCPIP_STATE_DISCONNECTING))
    {
        ZYMTRACE(m_oTrace, TRACE_DEBUG2, "DisconnectReq failed: current state=" << GetStateText(nExpected));
        return TCPIP_NOT_ALLOWED;
    }
    CloseSocket();
    if (m_oDisconnectedSignal.Wait(WaitTime(nTimeout)))
    {
        nExpected = TCPIP_STATE_DISCONNECTING;
        m_nState.compare_exchange_strong(nExpected, TCPIP_STATE_DISCONNECTED);
    }
    return TCPIP_OK;
}

int CZymTCPIPBase::Send(const char* pData, int nLength, int)
{
    if (GetState() != TCPIP_STATE_CONNECTED)
        return TCPIP_NOT_ALLOWED;
    if (nLength < 0 || (!pData && nLength > 0))
        return TCPIP_ERROR;
    PSocketDescriptor pSocket = m_oSocket.Acquire();
    if (!pSocket)
        return TCPIP_NOT_ALLOWED;
    std::lock_guard<std::mutex> oLock(m_oSendLock);
    return SendAll(pSocket->Get(), pData, static_cast<size_t>(nLength)) == 0 ? TCPIP_OK : TCPIP_ERROR;
}

void CZymTCPIPBase::CloseSocket()
{
    m_oSocket.Close();
}

void CZymTCPIPBase::OnConnectionLost(const PSocketDescriptor& pSocket)
{
    m_oSocket.CloseIf(pSocket);
    OnConnectionChanged(false, -1);
}

int CZymTCPIPBase::GetState() const
{
    return m_nState.load();
}

std::string CZymTCPIPBase::GetStateText() const
{
    return GetStateText(GetState());
}

std::string CZymTCPIPBase::GetStateText(int nState)
{
    switch (nState)
    {
    case TCPIP_STATE_DISCONNECTED:
        return "disconnected";
    case TCPIP_STATE_CONNECTING:
        return "connecting";
    case TCPIP_STATE_CONNECTED:
        return "connected";
    case TCPIP_STATE_DISCONNECTING:
        return "disconnecting";
    case TCPIP_STATE_NOT_INITIALIZED:
        return "class not initialized";
    default:
        return "invalid value";
    }
}

void CZymTCPIPBase::SetLengthPrefix(int nPrefixSize, int nByteOrder)
{
    m_nPrefixSize = nPrefixSize;
    m_nByteOrder = nByteOrder;
}

int CZymTCPIPBase::GetLengthPrefixSize() const
{
    return m_nPrefixSize.load();
}

int CZymTCPIPBase::GetByteOrder() const
{
    return m_nByteOrder.load();
}

const std::string& CZymTCPIPBase::GetAddress() const
{
    return m_sAddress;
}

uint16_t CZymTCPIPBase::GetPort() const
{
    return m_nPort;
}

// ---------------------------------------------------------------------------
// Receiving: raw chunks, length-prefix framing and the blocking receives.

void CZymTCPIPBase::OnRawData(const char* pData, int nLength)
{
    if (nLength <= 0 || !pData)
        return;
    if (GetLengthPrefixSize() != 0)
    {
        OnFramedData(pData, nLength);
        return;
    }
    bool bCheck = true;
    {
        CZymMutexLock oLock(m_oReceiveLock);
        if (m_bDiscarding)
            return;
        m_sReceiveBuffer.append(pData, static_cast<size_t>(nLength));
        if (m_nReceiveMode == TCPIP_RECEIVE_TERMINATOR)
            bCheck = std::memchr(pData, static_cast<unsigned char>(m_sTerminator.back()), static_cast<size_t>(nLength));
        TrimIdleBuffer();
    }
    if (bCheck)
        CheckReceive();
    OnReceive(pData, nLength);
}

void CZymTCPIPBase::OnFramedData(const char* pData, int nLength)
{
    if (nLength <= 0 || !pData)
        return;
    int nPrefixSize = GetLengthPrefixSize();
    bool bFramed = nPrefixSize == 1 || nPrefixSize == 2 || nPrefixSize == 4;
    m_oReceiveLock.Lock(ZYM_INFINITE);
    if (m_bDiscarding)
    {
        m_oReceiveLock.Unlock();
        return;
    }
    m_sReceiveBuffer.append(pData, static_cast<size_t>(nLength));
    if (!bFramed)
    {
        // Unknown prefix size: handed on as received, and only the newest bytes kept.
        TrimIdleBuffer();
        m_oReceiveLock.Unlock();
        OnReceive(pData, nLength);
        return;
    }
    std::string sTelegram;
    while (CutTelegram(sTelegram))
    {
        m_oReceiveLock.Unlock();
        OnReceive(sTelegram.data(), static_cast<int>(sTelegram.size()));
        m_oReceiveLock.Lock(ZYM_INFINITE);
    }
    m_oReceiveLock.Unlock();
}

// Under the receive lock: the first whole telegram, prefix included. Lengths
// are computed in 64 bits; a prefix announcing more than the largest frame
// drops the connection.
bool CZymTCPIPBase::CutTelegram(std::string& sTelegram)
{
    size_t nPrefixSize = static_cast<size_t>(GetLengthPrefixSize());
    if (m_bDiscarding || m_sReceiveBuffer.size() < nPrefixSize)
        return false;
    bool bMsbFirst = GetByteOrder() == TCPIP_BYTEORDER_MSB_FIRST;
    uint64_t nLength = 0;
    for (size_t i = 0; i < nPrefixSize; ++i)
    {
        size_t nIndex = bMsbFirst ? i : nPrefixSize - 1 - i;
        nLength = (nLength << 8) | static_cast<unsigned char>(m_sReceiveBuffer[nIndex]);
    }
    uint64_t nTotal = nPrefixSize + nLength;
    if (nTotal > TCPIP_MAX_FRAME_SIZE)
    {
        DropBrokenStream(nLength);
        return false;
    }
    if (m_sReceiveBuffer.size() < nTotal)
        return false;
    sTelegram.assign(m_sReceiveBuffer, 0, static_cast<size_t>(nTotal));
    m_sReceiveBuffer.erase(0, static_cast<size_t>(nTotal));
    return true;
}

void CZymTCPIPBase::DropBrokenStream(uint64_t nLength)
{
    ZYMTRACE(m_oTrace, TRACE_ERROR,
             "Length prefix out of range, connection dropped: length=" << nLength << ", TCP/IP-Address=" << m_sAddress
                                                                      << ", Port=" << m_nPort);
    m_sReceiveBuffer.clear();
    m_bDiscarding = true;
    CloseSocket();
}

// Under the receive lock. A blocking receive in progress keeps every byte,
// also once its condition is met and until it has taken its part.
void CZymTCPIPBase::TrimIdleBuffer()
{
    if (!m_bReceiving && m_sReceiveBuffer.size() > TCPIP_MAX_IDLE_BUFFER)
        m_sReceiveBuffer.erase(0, m_sReceiveBuffer.size() - TCPIP_MAX_IDLE_BUFFER);
}

void CZymTCPIPBase::CheckReceive()
{
    CZymMutexLock oLock(m_oReceiveLock);
    if (m_nReceiveMode != TCPIP_RECEIVE_IDLE && IsConditionMet())
    {
        m_oReceiveCompleteSignal.Signal();
        m_nReceiveMode = TCPIP_RECEIVE_IDLE;
    }
}

// Under the receive lock. In the list mode the earliest-listed terminator
// found anywhere wins and becomes the terminator.
bool CZymTCPIPBase::IsConditionMet()
{
    switch (m_nReceiveMode)
    {
    case TCPIP_RECEIVE_COUNT:
        return m_sReceiveBuffer.size() >= m_nWantedCount;
    case TCPIP_RECEIVE_TERMINATOR:
        return m_sReceiveBuffer.find(m_sTerminator) != std::string::npos;
    case TCPIP_RECEIVE_ANY_TERMINATOR:
        for (const std::string& sTerminator : m_oTerminators)
        {
            if (m_sReceiveBuffer.find(sTerminator) != std::string::npos)
            {
                m_sTerminator = sTerminator;
                return true;
            }
        }
        return false;
    default:
        return false;
    }
}

int CZymTCPIPBase::ReceiveCount(unsigned int nCount, std::string& sOut, int nTimeout)
{
    {
        CZymMutexLock oLock(m_oReceiveLock);
        m_nWantedCount = nCount;
    }
    return ReceiveWait(TCPIP_RECEIVE_COUNT, sOut, nTimeout);
}

int CZymTCPIPBase::ReceiveUntil(const std::string& sTerminator, std::string& sOut, int nTimeout)
{
    sOut.clear();
    if (sTerminator.empty())
        return TCPIP_ERROR;
    {
        CZymMutexLock oLock(m_oReceiveLock);
        m_sTerminator = sTerminator;
    }
    return ReceiveWait(TCPIP_RECEIVE_TERMINATOR, sOut, nTimeout);
}

int CZymTCPIPBase::ReceiveUntilAny(const std::vector<std::string>& oTerminators, std::string& sOut, int nTimeout)
{
    sOut.clear();
    if (oTerminators.empty())
        return TCPIP_ERROR;
    for (const std::string& sTerminator : oTerminators)
    {
        if (sTerminator.empty())
            return TCPIP_ERROR;
    }
    {
        CZymMutexLock oLock(m_oReceiveLock);
        m_oTerminators = oTerminators;
    }
    return ReceiveWait(TCPIP_RECEIVE_ANY_TERMINATOR, sOut, nTimeout);
}

int CZymTCPIPBase::ReceiveWait(int nMode, std::string& sOut, int nTimeout)
{
    {
        CZymMutexLock oLock(m_oReceiveLock);
        m_oReceiveCompleteSignal.Reset();
        m_nReceiveMode = nMode;
        m_bReceiving = true;
    }
    CheckReceive();
    bool bMet = m_oReceiveCompleteSignal.Wait(WaitTime(nTimeout));
    CZymMutexLock oLock(m_oReceiveLock);
    m_bReceiving = false;
    // Met just after the time ran out: the data is there, take it.
    if (!bMet && m_nReceiveMode == TCPIP_RECEIVE_IDLE)
        bMet = m_oReceiveCompleteSignal.Wait(0);
    if (bMet)
    {
        TakeReceived(nMode, sOut);
        return TCPIP_OK;
    }
    m_nReceiveMode = TCPIP_RECEIVE_IDLE;
    sOut.swap(m_sReceiveBuffer);
    m_sReceiveBuffer.clear();
    return TCPIP_TIMEOUT;
}

// Under the receive lock, once the condition of nMode was met.
void CZymTCPIPBase::TakeReceived(int nMode, std::string& sOut)
{
    size_t nTake = m_nWantedCount;
    if (nMode != TCPIP_RECEIVE_COUNT)
        nTake = m_sReceiveBuffer.find(m_sTerminator) + m_sTerminator.size();
    sOut.assign(m_sReceiveBuffer, 0, nTake);
    m_sReceiveBuffer.erase(0, nTake);
}
