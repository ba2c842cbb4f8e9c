// Trace handle, levels and entries. Every traced class embeds a CZymTrace as
// m_oTrace and writes through ZYMTRACE, which builds no text for a level that
// is switched off.
#ifndef ZYMTRACE_H
#define ZYMTRACE_H

#include <sstream>
#include <string>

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

    CZymTraceServer* Connect();
    CZymTraceServer* GetServer(int nLevel);
    void Write(int nLevel, const std::ostringstream& oStream, CZymTraceServer* pServer);
    void WriteText(int nLevel, const char* pszText, CZymTraceServer* pServer);
    void WriteUnchecked(const char* pszText, CZymTraceServer* pServer);
    void Unregister();
    bool IsEnabledInIni(const char* pszKey);

private:
    CZymTrace(const CZymTrace&) = delete;
    CZymTrace& operator=(const CZymTrace&) = delete;

    int m_nId;
    int m_nLevelMask;
    std::string m_sInstanceName;
    std::string m_sClassName;
    bool m_bRegistered;
    int m_nGenerationSeen;
};

std::string BuildInstanceName(const char* pszName, const CZymTrace* pParent);

// The global handle for code that belongs to no traced object.
CZymTrace& GlobalTrace();
#define g_oGlobalTrace GlobalTrace()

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
