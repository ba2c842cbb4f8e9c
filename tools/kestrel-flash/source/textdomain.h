// The program's gettext text domain, bound to the program directory with
// UTF-8 output, and the interface language of the whole process.
#ifndef TEXTDOMAIN_H
#define TEXTDOMAIN_H

#include <autosprintf.h>

#include <string>

class CGetTextDomain
{
public:
    explicit CGetTextDomain(const char* pszDomain);
    ~CGetTextDomain();

    // An empty or null directory (codeset) keeps the one bound last.
    std::string BindTextDomain(const char* pszDomain, const char* pszDirectory);
    std::string BindCodeset(const char* pszDomain, const char* pszCodeset);
    std::string TextDomain(const char* pszDomain);
    // Switches the message language of every later lookup, in every domain:
    // 0, or -1 when the environment could not be changed.
    int SetLanguage(const char* pszLanguage);

    const std::string& GetLocaleName() const { return m_sLocaleName; }
    const std::string& GetDirectory() const { return m_sDirectory; }

private:
    CGetTextDomain(const CGetTextDomain&) = delete;
    CGetTextDomain& operator=(const CGetTextDomain&) = delete;

    void ReadLocaleName();

    std::string m_sLocaleName;
    std::string m_sDirectory;
    std::string m_sCodeset;
    static int s_nInstances;
};

// The program's domain "Kestrel-Flash", bound before main runs.
extern CGetTextDomain g_oTextDomain;

// A translated text with its placeholders (positional ones too) filled in.
template <typename... TArgs>
std::string Compose(const char* pszFormat, TArgs... oArgs)
{
    return std::string(gnu::autosprintf(pszFormat, oArgs...));
}

#endif
