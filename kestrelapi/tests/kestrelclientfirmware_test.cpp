/*
 * Tests the flash, EEPROM and session commands of CKestrelClientFirmware against the fake gateway,
 * along with the free function EncodeAddress. The fixture starts the fake on an ephemeral loopback
 * port and connects one client with the long time-out. Each test calls a firmware method, then
 * checks its result together with the fake's recorded request (LastRequest) or its memories.
 * Faults and canned replies cover short, long, refused and missing confirmations. As the cases
 * show, EEPROM failures add bit 8 (0x100) to the code, while flash failures do not.
 */
#include "kestrelclientfirmware.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "apitesthelpers.h"
#include "fakegateway.h"

namespace
{
const char* const kLoopback = "127.0.0.1";
const int kTimeout = 3000;
const int kShortTimeout = 300;

std::string Page(int nSeed)
{
    std::string s(FIRMWARE_PAGE_SIZE, '\0');
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<char>((i * 7 + nSeed) & 0xFF);
    return s;
}

class FirmwareClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_oGateway.Start(kLoopback, 0));
        ASSERT_EQ(m_oClient.Connect(kLoopback, m_oGateway.GetPort()), 0);
    }
    CFakeGateway::SRequest LastRequest()
    {
        // This returns the most recent request the fake recorded.
        return m_oGateway.GetRequests().back();
    }

    CFakeGateway m_oGateway;
    // Members are destroyed in reverse order, so the client goes before the gateway it is
    // connected to.
    CKestrelClientFirmware m_oClient{kTimeout};
};
}

TEST(EncodeAddress, KeepsLowBitsMostSignificantFirst)
{
    const struct
    {
        uint32_t nAddress;
        uint32_t nWidth;
        std::string sBytes;
    } aCases[] = {
        {0x1234, 16, Bytes({0, 0, 0x12, 0x34})},
        {0x12345, 16, Bytes({0, 0, 0x23, 0x45})},
        {0x12345678, 8, Bytes({0, 0, 0, 0x78})},
        {0x12345678, 0x104, Bytes({0, 0, 0, 0x18})},   // 4 + 1 = 5 bits
        {0xFEDCBA98, 32, Bytes({0xFE, 0xDC, 0xBA, 0x98})},
        {0xFEDCBA98, 0x320, Bytes({0xFE, 0xDC, 0xBA, 0x98})},   // 35 bits
        {0xFEDCBA98, 0xFF, Bytes({0xFE, 0xDC, 0xBA, 0x98})},
        {0xFFFFFFFF, 0, Bytes({0, 0, 0, 0})},
    };
    // The width reads as low byte plus high byte, in bits: 0x104 → 4 + 1 = 5 bits, so 0x78 keeps
    // 0x18. 0x320 → 32 + 3 = 35 and 0xFF → 255 both keep all 32 bits, and width 0 keeps none. The
    // kept bits go out big-endian in four bytes.
    for (const auto& oCase : aCases)
        EXPECT_EQ(EncodeAddress(oCase.nAddress, oCase.nWidth), oCase.sBytes) << std::hex << oCase.nWidth;
}

TEST_F(FirmwareClientTest, FlashWriteReadAndEraseRoundTrip)
{
    ASSERT_EQ(m_oClient.FirmFlashClear(), 0);
    const std::string sPage = Page(3);
    ASSERT_EQ(m_oClient.FirmFlashWrite(5, sPage.data()), 0);
    const CFakeGateway::SRequest oWrite = LastRequest();
    EXPECT_EQ(oWrite.nCommand, 0x00E5);
    // 2050 bytes are the page number 5 as two little-endian bytes plus the 2048 page bytes.
    ASSERT_EQ(oWrite.sData.size(), 2050u);
    EXPECT_EQ(oWrite.sData, Bytes({5, 0}) + sPage);
    // Page 5 starts at 5 × 2048 = 10240.
    EXPECT_EQ(m_oGateway.GetFlash(5 * 2048, 2048), sPage);

    std::vector<char> oBuffer(FIRMWARE_PAGE_SIZE);
    // nCount starts at -1, so the test can see that the read sets it.
    int nCount = -1;
    ASSERT_EQ(m_oClient.FirmFlashRead(5, oBuffer.data(), nCount), 0);
    EXPECT_EQ(LastRequest().sData, Bytes({5, 0}));
    EXPECT_EQ(nCount, FIRMWARE_PAGE_SIZE);
    EXPECT_EQ(std::string(oBuffer.data(), nCount), sPage);

    ASSERT_EQ(m_oClient.FirmFlashClear(), 0);
    ASSERT_EQ(m_oClient.FirmFlashRead(5, oBuffer.data(), nCount), 0);
    EXPECT_EQ(std::string(oBuffer.data(), nCount), std::string(2048, '\xFF'));
    // Each FirmFlashClear counts as one erase on the fake.
    EXPECT_EQ(m_oGateway.GetEraseCount(), 2);
}

