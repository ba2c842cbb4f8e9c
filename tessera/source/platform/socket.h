// IPv4 stream sockets in place of the original platform's socket library.
// Start-up and clean-up have nothing to do here; closesocket is close and the
// last socket error is errno. Where this platform behaves differently the
// calls below make up for it: sends never raise SIGPIPE and go out whole,
// interrupted calls are retried, descriptors are close-on-exec, waits use
// poll, a connect runs non-blocking so its caller can give up, names are
// looked up with the thread-safe getaddrinfo. A descriptor shared between
// threads is closed by whoever lets go of it last, after a shutdown that wakes
// every thread still waiting on it (closing alone wakes nobody here, and the
// number would be handed out again at once).
#ifndef PLATFORM_SOCKET_H
#define PLATFORM_SOCKET_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <string>

// The socket library needs no start; 0 is the original's success value.
int StartSocketLibrary();
void CleanupSocketLibrary();
int GetLastSocketError();

// New IPv4 stream socket (close-on-exec), -1 on failure.
int CreateStreamSocket();
// closesocket: 0 or -1.
int CloseSocketHandle(int nSocket);
int SetSocketOption(int nSocket, int nLevel, int nName, int nValue);
int SetSocketNonBlocking(int nSocket, bool bNonBlocking);
int BindSocket(int nSocket, const sockaddr_in& oAddress);
int ListenOnSocket(int nSocket, int nBacklog);

// Sends until every byte is out: 0, or -1 when the connection failed.
int SendAll(int nSocket, const char* pData, size_t nLength);
// One receive: bytes received, 0 at the partner's close, -1 on failure.
int ReceiveSome(int nSocket, char* pBuffer, size_t nLength);
// Waits for the events on one socket: >0 ready (pnEvents gets what came),
// 0 time-out, -1 failure. nMilliseconds < 0 waits without limit.
int PollSocket(int nSocket, short nEvents, int nMilliseconds, short* pnEvents);

// Non-blocking connect: 0 connected, 1 in progress (wait for writability,
// then FinishConnect), -1 failed.
int StartConnect(int nSocket, const sockaddr_in& oAddress);
// Outcome of a connect in progress; puts the socket back into blocking mode.
// 0 connected, -1 failed (the last error holds why).
int FinishConnect(int nSocket);
// Accepted socket (blocking, close-on-exec) or -1.
int AcceptConnection(int nListenSocket);

// Address text to IPv4 address.
bool ParseDottedAddress(const char* pszText, in_addr& oAddress);
bool LookupHostAddress(const char* pszName, in_addr& oAddress);
bool GetOwnHostName(std::string& sName);

// Owns one descriptor and closes it when destroyed.
class CSocketDescriptor
{
public:
    explicit CSocketDescriptor(int nSocket);
    ~CSocketDescriptor();

    int Get() const { return m_nSocket; }
    // Gives the descriptor up without closing it.
    int Release();
    // Ends both directions, which wakes every thread waiting on it.
    void Shutdown() const;

private:
    CSocketDescriptor(const CSocketDescriptor&) = delete;
    CSocketDescriptor& operator=(const CSocketDescriptor&) = delete;

    int m_nSocket;
};

typedef std::shared_ptr<CSocketDescriptor> PSocketDescriptor;

// The one socket of a connection, used by several threads. Users hold a
// reference while they work on it; Close detaches and shuts it down, and the
// last reference closes the number.
class CSharedSocket
{
public:
    CSharedSocket();
    ~CSharedSocket();

    // Takes over the descriptor (closing any previous one) and returns it.
    PSocketDescriptor Attach(int nSocket);
    // The current descriptor, or null.
    PSocketDescriptor Acquire() const;
    // Descriptor number for traces and reports, -1 when none.
    int GetNumber() const;
    bool IsOpen() const;
    // True when there was one to close.
    bool Close();
    // Closes only when the given descriptor is still the current one.
    bool CloseIf(const PSocketDescriptor& pSocket);

private:
    CSharedSocket(const CSharedSocket&) = delete;
    CSharedSocket& operator=(const CSharedSocket&) = delete;

    PSocketDescriptor Detach();

    mutable std::mutex m_oLock;
    PSocketDescriptor m_pSocket;
};

#endif
