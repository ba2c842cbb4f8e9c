/*
 * Implements the one process-wide trace server, published through an atomic pointer and guarded by
 * a global reference count and a generation counter. Handles register with the server to get ids
 * and level masks. Their entries go into a bounded queue that a worker thread drains, writing each
 * entry through the virtual Output, to the console if asked and to the monitor connection pool.
 * SetServer starts the worker, publishes the server and then starts the pool. Shutdown works in
 * the reverse order: it unpublishes, waits for open references, finishes the worker and then stops
 * the pool. Settings come from Trace.ini, and CZymFileTraceServer writes one file per calendar
 * day.
 */
#include "zymtraceserver.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <thread>

#include "zympassword.h"
#include "zymprocess.h"
#include "zymtraceservercontainer.h"

namespace
{
// Constant-initialised, so they exist before any static constructor traces.
std::atomic<CZymTraceServer*> g_poTraceServer{nullptr};
// References to whichever server is installed. Kept outside the server, so
// taking one never touches a server that is being destroyed.
std::atomic<int> g_nTraceServerReferences{0};
// Raised whenever a granted mask may have changed, and when a server is
// installed, so that handles read their mask again.
std::atomic<int> g_nTraceGeneration{0};
// Serials start at 1 and each server takes the next, so a handle's initial serial 0 never matches
// an installed server.
std::atomic<int> g_nNextServerSerial{1};

// Guards installing and removing the singleton.
CZymMutex& TraceServerMutex()
{
    // Built on the heap and never deleted, so it stays usable during static destruction.
    static CZymMutex* s_pMutex = new CZymMutex();
    return *s_pMutex;
}

const CZymTraceServerSettings& TraceServerDefaultSettings()
{
    // Built once on the first call and never destroyed; every later copy of the defaults reads
    // this object.
    static const CZymTraceServerSettings* s_pSettings = [] {
        std::fputs("TraceServerDefaultSettings\n", stdout);
        std::fflush(stdout);
        return new CZymTraceServerSettings{
            TRACE_ERROR, false, "0.0.0.0", 15000, 0, 0, "tamberlyn", "tamberlyn"};
    }();
    return *s_pSettings;
}

// The notice belongs to the program's start, not to the first trace.
[[maybe_unused]] const bool g_bDefaultSettingsBuilt = (TraceServerDefaultSettings(), true);

// A monotonic clock, so the shutdown deadline and the file reopen delay ignore changes to the wall
// clock.
int64_t SteadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A port out of range falls back to the default; connection counts are capped
// (the reader takes no sign, so a negative count reads as the default 0).
void CheckMonitorValues(CZymTraceServerSettings& oSettings, unsigned int nMax, unsigned int nReserve)
{
    const CZymTraceServerSettings& oDefaults = TraceServerDefaultSettings();
    if (oSettings.m_nPort < 1 || oSettings.m_nPort > 65535)
    {
        std::cerr << "Trace.ini: Port " << oSettings.m_nPort << " ungueltig, " << oDefaults.m_nPort
                  << " wird verwendet" << std::endl;
        oSettings.m_nPort = oDefaults.m_nPort;
    }
    const unsigned int nCap = CZymTraceServer::MAX_MONITOR_CONNECTIONS;
    // A count above MAX_MONITOR_CONNECTIONS becomes the cap, and a count below it is kept
    // unchanged.
    oSettings.m_nMaxConnections = static_cast<int>(nMax < nCap ? nMax : nCap);
    oSettings.m_nReserveConnections = static_cast<int>(nReserve < nCap ? nReserve : nCap);
}
} // namespace

// One use of the monitor pool. Counted before the pointer is read, while
// StopMonitor clears the pointer before it reads the count (both sequentially
// consistent): a use either finds no pool or is waited for before the pool
// is deleted.
class CZymTraceServer::CContainerUse
{
public:
    explicit CContainerUse(CZymTraceServer& oServer) : m_nUsers(oServer.m_nContainerUsers)
    {
        m_nUsers.fetch_add(1);
        m_pContainer = oServer.m_pContainer.load();
    }
    ~CContainerUse() { m_nUsers.fetch_sub(1); }
    CZymTraceServerContainer* Get() const { return m_pContainer; }

private:
    CContainerUse(const CContainerUse&) = delete;
    CContainerUse& operator=(const CContainerUse&) = delete;

