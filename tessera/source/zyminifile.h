// Options kept in ini text files. Each exchange loads the whole file into a
// list of lines; a writing exchange that changed a value rewrites the file,
// keeping its comments and every line it does not understand. Repeated
// sections and keys are turned into comments.
#ifndef ZYMINIFILE_H
#define ZYMINIFILE_H

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "zymoptionexchange.h"

class CZymIniContext;

// One line of an ini file.
class CZymIniEntry
{
public:
    CZymIniEntry();
    explicit CZymIniEntry(bool bHeader);

    std::string m_sSection;
    std::string m_sKey;
    std::string m_sValue;
    std::string m_sComment;
    bool m_bHeader;
};

class CZymIniFile : public CZymOptionExchange
{
public:
    enum
    {
        LOCATION_PATH = 0,
        LOCATION_PROGRAM_DIRECTORY = 1,
        LOCATION_CURRENT_DIRECTORY = 2
    };

    CZymIniFile();
    CZymIniFile(const char* pszName, int nLocation);
    ~CZymIniFile() override;

    // Returns false when a writing exchange could not save the file.
    bool Exchange(int nDirection) override;
    void ExchangeContext(CZymExchangeContext& oContext) override;
    virtual void DoExchange(CZymIniContext& oContext);

    std::string GetString(const char* pszSection, const char* pszKey, const char* pszDefault);
    // Returns false when the value was refused or the file could not be saved.
    bool SetString(const char* pszSection, const char* pszKey, const char* pszValue);
    void GetSectionNames(std::vector<std::string>& oList);
    void GetKeyNames(const char* pszSection, std::vector<std::string>& oList);

    const std::string& GetPath() const { return m_sPath; }
    void SetCaseSensitive(bool bCaseSensitive) { m_bCaseSensitive = bCaseSensitive; }
    bool IsCaseSensitive() const { return m_bCaseSensitive; }

protected:
    std::string m_sPath;
    bool m_bCaseSensitive;
};

class CZymIniContext : public CZymExchangeContext
{
public:
    CZymIniContext(CZymIniFile* pStore, bool bDirection);
    ~CZymIniContext() override;

    bool Get(const char* pszSection, const char* pszKey, std::string& sText) const;
    // Refuses an empty key and line breaks, which would corrupt the file.
    bool Set(const char* pszSection, const char* pszKey, const std::string& sValue);
    void Remove(const char* pszSection, const char* pszKey);
    void GetSectionNames(std::vector<std::string>& oList) const;
    void GetKeyNames(const char* pszSection, std::vector<std::string>& oList) const;

    // Saves when writing and something changed; false when that save failed.
    // The destructor calls it too; a second call saves nothing more.
    bool Finish();
    // Writes the whole file beside the target and renames it over, so that
    // a failure never leaves a half-written file. False on failure.
    bool Save();

    CZymIniFile* GetStore() const { return m_pStore; }

protected:
    typedef std::vector<std::unique_ptr<CZymIniEntry>> CEntryList;

    void Load();
    void LoadLines(std::istream& oStream);
    void AddLine(const std::string& sLine, std::string& sCurrentSection);
    std::string FormatFile() const;
    static std::string FormatLine(const CZymIniEntry& oEntry);
    static void CommentOut(CZymIniEntry& oEntry);

    bool Matches(const std::string& sLeft, const std::string& sRight) const;
    CEntryList::const_iterator Find(const std::string& sSection, const std::string& sKey) const;
    bool Contains(const std::string& sSection, const std::string& sKey) const;
    std::string PreviousSection(const std::string& sCurrentSection) const;
    void InsertAfterSectionStart(std::unique_ptr<CZymIniEntry> pEntry);
    bool IsKnownName(const std::vector<std::string>& oList, const std::string& sName) const;

    CZymIniFile* m_pStore;
    CEntryList m_oEntries;

private:
    CZymIniContext(const CZymIniContext&) = delete;
    CZymIniContext& operator=(const CZymIniContext&) = delete;
};

// Typed exchange of one value; the context's direction decides whether it is
// read from or written into the file. A value that cannot be read gives the
// default.
template <class T>
void ExchangeValue(CZymIniContext& oContext, const char* pszSection, const char* pszKey, T& value,
                   const typename CZymNoDeduce<T>::Type& oDefault);

template <>
void ExchangeValue<std::string>(CZymIniContext& oContext, const char* pszSection, const char* pszKey,
                                std::string& sValue, const std::string& sDefault);
template <>
void ExchangeValue<int>(CZymIniContext& oContext, const char* pszSection, const char* pszKey, int& nValue,
                        const int& nDefault);
template <>
void ExchangeValue<unsigned int>(CZymIniContext& oContext, const char* pszSection, const char* pszKey,
                                 unsigned int& nValue, const unsigned int& nDefault);
template <>
void ExchangeValue<bool>(CZymIniContext& oContext, const char* pszSection, const char* pszKey, bool& bValue,
                         const bool& bDefault);

// A character buffer of nSize bytes. A read value that does not fit with its
// terminating zero leaves the buffer as it was.
void ExchangeValue(CZymIniContext& oContext, const char* pszSection, const char* pszKey, char* pszValue,
                   std::size_t nSize, const char* pszDefault);

#endif
