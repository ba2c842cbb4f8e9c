/*
 * Runs CKestrelClient against the fake gateway over loopback TCP, and tests its confirmation table
 * by feeding bytes straight into OnReceive with no connection. The fixture starts a fake on an
 * ephemeral port for each test. A test connects clients, arms faults or canned reply data on the
 * fake, then checks the client's result codes against the requests the fake recorded. CTestClient
 * exposes the protected table methods. It also collects the commands of unsolicited telegrams
 * under its own mutex, because tests poll that list with Eventually while telegrams are still
 * coming in.
 */
#include "kestrelclient.h"

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "eventually.h"

#include "apitesthelpers.h"
#include "fakegateway.h"

namespace
{
const char* const kLoopback = "127.0.0.1";
// Requests that should get a reply use kTimeout. Requests expected to time out use kShortTimeout,
// so the failing waits stay brief.
const int kTimeout = 3000;
const int kShortTimeout = 300;

// Exposes the confirmation table and records unsolicited telegrams.
class CTestClient : public CKestrelClient
{
public:
    CTestClient(int nPortIndex, int nTimeout) : CKestrelClient(nPortIndex, nTimeout)
    {
    }
    ~CTestClient() override
    {
        // StopConnection is called in the derived destructor, so it runs while m_oUnsolicited and
        // its mutex still exist. The base destructor would only run after they are destroyed.
        StopConnection();
    }
    using CKestrelClient::GetStoredConfirmationCount;
    using CKestrelClient::PurgeConfirmations;
    using CKestrelClient::TakeConfirmation;

    bool OnUnsolicitedTelegram(CDeviceTelegram* pTelegram) override
    {
        std::lock_guard<std::mutex> oLock(m_oUnsolicitedLock);
        // Only the command word is kept, so tests compare plain lists of uint16_t.
        m_oUnsolicited.push_back(pTelegram->GetCommand());
        return false;
    }
    std::vector<uint16_t> GetUnsolicited()
    {
        std::lock_guard<std::mutex> oLock(m_oUnsolicitedLock);
        return m_oUnsolicited;
    }
    void Receive(const std::string& sBytes)
    {
        // Hands the bytes to OnReceive as if they had been read from the socket, so table tests
        // need no gateway.
        OnReceive(sBytes.data(), static_cast<int>(sBytes.size()));
    }

private:
    std::mutex m_oUnsolicitedLock;
    std::vector<uint16_t> m_oUnsolicited;
};

// The default ports are fixed: a loopback address of this process's own, so
// that test runs side by side do not meet on them.
std::string StartOnFixedPort(CFakeGateway& oGateway, uint16_t nPort)
{
    for (int n = 1; n < 50; ++n)
    {
        const std::string sAddress = "127.6." + std::to_string(getpid() % 250 + 1) + "." + std::to_string(n);
        if (oGateway.Start(sAddress, nPort))
            return sAddress;
    }
    // An empty string means all 49 addresses were busy; callers assert on it.
    return std::string();
}

class KestrelClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_oGateway.Start(kLoopback, 0));
    }
    int Connect(CKestrelClient& oClient)
    {
        return oClient.Connect(kLoopback, m_oGateway.GetPort());
    }

    CFakeGateway m_oGateway;
};
}

TEST(KestrelClientPorts, PortIndexPicksDefaultPort)
{
    const struct
    {
        int nPortIndex;
        uint16_t nPort;
    } aCases[] = {{0, 5099}, {1, 5000}, {3, 5002}};
    for (const auto& oCase : aCases)
    {
        CFakeGateway oGateway;
        const std::string sAddress = StartOnFixedPort(oGateway, oCase.nPort);
        ASSERT_FALSE(sAddress.empty()) << oCase.nPort;
        CKestrelClient oClient(oCase.nPortIndex, kTimeout);
        EXPECT_EQ(oClient.Connect(sAddress.c_str(), 0), 0) << oCase.nPortIndex;
        EXPECT_EQ(oClient.GetConnection()->GetPort(), oCase.nPort);
        EXPECT_EQ(oClient.Close(), 0);
    }
}