    std::atomic<int>& m_nUsers;
    CZymTraceServerContainer* m_pContainer;
};

// A caller that gets a non-null server holds one reference and must call Release on it.
CZymTraceServer* CZymTraceServer::GetServer()
{
    // The count is raised before the pointer is read; Shutdown clears the
    // pointer before it reads the count (both sequentially consistent), so
    // either this sees null or Shutdown sees this reference.
    g_nTraceServerReferences.fetch_add(1);
    CZymTraceServer* pServer = g_poTraceServer.load();
    // With nothing installed, the count taken above is given back here, so a shutdown that is
    // waiting is not held up.
    if (!pServer)
        g_nTraceServerReferences.fetch_sub(1);
    return pServer;
}

void CZymTraceServer::SetServer(CZymTraceServer* pServer)
{
    // The worker runs before the first entry can arrive.
    if (pServer)
        pServer->StartWorker();
    {
        CZymMutexLock oLock(TraceServerMutex());
        if (pServer)
            pServer->m_bInstalled = true;
        g_poTraceServer.store(pServer);
        // Moving the generation on makes every handle's IsKnownOff false, so each one reconnects
        // and registers with the new server.
        g_nTraceGeneration.fetch_add(1);
    }
    if (pServer)
        pServer->StartMonitor();
}

void CZymTraceServer::GetDefaultSettings(CZymTraceServerSettings& oSettings)
{
    oSettings = TraceServerDefaultSettings();
}

bool CZymTraceServer::IsInstalled() { return g_poTraceServer.load(std::memory_order_acquire) != nullptr; }

int CZymTraceServer::CurrentGeneration() { return g_nTraceGeneration.load(std::memory_order_relaxed); }

int CZymTraceServer::GetReferenceCount() { return g_nTraceServerReferences.load(); }

// Turns a mask into every bit up to and including its highest set bit, capped at 63. For example,
// 8 (DEBUG) runs b through 1, 2, 4, 8 and 16 and gives 15 (ERROR, WARNING, INFO, DEBUG); 3 gives
// 3; 0 gives 0.
int CZymTraceServer::CumulativeMask(unsigned int nMask)
{
    unsigned int b = 1;
    while (b <= 32 && b <= nMask)
        b *= 2;
    return static_cast<int>(b - 1);
}

CZymTraceServer::CZymTraceServer()
    : m_bConsoleOutput(false), m_nQueueLimit(QUEUE_LIMIT), m_nDropped(0), m_nWakeInterval(WAKE_INTERVAL_MS),
      m_nDefaultMask(TraceServerDefaultSettings().m_nLevelMask), m_nNextId(1),
      m_oMonitor(TraceServerDefaultSettings()), m_sSettingsDirectory(GetProgramDirectory()),
      m_pContainer(nullptr), m_nContainerUsers(0), m_bInstalled(false), m_nSerial(g_nNextServerSerial.fetch_add(1))
{
    m_oQueue.reserve(QUEUE_RESERVE);
    // The default login is stored through the same CZymPassword path that SetMonitorLogin uses for
    // any later login.
    SetMonitorLogin(m_oMonitor.m_sUserName, m_oMonitor.m_sPassword);
}

CZymTraceServer::~CZymTraceServer()
{
    Shutdown();
    DeleteQueue();
}

void CZymTraceServer::AddRef() { g_nTraceServerReferences.fetch_add(1); }

void CZymTraceServer::Release() { g_nTraceServerReferences.fetch_sub(1); }

// Takes ownership of the entry: when the queue is at its limit the entry is deleted and counted as
// dropped, and a null entry is ignored.
void CZymTraceServer::Post(CZymTraceEntry* pEntry)
{
    if (!pEntry)
        return;
    bool bWake = false;
    {
        std::lock_guard<std::mutex> oLock(m_oQueueMutex);
        if (m_oQueue.size() >= m_nQueueLimit)
        {
            ++m_nDropped;
            delete pEntry;
            return;
        }
        m_oQueue.push_back(pEntry);
        // Once, when the queue grows past the threshold: the event stays
        // set until the worker's next wait.
        bWake = m_oQueue.size() == WAKE_THRESHOLD + 1;
    }
    if (bWake)
        m_oWakeEvent.Signal();
}

