/*
 * Builds and serves the pool of trace monitor connections on top of the TCP/IP server. Each
 * connection it creates is bound to the trace server. When a monitor leaves, its session is reset
 * under the pool's mutex and the trace server then recomputes the masks of the ids it had
 * subscribed. Broadcast and the mask queries walk the slots under that same mutex, so a reset and
 * the queueing of an entry never overlap on one connection.
 */
#include "zymtraceservercontainer.h"

#include <vector>

#include "zymtraceserver.h"

CZymTraceServerContainer::CZymTraceServerContainer(int nMaxConnections, int nReserveConnections,
                                                   const std::string& sAddress, uint16_t nPort,
                                                   CZymTraceServer* pTraceServer)
    : CZymTCPIPServer(nMaxConnections, nReserveConnections, sAddress, nPort), m_pTraceServer(pTraceServer)
{
    Replenish();
}

CZymTraceServerContainer::~CZymTraceServerContainer()
{
    Shutdown();
}

CZymTCPIPServerConnection* CZymTraceServerContainer::CreateConnection(int nId)
{
    // The name carries the slot id, so connection 3 is named "poNewCon3".
    CZymTraceServerConnection* pConnection = new CZymTraceServerConnection(this, nId, m_pTraceServer);
    pConnection->SetName(("poNewCon" + std::to_string(nId)).c_str());
    return pConnection;
}

void CZymTraceServerContainer::OnConnectionState(int nId, bool bConnected)
{
    // Once the pool shuts down, neither sessions are reset nor masks recomputed.
    if (IsShuttingDown())
        return;
    std::vector<int> oIds;
    // Only a disconnect ends a session, and the ids it had subscribed are collected here while the
    // pool's mutex is held; a negative FindSlot result means no slot, so there is nothing to
    // reset.
    if (!bConnected)
    {
        CZymMutexLock oLock(m_oMutex);
        int nIndex = FindSlot(nId);
        if (nIndex >= 0)
            ConnectionOf(m_oSlots[static_cast<size_t>(nIndex)])->ResetSession(&oIds);
    }
    // This runs after the inner block has released the mutex. The reset has already emptied this
    // connection's subscriptions, so the masks recomputed below leave it out.
    CZymTCPIPServer::OnConnectionState(nId, bConnected);
    // The masks no longer include what the closed connection wanted.
    for (int nSourceId : oIds)
    {
        // Shutdown is checked again for each id, because it may begin while the loop runs.
        if (IsShuttingDown())
            return;
        m_pTraceServer->UpdateMonitorMask(nSourceId, true);
    }
}

// Queueing never waits for a monitor, so the pass holds the pool's mutex:
// the pool deletes a connection only after taking it from its slot under it.
void CZymTraceServerContainer::Broadcast(const CZymTraceEntry& oEntry, const std::string& sSourceName)
{
    if (IsShuttingDown())
        return;
    // The class name is worked out once, outside the lock: "theApp/CZymBaseApplication" gives
    // "CZymBaseApplication".
    const std::string sClassName = TraceClassName(sSourceName);
    CZymMutexLock oLock(m_oMutex);
    // Every slot that holds a connection is offered the entry; SendEntry itself decides whether
    // that monitor is started and wants it.
    for (const CSlot& oSlot : m_oSlots)
        if (oSlot.m_poConnection)
            ConnectionOf(oSlot)->SendEntry(oEntry, sClassName);
}

int CZymTraceServerContainer::GetMaskForId(int nSourceId)
{
    // The id subscriptions of the connected monitors are ORed together. The lock is released
    // before GetMaskForName, which takes the same mutex again.
    int nMask = 0;
    {
        CZymMutexLock oLock(m_oMutex);
        for (const CSlot& oSlot : m_oSlots)
            if (oSlot.m_nState == SLOT_CONNECTED && oSlot.m_poConnection)
                nMask |= ConnectionOf(oSlot)->GetIdMask(nSourceId);
    }
    // For example, one monitor with 0x1 for this id and another with 0x4 under "*" give 0x5.
    return nMask | GetMaskForName(TraceClassName(m_pTraceServer->GetSourceName(nSourceId)));
}

int CZymTraceServerContainer::GetMaskForName(const std::string& sClassName)
{
    int nMask = 0;
    CZymMutexLock oLock(m_oMutex);
    for (const CSlot& oSlot : m_oSlots)
    {
        if (oSlot.m_nState != SLOT_CONNECTED || !oSlot.m_poConnection)
            continue;
        // Each connection's map is a copy. The exact class name wins over "*", so an exact entry
        // of 0 hides that monitor's "*" mask.
        std::map<std::string, int> oMasks = ConnectionOf(oSlot)->GetNameMasks();
        std::map<std::string, int>::const_iterator it = oMasks.find(sClassName);
        if (it == oMasks.end())
            it = oMasks.find("*");
        if (it != oMasks.end())
            nMask |= it->second;
    }
    return nMask;
}

CZymTraceServerConnection* CZymTraceServerContainer::GetConnectionAt(int nIndex)
{
    // A null result from GetConnection stays null through the cast.
    return static_cast<CZymTraceServerConnection*>(GetConnection(nIndex));
}

// Every connection of this pool is made by CreateConnection above.
CZymTraceServerConnection* CZymTraceServerContainer::ConnectionOf(const CSlot& oSlot) const
{
    return static_cast<CZymTraceServerConnection*>(oSlot.m_poConnection.get());
}