TEST(KestrelClientPorts, NothingListeningIsAnError)
{
    CFakeGateway oGateway;
    // Third octet 0 is never produced by StartOnFixedPort, so this address cannot collide with
    // those runs.
    ASSERT_TRUE(oGateway.Start("127.6.0.2", 0));
    const uint16_t nPort = oGateway.GetPort();
    // Once Stop has run, nothing listens on the freed port, so Connect must fail and the state
    // must not read connected.
    oGateway.Stop();
    CKestrelClient oClient(0, kShortTimeout);
    EXPECT_NE(oClient.Connect("127.6.0.2", nPort), 0);
    EXPECT_NE(oClient.GetState(), TCPIP_STATE_CONNECTED);
}

TEST_F(KestrelClientTest, CommandWordsAndTelegramIds)
{
    CKestrelClient oClient(1, kTimeout);
    ASSERT_EQ(Connect(oClient), 0);
    std::string sText;
    EXPECT_EQ(oClient.GetStatus(sText), 0);   // id 0: Open not yet sent
    EXPECT_EQ(oClient.Open(), 0);
    EXPECT_EQ(oClient.GetStatus(sText), 0);
    EXPECT_EQ(oClient.WriteDigital(0xA5), 0);
    EXPECT_EQ(oClient.Close(), 0);
    const std::vector<CFakeGateway::SRequest> oRequests = m_oGateway.GetRequests();
    ASSERT_EQ(oRequests.size(), 5u);
    // Port index 1 sits in the high byte of each command. Open takes id 1, and every later request
    // counts on by one.
    const uint16_t aCommands[] = {0x010A, 0x0101, 0x010A, 0x0141, 0x0102};
    const uint16_t aIds[] = {0, 1, 2, 3, 4};
    for (size_t i = 0; i < oRequests.size(); ++i)
    {
        EXPECT_EQ(oRequests[i].nCommand, aCommands[i]) << i;
        EXPECT_EQ(oRequests[i].nId, aIds[i]) << i;
        EXPECT_TRUE(oRequests[i].bChecksumOk) << i;
    }
    // The u32 goes out little-endian: 0xA5 becomes A5 00 00 00.
    EXPECT_EQ(oRequests[3].sData, Bytes({0xA5, 0, 0, 0}));
    EXPECT_EQ(m_oGateway.GetDigitalOutputs(), 0xA5u);

    CKestrelClient oHighIndex(0x85, kTimeout);
    ASSERT_EQ(Connect(oHighIndex), 0);
    EXPECT_EQ(oHighIndex.Open(), 0);
    // Index 0x85 would put 0x85 into the high byte, but the request carries 0x0501: the index's
    // top bit does not reach bit 15 of the command.
    EXPECT_EQ(m_oGateway.GetRequests().back().nCommand, 0x0501);
}

TEST_F(KestrelClientTest, NotConnectedFailsAtOnce)
{
    CKestrelClient oClient(0, kTimeout);
    CDeviceTelegram oRequest(0x0001, 1, nullptr, 0);
    // The pointer starts as a non-null dummy that is never dereferenced, so the test can tell that
    // Request resets it to null on failure.
    CDeviceTelegram* pConfirmation = reinterpret_cast<CDeviceTelegram*>(1);
    EXPECT_EQ(oClient.Request(oRequest, pConfirmation), ERR_TCPIP_NOT_ALLOWED);
    EXPECT_EQ(pConfirmation, nullptr);
    EXPECT_EQ(oClient.Open(), ERR_TCPIP_NOT_ALLOWED);
    EXPECT_EQ(oClient.Disconnect(), ERR_TCPIP_NOT_ALLOWED);
    // None of these refused calls reach the fake.
    EXPECT_TRUE(m_oGateway.GetRequests().empty());
}

TEST_F(KestrelClientTest, DeviceErrorByteCarriesPortIndex)
{
    const struct
    {
        int nPortIndex;
        int nResult;
    } aCases[] = {{2, 0x220}, {0, 0x20}, {1, 0x120}};
    for (const auto& oCase : aCases)
    {
        CKestrelClient oClient(oCase.nPortIndex, kTimeout);
        ASSERT_EQ(Connect(oClient), 0);
        // The fault is armed on this client's own close command (index << 8 plus OP_CLOSE_REQ), so
        // it hits exactly this Close.
        const uint16_t nClose = static_cast<uint16_t>((oCase.nPortIndex << 8) + CKestrelClient::OP_CLOSE_REQ);
        m_oGateway.AddFault(nClose, CFakeGateway::FAULT_ERROR_BYTE, 0x20);
        EXPECT_EQ(oClient.Close(), oCase.nResult);
    }
    // The combined value 0x220 is itself a code with its own error text.
    EXPECT_EQ(GetErrorText(0x220), "CAN NACK (No Acknowledge)");
}

