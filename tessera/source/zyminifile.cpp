/*
 * Reads and writes ini-style text files, kept as a list of entries in file order. A context loads
 * the whole file when it is built and turns each line into a header, key/value or comment entry.
 * It answers lookups by linear search, with names compared ASCII case-insensitively unless the
 * store is case-sensitive. Changes mark the context as changed, and Finish, which the destructor
 * also runs, rewrites the whole file once through CZymFile::Replace. Each CZymIniFile call builds
 * a fresh context, so every read goes back to the file; the ExchangeValue overloads convert
 * strings, buffers and numbers to and from the stored text.
 */
#include "zyminifile.h"

#include <algorithm>
#include <fstream>
#include <ostream>

#include "platform/textline.h"
#include "zymfile.h"
#include "zymstring.h"
#include "zymtrace.h"

namespace
{

// The prefix starts with '#', so a line commented out here is read back as a plain comment and
// never matches a lookup again.
const char* const g_pszCommentedPrefix = "## COMMENTED ## ";

// ASCII letters only, so that the match does not depend on the locale.
char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCaseAscii(const std::string& sLeft, const std::string& sRight)
{
    if (sLeft.size() != sRight.size())
        return false;
    for (size_t i = 0; i < sLeft.size(); ++i)
        if (LowerAscii(sLeft[i]) != LowerAscii(sRight[i]))
            return false;
    return true;
}

bool HasLineBreak(const std::string& sText)
{
    return sText.find_first_of("\r\n") != std::string::npos;
}

// Parses one line by the file grammar. False for a line that is dropped.
bool ParseLine(const std::string& sLine, std::string& sCurrentSection, CZymIniEntry& oEntry)
{
    std::string sText = TrimLeft(sLine.c_str());
    std::string sComment;
    // The first '#' ends the data wherever it stands, so "a=x#y" gives the value "x" and the
    // comment "#y".
    size_t nHash = sText.find('#');
    if (nHash != std::string::npos)
    {
        sComment = sText.substr(nHash);
        sText.erase(nHash);
    }
    if (sText.empty() && sComment.empty())
        return false;
    size_t nEqual = sText.find('=');
    if (!sText.empty() && sText[0] == '[')
    {
        size_t nClose = sText.find(']');
        // The name runs from '[' to the first ']' and is not trimmed; "[Net] x" gives "Net" and
        // drops " x", and a missing ']' takes the rest of the line.
        sCurrentSection = sText.substr(1, nClose == std::string::npos ? std::string::npos : nClose - 1);
        oEntry.m_bHeader = true;
        oEntry.m_sComment = sComment + " ";
    }
    else if (nEqual != std::string::npos && nEqual > 0)
    {
        oEntry.m_sKey = TrimRight(sText.substr(0, nEqual).c_str());
        oEntry.m_sValue = Trim(sText.substr(nEqual + 1).c_str());
        oEntry.m_sComment = sComment;
    }
    else
        oEntry.m_sComment = sText + sComment;
    // A header is always kept, because its comment holds at least the added space.
    return !(oEntry.m_sComment.empty() && oEntry.m_sKey.empty());
}

} // namespace

// ---------------------------------------------------------------- entry

CZymIniEntry::CZymIniEntry() : m_bHeader(false)
{
}

CZymIniEntry::CZymIniEntry(bool bHeader) : m_bHeader(bHeader)
{
}

// ---------------------------------------------------------------- store

CZymIniFile::CZymIniFile() : m_bCaseSensitive(false)
{
}

CZymIniFile::CZymIniFile(const char* pszName, int nLocation) : m_bCaseSensitive(false)
{
    // A null or empty name falls back to "Konfig.ini"; any other location keeps the name as given,
    // relative to the directory current at open time.
    const char* pszFile = (pszName && *pszName) ? pszName : "Konfig.ini";
    if (nLocation == LOCATION_PROGRAM_DIRECTORY)
        m_sPath = MakeAbsolutePath(pszFile, CZymFile::GetDirectory(2).c_str());
    else if (nLocation == LOCATION_CURRENT_DIRECTORY)
        m_sPath = MakeAbsolutePath(pszFile, CZymFile::GetDirectory(0).c_str());
    else
        m_sPath = pszFile;
}

CZymIniFile::~CZymIniFile()
{
}

bool CZymIniFile::Exchange(int nDirection)
{
    // A nonzero direction makes a writing context; the file is loaded now, and Finish saves only
    // if DoExchange changed something.
    CZymIniContext oContext(this, nDirection != 0);
    DoExchange(oContext);
    return oContext.Finish();
}

