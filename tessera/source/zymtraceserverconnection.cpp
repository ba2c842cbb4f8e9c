#include "zymtraceserverconnection.h"

#include <sstream>
#include <utility>

#include "platform/sendtimeout.h"
#include "zymapplication.h"
#include "zympassword.h"
#include "zymtraceserver.h"

namespace
{
const char* const ALL_CLASSES = "*";
} // namespace

// Sends a connection's queued entries for the whole life of the connection
// object, one at a time with its acknowledgement wait.
class CZymTraceServerConnection::CDeliveryThread : public CZymThread
{
public:
    explicit CDeliveryThread(CZymTraceServerConnection* pConnection) : m_pConnection(pConnection), m_bStop(false) {}
    ~CDeliveryThread() override { Shutdown(); }
    void Shutdown()
    {
        m_bStop = true;
        m_pConnection->m_oBacklogSignal.Signal();
        Stop();
    }

protected:
    void Run() override
    {
        while (!m_bStop)
        {
            if (m_pConnection->DeliverNext())
                continue;
            // Caught up, or not started: what was missed meanwhile is told now.
            m_pConnection->ReportMissed();
            m_pConnection->m_oBacklogSignal.Wait(ZYM_INFINITE);
        }
    }

private:
    CZymTraceServerConnection* m_pConnection;
    std::atomic<bool> m_bStop;
};

std::string TraceClassName(const std::string& sSourceName)
{
    std::string::size_type nSlash = sSourceName.rfind('/');
    return nSlash == std::string::npos ? sSourceName : sSourceName.substr(nSlash + 1);
}

CZymTraceServerConnection::CZymTraceServerConnection(CZymTCPIPServer* pServer, int nId,
                                                     CZymTraceServer* pTraceServer)
    : CZymTCPIPServerConnection(pServer, nId), m_pTraceServer(pTraceServer), m_bStarted(false), m_bLoggedIn(false),
      m_nInvalidChunks(0), m_nMissedAcks(0), m_nSession(0), m_nBacklogBytes(0), m_nMissed(0),
      m_poDelivery(new CDeliveryThread(this))
{
    m_oNameSubscriptions[ALL_CLASSES] = 0;
    if (!m_poDelivery->Start())
        ZYMTRACE(m_oTrace, TRACE_ERROR, "Delivery thread of monitor connection " << m_nId << " could not be started");
}

CZymTraceServerConnection::~CZymTraceServerConnection()
{
    DisconnectAndJoin();
    // An acknowledgement wait under way ends at once.
    m_oAckSignal.Signal();
    m_poDelivery.reset();
}

void CZymTraceServerConnection::OnConnectionChanged(bool bConnected, int nSocket)
{
    if (bConnected)
    {
        // Before the read thread is woken: nothing of the previous monitor
        // reaches this one.
        ResetSession(nullptr);
        // Send does not use its time-out argument: the socket's own send
        // time-out bounds how long a monitor that stops reading holds up its
        // delivery thread and the end of its session.
        if (SetSendTimeout(nSocket, SEND_TIMEOUT_MS) != 0)
            ZYMTRACE(m_oTrace, TRACE_WARNING, "Send time-out could not be set for monitor connection " << m_nId);
    }
    else
        EndSession();
    CZymTCPIPServerConnection::OnConnectionChanged(bConnected, nSocket);
}

void CZymTraceServerConnection::EndSession()
{
    {
        std::lock_guard<std::mutex> oSession(m_oSessionLock);
        m_bLoggedIn = false;
        SetStarted(false);
        ++m_nSession;
    }
    // A wait for the gone monitor's acknowledgement ends now.
    m_oAckSignal.Signal();
    ReportMissed();
}

// Never takes the session lock: the pool calls it under its own mutex, which
// the trace worker's broadcast takes too.
void CZymTraceServerConnection::ResetSession(std::vector<int>* pIds)
{
    m_bLoggedIn = false;
    SetStarted(false);
    ++m_nSession;
    m_nInvalidChunks = 0;
    m_sPending.clear();
    m_nMissedAcks = 0;
    m_oAckSignal.Reset();
    std::lock_guard<std::mutex> oLock(m_oMutex);
    if (pIds)
        for (const std::pair<const int, int>& oSubscription : m_oIdSubscriptions)
            pIds->push_back(oSubscription.first);
    m_oIdSubscriptions.clear();
    m_oNameSubscriptions.clear();
    m_oNameSubscriptions[ALL_CLASSES] = 0;
}

