// Test helpers: a trace server that keeps every line it is handed in memory
// and installs itself for the length of a scope; the temporary directory of
// tempdirectory.h comes with them.
#ifndef TRACETESTHELPERS_H
#define TRACETESTHELPERS_H

#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <mutex>
#include <string>
#include <vector>

#include "tempdirectory.h"
#include "zymtraceserver.h"

struct CRecordedEntry
{
    int m_nLevel;
    int m_nSourceId;
    std::string m_sText;
    std::string m_sSourceName;
    std::string m_sLine;
};

class CRecordingTraceServer : public CZymTraceServer
{
public:
    ~CRecordingTraceServer() override { Shutdown(); }

    bool Output(const CZymTraceEntry& oEntry, const char* pszSourceName) override
    {
        CRecordedEntry oRecord{oEntry.GetLevel(), oEntry.GetSourceId(), oEntry.GetText(),
                               pszSourceName ? pszSourceName : "", std::string()};
        oEntry.Format(oRecord.m_sLine, oRecord.m_sSourceName, '\t');
        std::lock_guard<std::mutex> oLock(m_oMutex);
        m_oEntries.push_back(oRecord);
        m_oChanged.notify_all();
        return true;
    }

    // True once at least nCount entries arrived (generous time limit).
    bool WaitForCount(size_t nCount, int nSeconds = 30)
    {
        std::unique_lock<std::mutex> oLock(m_oMutex);
        return m_oChanged.wait_for(oLock, std::chrono::seconds(nSeconds),
                                   [&] { return m_oEntries.size() >= nCount; });
    }

    std::vector<CRecordedEntry> Entries()
    {
        std::lock_guard<std::mutex> oLock(m_oMutex);
        return m_oEntries;
    }

    size_t Count()
    {
        std::lock_guard<std::mutex> oLock(m_oMutex);
        return m_oEntries.size();
    }

private:
    std::mutex m_oMutex;
    std::condition_variable m_oChanged;
    std::vector<CRecordedEntry> m_oEntries;
};

// Installs a recording server with the given default mask; the destructor
// stops it, which writes everything still queued.
class CInstalledTraceServer
{
public:
    explicit CInstalledTraceServer(int nDefaultMask) : m_pServer(new CRecordingTraceServer())
    {
        m_pServer->SetDefaultMask(nDefaultMask);
        CZymTraceServer::SetServer(m_pServer);
    }
    // Settings from a "Trace.ini" with this text in the directory.
    CInstalledTraceServer(const CTempDirectory& oDirectory, const std::string& sIni)
        : m_pServer(new CRecordingTraceServer())
    {
        oDirectory.Write("Trace.ini", sIni);
        m_pServer->SetSettingsDirectory(oDirectory.Path());
        m_pServer->LoadSettings();
        CZymTraceServer::SetServer(m_pServer);
    }
    ~CInstalledTraceServer() { delete m_pServer; }

    CRecordingTraceServer* operator->() { return m_pServer; }
    CRecordingTraceServer& Get() { return *m_pServer; }
    // Stops the server; its recorded entries stay readable.
    std::vector<CRecordedEntry> StopAndTake()
    {
        m_pServer->Shutdown();
        return m_pServer->Entries();
    }

private:
    CInstalledTraceServer(const CInstalledTraceServer&) = delete;
    CInstalledTraceServer& operator=(const CInstalledTraceServer&) = delete;

    CRecordingTraceServer* m_pServer;
};

#endif