void CZymTraceServer::Register(CZymTrace& oHandle)
{
    std::string sInstance;
    std::string sClass;
    {
        std::lock_guard<std::mutex> oLock(oHandle.m_oNameLock);
        sInstance = oHandle.m_sInstanceName;
        sClass = oHandle.m_sClassName;
    }
    // An id is worth asking the pool about only if this server handed it out.
    int nAskedId = oHandle.m_nServerSerial == m_nSerial ? oHandle.m_nId.load() : -1;
    // The monitor pool is asked before any lock of ours is taken.
    int nIdMask = 0;
    int nNameMask = 0;
    bool bMonitored = false;
    {
        CContainerUse oUse(*this);
        if (oUse.Get())
        {
            bMonitored = true;
            if (nAskedId != -1)
                nIdMask = CumulativeMask(static_cast<unsigned int>(oUse.Get()->GetMaskForId(nAskedId)));
            nNameMask = CumulativeMask(static_cast<unsigned int>(oUse.Get()->GetMaskForName(sClass)));
        }
    }
    // The lock order is registry first, then the handle's name lock; any new code taking both must
    // keep this order.
    std::lock_guard<std::mutex> oRegistryLock(m_oRegistryMutex);
    std::lock_guard<std::mutex> oHandleLock(oHandle.m_oNameLock);
    // Read again under the locks, since another thread may have registered this handle while the
    // pool was asked.
    int nId = oHandle.m_nServerSerial == m_nSerial ? oHandle.m_nId.load() : -1;
    std::map<int, CZymTraceSource>::iterator it = m_oRegistry.find(nId);
    if (nId != -1 && it != m_oRegistry.end())
    {
        it->second.m_sInstanceName = oHandle.m_sInstanceName;
        it->second.m_sClassName = oHandle.m_sClassName;
        // Registered by another thread meanwhile: the pool was not asked for
        // this id, and the monitor mask the source got then stands.
        if (bMonitored && nId == nAskedId)
            it->second.m_nMonitorMask = nIdMask;
    }
    else
    {
        // A new source starts with the server's current default mask as its own level mask, plus
        // the monitor mask the pool gave for its class.
        m_oRegistry[m_nNextId] = CZymTraceSource{oHandle.m_sInstanceName, oHandle.m_sClassName, nNameMask,
                                                 m_nDefaultMask};
        oHandle.m_nId = m_nNextId;
        // For example, a default of ERROR (1) and a class mask of DEBUG (8) give 1 | 8 = 9, which
        // widens to 15.
        oHandle.m_nLevelMask = CumulativeMask(static_cast<unsigned int>(m_nDefaultMask | nNameMask));
        oHandle.m_nServerSerial = m_nSerial;
        ++m_nNextId;
    }
    // Renamed while the pool was asked: the next use registers once more.
    oHandle.m_bRegistered = sInstance == oHandle.m_sInstanceName && sClass == oHandle.m_sClassName;
}

int CZymTraceServer::GetGeneration() const { return g_nTraceGeneration.load(); }

// An unknown id gets the default mask as it is, without widening; a known one gets its monitor and
// level masks joined and widened.
int CZymTraceServer::GetLevelMask(int nId)
{
    std::lock_guard<std::mutex> oLock(m_oRegistryMutex);
    std::map<int, CZymTraceSource>::const_iterator it = m_oRegistry.find(nId);
    if (it == m_oRegistry.end())
        return m_nDefaultMask;
    return CumulativeMask(static_cast<unsigned int>(it->second.m_nMonitorMask | it->second.m_nLevelMask));
}

// Unknown ids, such as the -1 of the dropped-entries warning, give an empty name.
std::string CZymTraceServer::GetSourceName(int nId)
{
    std::lock_guard<std::mutex> oLock(m_oRegistryMutex);
    std::map<int, CZymTraceSource>::const_iterator it = m_oRegistry.find(nId);
    if (it == m_oRegistry.end())
        return std::string();
    return it->second.m_sInstanceName + "/" + it->second.m_sClassName;
}

