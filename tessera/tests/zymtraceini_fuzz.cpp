// "Trace.ini" comes from the user: whatever it holds, the server must end
// with a mask of known levels, a usable port and bounded connection counts.
// The same bytes go through the version-text reader of the program record.
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "zymapplication.h"
#include "zymtraceserver.h"

namespace
{
class CNullTraceServer : public CZymTraceServer
{
public:
    ~CNullTraceServer() override { Shutdown(); }
    bool Output(const CZymTraceEntry&, const char*) override { return true; }
};

std::string g_sDirectory;

void RemoveDirectory()
{
    unlink((g_sDirectory + "Trace.ini").c_str());
    rmdir(g_sDirectory.c_str());
}

// In memory where possible: every run rewrites the file.
const std::string& FuzzDirectory()
{
    if (g_sDirectory.empty())
    {
        for (const char* pszBase : {"/dev/shm", "/tmp"})
        {
            std::string sTemplate = std::string(pszBase) + "/zymtraceinifuzzXXXXXX";
            if (mkdtemp(&sTemplate[0]))
            {
                g_sDirectory = sTemplate + "/";
                std::atexit(RemoveDirectory);
                break;
            }
        }
    }
    return g_sDirectory;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    std::string sText(reinterpret_cast<const char*>(pData), nSize);
    if (FuzzDirectory().empty())
        return 0;
    std::string sPath = FuzzDirectory() + "Trace.ini";
    FILE* pFile = std::fopen(sPath.c_str(), "wb");
    if (!pFile)
        return 0;
    std::fwrite(sText.data(), 1, sText.size(), pFile);
    std::fclose(pFile);

    CNullTraceServer oServer;
    oServer.SetSettingsDirectory(FuzzDirectory());
    oServer.LoadSettings();
    CZymTraceServerSettings oSettings;
    oServer.GetMonitorSettings(oSettings);
    if (oServer.GetDefaultMask() < 1 || oServer.GetDefaultMask() > 63)
        abort();
    if (oSettings.m_nPort < 1 || oSettings.m_nPort > 65535)
        abort();
    if (oSettings.m_nMaxConnections < 0 || oSettings.m_nMaxConnections > CZymTraceServer::MAX_MONITOR_CONNECTIONS ||
        oSettings.m_nReserveConnections < 0 ||
        oSettings.m_nReserveConnections > CZymTraceServer::MAX_MONITOR_CONNECTIONS)
        abort();
    oServer.ReadIniFlag("HexDump", "CZymTCPIPBase");

    CZymProgramInfo oInfo("fuzz", sText.c_str());
    if (oInfo.GetVersionText().empty())
        abort();
    return 0;
}
