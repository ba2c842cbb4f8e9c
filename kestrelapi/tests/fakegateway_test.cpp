// The fake gateway itself: other tests rely on its framing and its refusals.
#include "fakegateway.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "apitesthelpers.h"

namespace
{
// A plain blocking socket to the fake.
class CRawClient
{
public:
    // The outcome of connect is kept in m_bConnected instead of being asserted here, so each test
    // decides with IsConnected whether a failed connection should stop it.
    explicit CRawClient(uint16_t nPort) : m_nSocket(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in oAddress = {};
        oAddress.sin_family = AF_INET;
        oAddress.sin_port = htons(nPort);
        inet_pton(AF_INET, "127.0.0.1", &oAddress.sin_addr);
        m_bConnected = connect(m_nSocket, reinterpret_cast<sockaddr*>(&oAddress), sizeof(oAddress)) == 0;
        // The 5 second receive time-out bounds every Receive: if a reply never comes, recv fails
        // and Receive returns what it has instead of hanging the test.
        timeval oTimeout = {5, 0};
        setsockopt(m_nSocket, SOL_SOCKET, SO_RCVTIMEO, &oTimeout, sizeof(oTimeout));
    }
    ~CRawClient()
    {
        close(m_nSocket);
    }
    bool IsConnected() const
    {
        return m_bConnected;
    }
    void Send(const std::string& sBytes)
    {
        // The whole buffer must go out in one send call. MSG_NOSIGNAL turns a write to a
        // connection the fake has closed into an error return instead of SIGPIPE.
        ASSERT_EQ(send(m_nSocket, sBytes.data(), sBytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(sBytes.size()));
    }
    // Everything up to nCount bytes or the end of the stream.
    std::string Receive(size_t nCount)
    {
        std::string sBytes;
        char aChunk[4096];
        while (sBytes.size() < nCount)
        {
            // Each recv asks for no more than is still missing, so bytes beyond nCount stay in the
            // socket. A return of 0 (end of stream) or -1 (time-out) ends the loop early.
            ssize_t nRead = recv(m_nSocket, aChunk, std::min(sizeof(aChunk), nCount - sBytes.size()), 0);
            if (nRead <= 0)
                break;
            sBytes.append(aChunk, nRead);
        }
        return sBytes;
    }

private:
    int m_nSocket;
    bool m_bConnected;
};

std::string Request(uint16_t nCommand, uint16_t nId, const std::string& sData)
{
    // Serialize gives the wire bytes the fake frames by their length prefix.
    return CDeviceTelegram(nCommand, nId, sData.data(), sData.size()).Serialize();
}
}

TEST(FakeGateway, RefusesAddressesOutsideLoopback)
{
    CFakeGateway oGateway;
    // The test expects a host name, an empty string and an out-of-range octet to be refused just
    // like non-loopback addresses. Each failing Start must leave the gateway unstarted, or the
    // loopback Start below would fail.
    for (const char* pszAddress : {"192.168.2.254", "0.0.0.0", "10.0.0.1", "localhost", "", "127.0.0.256"})
        EXPECT_FALSE(oGateway.Start(pszAddress, 0)) << pszAddress;
    EXPECT_TRUE(oGateway.Start("127.0.0.1", 0));
    // A second Start fails even with port 0, where a fresh ephemeral port would be free.
    EXPECT_FALSE(oGateway.Start("127.0.0.1", 0));   // already running
}

TEST(FakeGateway, FramesSplitRequestsAndAnswersEachOnce)
{
    CFakeGateway oGateway;
    ASSERT_TRUE(oGateway.Start("127.0.0.1", 0));
    CRawClient oClient(oGateway.GetPort());
    ASSERT_TRUE(oClient.IsConnected());
    // Two requests, the first sent byte by byte, the second in the same
    // piece as the first one's last byte.
    const std::string sBoth = Request(0x00E6, 1, "") + Request(0x00E4, 2, Bytes({3, 0}));
    for (size_t i = 0; i < 6; ++i)
        oClient.Send(sBoth.substr(i, 1));
    oClient.Send(sBoth.substr(6));
    const std::string sKey = Confirmation(0x00E6, 1, Bytes({0}));
    // The page number comes back little-endian as 3, 0. The 2048 bytes are 0xFF because a new
    // fake's flash starts erased.
    const std::string sPage = Confirmation(0x00E4, 2, Bytes({0, 3, 0}) + std::string(2048, '\xFF'));
    EXPECT_EQ(oClient.Receive(sKey.size() + sPage.size()), sKey + sPage);
    // The recorded commands show that both frames were parsed, in their sending order, from the
    // split pieces.
    EXPECT_EQ(oGateway.GetCommands(), (std::vector<uint16_t>{0x00E6, 0x00E4}));
}

TEST(FakeGateway, FlashWritesAndWithoutErase)
{
    CFakeGateway oGateway;
    ASSERT_TRUE(oGateway.Start("127.0.0.1", 0));
    CRawClient oClient(oGateway.GetPort());
    // Both writes hit page 1 with no erase between them, so the flash keeps 0x0F & 0x3C = 0x0C at
    // offsets 2048 to 4095.
    oClient.Send(Request(0x00E5, 1, Bytes({1, 0}) + std::string(2048, '\x0F')));
    oClient.Send(Request(0x00E5, 2, Bytes({1, 0}) + std::string(2048, '\x3C')));
    // Page bytes 0, 2 read little-endian give 512, and 512 × 2048 is exactly 1 MiB, one page past
    // the end. The fake therefore answers with error byte 0xFF.
    oClient.Send(Request(0x00E5, 3, Bytes({0, 2}) + std::string(2048, '\x00')));   // page 512: beyond 1 MiB
    // Each reply here carries one data byte and is 8 bytes long, so the third reply starts at
    // offset 16.
    const std::string sReplies = oClient.Receive(3 * 8);
    EXPECT_EQ(sReplies.substr(16), Confirmation(0x00E5, 3, Bytes({0xFF})));
    EXPECT_EQ(oGateway.GetFlash(2048, 2048), std::string(2048, '\x0C'));
}

TEST(FakeGateway, OversizedPrefixDropsTheConnection)
{
    CFakeGateway oGateway;
    ASSERT_TRUE(oGateway.Start("127.0.0.1", 0));
    CRawClient oClient(oGateway.GetPort());
    // These bytes form a length prefix above the telegram limit. The fake closes the connection
    // without waiting for a body, and Receive sees end of stream.
    oClient.Send(Bytes({0xFF, 0xFF, 0x01}));
    EXPECT_EQ(oClient.Receive(1), "");
    // A frame dropped for its prefix is not recorded, unlike a request with a bad checksum.
    EXPECT_TRUE(oGateway.GetRequests().empty());
}

TEST(FakeGateway, InfoBlockLayouts)
{
    const std::string sCurrent = CFakeGateway::MakeInfoBlock(2);
    const std::string sOld = CFakeGateway::MakeInfoBlock(1);
    ASSERT_EQ(sCurrent.size(), 256u);
    // Offset 12 holds the layout number as four little-endian bytes.
    EXPECT_EQ(sCurrent.substr(12, 4), Bytes({2, 0, 0, 0}));
    EXPECT_EQ(sOld.substr(12, 4), Bytes({1, 0, 0, 0}));
    EXPECT_EQ(sCurrent.substr(36, 4), Bytes({198, 51, 100, 1}));
    EXPECT_EQ(sOld.substr(36, 4), Bytes({1, 100, 51, 198}));
    EXPECT_EQ(sCurrent[100], 100);
}
