// Trace handle, levels and entries. Every traced class embeds a CZymTrace as
// m_oTrace and writes through ZYMTRACE, which builds no text for a level that
// is switched off.
//
// A handle may be used from several threads at once (the global handle, a
// connection's handle on its caller, read and connect threads): its id, mask
// and registration state are atomics, its names sit behind a small lock, and
// registration with the server happens at most once per name change. The
// check for a switched-off level reads only atomics: no lock, no formatting.
#ifndef ZYMTRACE_H
#define ZYMTRACE_H

#include <atomic>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

#include "zymtime.h"

class CZymTraceServer;

enum
{
    TRACE_NONE = 0,
    TRACE_ERROR = 1,
    TRACE_WARNING = 2,
    TRACE_INFO = 4,
    TRACE_DEBUG = 8,
    TRACE_DEBUG2 = 16,
    TRACE_DEBUG3 = 32
};

class CZymTrace
{
public:
    CZymTrace();
    CZymTrace(const char* pszClassName, const char* pszInstanceName, const CZymTrace* pParent);
    virtual ~CZymTrace();

    void Reset();
    void SetClassName(const char* pszName);
    void SetInstanceName(const char* pszName, const CZymTrace* pParent);
    std::string GetInstanceName() const;
    std::string GetClassName() const;
    int GetId() const;
    void SetId(int nId);
    void SetLevelMask(int nMask);
    int GetLevelMask() const;

    CZymTraceServer* Connect();
    CZymTraceServer* GetServer(int nLevel);
    void Write(int nLevel, const std::ostringstream& oStream, CZymTraceServer* pServer);
    void WriteText(int nLevel, const char* pszText, CZymTraceServer* pServer);
    void WriteUnchecked(const char* pszText, CZymTraceServer* pServer);
    void Unregister();
    bool IsEnabledInIni(const char* pszKey);

private:
    friend class CZymTraceServer;

    CZymTrace(const CZymTrace&) = delete;
    CZymTrace& operator=(const CZymTrace&) = delete;

    // True when the level is certainly off, decided from atomics alone.
    bool IsKnownOff(int nLevel) const;
    void Forget();
    void WriteString(int nLevel, std::string&& sText, CZymTraceServer* pServer);
    void Post(int nLevel, std::string&& sText, int nKind, CZymTraceServer* pServer);

    std::atomic<int> m_nId;
    std::atomic<int> m_nLevelMask;
    std::string m_sInstanceName;
    std::string m_sClassName;
    std::atomic<bool> m_bRegistered;
    std::atomic<int> m_nGenerationSeen;
    // Serial of the server that gave the id; an id means nothing to another.
    std::atomic<int> m_nServerSerial;
    // Guards the names and serialises registrations of this handle.
    mutable std::mutex m_oNameLock;
};

std::string BuildInstanceName(const char* pszName, const CZymTrace* pParent);

class CZymTraceEntry
{
public:
    // A deregistration is told apart by its kind, never by its text alone.
    enum
    {
        KIND_MESSAGE = 0,
        KIND_DELETE_REQUEST = 1
    };

    CZymTraceEntry();
    CZymTraceEntry(int nLevel, int nSourceId, const char* pszText);
    virtual ~CZymTraceEntry();

    void Set(int nLevel, int nSourceId, const char* pszText);
    const CZymLocalTime& GetTime() const { return m_oTime; }
    // Restamps the entry (the day of a log line is the day of its stamp).
    void SetTime(const CZymLocalTime& oTime) { m_oTime = oTime; }
    const std::string& GetText() const { return m_sText; }
    void SetText(std::string&& sText) { m_sText = std::move(sText); }
    int GetSourceId() const { return m_nSourceId; }
    int GetLevel() const { return m_nLevel; }
    int GetKind() const { return m_nKind; }
    void SetKind(int nKind) { m_nKind = nKind; }
    bool IsDeleteRequest() const;

    // time, level text, source name and text, joined by the separator.
    std::string& Format(std::string& sOut, const std::string& sSourceName, char cSeparator) const;

private:
    CZymLocalTime m_oTime;
    std::string m_sText;
    int m_nSourceId;
    int m_nLevel;
    int m_nKind;
};

struct CZymTextTableRow
{
    int m_nCode;
    const char* m_pszText;
};

// Code-to-text table. Filled once by the constructor and read-only after,
// so lookups from any thread are safe; texts are returned by value.
class CZymTextTable
{
public:
    CZymTextTable(const CZymTextTableRow* pRows, int nRowCount);
    virtual ~CZymTextTable();

    std::string GetText(int nCode) const;

private:
    std::map<int, std::string> m_oTexts;
};

// Process-wide objects, each built on first use and never destroyed, so that
// tracing from a static destructor or after main returns finds them intact.
CZymTrace& GlobalTrace();
const std::string& DeleteRequestText();
const CZymTextTable& TraceLevelNames();
#define g_oGlobalTrace GlobalTrace()
#define g_sDeleteRequest DeleteRequestText()
#define g_oTraceLevelNames TraceLevelNames()

// ZYMTRACE(handle, level, stream expression): writes one message when the level
// is enabled. DEBUG levels carry the source location.
#define ZYMTRACE(oTrace, nLevel, expr)                                                \
    do                                                                                \
    {                                                                                 \
        CZymTraceServer* pZymTraceServer_ = (oTrace).GetServer(nLevel);               \
        if (pZymTraceServer_)                                                         \
        {                                                                             \
            std::ostringstream oZymTraceText_;                                        \
            oZymTraceText_ << expr;                                                   \
            if ((nLevel) >= TRACE_DEBUG)                                              \
                oZymTraceText_ << "\tFile " << __FILE__ << " Line " << __LINE__;      \
            (oTrace).Write(nLevel, oZymTraceText_, pZymTraceServer_);                 \
        }                                                                             \
    } while (0)

#endif
