// The update engine against the simulated gateway, on loopback addresses only.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fakegateway.h"
#include "gatewaytesthelpers.h"
#include "hexfile.h"
#include "kestrelclientfirmware.h"
#include "updatetool.h"
#include "zymtimespan.h"

namespace
{
typedef CKestrelClientFirmware F;
// Expected last in a command list, once a tool with an open connection is destroyed.
const uint16_t CLOSE = CKestrelClient::OP_CLOSE_REQ;
// Long enough for the test thread to call Cancel while the worker waits on a delayed reply.
const int CANCEL_DELAY_MS = 500;

// Passed to the shared StartGateway so this file's gateways keep to their own loopback range,
// which UnreachableDevice depends on.
const int SECOND_OCTET = 8;

bool StartGateway(CFakeGateway& oGateway, std::string& sAddress)
{
    return StartGateway(oGateway, sAddress, SECOND_OCTET);
}

void AddBlock(CHexfile& oImage, uint32_t nAddress, const std::string& sData)
{
    oImage.AddBlock(nAddress, sData.data(), static_cast<uint32_t>(sData.size()));
}

// Records what the hooks see, and calls the base hooks last.
class CRecordingTool : public CUpdateTool
{
public:
    using CUpdateTool::CUpdateTool;
    void SetTotal(int nTotal) override
    {
        // A WriteFlash of 5000 bytes records a single total of 5000.
        m_oTotals.push_back(nTotal);
        CUpdateTool::SetTotal(nTotal);
    }
    void Progress(int nBytes, const char* pszText) override
    {
        // One entry per page or packet: its byte count and the text shown for it; calling the base
        // afterwards keeps the tool's own message for GetMessage.
        m_oBytes.push_back(nBytes);
        m_oTexts.push_back(pszText);
        CUpdateTool::Progress(nBytes, pszText);
    }
    void Finished(const char* pszText) override
    {
        m_oFinished.push_back(pszText);
        CUpdateTool::Finished(pszText);
    }

    std::vector<int> m_oTotals;
    std::vector<int> m_oBytes;
    std::vector<std::string> m_oTexts;
    std::vector<std::string> m_oFinished;
};

class UpdateToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test gets a fresh fake gateway and a recording tool over m_oImage, which starts
        // empty; tests fill the image before any operation.
        ASSERT_TRUE(StartGateway(m_oGateway, m_sAddress));
        m_pTool.reset(new CRecordingTool(&m_oImage));
        m_pTool->SetIPAddress(m_sAddress.c_str());
    }

    std::vector<int> Pages(uint16_t nCommand) const { return ::Pages(m_oGateway, nCommand); }

    std::string WrittenPage(int nPage) const
    {
        // A page write is a two-byte little-endian page number followed by 2048 bytes; the first
        // matching request is returned, and an empty string when that page was never written.
        for (const auto& oRequest : m_oGateway.GetRequests())
            if (oRequest.nCommand == F::OP_FIRM_FLASH_WRITE_REQ && oRequest.sData.size() == 2 + 2048
                && (static_cast<unsigned char>(oRequest.sData[0]) | static_cast<unsigned char>(oRequest.sData[1]) << 8)
                       == nPage)
                return oRequest.sData.substr(2);
        return std::string();
    }

    // The worker's sequence: write, verify only after a good write.
    int Update()
    {
        // Verify runs only after a write returned 0, so a failed or cancelled write never reaches
        // the reset at the end of the verify.
        int nResult = m_pTool->WriteFlash();
        if (nResult == 0)
            nResult = m_pTool->VerifyFlash();
        return nResult;
    }

    // Runs the update in a worker and cancels it from this thread once the
    // gateway has seen nRequests requests; a delayed reply holds the worker
    // in the last of them meanwhile.
    int UpdateCancelledAfter(size_t nRequests)
    {
        // -1 marks a worker that stored no result; the join before returning makes the value
        // final.
        int nResult = -1;
        std::thread oWorker([&] { nResult = Update(); });
        // If the gateway never sees nRequests requests within 5 s, the test fails but still
        // cancels and joins, so the worker cannot outlive the fixture.
        EXPECT_TRUE(m_oGateway.WaitForRequests(nRequests, 5000));
        m_pTool->Cancel();
        oWorker.join();
        return nResult;
    }

    CFakeGateway m_oGateway;
    std::string m_sAddress;
    CHexfile m_oImage;
    std::unique_ptr<CRecordingTool> m_pTool;
};