void CZymTraceServerConnection::OnReceive(const char* pData, int nLength)
{
    if (pData && nLength > 0)
        m_sPending.append(pData, static_cast<size_t>(nLength));
    const int64_t nMaxFrame = int64_t(MAX_REQUEST_PAYLOAD) + 12;
    while (!m_sPending.empty())
    {
        int64_t nFrame = CZymTelegram::FrameLengthAt(TRACE_TELEGRAM_BEGIN, m_sPending.data(), m_sPending.size());
        if (nFrame > nMaxFrame)
        {
            // Only a real frame header can announce a size.
            m_sPending.clear();
            Drop("oversized frame");
            return;
        }
        if (nFrame < 0)
        {
            // Out of step with the stream: what is there counts as one
            // invalid frame and is thrown away.
            m_sPending.clear();
            OnInvalidFrame();
            return;
        }
        if (nFrame == 0 || static_cast<uint64_t>(nFrame) > m_sPending.size())
            return;
        std::string sFrame = m_sPending.substr(0, static_cast<size_t>(nFrame));
        m_sPending.erase(0, static_cast<size_t>(nFrame));
        ServeFrame(sFrame);
    }
}

void CZymTraceServerConnection::ServeFrame(const std::string& sFrame)
{
    CZymTraceTelegram oTelegram(sFrame.data(), static_cast<int>(sFrame.size()));
    if (!oTelegram.IsValid())
    {
        OnInvalidFrame();
        return;
    }
    m_nInvalidChunks = 0;
    if (!m_bLoggedIn && oTelegram.GetType() != OP_TRACE_LOGIN_REQ)
        return;
    Dispatch(oTelegram);
}

void CZymTraceServerConnection::OnInvalidFrame()
{
    if (++m_nInvalidChunks >= MAX_INVALID_CHUNKS)
        Drop("no valid telegrams");
}

void CZymTraceServerConnection::Dispatch(CZymTraceTelegram& oTelegram)
{
    int nValue = 0;
    switch (oTelegram.GetType())
    {
    case OP_TRACE_LOGIN_REQ:
        HandleLogin(oTelegram);
        break;
    case OP_TRACE_START_REQ:
        Start();
        break;
    case OP_TRACE_STOP_REQ:
        Stop();
        break;
    case OP_TRACE_APPINFO_REQ:
        SendAppInfo();
        break;
    case OP_TRACE_SOURCELIST_REQ:
        SendSourceList();
        break;
    case OP_TRACE_SUBSCRIBE_REQ:
        HandleSubscribe(oTelegram);
        break;
    case OP_TRACE_SUBSCRIBE_NAME_REQ:
        HandleSubscribeName(oTelegram);
        break;
    case OP_TRACE_SOURCENAME_REQ:
        if (oTelegram.ReadInt(nValue))
            SendSourceName(static_cast<uint32_t>(nValue));
        break;
    case OP_TRACE_ENTRY_ACK:
        if (oTelegram.ReadInt(nValue))
            OnEntryAck(static_cast<uint32_t>(nValue));
        break;
    default:
        break;
    }
}

void CZymTraceServerConnection::HandleLogin(CZymTraceTelegram& oTelegram)
{
    std::string sUser;
    std::string sPassword;
    if (oTelegram.ReadString(sUser) && oTelegram.ReadString(sPassword))
        Login(sUser, sPassword);
}

// Reads up to the announced number of pairs, as many as the payload holds;
// nothing is reserved by the count from the wire.
void CZymTraceServerConnection::HandleSubscribe(CZymTraceTelegram& oTelegram)
{
    int nCount = 0;
    if (!oTelegram.ReadInt(nCount))
        return;
    CZymTelegramLevelList oList;
    int nId = 0;
    int nLevel = 0;
    for (uint32_t i = 0; i < static_cast<uint32_t>(nCount); ++i)
    {
        if (!oTelegram.ReadInt(nId) || !oTelegram.ReadInt(nLevel))
            break;
        oList.emplace_back(static_cast<uint32_t>(nId), static_cast<uint32_t>(nLevel));
    }
    Subscribe(oList);
}

