/*
 * Reads and writes the Intel HEX text format on top of CHexfile. Read passes ParseLine to
 * ReadLines with one extended address, starting at 0 for each read, that segment (type 2) and
 * linear (type 4) records set and that later data records add to their 16-bit offset. Write splits
 * each block into records of up to 16 bytes, puts a linear address record before a record whose
 * upper 16 address bits differ from the last ones written, and closes with the end record. Both
 * directions use the same byte-sum checksum.
 */
#include "hexfileintel.h"

#include <libintl.h>

#include <algorithm>
#include <ostream>

namespace
{
enum
{
    RECORD_DATA = 0,
    RECORD_END = 1,
    RECORD_SEGMENT_ADDRESS = 2,
    RECORD_LINEAR_ADDRESS = 4
};

// Two's complement of the byte sum.
uint32_t RecordChecksum(uint32_t nSum) { return (0x100 - (nSum & 0xFF)) & 0xFF; }
} // namespace

CHexfileIntel::CHexfileIntel() : m_oTrace("CHexfileIntel", nullptr, nullptr)
{
    // An empty open mode drops std::ios::binary, so files open in text mode and lines are read in
    // text mode.
    m_nOpenMode = std::ios_base::openmode();
}

void CHexfileIntel::SetName(const char* pszName) { m_oTrace.SetInstanceName(pszName, nullptr); }

CHexfileIntel::~CHexfileIntel() {}

bool CHexfileIntel::Read(std::istream& oStream)
{
    uint32_t nExtendedAddress = 0;
    return ReadLines(oStream, m_oTrace, [this, &nExtendedAddress](const std::string& sLine, CByteMap& oMap) {
        return ParseLine(sLine, oMap, &nExtendedAddress);
    });
}

bool CHexfileIntel::ParseLine(const std::string& sLine, CByteMap& oMap, uint32_t* pExtendedAddress)
{
    if (sLine.empty() || sLine[0] == ';')
        return true;
    // 11 characters is the shortest record: colon, count, offset, type and checksum with no data.
    if (sLine[0] == ':' && sLine.size() >= 11)
        return ParseRecord(sLine, oMap, pExtendedAddress);
    if (IsBlankLine(sLine))
        return true;
    return RejectLine(gettext("Invalid format in data line: "), sLine);
}

bool CHexfileIntel::ParseRecord(const std::string& sLine, CByteMap& oMap, uint32_t* pExtendedAddress)
{
    const uint32_t nType = HexToUInt(sLine, 7, 2);
    const uint32_t nCount = HexToUInt(sLine, 1, 2);
    // The line must also hold the data digits: count 0x10 needs 32 + 11 = 43 characters;
    // characters beyond them are ignored.
    if (sLine.size() < 2 * nCount + 11)
        return RejectLine(gettext("Invalid format in data line: "), sLine);
    if (nType != RECORD_DATA && nType != RECORD_END && nType != RECORD_SEGMENT_ADDRESS &&
        nType != RECORD_LINEAR_ADDRESS)
        return RejectLine(gettext("Invalid record type in data line: "), sLine);
    // An address record holds exactly its two value bytes.
    if ((nType == RECORD_SEGMENT_ADDRESS || nType == RECORD_LINEAR_ADDRESS) && nCount != 2)
        return RejectLine(gettext("Invalid format in data line: "), sLine);

    const uint32_t nOffset = HexToUInt(sLine, 3, 4);
    // Two count digits allow at most 255 bytes, so the buffer always fits.
    unsigned char aData[255];
    // The checksum covers count, both offset bytes, type and data; ":00000001FF" sums to 1, and
    // 0x100 - 1 = 0xFF.
    uint32_t nSum = nCount + (nOffset >> 8) + (nOffset & 0xFF) + nType;
    nSum += DecodeBytes(sLine, 9, nCount, aData);
    if (RecordChecksum(nSum) != HexToUInt(sLine, 9 + 2 * nCount, 2))
        return RejectLine(gettext("Invalid checksum in data line: "), sLine);

    // The value 0x0001 gives the base 0x10 in a segment record and 0x10000 in a linear one.
    if (nType == RECORD_SEGMENT_ADDRESS)
        *pExtendedAddress = (uint32_t(aData[0]) << 8 | aData[1]) << 4;
    else if (nType == RECORD_LINEAR_ADDRESS)
        *pExtendedAddress = (uint32_t(aData[0]) << 8 | aData[1]) << 16;
    // An end record is accepted without ending the read; later lines are still parsed.
    if (nType != RECORD_DATA)
        return true;
    // Added in 64 bits, so StoreRecord sees a start above 4 GiB rather than a wrapped one.
    return StoreRecord(oMap, uint64_t(nOffset) + *pExtendedAddress, aData, nCount);
}

bool CHexfileIntel::Write(std::ostream& oStream)
{
    // Starts at 0, so blocks below 64 KiB get no address record.
    uint32_t nUpperWritten = 0;
    for (const auto& pBlock : m_oBlocks)
    {
        // A 64-bit offset keeps nOffset += 16 from wrapping for lengths near 4 GiB.
        for (uint64_t nOffset = 0; nOffset < pBlock->m_nLength; nOffset += 16)
        {
            const uint32_t nAddress = static_cast<uint32_t>(pBlock->m_nAddress + nOffset);
            if ((nAddress & 0xFFFF0000) != nUpperWritten)
            {
                nUpperWritten = nAddress & 0xFFFF0000;
                WriteLinearAddressRecord(oStream, nUpperWritten >> 16);
            }
            const uint32_t nCount = static_cast<uint32_t>(std::min<uint64_t>(16, pBlock->m_nLength - nOffset));
            WriteDataRecord(oStream, nAddress & 0xFFFF, pBlock->m_pData + nOffset, nCount);
        }
    }
    oStream << ":00000001FF";
    WriteLineEnd(oStream);
    return true;
}

void CHexfileIntel::WriteLinearAddressRecord(std::ostream& oStream, uint32_t nValue)
{
    // Example: value 1 gives ":020000040001F9", the checksum being 0x100 - (2 + 4 + 1).
    char szLine[32] = ":02000004";
    char* p = PutHex(szLine + 9, nValue, 4);
    p = PutHex(p, RecordChecksum(2 + 4 + (nValue >> 8) + (nValue & 0xFF)), 2);
    p = PutLineEnd(p);
    oStream.write(szLine, p - szLine);
}

void CHexfileIntel::WriteDataRecord(std::ostream& oStream, uint32_t nOffset, const unsigned char* pData,
                                    uint32_t nCount)
{
    // At most 45 chars: colon, 8 header digits, 32 data digits, 2 checksum digits and CR LF.
    char szLine[64];
    char* p = szLine;
    *p++ = ':';
    p = PutHex(p, nCount, 2);
    p = PutHex(p, nOffset, 4);
    p = PutHex(p, RECORD_DATA, 2);
    // The type is 0 here, so it adds nothing to the sum.
    uint32_t nSum = nCount + (nOffset >> 8) + (nOffset & 0xFF);
    for (uint32_t i = 0; i < nCount; ++i)
    {
        p = PutHex(p, pData[i], 2);
        nSum += pData[i];
    }
    p = PutHex(p, RecordChecksum(nSum), 2);
    p = PutLineEnd(p);
    oStream.write(szLine, p - szLine);
}
