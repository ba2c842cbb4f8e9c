/*
 * Tests CZymProgramInfo's parsing of version texts and its display texts, and
 * CZymBaseApplication's Run. Run is checked for the order of its virtual steps, for the names and
 * ini file it derives from the program path, for the single application pointer and for how it
 * owns the trace server. A recording trace server captures what Run traces, with its level and
 * source name.
 */
#include "zymapplication.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tracetesthelpers.h"

namespace
{
// Records the order of the virtual steps that Run goes through.
class CTestApplication : public CZymBaseApplication
{
public:
    // bInit and bExit are what OnInit and OnExit return, so a test can drive Run down its failure
    // path.
    CTestApplication(const char* pszIni, const char* pszName, bool bInit = true, bool bExit = true)
        : CZymBaseApplication(pszIni, pszName, nullptr), m_bInit(bInit), m_bExit(bExit)
    {
    }

    void DefineOptions(CZymCommandLine& oCommandLine) override
    {
        // Run calls DefineOptions twice, once before the command line is loaded ("declare") and
        // once after it ("evaluate").
        m_oSteps.push_back(oCommandLine.IsLoaded() ? "evaluate" : "declare");
        // "-file b c" yields "b" here, and "none" is kept when the option is absent.
        ExchangeOption<std::string>(oCommandLine, "file", true, m_sFile, "none");
    }
    bool OnInit() override
    {
        m_oSteps.push_back("OnInit");
        return m_bInit;
    }
    void Main() override { m_oSteps.push_back("Main"); }
    bool OnExit() override
    {
        m_oSteps.push_back("OnExit");
        return m_bExit;
    }

    std::vector<std::string> m_oSteps;
    std::string m_sFile;

private:
    bool m_bInit;
    bool m_bExit;
};

std::vector<std::string> Texts(const std::vector<CRecordedEntry>& oEntries)
{
    std::vector<std::string> oTexts;
    for (const CRecordedEntry& oEntry : oEntries)
        oTexts.push_back(oEntry.m_sText);
    return oTexts;
}
} // namespace

TEST(ZymProgramInfo, VersionText)
{
    const struct
    {
        const char* pszText;
        int nMajor, nMinor, nBuild;
    } aCases[] = {{"4.10.25", 4, 10, 25}, {"3-1-2", 3, 1, 2}, {nullptr, 1, 0, 0}, {"2.5", 2, 5, 0},
                  {"x.2.3", 1, 0, 0},     {"7.x.3", 7, 0, 0}, {"99999999999.1.1", 1, 0, 0}, {" 6 . 7 . 8", 6, 7, 8}};
    for (const auto& oCase : aCases)
    {
        CZymProgramInfo oInfo("p", 9, 9, 9);
        oInfo.SetVersionText(oCase.pszText);
        std::string sWhat = oCase.pszText ? oCase.pszText : "(null)";
        EXPECT_EQ(oCase.nMajor, oInfo.GetMajor()) << sWhat;
        EXPECT_EQ(oCase.nMinor, oInfo.GetMinor()) << sWhat;
        EXPECT_EQ(oCase.nBuild, oInfo.GetBuild()) << sWhat;
    }
}

TEST(ZymProgramInfo, Texts)
{
    CZymProgramInfo oBare("x", 1, 2, 3);
    EXPECT_EQ("x", oBare.GetDisplayName());
    EXPECT_EQ("1.2.3", oBare.GetVersionText());
    EXPECT_EQ("x, Version 1.2.3", oBare.GetFullName());
    EXPECT_EQ("Copyright (C) ", oBare.GetCopyrightText());

    CZymProgramInfo oFull("Kestrel-Flash", "2.1.14", "Quillmark GmbH", "Kestrel Flash Tool", "www.quillmark.de",
                          "Copyright (C) 2009");
    EXPECT_EQ("Kestrel Flash Tool, Version 2.1.14", oFull.GetFullName());
    EXPECT_EQ("Copyright (C) 2009 Quillmark GmbH (www.quillmark.de)", oFull.GetCopyrightText());

    const CZymProgramInfo& oLibrary = GetLibraryInfo();
    EXPECT_EQ("Tessera", oLibrary.GetName());
    EXPECT_EQ("Quillmark Tessera, Version 1.0.7", oLibrary.GetFullName());
    EXPECT_EQ("Quillmark GmbH", oLibrary.GetCompany());
}

