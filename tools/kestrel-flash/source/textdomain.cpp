#include "textdomain.h"

#include <libintl.h>
#include <locale.h>
#include <stdlib.h>

#include "zymprocess.h"
#include "zymstring.h"

int CGetTextDomain::s_nInstances = 0;

CGetTextDomain g_oTextDomain("Kestrel-Flash");

CGetTextDomain::CGetTextDomain(const char* pszDomain)
{
    ++s_nInstances;
    ReadLocaleName();
    m_sDirectory = GetProgramDirectory();
    BindTextDomain(pszDomain, m_sDirectory.c_str());
    BindCodeset(pszDomain, "utf-8");
    TextDomain(pszDomain);
}

// glibc offers no call that releases its loaded catalogues; they stay until
// the process ends, which is when the last domain object goes anyway.
CGetTextDomain::~CGetTextDomain() { --s_nInstances; }

std::string CGetTextDomain::BindTextDomain(const char* pszDomain, const char* pszDirectory)
{
    if (pszDirectory && *pszDirectory)
        m_sDirectory = pszDirectory;
    return TextOrEmpty(bindtextdomain(pszDomain, m_sDirectory.c_str()));
}

std::string CGetTextDomain::BindCodeset(const char* pszDomain, const char* pszCodeset)
{
    if (pszCodeset && *pszCodeset)
        m_sCodeset = pszCodeset;
    return TextOrEmpty(bind_textdomain_codeset(pszDomain, m_sCodeset.empty() ? nullptr : m_sCodeset.c_str()));
}

std::string CGetTextDomain::TextDomain(const char* pszDomain) { return TextOrEmpty(textdomain(pszDomain)); }

// glibc's gettext does not look at an LC_ALL put into the environment after
// start-up; it follows LANGUAGE, which it ignores only while the message
// locale is "C". So the language goes into LC_ALL (for child processes and
// anyone reading it) and into LANGUAGE, and the message locale is raised
// from "C" to C.UTF-8, which every system has. The locale is changed (by way
// of "C") even when it stays the same: only a change makes gettext drop the
// translations it has cached for the old language.
int CGetTextDomain::SetLanguage(const char* pszLanguage)
{
    const char* pszCode = pszLanguage ? pszLanguage : "";
    if (setenv("LC_ALL", pszCode, 1) != 0)
        return -1;
    const int nResult = setenv("LANGUAGE", pszCode, 1) == 0 ? 0 : -1;
    std::string sMessages = TextOrEmpty(setlocale(LC_MESSAGES, nullptr));
    if (sMessages == "C" || sMessages == "POSIX")
        sMessages = "C.UTF-8";
    setlocale(LC_MESSAGES, "C");
    setlocale(LC_MESSAGES, sMessages.c_str());
    ReadLocaleName();
    return nResult;
}

void CGetTextDomain::ReadLocaleName() { m_sLocaleName = TextOrEmpty(setlocale(LC_MESSAGES, nullptr)); }
