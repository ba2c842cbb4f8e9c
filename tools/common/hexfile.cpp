/*
 * Holds a firmware image as a list of owned memory blocks plus a highest address, and supplies the
 * shared machinery of the format classes. Load opens the file and calls the virtual Read, and Save
 * lets CZymFile::Replace stream the virtual Write. A format's Read hands its line parser to
 * ReadLines, and parsed records go through StoreRecord into a CByteMap that becomes one block only
 * after every line was accepted. Errors travel in m_sErrorText, set by RejectLine or ReadError and
 * prefixed with the file name by Load and Save. The info and hex dump texts only read the blocks.
 */
#include "hexfile.h"

#include <libintl.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/textline.h"
#include "zymfile.h"
#include "zymstring.h"

namespace
{

// "File " + name + tail; the caller translates the tail.
std::string FileText(const char* pszFileName, const char* pszTail)
{
    return std::string(gettext("File ")) + pszFileName + pszTail;
}

} // namespace

int HexToInt(const char* pszText, int nPosition, int nCount)
{
    if (!pszText || nPosition < 0 || nCount <= 0)
        return 0;
    // Never read past the text's end, wherever the caller points.
    size_t nPos = static_cast<size_t>(nPosition);
    // strnlen stops at nPos, so a result below nPos means the text ends before the position; for
    // example "12" at position 5 gives 2 and the value 0.
    if (::strnlen(pszText, nPos) < nPos)
        return 0;
    const char* pszDigits = pszText + nPos;
    size_t nAvailable = ::strnlen(pszDigits, static_cast<size_t>(nCount));
    // Unsigned, so eight digits wrap into 32 bits instead of overflowing.
    uint32_t nValue = 0;
    // Digits past the text's end count as 0 but still shift the value: "1A" read with nCount 4
    // gives 0x1A00.
    for (size_t i = 0; i < static_cast<size_t>(nCount); ++i)
        nValue = nValue * 16 + (i < nAvailable ? HexDigitValue(static_cast<unsigned char>(pszDigits[i])) : 0);
    return static_cast<int>(nValue);
}

// ---------------------------------------------------------------------------
// CMemoryBlock

CMemoryBlock::CMemoryBlock() : m_nAddress(0), m_nLength(0), m_pData(nullptr) {}

CMemoryBlock::CMemoryBlock(uint32_t nAddress, const void* pData, uint32_t nLength)
    : m_nAddress(nAddress), m_nLength(nLength), m_pData(new unsigned char[nLength])
{
    // A null source gives a zeroed block, which ToBlocks then fills with 0xFF.
    if (pData)
        std::memcpy(m_pData, pData, nLength);
    else
        std::memset(m_pData, 0, nLength);
}

CMemoryBlock::~CMemoryBlock() { delete[] m_pData; }

bool CMemoryBlock::operator==(const CMemoryBlock& oOther) const
{
    if (m_nLength != oOther.m_nLength)
        return false;
    // Two empty blocks are equal without touching their data pointers, which may be null after the
    // default constructor.
    return m_nLength == 0 || std::memcmp(m_pData, oOther.m_pData, m_nLength) == 0;
}

// ---------------------------------------------------------------------------
// CByteMap

CByteMap::CByteMap() : m_pLastPage(nullptr), m_nLastBase(0) {}

CByteMap::CPage* CByteMap::FindPage(uint32_t nBase)
{
    // operator[] inserts an empty pointer for a new base, so each page is created once and found
    // by later calls.
    std::unique_ptr<CPage>& pPage = m_oPages[nBase];
    if (!pPage)
        pPage.reset(new CPage());
    // Remembering the page lets SetByte skip the map lookup while the following bytes stay in this
    // page.
    m_pLastPage = pPage.get();
    m_nLastBase = nBase;
    return m_pLastPage;
}

