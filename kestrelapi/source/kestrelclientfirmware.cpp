/*
 * Implements the firmware-service client on top of Transact. Each operation traces, builds its
 * payload (page number, encoded EEPROM address, length or data), runs one request and picks fields
 * out of the confirmation's data. EEPROM calls check the range before anything is sent, and any
 * failure from the device or transport gets ERR_EEPROM_FLAG. The device information block is read
 * whole from EEPROM offset 0. Writing it re-encodes the record over the bytes just read and sends
 * the block back in 16-byte pieces, lowest offset first, stopping at the first failure.
 */
#include "kestrelclientfirmware.h"

#include <algorithm>
#include <cstring>

namespace
{
// With width 16, EncodeAddress keeps bits 0-15: offset 0x12345 goes out as 00 00 23 45.
const uint32_t EEPROM_ADDRESS_WIDTH = 16;
// One leading byte, then two 4-byte values at data offsets 1 and 5.
const size_t OPEN_REPLY_SIZE = 9;
// Bytes ahead of the page contents in a flash-read reply.
const size_t PAGE_REPLY_HEADER = 3;
const size_t EEPROM_INFO_HEADER = 3;
// Bytes per EEPROM write when the info block is stored; a 256-byte block takes 16 writes.
const int INFO_BLOCK_PIECE = 16;

// 0 stays 0, and anything else gets bit 8 set. A transport timeout 0x40000 becomes 0x40100, and
// device error byte 2 becomes 0x102. GetErrorText drops bits 8-15, so 0x102 still reads as
// ERR_EEPROM_ACCESS.
int WithEepromFlag(int nResult)
{
    return nResult != 0 ? nResult | ERR_EEPROM_FLAG : 0;
}

// Only the low 16 bits of an offset reach the device: a range beyond them
// would wrap onto low EEPROM, where the identity block lives. The reply to a
// read, and a write with its address, must also fit one telegram.
bool IsEepromRangeValid(int nOffset, int64_t nLength, size_t nMaxLength)
{
    // The sum is taken in 64 bits. Offset 0xFFF0 with length 16 ends exactly at 0x10000 and
    // passes; length 17 fails.
    return nOffset >= 0 && nLength >= 0 && static_cast<uint64_t>(nLength) <= nMaxLength &&
           nOffset + nLength <= static_cast<int64_t>(EEPROM_ADDRESS_LIMIT);
}
}

std::string EncodeAddress(uint32_t nAddress, uint32_t nWidth)
{
    // For width 16 this gives 16 bits and mask 0xFFFF. Any count of 32 or more takes the full mask
    // instead of shifting by 32, which is undefined for a 32-bit value.
    const uint32_t nBits = (nWidth & 0xFF) + ((nWidth >> 8) & 3);
    const uint32_t nMask = nBits >= 32 ? 0xFFFFFFFFu : (1u << nBits) - 1;
    const uint32_t nMasked = nAddress & nMask;
    const char aBytes[4] = {static_cast<char>(nMasked >> 24), static_cast<char>(nMasked >> 16),
                            static_cast<char>(nMasked >> 8), static_cast<char>(nMasked)};
    return std::string(aBytes, 4);
}

// Port index 0 selects the firmware service and its default TCP port.
CKestrelClientFirmware::CKestrelClientFirmware(int nTimeout)
    : CKestrelClient(0, nTimeout), m_oFirmwareTrace("CKestrelClientFirmware", "", nullptr)
{
}

CKestrelClientFirmware::~CKestrelClientFirmware()
{
    // The connection's threads call virtual hooks of this object: stop them
    // before the object starts to come apart.
    StopConnection();
}

void CKestrelClientFirmware::SetName(const char* pszName)
{
    // Names the firmware trace first, then lets the base class name its own trace.
    m_oFirmwareTrace.SetInstanceName(pszName, nullptr);
    CKestrelClient::SetName(pszName);
}

int CKestrelClientFirmware::FirmOpen(uint32_t& nFirst, uint32_t& nSecond)
{
    ZYMTRACE(m_oFirmwareTrace, TRACE_INFO, "OP_FIRM_OPEN_REQ requested to " << m_oTCPIPConnection.GetAddress());
    std::unique_ptr<CDeviceTelegram> pConfirmation;
    // Transact hands the confirmation over only when the request itself succeeded. So a null
    // pConfirmation means a transport or request error, and nResult carries it.
    const int nResult = Transact(OP_FIRM_OPEN_REQ, std::string(), &pConfirmation);
    // No data at all leaves nFirst and nSecond untouched and returns the device's code.
    if (!pConfirmation || pConfirmation->GetData().empty())
        return nResult;
    const std::string& sData = pConfirmation->GetData();
    // 1 to 8 data bytes cannot hold both values.
    if (sData.size() < OPEN_REPLY_SIZE)
        return -1;
    FromBytes(sData.data() + 1, nFirst);
    FromBytes(sData.data() + 5, nSecond);
    return nResult;
}

