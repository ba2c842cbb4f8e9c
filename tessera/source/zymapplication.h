// The frame a program of the library is built on: its identity, its trace
// server (a daily log in the program directory) for as long as it lives,
// the command line and the start-up sequence around the program's Main.
// CZymProgramInfo describes a program or a component.
#ifndef ZYMAPPLICATION_H
#define ZYMAPPLICATION_H

#include <atomic>
#include <memory>
#include <string>

#include "zymmutex.h"
#include "zymoptionexchange.h"
#include "zymtime.h"
#include "zymtrace.h"

class CZymFileTraceServer;

class CZymProgramInfo
{
public:
    CZymProgramInfo(const char* pszName, int nMajor, int nMinor, int nBuild, const char* pszCompany = nullptr,
                    const char* pszDisplayName = nullptr, const char* pszWebAddress = nullptr,
                    const char* pszCopyright = nullptr);
    CZymProgramInfo(const char* pszName, const char* pszVersionText, const char* pszCompany = nullptr,
                    const char* pszDisplayName = nullptr, const char* pszWebAddress = nullptr,
                    const char* pszCopyright = nullptr);
    virtual ~CZymProgramInfo();

    void SetVersion(int nMajor, int nMinor, int nBuild);
    // number, separator, number, separator, number; read as far as it goes.
    void SetVersionText(const char* pszText);
    void SetName(const char* pszName);
    // An empty display name shows the name.
    void SetDisplayName(const char* pszDisplayName);
    void SetCompany(const char* pszCompany);
    // An empty copyright text is "Copyright (C)".
    void SetCopyrightText(const char* pszCopyright);
    void SetWebAddress(const char* pszWebAddress);

    const std::string& GetName() const { return m_sName; }
    const std::string& GetDisplayName() const { return m_sDisplayName; }
    const std::string& GetCompany() const { return m_sCompany; }
    const std::string& GetWebAddress() const { return m_sWebAddress; }
    int GetMajor() const { return m_nMajor; }
    int GetMinor() const { return m_nMinor; }
    int GetBuild() const { return m_nBuild; }
    std::string GetVersionText() const;
    std::string GetFullName() const;
    std::string GetCopyrightText() const;

private:
    void SetTexts(const char* pszName, const char* pszCompany, const char* pszDisplayName, const char* pszWebAddress,
                  const char* pszCopyright);

    std::string m_sName;
    std::string m_sDisplayName;
    std::string m_sCompany;
    std::string m_sCopyright;
    std::string m_sWebAddress;
    int m_nMajor;
    int m_nMinor;
    int m_nBuild;
};

// The library's own record.
const CZymProgramInfo& GetLibraryInfo();

class CZymBaseApplication
{
public:
    // Each text may be null: the ini name then follows from the program path,
    // the program name from the program file, the extension is ".log".
    CZymBaseApplication(const char* pszIniName, const char* pszProgramName, const char* pszLogExtension);

    virtual void SetName(const char* pszName);
    virtual ~CZymBaseApplication();
    virtual bool OnInit();
    virtual bool OnExit();
    virtual void DefineOptions(CZymCommandLine& oCommandLine);
    virtual void ReadOptions();
    virtual void Main() = 0;

    // The start-up sequence; the result is OnExit's.
    bool Run(int argc, const char* const* argv);

    static CZymBaseApplication* GetApplication();
    CZymProgramInfo& GetProgramInfo() { return m_oProgramInfo; }
    const CZymProgramInfo& GetProgramInfo() const { return m_oProgramInfo; }
    std::string GetName() const { return m_oProgramInfo.GetName(); }
    void SetProgramName(const char* pszName) { m_oProgramInfo.SetName(pszName); }
    const CZymLocalTime& GetStartTime() const { return m_oStartTime; }
    const std::string& GetCommandLineText() const { return m_sCommandLineText; }
    const std::string& GetIniFileName() const { return m_sIniFileName; }
    CZymArguments& GetArguments() { return m_oArguments; }

protected:
    CZymTrace m_oTrace;

    void ParseCommandLine(int argc, const char* const* argv);
    void StartTraceServer();
    void StopTraceServer();

private:
    CZymBaseApplication(const CZymBaseApplication&) = delete;
    CZymBaseApplication& operator=(const CZymBaseApplication&) = delete;

    std::string m_sIniFileName;
    CZymProgramInfo m_oProgramInfo;
    CZymLocalTime m_oStartTime;
    CZymArguments m_oArguments;
    std::string m_sCommandLineText;
    CZymMutex m_oTraceServerMutex;
    std::unique_ptr<CZymFileTraceServer> m_pTraceServer;
    std::string m_sLogFileExtension;
};

#endif