void CByteMap::ToBlocks(CMemoryBlockList& oBlocks) const
{
    oBlocks.clear();
    // No stored byte means no block, so the list is left empty.
    if (m_oPages.empty())
        return;
    // Every page holds at least one defined cell. The readers keep the
    // addresses within 1 MiB, so the length fits 32 bits.
    const auto& oLast = *m_oPages.rbegin();
    // Scans down from the top cell of the highest page to its last defined byte.
    uint32_t nTop = PAGE_SIZE - 1;
    while (!oLast.second->m_oDefined[nTop])
        --nTop;
    // Example: bytes at 0x10 and 0x2005 give pages 0x0000 and 0x2000, nTop 5 and a length of
    // 0x2006; the missing page at 0x1000 stays all 0xFF.
    uint32_t nLength = oLast.first + nTop + 1;
    std::unique_ptr<CMemoryBlock> pBlock(new CMemoryBlock(0, nullptr, nLength));
    std::memset(pBlock->m_pData, 0xFF, nLength);
    for (const auto& oPage : m_oPages)
    {
        // Only the highest page can reach past nLength, so this limits it to its defined part (6
        // cells in the example above).
        uint32_t nCells = std::min(PAGE_SIZE, nLength - oPage.first);
        unsigned char* pDest = pBlock->m_pData + oPage.first;
        const CPage& oCells = *oPage.second;
        // A fully defined page is copied at once; otherwise only defined cells overwrite the 0xFF
        // fill.
        if (oCells.m_oDefined.all())
        {
            std::memcpy(pDest, oCells.m_aValues, nCells);
            continue;
        }
        for (uint32_t i = 0; i < nCells; ++i)
            if (oCells.m_oDefined[i])
                pDest[i] = oCells.m_aValues[i];
    }
    oBlocks.push_back(std::move(pBlock));
}

void CByteMap::Clear()
{
    m_oPages.clear();
    // The remembered page would point into freed memory once the pages go, so it is reset with
    // them.
    m_pLastPage = nullptr;
    m_nLastBase = 0;
}

// ---------------------------------------------------------------------------
// CHexfile

CHexfile::CHexfile()
    : m_oTrace("CHexfile", nullptr, nullptr), m_nMaxAddress(0), m_nOpenMode(std::ios::binary)
{
}

void CHexfile::SetName(const char* pszName) { m_oTrace.SetInstanceName(pszName, nullptr); }

CHexfile::~CHexfile() { Clear(); }

// The base class knows no format: reading and writing fail until a derived class overrides them.
bool CHexfile::Write(std::ostream&) { return false; }

bool CHexfile::Read(std::istream&) { return false; }

bool CHexfile::Load(const char* pszFileName)
{
    // Cleared first so a message left by an earlier call never shows for this one.
    m_sErrorText.clear();
    if (!pszFileName)
        return false;
    m_sFileName = pszFileName;
    // Binary unless a format cleared the mode; ReadAllLines derives text mode from the same flag.
    std::ifstream oFile(pszFileName, std::ios::in | m_nOpenMode);
    if (!oFile.is_open())
    {
        m_sErrorText = FileText(pszFileName, gettext(" could not be opened."));
        ZYMTRACE(m_oTrace, TRACE_ERROR, m_sErrorText);
        return false;
    }
    bool bRead = Read(oFile);
    oFile.close();
    if (bRead)
        return true;
    // The trace gets the reader's own text before it is prefixed with the file name for the user.
    ZYMTRACE(m_oTrace, TRACE_ERROR, m_sErrorText);
    m_sErrorText = FileText(pszFileName, gettext(" could not be loaded.\n\n")) + m_sErrorText;
    return false;
}

