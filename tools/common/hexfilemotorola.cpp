/*
 * Reads and writes Motorola S-record text, turning lines into bytes in a CByteMap and memory
 * blocks back into lines. Read hands each line through ReadLines to the virtual ParseLine, which
 * sorts records by the digit after 'S' and passes S1 to S3 data records to ParseDataRecord.
 * ParseDataRecord checks the length, count and checksum before StoreRecord keeps the bytes. Write
 * cuts every block into chunks of up to 16 bytes and picks the record type from each chunk's own
 * start address.
 */
#include "hexfilemotorola.h"

#include <libintl.h>

#include <algorithm>
#include <ostream>

namespace
{
// S1, S2 and S3 carry 2, 3 and 4 address bytes.
uint32_t ByteSum(uint32_t nValue) { return (nValue >> 24) + ((nValue >> 16) & 0xFF) + ((nValue >> 8) & 0xFF) + (nValue & 0xFF); }

// One's complement of the byte sum.
uint32_t RecordChecksum(uint32_t nSum) { return 0xFF - (nSum & 0xFF); }
} // namespace

CHexfileMotorola::CHexfileMotorola() : m_oTrace("CHexfileMotorola", nullptr, nullptr)
{
    m_nOpenMode = std::ios_base::openmode();
}

void CHexfileMotorola::SetName(const char* pszName) { m_oTrace.SetInstanceName(pszName, nullptr); }

CHexfileMotorola::~CHexfileMotorola() {}

bool CHexfileMotorola::Read(std::istream& oStream)
{
    // The lambda calls the virtual ParseLine, so a derived class's override sees every line.
    return ReadLines(oStream, m_oTrace,
                     [this](const std::string& sLine, CByteMap& oMap) { return ParseLine(sLine, oMap); });
}

bool CHexfileMotorola::ParseLine(const std::string& sLine, CByteMap& oMap)
{
    if (sLine.empty())
        return true;
    // Lines of white space only are still accepted; anything else not starting with 'S', including
    // comments and a lower-case 's', is a format error.
    if (sLine[0] != 'S' || sLine.size() < 8)
    {
        if (IsBlankLine(sLine))
            return true;
        return RejectLine(gettext("Invalid format in data line: "), sLine);
    }
    if (sLine[1] < '0' || sLine[1] > '9')
        return RejectLine(gettext("Invalid record type in data line: "), sLine);
    const int nType = sLine[1] - '0';
    // S1 to S3 carry data, S4 and S6 are refused, S5 only logs a warning, and S0 and S7 to S9 are
    // accepted and skipped.
    switch (nType)
    {
    case 1:
    case 2:
    case 3:
        return ParseDataRecord(sLine, nType, oMap);
    case 4:
    case 6:
        return RejectLine(gettext("Invalid record type in data line: "), sLine);
    case 5:
        ZYMTRACE(m_oTrace, TRACE_WARNING, "Not supported S-record format: " << sLine);
        return true;
    default:
        ZYMTRACE(m_oTrace, TRACE_DEBUG, "Ignored S-record format: " << sLine);
        return true;
    }
}

bool CHexfileMotorola::ParseDataRecord(const std::string& sLine, int nType, CByteMap& oMap)
{
    const uint32_t nCount = HexToUInt(sLine, 2, 2);
    // Two characters each for the type and the count, plus two per counted byte; for example,
    // count 0x13 needs 42 characters.
    if (sLine.size() < 2 * nCount + 4)
        return RejectLine(gettext("Invalid format in data line (line length): "), sLine);
    // The count covers the address, the data and the checksum byte.
    const uint32_t nAddressBytes = static_cast<uint32_t>(nType) + 1;
    // Refuses counts too small for the address and the checksum, such as 02 on an S1, so nData
    // cannot underflow and stays at most 252, within aData.
    if (nCount < nAddressBytes + 1)
        return RejectLine(gettext("Invalid format in data line: "), sLine);

    const uint32_t nAddress = HexToUInt(sLine, 4, 2 * nAddressBytes);
    const uint32_t nData = nCount - nAddressBytes - 1;
    unsigned char aData[255];
    const uint32_t nSum = nCount + ByteSum(nAddress) + DecodeBytes(sLine, 4 + 2 * nAddressBytes, nData, aData);
    // Example "S107001010111213A2": the sum is 07+00+10+10+11+12+13 = 0x5D, and 0xFF-0x5D = 0xA2.
    // The checksum's two digits start at 2*nCount+2 because the count includes that byte.
    if (RecordChecksum(nSum) != HexToUInt(sLine, 2 * nCount + 2, 2))
        return RejectLine(gettext("Invalid checksum in data line: "), sLine);
    return StoreRecord(oMap, nAddress, aData, nData);
}

bool CHexfileMotorola::Write(std::ostream& oStream)
{
    for (const auto& pBlock : m_oBlocks)
    {
        for (uint64_t nOffset = 0; nOffset < pBlock->m_nLength; nOffset += 16)
        {
            const uint32_t nAddress = static_cast<uint32_t>(pBlock->m_nAddress + nOffset);
            const uint32_t nLength = static_cast<uint32_t>(std::min<uint64_t>(16, pBlock->m_nLength - nOffset));
            WriteDataRecord(oStream, nAddress, pBlock->m_pData + nOffset, nLength);
        }
    }
    return true;
}

void CHexfileMotorola::WriteDataRecord(std::ostream& oStream, uint32_t nAddress, const unsigned char* pData,
                                       uint32_t nLength)
{
    // The type follows the chunk's start, not the block's: a 17-byte block at 0xFFF0 gives an S1
    // record and then an S2 record at 0x10000.
    const int nType = nAddress <= 0xFFFF ? 1 : nAddress <= 0xFFFFFF ? 2 : 3;
    // The address takes nType+1 bytes and the checksum one; 16 bytes on an S1 give 0x13.
    const uint32_t nCount = nLength + static_cast<uint32_t>(nType) + 2;
    // The longest line is an S3 with 16 bytes: 46 characters before the line end.
    char szLine[64];
    char* p = szLine;
    *p++ = 'S';
    *p++ = static_cast<char>('0' + nType);
    p = PutHex(p, nCount, 2);
    p = PutHex(p, nAddress, 2 * nType + 2);
    uint32_t nSum = nCount + ByteSum(nAddress);
    for (uint32_t i = 0; i < nLength; ++i)
    {
        p = PutHex(p, pData[i], 2);
        nSum += pData[i];
    }
    p = PutHex(p, RecordChecksum(nSum), 2);
    p = PutLineEnd(p);
    oStream.write(szLine, p - szLine);
}
