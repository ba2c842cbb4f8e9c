// TCP connection over IPv4: one object is one end of one connection, made
// actively (Connect) or passively (Listen on a listening socket that all
// passive objects of the process with the same address text and port share).
// A connect thread carries out each request, a read thread receives while
// connected and hands every chunk to OnRawData; with a length prefix set the
// stream is cut into whole telegrams for OnReceive.
//
// Callbacks (OnReceive, OnConnectionChanged) run on the object's own threads;
// the socket number that OnConnectionChanged(true, ...) gets stays open for the
// length of the call (the one that OnConnectionChanged(false, ...) gets is for
// reports only).
// A derived class that overrides them must call DisconnectAndJoin first in its
// own destructor, so that no callback reaches a half-destroyed object.
#ifndef ZYMTCPIPBASE_H
#define ZYMTCPIPBASE_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/socket.h"
#include "zymmutex.h"
#include "zymthread.h"
#include "zymtrace.h"

// Results of the requests.
enum
{
    TCPIP_OK = 1,
    TCPIP_ERROR = 2,
    TCPIP_TIMEOUT = 4,
    TCPIP_NOT_ALLOWED = 5,
    TCPIP_NOT_INITIALIZED = 6
};

// Connection states.
enum
{
    TCPIP_STATE_DISCONNECTED = 1,
    TCPIP_STATE_CONNECTING = 2,
    TCPIP_STATE_CONNECTED = 3,
    TCPIP_STATE_DISCONNECTING = 4,
    TCPIP_STATE_NOT_INITIALIZED = 5
};

// Modes of the blocking receives.
enum
{
    TCPIP_RECEIVE_IDLE = 1,
    TCPIP_RECEIVE_COUNT = 2,
    TCPIP_RECEIVE_TERMINATOR = 3,
    TCPIP_RECEIVE_ANY_TERMINATOR = 4
};

// Time-out values of OpenConnection, Connect and Listen.
const int TCPIP_TIMEOUT_ASYNC = -2;
const int TCPIP_TIMEOUT_INFINITE = -1;

// Byte order of a length prefix: most significant byte first; any other value
// means least significant byte first.
const int TCPIP_BYTEORDER_MSB_FIRST = 2;

// A length prefix announcing more than this is taken as a broken stream: the
// connection is dropped instead of buffering without bound.
const uint64_t TCPIP_MAX_FRAME_SIZE = 16u * 1024u * 1024u;
// Raw bytes kept while no blocking receive waits (the newest ones).
const size_t TCPIP_MAX_IDLE_BUFFER = 64u * 1024u;

// Number of live objects that started or joined the socket library.
extern std::atomic<int> g_nTCPIPInstances;

class CZymTCPIPBase
{
public:
    class CReadThread;
    class CConnectThread;

    CZymTCPIPBase();
    virtual void SetName(const char* pszName);
    virtual ~CZymTCPIPBase();
    // Called with the receive lock released: may Send or read the state.
    virtual void OnReceive(const char* pData, int nLength);
    virtual void OnConnectionChanged(bool bConnected, int nSocket);

    // nTimeout: milliseconds (the request is given up when they pass:
    // TCPIP_TIMEOUT), TCPIP_TIMEOUT_ASYNC (the outcome comes through
    // OnConnectionChanged only) or TCPIP_TIMEOUT_INFINITE (a failed attempt
    // ends the wait with TCPIP_ERROR). Connecting needs an address; listening
    // without one uses the host's own.
    int OpenConnection(const char* pszAddress, uint16_t nPort, bool bActive, int nTimeout);
    int Connect(const char* pszAddress, uint16_t nPort, int nTimeout);
    int Listen(const char* pszAddress, uint16_t nPort, int nTimeout);
    int Disconnect(int nTimeout);
    // Sends every byte or fails; the time-out has no effect.
    int Send(const char* pData, int nLength, int nTimeout);

    // Blocking receives of raw mode: TCPIP_OK or TCPIP_TIMEOUT (then sOut
    // holds whatever was buffered); an empty terminator is TCPIP_ERROR.
    int ReceiveCount(unsigned int nCount, std::string& sOut, int nTimeout);
    int ReceiveUntil(const std::string& sTerminator, std::string& sOut, int nTimeout);
    int ReceiveUntilAny(const std::vector<std::string>& oTerminators, std::string& sOut, int nTimeout);

