// The pool of trace monitor connections. The trace server creates it with
// its [Monitor] settings, hands it every entry (Broadcast) and asks it which
// levels the connected monitors want for a source (GetMaskForId,
// GetMaskForName). With no connections allowed (max or reserve 0) nothing
// listens and Broadcast does nothing.
//
// Broadcast only queues the entry on each started connection; each
// connection's own thread sends it and waits for the acknowledgement, so
// neither the trace worker nor connection changes and mask queries wait for a
// monitor. Connections are deleted only at the pool's end.
#ifndef ZYMTRACESERVERCONTAINER_H
#define ZYMTRACESERVERCONTAINER_H

#include <cstdint>
#include <map>
#include <string>

#include "zymtcpipserver.h"
#include "zymtraceserverconnection.h"

class CZymTraceEntry;
class CZymTraceServer;

class CZymTraceServerContainer : public CZymTCPIPServer
{
public:
    CZymTraceServerContainer(int nMaxConnections, int nReserveConnections, const std::string& sAddress,
                             uint16_t nPort, CZymTraceServer* pTraceServer);
    ~CZymTraceServerContainer() override;
    // A new monitor connection; the pool sets it listening.
    CZymTCPIPServerConnection* CreateConnection(int nId) override;
    void OnConnectionState(int nId, bool bConnected) override;

    // The source name is the trace server's for the entry's source id.
    void Broadcast(const CZymTraceEntry& oEntry, const std::string& sSourceName);
    int GetMaskForId(int nSourceId);
    int GetMaskForName(const std::string& sClassName);
    // None outside the slots or for a slot without a connection.
    CZymTraceServerConnection* GetConnectionAt(int nIndex);

private:
    CZymTraceServerConnection* ConnectionOf(const CSlot& oSlot) const;

    CZymTraceServer* m_pTraceServer;
};

#endif
