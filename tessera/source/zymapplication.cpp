/*
 * Builds the process-wide objects at start in a fixed order, holds a program's version and
 * descriptive texts, and provides a base application that owns a file trace server and drives the
 * program's run. A CZymBaseApplication registers itself as the process's application if none is
 * registered yet, and starts or reuses a trace server when it is constructed. Run parses the
 * command line, lets the subclass define its options, calls OnInit, runs Main only when OnInit
 * succeeded, and returns what OnExit returns. The destructor stops the server and clears the
 * registered application.
 */
#include "zymapplication.h"

#include <mutex>
#include <sstream>
#include <vector>

#include "zymprocess.h"
#include "zymstring.h"
#include "zymtraceserver.h"

namespace
{
// Set by the first application constructed; a later one leaves it unchanged because the
// compare-exchange only succeeds on null.
std::atomic<CZymBaseApplication*> g_pApplication{nullptr};

// The process-wide objects are built on first use and never destroyed; here
// they are built at start in a fixed order, so none of them waits for the
// moment some static constructor first traces.
struct CZymProcessObjects
{
    CZymProcessObjects()
    {
        GetLibraryInfo();
        (void)g_oGlobalTrace;
        CZymTraceServerSettings oDefaults;
        CZymTraceServer::GetDefaultSettings(oDefaults);
        (void)g_sDeleteRequest;
        (void)g_oTraceLevelNames;
    }
};
// A namespace-scope object, so its constructor runs during this file's static initialisation.
const CZymProcessObjects g_oProcessObjects;

// Stopped trace servers that a late reference may still reach: never freed,
// and reachable, so that they do not count as leaks.
void KeepForGood(CZymFileTraceServer* pServer)
{
    // Both are allocated and never deleted, so they still exist during static destruction, when a
    // late reference may stop a server.
    static std::mutex* s_pLock = new std::mutex();
    static std::vector<CZymFileTraceServer*>* s_pKept = new std::vector<CZymFileTraceServer*>();
    std::lock_guard<std::mutex> oLock(*s_pLock);
    s_pKept->push_back(pServer);
}
} // namespace

CZymProgramInfo::CZymProgramInfo(const char* pszName, int nMajor, int nMinor, int nBuild, const char* pszCompany,
                                 const char* pszDisplayName, const char* pszWebAddress, const char* pszCopyright)
    : m_nMajor(0), m_nMinor(0), m_nBuild(0)
{
    // The members are zeroed first so that the object is complete before SetTexts runs.
    SetVersion(nMajor, nMinor, nBuild);
    SetTexts(pszName, pszCompany, pszDisplayName, pszWebAddress, pszCopyright);
}

CZymProgramInfo::CZymProgramInfo(const char* pszName, const char* pszVersionText, const char* pszCompany,
                                 const char* pszDisplayName, const char* pszWebAddress, const char* pszCopyright)
    : m_nMajor(0), m_nMinor(0), m_nBuild(0)
{
    SetVersionText(pszVersionText);
    SetTexts(pszName, pszCompany, pszDisplayName, pszWebAddress, pszCopyright);
}

// After the version, in this order: the display name defaults to the name.
void CZymProgramInfo::SetTexts(const char* pszName, const char* pszCompany, const char* pszDisplayName,
                               const char* pszWebAddress, const char* pszCopyright)
{
    SetName(pszName);
    SetDisplayName(pszDisplayName);
    SetCompany(pszCompany);
    SetCopyrightText(pszCopyright);
    SetWebAddress(pszWebAddress);
}

CZymProgramInfo::~CZymProgramInfo() {}

void CZymProgramInfo::SetVersion(int nMajor, int nMinor, int nBuild)
{
    m_nMajor = nMajor;
    m_nMinor = nMinor;
    m_nBuild = nBuild;
}

void CZymProgramInfo::SetVersionText(const char* pszText)
{
    // Null or unreadable text gives 1.0.0. Any non-space character separates the numbers: "4-2-9"
    // gives 4.2.9, "2.5" gives 2.5.0, and "3.x.1" gives 3.0.0 because reading 'x' fails.
    SetVersion(1, 0, 0);
    if (!pszText)
        return;
    // Each number goes through a temporary: a failed extraction would
    // otherwise overwrite the default with 0.
    std::istringstream oStream(pszText);
    int nValue = 0;
    char cSeparator = 0;
    if (!(oStream >> nValue))
        return;
    m_nMajor = nValue;
    if (!(oStream >> cSeparator >> nValue))
        return;
    m_nMinor = nValue;
    if (!(oStream >> cSeparator >> nValue))
        return;
    m_nBuild = nValue;
}

void CZymProgramInfo::SetName(const char* pszName) { m_sName = TextOrEmpty(pszName); }

void CZymProgramInfo::SetDisplayName(const char* pszDisplayName)
{
    // A null or empty display name copies m_sName as it is now, which is why SetName must come
    // first.
    m_sDisplayName = (pszDisplayName && *pszDisplayName) ? pszDisplayName : m_sName;
}

void CZymProgramInfo::SetCompany(const char* pszCompany) { m_sCompany = TextOrEmpty(pszCompany); }

void CZymProgramInfo::SetCopyrightText(const char* pszCopyright)
{
    m_sCopyright = (pszCopyright && *pszCopyright) ? pszCopyright : "Copyright (C)";
}

void CZymProgramInfo::SetWebAddress(const char* pszWebAddress) { m_sWebAddress = TextOrEmpty(pszWebAddress); }