// The mask is stored as received; no source's monitor mask is recomputed.
void CZymTraceServerConnection::HandleSubscribeName(CZymTraceTelegram& oTelegram)
{
    std::string sClassName;
    int nMask = 0;
    if (!oTelegram.ReadString(sClassName) || !oTelegram.ReadInt(nMask))
        return;
    bool bStored = false;
    {
        std::lock_guard<std::mutex> oLock(m_oMutex);
        bStored = HasRoomFor(m_oNameSubscriptions, sClassName);
        if (bStored)
            m_oNameSubscriptions[sClassName] = nMask;
    }
    SendSubscribeNameReply(bStored ? 0 : 1);
}

template <class TMap>
bool CZymTraceServerConnection::HasRoomFor(const TMap& oMap, const typename TMap::key_type& oKey)
{
    return oMap.size() < static_cast<size_t>(MAX_SUBSCRIPTIONS) || oMap.count(oKey) != 0;
}

void CZymTraceServerConnection::Login(const std::string& sUser, const std::string& sPassword)
{
    std::string sStoredUser;
    std::string sStoredPassword;
    m_pTraceServer->GetMonitorLogin(sStoredUser, sStoredPassword);
    // The monitor sends the scrambled form, compared unchanged.
    CZymPassword oReceived(false);
    CZymPassword oStored(false);
    std::string sReceivedCopy = sPassword;
    oReceived.Set(sReceivedCopy);
    oStored.Set(sStoredPassword);
    uint32_t nCode = (sUser == sStoredUser ? 0u : 1u) | (oReceived == oStored ? 0u : 2u);
    m_bLoggedIn = nCode == 0;
    if (nCode != 0)
        SetStarted(false);
    SendLoginReply(nCode);
}

// The change of state and the reply are one step for the delivery thread:
// entries queued from the start on go out after the start reply, so one
// traced once the monitor has that reply is never skipped, and none goes out
// after the stop reply.
void CZymTraceServerConnection::Start()
{
    std::lock_guard<std::mutex> oSession(m_oSessionLock);
    SetStarted(m_bLoggedIn.load());
    SendStartReply();
}

void CZymTraceServerConnection::Stop()
{
    std::lock_guard<std::mutex> oSession(m_oSessionLock);
    SetStarted(false);
    SendStopReply();
}

void CZymTraceServerConnection::SetStarted(bool bStarted)
{
    std::lock_guard<std::mutex> oLock(m_oBacklogLock);
    m_bStarted = bStarted;
    if (bStarted)
        return;
    m_oBacklog.clear();
    m_nBacklogBytes = 0;
}

void CZymTraceServerConnection::SendAppInfo()
{
    CZymBaseApplication* pApplication = CZymBaseApplication::GetApplication();
    if (!pApplication)
    {
        SendAppInfoReply("unknown Application");
        return;
    }
    std::ostringstream oText;
    oText << pApplication->GetName() << " started at " << pApplication->GetStartTime();
    SendAppInfoReply(oText.str());
}

void CZymTraceServerConnection::Subscribe(const CZymTelegramLevelList& oList)
{
    std::vector<int> oIds;
    {
        std::lock_guard<std::mutex> oLock(m_oMutex);
        for (const std::pair<uint32_t, uint32_t>& oPair : oList)
        {
            int nId = static_cast<int>(oPair.first);
            if (!HasRoomFor(m_oIdSubscriptions, nId))
                continue;
            m_oIdSubscriptions[nId] = CZymTraceServer::CumulativeMask(oPair.second);
            oIds.push_back(nId);
        }
    }
    UpdateMonitorMasks(oIds);
    SendSubscribeReply(oList.empty() ? 1 : 0);
}

void CZymTraceServerConnection::SubscribeName(const std::string& sClassName, uint32_t nMask)
{
    int nId = m_pTraceServer->FindId(sClassName);
    bool bStored = false;
    if (nId != -1)
    {
        std::lock_guard<std::mutex> oLock(m_oMutex);
        bStored = HasRoomFor(m_oIdSubscriptions, nId);
        if (bStored)
            m_oIdSubscriptions[nId] |= static_cast<int>(nMask);
    }
    if (bStored)
        UpdateMonitorMasks(std::vector<int>(1, nId));
    SendSubscribeNameReply(bStored ? 0 : 1);
}

// Called without the connection's mutex: the trace server comes back into
// the pool and this connection for the new masks.
void CZymTraceServerConnection::UpdateMonitorMasks(const std::vector<int>& oIds)
{
    for (int nId : oIds)
    {
        if (m_pServer->IsShuttingDown())
            return;
        m_pTraceServer->UpdateMonitorMask(nId, true);
    }
}

