// Sets an environment variable for the length of a scope and puts back what
// was there before (or removes it). Code that reads the variable only once,
// such as the time zone, is told through pfnRestored after the restore.
#ifndef SCOPEDENV_H
#define SCOPEDENV_H

#include <cstdlib>
#include <string>

class CScopedEnv
{
public:
    CScopedEnv(const char* pszName, const char* pszValue, void (*pfnRestored)() = nullptr)
        : m_sName(pszName), m_pfnRestored(pfnRestored)
    {
        const char* pszOld = getenv(pszName);
        m_bHadValue = pszOld != nullptr;
        m_sOld = pszOld ? pszOld : "";
        setenv(pszName, pszValue, 1);
    }
    ~CScopedEnv()
    {
        if (m_bHadValue)
            setenv(m_sName.c_str(), m_sOld.c_str(), 1);
        else
            unsetenv(m_sName.c_str());
        if (m_pfnRestored)
            m_pfnRestored();
    }
    CScopedEnv(const CScopedEnv&) = delete;
    CScopedEnv& operator=(const CScopedEnv&) = delete;

private:
    std::string m_sName;
    std::string m_sOld;
    bool m_bHadValue;
    void (*m_pfnRestored)();
};

#endif