int CKestrelClientFirmware::FirmKey()
{
    ZYMTRACE(m_oFirmwareTrace, TRACE_DEBUG, "OP_FIRM_KEY_REQ requested to " << m_oTCPIPConnection.GetAddress());
    return Transact(OP_FIRM_KEY_REQ, std::string(), nullptr);
}

int CKestrelClientFirmware::FirmReset()
{
    ZYMTRACE(m_oFirmwareTrace, TRACE_INFO, "OP_FIRM_RESET_REQ requested to " << m_oTCPIPConnection.GetAddress());
    return Transact(OP_FIRM_RESET_REQ, std::string(), nullptr);
}

int CKestrelClientFirmware::FirmFlashClear()
{
    ZYMTRACE(m_oFirmwareTrace, TRACE_DEBUG,
             "OP_FIRM_FLASH_CLEAR_REQ requested to " << m_oTCPIPConnection.GetAddress());
    return Transact(OP_FIRM_FLASH_CLEAR_REQ, std::string(), nullptr);
}

int CKestrelClientFirmware::FirmFlashWrite(uint16_t nPage, const char* pPage)
{
    if (!pPage)
        return ERR_INVALID_PARAMETER;
    ZYMTRACE(m_oFirmwareTrace, TRACE_DEBUG,
             "OP_FIRM_FLASH_WRITE_REQ requested to " << m_oTCPIPConnection.GetAddress() << ",block=0x" << std::hex
                                                     << nPage);
    // Always copies FIRMWARE_PAGE_SIZE bytes from pPage, so the caller's buffer must hold a whole
    // page.
    return Transact(OP_FIRM_FLASH_WRITE_REQ, ToBytes(nPage) + std::string(pPage, FIRMWARE_PAGE_SIZE), nullptr);
}

int CKestrelClientFirmware::FirmFlashRead(uint16_t nPage, char* pBuffer, int& nCount)
{
    // Cleared first, so every early return reports no bytes.
    nCount = 0;
    if (!pBuffer)
        return ERR_INVALID_PARAMETER;
    ZYMTRACE(m_oFirmwareTrace, TRACE_DEBUG,
             "OP_FIRM_FLASH_READ_REQ requested to " << m_oTCPIPConnection.GetAddress() << ",Block=0x" << std::hex
                                                    << nPage);
    std::unique_ptr<CDeviceTelegram> pConfirmation;
    const int nResult = Transact(OP_FIRM_FLASH_READ_REQ, ToBytes(nPage), &pConfirmation);
    if (!pConfirmation || pConfirmation->GetData().size() < PAGE_REPLY_HEADER)
        return nResult;
    const std::string& sData = pConfirmation->GetData();
    // Capped at one page: 2051 data bytes copy 2048, and 100 bytes copy 97.
    nCount = static_cast<int>(std::min<size_t>(sData.size() - PAGE_REPLY_HEADER, FIRMWARE_PAGE_SIZE));
    memcpy(pBuffer, sData.data() + PAGE_REPLY_HEADER, nCount);
    return nResult;
}

int CKestrelClientFirmware::FirmEepromInfo(uint32_t& nValue)
{
    nValue = 0;
    ZYMTRACE(m_oFirmwareTrace, TRACE_DEBUG,
             "OP_FIRM_EEPROM_INFO_REQ requested to " << m_oTCPIPConnection.GetAddress());
    std::unique_ptr<CDeviceTelegram> pConfirmation;
    const int nResult = Transact(OP_FIRM_EEPROM_INFO_REQ, std::string(), &pConfirmation);
    if (!pConfirmation)
        return nResult;
    const std::string& sData = pConfirmation->GetData();
    // Data bytes 3 to 6 fill nValue lowest byte first, so 01 02 03 04 gives 0x04030201. A shorter
    // reply leaves the missing high bytes 0.
    for (size_t i = EEPROM_INFO_HEADER; i < sData.size() && i < EEPROM_INFO_HEADER + 4; ++i)
    {
        const int nShift = 8 * static_cast<int>(i - EEPROM_INFO_HEADER);
        nValue = (nValue & ~(0xFFu << nShift)) | (static_cast<uint32_t>(static_cast<uint8_t>(sData[i])) << nShift);
    }
    return nResult;
}