void CZymIniFile::ExchangeContext(CZymExchangeContext& oContext)
{
    // Other kinds of context are ignored.
    if (CZymIniContext* pContext = dynamic_cast<CZymIniContext*>(&oContext))
        DoExchange(*pContext);
}

void CZymIniFile::DoExchange(CZymIniContext&)
{
}

std::string CZymIniFile::GetString(const char* pszSection, const char* pszKey, const char* pszDefault)
{
    // Each call reads the file again, so a value always reflects the file as it is now.
    CZymIniContext oContext(this, false);
    DoExchange(oContext);
    std::string sValue;
    if (!oContext.Get(pszSection, pszKey, sValue))
        sValue = TextOrEmpty(pszDefault);
    return sValue;
}

bool CZymIniFile::SetString(const char* pszSection, const char* pszKey, const char* pszValue)
{
    CZymIniContext oContext(this, true);
    // The value is set before DoExchange runs in the writing direction; the result is false when
    // Set refused the value or the save failed.
    bool bOk = oContext.Set(pszSection, pszKey, TextOrEmpty(pszValue));
    DoExchange(oContext);
    return oContext.Finish() && bOk;
}

void CZymIniFile::GetSectionNames(std::vector<std::string>& oList)
{
    CZymIniContext oContext(this, false);
    DoExchange(oContext);
    oContext.GetSectionNames(oList);
}

void CZymIniFile::GetKeyNames(const char* pszSection, std::vector<std::string>& oList)
{
    CZymIniContext oContext(this, false);
    DoExchange(oContext);
    oContext.GetKeyNames(pszSection, oList);
}

// ---------------------------------------------------------------- context

CZymIniContext::CZymIniContext(CZymIniFile* pStore, bool bDirection)
    : CZymExchangeContext(bDirection), m_pStore(pStore)
{
    Load();
}

CZymIniContext::~CZymIniContext()
{
    // After an explicit Finish this does not save a second time, because Save clears m_bChanged.
    Finish();
}

bool CZymIniContext::Matches(const std::string& sLeft, const std::string& sRight) const
{
    if (m_pStore && m_pStore->IsCaseSensitive())
        return sLeft == sRight;
    return EqualNoCaseAscii(sLeft, sRight);
}

CZymIniContext::CEntryList::const_iterator CZymIniContext::Find(const std::string& sSection,
                                                                const std::string& sKey) const
{
    return std::find_if(m_oEntries.begin(), m_oEntries.end(), [&](const std::unique_ptr<CZymIniEntry>& pEntry) {
        // An empty key matches any entry of the section, header or comment alike, so the first
        // entry in file order is found.
        return Matches(pEntry->m_sSection, sSection) && (sKey.empty() || Matches(pEntry->m_sKey, sKey));
    });
}

bool CZymIniContext::Contains(const std::string& sSection, const std::string& sKey) const
{
    return Find(sSection, sKey) != m_oEntries.end();
}

void CZymIniContext::Load()
{
    m_bChanged = false;
    m_oEntries.clear();
    if (!m_pStore)
        return;
    // A missing or unreadable file leaves an empty list rather than an error; the first save then
    // creates it.
    std::ifstream oFile(m_pStore->GetPath(), std::ios::in | std::ios::binary);
    if (oFile)
        LoadLines(oFile);
}

void CZymIniContext::LoadLines(std::istream& oStream)
{
    std::string sLine;
    std::string sCurrentSection;
    while (ReadTextLine(oStream, sLine))
        AddLine(sLine, sCurrentSection);
}

// The section that a line appended now would belong to when the file is read
// again: that of the last header kept. Sections named "" and comments in a
// reopened block would mislead a search for the last non-empty section.
std::string CZymIniContext::PreviousSection(const std::string& sCurrentSection) const
{
    for (auto it = m_oEntries.rbegin(); it != m_oEntries.rend(); ++it)
        if ((*it)->m_bHeader)
            return (*it)->m_sSection;
    return sCurrentSection;
}

void CZymIniContext::InsertAfterSectionStart(std::unique_ptr<CZymIniEntry> pEntry)
{
    // The entry goes right after the section's first entry, normally its header, so keys added one
    // by one come out in reverse: adding a, then b gives [S], b, a.
    auto it = Find(pEntry->m_sSection, std::string());
    if (it == m_oEntries.end())
        m_oEntries.push_back(std::move(pEntry));
    else
        m_oEntries.insert(it + 1, std::move(pEntry));
}