TEST_F(KestrelClientTest, FaultyConfirmations)
{
    // A reply that comes is given the long time-out, so a slow machine
    // cannot turn it into a time-out.
    const struct
    {
        CFakeGateway::EFault eFault;
        int nResult;
        bool bConfirmationHandedOut;
    } aCases[] = {
        {CFakeGateway::FAULT_BAD_CHECKSUM, ERR_TELEGRAM_CRC, true},
        {CFakeGateway::FAULT_WRONG_COMMAND, ERR_TELEGRAM_NOT_CONFIRMED, true},
        {CFakeGateway::FAULT_NO_CONFIRM_BIT, ERR_TCPIP_TIMEOUT, false},
        {CFakeGateway::FAULT_NO_REPLY, ERR_TCPIP_TIMEOUT, false},
        {CFakeGateway::FAULT_EMPTY_DATA, 0, true},
    };
    for (const auto& oCase : aCases)
    {
        CTestClient oClient(0, oCase.bConfirmationHandedOut ? kTimeout : kShortTimeout);
        ASSERT_EQ(Connect(oClient), 0);
        m_oGateway.AddFault(0x00E6, oCase.eFault);
        CDeviceTelegram oRequest(0x00E6, 7, nullptr, 0);
        CDeviceTelegram* pConfirmation = nullptr;
        // A reply without bit 15 is not taken as a confirmation, so that case ends in a time-out
        // just like no reply at all. An empty confirmation passes Request with 0, and its missing
        // error byte shows only through GetConfirmationError.
        EXPECT_EQ(oClient.Request(oRequest, pConfirmation), oCase.nResult) << oCase.eFault;
        EXPECT_EQ(pConfirmation != nullptr, oCase.bConfirmationHandedOut) << oCase.eFault;
        if (pConfirmation && oCase.eFault == CFakeGateway::FAULT_EMPTY_DATA)
        {
            EXPECT_EQ(oClient.GetConfirmationError(pConfirmation), ERR_TELEGRAM_CONFIRMATION_INVALID);
        }
        // A handed-out confirmation belongs to the caller. In the time-out cases the pointer is
        // null, and delete does nothing.
        delete pConfirmation;
    }
}

TEST_F(KestrelClientTest, RequestCopyHandsOutRefusedConfirmation)
{
    CTestClient oClient(0, kTimeout);
    ASSERT_EQ(Connect(oClient), 0);
    m_oGateway.AddFault(0x00E6, CFakeGateway::FAULT_WRONG_COMMAND);
    CDeviceTelegram oCopy;
    EXPECT_EQ(oClient.RequestCopy(CDeviceTelegram(0x00E6, 9, nullptr, 0), oCopy), ERR_TELEGRAM_NOT_CONFIRMED);
    // The refused confirmation is still copied out: 0x00E6 + 1 = 0x00E7 with bit 15 set gives
    // 0x80E7, the id matches the request's 9, and the data is the single zero error byte.
    EXPECT_EQ(oCopy.GetCommand(), 0x80E7);
    EXPECT_EQ(oCopy.GetId(), 9);
    EXPECT_EQ(oCopy.GetData(), std::string(1, '\0'));
}

TEST_F(KestrelClientTest, TelegramWithoutConfirmationBitIsUnsolicited)
{
    CTestClient oClient(0, kShortTimeout);
    ASSERT_EQ(Connect(oClient), 0);
    m_oGateway.AddFault(0x00E6, CFakeGateway::FAULT_NO_CONFIRM_BIT);
    CDeviceTelegram oCopy;
    EXPECT_EQ(oClient.RequestCopy(CDeviceTelegram(0x00E6, 4, nullptr, 0), oCopy), ERR_TCPIP_TIMEOUT);
    // The telegram may not have been delivered yet when RequestCopy returns, so the test polls.
    ASSERT_TRUE(Eventually([&] { return !oClient.GetUnsolicited().empty(); }));
    EXPECT_EQ(oClient.GetUnsolicited(), std::vector<uint16_t>{0x00E6});
    EXPECT_EQ(oClient.GetStoredConfirmationCount(), 0u);
}