TEST_F(FirmwareClientTest, FlashReadCountFollowsReply)
{
    const struct
    {
        CFakeGateway::EFault eFault;
        int nValue;
        int nCount;
    } aCases[] = {
        {CFakeGateway::FAULT_LONG_PAGE, 3000 - 2048, 2048},
        {CFakeGateway::FAULT_SHORT_PAGE, 100, 100},
        {CFakeGateway::FAULT_SHORT_PAGE, 0, 0},
    };
    m_oGateway.SetFlash(7 * 2048, Page(9));
    // A long page of 2048 + 952 = 3000 bytes is capped at the 2048-byte buffer. Short pages of 100
    // and 0 bytes return exactly that many, and the 'q' fill beyond them is not checked.
    for (const auto& oCase : aCases)
    {
        // Each fault applies to page 7 and is used up by one read.
        m_oGateway.AddFault(0x00E4, oCase.eFault, oCase.nValue, 1, 7);
        std::vector<char> oBuffer(FIRMWARE_PAGE_SIZE, 'q');
        int nCount = -1;
        EXPECT_EQ(m_oClient.FirmFlashRead(7, oBuffer.data(), nCount), 0);
        EXPECT_EQ(nCount, oCase.nCount);
        EXPECT_EQ(std::string(oBuffer.data(), nCount), Page(9).substr(0, nCount));
    }
    // A reply with only the error byte has no page number or data, so the count is 0 and the
    // result is still 0.
    m_oGateway.AddReplyData(0x00E4, Bytes({0}));
    int nCount = -1;
    std::vector<char> oBuffer(FIRMWARE_PAGE_SIZE);
    EXPECT_EQ(m_oClient.FirmFlashRead(7, oBuffer.data(), nCount), 0);
    EXPECT_EQ(nCount, 0);
}

TEST_F(FirmwareClientTest, FlashReadCopiesDataWhateverTheErrorByte)
{
    // After the 3-byte header of error byte 0x22 and page 7, 0, the bytes 'a' and 'b' are copied
    // out. The error byte becomes the result.
    m_oGateway.AddReplyData(0x00E4, Bytes({0x22, 7, 0, 'a', 'b'}));
    std::vector<char> oBuffer(FIRMWARE_PAGE_SIZE);
    int nCount = 0;
    EXPECT_EQ(m_oClient.FirmFlashRead(7, oBuffer.data(), nCount), 0x22);
    EXPECT_EQ(nCount, 2);
    EXPECT_EQ(std::string(oBuffer.data(), 2), "ab");
}

TEST_F(FirmwareClientTest, EepromReadAndWriteBytes)
{
    std::vector<char> oBuffer(16);
    int nCount = -1;
    m_oGateway.SetEeprom(0x1234, "0123456789abcdef");
    ASSERT_EQ(m_oClient.FirmEepromRead(0x1234, oBuffer.data(), 16, nCount), 0);
    EXPECT_EQ(LastRequest().nCommand, 0x00E1);
    // The read request carries the address as four big-endian bytes, then the length 16 as
    // little-endian 0x10, 0.
    EXPECT_EQ(LastRequest().sData, Bytes({0, 0, 0x12, 0x34, 0x10, 0}));
    EXPECT_EQ(nCount, 16);
    EXPECT_EQ(std::string(oBuffer.data(), 16), "0123456789abcdef");

    const std::string sData = "ABCDEFGHIJKLMNOP";
    ASSERT_EQ(m_oClient.FirmEepromWrite(0x10, sData.data(), 16), 0);
    EXPECT_EQ(LastRequest().nCommand, 0x00E2);
    // The write request carries the address followed directly by the bytes, with no length field.
    EXPECT_EQ(LastRequest().sData, Bytes({0, 0, 0, 0x10}) + sData);
    EXPECT_EQ(m_oGateway.GetEeprom(0x10, 16), sData);

    // A reply longer than asked for fills no more than the buffer.
    m_oGateway.AddReplyData(0x00E1, std::string(1, '\0') + std::string(40, 'z'));
    ASSERT_EQ(m_oClient.FirmEepromRead(0, oBuffer.data(), 16, nCount), 0);
    EXPECT_EQ(nCount, 16);
}

