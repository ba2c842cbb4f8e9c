/*
 * CZymArguments keeps a copy of argv, and exchanging it builds a CZymCommandLine whose constructor
 * runs two passes over the same option routine. Reload first calls DoExchange while m_bLoaded is
 * false, so ExchangeOption only declares each option. LoadArguments then copies the arguments and
 * sets m_bLoaded. Exchange runs DoExchange again, and each option now takes its value out of
 * m_oRemaining. CZymAppCommandLine adds declarations from the application's DefineOptions, and the
 * FromString and ReadOptionText helpers turn argument text into values.
 */
#include "zymoptionexchange.h"

#include <locale>
#include <sstream>

#include "zymapplication.h"

namespace
{

// Standard formatted extraction in decimal, independent of the global locale.
// The value is read into a temporary, so a failed read leaves the target.
template <class T>
bool ExtractDecimal(const char* pszText, T& value)
{
    if (!pszText)
        return false;
    std::istringstream oStream(pszText);
    // The classic locale keeps digit grouping and other locale rules out of the parse; for a bool
    // without boolalpha, only the numbers 0 and 1 are read.
    oStream.imbue(std::locale::classic());
    T oRead{};
    if (!(oStream >> std::dec >> oRead))
        return false;
    value = oRead;
    return true;
}

// Skips white space the way the extraction does, in the classic locale.
bool StartsWithSign(const char* pszText)
{
    // The check runs on the same leading space the extraction skips, so " -1" is caught as well.
    while (*pszText && std::isspace(*pszText, std::locale::classic()))
        ++pszText;
    return *pszText == '-' || *pszText == '+';
}

} // namespace

// ---------------------------------------------------------------- stores

CZymOptionExchange::~CZymOptionExchange()
{
}

void CZymOptionExchange::ExchangeContext(CZymExchangeContext&)
{
}

CZymExchangeContext::CZymExchangeContext() : m_bChanged(false), m_bDirection(false)
{
}

CZymExchangeContext::CZymExchangeContext(bool bDirection) : m_bChanged(false), m_bDirection(bDirection)
{
}

CZymExchangeContext::~CZymExchangeContext()
{
}

CZymArguments::CZymArguments()
{
}

CZymArguments::CZymArguments(int argc, const char* const* argv)
{
    SetArguments(argc, argv);
}

CZymArguments::~CZymArguments()
{
}

void CZymArguments::SetArguments(int argc, const char* const* argv)
{
    // A null argv leaves the list empty, and a null entry is stored as an empty string.
    m_oArguments.clear();
    if (!argv)
        return;
    for (int i = 0; i < argc; ++i)
        m_oArguments.push_back(argv[i] ? argv[i] : "");
}

bool CZymArguments::Exchange(int)
{
    CZymCommandLine oCommandLine(this);
    // The constructor has already declared the options and loaded the arguments, so this call is
    // the evaluation pass. The direction is ignored, and the result is always true.
    DoExchange(oCommandLine);
    return true;
}

void CZymArguments::ExchangeContext(CZymExchangeContext& oContext)
{
    // Any other kind of context is ignored.
    if (CZymCommandLine* pCommandLine = dynamic_cast<CZymCommandLine*>(&oContext))
        DoExchange(*pCommandLine);
}

void CZymArguments::DoExchange(CZymCommandLine&)
{
}

// ---------------------------------------------------------------- parser

CZymCommandLine::CZymCommandLine(CZymArguments* pSource) : m_pSource(pSource), m_bLoaded(false)
{
    // Reload is named with its class, so this base version runs. CZymAppCommandLine then runs its
    // own Reload as well. m_oOptions is never cleared, so the declarations from both runs add up.
    CZymCommandLine::Reload();
}

CZymCommandLine::~CZymCommandLine()
{
}

void CZymCommandLine::Reload()
{
    // With m_bLoaded false, every ExchangeOption call inside DoExchange only calls AddOption.
    m_bLoaded = false;
    if (m_pSource)
        m_pSource->DoExchange(*this);
    LoadArguments();
}

void CZymCommandLine::LoadArguments()
{
    m_oRemaining.clear();
    if (m_pSource)
        m_oRemaining = m_pSource->GetArguments();
    m_bLoaded = true;
}

void CZymCommandLine::AddOption(const char* pszName, bool bTakesValue)
{
    // A null or empty name is not declared; it stands for the next positional argument.
    if (pszName && *pszName)
        m_oOptions.push_back(COption{bTakesValue, pszName});
}