// Gives the lowest id whose class matches, or -1 when no source has that class.
int CZymTraceServer::FindId(const std::string& sClassName)
{
    std::lock_guard<std::mutex> oLock(m_oRegistryMutex);
    for (const std::pair<const int, CZymTraceSource>& oSource : m_oRegistry)
        if (oSource.second.m_sClassName == sClassName)
            return oSource.first;
    return -1;
}

void CZymTraceServer::ListSources(CZymTraceSourceList& oList)
{
    oList.clear();
    std::lock_guard<std::mutex> oLock(m_oRegistryMutex);
    for (const std::pair<const int, CZymTraceSource>& oSource : m_oRegistry)
        oList.emplace_back(oSource.first, oSource.second.m_sInstanceName + "/" + oSource.second.m_sClassName);
}

void CZymTraceServer::RemoveSource(int nId)
{
    std::lock_guard<std::mutex> oLock(m_oRegistryMutex);
    m_oRegistry.erase(nId);
}

// Without recomputation, the monitor mask is cleared to 0. The pool is asked before the registry
// lock is taken, as in Register, and the generation moves on only when the mask really changes.
void CZymTraceServer::UpdateMonitorMask(int nId, bool bRecompute)
{
    int nMask = 0;
    if (bRecompute)
    {
        CContainerUse oUse(*this);
        if (oUse.Get())
            nMask = oUse.Get()->GetMaskForId(nId);
    }
    std::lock_guard<std::mutex> oLock(m_oRegistryMutex);
    std::map<int, CZymTraceSource>::iterator it = m_oRegistry.find(nId);
    if (it != m_oRegistry.end() && it->second.m_nMonitorMask != nMask)
    {
        it->second.m_nMonitorMask = nMask;
        g_nTraceGeneration.fetch_add(1);
    }
}

void CZymTraceServer::SetSourceLevel(int nId, int nMask)
{
    std::lock_guard<std::mutex> oLock(m_oRegistryMutex);
    std::map<int, CZymTraceSource>::iterator it = m_oRegistry.find(nId);
    if (it != m_oRegistry.end() && it->second.m_nLevelMask != nMask)
    {
        it->second.m_nLevelMask = nMask;
        g_nTraceGeneration.fetch_add(1);
    }
}

int CZymTraceServer::GetDefaultMask()
{
    std::lock_guard<std::mutex> oLock(m_oRegistryMutex);
    return m_nDefaultMask;
}

// Existing sources keep the level mask they got at registration, so a new default reaches only
// unknown ids and new registrations. The generation still moves on each time.
void CZymTraceServer::SetDefaultMask(int nMask)
{
    std::lock_guard<std::mutex> oLock(m_oRegistryMutex);
    m_nDefaultMask = nMask;
    g_nTraceGeneration.fetch_add(1);
}

void CZymTraceServer::SetConsoleOutput(bool bConsoleOutput) { m_bConsoleOutput = bConsoleOutput; }

void CZymTraceServer::SetMonitorLogin(const std::string& sUser, const std::string& sPassword)
{
    CZymPassword oPassword(true);
    std::string sPlain = sPassword;
    oPassword.Set(sPlain);
    std::lock_guard<std::mutex> oLock(m_oSettingsMutex);
    m_oMonitor.m_sUserName = sUser;
    m_oMonitor.m_sPassword = oPassword.GetText();
}

void CZymTraceServer::GetMonitorLogin(std::string& sUser, std::string& sPassword)
{
    std::lock_guard<std::mutex> oLock(m_oSettingsMutex);
    sUser = m_oMonitor.m_sUserName;
    sPassword = m_oMonitor.m_sPassword;
}

void CZymTraceServer::GetMonitorSettings(CZymTraceServerSettings& oSettings)
{
    // Read before the settings lock is taken, so the registry and settings locks are never held
    // together.
    int nDefaultMask = GetDefaultMask();
    std::lock_guard<std::mutex> oLock(m_oSettingsMutex);
    oSettings = m_oMonitor;
    oSettings.m_nLevelMask = nDefaultMask;
    oSettings.m_bConsoleOutput = m_bConsoleOutput;
}