TEST_F(KestrelClientTest, OtherIdArrivingFirstDoesNotEndTheWait)
{
    CTestClient oClient(0, kTimeout);
    ASSERT_EQ(Connect(oClient), 0);
    // The fake first sends a confirmation with id 5 + 1000 = 1005, then the real one 100 ms later.
    // The wait for id 5 must go on past the stray.
    m_oGateway.AddFault(0x00E6, CFakeGateway::FAULT_STRAY_FIRST, 100);
    CDeviceTelegram oCopy;
    EXPECT_EQ(oClient.RequestCopy(CDeviceTelegram(0x00E6, 5, nullptr, 0), oCopy), 0);
    EXPECT_EQ(oCopy.GetId(), 5);
    // The stray reply stays stored until it is purged or taken.
    EXPECT_EQ(oClient.GetStoredConfirmationCount(), 1u);
    // Taking id 1005 removes it from the table and passes ownership to the caller.
    CDeviceTelegram* pStray = oClient.TakeConfirmation(1005);
    ASSERT_NE(pStray, nullptr);
    delete pStray;
}

TEST_F(KestrelClientTest, LateReplyIsKeptAndDoesNotAnswerTheNextRequest)
{
    CTestClient oClient(0, kShortTimeout);
    ASSERT_EQ(Connect(oClient), 0);
    // The reply is delayed 600 ms, twice the 300 ms time-out, so the request times out and the
    // reply for id 1 is stored later.
    m_oGateway.AddFault(0x00E6, CFakeGateway::FAULT_DELAY, 2 * kShortTimeout);
    CDeviceTelegram oCopy;
    EXPECT_EQ(oClient.RequestCopy(CDeviceTelegram(0x00E6, 1, nullptr, 0), oCopy), ERR_TCPIP_TIMEOUT);
    ASSERT_TRUE(Eventually([&] { return oClient.GetStoredConfirmationCount() == 1; }));
    // Id 2 must be answered by its own reply rather than the stored one for id 1, which remains in
    // the table.
    EXPECT_EQ(oClient.RequestCopy(CDeviceTelegram(0x00E6, 2, nullptr, 0), oCopy), 0);
    EXPECT_EQ(oCopy.GetId(), 2);
    EXPECT_EQ(oClient.GetStoredConfirmationCount(), 1u);
}

TEST_F(KestrelClientTest, StaleReplyWithTheSameIdIsDroppedBeforeSending)
{
    // Ids restart at Open: an old confirmation of id 1 (error byte 2) must not
    // answer the new open request.
    CTestClient oClient(0, kShortTimeout);
    ASSERT_EQ(Connect(oClient), 0);
    // This injected confirmation has id 1, the id Open will reuse.
    oClient.Receive(Confirmation(0x0001, 1, Bytes({0x02})));
    m_oGateway.AddFault(0x0001, CFakeGateway::FAULT_NO_REPLY);
    // With the fake silent, a time-out instead of error 2 shows the stale reply did not answer
    // Open. The count of 0 shows it was dropped, not merely skipped.
    EXPECT_EQ(oClient.Open(), ERR_TCPIP_TIMEOUT);
    EXPECT_EQ(oClient.GetStoredConfirmationCount(), 0u);
}

TEST(KestrelClientTable, LaterConfirmationWithSameIdReplacesEarlier)
{
    CTestClient oClient(0, kTimeout);
    oClient.Receive(Confirmation(0x00E6, 3, Bytes({0x01})));
    // Both confirmations have id 3. The table keeps one entry per id, and the later one (data 2)
    // wins; once taken, the id is gone.
    oClient.Receive(Confirmation(0x00E6, 3, Bytes({0x02})));
    EXPECT_EQ(oClient.GetStoredConfirmationCount(), 1u);
    CDeviceTelegram* pTaken = oClient.TakeConfirmation(3);
    ASSERT_NE(pTaken, nullptr);
    EXPECT_EQ(pTaken->GetData(), Bytes({0x02}));
    delete pTaken;
    EXPECT_EQ(oClient.TakeConfirmation(3), nullptr);
}