void CZymIniContext::AddLine(const std::string& sLine, std::string& sCurrentSection)
{
    std::unique_ptr<CZymIniEntry> pEntry(new CZymIniEntry());
    if (!ParseLine(sLine, sCurrentSection, *pEntry))
        return;
    // Taken after ParseLine may have switched sCurrentSection to a new header, and before this
    // entry joins the list.
    const std::string sPrevious = PreviousSection(sCurrentSection);
    pEntry->m_sSection = sCurrentSection;
    const bool bKey = !pEntry->m_bHeader && !pEntry->m_sKey.empty();
    // The first occurrence wins: in "[A] x=1 x=2" the second x is commented out, and so is a
    // header whose section already has entries.
    if (pEntry->m_bHeader ? Contains(sCurrentSection, std::string()) : bKey && Contains(sCurrentSection, pEntry->m_sKey))
    {
        CommentOut(*pEntry);
        // The commented line belongs to the last kept header, matching where it physically stands
        // in the file.
        pEntry->m_sSection = sPrevious;
    }
    else if (bKey && !Matches(sCurrentSection, sPrevious))
    {
        // A key in a block that reopens a section moves to the section's
        // first block.
        InsertAfterSectionStart(std::unique_ptr<CZymIniEntry>(new CZymIniEntry(*pEntry)));
        CommentOut(*pEntry);
        pEntry->m_sSection = sPrevious;
    }
    m_oEntries.push_back(std::move(pEntry));
}

std::string CZymIniContext::FormatLine(const CZymIniEntry& oEntry)
{
    if (oEntry.m_bHeader)
        return "[" + oEntry.m_sSection + "] " + oEntry.m_sComment;
    if (!oEntry.m_sKey.empty())
        return oEntry.m_sKey + "=" + oEntry.m_sValue + " " + oEntry.m_sComment;
    return oEntry.m_sComment;
}

void CZymIniContext::CommentOut(CZymIniEntry& oEntry)
{
    std::string sText = FormatLine(oEntry);
    oEntry.m_sKey.clear();
    oEntry.m_sSection.clear();
    oEntry.m_sValue.clear();
    oEntry.m_sComment = g_pszCommentedPrefix + sText;
    oEntry.m_bHeader = false;
}

bool CZymIniContext::Get(const char* pszSection, const char* pszKey, std::string& sText) const
{
    // Without a key the section's first entry answers: its header, whose
    // value is empty.
    auto it = Find(TextOrEmpty(pszSection), TextOrEmpty(pszKey));
    if (it == m_oEntries.end())
        return false;
    sText = (*it)->m_sValue;
    return true;
}

bool CZymIniContext::Set(const char* pszSection, const char* pszKey, const std::string& sValue)
{
    const std::string sSection = TextOrEmpty(pszSection);
    const std::string sKey = TextOrEmpty(pszKey);
    // A line break would split the entry into extra lines on the next load, and an empty key could
    // not be written as a key line.
    if (sKey.empty() || HasLineBreak(sSection) || HasLineBreak(sKey) || HasLineBreak(sValue))
    {
        ZYMTRACE(g_oGlobalTrace, TRACE_WARNING,
                 "Ini-Wert abgelehnt: [" << sSection << "] " << sKey << " in " << (m_pStore ? m_pStore->GetPath() : ""));
        return false;
    }
    auto it = Find(sSection, sKey);
    if (it != m_oEntries.end())
        (*it)->m_sValue = sValue;
    else
    {
        std::unique_ptr<CZymIniEntry> pEntry(new CZymIniEntry());
        pEntry->m_sSection = sSection;
        pEntry->m_sKey = sKey;
        pEntry->m_sValue = sValue;
        // A section that is new gets its header at the end of the file, and the key goes straight
        // after that header.
        if (!Contains(sSection, std::string()))
        {
            std::unique_ptr<CZymIniEntry> pHeader(new CZymIniEntry(true));
            pHeader->m_sSection = sSection;
            m_oEntries.push_back(std::move(pHeader));
        }
        InsertAfterSectionStart(std::move(pEntry));
    }
    // The context counts as changed even when the value was already the same, so a save follows.
    m_bChanged = true;
    return true;
}

void CZymIniContext::Remove(const char* pszSection, const char* pszKey)
{
    auto it = Find(TextOrEmpty(pszSection), TextOrEmpty(pszKey));
    // Only the first match is removed; with no key, that is the section's first entry.
    if (it != m_oEntries.end())
        m_oEntries.erase(it);
}

bool CZymIniContext::IsKnownName(const std::vector<std::string>& oList, const std::string& sName) const
{
    return std::any_of(oList.begin(), oList.end(), [&](const std::string& sKnown) { return Matches(sKnown, sName); });
}

void CZymIniContext::GetSectionNames(std::vector<std::string>& oList) const
{
    oList.clear();
    // The first spelling seen is kept for names that match; std::sort then orders them by bytes,
    // which is case-sensitive.
    for (const auto& pEntry : m_oEntries)
        if (!pEntry->m_sSection.empty() && !IsKnownName(oList, pEntry->m_sSection))
            oList.push_back(pEntry->m_sSection);
    std::sort(oList.begin(), oList.end());
}