int CKestrelClientFirmware::FirmEepromRead(int nOffset, char* pBuffer, unsigned int nLength, int& nCount)
{
    // The limit is one below the telegram maximum because the reply puts one byte ahead of the
    // data.
    if (!pBuffer || !IsEepromRangeValid(nOffset, nLength, DEVICE_TELEGRAM_MAX_DATA - 1))
        return ERR_INVALID_PARAMETER;
    ZYMTRACE(m_oFirmwareTrace, TRACE_DEBUG,
             "OP_FIRM_EEPROM_READ_REQ requested to " << m_oTCPIPConnection.GetAddress() << ",Offset=" << nOffset);
    const std::string sPayload =
        EncodeAddress(static_cast<uint32_t>(nOffset), EEPROM_ADDRESS_WIDTH) + ToBytes(static_cast<uint16_t>(nLength));
    std::unique_ptr<CDeviceTelegram> pConfirmation;
    const int nResult = Transact(OP_FIRM_EEPROM_READ_REQ, sPayload, &pConfirmation);
    // nCount is set only when a confirmation came. On a refused range or a transport failure it
    // keeps the caller's value.
    if (pConfirmation)
    {
        const std::string& sData = pConfirmation->GetData();
        // The reply's first byte is skipped and the copy is capped at nLength: 101 data bytes for
        // a 256-byte request give nCount 100.
        nCount = sData.empty() ? 0 : static_cast<int>(std::min<size_t>(sData.size() - 1, nLength));
        if (nCount > 0)
            memcpy(pBuffer, sData.data() + 1, nCount);
    }
    return WithEepromFlag(nResult);
}

int CKestrelClientFirmware::FirmEepromWrite(int nOffset, const char* pData, int nLength)
{
    // Four address bytes precede the data, hence the lower limit. A zero length with null data
    // sends just the address.
    if ((!pData && nLength > 0) || !IsEepromRangeValid(nOffset, nLength, DEVICE_TELEGRAM_MAX_DATA - 4))
        return ERR_INVALID_PARAMETER;
    ZYMTRACE(m_oFirmwareTrace, TRACE_DEBUG,
             "OP_FIRM_EEPROM_WRITE_REQ requested to " << m_oTCPIPConnection.GetAddress() << ",Offset=" << nOffset);
    std::string sPayload = EncodeAddress(static_cast<uint32_t>(nOffset), EEPROM_ADDRESS_WIDTH);
    if (nLength > 0)
        sPayload.append(pData, nLength);
    return WithEepromFlag(Transact(OP_FIRM_EEPROM_WRITE_REQ, sPayload, nullptr));
}

int CKestrelClientFirmware::ReadInfoBlock(std::string& sBlock)
{
    sBlock.assign(DEVICE_INFO_BLOCK_SIZE, '\0');
    int nCount = 0;
    // The whole block is read in one request from offset 0. A failure already carries
    // ERR_EEPROM_FLAG from FirmEepromRead.
    const int nResult = FirmEepromRead(0, &sBlock[0], DEVICE_INFO_BLOCK_SIZE, nCount);
    if (nResult != 0)
        return nResult;
    // A short block would be taken for the device's identity.
    if (nCount != static_cast<int>(DEVICE_INFO_BLOCK_SIZE))
        return ERR_TELEGRAM_CONFIRMATION_INVALID | ERR_EEPROM_FLAG;
    return 0;
}

int CKestrelClientFirmware::ReadDeviceInfo(CDeviceInfo& oInfo)
{
    // Reset first, so on failure the caller sees the defaults instead of stale fields.
    oInfo = CDeviceInfo{};
    std::string sBlock;
    const int nResult = ReadInfoBlock(sBlock);
    if (nResult == 0)
        DecodeDeviceInfo(sBlock.data(), oInfo);
    return nResult;
}

int CKestrelClientFirmware::WriteDeviceInfo(CDeviceInfo& oInfo)
{
    std::string sBlock;
    // Reads the current block first, so bytes outside the record's fields are written back as they
    // were.
    int nResult = ReadInfoBlock(sBlock);
    if (nResult != 0)
        return nResult;
    // EncodeDeviceInfo may change oInfo too; the tests see its layout set to 2.
    EncodeDeviceInfo(oInfo, &sBlock[0]);
    // Offsets 0, 16, ..., 240. Pieces written before a failure stay written, and no later piece is
    // sent.
    for (int nOffset = 0; nOffset < static_cast<int>(DEVICE_INFO_BLOCK_SIZE) && nResult == 0;
         nOffset += INFO_BLOCK_PIECE)
        nResult = FirmEepromWrite(nOffset, sBlock.data() + nOffset, INFO_BLOCK_PIECE);
    return nResult;
}