TEST(KestrelClientTable, InvalidBlocksAreDropped)
{
    CTestClient oClient(0, kTimeout);
    std::string sBad = Confirmation(0x00E6, 3, Bytes({0x00}));
    sBad[0] = 9;   // length field disagrees with the block
    oClient.Receive(sBad);
    // Three zero bytes are not a valid block either. Neither input reaches the table or the
    // unsolicited list.
    oClient.Receive(std::string(3, '\0'));
    EXPECT_EQ(oClient.GetStoredConfirmationCount(), 0u);
    EXPECT_TRUE(oClient.GetUnsolicited().empty());
}

TEST(KestrelClientTable, UnclaimedRepliesAreBounded)
{
    CTestClient oClient(0, kTimeout);
    // A thousand distinct ids overflow the cap. The count stops at MAX_STORED_CONFIRMATIONS, and
    // the newest id, 999, is still there.
    for (int nId = 0; nId < 1000; ++nId)
        oClient.Receive(Confirmation(0x00E6, static_cast<uint16_t>(nId), Bytes({0x00})));
    EXPECT_EQ(oClient.GetStoredConfirmationCount(), CKestrelClient::MAX_STORED_CONFIRMATIONS);
    CDeviceTelegram* pNewest = oClient.TakeConfirmation(999);
    EXPECT_NE(pNewest, nullptr);
    delete pNewest;
}

TEST(KestrelClientTable, PurgeDropsRepliesOlderThanTheAgeLimit)
{
    // A time-out of 100 ms keeps unclaimed replies for 1 second.
    CTestClient oClient(0, 100);
    oClient.Receive(Confirmation(0x00E6, 3, Bytes({0x00})));
    oClient.PurgeConfirmations();
    EXPECT_EQ(oClient.GetStoredConfirmationCount(), 1u);
    // After 1200 ms, id 3 is past the 1 second age limit while id 4 has just arrived, so the purge
    // drops only id 3.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    oClient.Receive(Confirmation(0x00E6, 4, Bytes({0x00})));
    oClient.PurgeConfirmations();
    EXPECT_EQ(oClient.GetStoredConfirmationCount(), 1u);
    EXPECT_EQ(oClient.TakeConfirmation(3), nullptr);
    delete oClient.TakeConfirmation(4);
}

