/*
 * Runs firmware transfers to a device through a TCP client. Each operation connects if needed,
 * opens and keys the session, and then writes, reads or verifies the Flash or EEPROM blocks of the
 * attached hex file. Flash moves page by page and EEPROM packet by packet, with m_oPageBuffer
 * reused for every packet. Each packet reports its text through Progress into m_sMessage, and
 * Finish turns that into the final message. Cancel only sets a flag, which CancelPoint and the
 * packet loops check between steps. Each public operation records its code in m_nResult through
 * Store.
 */
#include "updatetool.h"

#include <libintl.h>

#include <algorithm>
#include <autosprintf.h>
#include <cstring>

#include "kestrelerrors.h"
#include "zymtcpipbase.h"
#include "zymtimespan.h"

namespace
{
// Page numbers travel with 16 bits.
const uint64_t FLASH_PAGE_COUNT = 0x10000;
// Format selector handed to FormatSpan in Finish.
const int SPAN_FORMAT_HMS_MS = 3;

// A progress text of the form "... 0x%1$lX (%2$ld bytes)\n".
std::string FormatPacket(const char* pszFormat, uint32_t nPosition, uint32_t nChunk)
{
    // The casts match the positional %1$lX and %2$ld conversions exactly.
    return std::string(gnu::autosprintf(gettext(pszFormat), static_cast<unsigned long>(nPosition),
                                        static_cast<long>(nChunk)));
}
}

CUpdateTool::CUpdateTool(CHexfile* pHexfile)
    : m_oTrace("CUpdateTool", "", nullptr), m_pHexfile(pHexfile), m_oClient(REQUEST_TIMEOUT), m_nPort(0),
      m_nPacketSize(DEFAULT_PACKET_SIZE), m_nPageSize(FIRMWARE_PAGE_SIZE), m_bCancel(false), m_nResult(0),
      m_oPageBuffer(FIRMWARE_PAGE_SIZE)
{
    // Start and end are set to the same moment, so an elapsed time begins at zero.
    ResetTimes();
}

void CUpdateTool::SetName(const char* pszName)
{
    m_oTrace.SetInstanceName(pszName, nullptr);
    // The child traces are named after this trace's instance, so their output can be grouped under
    // it.
    m_oClient.SetName(BuildInstanceName("m_oClient", &m_oTrace).c_str());
    if (m_pHexfile)
        m_pHexfile->SetName(BuildInstanceName("m_pHexfile", &m_oTrace).c_str());
}

CUpdateTool::~CUpdateTool()
{
    ZYMTRACE(m_oTrace, TRACE_DEBUG, "Network client wird beendet");
    // The client is closed only while it is connected.
    if (m_oClient.GetConnection()->GetState() == TCPIP_STATE_CONNECTED)
        m_oClient.Close();
}

// The total is ignored; each image operation only starts with an empty message.
void CUpdateTool::SetTotal(int) { m_sMessage.clear(); }

void CUpdateTool::Finished(const char*) { m_oEndTime = LocalNow(); }

// Each call replaces the message, so m_sMessage holds only the latest packet's text.
void CUpdateTool::Progress(int, const char* pszText) { m_sMessage = pszText ? pszText : ""; }

void CUpdateTool::SetIPAddress(const char* pszAddress)
{
    m_sIPAddress = pszAddress ? pszAddress : "";
    // Every new address also resets the port to 0, which is what Connect then passes.
    m_nPort = 0;
}

int CUpdateTool::SetPacketSize(uint16_t nSize)
{
    // A zero size would make the EEPROM chunk computation in WriteBlock take a remainder by zero.
    if (nSize == 0)
    {
        ZYMTRACE(m_oTrace, TRACE_ERROR, "Packet size 0 refused, keeping " << m_nPacketSize);
        return ERR_INVALID_PARAMETER;
    }
    m_nPacketSize = nSize;
    return 0;
}