void CZymIniContext::GetKeyNames(const char* pszSection, std::vector<std::string>& oList) const
{
    const std::string sSection = TextOrEmpty(pszSection);
    oList.clear();
    for (const auto& pEntry : m_oEntries)
        if (!pEntry->m_sKey.empty() && Matches(pEntry->m_sSection, sSection) && !IsKnownName(oList, pEntry->m_sKey))
            oList.push_back(pEntry->m_sKey);
    std::sort(oList.begin(), oList.end());
}

std::string CZymIniContext::FormatFile() const
{
    std::string sText;
    for (const auto& pEntry : m_oEntries)
    {
        if (pEntry->m_bHeader)
            sText += "\n";
        sText += FormatLine(*pEntry);
        sText += "\n";
    }
    return sText;
}

bool CZymIniContext::Finish()
{
    // A reading context never writes, whatever changed.
    if (m_bDirection && m_bChanged)
        return Save();
    return true;
}

bool CZymIniContext::Save()
{
    // Cleared first so that, after a failed save, the destructor's Finish does not try again.
    m_bChanged = false;
    if (!m_pStore)
        return false;
    uint32_t nError = 0;
    const std::string& sPath = m_pStore->GetPath();
    // The whole list is written into a new file, and Replace swaps it in only when writing
    // succeeded, so a failed save leaves the old file untouched.
    auto fnWrite = [this](std::ostream& oStream) { return static_cast<bool>(oStream << FormatFile()); };
    if (CZymFile::Replace(sPath.c_str(), fnWrite, nError) == ZYMFILE_REPLACED)
        return true;
    ZYMTRACE(g_oGlobalTrace, TRACE_ERROR, "Ini-Datei konnte nicht gespeichert werden: " << sPath);
    return false;
}

// ---------------------------------------------------------------- typed exchange

template <>
void ExchangeValue<std::string>(CZymIniContext& oContext, const char* pszSection, const char* pszKey,
                                std::string& sValue, const std::string& sDefault)
{
    if (oContext.IsWriting())
    {
        // Writing stores the value as Quote leaves it; reading passes a stored value and the
        // default alike through Unquote.
        Quote(sValue, true);
        oContext.Set(pszSection, pszKey, sValue);
        return;
    }
    if (!oContext.Get(pszSection, pszKey, sValue))
        sValue = sDefault;
    Unquote(sValue);
}

void ExchangeValue(CZymIniContext& oContext, const char* pszSection, const char* pszKey, char* pszValue,
                   std::size_t nSize, const char* pszDefault)
{
    // When reading, the buffer's old contents are ignored; the result is copied back within nSize,
    // and a value that does not fit is only traced.
    std::string sValue = oContext.IsWriting() ? TextOrEmpty(pszValue) : std::string();
    ExchangeValue<std::string>(oContext, pszSection, pszKey, sValue, TextOrEmpty(pszDefault));
    if (!oContext.IsWriting() && !FromString(pszValue, nSize, sValue.c_str()))
        ZYMTRACE(g_oGlobalTrace, TRACE_WARNING,
                 "Ini-Wert passt nicht in den Puffer: [" << TextOrEmpty(pszSection) << "] " << TextOrEmpty(pszKey));
}

namespace
{

template <class T>
void ExchangeNumber(CZymIniContext& oContext, const char* pszSection, const char* pszKey, T& value,
                    const T& oDefault)
{
    if (oContext.IsWriting())
    {
        oContext.Set(pszSection, pszKey, ToString<T>(value));
        return;
    }
    // The default is set first, so a missing key leaves the default in place.
    value = oDefault;
    std::string sText;
    if (oContext.Get(pszSection, pszKey, sText))
        FromString<T>(value, sText.c_str());
}

} // namespace

template <>
void ExchangeValue<int>(CZymIniContext& oContext, const char* pszSection, const char* pszKey, int& nValue,
                        const int& nDefault)
{
    ExchangeNumber(oContext, pszSection, pszKey, nValue, nDefault);
}

template <>
void ExchangeValue<unsigned int>(CZymIniContext& oContext, const char* pszSection, const char* pszKey,
                                 unsigned int& nValue, const unsigned int& nDefault)
{
    ExchangeNumber(oContext, pszSection, pszKey, nValue, nDefault);
}

template <>
void ExchangeValue<bool>(CZymIniContext& oContext, const char* pszSection, const char* pszKey, bool& bValue,
                         const bool& bDefault)
{
    ExchangeNumber(oContext, pszSection, pszKey, bValue, bDefault);
}
