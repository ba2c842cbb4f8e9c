/*
 * Implements the trace handle, its log entries and the level-name table. A handle gets its id and
 * level mask from the installed server through Connect and keeps them until its names change, the
 * server changes or the server's generation counter moves on. Every server pointer returned by
 * Connect or GetServer carries one reference, which the Write functions release once their message
 * is posted or skipped. Messages become heap entries handed to the server's queue, and Unregister
 * posts a delete-request entry so the server drops the source in order with the earlier messages.
 */
#include "zymtrace.h"

#include "zymtraceserver.h"


// Empty names are kept as given; only a null class name becomes "-".
CZymTrace::CZymTrace() : CZymTrace("", "", nullptr) {}

// Until a server grants a mask, the handle passes only errors and warnings.
CZymTrace::CZymTrace(const char* pszClassName, const char* pszInstanceName, const CZymTrace* pParent)
    : m_nId(-1), m_nLevelMask(TRACE_ERROR | TRACE_WARNING), m_bRegistered(false), m_nGenerationSeen(0),
      m_nServerSerial(0)
{
    SetClassName(pszClassName);
    SetInstanceName(pszInstanceName, pParent);
}

CZymTrace::~CZymTrace() { Unregister(); }

// Clears the id and names without posting a delete request to the server.
void CZymTrace::Reset()
{
    std::lock_guard<std::mutex> oLock(m_oNameLock);
    m_nId = -1;
    m_nLevelMask = TRACE_ERROR | TRACE_WARNING;
    m_bRegistered = false;
    m_nGenerationSeen = 0;
    m_nServerSerial = 0;
    m_sClassName.clear();
    m_sInstanceName.clear();
}

// Only a real change clears the registration, so the next Connect registers again and the server's
// record takes the new name.
void CZymTrace::SetClassName(const char* pszName)
{
    std::string sName = pszName ? pszName : "-";
    std::lock_guard<std::mutex> oLock(m_oNameLock);
    if (sName != m_sClassName)
    {
        m_sClassName.swap(sName);
        m_bRegistered = false;
    }
}

void CZymTrace::SetInstanceName(const char* pszName, const CZymTrace* pParent)
{
    std::string sName = BuildInstanceName(pszName, pParent);
    std::lock_guard<std::mutex> oLock(m_oNameLock);
    if (sName != m_sInstanceName)
    {
        m_sInstanceName.swap(sName);
        m_bRegistered = false;
    }
}

std::string CZymTrace::GetInstanceName() const
{
    std::lock_guard<std::mutex> oLock(m_oNameLock);
    return m_sInstanceName;
}

std::string CZymTrace::GetClassName() const
{
    std::lock_guard<std::mutex> oLock(m_oNameLock);
    return m_sClassName;
}

int CZymTrace::GetId() const { return m_nId; }
void CZymTrace::SetId(int nId) { m_nId = nId; }
void CZymTrace::SetLevelMask(int nMask) { m_nLevelMask = nMask; }
int CZymTrace::GetLevelMask() const { return m_nLevelMask; }

// Each of the three conditions must hold: a handle that never registered, or that saw an older
// generation, goes the slow way through Connect.
bool CZymTrace::IsKnownOff(int nLevel) const
{
    return m_bRegistered.load(std::memory_order_relaxed) &&
           m_nGenerationSeen.load(std::memory_order_relaxed) == CZymTraceServer::CurrentGeneration() &&
           (nLevel & m_nLevelMask.load(std::memory_order_relaxed)) == 0;
}

// Both fields are tested first, so a handle that is already cleared writes nothing.
void CZymTrace::Forget()
{
    if (m_nId.load(std::memory_order_relaxed) != -1 || m_bRegistered.load(std::memory_order_relaxed))
    {
        m_nId = -1;
        m_bRegistered = false;
    }
}