void CUpdateTool::Cancel() { m_bCancel = true; }

int CUpdateTool::Store(int nResult)
{
    m_nResult = nResult;
    return nResult;
}

int CUpdateTool::CancelPoint(int nResult)
{
    // Errors pass through unchanged. Only a success turns into ERR_UPDATE_CANCELLED once Cancel
    // has been requested.
    if (nResult != 0 || !m_bCancel)
        return nResult;
    ZYMTRACE(m_oTrace, TRACE_WARNING, "Operation is cancelled, no longer transferring data.");
    return ERR_UPDATE_CANCELLED;
}

int CUpdateTool::OpenAndKey()
{
    uint32_t nFirst = 0;
    uint32_t nSecond = 0;
    // Checking first means a request cancelled before the start sends nothing.
    int nResult = CancelPoint(0);
    if (nResult == 0)
        nResult = CancelPoint(m_oClient.FirmOpen(nFirst, nSecond));
    if (nResult == 0)
        nResult = CancelPoint(m_oClient.FirmKey());
    return nResult;
}

int CUpdateTool::Connect()
{
    int nResult = 0;
    // An existing connection is reused, but the open-and-key sequence runs on every call.
    if (m_oClient.GetConnection()->GetState() != TCPIP_STATE_CONNECTED)
    {
        ZYMTRACE(m_oTrace, TRACE_DEBUG,
                 "Network client fuer Firmware wird gestartet, IP=" << m_sIPAddress << ", Port=" << m_nPort);
        nResult = m_oClient.Connect(m_sIPAddress.c_str(), m_nPort);
    }
    if (nResult == 0)
        nResult = OpenAndKey();
    return Store(nResult);
}

int CUpdateTool::GetDeviceInfo(CDeviceInfo& oInfo)
{
    int nResult = Connect();
    if (nResult == 0)
        nResult = m_oClient.ReadDeviceInfo(oInfo);
    return Store(nResult);
}

int CUpdateTool::SetDeviceInfo(const CDeviceInfo& oInfo)
{
    // The client receives a local copy, so the caller's object stays as passed.
    CDeviceInfo oCopy = oInfo;
    int nResult = Connect();
    if (nResult == 0)
        nResult = m_oClient.WriteDeviceInfo(oCopy);
    return Store(nResult);
}

int CUpdateTool::WriteFlash() { return WriteImage(MEMORY_FLASH); }
int CUpdateTool::VerifyFlash() { return ReadImage(MEMORY_FLASH, ACCESS_COMPARE); }
int CUpdateTool::ReadFlash() { return ReadImage(MEMORY_FLASH, ACCESS_STORE); }
int CUpdateTool::WriteEEPROM() { return WriteImage(MEMORY_EEPROM); }
int CUpdateTool::VerifyEEPROM() { return ReadImage(MEMORY_EEPROM, ACCESS_COMPARE); }
int CUpdateTool::ReadEEPROM() { return ReadImage(MEMORY_EEPROM, ACCESS_STORE); }

int CUpdateTool::CheckImage(EMemory eMemory)
{
    if (!m_pHexfile)
    {
        ZYMTRACE(m_oTrace, TRACE_ERROR, "No image given.");
        return ERR_INVALID_PARAMETER;
    }
    const uint64_t nLimit =
        eMemory == MEMORY_FLASH ? FLASH_PAGE_COUNT * m_nPageSize : static_cast<uint64_t>(EEPROM_ADDRESS_LIMIT);
    bool bEmpty = true;
    for (const auto& pBlock : m_pHexfile->GetBlocks())
    {
        // The sum is taken in 64 bits, so a block near the top of the 32-bit range cannot wrap
        // below the limit.
        if (uint64_t(pBlock->m_nAddress) + pBlock->m_nLength > nLimit)
        {
            ZYMTRACE(m_oTrace, TRACE_ERROR,
                     "Memory block at Offset 0x" << std::hex << pBlock->m_nAddress << std::dec << ", length= "
                                                 << pBlock->m_nLength << " lies beyond the device's memory.");
            return ERR_UPDATE_RANGE;
        }
        // The image counts as empty only when every block has zero length, or when there are no
        // blocks at all.
        bEmpty = bEmpty && pBlock->m_nLength == 0;
    }
    if (!bEmpty)
        return 0;
    ZYMTRACE(m_oTrace, TRACE_ERROR, "Image holds no data, nothing is sent.");
    return ERR_UPDATE_EMPTY;
}

