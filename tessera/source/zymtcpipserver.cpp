/*
 * Keeps a fixed vector of slots, and each slot owns at most one connection. CreateConnection makes
 * that connection on first use, giving it the next id from m_nNextId. Replenish starts listening
 * on idle slots until the number listening reaches the reserve. Each connection reports its state
 * changes on its own thread through OnConnectionState, which moves the slot to connected or back
 * to idle and then calls Replenish again. All slot data is read and changed under m_oMutex.
 * Shutdown sets the atomic flag, so later callbacks change nothing, and closes the connections
 * outside the mutex; the destructor then moves them out under the mutex and destroys them after
 * releasing it.
 */
#include "zymtcpipserver.h"

#include <algorithm>

CZymTCPIPServerConnection::CZymTCPIPServerConnection(CZymTCPIPServer* pServer, int nId)
    : m_pServer(pServer), m_nId(nId)
{
}

CZymTCPIPServerConnection::~CZymTCPIPServerConnection()
{
    // Stops the connection's threads before its members go, so no receive or state callback can
    // run on a partly destroyed object.
    DisconnectAndJoin();
}

void CZymTCPIPServerConnection::OnReceive(const char*, int)
{
}

void CZymTCPIPServerConnection::OnConnectionChanged(bool bConnected, int nSocket)
{
    CZymTCPIPBase::OnConnectionChanged(bConnected, nSocket);
    // Reported after the base class has handled the change; the pool may then call Replenish,
    // which can start listening on other slots from this connection's thread.
    m_pServer->OnConnectionState(m_nId, bConnected);
}

bool CZymTCPIPServerConnection::StartListening(const std::string& sAddress, uint16_t nPort)
{
    // Success only means listening was set up; a partner connecting is reported later through
    // OnConnectionChanged.
    if (Listen(sAddress.c_str(), nPort, TCPIP_TIMEOUT_ASYNC) == TCPIP_OK)
        return true;
    ZYMTRACE(m_oTrace, TRACE_ERROR,
             "Listening failed, connection " << m_nId << " stays idle: TCP/IP-Address=" << sAddress
                                             << ",Port=" << nPort);
    return false;
}

void CZymTCPIPServerConnection::Close()
{
    DisconnectAndJoin();
}

CZymTCPIPServer::CZymTCPIPServer(int nMaxConnections, int nReserveConnections, const std::string& sAddress,
                                 uint16_t nPort)
    : m_nMaxConnections(std::max(nMaxConnections, 0)), m_nReserveConnections(std::max(nReserveConnections, 0)),
      m_sAddress(sAddress), m_nPort(nPort), m_oSlots(static_cast<size_t>(m_nMaxConnections)), m_nNextId(0),
      m_bShutdown(false)
{
    // CSlot's state has no initializer, so each slot is set idle here; its connection stays null
    // until Replenish first brings the slot into listening.
    for (CSlot& oSlot : m_oSlots)
        oSlot.m_nState = SLOT_IDLE;
}

CZymTCPIPServer::~CZymTCPIPServer()
{
    // Stops every connection first, so no connection thread still runs when the owning pointers
    // are destroyed below.
    Shutdown();
    std::vector<std::unique_ptr<CZymTCPIPServerConnection>> oConnections;
    {
        CZymMutexLock oLock(m_oMutex);
        for (CSlot& oSlot : m_oSlots)
            oConnections.push_back(std::move(oSlot.m_poConnection));
    }
    // Deleted here, outside the mutex.
}

void CZymTCPIPServer::Shutdown()
{
    m_bShutdown = true;
    std::vector<CZymTCPIPServerConnection*> oConnections;
    {
        CZymMutexLock oLock(m_oMutex);
        for (CSlot& oSlot : m_oSlots)
            if (oSlot.m_poConnection)
                oConnections.push_back(oSlot.m_poConnection.get());
    }
    // A connection's threads may be waiting for the pool's mutex right now:
    // it is not held while they are joined.
    for (CZymTCPIPServerConnection* pConnection : oConnections)
        pConnection->Close();
}

