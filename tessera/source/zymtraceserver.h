// The process-wide receiver of trace entries: handles find it through a
// reference-counted singleton, register with it as sources and post entries
// into its queue; one worker thread writes them through the concrete server's
// Output (the daily log file below), echoes them to the console and forwards
// them to the monitor pool.
//
// The singleton pointer, the reference count and the mask generation are
// process-wide atomics, so that the check of a switched-off level takes no
// lock. A server starts its worker when it is installed; a concrete server
// calls Shutdown first in its own destructor, so Output never runs on a
// half-destroyed object.
#ifndef ZYMTRACESERVER_H
#define ZYMTRACESERVER_H

#include <atomic>
#include <cstdint>
#include <fstream>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "zyminifile.h"
#include "zymmutex.h"
#include "zymthread.h"
#include "zymtime.h"
#include "zymtrace.h"

class CZymTraceServerContainer;

struct CZymTraceServerSettings
{
    int m_nLevelMask;
    bool m_bConsoleOutput;
    std::string m_sIPAddress;
    int m_nPort;
    int m_nMaxConnections;
    int m_nReserveConnections;
    std::string m_sUserName;
    std::string m_sPassword;
};

// One registered source.
struct CZymTraceSource
{
    std::string m_sInstanceName;
    std::string m_sClassName;
    int m_nMonitorMask;
    int m_nLevelMask;
};

typedef std::list<std::pair<int, std::string>> CZymTraceSourceList;

class CZymTraceServer
{
public:
    enum
    {
        QUEUE_RESERVE = 500,
        // The worker is woken early once more than this many entries wait.
        WAKE_THRESHOLD = 250,
        WAKE_INTERVAL_MS = 3000,
        // Entries beyond this are dropped and counted, so a stalled writer
        // cannot grow memory without end.
        QUEUE_LIMIT = 100000,
        MAX_MONITOR_CONNECTIONS = 64,
        // Shutdown waits this long for open references, then goes on.
        SHUTDOWN_WAIT_MS = 2000
    };

    static CZymTraceServer* GetServer();
    static void SetServer(CZymTraceServer* pServer);
    static void GetDefaultSettings(CZymTraceServerSettings& oSettings);
    // The fast path of a handle's level test.
    static bool IsInstalled();
    static int CurrentGeneration();
    static int GetReferenceCount();
    static int CumulativeMask(unsigned int nMask);

    CZymTraceServer();
    virtual ~CZymTraceServer();
    virtual bool Output(const CZymTraceEntry& oEntry, const char* pszSourceName) = 0;

    void AddRef();
    void Release();
    void Post(CZymTraceEntry* pEntry);
    void Register(CZymTrace& oHandle);
    int GetGeneration() const;
    int GetSerial() const { return m_nSerial; }
    int GetLevelMask(int nId);
    std::string GetSourceName(int nId);
    int FindId(const std::string& sClassName);
    void ListSources(CZymTraceSourceList& oList);
    void RemoveSource(int nId);
    void UpdateMonitorMask(int nId, bool bRecompute);
    void SetSourceLevel(int nId, int nMask);
    int GetDefaultMask();
    void SetDefaultMask(int nMask);
    void SetConsoleOutput(bool bConsoleOutput);
    bool GetConsoleOutput() const { return m_bConsoleOutput; }
    void SetMonitorLogin(const std::string& sUser, const std::string& sPassword);
    void GetMonitorLogin(std::string& sUser, std::string& sPassword);
    void GetMonitorSettings(CZymTraceServerSettings& oSettings);
    void SetMonitorSettings(const CZymTraceServerSettings& oSettings);
    void StartMonitor();
    bool Forward(const CZymTraceEntry& oEntry, const char* pszSourceName);
    void StartWorker();
    // Uninstalls the server, waits a bounded time for open references, drains
    // the queue and stops the worker and the monitor pool. A reference still
    // open afterwards (GetReferenceCount) may yet be used: its server must
    // then not be freed.
    void Shutdown();
    void LoadSettings();
    bool ReadIniFlag(const char* pszKey, const std::string& sClassName);

