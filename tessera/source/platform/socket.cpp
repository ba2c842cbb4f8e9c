// IPv4 stream sockets over POSIX, standing in for the original platform's
// socket library (see socket.h for what differs and how it is made up for).
#include "platform/socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

int StartSocketLibrary()
{
    return 0;
}

void CleanupSocketLibrary()
{
}

int GetLastSocketError()
{
    // errno is per thread and is overwritten by the next failing call, so this must be read right
    // after the failure.
    return errno;
}

int CreateStreamSocket()
{
    // Close-on-exec is set at creation, so a concurrent fork and exec cannot inherit the socket in
    // between.
    return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

int CloseSocketHandle(int nSocket)
{
    // close is not retried on EINTR: the number is released either way.
    return close(nSocket);
}

int SetSocketOption(int nSocket, int nLevel, int nName, int nValue)
{
    // The value always goes in as an int, so options taking another type, such as SO_SNDTIMEO,
    // cannot be set through here.
    return setsockopt(nSocket, nLevel, nName, &nValue, sizeof(nValue));
}

int SetSocketNonBlocking(int nSocket, bool bNonBlocking)
{
    int nFlags = fcntl(nSocket, F_GETFL, 0);
    if (nFlags < 0)
        return -1;
    // Read, modify and write back, so the socket's other status flags stay as they were.
    nFlags = bNonBlocking ? (nFlags | O_NONBLOCK) : (nFlags & ~O_NONBLOCK);
    return fcntl(nSocket, F_SETFL, nFlags);
}

int BindSocket(int nSocket, const sockaddr_in& oAddress)
{
    return bind(nSocket, reinterpret_cast<const sockaddr*>(&oAddress), sizeof(oAddress));
}

int ListenOnSocket(int nSocket, int nBacklog)
{
    return listen(nSocket, nBacklog);
}

int SendAll(int nSocket, const char* pData, size_t nLength)
{
    while (nLength > 0)
    {
        // MSG_NOSIGNAL makes a closed peer give EPIPE instead of SIGPIPE. A partial send only
        // moves the pointer on. A send time-out returns -1 after some bytes may already have gone
        // out.
        ssize_t nSent = send(nSocket, pData, nLength, MSG_NOSIGNAL);
        if (nSent < 0)
        {
            if (errno == EINTR)
                continue;
            return -1;
        }
        pData += nSent;
        nLength -= static_cast<size_t>(nSent);
    }
    return 0;
}

int ReceiveSome(int nSocket, char* pBuffer, size_t nLength)
{
    for (;;)
    {
        ssize_t nReceived = recv(nSocket, pBuffer, nLength, 0);
        // Only EINTR is retried; 0 means orderly close and -1 leaves errno set.
        if (nReceived >= 0 || errno != EINTR)
            return static_cast<int>(nReceived);
    }
}

int PollSocket(int nSocket, short nEvents, int nMilliseconds, short* pnEvents)
{
    pollfd oPoll;
    oPoll.fd = nSocket;
    oPoll.events = nEvents;
    oPoll.revents = 0;
    int nResult;
    do
        nResult = poll(&oPoll, 1, nMilliseconds < 0 ? -1 : nMilliseconds);
    while (nResult < 0 && errno == EINTR);
    // revents is copied even on time-out, when it is 0, or on failure.
    if (pnEvents)
        *pnEvents = oPoll.revents;
    return nResult;
}

int StartConnect(int nSocket, const sockaddr_in& oAddress)
{
    // Non-blocking, so connect returns at once instead of waiting for the handshake.
    if (SetSocketNonBlocking(nSocket, true) != 0)
        return -1;
    int nResult = connect(nSocket, reinterpret_cast<const sockaddr*>(&oAddress), sizeof(oAddress));
    if (nResult == 0)
        return SetSocketNonBlocking(nSocket, false) == 0 ? 0 : -1;
    // An interrupted connect goes on in the background, like one in progress.
    if (errno == EINPROGRESS || errno == EINTR)
        return 1;
    // errno is saved because fcntl inside SetSocketNonBlocking may overwrite it.
    int nError = errno;
    SetSocketNonBlocking(nSocket, false);
    errno = nError;
    return -1;
}

int FinishConnect(int nSocket)
{
    int nError = 0;
    socklen_t nSize = sizeof(nError);
    // SO_ERROR holds the pending connect result; if getsockopt itself fails, its own errno is
    // reported.
    if (getsockopt(nSocket, SOL_SOCKET, SO_ERROR, &nError, &nSize) != 0)
        nError = errno;
    // Blocking mode is restored on both outcomes, before errno is set, so fcntl cannot overwrite
    // the error.
    SetSocketNonBlocking(nSocket, false);
    if (nError != 0)
    {
        errno = nError;
        return -1;
    }
    return 0;
}

int AcceptConnection(int nListenSocket)
{
    for (;;)
    {
        // On Linux the accepted socket does not inherit O_NONBLOCK from the listener, so it starts
        // blocking.
        int nSocket = accept4(nListenSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (nSocket >= 0 || errno != EINTR)
            return nSocket;
    }
}

bool ParseDottedAddress(const char* pszText, in_addr& oAddress)
{
    // inet_aton tells a bad text from 255.255.255.255, which inet_addr does not.
    return pszText && inet_aton(pszText, &oAddress) != 0;
}

bool LookupHostAddress(const char* pszName, in_addr& oAddress)
{
    if (!pszName || !*pszName)
        return false;
    addrinfo oHints;
    std::memset(&oHints, 0, sizeof(oHints));
    oHints.ai_family = AF_INET;
    oHints.ai_socktype = SOCK_STREAM;
    addrinfo* pResult = nullptr;
    if (getaddrinfo(pszName, nullptr, &oHints, &pResult) != 0 || !pResult)
        return false;
    // Only the first result is used; the AF_INET hint makes the address a sockaddr_in, copied out
    // before the list is freed.
    oAddress = reinterpret_cast<const sockaddr_in*>(pResult->ai_addr)->sin_addr;
    freeaddrinfo(pResult);
    return true;
}

bool GetOwnHostName(std::string& sName)
{
    char szName[256];
    if (gethostname(szName, sizeof(szName)) != 0)
        return false;
    // gethostname need not terminate a cut-off name, so the last byte is forced to NUL.
    szName[sizeof(szName) - 1] = '\0';
    sName = szName;
    return true;
}

CSocketDescriptor::CSocketDescriptor(int nSocket) : m_nSocket(nSocket)
{
}

CSocketDescriptor::~CSocketDescriptor()
{
    if (m_nSocket >= 0)
        CloseSocketHandle(m_nSocket);
}

int CSocketDescriptor::Release()
{
    int nSocket = m_nSocket;
    // After Release the destructor closes nothing, and the caller owns the number.
    m_nSocket = -1;
    return nSocket;
}

void CSocketDescriptor::Shutdown() const
{
    if (m_nSocket >= 0)
        shutdown(m_nSocket, SHUT_RDWR);
}

CSharedSocket::CSharedSocket()
{
}

CSharedSocket::~CSharedSocket()
{
    Close();
}

PSocketDescriptor CSharedSocket::Attach(int nSocket)
{
    // The old descriptor is shut down outside the lock; its number closes when the last thread
    // holding it lets go.
    PSocketDescriptor pNew = std::make_shared<CSocketDescriptor>(nSocket);
    PSocketDescriptor pOld;
    {
        std::lock_guard<std::mutex> oLock(m_oLock);
        pOld.swap(m_pSocket);
        m_pSocket = pNew;
    }
    if (pOld)
        pOld->Shutdown();
    return pNew;
}

PSocketDescriptor CSharedSocket::Acquire() const
{
    std::lock_guard<std::mutex> oLock(m_oLock);
    // A copy of the shared pointer keeps the number open, even across a Close by another thread.
    return m_pSocket;
}

int CSharedSocket::GetNumber() const
{
    std::lock_guard<std::mutex> oLock(m_oLock);
    // Only for display: once the lock is released, the number may be closed and reused.
    return m_pSocket ? m_pSocket->Get() : -1;
}

bool CSharedSocket::IsOpen() const
{
    std::lock_guard<std::mutex> oLock(m_oLock);
    return static_cast<bool>(m_pSocket);
}

bool CSharedSocket::Close()
{
    PSocketDescriptor pOld = Detach();
    if (!pOld)
        return false;
    // Shut down outside the lock; pOld leaving scope closes the number unless another thread still
    // holds it.
    pOld->Shutdown();
    return true;
}

bool CSharedSocket::CloseIf(const PSocketDescriptor& pSocket)
{
    PSocketDescriptor pOld;
    {
        std::lock_guard<std::mutex> oLock(m_oLock);
        // A descriptor already replaced by Attach or Close is left alone, so a thread failing on
        // an old socket cannot close its successor.
        if (!pSocket || m_pSocket != pSocket)
            return false;
        pOld.swap(m_pSocket);
    }
    pOld->Shutdown();
    return true;
}

PSocketDescriptor CSharedSocket::Detach()
{
    std::lock_guard<std::mutex> oLock(m_oLock);
    PSocketDescriptor pOld;
    pOld.swap(m_pSocket);
    return pOld;
}
