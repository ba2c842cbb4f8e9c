// The pool of trace monitor connections, as far as the trace server uses it:
// it is created by StartMonitor, is handed every entry and is asked which
// levels the connected monitors want. Until the monitor server is built this
// pool serves no monitor: it forwards nothing and wants no level.
#ifndef ZYMTRACESERVERCONTAINER_H
#define ZYMTRACESERVERCONTAINER_H

#include <cstdint>
#include <string>

class CZymTraceEntry;
class CZymTraceServer;

class CZymTraceServerContainer
{
public:
    CZymTraceServerContainer(int nMaxConnections, int nReserveConnections, const std::string& sAddress,
                             uint16_t nPort, CZymTraceServer* pTraceServer);
    virtual ~CZymTraceServerContainer();

    void Broadcast(const CZymTraceEntry& oEntry);
    int GetMaskForId(int nSourceId);
    int GetMaskForName(const std::string& sClassName);

private:
    CZymTraceServerContainer(const CZymTraceServerContainer&) = delete;
    CZymTraceServerContainer& operator=(const CZymTraceServerContainer&) = delete;

protected:
    CZymTraceServer* m_pTraceServer;
    std::string m_sAddress;
    uint16_t m_nPort;
};

#endif
