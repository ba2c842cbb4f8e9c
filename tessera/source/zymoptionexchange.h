// Option exchange: one routine per option store names every option once and
// runs over a context that either reads stored values into the program or
// writes the program's values into the store. The program's arguments are
// such a store; their context is the two-pass command-line parser.
#ifndef ZYMOPTIONEXCHANGE_H
#define ZYMOPTIONEXCHANGE_H

#include <string>
#include <vector>

#include "zymstring.h"

class CZymExchangeContext;
class CZymCommandLine;
class CZymBaseApplication;

// Keeps a parameter out of template argument deduction, so that a default
// such as "" or 0 need not have the value's exact type.
template <class T>
struct CZymNoDeduce
{
    typedef T Type;
};

class CZymOptionExchange
{
public:
    virtual ~CZymOptionExchange();
    // nDirection: 0 reads the stored values, 1 writes the program's values.
    virtual bool Exchange(int nDirection) = 0;
    virtual void ExchangeContext(CZymExchangeContext& oContext);
};

class CZymExchangeContext
{
public:
    CZymExchangeContext();
    explicit CZymExchangeContext(bool bDirection);
    virtual ~CZymExchangeContext();

    // false: stored values go into the program; true: the program's values
    // go into the store.
    bool IsWriting() const { return m_bDirection; }
    bool IsChanged() const { return m_bChanged; }

protected:
    bool m_bChanged;
    bool m_bDirection;
};

class CZymArguments : public CZymOptionExchange
{
public:
    CZymArguments();
    CZymArguments(int argc, const char* const* argv);
    ~CZymArguments() override;

    bool Exchange(int nDirection) override;
    void ExchangeContext(CZymExchangeContext& oContext) override;
    virtual void DoExchange(CZymCommandLine& oCommandLine);

    void SetArguments(int argc, const char* const* argv);
    const std::vector<std::string>& GetArguments() const { return m_oArguments; }

protected:
    std::vector<std::string> m_oArguments;
};

class CZymCommandLine : public CZymExchangeContext
{
public:
    explicit CZymCommandLine(CZymArguments* pSource = nullptr);
    ~CZymCommandLine() override;

    virtual void Reload();

    bool IsLoaded() const { return m_bLoaded; }
    void AddOption(const char* pszName, bool bTakesValue);
    bool GetOption(const char* pszName, bool bTakesValue, std::string& sText);
    const std::vector<std::string>& GetRemainingArguments() const { return m_oRemaining; }

protected:
    struct COption
    {
        bool m_bTakesValue;
        std::string m_sName;
    };

    void LoadArguments();
    bool GetNamedOption(const std::string& sName, bool bTakesValue, std::string& sText);
    bool GetPositional(std::string& sText);
    bool IsDeclaredOption(const std::string& sArgument, bool& bTakesValue) const;

    CZymArguments* m_pSource;
    bool m_bLoaded;
    std::vector<COption> m_oOptions;
    std::vector<std::string> m_oRemaining;

private:
    CZymCommandLine(const CZymCommandLine&) = delete;
    CZymCommandLine& operator=(const CZymCommandLine&) = delete;
};

// The application's command line: its DefineOptions declares the options.
class CZymAppCommandLine : public CZymCommandLine
{
public:
    CZymAppCommandLine();
    CZymAppCommandLine(CZymBaseApplication* pApplication, CZymArguments* pSource);
    ~CZymAppCommandLine() override;

    void Reload() override;

protected:
    CZymBaseApplication* m_pApplication;
};

// Text to value in decimal; trailing text is ignored. On failure the
// destination keeps its previous value. An unsigned value takes no sign.
template <>
bool FromString<bool>(bool& bDest, const char* pszText);
template <>
bool FromString<int>(int& nDest, const char* pszText);
template <>
bool FromString<unsigned int>(unsigned int& nDest, const char* pszText);

template <>
std::string ToString<bool>(bool bValue);

// Reads an option value the way a stream extraction does: a string gets the
// first word, a bool a number that is 0 or 1.
bool ReadOptionText(const std::string& sText, std::string& sValue);
bool ReadOptionText(const std::string& sText, bool& bValue);

// Both passes of every option routine go through these readers: the
// declaration pass only declares, the evaluation pass reads the value or
// falls back to the default.
template <class T>
void ExchangeOption(CZymCommandLine& oCommandLine, const char* pszName, bool bTakesValue, T& value,
                    const typename CZymNoDeduce<T>::Type& oDefault)
{
    if (!oCommandLine.IsLoaded())
    {
        oCommandLine.AddOption(pszName, bTakesValue);
        return;
    }
    std::string sText;
    T oRead = oDefault;
    if (oCommandLine.GetOption(pszName, bTakesValue, sText) && ReadOptionText(sText, oRead))
        value = oRead;
    else
        value = oDefault;
}

// The next positional argument: an option without a name that takes a value.
template <class T>
void ExchangeArgument(CZymCommandLine& oCommandLine, T& value, const typename CZymNoDeduce<T>::Type& oDefault)
{
    ExchangeOption<T>(oCommandLine, nullptr, true, value, oDefault);
}

#endif