int CUpdateTool::StartImageOperation(bool bTotalAfterPreamble)
{
    // Connect already opens and keys. The sequence is then sent once more, and the flag places
    // SetTotal, which clears the message, before or after it.
    int nResult = Connect();
    if (nResult == 0 && !bTotalAfterPreamble)
        SetTotal(m_pHexfile->GetTotalSize());
    if (nResult == 0)
        nResult = OpenAndKey();
    if (nResult == 0 && bTotalAfterPreamble)
        SetTotal(m_pHexfile->GetTotalSize());
    return nResult;
}

int CUpdateTool::WriteImage(EMemory eMemory)
{
    int nResult = CheckImage(eMemory);
    if (nResult == 0)
        nResult = StartImageOperation(true);
    // Flash is cleared once before any page is written. EEPROM is written without clearing.
    if (nResult == 0 && eMemory == MEMORY_FLASH)
    {
        nResult = CancelPoint(0);
        if (nResult == 0)
            nResult = m_oClient.FirmFlashClear();
    }
    if (nResult == 0)
    {
        // The loop stops at the first block that fails or is cancelled.
        for (auto& pBlock : m_pHexfile->GetBlocks())
        {
            nResult = eMemory == MEMORY_FLASH ? WriteFlashBlock(*pBlock) : WriteEEPROMBlock(*pBlock);
            if (nResult != 0)
                break;
        }
    }
    return Store(nResult);
}

int CUpdateTool::ReadImage(EMemory eMemory, EAccess eAccess)
{
    int nResult = CheckImage(eMemory);
    if (nResult == 0)
        nResult = StartImageOperation(eAccess == ACCESS_COMPARE);
    if (nResult == 0)
        nResult = ReadBlocks(eMemory, eAccess);
    // Only a Flash verify ends with a device reset. A failed reset fails the run.
    if (nResult == 0 && eAccess == ACCESS_COMPARE && eMemory == MEMORY_FLASH)
        nResult = ResetDevice();
    // A partly read image must not pass for the device's contents.
    if (nResult != 0 && eAccess == ACCESS_STORE && m_pHexfile)
        m_pHexfile->Clear();
    return Store(nResult);
}

// A device may restart before its confirmation leaves, so a reset that went
// out and was never confirmed (the time-out code; the reset's few bytes
// follow a completed read, so its send does not time out) counts as done. A
// reset that could not be sent, that the device refused with an error byte,
// or whose confirmation is broken has not restarted the device: the run fails.
int CUpdateTool::ResetDevice()
{
    // Only the time-out code is forgiven below.
    const int nResult = m_oClient.FirmReset();
    if (nResult == ERR_TCPIP_TIMEOUT)
    {
        ZYMTRACE(m_oTrace, TRACE_WARNING, "Reset not confirmed, the device is taken to be restarting.");
        return 0;
    }
    if (nResult != 0)
        ZYMTRACE(m_oTrace, TRACE_ERROR, "Reset of the device failed, RC=0x" << std::hex << nResult);
    return nResult;
}

