#include "zymtraceservercontainer.h"

CZymTraceServerContainer::CZymTraceServerContainer(int, int, const std::string& sAddress, uint16_t nPort,
                                                   CZymTraceServer* pTraceServer)
    : m_pTraceServer(pTraceServer), m_sAddress(sAddress), m_nPort(nPort)
{
}

CZymTraceServerContainer::~CZymTraceServerContainer() {}

void CZymTraceServerContainer::Broadcast(const CZymTraceEntry&) {}

int CZymTraceServerContainer::GetMaskForId(int) { return 0; }

int CZymTraceServerContainer::GetMaskForName(const std::string&) { return 0; }
