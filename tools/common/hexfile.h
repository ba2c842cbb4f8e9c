// Firmware images: a list of memory blocks with a highest address, loaded
// from and saved to hex text files by the format classes derived from
// CHexfile. While a file is read, its bytes collect in a sparse CByteMap that
// becomes one block from address 0 with 0xFF in the gaps.
#ifndef HEXFILE_H
#define HEXFILE_H

#include <bitset>
#include <cstdint>
#include <functional>
#include <ios>
#include <iosfwd>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "zymtrace.h"

// Highest data address that a hex file may hold (1 MiB).
const uint32_t HEXFILE_MAX_DATA_ADDRESS = 0xFFFFF;

class CMemoryBlock
{
public:
    CMemoryBlock();
    // Copies nLength bytes from pData, or zero-fills them when pData is null.
    CMemoryBlock(uint32_t nAddress, const void* pData, uint32_t nLength);
    ~CMemoryBlock();

    // Equal length and bytes; the start address is not compared.
    bool operator==(const CMemoryBlock& oOther) const;
    bool operator!=(const CMemoryBlock& oOther) const { return !(*this == oOther); }

    uint32_t m_nAddress;
    uint32_t m_nLength;
    unsigned char* m_pData;

private:
    CMemoryBlock(const CMemoryBlock&) = delete;
    CMemoryBlock& operator=(const CMemoryBlock&) = delete;
};

typedef std::list<std::unique_ptr<CMemoryBlock>> CMemoryBlockList;

// Sparse byte collector: 4 KiB pages, created on their first byte, each cell
// a value and a defined flag.
class CByteMap
{
    static constexpr uint32_t PAGE_SIZE = 4096;
    struct CPage
    {
        unsigned char m_aValues[PAGE_SIZE];
        std::bitset<PAGE_SIZE> m_oDefined;
    };

public:
    CByteMap();

    // A later value for an address replaces the earlier one.
    void SetByte(uint32_t nAddress, unsigned char nValue)
    {
        const uint32_t nBase = nAddress & ~(PAGE_SIZE - 1);
        CPage* pPage = m_pLastPage && nBase == m_nLastBase ? m_pLastPage : FindPage(nBase);
        pPage->m_aValues[nAddress - nBase] = nValue;
        pPage->m_oDefined[nAddress - nBase] = true;
    }
    // Replaces the list's blocks by one block from address 0 up to the
    // highest defined byte, 0xFF where nothing was stored; no block when
    // the map is empty.
    void ToBlocks(CMemoryBlockList& oBlocks) const;
    void Clear();
    bool IsEmpty() const { return m_oPages.empty(); }

private:
    CByteMap(const CByteMap&) = delete;
    CByteMap& operator=(const CByteMap&) = delete;
    // The page at nBase, created when missing; remembered for the next byte.
    CPage* FindPage(uint32_t nBase);

    std::map<uint32_t, std::unique_ptr<CPage>> m_oPages;
    // Records fill consecutive addresses: remember the page of the last byte.
    CPage* m_pLastPage;
    uint32_t m_nLastBase;
};

class CHexfile
{
public:
    CHexfile();
    virtual void SetName(const char* pszName);
    virtual ~CHexfile();
    virtual bool Write(std::ostream& oStream);
    virtual bool Read(std::istream& oStream);

    bool Load(const char* pszFileName);
    bool Save(const char* pszFileName);

    void Clear();
    // Empty blocks are ignored (the block given by pointer is deleted).
    void AddBlock(uint32_t nAddress, const void* pData, uint32_t nLength);
    void AddBlock(CMemoryBlock* pBlock);

    CMemoryBlockList& GetBlocks() { return m_oBlocks; }
    const CMemoryBlockList& GetBlocks() const { return m_oBlocks; }
    int GetTotalSize() const;
    uint32_t GetMaxAddress() const { return m_nMaxAddress; }
    const std::string& GetErrorText() const { return m_sErrorText; }
    const std::string& GetFileName() const { return m_sFileName; }

