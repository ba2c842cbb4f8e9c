// Feeds received chunks to a monitor connection's request handling, as its
// read thread would, and then offers it a trace entry. The connection has no
// peer, so its replies and entries go nowhere.
//
// Input: one flag byte (bit 0: log in correctly first, so the requests after
// a login are reached; bit 1: offer an entry at the end), then records of a
// 16-bit little-endian length and that many bytes, each one chunk.
#include <cstddef>
#include <cstdint>
#include <string>

#include "zympassword.h"
#include "zymtelegram.h"
#include "zymtrace.h"
#include "zymtraceserver.h"
#include "zymtraceservercontainer.h"

namespace
{

class CFuzzTraceServer : public CZymTraceServer
{
public:
    ~CFuzzTraceServer() override { Shutdown(); }
    bool Output(const CZymTraceEntry&, const char*) override { return true; }
};

struct CFixture
{
    CFixture()
        : m_oServer(), m_oPool(0, 0, "127.0.0.1", 1, &m_oServer), m_oConnection(&m_oPool, 0, &m_oServer),
          m_oProbe("CFuzzProbe", "probe", nullptr)
    {
        m_oServer.Register(m_oProbe);
        CZymPassword oPassword(true);
        std::string sPlain = "tamberlyn";
        oPassword.Set(sPlain);
        CZymTraceTelegram oLogin;
        oLogin.MakeLoginRequest("tamberlyn", oPassword.GetText());
        m_sLogin = oLogin.Serialize();
    }

    CFuzzTraceServer m_oServer;
    CZymTraceServerContainer m_oPool;
    CZymTraceServerConnection m_oConnection;
    CZymTrace m_oProbe;
    std::string m_sLogin;
};

CFixture& Fixture()
{
    static CFixture* s_pFixture = new CFixture();
    return *s_pFixture;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CFixture& oFixture = Fixture();
    CZymTraceServerConnection& oConnection = oFixture.m_oConnection;
    oConnection.ResetSession(nullptr);
    if (nSize == 0)
        return 0;
    uint8_t nFlags = pData[0];
    if (nFlags & 1)
        oConnection.OnReceive(oFixture.m_sLogin.data(), static_cast<int>(oFixture.m_sLogin.size()));
    size_t nPosition = 1;
    while (nSize - nPosition >= 2)
    {
        size_t nLength = pData[nPosition] | (size_t(pData[nPosition + 1]) << 8);
        nPosition += 2;
        if (nLength > nSize - nPosition)
            nLength = nSize - nPosition;
        oConnection.OnReceive(reinterpret_cast<const char*>(pData + nPosition), static_cast<int>(nLength));
        nPosition += nLength;
    }
    if (nFlags & 2)
    {
        int nLevel = 1 << (nFlags >> 2) % 6;
        oConnection.SendEntry(CZymTraceEntry(nLevel, oFixture.m_oProbe.GetId(), "fuzz entry"), "CFuzzProbe");
    }
    return 0;
}