TEST(ZymBaseApplication, RunSequence)
{
    // The TRACE_DEBUG3 mask lets the debug entry with the command line be recorded as well.
    CInstalledTraceServer oServer(TRACE_DEBUG3);
    std::vector<CRecordedEntry> oEntries;
    {
        CTestApplication oApplication(nullptr, "testapp");
        const char* aArgs[] = {"/opt/kestrel/testapp", "-a", "-file", "b c"};
        EXPECT_TRUE(oApplication.Run(4, aArgs));
        EXPECT_EQ((std::vector<std::string>{"declare", "evaluate", "OnInit", "Main", "OnExit"}),
                  oApplication.m_oSteps);
        EXPECT_EQ("b", oApplication.m_sFile);
        // The text joins the arguments after the program path, each followed by a space.
        EXPECT_EQ("-a -file b c ", oApplication.GetCommandLineText());
        EXPECT_EQ(4u, oApplication.GetArguments().GetArguments().size());
        // Without a given ini name, the program path with ".ini" appended is used.
        EXPECT_EQ("/opt/kestrel/testapp.ini", oApplication.GetIniFileName());
    }
    // The application is destroyed first, so its closing entry has been handed over before the
    // server is stopped and read.
    oEntries = oServer.StopAndTake();
    std::vector<std::string> oTexts = Texts(oEntries);
    ASSERT_EQ(3u, oTexts.size());
    // A find result of 0 means the text begins with this prefix.
    EXPECT_EQ(0u, oTexts[0].find("testapp Kommandozeilenargumente: -a -file b c \tFile "));
    EXPECT_EQ(TRACE_DEBUG, oEntries[0].m_nLevel);
    EXPECT_EQ("Anwendung testapp wird gestartet.", oTexts[1]);
    EXPECT_EQ(TRACE_INFO, oEntries[1].m_nLevel);
    EXPECT_EQ("Anwendung testapp wird beendet.", oTexts[2]);
    EXPECT_EQ("/CZymBaseApplication", oEntries[2].m_sSourceName);
}

TEST(ZymBaseApplication, FailedInitSkipsMain)
{
    // Under TRACE_INFO the debug entry with the command line is filtered out, which leaves two
    // entries.
    CInstalledTraceServer oServer(TRACE_INFO);
    {
        CTestApplication oApplication(nullptr, "testapp", false, false);
        oApplication.SetName("theApp");
        const char* aArgs[] = {"testapp"};
        EXPECT_FALSE(oApplication.Run(1, aArgs));
        // A failed OnInit skips Main but still calls OnExit, and Run then returns false.
        EXPECT_EQ((std::vector<std::string>{"declare", "evaluate", "OnInit", "OnExit"}), oApplication.m_oSteps);
        EXPECT_EQ("none", oApplication.m_sFile);
    }
    std::vector<CRecordedEntry> oEntries = oServer.StopAndTake();
    ASSERT_EQ(2u, oEntries.size());
    EXPECT_EQ("Anwendung testapp wird gestartet.", oEntries[0].m_sText);
    // The name given with SetName becomes the first part of the source name.
    EXPECT_EQ("theApp/CZymBaseApplication", oEntries[0].m_sSourceName);
}