TEST_F(KestrelClientTest, GetInfoCopiesRecord)
{
    CKestrelClient oClient(3, kTimeout);
    ASSERT_EQ(Connect(oClient), 0);
    // Byte 0 is the error byte 0, and bytes 1 to 25 run 0x41 to 0x59. That is 25 data bytes, more
    // than the 20-byte record.
    std::string sLong(26, '\0');
    for (size_t i = 1; i < sLong.size(); ++i)
        sLong[i] = static_cast<char>(0x40 + i);
    m_oGateway.AddReplyData(0x0309, sLong);
    char aRecord[20];
    EXPECT_EQ(oClient.GetInfo(aRecord), 0);
    EXPECT_EQ(std::string(aRecord, 20), sLong.substr(1, 20));   // byte 18 overwritten too

    m_oGateway.AddReplyData(0x0309, Bytes({0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(oClient.GetInfo(aRecord), 0);
    // A 5-byte record fills bytes 0 to 4 and zeroes the rest, but the test expects byte 18 to be 3
    // rather than zero.
    std::string sExpected = Bytes({1, 2, 3, 4, 5}) + std::string(15, '\0');
    sExpected[18] = 3;
    EXPECT_EQ(std::string(aRecord, 20), sExpected);

    // A null record buffer is accepted, and the request still succeeds.
    EXPECT_EQ(oClient.GetInfo(nullptr), 0);
    m_oGateway.AddFault(0x0309, CFakeGateway::FAULT_ERROR_BYTE, 0xFF);
    memset(aRecord, 0x77, sizeof(aRecord));
    // Error 0xFF with port index 3 gives (3 << 8) | 0xFF = 0x3FF. The record is still written:
    // byte 0 becomes 0 and byte 18 becomes 3 over the 0x77 fill.
    EXPECT_EQ(oClient.GetInfo(aRecord), 0x3FF);
    EXPECT_EQ(aRecord[18], 3);
    EXPECT_EQ(aRecord[0], 0);
}

TEST_F(KestrelClientTest, GetStatusReplacesTextOnlyWhenOneCame)
{
    CKestrelClient oClient(0, kTimeout);
    ASSERT_EQ(Connect(oClient), 0);
    std::string sText = "old";
    m_oGateway.SetStatusText(std::string("ready\0now", 9));
    EXPECT_EQ(oClient.GetStatus(sText), 0);
    // The text keeps all 9 bytes, including the embedded zero, so it is not cut at the NUL.
    EXPECT_EQ(sText, std::string("ready\0now", 9));
    // A reply holding only the error byte carries no text, so sText keeps its previous value.
    m_oGateway.AddReplyData(0x000A, Bytes({0}));
    EXPECT_EQ(oClient.GetStatus(sText), 0);
    EXPECT_EQ(sText, std::string("ready\0now", 9));
}

TEST_F(KestrelClientTest, ReadDigitalChecksErrorByteAndLength)
{
    CKestrelClient oClient(1, kTimeout);
    ASSERT_EQ(Connect(oClient), 0);
    m_oGateway.SetDigitalInputs(0x12345678);
    ASSERT_EQ(oClient.WriteDigital(0x0F), 0);
    uint32_t nFirst = 0, nSecond = 0;
    EXPECT_EQ(oClient.ReadDigital(nFirst, nSecond), 0);
    EXPECT_EQ(nFirst, 0x12345678u);
    // The first value comes from the inputs, and the second echoes the outputs just written.
    EXPECT_EQ(nSecond, 0x0Fu);

    m_oGateway.AddReplyData(0x0140, Bytes({0x21, 1, 0, 0, 0, 2, 0, 0, 0}));
    // Error byte 0x21 with index 1 gives 0x121, yet the values after it are still stored: 1 and 2.
    EXPECT_EQ(oClient.ReadDigital(nFirst, nSecond), 0x121);
    EXPECT_EQ(nFirst, 1u);
    EXPECT_EQ(nSecond, 2u);

    // Too short to carry the values: an error, outputs untouched.
    m_oGateway.AddReplyData(0x0140, Bytes({0x00, 9, 9, 9, 9}));
    // An error byte plus four bytes falls short of the nine needed. The invalid-confirmation code
    // carries the index bit 0x100, and nFirst stays 1.
    EXPECT_EQ(oClient.ReadDigital(nFirst, nSecond), ERR_TELEGRAM_CONFIRMATION_INVALID | 0x100);
    EXPECT_EQ(nFirst, 1u);
    m_oGateway.AddReplyData(0x0140, Bytes({0x02}));
    EXPECT_EQ(oClient.ReadDigital(nFirst, nSecond), 0x102);
}

TEST_F(KestrelClientTest, DestroyingConnectedClientReleasesEverything)
{
    auto pClient = std::make_unique<CTestClient>(0, kTimeout);
    ASSERT_EQ(Connect(*pClient), 0);
    ASSERT_EQ(pClient->Open(), 0);   // the fake has taken the connection
    // Two confirmations nobody asked for, ids 77 and 78, are still stored when the client is
    // destroyed.
    m_oGateway.SendRaw(Confirmation(0x00E6, 77, Bytes({0})) + Confirmation(0x00E6, 78, Bytes({0})));
    ASSERT_TRUE(Eventually([&] { return pClient->GetStoredConfirmationCount() == 2; }));
    pClient.reset();
    // The fake counts accepted connections, so 1 means this client opened exactly one.
    EXPECT_EQ(m_oGateway.GetConnectionCount(), 1);
}

TEST_F(KestrelClientTest, RequestsAfterPartnerDropFail)
{
    CKestrelClient oClient(0, kShortTimeout);
    ASSERT_EQ(Connect(oClient), 0);
    // The fake closes the connection instead of replying, so the request times out. The
    // disconnected state follows, which is why the test polls for it.
    m_oGateway.AddFault(0x00E6, CFakeGateway::FAULT_DROP);
    CDeviceTelegram oCopy;
    EXPECT_EQ(oClient.RequestCopy(CDeviceTelegram(0x00E6, 1, nullptr, 0), oCopy), ERR_TCPIP_TIMEOUT);
    ASSERT_TRUE(Eventually([&] { return oClient.GetState() == TCPIP_STATE_DISCONNECTED; }));
    // A disconnected client refuses Close, but Connect works again on the same object.
    EXPECT_EQ(oClient.Close(), ERR_TCPIP_NOT_ALLOWED);
    EXPECT_EQ(Connect(oClient), 0);
    EXPECT_EQ(oClient.Close(), 0);
}