void CZymTraceServerConnection::SendSourceList()
{
    CZymTraceSourceList oSources;
    m_pTraceServer->ListSources(oSources);
    CZymTelegramSourceList oList;
    for (const std::pair<int, std::string>& oSource : oSources)
        oList.emplace_back(static_cast<uint32_t>(oSource.first), oSource.second);
    SendSourceListReply(oList);
}

void CZymTraceServerConnection::SendSourceName(uint32_t nId)
{
    SendSourceNameReply(nId, m_pTraceServer->GetSourceName(static_cast<int>(nId)));
}

void CZymTraceServerConnection::OnEntryAck(uint32_t)
{
    m_oAckSignal.Signal();
}

bool CZymTraceServerConnection::IsStarted() const
{
    return m_bStarted.load();
}

bool CZymTraceServerConnection::IsLoggedIn() const
{
    return m_bLoggedIn.load();
}

int CZymTraceServerConnection::GetInvalidFrames() const
{
    return m_nInvalidChunks.load();
}

int CZymTraceServerConnection::GetIdMask(int nId)
{
    std::lock_guard<std::mutex> oLock(m_oMutex);
    std::map<int, int>::const_iterator it = m_oIdSubscriptions.find(nId);
    return it == m_oIdSubscriptions.end() ? 0 : it->second;
}

std::map<std::string, int> CZymTraceServerConnection::GetNameMasks()
{
    std::lock_guard<std::mutex> oLock(m_oMutex);
    return m_oNameSubscriptions;
}

bool CZymTraceServerConnection::IsSelected(const CZymTraceEntry& oEntry, const std::string& sClassName)
{
    int nLevel = oEntry.GetLevel();
    std::lock_guard<std::mutex> oLock(m_oMutex);
    std::map<int, int>::const_iterator itId = m_oIdSubscriptions.find(oEntry.GetSourceId());
    if (itId != m_oIdSubscriptions.end() && (nLevel & itId->second) != 0)
        return true;
    std::map<std::string, int>::const_iterator itName = m_oNameSubscriptions.find(sClassName);
    if (itName == m_oNameSubscriptions.end())
        itName = m_oNameSubscriptions.find(ALL_CLASSES);
    return itName != m_oNameSubscriptions.end() && (nLevel & itName->second) != 0;
}

void CZymTraceServerConnection::SendEntry(const CZymTraceEntry& oEntry, const std::string& sClassName)
{
    if (!m_bStarted || !IsSelected(oEntry, sClassName))
        return;
    bool bWake = false;
    {
        std::lock_guard<std::mutex> oLock(m_oBacklogLock);
        // Checked again here: a stop or the end of the session empties the
        // backlog under this lock.
        if (!m_bStarted)
            return;
        size_t nBytes = oEntry.GetText().size();
        if (m_oBacklog.size() >= static_cast<size_t>(MAX_BACKLOG_ENTRIES) ||
            m_nBacklogBytes + nBytes > static_cast<size_t>(MAX_BACKLOG_BYTES))
        {
            ++m_nMissed;
            return;
        }
        bWake = m_oBacklog.empty();
        m_oBacklog.push_back(CQueuedEntry{oEntry, sClassName});
        m_nBacklogBytes += nBytes;
    }
    if (bWake)
        m_oBacklogSignal.Signal();
}

bool CZymTraceServerConnection::DeliverNext()
{
    int nSession = 0;
    {
        // The monitor that was started is the one that gets the entry, not
        // one accepted after it left.
        std::lock_guard<std::mutex> oSession(m_oSessionLock);
        CQueuedEntry oQueued;
        if (!TakeQueued(oQueued, nSession))
            return false;
        std::string sLine;
        oQueued.m_oEntry.Format(sLine, oQueued.m_sClassName, ' ');
        CZymTraceTelegram oTelegram;
        oTelegram.MakeEntry(OP_TRACE_ENTRY, static_cast<uint32_t>(oQueued.m_oEntry.GetSourceId()),
                            static_cast<uint32_t>(oQueued.m_oEntry.GetLevel()), sLine);
        if (SendTelegram(oTelegram) != TCPIP_OK)
            return true;
    }
    WaitForAck(nSession);
    return true;
}