// Only the address, port and connection counts are copied. The pool is built from them once, in
// StartMonitor, so changes made while it runs do not reach it.
void CZymTraceServer::SetMonitorSettings(const CZymTraceServerSettings& oSettings)
{
    std::lock_guard<std::mutex> oLock(m_oSettingsMutex);
    m_oMonitor.m_sIPAddress = oSettings.m_sIPAddress;
    m_oMonitor.m_nPort = oSettings.m_nPort;
    m_oMonitor.m_nMaxConnections = oSettings.m_nMaxConnections;
    m_oMonitor.m_nReserveConnections = oSettings.m_nReserveConnections;
}

// Does nothing while a pool exists. The port is cast to 16 bits; values read from the file were
// already checked by CheckMonitorValues.
void CZymTraceServer::StartMonitor()
{
    if (m_pContainer)
        return;
    CZymTraceServerSettings oSettings;
    GetMonitorSettings(oSettings);
    m_pContainer = new CZymTraceServerContainer(oSettings.m_nMaxConnections, oSettings.m_nReserveConnections,
                                                oSettings.m_sIPAddress, static_cast<uint16_t>(oSettings.m_nPort),
                                                this);
}

// Always returns true; with no pool the entry goes nowhere else.
bool CZymTraceServer::Forward(const CZymTraceEntry& oEntry, const char* pszSourceName)
{
    CContainerUse oUse(*this);
    if (oUse.Get())
        oUse.Get()->Broadcast(oEntry, pszSourceName ? pszSourceName : "");
    return true;
}

void CZymTraceServer::StartWorker()
{
    if (m_pWorker)
        return;
    m_pWorker.reset(new CWorkerThread(this));
    m_pWorker->Start();
}

