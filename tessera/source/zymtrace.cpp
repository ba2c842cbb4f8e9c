// Placeholder until the trace server lands: no server exists, so every handle
// stays unregistered and writes nothing.
#include "zymtrace.h"

CZymTrace::CZymTrace() : CZymTrace("", "", nullptr) {}

CZymTrace::CZymTrace(const char* pszClassName, const char* pszInstanceName, const CZymTrace* pParent)
    : m_nId(-1), m_nLevelMask(3), m_bRegistered(false), m_nGenerationSeen(0)
{
    SetClassName(pszClassName);
    SetInstanceName(pszInstanceName, pParent);
}

CZymTrace::~CZymTrace() { Unregister(); }

void CZymTrace::Reset()
{
    m_nId = -1;
    m_nLevelMask = 3;
    m_bRegistered = false;
    m_nGenerationSeen = 0;
    m_sClassName.clear();
    m_sInstanceName.clear();
}

void CZymTrace::SetClassName(const char* pszName)
{
    std::string sName = pszName ? pszName : "-";
    if (sName != m_sClassName)
    {
        m_sClassName = sName;
        m_bRegistered = false;
    }
}

void CZymTrace::SetInstanceName(const char* pszName, const CZymTrace* pParent)
{
    std::string sName = BuildInstanceName(pszName, pParent);
    if (sName != m_sInstanceName)
    {
        m_sInstanceName = sName;
        m_bRegistered = false;
    }
}

std::string CZymTrace::GetInstanceName() const { return m_sInstanceName; }
std::string CZymTrace::GetClassName() const { return m_sClassName; }
int CZymTrace::GetId() const { return m_nId; }
void CZymTrace::SetId(int nId) { m_nId = nId; }
void CZymTrace::SetLevelMask(int nMask) { m_nLevelMask = nMask; }
CZymTraceServer* CZymTrace::Connect() { return nullptr; }
CZymTraceServer* CZymTrace::GetServer(int) { return nullptr; }
void CZymTrace::Write(int nLevel, const std::ostringstream& oStream, CZymTraceServer* pServer)
{
    WriteText(nLevel, oStream.str().c_str(), pServer);
}
void CZymTrace::WriteText(int, const char*, CZymTraceServer*) {}
void CZymTrace::WriteUnchecked(const char*, CZymTraceServer*) {}
void CZymTrace::Unregister() { m_nId = -1; }
bool CZymTrace::IsEnabledInIni(const char*) { return false; }

std::string BuildInstanceName(const char* pszName, const CZymTrace* pParent)
{
    std::string s;
    if (pParent)
        s = pParent->GetInstanceName() + ":";
    if (pszName)
        s += pszName;
    return s;
}

CZymTrace& GlobalTrace()
{
    static CZymTrace* s_pTrace = new CZymTrace("-", "Global", nullptr);
    return *s_pTrace;
}