int CUpdateTool::ReadBlocks(EMemory eMemory, EAccess eAccess)
{
    for (auto& pBlock : m_pHexfile->GetBlocks())
    {
        // Reading and verifying differ only in what TakeChunk does with the received bytes.
        int nResult = eMemory == MEMORY_FLASH ? ReadFlashBlock(*pBlock, eAccess) : ReadEEPROMBlock(*pBlock, eAccess);
        if (eAccess == ACCESS_STORE && nResult != 0)
            ZYMTRACE(m_oTrace, TRACE_ERROR, "Reading of memory block failed.");
        else if (nResult != 0)
            ZYMTRACE(m_oTrace, TRACE_ERROR, "Verify of memory block failed.");
        else if (eAccess == ACCESS_COMPARE)
            ZYMTRACE(m_oTrace, TRACE_DEBUG, "Verify of memory block okay.");
        if (nResult != 0)
            return nResult;
    }
    return 0;
}

// A cancel request outweighs whatever the last packet gave.
int CUpdateTool::EndBlock(int nResult) { return Store(m_bCancel ? CancelPoint(0) : nResult); }

int CUpdateTool::WriteFlashBlock(CMemoryBlock& oBlock) { return WriteBlock(MEMORY_FLASH, oBlock); }

int CUpdateTool::WriteEEPROMBlock(CMemoryBlock& oBlock) { return WriteBlock(MEMORY_EEPROM, oBlock); }

int CUpdateTool::WriteBlock(EMemory eMemory, CMemoryBlock& oBlock)
{
    ZYMTRACE(m_oTrace, TRACE_INFO,
             (eMemory == MEMORY_FLASH ? "Writing flash data block at Offset 0x" : "Writing data block at Offset 0x")
                 << std::hex << oBlock.m_nAddress << std::dec << ", length= " << oBlock.m_nLength);
    // Every packet ends at a packet boundary, the first one included.
    const uint32_t nPacketSize = eMemory == MEMORY_FLASH ? m_nPageSize : m_nPacketSize;
    // nOffset counts bytes from the block's start, while nPosition is the device address.
    uint32_t nOffset = 0;
    uint32_t nRemaining = oBlock.m_nLength;
    int nPacket = 0;
    int nResult = 0;
    // A cancel stops the loop between packets, and EndBlock then reports it.
    while (nResult == 0 && nRemaining > 0 && !m_bCancel)
    {
        uint32_t nPosition = oBlock.m_nAddress + nOffset;
        // With a packet size of 256 and position 0x1F0, the first chunk is 256 - 240 = 16 bytes,
        // which makes every later packet start on a boundary.
        uint32_t nChunk = std::min<uint32_t>(nPacketSize - nPosition % nPacketSize, nRemaining);
        const char* pData = reinterpret_cast<const char*>(oBlock.m_pData) + nOffset;
        ++nPacket;
        nResult = eMemory == MEMORY_FLASH
                      ? WriteFlashPage(nPosition, pData, nChunk)
                      : m_oClient.FirmEepromWrite(static_cast<int>(nPosition), pData, static_cast<int>(nChunk));
        // A failed packet is reported too, with its code. The loop exits before the next packet.
        ReportWritten(nPacket, nPosition, nChunk, nResult);
        nOffset += nChunk;
        nRemaining -= nChunk;
    }
    return EndBlock(nResult);
}

int CUpdateTool::WriteFlashPage(uint32_t nPosition, const char* pData, uint32_t nChunk)
{
    // Bytes outside the chunk go out as 0xFF. A partial page carries its data at the matching
    // offset within the page.
    std::fill(m_oPageBuffer.begin(), m_oPageBuffer.end(), static_cast<char>(0xFF));
    memcpy(m_oPageBuffer.data() + nPosition % m_nPageSize, pData, nChunk);
    // The page number is cut to 16 bits, and CheckImage's limit keeps it below 0x10000.
    return m_oClient.FirmFlashWrite(static_cast<uint16_t>(nPosition / m_nPageSize), m_oPageBuffer.data());
}