    // Where "Trace.ini" is looked for; the program directory unless set.
    void SetSettingsDirectory(const std::string& sDirectory);
    std::string GetSettingsPath() const;
    // For tests: a shorter queue or a longer periodic wait.
    void SetQueueLimit(size_t nLimit);
    void SetWakeInterval(uint32_t nMilliseconds);
    uint64_t GetDroppedCount();

protected:
    class CWorkerThread : public CZymThread
    {
    public:
        explicit CWorkerThread(CZymTraceServer* pServer);
        ~CWorkerThread() override;
        // Wakes the worker, lets it drain the queue once more and waits for its end.
        void Finish();

    protected:
        void Run() override;

    private:
        CZymTraceServer* m_pServer;
        std::atomic<bool> m_bFinishing;
    };

    // One pass of the worker: takes the queue and writes every entry.
    void ProcessQueue();
    void WriteEntry(const CZymTraceEntry& oEntry);
    void WriteDroppedWarning(uint64_t nDropped);
    void WaitForReferences();
    void DeleteQueue();
    // Stops the monitor pool and deletes it once no thread uses it any more.
    void StopMonitor();

private:
    class CContainerUse;

    CZymTraceServer(const CZymTraceServer&) = delete;
    CZymTraceServer& operator=(const CZymTraceServer&) = delete;

    std::atomic<bool> m_bConsoleOutput;
    // Lives with the server, so a producer may signal it while the worker
    // is being started or stopped.
    CZymEvent m_oWakeEvent;
    std::unique_ptr<CWorkerThread> m_pWorker;
    // The queue, registry and settings locks are plain mutexes: they sit on
    // every post and every written line, are never taken twice by one thread
    // and never wait with a time-out.
    mutable std::mutex m_oQueueMutex;
    std::vector<CZymTraceEntry*> m_oQueue;
    size_t m_nQueueLimit;
    uint64_t m_nDropped;
    std::atomic<uint32_t> m_nWakeInterval;
    int m_nDefaultMask;
    int m_nNextId;
    std::map<int, CZymTraceSource> m_oRegistry;
    mutable std::mutex m_oRegistryMutex;
    mutable std::mutex m_oSettingsMutex;
    CZymTraceServerSettings m_oMonitor;
    std::string m_sSettingsDirectory;
    // Owned; read by the threads that register, trace and serve monitors,
    // each for one counted use (CContainerUse).
    std::atomic<CZymTraceServerContainer*> m_pContainer;
    std::atomic<int> m_nContainerUsers;
    // Installed since the last wait for references: a reference taken while
    // it was installed may be held after another server replaced it.
    std::atomic<bool> m_bInstalled;
    const int m_nSerial;
};

// "Trace.ini": the levels, the console echo and the monitor settings.
class CZymTraceIniFile : public CZymIniFile
{
public:
    CZymTraceIniFile(CZymTraceServer* pServer, const char* pszPath);
    ~CZymTraceIniFile() override;
    void DoExchange(CZymIniContext& oContext) override;

private:
    void ExchangeLevels(CZymIniContext& oContext);
    void ExchangeMonitor(CZymIniContext& oContext);

    CZymTraceServer* m_pServer;
};

// Writes every entry as one tab-separated line into a log file per calendar
// day: prefix + "Trace" + YYYYMMDD + extension, appended.
class CZymFileTraceServer : public CZymTraceServer
{
public:
    enum
    {
        // A log file that cannot be opened is tried again after this long.
        REOPEN_DELAY_MS = 5000
    };

    CZymFileTraceServer(const char* pszPrefix, const char* pszExtension);
    ~CZymFileTraceServer() override;

    bool Output(const CZymTraceEntry& oEntry, const char* pszSourceName) override;
    // False when the day's file is not open.
    bool OpenForEntry(const CZymTime& oTime);
    std::string GetFileName(const CZymTime& oDay) const;
    // For tests: how long after a failed open the next attempt waits.
    void SetReopenDelay(int64_t nMilliseconds);

private:
    bool OpenFile();
    void Fail(const char* pszWhat);

    CZymLocalTime m_oDate;
    std::string m_sPrefix;
    std::string m_sExtension;
    std::ofstream m_oFile;
    std::string m_sLine;
    bool m_bWarned;
    // Steady-clock time of the last failed open, 0 when none.
    int64_t m_nFailedAt;
    int64_t m_nReopenDelay;
    // Local day number of the last entry, to skip the calendar work.
    int64_t m_nDayNumber;
};

#endif