bool CZymCommandLine::GetOption(const char* pszName, bool bTakesValue, std::string& sText)
{
    if (pszName && *pszName)
        return GetNamedOption(pszName, bTakesValue, sText);
    return GetPositional(sText);
}

bool CZymCommandLine::GetNamedOption(const std::string& sName, bool bTakesValue, std::string& sText)
{
    const std::string sKey = "-" + sName;
    // "0" is the text when the option is missing, but the false result makes ExchangeOption use
    // the default instead.
    sText = "0";
    for (size_t i = 0; i < m_oRemaining.size(); ++i)
    {
        if (m_oRemaining[i] != sKey)
            continue;
        // A switch stays in m_oRemaining. GetPositional skips it later because it is declared.
        if (!bTakesValue)
        {
            sText = "1";
            return true;
        }
        sText.clear();
        // Only the first match is used. With {"-o","out","in"} and o taking a value, sText becomes
        // "out" and {"in"} is left. A name at the very end gets empty text and is removed alone.
        if (i + 1 < m_oRemaining.size())
        {
            sText = m_oRemaining[i + 1];
            m_oRemaining.erase(m_oRemaining.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        }
        m_oRemaining.erase(m_oRemaining.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
    }
    return false;
}

bool CZymCommandLine::IsDeclaredOption(const std::string& sArgument, bool& bTakesValue) const
{
    if (sArgument.size() < 2 || sArgument[0] != '-')
        return false;
    // A name may be declared more than once: a declaration that takes a
    // value decides, whichever switch of that name came before it.
    bool bDeclared = false;
    bTakesValue = false;
    for (const COption& oOption : m_oOptions)
    {
        // The argument after its dash must equal the name exactly; a prefix does not count.
        if (sArgument.compare(1, std::string::npos, oOption.m_sName) != 0)
            continue;
        bDeclared = true;
        if (oOption.m_bTakesValue)
        {
            bTakesValue = true;
            break;
        }
    }
    return bDeclared;
}

bool CZymCommandLine::GetPositional(std::string& sText)
{
    for (size_t i = 0; i < m_oRemaining.size(); ++i)
    {
        bool bTakesValue = false;
        if (IsDeclaredOption(m_oRemaining[i], bTakesValue))
        {
            // A value option also skips the argument after it. For {"-v","-o","x","f"}, where v is
            // a switch and o takes a value, the loop skips 0, then 1 and 2, and takes "f".
            if (bTakesValue)
                ++i;
            continue;
        }
        sText = m_oRemaining[i];
        m_oRemaining.erase(m_oRemaining.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
    }
    return false;
}

CZymAppCommandLine::CZymAppCommandLine() : CZymCommandLine(nullptr), m_pApplication(nullptr)
{
    // There is no application and no source, so nothing is declared and no arguments are loaded.
    CZymAppCommandLine::Reload();
}

CZymAppCommandLine::CZymAppCommandLine(CZymBaseApplication* pApplication, CZymArguments* pSource)
    : CZymCommandLine(pSource), m_pApplication(pApplication)
{
    CZymAppCommandLine::Reload();
}

CZymAppCommandLine::~CZymAppCommandLine()
{
}

void CZymAppCommandLine::Reload()
{
    m_bLoaded = false;
    if (m_pApplication)
        m_pApplication->DefineOptions(*this);
    LoadArguments();
}

// ---------------------------------------------------------------- conversions

template <>
bool FromString<bool>(bool& bDest, const char* pszText)
{
    // Trailing text is ignored, so "1x" reads as true; "2" fails.
    return ExtractDecimal(pszText, bDest);
}

template <>
bool FromString<int>(int& nDest, const char* pszText)
{
    return ExtractDecimal(pszText, nDest);
}

template <>
bool FromString<unsigned int>(unsigned int& nDest, const char* pszText)
{
    // The stream would take "-1" as the largest value.
    if (!pszText || StartsWithSign(pszText))
        return false;
    return ExtractDecimal(pszText, nDest);
}

template <>
std::string ToString<bool>(bool bValue)
{
    return bValue ? "1" : "0";
}

bool ReadOptionText(const std::string& sText, std::string& sValue)
{
    std::istringstream oStream(sText);
    std::string sWord;
    // Only the first whitespace-separated word is taken, so "a b" gives "a". Empty or blank text
    // fails and leaves sValue as it was.
    if (!(oStream >> sWord))
        return false;
    sValue = sWord;
    return true;
}

bool ReadOptionText(const std::string& sText, bool& bValue)
{
    return ExtractDecimal(sText.c_str(), bValue);
}