void CUpdateTool::ReportWritten(int nPacket, uint32_t nPosition, uint32_t nChunk, int nResult)
{
    ZYMTRACE(m_oTrace, TRACE_DEBUG,
             "Packet # " << nPacket << " written at Offset 0x" << std::hex << nPosition << std::dec
                         << ", length= " << nChunk << ", RC=" << std::hex << nResult);
    // FormatPacket translates the format before filling it in.
    std::string sText = FormatPacket("Data written at address 0x%1$lX (%2$ld bytes)\n", nPosition, nChunk);
    Progress(static_cast<int>(nChunk), sText.c_str());
}

int CUpdateTool::ReadFlashBlock(CMemoryBlock& oBlock, EAccess eAccess)
{
    return ReadBlock(MEMORY_FLASH, oBlock, eAccess);
}

int CUpdateTool::ReadEEPROMBlock(CMemoryBlock& oBlock, EAccess eAccess)
{
    return ReadBlock(MEMORY_EEPROM, oBlock, eAccess);
}

int CUpdateTool::ReadBlock(EMemory eMemory, CMemoryBlock& oBlock, EAccess eAccess)
{
    ZYMTRACE(m_oTrace, TRACE_INFO,
             "Reading data at Offset 0x" << std::hex << oBlock.m_nAddress << std::dec
                                         << ", length= " << oBlock.m_nLength);
    uint32_t nOffset = 0;
    uint32_t nRemaining = oBlock.m_nLength;
    int nPacket = 0;
    int nResult = 0;
    while (nResult == 0 && nRemaining > 0 && !m_bCancel)
    {
        ++nPacket;
        uint32_t nPosition = oBlock.m_nAddress + nOffset;
        uint32_t nChunk = 0;
        size_t nBufferOffset = 0;
        // Flash fetches a whole page and reports where the chunk sits in the buffer. EEPROM reads
        // at the position into the buffer's start, so its offset stays 0.
        nResult = eMemory == MEMORY_FLASH ? ReadFlashPacket(nPosition, nRemaining, nChunk, nBufferOffset)
                                          : ReadEepromPacket(nPosition, nRemaining, nChunk);
        uint32_t nMismatch = 0;
        // Received bytes are used only when the packet fully succeeded.
        if (nResult == 0)
            nResult = TakeChunk(oBlock, nOffset, nBufferOffset, nChunk, eAccess, nMismatch);
        ReportRead(nPacket, nPosition, nChunk, nResult, nMismatch);
        nOffset += nChunk;
        nRemaining -= nChunk;
    }
    return EndBlock(nResult);
}

int CUpdateTool::ReadFlashPacket(uint32_t nPosition, uint32_t nRemaining, uint32_t& nChunk, size_t& nBufferOffset)
{
    // With a page size of 256 and position 0x1F0, the chunk starts at buffer offset 240 and is at
    // most 16 bytes.
    nBufferOffset = nPosition % m_nPageSize;
    nChunk = std::min<uint32_t>(m_nPageSize - nBufferOffset, nRemaining);
    int nCount = 0;
    const int nResult =
        m_oClient.FirmFlashRead(static_cast<uint16_t>(nPosition / m_nPageSize), m_oPageBuffer.data(), nCount);
    // A failed request delivers no bytes and is short whatever its code; a
    // device error that came with all the bytes keeps its own code.
    return nCount >= 0 && static_cast<size_t>(nCount) >= nBufferOffset + nChunk ? nResult : ERR_UPDATE_SHORTREAD;
}

int CUpdateTool::ReadEepromPacket(uint32_t nPosition, uint32_t nRemaining, uint32_t& nChunk)
{
    // EEPROM packets are at most EEPROM_READ_SIZE bytes, regardless of packet boundaries.
    nChunk = std::min<uint32_t>(EEPROM_READ_SIZE, nRemaining);
    int nCount = 0;
    const int nResult = m_oClient.FirmEepromRead(static_cast<int>(nPosition), m_oPageBuffer.data(), nChunk, nCount);
    // The count must equal the request exactly. Fewer bytes, more bytes or a negative count give a
    // short read.
    return nCount >= 0 && static_cast<uint32_t>(nCount) == nChunk ? nResult : ERR_UPDATE_SHORTREAD;
}