void CZymTCPIPServer::Replenish()
{
    CZymMutexLock oLock(m_oMutex);
    if (m_bShutdown)
        return;
    int nIdle = 0;
    int nListening = 0;
    for (const CSlot& oSlot : m_oSlots)
    {
        nIdle += oSlot.m_nState == SLOT_IDLE ? 1 : 0;
        nListening += oSlot.m_nState == SLOT_LISTENING ? 1 : 0;
    }
    // Example: a reserve of 3 with one slot listening and five idle gives n = 2; with four
    // listening n is negative and nothing starts. Connected slots count toward neither figure, so
    // each new partner makes room for another listener.
    int n = std::min(m_nReserveConnections - nListening, nIdle);
    for (CSlot& oSlot : m_oSlots)
    {
        if (n <= 0)
            break;
        if (oSlot.m_nState != SLOT_IDLE)
            continue;
        BringIntoListening(oSlot);
        --n;
    }
}

// Under the mutex. A slot whose listening cannot be set up stays idle, so a
// later Replenish tries it again instead of counting it as listening for ever.
void CZymTCPIPServer::BringIntoListening(CSlot& oSlot)
{
    // A connection stays with its slot once made, keeping its id; reuse first disconnects it,
    // waiting REUSE_DISCONNECT_MS.
    if (oSlot.m_poConnection)
        oSlot.m_poConnection->Disconnect(REUSE_DISCONNECT_MS);
    else
        oSlot.m_poConnection.reset(CreateConnection(m_nNextId++));
    oSlot.m_nState = SLOT_LISTENING;
    if (!oSlot.m_poConnection || !oSlot.m_poConnection->StartListening(m_sAddress, m_nPort))
        oSlot.m_nState = SLOT_IDLE;
}

void CZymTCPIPServer::OnConnectionState(int nId, bool bConnected)
{
    // Checked before taking the mutex, so callbacks from connections that Shutdown is closing
    // leave the slots unchanged and do not replenish.
    if (m_bShutdown)
        return;
    {
        CZymMutexLock oLock(m_oMutex);
        int nIndex = FindSlot(nId);
        // An id that no slot holds is ignored.
        if (nIndex < 0)
            return;
        CSlot& oSlot = m_oSlots[static_cast<size_t>(nIndex)];
        // A connect marks the slot busy; a disconnect returns it to idle, so the following
        // Replenish may bring it into listening again.
        if (bConnected)
            oSlot.m_nState = SLOT_CONNECTED;
        else if (oSlot.m_nState != SLOT_IDLE)
            oSlot.m_nState = SLOT_IDLE;
    }
    // Called after the lock is released, since Replenish takes the mutex itself.
    Replenish();
}

CZymTCPIPServerConnection* CZymTCPIPServer::GetConnection(int nIndex)
{
    CZymMutexLock oLock(m_oMutex);
    if (nIndex < 0 || nIndex >= static_cast<int>(m_oSlots.size()))
        return nullptr;
    // The slot keeps ownership; the pointer lasts until the pool's destructor empties the slots.
    return m_oSlots[static_cast<size_t>(nIndex)].m_poConnection.get();
}

int CZymTCPIPServer::GetSlotState(int nIndex)
{
    CZymMutexLock oLock(m_oMutex);
    if (nIndex < 0 || nIndex >= static_cast<int>(m_oSlots.size()))
        return SLOT_IDLE;
    return m_oSlots[static_cast<size_t>(nIndex)].m_nState;
}

int CZymTCPIPServer::FindSlot(int nId) const
{
    for (size_t i = 0; i < m_oSlots.size(); ++i)
        if (m_oSlots[i].m_poConnection && m_oSlots[i].m_poConnection->GetId() == nId)
            return static_cast<int>(i);
    return -1;
}