bool CHexfile::Save(const char* pszFileName)
{
    m_sErrorText.clear();
    if (!pszFileName)
        return false;
    // The old file is replaced only by a new one that was written whole.
    uint32_t nError = 0;
    // nError, when set, is handed to strerror below, so it is read as an errno-style code.
    const int nResult =
        CZymFile::Replace(pszFileName, [this](std::ostream& oStream) { return Write(oStream); }, nError);
    if (nResult == ZYMFILE_NOT_CREATED)
    {
        m_sErrorText = FileText(pszFileName, gettext(" could not be opened.\n\n"));
        ZYMTRACE(m_oTrace, TRACE_ERROR, m_sErrorText);
        return false;
    }
    if (nResult != ZYMFILE_REPLACED)
    {
        // A system failure; otherwise Write left its own text.
        if (nError != 0)
            m_sErrorText = std::strerror(static_cast<int>(nError));
        ZYMTRACE(m_oTrace, TRACE_ERROR, m_sErrorText);
        m_sErrorText = FileText(pszFileName, gettext(" could not be saved.\n\n")) + m_sErrorText;
        return false;
    }
    // The name is taken over only after a successful save, so a failed save keeps the old name.
    m_sFileName = pszFileName;
    return true;
}

bool CHexfile::ReadLines(std::istream& oStream, CZymTrace& oTrace, const CLineParser& fnParseLine)
{
    // StoreRecord raises m_nMaxAddress while lines are parsed, so the old value is kept to undo
    // that on failure.
    uint32_t nOldMaxAddress = m_nMaxAddress;
    // A local map, so a failing read leaves the current blocks untouched.
    CByteMap oMap;
    if (!ReadAllLines(oStream, oTrace, fnParseLine, oMap))
    {
        m_nMaxAddress = nOldMaxAddress;
        return false;
    }
    ZYMTRACE(oTrace, TRACE_DEBUG3, "reading input lines completed.");
    // ToBlocks clears the list first, so the image now holds exactly what this read stored, or
    // nothing when every line was a comment or blank.
    oMap.ToBlocks(m_oBlocks);
    ZYMTRACE(oTrace, TRACE_DEBUG3, "input lines converted to internal data structure.");
    oMap.Clear();
    ZYMTRACE(oTrace, TRACE_DEBUG3, "internal byte map is destructed.");
    return true;
}

bool CHexfile::ReadAllLines(std::istream& oStream, CZymTrace& oTrace, const CLineParser& fnParseLine,
                            CByteMap& oMap)
{
    // Formats that clear std::ios::binary, as CHexfileIntel does, have ReadTextLine read in text
    // mode.
    const bool bTextMode = !(m_nOpenMode & std::ios::binary);
    std::string sLine;
    // An input without a single line fails: a device error sets the read error text, otherwise
    // only a warning is traced.
    if (!ReadTextLine(oStream, sLine, bTextMode))
    {
        if (oStream.bad())
            return ReadError();
        ZYMTRACE(oTrace, TRACE_WARNING, "Eingabe " << m_sFileName << " enth\xE4" "lt keine Daten.");
        return false;
    }
    ZYMTRACE(oTrace, TRACE_INFO, "Datei " << m_sFileName << " wird geladen. ");
    ZYMTRACE(oTrace, TRACE_DEBUG3, "start reading input lines.");
    do
    {
        // The first rejected line ends the read; the parser has already set the error text.
        if (!fnParseLine(sLine, oMap))
            return false;
    } while (ReadTextLine(oStream, sLine, bTextMode));
    // A failing device ends the stream too, but is no end of file.
    if (oStream.bad())
        return ReadError();
    return true;
}

bool CHexfile::ReadError()
{
    m_sErrorText = gettext("Error while reading the file.");
    return false;
}

bool CHexfile::IsBlankLine(const std::string& sLine)
{
    // A NUL would end the text for Trim and hide what follows it.
    return sLine.find('\0') == std::string::npos && Trim(sLine).empty();
}

void CHexfile::WriteLineEnd(std::ostream& oStream)
{
    // Two chars are enough, since PutLineEnd writes exactly CR and LF and no terminator.
    char szEnd[2];
    oStream.write(szEnd, PutLineEnd(szEnd) - szEnd);
}

char* CHexfile::PutLineEnd(char* pszText)
{
    *pszText++ = '\r';
    *pszText++ = '\n';
    return pszText;
}