CZymTraceServer* CZymTrace::Connect()
{
    CZymTraceServer* pServer = CZymTraceServer::GetServer();
    if (!pServer)
    {
        Forget();
        return nullptr;
    }
    // An id handed out by a different server (the serial differs) is not reused as it stands, so
    // the handle registers with this one.
    if (!m_bRegistered || m_nServerSerial != pServer->GetSerial())
        pServer->Register(*this);
    int nGeneration = pServer->GetGeneration();
    if (nGeneration != m_nGenerationSeen)
    {
        // The mask is read before the generation is stored, and both under
        // the lock, so a slower thread cannot leave an old mask marked new.
        int nMask = pServer->GetLevelMask(m_nId);
        std::lock_guard<std::mutex> oLock(m_oNameLock);
        // Only a later generation replaces the stored mask, so a thread that read an older one
        // cannot overwrite a newer result.
        if (nGeneration - m_nGenerationSeen > 0)
        {
            m_nLevelMask = nMask;
            m_nGenerationSeen = nGeneration;
        }
    }
    return pServer;
}

// When no server is installed, the handle drops its id, so the next server registers it afresh.
CZymTraceServer* CZymTrace::GetServer(int nLevel)
{
    if (!CZymTraceServer::IsInstalled())
    {
        Forget();
        return nullptr;
    }
    if (IsKnownOff(nLevel))
        return nullptr;
    CZymTraceServer* pServer = Connect();
    // The mask may only now be known, after Connect registered or refreshed it; a level that is
    // off gives back the reference at once.
    if (pServer && (nLevel & m_nLevelMask) == 0)
    {
        pServer->Release();
        pServer = nullptr;
    }
    return pServer;
}

void CZymTrace::Write(int nLevel, const std::ostringstream& oStream, CZymTraceServer* pServer)
{
    WriteString(nLevel, oStream.str(), pServer);
}

void CZymTrace::Post(int nLevel, std::string&& sText, int nKind, CZymTraceServer* pServer)
{
    // The entry is built without text and the text is moved in afterwards, which saves a copy; the
    // time stamp is taken here, at posting.
    CZymTraceEntry* pEntry = new CZymTraceEntry(nLevel, m_nId, nullptr);
    pEntry->SetText(std::move(sText));
    pEntry->SetKind(nKind);
    pServer->Post(pEntry);
}

void CZymTrace::WriteString(int nLevel, std::string&& sText, CZymTraceServer* pServer)
{
    if (!pServer)
        pServer = Connect();
    if (!pServer)
        return;
    // The mask is checked again because WriteText and Write can be called with a null server and
    // no earlier GetServer check.
    if ((nLevel & m_nLevelMask) != 0)
        Post(nLevel, std::move(sText), CZymTraceEntry::KIND_MESSAGE, pServer);
    pServer->Release();
}

void CZymTrace::WriteText(int nLevel, const char* pszText, CZymTraceServer* pServer)
{
    if (pszText)
    {
        WriteString(nLevel, pszText, pServer);
        return;
    }
    // A null text writes nothing, but the reference taken for it ends here.
    if (pServer)
        pServer->Release();
}

// Posts at TRACE_DEBUG whatever the mask holds; only a missing server or a null text stops it.
void CZymTrace::WriteUnchecked(const char* pszText, CZymTraceServer* pServer)
{
    if (!pServer)
        pServer = Connect();
    if (!pServer)
        return;
    if (pszText)
        Post(TRACE_DEBUG, pszText, CZymTraceEntry::KIND_MESSAGE, pServer);
    pServer->Release();
}

// The delete request carries the current id, and the id is cleared only after the request is
// posted.
void CZymTrace::Unregister()
{
    if (m_nId == -1)
        return;
    CZymTraceServer* pServer = CZymTraceServer::GetServer();
    if (pServer)
    {
        // An id given by an earlier server may name another source here.
        if (pServer->GetSerial() == m_nServerSerial)
            Post(TRACE_DEBUG, std::string(g_sDeleteRequest), CZymTraceEntry::KIND_DELETE_REQUEST, pServer);
        pServer->Release();
    }
    m_nId = -1;
    m_bRegistered = false;
}

// Reads the flag from the server's Trace.ini under the section of this handle's class; with no
// server it is false.
bool CZymTrace::IsEnabledInIni(const char* pszKey)
{
    CZymTraceServer* pServer = Connect();
    if (!pServer)
        return false;
    bool bEnabled = pServer->ReadIniFlag(pszKey, GetClassName());
    pServer->Release();
    return bEnabled;
}