    int GetState() const;
    std::string GetStateText() const;
    static std::string GetStateText(int nState);
    void SetLengthPrefix(int nPrefixSize, int nByteOrder);
    int GetLengthPrefixSize() const;
    int GetByteOrder() const;
    const std::string& GetAddress() const;
    uint16_t GetPort() const;

    void CloseSocket();
    void OnRawData(const char* pData, int nLength);
    void OnFramedData(const char* pData, int nLength);
    void CheckReceive();

protected:
    // Disconnects (or closes the socket) and stops and joins both threads;
    // afterwards no callback runs and every request is refused. Derived
    // destructors call it first; calling it again does nothing.
    void DisconnectAndJoin();

    CZymTrace m_oTrace;

private:
    friend class CReadThread;
    friend class CConnectThread;

    CZymTCPIPBase(const CZymTCPIPBase&) = delete;
    CZymTCPIPBase& operator=(const CZymTCPIPBase&) = delete;

    int WaitForConnection(const std::string& sAddress, bool bActive, int nTimeout);
    int ReceiveWait(int nMode, std::string& sOut, int nTimeout);
    void TakeReceived(int nMode, std::string& sOut);
    bool IsConditionMet();
    bool CutTelegram(std::string& sTelegram);
    void TrimIdleBuffer();
    void DropBrokenStream(uint64_t nLength);
    // The read thread's end of a connection: closes the descriptor it served
    // (never a later one) and reports the loss.
    void OnConnectionLost(const PSocketDescriptor& pSocket);
    // Called once the connected callback has returned: only then do waiters
    // and the read thread go on, so that no loss can be reported before it.
    void OnConnectionReported();

    CReadThread* m_poReadThread;
    CConnectThread* m_poConnectThread;
    std::atomic<int> m_nState;
    CSharedSocket m_oSocket;
    std::string m_sReceiveBuffer;
    CZymMutex m_oReceiveLock;
    CZymEvent m_oDisconnectedSignal;
    CZymEvent m_oConnectedSignal;
    CZymEvent m_oReceiveCompleteSignal;
    unsigned int m_nWantedCount;
    std::string m_sTerminator;
    std::vector<std::string> m_oTerminators;
    std::atomic<int> m_nByteOrder;
    std::atomic<int> m_nPrefixSize;
    int m_nReceiveMode;
    uint16_t m_nPort;
    std::string m_sAddress;
    // Set when a broken length prefix dropped the connection: the rest of
    // that stream is ignored.
    bool m_bDiscarding;
    // A blocking receive is under way (the idle cap must not cut its bytes).
    bool m_bReceiving;
    // Keeps the bytes of concurrent sends apart.
    std::mutex m_oSendLock;
    bool m_bCounted;
    std::atomic<bool> m_bJoined;
    std::atomic<bool> m_bConnectionReported;
};

// One shared listening socket per address text and port.
struct CZymServerSocket
{
    std::string m_sAddress;
    uint16_t m_nPort;
    int m_nSocket;
    int m_nReferences;
};

// Process-wide, built on first use and never destroyed.
std::vector<CZymServerSocket>& ServerSocketTable();
CZymMutex& ServerSocketMutex();
CZymMutex& AcceptMutex();
#define g_oServerSocketTable ServerSocketTable()
#define g_oServerSocketMutex ServerSocketMutex()
#define g_oAcceptMutex AcceptMutex()

// Address text (a name, or a dotted address when it begins with a digit; none
// or empty: the host's own name) and port to a socket address. False when the
// text neither resolves nor parses.
bool ResolveAddress(const char* pszAddress, uint16_t nPort, sockaddr_in& oAddress);
// Takes a reference on the listening socket for (address text, port), making
// it when needed; -1 when it cannot be made.
int GetServerSocket(const std::string& sAddress, uint16_t nPort, const sockaddr_in& oAddress);
void ReleaseServerSocket(int nSocket);

#endif