char* CHexfile::PutHex(char* pszText, uint32_t nValue, int nDigits)
{
    static const char s_aDigits[] = "0123456789ABCDEF";
    // Shifts run from the top digit down: 4 digits of 0x1234 use shifts 12, 8, 4 and 0; digits of
    // nValue above nDigits are dropped.
    for (int nShift = 4 * (nDigits - 1); nShift >= 0; nShift -= 4)
        *pszText++ = s_aDigits[(nValue >> nShift) & 0xF];
    return pszText;
}

void CHexfile::RaiseMaxAddress(uint32_t nAddress)
{
    // Only ever raises; apart from ReadLines restoring its saved value, nothing here lowers it.
    if (nAddress > m_nMaxAddress)
        m_nMaxAddress = nAddress;
}

bool CHexfile::RejectLine(const char* pszText, const std::string& sLine)
{
    m_sErrorText = std::string(pszText) + sLine;
    return false;
}

uint32_t CHexfile::DecodeBytes(const std::string& sLine, size_t nPosition, uint32_t nCount, unsigned char* pData)
{
    uint32_t nSum = 0;
    for (uint32_t i = 0; i < nCount; ++i)
    {
        // Byte i is taken from the two digits at nPosition + 2i.
        pData[i] = HexByteAt(sLine.data() + nPosition + 2 * i);
        // The sum runs in 32 bits; the Intel reader keeps only its low byte.
        nSum += pData[i];
    }
    return nSum;
}

bool CHexfile::StoreRecord(CByteMap& oMap, uint64_t nStart, const unsigned char* pData, uint32_t nCount)
{
    // An empty record stores nothing and leaves the highest address as it is.
    if (nCount == 0)
        return true;
    // The record's own last byte decides, counted without 32-bit wrap.
    if (nStart + nCount - 1 > HEXFILE_MAX_DATA_ADDRESS)
        return RejectLine(gettext("Data addresses above 1 mega byte are not supported. "), std::string());
    for (uint32_t i = 0; i < nCount; ++i)
        oMap.SetByte(static_cast<uint32_t>(nStart + i), pData[i]);
    RaiseMaxAddress(static_cast<uint32_t>(nStart + nCount - 1));
    return true;
}

// Only the blocks go; the highest address keeps its value, which GetDumpEnd limits to where data
// lies.
void CHexfile::Clear() { m_oBlocks.clear(); }

void CHexfile::AddBlock(uint32_t nAddress, const void* pData, uint32_t nLength)
{
    if (nLength > 0)
        AddBlock(new CMemoryBlock(nAddress, pData, nLength));
}

void CHexfile::AddBlock(CMemoryBlock* pBlock)
{
    // Ownership is taken first, so an empty block is deleted on return.
    std::unique_ptr<CMemoryBlock> pOwned(pBlock);
    if (!pOwned || pOwned->m_nLength == 0)
        return;
    // BlockEnd clamps, so a block reaching past 4 GiB raises the address to 0xFFFFFFFF.
    RaiseMaxAddress(BlockEnd(*pOwned));
    m_oBlocks.push_back(std::move(pOwned));
}

int CHexfile::GetTotalSize() const
{
    // Lengths are summed as stored, so overlapping blocks count their shared bytes twice.
    uint32_t nTotal = 0;
    for (const auto& pBlock : m_oBlocks)
        nTotal += pBlock->m_nLength;
    return static_cast<int>(nTotal);
}

std::string CHexfile::GetInfo() const
{
    std::string sInfo;
    sInfo += std::string(gettext("Filename    : ")) + ExtractFileName(m_sFileName.c_str()) + "\n";
    sInfo += std::string(gettext("Fileformat  : ")) + "\n";
    sInfo += std::string(gettext("Total size   : ")) + ToHexString<int>(GetTotalSize(), 8) + "\n";
    sInfo += std::string(gettext("Max. address : ")) + ToHexString<unsigned int>(m_nMaxAddress, 8) + "\n";
    sInfo += std::string(gettext("Memory blocks: ")) + std::to_string(m_oBlocks.size()) + "\n\n";
    int nNumber = 0;
    for (const auto& pBlock : m_oBlocks)
    {
        // The end shown is start + length - 1 in 32 bits, the block's last byte.
        sInfo += std::string(gettext("Block  ")) + std::to_string(++nNumber) + ": " +
                 ToHexString<unsigned int>(pBlock->m_nAddress, 8) + " - " +
                 ToHexString<unsigned int>(pBlock->m_nAddress + pBlock->m_nLength - 1, 8) + "\n";
    }
    return sInfo;
}