// Polls every millisecond up to SHUTDOWN_WAIT_MS. When the deadline passes, it reports the open
// count on stderr and returns, so shutdown goes on regardless.
void CZymTraceServer::WaitForReferences()
{
    int64_t nDeadline = SteadyMilliseconds() + SHUTDOWN_WAIT_MS;
    while (g_nTraceServerReferences.load() > 0)
    {
        if (SteadyMilliseconds() >= nDeadline)
        {
            std::cerr << "CZymTraceServer: " << g_nTraceServerReferences.load()
                      << " Referenzen noch offen, der Server wird trotzdem beendet" << std::endl;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The exchange clears the global pointer only when it still points to this server. A second call
// finds no worker and no pool left and does nothing more.
void CZymTraceServer::Shutdown()
{
    {
        CZymMutexLock oLock(TraceServerMutex());
        CZymTraceServer* pThis = this;
        g_poTraceServer.compare_exchange_strong(pThis, nullptr);
    }
    // exchange makes the wait happen once, and only for a server that SetServer had installed.
    if (m_bInstalled.exchange(false))
        WaitForReferences();
    if (m_pWorker)
    {
        m_pWorker->Finish();
        m_pWorker.reset();
    }
    // After the worker: its last pass is still queued for the monitors.
    StopMonitor();
}

void CZymTraceServer::StopMonitor()
{
    CZymTraceServerContainer* pContainer = m_pContainer.load();
    if (!pContainer)
        return;
    // The pool's connection threads ask this server for masks through the
    // pool: they end while it is still whole.
    pContainer->Shutdown();
    // Cleared after the pool has shut down its threads, then the code spins until every
    // CContainerUse that might have read the old pointer is gone.
    m_pContainer.store(nullptr);
    while (m_nContainerUsers.load() > 0)
        std::this_thread::yield();
    delete pContainer;
}

// Runs CZymTraceIniFile's exchange on Trace.ini in the settings directory; its DoExchange applies
// the values to this server.
void CZymTraceServer::LoadSettings()
{
    CZymTraceIniFile oFile(this, GetSettingsPath().c_str());
    oFile.Exchange(0);
}

bool CZymTraceServer::ReadIniFlag(const char* pszKey, const std::string& sClassName)
{
    CZymIniFile oFile(GetSettingsPath().c_str(), CZymIniFile::LOCATION_PATH);
    // The section is "Trace-" plus the class name; a missing key yields "0", which gives false,
    // and text that FromString cannot read leaves the flag false.
    std::string sText = oFile.GetString(("Trace-" + sClassName).c_str(), pszKey, "0");
    bool bFlag = false;
    FromString<bool>(bFlag, sText.c_str());
    return bFlag;
}

void CZymTraceServer::SetSettingsDirectory(const std::string& sDirectory)
{
    std::lock_guard<std::mutex> oLock(m_oSettingsMutex);
    m_sSettingsDirectory = sDirectory;
}

// The directory is joined without a separator, so it must end in one: "/opt/app/" gives
// "/opt/app/Trace.ini".
std::string CZymTraceServer::GetSettingsPath() const
{
    std::lock_guard<std::mutex> oLock(m_oSettingsMutex);
    return m_sSettingsDirectory + "Trace.ini";
}

// A lower limit does not drop entries already queued; it only refuses new posts until the queue
// shrinks.
void CZymTraceServer::SetQueueLimit(size_t nLimit)
{
    std::lock_guard<std::mutex> oLock(m_oQueueMutex);
    m_nQueueLimit = nLimit;
}

void CZymTraceServer::SetWakeInterval(uint32_t nMilliseconds) { m_nWakeInterval = nMilliseconds; }

uint64_t CZymTraceServer::GetDroppedCount()
{
    std::lock_guard<std::mutex> oLock(m_oQueueMutex);
    return m_nDropped;
}

// The queue is swapped out under its lock, so writing runs without holding it and posters are not
// blocked. The fresh vector has room reserved, so the queue keeps its capacity.
void CZymTraceServer::ProcessQueue()
{
    std::vector<CZymTraceEntry*> oEntries;
    oEntries.reserve(QUEUE_RESERVE);
    uint64_t nDropped = 0;
    {
        std::lock_guard<std::mutex> oLock(m_oQueueMutex);
        oEntries.swap(m_oQueue);
        nDropped = m_nDropped;
        m_nDropped = 0;
    }
    if (nDropped > 0)
        WriteDroppedWarning(nDropped);
    for (CZymTraceEntry* pEntry : oEntries)
    {
        WriteEntry(*pEntry);
        delete pEntry;
    }
}

void CZymTraceServer::WriteEntry(const CZymTraceEntry& oEntry)
{
    // A delete request only removes its source and is not written anywhere.
    if (oEntry.IsDeleteRequest())
    {
        RemoveSource(oEntry.GetSourceId());
        return;
    }
    std::string sName = GetSourceName(oEntry.GetSourceId());
    // The virtual Output writes the entry first, for example to the day's file; its result is not
    // checked, so console output and forwarding happen whatever it returns.
    Output(oEntry, sName.c_str());
    if (m_bConsoleOutput)
    {
        std::string sLine;
        oEntry.Format(sLine, sName, ' ');
        sLine += '\n';
        std::fwrite(sLine.data(), 1, sLine.size(), stdout);
        std::fflush(stdout);
    }
    Forward(oEntry, sName.c_str());
}

void CZymTraceServer::WriteDroppedWarning(uint64_t nDropped)
{
    std::ostringstream oText;
    oText << "Trace-Warteschlange voll: " << nDropped << " Eintraege verworfen";
    CZymTraceEntry oEntry(TRACE_WARNING, -1, oText.str().c_str());
    WriteEntry(oEntry);
}

// Entries still queued are deleted without being written.
void CZymTraceServer::DeleteQueue()
{
    std::lock_guard<std::mutex> oLock(m_oQueueMutex);
    for (CZymTraceEntry* pEntry : m_oQueue)
        delete pEntry;
    m_oQueue.clear();
}

CZymTraceServer::CWorkerThread::CWorkerThread(CZymTraceServer* pServer)
    : m_pServer(pServer), m_bFinishing(false)
{
}

CZymTraceServer::CWorkerThread::~CWorkerThread() { Finish(); }

// The flag is set before the signal, so the wait returns at once and the next loop sees the flag.
void CZymTraceServer::CWorkerThread::Finish()
{
    m_bFinishing = true;
    m_pServer->m_oWakeEvent.Signal();
    Stop();
}

void CZymTraceServer::CWorkerThread::Run()
{
    for (;;)
    {
        // Read before the pass, so entries posted up to the stop are written.
        bool bFinishing = m_bFinishing || StopRequested();
        m_pServer->ProcessQueue();
        if (bFinishing)
            return;
        // If Finish signals during this wait, the loop wakes, reads the flag as set, runs one more
        // pass and returns.
        m_pServer->m_oWakeEvent.Wait(m_pServer->m_nWakeInterval);
    }
}

CZymTraceIniFile::CZymTraceIniFile(CZymTraceServer* pServer, const char* pszPath)
    : CZymIniFile(pszPath, LOCATION_PATH), m_pServer(pServer)
{
}

CZymTraceIniFile::~CZymTraceIniFile() {}

void CZymTraceIniFile::DoExchange(CZymIniContext& oContext)
{
    // Levels come before the monitor values, and the login is reset last, after both.
    ExchangeLevels(oContext);
    ExchangeMonitor(oContext);
    // The monitor login never comes from the file.
    CZymTraceServerSettings oDefaults;
    CZymTraceServer::GetDefaultSettings(oDefaults);
    m_pServer->SetMonitorLogin(oDefaults.m_sUserName, oDefaults.m_sPassword);
}

void CZymTraceIniFile::ExchangeLevels(CZymIniContext& oContext)
{
    bool bWriting = oContext.IsWriting();
    int nMask = m_pServer->GetDefaultMask();
    // Only the highest debug bit counts: a mask holding DEBUG and DEBUG2 writes Debug=2.
    int nDebug = (nMask & TRACE_DEBUG3) ? 3 : (nMask & TRACE_DEBUG2) ? 2 : (nMask & TRACE_DEBUG) ? 1 : 0;
    bool bError = (nMask & TRACE_ERROR) != 0;
    bool bInfo = (nMask & TRACE_INFO) != 0;
    bool bWarning = (nMask & TRACE_WARNING) != 0;
    bool bConsole = m_pServer->GetConsoleOutput();
    ExchangeValue<int>(oContext, "Trace", "Debug", nDebug, 0);
    ExchangeValue<bool>(oContext, "Trace", "Error", bError, false);
    ExchangeValue<bool>(oContext, "Trace", "Info", bInfo, false);
    ExchangeValue<bool>(oContext, "Trace", "Warning", bWarning, false);
    ExchangeValue<bool>(oContext, "Trace", "ConsoleOutput", bConsole, false);
    if (bWriting)
        return;
    static const int s_aDebugBits[] = {0, TRACE_DEBUG, TRACE_DEBUG2, TRACE_DEBUG3};
    // For example, Debug=2 with Error set and the rest off gives 16 + 1 = 17. A Debug value
    // outside 1 to 3 adds no debug bits, and a total of 0 falls back to the default mask. Widening
    // to lower bits happens later, in Register and GetLevelMask.
    nMask = (nDebug >= 1 && nDebug <= 3) ? s_aDebugBits[nDebug] : 0;
    nMask += (bInfo ? TRACE_INFO : 0) + (bError ? TRACE_ERROR : 0) + (bWarning ? TRACE_WARNING : 0);
    CZymTraceServerSettings oDefaults;
    CZymTraceServer::GetDefaultSettings(oDefaults);
    m_pServer->SetDefaultMask(nMask != 0 ? nMask : oDefaults.m_nLevelMask);
    m_pServer->SetConsoleOutput(bConsole);
}

void CZymTraceIniFile::ExchangeMonitor(CZymIniContext& oContext)
{
    CZymTraceServerSettings oSettings;
    m_pServer->GetMonitorSettings(oSettings);
    unsigned int nMax = static_cast<unsigned int>(oSettings.m_nMaxConnections);
    unsigned int nReserve = static_cast<unsigned int>(oSettings.m_nReserveConnections);
    ExchangeValue<std::string>(oContext, "Monitor", "IPAddress", oSettings.m_sIPAddress, "0.0.0.0");
    ExchangeValue<int>(oContext, "Monitor", "Port", oSettings.m_nPort, 15000);
    // Counts are exchanged as unsigned values and checked against the cap by CheckMonitorValues
    // before they are stored.
    ExchangeValue<unsigned int>(oContext, "Monitor", "MaxConnections", nMax, 0u);
    ExchangeValue<unsigned int>(oContext, "Monitor", "ReserveConnections", nReserve, 0u);
    if (oContext.IsWriting())
        return;
    CheckMonitorValues(oSettings, nMax, nReserve);
    m_pServer->SetMonitorSettings(oSettings);
}

CZymFileTraceServer::CZymFileTraceServer(const char* pszPrefix, const char* pszExtension)
    : m_oDate(0), m_sPrefix(pszPrefix ? pszPrefix : ""), m_sExtension(pszExtension ? pszExtension : ".log"),
      m_bWarned(false), m_nFailedAt(0), m_nReopenDelay(REOPEN_DELAY_MS), m_nDayNumber(INT64_MIN)
{
    CZymLocalTime oNow = LocalNow();
    // The date holds only the day, month and year, with the time set to zero, so it compares equal
    // for any entry of the same day.
    m_oDate = CZymLocalTime(static_cast<uint32_t>(oNow.GetDay()), static_cast<uint32_t>(oNow.GetMonth()),
                            oNow.GetYear(), 0, 0, 0, 0, 0);
}

CZymFileTraceServer::~CZymFileTraceServer()
{
    // The worker must be gone before the file it writes.
    Shutdown();
    m_oFile.close();
}

std::string CZymFileTraceServer::GetFileName(const CZymTime& oDay) const
{
    std::ostringstream oName;
    // The file name is the prefix, "Trace", then the year, month and day padded with zeros to 4, 2
    // and 2 digits, then the extension.
    oName << m_sPrefix << "Trace" << std::setfill('0') << std::setw(4) << oDay.GetYear() << std::setw(2)
          << oDay.GetMonth() << std::setw(2) << oDay.GetDay() << m_sExtension;
    return oName.str();
}

void CZymFileTraceServer::SetReopenDelay(int64_t nMilliseconds) { m_nReopenDelay = nMilliseconds; }

bool CZymFileTraceServer::OpenFile()
{
    // After a failure, no new open is tried until m_nReopenDelay milliseconds have passed on the
    // steady clock.
    if (m_nFailedAt != 0 && SteadyMilliseconds() - m_nFailedAt < m_nReopenDelay)
        return false;
    // Clears the error flags left by an earlier failure before opening again, in append mode.
    m_oFile.clear();
    m_oFile.open(GetFileName(m_oDate).c_str(), std::ios::out | std::ios::app);
    if (m_oFile.is_open())
    {
        m_nFailedAt = 0;
        return true;
    }
    Fail(" kann nicht geoeffnet werden");
    return false;
}

// Warns once until a line is written again; the file is tried again later.
void CZymFileTraceServer::Fail(const char* pszWhat)
{
    if (!m_bWarned)
        std::cerr << "Trace-Datei " << GetFileName(m_oDate) << pszWhat << std::endl;
    m_bWarned = true;
    m_nFailedAt = SteadyMilliseconds();
}

bool CZymFileTraceServer::OpenForEntry(const CZymTime& oTime)
{
    // The calendar day is worked out only when the entry's day number
    // differs from the last one.
    int64_t nDayNumber = oTime.GetMs() / CZymTimeSpan::MS_PER_DAY;
    if (nDayNumber != m_nDayNumber)
    {
        m_nDayNumber = nDayNumber;
        CZymLocalTime oDay(static_cast<uint32_t>(oTime.GetDay()), static_cast<uint32_t>(oTime.GetMonth()),
                           oTime.GetYear(), 0, 0, 0, 0, 0);
        if (oDay != m_oDate)
        {
            m_oDate = oDay;
            // A new day clears the failure time, so the new day's file is tried at once.
            m_nFailedAt = 0;
            if (m_oFile.is_open())
                m_oFile.close();
        }
    }
    if (m_oFile.is_open())
        return true;
    return OpenFile();
}

bool CZymFileTraceServer::Output(const CZymTraceEntry& oEntry, const char* pszSourceName)
{
    if (!OpenForEntry(oEntry.GetTime()))
        return false;
    // A null source name is written as "Unknown ". The line buffer is a member, so it is reused
    // from one entry to the next.
    oEntry.Format(m_sLine, pszSourceName ? pszSourceName : "Unknown ", '\t');
    m_sLine += '\n';
    m_oFile.write(m_sLine.data(), static_cast<std::streamsize>(m_sLine.size()));
    m_oFile.flush();
    if (m_oFile.good())
    {
        // A good write lets the next failure be reported again.
        m_bWarned = false;
        return true;
    }
    // A failed write (disk full): start on a fresh stream later.
    m_oFile.close();
    Fail(" kann nicht geschrieben werden");
    return false;
}