TEST_F(FirmwareClientTest, EepromRangesBeyondSixteenBitsAreRefused)
{
    std::vector<char> oBuffer(64);
    int nCount = -1;
    const std::string sData(16, 'x');
    // 0x12345 needs more than 16 bits, and 0xFFF8 + 16 = 0x10008 runs past the end.
    EXPECT_EQ(m_oClient.FirmEepromRead(0x12345, oBuffer.data(), 16, nCount), ERR_INVALID_PARAMETER);
    EXPECT_EQ(m_oClient.FirmEepromRead(0xFFF8, oBuffer.data(), 16, nCount), ERR_INVALID_PARAMETER);
    EXPECT_EQ(m_oClient.FirmEepromRead(-1, oBuffer.data(), 1, nCount), ERR_INVALID_PARAMETER);
    EXPECT_EQ(m_oClient.FirmEepromWrite(0x10000, sData.data(), 16), ERR_INVALID_PARAMETER);
    // 0xFFF1 + 16 = 0x10001 runs one byte past the end.
    EXPECT_EQ(m_oClient.FirmEepromWrite(0xFFF1, sData.data(), 16), ERR_INVALID_PARAMETER);
    EXPECT_EQ(m_oClient.FirmEepromWrite(0, sData.data(), -1), ERR_INVALID_PARAMETER);
    EXPECT_EQ(m_oClient.FirmEepromWrite(0, nullptr, 16), ERR_INVALID_PARAMETER);
    // Every refusal happens before sending: nCount is untouched, nothing is recorded, and the
    // EEPROM still holds the info block.
    EXPECT_EQ(nCount, -1);
    EXPECT_TRUE(m_oGateway.GetRequests().empty());
    EXPECT_EQ(m_oGateway.GetEeprom(0, 256), CFakeGateway::MakeInfoBlock(2));

    // The last 16 bytes of the address space are still reachable.
    EXPECT_EQ(m_oClient.FirmEepromWrite(0xFFF0, sData.data(), 16), 0);
    EXPECT_EQ(m_oClient.FirmEepromRead(0xFFF0, oBuffer.data(), 16, nCount), 0);
    EXPECT_EQ(LastRequest().sData, Bytes({0, 0, 0xFF, 0xF0, 0x10, 0}));
}

TEST_F(FirmwareClientTest, EepromFailuresCarryBitEight)
{
    std::vector<char> oBuffer(16);
    int nCount = -1;
    m_oGateway.AddFault(0x00E2, CFakeGateway::FAULT_ERROR_BYTE, 2);
    // Device error byte 2 becomes 0x102 once bit 8 is added.
    EXPECT_EQ(m_oClient.FirmEepromWrite(0x10, oBuffer.data(), 16), 0x102);
    EXPECT_EQ(GetErrorText(0x102), "Read/write request to internal eeprom failed");
    m_oGateway.AddFault(0x00E1, CFakeGateway::FAULT_BAD_CHECKSUM);
    // The bad checksum gives 0xA0100, and nCount stays -1 because no valid data came back.
    EXPECT_EQ(m_oClient.FirmEepromRead(0, oBuffer.data(), 16, nCount), 0xA0100);
    EXPECT_EQ(nCount, -1);
}

TEST(FirmwareClientTimeout, TimeoutCodes)
{
    CFakeGateway oGateway;
    ASSERT_TRUE(oGateway.Start(kLoopback, 0));
    CKestrelClientFirmware oClient(kShortTimeout);
    ASSERT_EQ(oClient.Connect(kLoopback, oGateway.GetPort()), 0);
    oGateway.AddFault(0x00E1, CFakeGateway::FAULT_NO_REPLY);
    oGateway.AddFault(0x00E4, CFakeGateway::FAULT_NO_REPLY);
    std::vector<char> oBuffer(FIRMWARE_PAGE_SIZE);
    int nCount = -1;
    EXPECT_EQ(oClient.FirmEepromRead(0, oBuffer.data(), 16, nCount), 0x40100);
    // An EEPROM time-out gives 0x40100, while a flash time-out gives 0x40000 without bit 8. The
    // flash read also sets nCount to 0.
    EXPECT_EQ(oClient.FirmFlashRead(0, oBuffer.data(), nCount), 0x40000);
    EXPECT_EQ(nCount, 0);
    EXPECT_EQ(GetErrorText(0x40100), "TCP/IP timeout occured");
}