uint32_t CHexfile::GetDumpEnd() const
{
    // Only as far as data lies, so a stale highest address costs nothing.
    uint32_t nDataEnd = 0;
    for (const auto& pBlock : m_oBlocks)
        if (pBlock->m_nLength > 0)
            nDataEnd = std::max(nDataEnd, BlockEnd(*pBlock));
    // Example: blocks ending at 0x1FF with a highest address of 0x3FF dump up to 0x1FF; an empty
    // list gives 0, so one line with cell 0 shown as undefined.
    return std::min(nDataEnd, m_nMaxAddress);
}

void CHexfile::GetHexDump(std::string& sText) const
{
    const uint32_t nEnd = GetDumpEnd();
    // Cells run through nEnd inclusive; 64 bits keep nEnd + 1 from wrapping at 0xFFFFFFFF.
    const uint64_t nCells = uint64_t(nEnd) + 1;
    // A cell holds its byte, or -1 where no block defines one; later blocks win.
    std::vector<int16_t> oCells(nCells, -1);
    for (const auto& pBlock : m_oBlocks)
    {
        uint64_t nStart = pBlock->m_nAddress;
        for (uint64_t i = 0; i < pBlock->m_nLength && nStart + i < nCells; ++i)
            oCells[nStart + i] = pBlock->m_pData[i];
    }
    sText.clear();
    // About 80 characters for each line of 16 cells.
    sText.reserve(size_t(nEnd / 16) * 80);
    // One line per 16 cells, the last possibly partial: nEnd 0x1F gives 32 cells and 2 lines.
    for (uint64_t nLine = 0; nLine * 16 < nCells; ++nLine)
    {
        if (nLine > 0)
            sText += '\n';
        AppendDumpLine(sText, oCells, nLine * 16);
    }
}

void CHexfile::AppendDumpLine(std::string& sText, const std::vector<int16_t>& oCells, uint64_t nAddress)
{
    // A line is 8 address digits, a space, 16 cells of 3 chars, an extra space after the eighth
    // cell and 16 text chars: 74 of the 80.
    char szLine[80];
    char* p = PutHex(szLine, static_cast<uint32_t>(nAddress), 8);
    *p++ = ' ';
    for (uint64_t i = 0; i < 16; ++i)
    {
        if (i == 8)
            *p++ = ' ';
        uint64_t nCell = nAddress + i;
        // Defined cells show their byte, undefined cells inside the dump "--", and positions past
        // its end stay blank so the columns line up.
        if (nCell < oCells.size() && oCells[nCell] >= 0)
            p = PutHex(p, static_cast<uint32_t>(oCells[nCell]), 2);
        else
        {
            *p++ = nCell < oCells.size() ? '-' : ' ';
            *p++ = nCell < oCells.size() ? '-' : ' ';
        }
        *p++ = ' ';
    }
    for (uint64_t i = 0; i < 16; ++i)
    {
        uint64_t nCell = nAddress + i;
        int nValue = nCell < oCells.size() ? oCells[nCell] : -1;
        // The text column shows printable ASCII only; control characters, DEL and bytes from 0x80
        // on become dots.
        if (nValue < 0)
            *p++ = ' ';
        else if (nValue >= 0x80 || nValue < 0x20 || nValue == 0x7F)
            *p++ = '.';
        else
            *p++ = static_cast<char>(nValue);
    }
    sText.append(szLine, p);
}

uint32_t CHexfile::BlockEnd(const CMemoryBlock& oBlock)
{
    // A block that would run past 4 GiB ends at the top of the address space.
    uint64_t nEnd = uint64_t(oBlock.m_nAddress) + oBlock.m_nLength - 1;
    return nEnd > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(nEnd);
}