TEST(ZymBaseApplication, NamesFromTheProgramPath)
{
    const struct
    {
        const char* pszIni;
        const char* pszName;
        const char* pszPath;
        const char* pszExpectedName;
        const char* pszExpectedIni;
    } aCases[] = {
        {nullptr, nullptr, "C:\\Tools\\app.exe", "app", "C:\\Tools\\app.ini"},
        {nullptr, nullptr, "/usr/lib/kestrel/app", "app", "/usr/lib/kestrel/app.ini"},
        {nullptr, "given", "/usr/lib/kestrel/app", "given", "/usr/lib/kestrel/given.ini"},
        {"my.ini", nullptr, "/usr/lib/kestrel/app", "app", "my.ini"},
    };
    for (const auto& oCase : aCases)
    {
        CTestApplication oApplication(oCase.pszIni, oCase.pszName);
        const char* aArgs[] = {oCase.pszPath};
        oApplication.Run(1, aArgs);
        EXPECT_EQ(oCase.pszExpectedName, oApplication.GetName()) << oCase.pszPath;
        EXPECT_EQ(oCase.pszExpectedIni, oApplication.GetIniFileName()) << oCase.pszPath;
    }
    CTestApplication oNoArguments(nullptr, nullptr);
    // With no arguments at all, Run still succeeds, and the name and command line text stay empty.
    EXPECT_TRUE(oNoArguments.Run(0, nullptr));
    EXPECT_EQ("", oNoArguments.GetName());
    EXPECT_EQ("", oNoArguments.GetCommandLineText());
}

TEST(ZymBaseApplication, ApplicationPointer)
{
    EXPECT_EQ(nullptr, CZymBaseApplication::GetApplication());
    CTestApplication* pFirst = new CTestApplication(nullptr, "first");
    CTestApplication* pSecond = new CTestApplication(nullptr, "second");
    // A second application does not replace the first, yet deleting the second clears the pointer.
    EXPECT_EQ(pFirst, CZymBaseApplication::GetApplication());
    delete pSecond;
    EXPECT_EQ(nullptr, CZymBaseApplication::GetApplication());
    delete pFirst;
    EXPECT_EQ(nullptr, CZymBaseApplication::GetApplication());

    CZymLocalTime oBefore = LocalNow();
    CTestApplication oThird(nullptr, "third");
    EXPECT_EQ(&oThird, CZymBaseApplication::GetApplication());
    // The start time is taken no earlier than the moment just before construction.
    EXPECT_LE(oBefore.GetMs(), oThird.GetStartTime().GetMs());
}

// The application starts the process's trace server for its lifetime, but
// neither replaces nor stops one that already runs.
TEST(ZymBaseApplication, TraceServerOwnership)
{
    ASSERT_FALSE(CZymTraceServer::IsInstalled());
    {
        CTestApplication oApplication(nullptr, "owner");
        EXPECT_TRUE(CZymTraceServer::IsInstalled());
        CZymTraceServer* pServer = CZymTraceServer::GetServer();
        ASSERT_NE(nullptr, pServer);
        EXPECT_NE(nullptr, dynamic_cast<CZymFileTraceServer*>(pServer));
        // The reference from GetServer is given back before the application ends.
        pServer->Release();
    }
    EXPECT_FALSE(CZymTraceServer::IsInstalled());

    CInstalledTraceServer oServer(TRACE_ERROR);
    {
        CTestApplication oApplication(nullptr, "guest");
        CZymTraceServer* pServer = CZymTraceServer::GetServer();
        EXPECT_EQ(&oServer.Get(), pServer);
        // A server that already runs is the one handed out, and it outlives the application.
        pServer->Release();
    }
    EXPECT_TRUE(CZymTraceServer::IsInstalled());
}

// Stopping waits for open references only so long: a server whose reference
// is still held then stays whole for its holder.
TEST(ZymBaseApplication, OpenReferenceKeepsTheStoppedServer)
{
    CZymTraceServer* pHeld = nullptr;
    // The warning about open references goes to stderr, which is captured here.
    testing::internal::CaptureStderr();
    {
        CTestApplication oApplication(nullptr, "holder");
        pHeld = CZymTraceServer::GetServer();
        ASSERT_NE(nullptr, pHeld);
    }
    std::string sWarning = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, sWarning.find("1 Referenzen noch offen")) << sWarning;
    EXPECT_FALSE(CZymTraceServer::IsInstalled());
    CZymTrace oLate("CLate", "late", nullptr);
    // The held server still registers sources and names them after it has stopped.
    pHeld->Register(oLate);
    EXPECT_EQ("late/CLate", pHeld->GetSourceName(oLate.GetId()));
    oLate.WriteText(TRACE_ERROR, "late", pHeld);
    // No references are counted once the server has been stopped.
    EXPECT_EQ(0, CZymTraceServer::GetReferenceCount());
}