TEST_F(FirmwareClientTest, FirmOpenByReplyLength)
{
    uint32_t nFirst = 0, nSecond = 0;
    m_oGateway.SetOpenReply(1, 2);
    // The values given to SetOpenReply come back as nFirst and nSecond.
    EXPECT_EQ(m_oClient.FirmOpen(nFirst, nSecond), 0);
    EXPECT_EQ(nFirst, 1u);
    EXPECT_EQ(nSecond, 2u);
    EXPECT_EQ(LastRequest().nCommand, 0x0001);

    const struct
    {
        std::string sData;
        int nResult;
        uint32_t nFirst;
    } aCases[] = {
        {Bytes({0x02}), -1, 1},
        {Bytes({0x00, 9, 9, 9, 9}), -1, 1},
        {Bytes({0x01, 5, 0, 0, 0, 6, 0, 0, 0}), 1, 5},
    };
    for (const auto& oCase : aCases)
    {
        m_oGateway.AddReplyData(0x0001, oCase.sData);
        // Error byte 2 alone, or error 0 with only four value bytes, gives -1 and leaves nFirst at
        // 1. With all eight value bytes, the error byte 1 is the result and the values are stored.
        EXPECT_EQ(m_oClient.FirmOpen(nFirst, nSecond), oCase.nResult);
        EXPECT_EQ(nFirst, oCase.nFirst);
    }
    m_oGateway.AddFault(0x0001, CFakeGateway::FAULT_EMPTY_DATA);
    // With no data at all, not even an error byte, the confirmation is invalid.
    EXPECT_EQ(m_oClient.FirmOpen(nFirst, nSecond), ERR_TELEGRAM_CONFIRMATION_INVALID);
}

TEST_F(FirmwareClientTest, EepromInfoValue)
{
    uint32_t nValue = 99;
    EXPECT_EQ(m_oClient.FirmEepromInfo(nValue), 0);
    // Unmodified, the fake reports its EEPROM size, 0x10000.
    EXPECT_EQ(nValue, CFakeGateway::EEPROM_SIZE);
    const struct
    {
        std::string sData;
        uint32_t nValue;
    } aCases[] = {
        {Bytes({0, 0xAA, 0xBB, 0x01, 0x02, 0x00, 0x00}), 0x201},
        {Bytes({0, 0xAA, 0xBB, 0x78}), 0x78},
        {Bytes({0, 0xAA}), 0},
        {Bytes({0, 0xAA, 0xBB, 1, 2, 3, 4, 5}), 0x04030201},
    };
    for (const auto& oCase : aCases)
    {
        m_oGateway.AddReplyData(0x00E0, oCase.sData);
        // The value is read little-endian from the bytes after the error byte and two skipped
        // bytes, at most four of them. 01 02 00 00 gives 0x201, a single 0x78 gives 0x78, no bytes
        // give 0, and of five bytes only the first four count (0x04030201).
        EXPECT_EQ(m_oClient.FirmEepromInfo(nValue), 0);
        EXPECT_EQ(nValue, oCase.nValue);
    }
}

TEST_F(FirmwareClientTest, SessionCommandsAndIds)
{
    uint32_t nFirst, nSecond;
    ASSERT_EQ(m_oClient.Open(), 0);
    ASSERT_EQ(m_oClient.FirmOpen(nFirst, nSecond), 0);
    ASSERT_EQ(m_oClient.FirmKey(), 0);
    ASSERT_EQ(m_oClient.FirmReset(), 0);
    const std::vector<CFakeGateway::SRequest> oRequests = m_oGateway.GetRequests();
    ASSERT_EQ(oRequests.size(), 4u);
    const uint16_t aCommands[] = {0x0001, 0x0001, 0x00E6, 0x00E7};
    for (size_t i = 0; i < oRequests.size(); ++i)
    {
        EXPECT_EQ(oRequests[i].nCommand, aCommands[i]);
        // Open and FirmOpen both send command 0x0001 with no data, and the ids run 1 to 4.
        EXPECT_EQ(oRequests[i].nId, i + 1);   // FirmOpen keeps the counter going
        EXPECT_TRUE(oRequests[i].sData.empty());
    }
    // Only FirmReset counts as a reset on the fake.
    EXPECT_EQ(m_oGateway.GetResetCount(), 1);
}

TEST_F(FirmwareClientTest, OversizedWriteIsRefusedBeforeSending)
{
    const std::string sData(40000, 'x');
    // Neither the 40000-byte EEPROM write nor a null flash page reaches the fake as a request.
    EXPECT_EQ(m_oClient.FirmEepromWrite(0, sData.data(), static_cast<int>(sData.size())), ERR_INVALID_PARAMETER);
    EXPECT_EQ(m_oClient.FirmFlashWrite(0, nullptr), ERR_INVALID_PARAMETER);
    EXPECT_TRUE(m_oGateway.GetRequests().empty());
}