std::string CZymProgramInfo::GetVersionText() const
{
    return std::to_string(m_nMajor) + "." + std::to_string(m_nMinor) + "." + std::to_string(m_nBuild);
}

std::string CZymProgramInfo::GetFullName() const { return m_sDisplayName + ", Version " + GetVersionText(); }

std::string CZymProgramInfo::GetCopyrightText() const
{
    std::string sText = m_sCopyright + " " + m_sCompany;
    if (!m_sWebAddress.empty())
        sText += " (" + m_sWebAddress + ")";
    return sText;
}

const CZymProgramInfo& GetLibraryInfo()
{
    // Allocated on first call and never deleted, so it outlives static destruction.
    static const CZymProgramInfo* s_pInfo = new CZymProgramInfo(
        "Tessera", "1.0.7", "Quillmark GmbH", "Quillmark Tessera", "www.quillmark.de", "Copyright (C) 2007");
    return *s_pInfo;
}

// Program info starts at version 0.0.0, and the log extension defaults to ".log" when it is null.
CZymBaseApplication::CZymBaseApplication(const char* pszIniName, const char* pszProgramName,
                                         const char* pszLogExtension)
    : m_oTrace("CZymBaseApplication", nullptr, nullptr), m_oProgramInfo(pszProgramName, 0, 0, 0),
      m_sLogFileExtension(pszLogExtension ? pszLogExtension : ".log")
{
    StartTraceServer();
    CZymBaseApplication* pNone = nullptr;
    g_pApplication.compare_exchange_strong(pNone, this);
    m_oStartTime = LocalNow();
    // A null ini name leaves the name empty, so ParseCommandLine can derive one from argv[0].
    if (pszIniName)
        m_sIniFileName = pszIniName;
}

void CZymBaseApplication::SetName(const char* pszName) { m_oTrace.SetInstanceName(pszName, nullptr); }

CZymBaseApplication::~CZymBaseApplication()
{
    // Traced before StopTraceServer, while the server can still write the entry.
    ZYMTRACE(m_oTrace, TRACE_INFO, "Anwendung " << GetName() << " wird beendet.");
    StopTraceServer();
    g_pApplication = nullptr;
}

bool CZymBaseApplication::OnInit() { return true; }

bool CZymBaseApplication::OnExit() { return true; }

void CZymBaseApplication::DefineOptions(CZymCommandLine&) {}

void CZymBaseApplication::ReadOptions()
{
    CZymAppCommandLine oCommandLine(this, &m_oArguments);
    DefineOptions(oCommandLine);
}

bool CZymBaseApplication::Run(int argc, const char* const* argv)
{
    ParseCommandLine(argc, argv);
    ReadOptions();
    // OnExit runs even when OnInit fails, and only its result is returned.
    bool bOk = OnInit();
    ZYMTRACE(m_oTrace, TRACE_INFO, "Anwendung " << GetName() << " wird gestartet.");
    if (bOk)
        Main();
    return OnExit();
}

CZymBaseApplication* CZymBaseApplication::GetApplication() { return g_pApplication; }

void CZymBaseApplication::ParseCommandLine(int argc, const char* const* argv)
{
    // Joins the arguments after argv[0], each followed by a space: "a b" becomes "a b ".
    for (int i = 1; argv && i < argc; ++i)
        m_sCommandLineText += TextOrEmpty(argv[i]) + " ";
    // A null argv passes a count of 0.
    m_oArguments.SetArguments(argv ? argc : 0, argv);
    if (argv && argc > 0 && argv[0])
    {
        std::string sDrive, sDirectory, sName;
        SplitPath(argv[0], &sDrive, &sDirectory, &sName, nullptr);
        // argv[0] only fills the program name and the ini file name when neither has been given,
        // the ini file going next to the program.
        if (GetName().empty())
            SetProgramName(sName.c_str());
        if (m_sIniFileName.empty())
            m_sIniFileName = sDrive + sDirectory + GetName() + ".ini";
    }
    ZYMTRACE(m_oTrace, TRACE_DEBUG, GetName() << " Kommandozeilenargumente: " << m_sCommandLineText);
}

void CZymBaseApplication::StartTraceServer()
{
    StopTraceServer();
    CZymTraceServer* pRunning = CZymTraceServer::GetServer();
    if (pRunning)
    {
        // Another server is already registered: the reference from GetServer is released and that
        // server stays in use, so no second server is started.
        pRunning->Release();
        return;
    }
    CZymFileTraceServer* pServer = nullptr;
    {
        // The server is created and its settings loaded under the mutex; SetServer is called after
        // the lock is released.
        CZymMutexLock oLock(m_oTraceServerMutex);
        m_pTraceServer.reset(
            new CZymFileTraceServer(GetProgramDirectory().c_str(), m_sLogFileExtension.c_str()));
        m_pTraceServer->LoadSettings();
        pServer = m_pTraceServer.get();
    }
    CZymTraceServer::SetServer(pServer);
    ZYMTRACE(m_oTrace, TRACE_DEBUG, "Trace-Server wurde gestartet");
}

void CZymBaseApplication::StopTraceServer()
{
    CZymMutexLock oLock(m_oTraceServerMutex);
    if (!m_pTraceServer)
        return;
    ZYMTRACE(m_oTrace, TRACE_DEBUG, "Trace-Server wird beendet");
    m_pTraceServer->Shutdown();
    // Shutdown waits for open references only so long: one still open may
    // yet be used, so its server is not freed under its holder.
    if (CZymTraceServer::GetReferenceCount() > 0)
        KeepForGood(m_pTraceServer.release());
    m_pTraceServer.reset();
}