int CUpdateTool::TakeChunk(CMemoryBlock& oBlock, uint32_t nBlockOffset, size_t nBufferOffset, uint32_t nChunk,
                           EAccess eAccess, uint32_t& nMismatch)
{
    const unsigned char* pReceived = reinterpret_cast<const unsigned char*>(m_oPageBuffer.data()) + nBufferOffset;
    unsigned char* pBlock = oBlock.m_pData + nBlockOffset;
    if (eAccess == ACCESS_STORE)
    {
        // Storing overwrites the block's own bytes with what the device sent.
        memcpy(pBlock, pReceived, nChunk);
        return 0;
    }
    // The chunk is compared byte by byte against the block, and the first difference is located.
    auto oDiff = std::mismatch(pReceived, pReceived + nChunk, pBlock);
    if (oDiff.first == pReceived + nChunk)
        return 0;
    // For a block at 0x1000, block offset 0x20 and a first difference at index 2, the reported
    // address is 0x1022.
    nMismatch = oBlock.m_nAddress + nBlockOffset + static_cast<uint32_t>(oDiff.first - pReceived);
    return ERR_UPDATE_VERIFY;
}

void CUpdateTool::ReportRead(int nPacket, uint32_t nPosition, uint32_t nChunk, int nResult, uint32_t nMismatch)
{
    ZYMTRACE(m_oTrace, TRACE_DEBUG,
             "Packet #" << nPacket << " read from Offset 0x" << std::hex << nPosition << std::dec
                        << ", length= " << nChunk << ", RC=" << std::hex << nResult);
    std::string sText = FormatPacket("Reading at address 0x%1$lX (%2$ld bytes)\n", nPosition, nChunk);
    // The mismatch address is added only for verify failures.
    if (nResult == ERR_UPDATE_VERIFY)
        sText += std::string(
            gnu::autosprintf(gettext("Mismatch at address 0x%lX.\n"), static_cast<unsigned long>(nMismatch)));
    Progress(static_cast<int>(nChunk), sText.c_str());
}

void CUpdateTool::ResetTimes()
{
    m_oStartTime = LocalNow();
    m_oEndTime = m_oStartTime;
}

void CUpdateTool::Finish(int nResult)
{
    // The time counts from ResetTimes, which runs in the constructor.
    CZymTimeSpan oElapsed = LocalNow() - m_oStartTime;
    if (nResult != 0)
    {
        // On failure, the error is appended to the last progress text.
        m_sMessage += gettext("\nError occured:\n");
        m_sMessage += GetErrorText(nResult);
    }
    else
    {
        // Success replaces the progress text with the elapsed time.
        m_sMessage = std::string(gnu::autosprintf(gettext("Data successful transferred (%s)"),
                                                  FormatSpan(oElapsed, SPAN_FORMAT_HMS_MS).c_str()));
    }
    // Finished only records the end time. The message stays in m_sMessage.
    Finished(m_sMessage.c_str());
}

std::string CUpdateTool::GetErrorText(int nCode) const
{
    // Codes from this update tool get their own texts here. All other codes go to the general
    // error table.
    switch (nCode)
    {
    case ERR_UPDATE_SHORTREAD:
        return gettext("Requested number of bytes could not be read.");
    case ERR_UPDATE_VERIFY:
        return gettext("Verify of written data failed.");
    case ERR_UPDATE_CANCELLED:
        return gettext("Operation cancelled.");
    case ERR_UPDATE_EMPTY:
        return gettext("The image holds no data; nothing was sent to the device.");
    case ERR_UPDATE_RANGE:
        return gettext("The image lies beyond the device's memory; nothing was sent to the device.");
    default:
        // The :: prefix calls the global function, not this member, which would otherwise call
        // itself.
        return ::GetErrorText(nCode);
    }
}
