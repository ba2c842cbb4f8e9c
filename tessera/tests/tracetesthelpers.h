// Test helpers: a trace server that keeps every line it is handed in memory
// and installs itself for the length of a scope, and a temporary directory.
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

#include "zymtraceserver.h"

// A fresh temporary directory, removed with everything in it at the end.
class CTempDirectory
{
public:
    CTempDirectory()
    {
        char szTemplate[] = "/tmp/zymtraceXXXXXX";
        if (mkdtemp(szTemplate))
            m_sPath = std::string(szTemplate) + "/";
    }
    // Only a directory of its own is removed (never /tmp or the working
    // directory when none could be made).
    ~CTempDirectory()
    {
        std::error_code oError;
        if (!m_sPath.empty())
            std::filesystem::remove_all(m_sPath, oError);
    }
    const std::string& Path() const { return m_sPath; }
    void Write(const std::string& sName, const std::string& sText) const
    {
        std::ofstream oFile(m_sPath + sName, std::ios::binary);
        oFile << sText;
    }
    // The file's whole text; empty when it does not exist.
    std::string Read(const std::string& sName) const
    {
        std::ifstream oFile(m_sPath + sName, std::ios::binary);
        std::ostringstream oText;
        oText << oFile.rdbuf();
        return oText.str();
    }

private:
    std::string m_sPath;
};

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