TEST_F(UpdateToolTest, FiveThousandBytesInThreePaddedPages)
{
    const std::string sData = Pattern(5000, 1);
    AddBlock(m_oImage, 0, sData);
    ASSERT_EQ(m_pTool->WriteFlash(), 0);

    EXPECT_EQ(Pages(F::OP_FIRM_FLASH_WRITE_REQ), (std::vector<int>{0, 1, 2}));
    // 5000 bytes fill pages 0 and 1 and leave 904 bytes for page 2, which is padded with 1144
    // bytes of 0xFF up to the page size of 2048.
    EXPECT_EQ(WrittenPage(2), sData.substr(4096) + std::string(1144, '\xFF'));
    EXPECT_EQ(m_pTool->m_oTotals, std::vector<int>{5000});
    EXPECT_EQ(m_pTool->m_oBytes, (std::vector<int>{2048, 2048, 904}));
    // The text names the page start, 2 × 2048 = 0x1000, and the real byte count, not the padded
    // one.
    EXPECT_EQ(m_pTool->m_oTexts.back(), "Data written at address 0x1000 (904 bytes)\n");
    EXPECT_EQ(m_pTool->GetMessage(), m_pTool->m_oTexts.back());
    EXPECT_EQ(m_oGateway.GetFlash(0, 5000), sData);

    ASSERT_EQ(m_pTool->VerifyFlash(), 0);
    EXPECT_EQ(Pages(F::OP_FIRM_FLASH_READ_REQ), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(m_pTool->m_oTexts.back(), "Reading at address 0x1000 (904 bytes)\n");
    // The verify ends with exactly one reset of the device.
    EXPECT_EQ(m_oGateway.GetResetCount(), 1);
    EXPECT_EQ(BlockBytes(*m_oImage.GetBlocks().front()), sData);
}

TEST_F(UpdateToolTest, RequestSequenceOfAnUpdate)
{
    AddBlock(m_oImage, 0, Pattern(5000, 2));
    ASSERT_EQ(Update(), 0);
    // Destroying the tool sends the close request, so all 17 requests are awaited before the
    // command list is checked.
    m_pTool.reset();
    ASSERT_TRUE(m_oGateway.WaitForRequests(17, 5000));
    const uint16_t OPEN = F::OP_FIRM_OPEN_REQ, KEY = F::OP_FIRM_KEY_REQ, W = F::OP_FIRM_FLASH_WRITE_REQ,
                   R = F::OP_FIRM_FLASH_READ_REQ;
    // Write and verify each send open and key twice, the erase comes before the writes, and one
    // connection serves both phases.
    EXPECT_EQ(m_oGateway.GetCommands(),
              (std::vector<uint16_t>{OPEN, KEY, OPEN, KEY, F::OP_FIRM_FLASH_CLEAR_REQ, W, W, W, OPEN, KEY, OPEN, KEY, R,
                                     R, R, F::OP_FIRM_RESET_REQ, CLOSE}));
    EXPECT_EQ(m_oGateway.GetConnectionCount(), 1);
}

TEST_F(UpdateToolTest, BlockStartingInsideAPage)
{
    const std::string sData = Pattern(0x1000, 3);
    // Start 0x900 lies in page 1 (0x800 to 0xFFF), so that page gets 0x100 bytes of 0xFF before
    // 0x700 data bytes. The block ends at 0x1900 in page 3, whose last 0x700 bytes are padding.
    // Progress counts data bytes only: 0x700, 0x800 and 0x100 for the write, and the same again
    // for the verify.
    AddBlock(m_oImage, 0x900, sData);
    ASSERT_EQ(Update(), 0);
    EXPECT_EQ(Pages(F::OP_FIRM_FLASH_WRITE_REQ), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(WrittenPage(1), std::string(0x100, '\xFF') + sData.substr(0, 0x700));
    EXPECT_EQ(WrittenPage(3), sData.substr(0xF00) + std::string(0x700, '\xFF'));
    EXPECT_EQ(m_pTool->m_oBytes, (std::vector<int>{0x700, 0x800, 0x100, 0x700, 0x800, 0x100}));
    EXPECT_EQ(m_pTool->m_oTexts[0], "Data written at address 0x900 (1792 bytes)\n");
    EXPECT_EQ(m_pTool->m_oTexts[3], "Reading at address 0x900 (1792 bytes)\n");

    CHexfile oReadBack;
    // A placeholder block of the given address and length, which ReadFlash fills with the device's
    // flash.
    oReadBack.AddBlock(0x900, nullptr, 0x1000);
    CUpdateTool oReader(&oReadBack);
    oReader.SetIPAddress(m_sAddress.c_str());
    ASSERT_EQ(oReader.ReadFlash(), 0);
    EXPECT_EQ(BlockBytes(*oReadBack.GetBlocks().front()), sData);
}

// A packet whose bytes did not all arrive is a short read, whatever the
// request gave; a device error that came with all the bytes keeps its code.
TEST_F(UpdateToolTest, FailedPacketReads)
{
    const uint16_t FLASH = F::OP_FIRM_FLASH_READ_REQ, EEPROM = F::OP_FIRM_EEPROM_READ_REQ;
    const CFakeGateway::EFault REPLY = CFakeGateway::FAULT_REPLY_DATA;
    struct SCase
    {
        const char* pszName;
        uint16_t nCommand;
        CFakeGateway::EFault eFault;
        int nValue;
        std::string sReply;
        int nExpected;
    };
    const SCase aCases[] = {
        {"page of 2047 bytes", FLASH, CFakeGateway::FAULT_SHORT_PAGE, 2047, "", ERR_UPDATE_SHORTREAD},
        {"page refused", FLASH, CFakeGateway::FAULT_ERROR_BYTE, 0xFF, "", ERR_UPDATE_SHORTREAD},
        {"page with an error byte", FLASH, REPLY, 0, std::string("\xFF\0\0", 3) + std::string(2048, 'x'),
         ERR_COMMAND_FAILED},
        {"EEPROM one byte short", EEPROM, REPLY, 0, std::string(1024, '\0'), ERR_UPDATE_SHORTREAD},
        {"EEPROM with an error byte", EEPROM, REPLY, 0, "\x02" + std::string(1024, 'x'), ERR_EEPROM_ACCESS | 0x100},
        // Waits out the client's time-out.
        {"page never answered", FLASH, CFakeGateway::FAULT_NO_REPLY, 0, "", ERR_UPDATE_SHORTREAD},
    };
    AddBlock(m_oImage, 0, Pattern(5000, 4));
    for (const SCase& oCase : aCases)
    {
        // Each case plants its fault or canned reply, then runs a verify with a fresh tool over
        // the same image.
        if (oCase.eFault == REPLY)
            m_oGateway.AddReplyData(oCase.nCommand, oCase.sReply);
        else
            m_oGateway.AddFault(oCase.nCommand, oCase.eFault, oCase.nValue);
        CUpdateTool oTool(&m_oImage);
        oTool.SetIPAddress(m_sAddress.c_str());
        // Flash cases go through VerifyFlash and EEPROM cases through VerifyEEPROM; the returned
        // code and GetResult must agree.
        EXPECT_EQ(oCase.nCommand == FLASH ? oTool.VerifyFlash() : oTool.VerifyEEPROM(), oCase.nExpected)
            << oCase.pszName;
        EXPECT_EQ(oTool.GetResult(), oCase.nExpected) << oCase.pszName;
    }
    EXPECT_EQ(m_pTool->GetErrorText(ERR_UPDATE_SHORTREAD), "Requested number of bytes could not be read.");
    // No case reaches the reset, since every verify stops at its failed read.
    EXPECT_EQ(m_oGateway.GetResetCount(), 0);
}

// A device may restart before it confirms the reset; one that refuses it,
// or answers with a broken confirmation, has not taken the new firmware.
TEST_F(UpdateToolTest, ResetDecidesTheVerify)
{
    struct SCase
    {
        const char* pszName;
        CFakeGateway::EFault eFault;
        int nExpected;
    };
    const SCase aCases[] = {
        {"refused", CFakeGateway::FAULT_ERROR_BYTE, ERR_COMMAND_FAILED},
        {"broken confirmation", CFakeGateway::FAULT_BAD_CHECKSUM, ERR_TELEGRAM_CRC},
        // Waits out the client's time-out.
        {"never confirmed", CFakeGateway::FAULT_NO_REPLY, 0},
    };
    AddBlock(m_oImage, 0, Pattern(3000, 12));
    // The image is written once; each case then verifies the unchanged flash with another fault on
    // the reset request.
    ASSERT_EQ(m_pTool->WriteFlash(), 0);
    for (const SCase& oCase : aCases)
    {
        m_oGateway.AddFault(F::OP_FIRM_RESET_REQ, oCase.eFault, 0xFF);
        // A refused reset or a broken checksum fails the verify with that code, while a reset that
        // is never confirmed still counts as success.
        EXPECT_EQ(m_pTool->VerifyFlash(), oCase.nExpected) << oCase.pszName;
        EXPECT_EQ(m_pTool->GetResult(), oCase.nExpected) << oCase.pszName;
    }
    m_pTool->Finish(ERR_COMMAND_FAILED);
    // Finish adds a blank line and the error text after the last progress text; 3000 bytes end
    // with 952 bytes at 0x800.
    EXPECT_EQ(m_pTool->GetMessage(),
              "Reading at address 0x800 (952 bytes)\n\nError occured:\nKestrel command failed");
}

TEST_F(UpdateToolTest, FailedReadBackEmptiesTheImage)
{
    m_oImage.AddBlock(0, nullptr, 5000);
    m_oGateway.AddFault(F::OP_FIRM_FLASH_READ_REQ, CFakeGateway::FAULT_SHORT_PAGE, 100, 1, 2);
    EXPECT_EQ(m_pTool->ReadFlash(), ERR_UPDATE_SHORTREAD);
    // After a short read the image holds no block at all, not a partly filled one.
    EXPECT_TRUE(m_oImage.GetBlocks().empty());
}

TEST_F(UpdateToolTest, MismatchStopsBeforeTheReset)
{
    const std::string sData = Pattern(0x2000, 5);
    AddBlock(m_oImage, 0, sData);
    ASSERT_EQ(m_pTool->WriteFlash(), 0);
    // Inverts the byte at 0x1234 in the gateway's flash, which lies in page 2 (0x1000 to 0x17FF).
    m_oGateway.SetFlash(0x1234, std::string(1, static_cast<char>(~sData[0x1234])));

    m_pTool->ResetTimes();
    int nResult = m_pTool->VerifyFlash();
    EXPECT_EQ(nResult, ERR_UPDATE_VERIFY);
    const std::string sLast = "Reading at address 0x1000 (2048 bytes)\nMismatch at address 0x1234.\n";
    EXPECT_EQ(m_pTool->m_oTexts.back(), sLast);
    // Pages 0 to 2 are read and the verify stops there, before page 3 and before the reset; the
    // mismatch line follows the progress text of the page that holds it.
    EXPECT_EQ(Pages(F::OP_FIRM_FLASH_READ_REQ), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(m_oGateway.GetResetCount(), 0);

    m_pTool->Finish(nResult);
    // Finish passes the last text, a blank line and the verify error to the Finished hook.
    EXPECT_EQ(m_pTool->m_oFinished, std::vector<std::string>{sLast + "\nError occured:\nVerify of written data failed."});
}

TEST_F(UpdateToolTest, CancelDuringTheWriteStopsAfterTheCurrentPage)
{
    AddBlock(m_oImage, 0, Pattern(5 * 2048, 6));
    // The delay holds the reply to a flash write, so Cancel arrives while the worker waits.
    m_oGateway.AddFault(F::OP_FIRM_FLASH_WRITE_REQ, CFakeGateway::FAULT_DELAY, CANCEL_DELAY_MS, 1, 1);
    // open, key, open, key, erase, page 0, page 1 (its reply delayed)
    const int nResult = UpdateCancelledAfter(7);

    EXPECT_EQ(nResult, ERR_UPDATE_CANCELLED);
    // Page 1 was already sent, so the cancel takes effect after it and before page 2; no read and
    // no reset follow.
    EXPECT_EQ(Pages(F::OP_FIRM_FLASH_WRITE_REQ), (std::vector<int>{0, 1}));
    EXPECT_TRUE(Pages(F::OP_FIRM_FLASH_READ_REQ).empty());
    EXPECT_EQ(m_oGateway.GetResetCount(), 0);
    m_pTool->Finish(nResult);
    EXPECT_EQ(m_pTool->GetMessage(),
              "Data written at address 0x800 (2048 bytes)\n\nError occured:\nOperation cancelled.");
}

TEST_F(UpdateToolTest, CancelWhileConnectingPreventsTheErase)
{
    AddBlock(m_oImage, 0, Pattern(100, 7));
    m_oGateway.AddFault(F::OP_FIRM_KEY_REQ, CFakeGateway::FAULT_DELAY, CANCEL_DELAY_MS);
    // Cancel arrives while the key reply is delayed, so the erase is never sent.
    EXPECT_EQ(UpdateCancelledAfter(2), ERR_UPDATE_CANCELLED);
    EXPECT_EQ(m_oGateway.GetCommands(), (std::vector<uint16_t>{F::OP_FIRM_OPEN_REQ, F::OP_FIRM_KEY_REQ}));
    EXPECT_EQ(m_oGateway.GetEraseCount(), 0);
    // The request holds for the next operation too.
    EXPECT_EQ(m_pTool->VerifyFlash(), ERR_UPDATE_CANCELLED);
    EXPECT_EQ(m_oGateway.GetResetCount(), 0);
}

// Pressed before the worker's first step: the run starts with ResetTimes,
// which must not forget it.
TEST_F(UpdateToolTest, CancelBeforeTheRunSendsNothing)
{
    AddBlock(m_oImage, 0, Pattern(100, 14));
    m_pTool->Cancel();
    m_pTool->ResetTimes();
    EXPECT_EQ(Update(), ERR_UPDATE_CANCELLED);
    // Not even a connection request reaches the gateway.
    EXPECT_TRUE(m_oGateway.GetRequests().empty());
}

TEST_F(UpdateToolTest, FailedEraseWritesNothing)
{
    AddBlock(m_oImage, 0, Pattern(100, 8));
    m_oGateway.AddFault(F::OP_FIRM_FLASH_CLEAR_REQ, CFakeGateway::FAULT_ERROR_BYTE, 0xFF);
    int nResult = m_pTool->WriteFlash();
    // A refused erase ends WriteFlash with a non-zero code before any page is written.
    EXPECT_NE(nResult, 0);
    EXPECT_EQ(m_pTool->GetResult(), nResult);
    EXPECT_TRUE(Pages(F::OP_FIRM_FLASH_WRITE_REQ).empty());
}

TEST_F(UpdateToolTest, ImagesRefusedBeforeAnythingIsSent)
{
    struct SCase
    {
        const char* pszName;
        uint32_t nAddress;
        uint32_t nLength;
        bool bEeprom;
        int nExpected;
    };
    // EEPROM data must stay below 64 KiB, so 0x10001 bytes from 0 and 0x20 bytes from 0xFFF0
    // (ending at 0x10010) are refused. The flash block from 0xFFFFF000 overruns 32-bit addresses
    // and the two-byte page numbers sent with each write.
    const SCase aCases[] = {
        {"no block", 0, 0, false, ERR_UPDATE_EMPTY},
        {"no block, EEPROM", 0, 0, true, ERR_UPDATE_EMPTY},
        {"EEPROM above 64 KiB", 0, 0x10001, true, ERR_UPDATE_RANGE},
        {"EEPROM block across 64 KiB", 0xFFF0, 0x20, true, ERR_UPDATE_RANGE},
        {"flash beyond the page numbers", 0xFFFFF000, 0x2000, false, ERR_UPDATE_RANGE},
    };
    for (const SCase& oCase : aCases)
    {
        CHexfile oImage;
        // A length of 0 leaves the image without any block.
        if (oCase.nLength)
            oImage.AddBlock(oCase.nAddress, nullptr, oCase.nLength);
        CUpdateTool oTool(&oImage);
        oTool.SetIPAddress(m_sAddress.c_str());
        EXPECT_EQ(oCase.bEeprom ? oTool.WriteEEPROM() : oTool.WriteFlash(), oCase.nExpected) << oCase.pszName;
        EXPECT_EQ(oCase.bEeprom ? oTool.VerifyEEPROM() : oTool.VerifyFlash(), oCase.nExpected) << oCase.pszName;
        EXPECT_EQ(oTool.GetResult(), oCase.nExpected) << oCase.pszName;
        // A text of its own, not the device client's unknown-code text.
        EXPECT_NE(oTool.GetErrorText(oCase.nExpected), GetErrorText(oCase.nExpected)) << oCase.pszName;
    }
    // A null image is refused with ERR_INVALID_PARAMETER, and no case in this test ever connects
    // to the gateway.
    CUpdateTool oWithoutImage(nullptr);
    oWithoutImage.SetIPAddress(m_sAddress.c_str());
    EXPECT_EQ(oWithoutImage.WriteFlash(), ERR_INVALID_PARAMETER);
    EXPECT_EQ(oWithoutImage.ReadEEPROM(), ERR_INVALID_PARAMETER);
    EXPECT_EQ(m_oGateway.GetConnectionCount(), 0);
    EXPECT_TRUE(m_oGateway.GetRequests().empty());
}

TEST_F(UpdateToolTest, EepromWrittenInPacketsVerifiedAndReadBack)
{
    EXPECT_EQ(m_pTool->GetPacketSize(), CUpdateTool::DEFAULT_PACKET_SIZE);
    // A packet size of 0 is refused and leaves the default in place.
    EXPECT_EQ(m_pTool->SetPacketSize(0), ERR_INVALID_PARAMETER);
    EXPECT_EQ(m_pTool->GetPacketSize(), CUpdateTool::DEFAULT_PACKET_SIZE);

    const std::string sData = Pattern(3000, 9);
    // Block at 0x105: the first packet of 11 bytes reaches 0x110, so the second packet of 16 bytes
    // starts at a multiple of 16.
    AddBlock(m_oImage, 0x105, sData);
    ASSERT_EQ(m_pTool->WriteEEPROM(), 0);
    // EEPROM writes send no erase.
    EXPECT_EQ(m_oGateway.GetEraseCount(), 0);
    EXPECT_EQ(m_oGateway.GetEeprom(0x105, 3000), sData);
    ASSERT_GE(m_pTool->m_oBytes.size(), 2u);
    EXPECT_EQ(m_pTool->m_oBytes[0], 11);
    EXPECT_EQ(m_pTool->m_oBytes[1], 16);

    m_pTool->m_oBytes.clear();
    ASSERT_EQ(m_pTool->VerifyEEPROM(), 0);
    // Verify reads packets of 1024 bytes, 3000 = 1024 + 1024 + 952, and sends no reset.
    EXPECT_EQ(m_pTool->m_oBytes, (std::vector<int>{1024, 1024, 952}));
    EXPECT_EQ(m_oGateway.GetResetCount(), 0);

    // 0x105 + 2500 = 0x105 + 0x9C4 = 0xAC9, the address named in the mismatch text.
    m_oGateway.SetEeprom(0x105 + 2500, "\x01");
    EXPECT_EQ(m_pTool->VerifyEEPROM(), ERR_UPDATE_VERIFY);
    EXPECT_NE(m_pTool->GetMessage().find("Mismatch at address 0xAC9.\n"), std::string::npos);

    CHexfile oReadBack;
    oReadBack.AddBlock(0x105, nullptr, 3000);
    CUpdateTool oReader(&oReadBack);
    oReader.SetIPAddress(m_sAddress.c_str());
    ASSERT_EQ(oReader.ReadEEPROM(), 0);
    EXPECT_EQ(BlockBytes(*oReadBack.GetBlocks().front()), m_oGateway.GetEeprom(0x105, 3000));
}

TEST_F(UpdateToolTest, DeviceInformationReadAndWritten)
{
    CDeviceInfo oInfo = {};
    ASSERT_EQ(m_pTool->GetDeviceInfo(oInfo), 0);
    EXPECT_EQ(oInfo.m_nDeviceType, DEVTYPE_CAN);
    EXPECT_EQ(oInfo.m_aMacAddress[5], 0xEF);
    EXPECT_EQ(oInfo.m_aSerialNumber[3], 0x39);

    oInfo.m_aMacAddress[5] = 0x42;
    oInfo.m_aSerialNumber[3] = 0x07;
    // SetDeviceInfo writes back the changed bytes, and the device type stays as read.
    ASSERT_EQ(m_pTool->SetDeviceInfo(oInfo), 0);
    CDeviceInfo oAgain = {};
    ASSERT_EQ(m_pTool->GetDeviceInfo(oAgain), 0);
    EXPECT_EQ(oAgain.m_aMacAddress[5], 0x42);
    EXPECT_EQ(oAgain.m_aSerialNumber[3], 0x07);
    EXPECT_EQ(oAgain.m_nDeviceType, DEVTYPE_CAN);
}

TEST_F(UpdateToolTest, UnreachableDevice)
{
    CUpdateTool oTool(&m_oImage);
    AddBlock(m_oImage, 0, Pattern(10, 10));
    // A loopback address where nothing listens: the gateways of these tests
    // never take 127.8.0.x.
    oTool.SetIPAddress("127.8.0.1");
    // The write fails while connecting; Finish then reports only a blank line and the error text,
    // with no progress text before it.
    int nResult = oTool.WriteFlash();
    EXPECT_NE(nResult, 0);
    EXPECT_EQ(oTool.GetResult(), nResult);
    oTool.Finish(nResult);
    EXPECT_EQ(oTool.GetMessage(), "\nError occured:\n" + oTool.GetErrorText(nResult));
}

TEST_F(UpdateToolTest, FinishMeasuresFromResetTimes)
{
    AddBlock(m_oImage, 0, Pattern(100, 11));
    // ResetTimes starts and ends the span at the same moment; the 60 ms sleep must show both in
    // the Finished text and in the span between GetStartTime and GetEndTime.
    m_pTool->ResetTimes();
    EXPECT_EQ(m_pTool->GetEndTime(), m_pTool->GetStartTime());
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    ASSERT_EQ(Update(), 0);
    m_pTool->Finish(0);

    ASSERT_EQ(m_pTool->m_oFinished.size(), 1u);
    const std::string& sText = m_pTool->m_oFinished[0];
    const std::string sHead = "Data successful transferred (";
    ASSERT_EQ(sText.compare(0, sHead.size(), sHead), 0) << sText;
    ASSERT_EQ(sText.back(), ')');
    CZymTimeSpan oElapsed;
    // The span between the parentheses is parsed back for the comparison.
    ASSERT_TRUE(ParseSpan(oElapsed, 3, sText.substr(sHead.size(), sText.size() - sHead.size() - 1))) << sText;
    EXPECT_GE(oElapsed.GetMs(), 60);
    EXPECT_GE((m_pTool->GetEndTime() - m_pTool->GetStartTime()).GetMs(), 60);
}

TEST_F(UpdateToolTest, DestructorClosesOnlyAnOpenConnection)
{
    {
        // A tool that never connected sends nothing when destroyed.
        CUpdateTool oIdle(&m_oImage);
        oIdle.SetIPAddress(m_sAddress.c_str());
    }
    EXPECT_EQ(m_oGateway.GetConnectionCount(), 0);

    // After Connect, destroying the tool sends the close request after open and key.
    ASSERT_EQ(m_pTool->Connect(), 0);
    m_pTool.reset();
    ASSERT_TRUE(m_oGateway.WaitForRequests(3, 5000));
    EXPECT_EQ(m_oGateway.GetCommands(), (std::vector<uint16_t>{F::OP_FIRM_OPEN_REQ, F::OP_FIRM_KEY_REQ, CLOSE}));
}

TEST(UpdateTool, EnginesUpdateTwoDevicesAtOnce)
{
    CFakeGateway aGateways[2];
    std::string aAddresses[2];
    CHexfile aImages[2];
    std::unique_ptr<CUpdateTool> aTools[2];
    // Two tools, each with its own gateway and image, write and verify 20000 bytes from 0x300 in
    // parallel threads, and neither disturbs the other's flash.
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE(StartGateway(aGateways[i], aAddresses[i]));
        AddBlock(aImages[i], 0x300, Pattern(20000, 20 + i));
        aTools[i].reset(new CUpdateTool(&aImages[i]));
        aTools[i]->SetIPAddress(aAddresses[i].c_str());
    }
    int aResults[2] = {-1, -1};
    auto fnRun = [&](int i) {
        aResults[i] = aTools[i]->WriteFlash();
        if (aResults[i] == 0)
            aResults[i] = aTools[i]->VerifyFlash();
    };
    std::thread oFirst(fnRun, 0);
    std::thread oSecond(fnRun, 1);
    oFirst.join();
    oSecond.join();
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(aResults[i], 0);
        EXPECT_EQ(aGateways[i].GetFlash(0x300, 20000), Pattern(20000, 20 + i));
    }
}
}