bool CZymTraceServerConnection::TakeQueued(CQueuedEntry& oQueued, int& nSession)
{
    std::lock_guard<std::mutex> oLock(m_oBacklogLock);
    if (!m_bStarted || m_oBacklog.empty())
        return false;
    oQueued = m_oBacklog.front();
    m_oBacklog.pop_front();
    m_nBacklogBytes -= oQueued.m_oEntry.GetText().size();
    nSession = m_nSession.load();
    return true;
}

// A late acknowledgement leaves the signal set, so the next wait returns at
// once; a monitor that leaves several entries in a row unacknowledged is
// not keeping up and goes. The outcome of a wait for a monitor that has
// gone meanwhile counts for nothing.
void CZymTraceServerConnection::WaitForAck(int nSession)
{
    bool bAcknowledged = m_oAckSignal.Wait(ACK_WAIT_MS);
    if (nSession != m_nSession.load())
        return;
    if (bAcknowledged)
        m_nMissedAcks = 0;
    else if (++m_nMissedAcks >= MAX_MISSED_ACKS)
        Drop("entries not acknowledged");
}

void CZymTraceServerConnection::ReportMissed()
{
    uint64_t nMissed = 0;
    {
        std::lock_guard<std::mutex> oLock(m_oBacklogLock);
        std::swap(nMissed, m_nMissed);
    }
    if (nMissed > 0)
        ZYMTRACE(m_oTrace, TRACE_WARNING, "Monitor connection " << m_nId << " missed " << nMissed << " entries");
}

int CZymTraceServerConnection::SendTelegram(const CZymTraceTelegram& oTelegram)
{
    std::string sFrame = oTelegram.Serialize();
    int nResult = Send(sFrame.data(), static_cast<int>(sFrame.size()), REPLY_TIMEOUT_MS);
    // Part of a frame may have gone out: the stream is of no use any more.
    if (nResult == TCPIP_ERROR)
        Drop("send failed or timed out");
    return nResult;
}

void CZymTraceServerConnection::Drop(const char* pszReason)
{
    if (GetState() != TCPIP_STATE_CONNECTED)
        return;
    ZYMTRACE(m_oTrace, TRACE_WARNING, "Monitor connection " << m_nId << " dropped: " << pszReason);
    m_bLoggedIn = false;
    SetStarted(false);
    Disconnect(0);
}

void CZymTraceServerConnection::SendLoginReply(uint32_t nCode)
{
    CZymTraceTelegram oTelegram;
    oTelegram.MakeWithValue(OP_TRACE_LOGIN_RSP, nCode);
    SendTelegram(oTelegram);
}

void CZymTraceServerConnection::SendStartReply()
{
    CZymTraceTelegram oTelegram;
    oTelegram.MakeEmpty(OP_TRACE_START_RSP);
    SendTelegram(oTelegram);
}

void CZymTraceServerConnection::SendStopReply()
{
    CZymTraceTelegram oTelegram;
    oTelegram.MakeEmpty(OP_TRACE_STOP_RSP);
    SendTelegram(oTelegram);
}

void CZymTraceServerConnection::SendAppInfoReply(const std::string& sText)
{
    CZymTraceTelegram oTelegram;
    oTelegram.MakeWithText(OP_TRACE_APPINFO_RSP, sText);
    SendTelegram(oTelegram);
}

void CZymTraceServerConnection::SendSubscribeReply(uint32_t nResult)
{
    CZymTraceTelegram oTelegram;
    oTelegram.MakeWithValue(OP_TRACE_SUBSCRIBE_RSP, nResult);
    SendTelegram(oTelegram);
}

void CZymTraceServerConnection::SendSourceListReply(const CZymTelegramSourceList& oList)
{
    CZymTraceTelegram oTelegram;
    oTelegram.MakeSourceList(OP_TRACE_SOURCELIST_RSP, oList);
    SendTelegram(oTelegram);
}

void CZymTraceServerConnection::SendSubscribeNameReply(uint32_t nResult)
{
    CZymTraceTelegram oTelegram;
    oTelegram.MakeWithValue(OP_TRACE_SUBSCRIBE_NAME_RSP, nResult);
    SendTelegram(oTelegram);
}

void CZymTraceServerConnection::SendSourceNameReply(uint32_t nId, const std::string& sName)
{
    CZymTraceTelegram oTelegram;
    oTelegram.MakeIdText(OP_TRACE_SOURCENAME_RSP, nId, sName);
    SendTelegram(oTelegram);
}