    std::string GetInfo() const;
    void GetHexDump(std::string& sText) const;

protected:
    typedef std::function<bool(const std::string& sLine, CByteMap& oMap)> CLineParser;

    // The line reader that every format's Read runs: hands each line to
    // fnParseLine, stops at the first rejected line and, on success,
    // replaces the blocks by what the map collected. The highest address
    // keeps a raise only when the whole read succeeds.
    bool ReadLines(std::istream& oStream, CZymTrace& oTrace, const CLineParser& fnParseLine);
    // Only white space (a NUL is none).
    static bool IsBlankLine(const std::string& sLine);
    // Files keep the original platform's CR LF line ends.
    static void WriteLineEnd(std::ostream& oStream);
    // Puts the line end at pszText; returns the position after it.
    static char* PutLineEnd(char* pszText);
    // Puts nDigits upper-case hexadecimal digits of nValue, zero-filled, at
    // pszText; returns the position after them.
    static char* PutHex(char* pszText, uint32_t nValue, int nDigits);
    void RaiseMaxAddress(uint32_t nAddress);
    // Rejects a line: the error text is pszText followed by the line; false.
    bool RejectLine(const char* pszText, const std::string& sLine);
    // Decodes nCount bytes of two digits each from nPosition on into pData
    // (the caller has checked that the line holds them); returns their sum.
    static uint32_t DecodeBytes(const std::string& sLine, size_t nPosition, uint32_t nCount, unsigned char* pData);
    // Stores a record's bytes from nStart on and raises the highest address;
    // rejects a record that reaches beyond 1 MiB and then stores nothing.
    bool StoreRecord(CByteMap& oMap, uint64_t nStart, const unsigned char* pData, uint32_t nCount);

    CZymTrace m_oTrace;
    uint32_t m_nMaxAddress;
    CMemoryBlockList m_oBlocks;
    std::string m_sErrorText;
    std::string m_sFileName;
    std::ios_base::openmode m_nOpenMode;

private:
    CHexfile(const CHexfile&) = delete;
    CHexfile& operator=(const CHexfile&) = delete;

    bool ReadAllLines(std::istream& oStream, CZymTrace& oTrace, const CLineParser& fnParseLine,
                      CByteMap& oMap);
    bool ReadError();
    uint32_t GetDumpEnd() const;
    static void AppendDumpLine(std::string& sText, const std::vector<int16_t>& oCells, uint64_t nAddress);
    static uint32_t BlockEnd(const CMemoryBlock& oBlock);
};

// Values of hexadecimal digits for every byte; every other character counts 0.
struct CHexDigitTable
{
    unsigned char m_aValue[256];
    constexpr CHexDigitTable() : m_aValue()
    {
        for (int i = 0; i < 10; ++i)
            m_aValue['0' + i] = static_cast<unsigned char>(i);
        for (int i = 0; i < 6; ++i)
            m_aValue['A' + i] = m_aValue['a' + i] = static_cast<unsigned char>(10 + i);
    }
};
inline constexpr CHexDigitTable g_oHexDigitTable{};

inline uint32_t HexDigitValue(unsigned char c) { return g_oHexDigitTable.m_aValue[c]; }

// The byte of the two digits at pszDigits; the caller has checked that both are there.
inline unsigned char HexByteAt(const char* pszDigits)
{
    return static_cast<unsigned char>(HexDigitValue(static_cast<unsigned char>(pszDigits[0])) << 4 |
                                      HexDigitValue(static_cast<unsigned char>(pszDigits[1])));
}

// Value of nCount hexadecimal digits of pszText from nPosition on; any other
// character counts 0, and the text's end counts as zeros.
int HexToInt(const char* pszText, int nPosition, int nCount);

// The same for a line of a file, unsigned; positions past its end count 0.
inline uint32_t HexToUInt(const std::string& sText, size_t nPosition, size_t nCount)
{
    uint32_t nValue = 0;
    for (size_t i = nPosition; i < nPosition + nCount; ++i)
        nValue = nValue * 16 + (i < sText.size() ? HexDigitValue(static_cast<unsigned char>(sText[i])) : 0);
    return nValue;
}

#endif