// For example, a parent named "Conn" with the name "Reader" gives "Conn:Reader", and a null name
// gives "Conn:".
std::string BuildInstanceName(const char* pszName, const CZymTrace* pParent)
{
    std::string s;
    if (pParent)
        s = pParent->GetInstanceName() + ":";
    if (pszName)
        s += pszName;
    return s;
}

CZymTraceEntry::CZymTraceEntry() : m_oTime(0), m_nSourceId(-1), m_nLevel(TRACE_NONE), m_nKind(KIND_MESSAGE) {}

CZymTraceEntry::CZymTraceEntry(int nLevel, int nSourceId, const char* pszText)
    : m_nSourceId(-1), m_nLevel(TRACE_NONE), m_nKind(KIND_MESSAGE)
{
    Set(nLevel, nSourceId, pszText);
}

CZymTraceEntry::~CZymTraceEntry() {}

void CZymTraceEntry::Set(int nLevel, int nSourceId, const char* pszText)
{
    m_oTime = LocalNow();
    m_nLevel = nLevel;
    m_nSourceId = nSourceId;
    if (pszText)
        m_sText.assign(pszText);
}

bool CZymTraceEntry::IsDeleteRequest() const { return m_nKind == KIND_DELETE_REQUEST; }

std::string& CZymTraceEntry::Format(std::string& sOut, const std::string& sSourceName, char cSeparator) const
{
    // Entries of one burst share their millisecond: the stamp is written
    // through the time's own stream output once per millisecond and thread.
    // Plain storage, so that it never goes away before its thread does.
    thread_local int64_t s_nStampMs = -1;
    thread_local char s_szStamp[64];
    thread_local size_t s_nStampLength = 0;
    int64_t nMs = m_oTime.GetMs();
    // A negative time is formatted every time, and a stamp of 64 characters or more marks the
    // cache invalid (-1), so only complete stamps are ever copied back.
    if (nMs != s_nStampMs || nMs < 0)
    {
        std::ostringstream oStream;
        m_oTime.Write(oStream);
        sOut = oStream.str();
        s_nStampMs = sOut.size() < sizeof(s_szStamp) ? nMs : -1;
        s_nStampLength = sOut.copy(s_szStamp, sizeof(s_szStamp));
    }
    else
        sOut.assign(s_szStamp, s_nStampLength);
    sOut += cSeparator;
    sOut += g_oTraceLevelNames.GetText(m_nLevel);
    sOut += cSeparator;
    sOut += sSourceName;
    sOut += cSeparator;
    sOut += m_sText;
    return sOut;
}

// A null row pointer or a count of zero or less gives an empty table; with a duplicate code the
// later row wins, and a null text is stored as empty.
CZymTextTable::CZymTextTable(const CZymTextTableRow* pRows, int nRowCount)
{
    for (int i = 0; pRows && i < nRowCount; ++i)
        m_oTexts[pRows[i].m_nCode] = pRows[i].m_pszText ? pRows[i].m_pszText : "";
}

CZymTextTable::~CZymTextTable() {}

std::string CZymTextTable::GetText(int nCode) const
{
    std::map<int, std::string>::const_iterator it = m_oTexts.find(nCode);
    if (it != m_oTexts.end())
        return it->second;
    // An unknown code gives a fallback text with the code number appended, never an empty string.
    return "Eintrag nicht gefunden, Code = " + std::to_string(nCode);
}

CZymTrace& GlobalTrace()
{
    static CZymTrace* s_pTrace = new CZymTrace("-", "Global", nullptr);
    return *s_pTrace;
}

const std::string& DeleteRequestText()
{
    static const std::string* s_pText = new std::string("SPECIAL: DELETE REQ");
    return *s_pText;
}

const CZymTextTable& TraceLevelNames()
{
    static const CZymTextTableRow s_aRows[] = {{TRACE_NONE, "NONE"},     {TRACE_DEBUG3, "DEBUG3"},
                                               {TRACE_DEBUG2, "DEBUG2"}, {TRACE_DEBUG, "DEBUG"},
                                               {TRACE_ERROR, "ERROR"},   {TRACE_WARNING, "WARNING"},
                                               {TRACE_INFO, "INFO"}};
    // The count must match the seven rows of s_aRows.
    static const CZymTextTable* s_pTable = new CZymTextTable(s_aRows, 7);
    return *s_pTable;
}
