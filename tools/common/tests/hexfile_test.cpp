// The firmware image: blocks, highest address, listing, the line reader and
// the file handling of Load and Save (through the Intel format).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <sstream>

#include "hexfile.h"
#include "hexfileintel.h"
#include "hexfiletestdata.h"

namespace
{

std::string Repeat(const char* psz, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += psz;
    return s;
}

// Characters that are not hex digits count as 0 ('g' in "1g" gives 0x10). Past 8 digits only the
// low 32 bits remain. Positions past the text's end read as zero digits, so "A" with 4 digits
// gives 0xA000. A null text or an out-of-range position gives 0.
TEST(HexToInt, ReadsDigitsAndCountsOthersAsZero)
{
    struct
    {
        const char* pszText;
        int nPosition;
        int nCount;
        int nExpected;
    } aCases[] = {
        {"1g", 0, 2, 0x10},
        {"fF", 0, 2, 255},
        {"x12345678", 1, 8, 0x12345678},
        {"FFFFFFFF", 0, 8, -1},
        {"80000000", 0, 8, static_cast<int>(0x80000000u)},
        {"123456789", 0, 9, 0x23456789}, // wraps into 32 bits
        {"AB", 1, 1, 0xB},
        {"AB", 0, 0, 0},
        {"A", 0, 4, 0xA000}, // the text's end counts as zeros, nothing past it is read
        {"A", 5, 2, 0},
        {"A", -1, 2, 0},
        {nullptr, 0, 2, 0},
    };
    for (const auto& oCase : aCases)
        EXPECT_EQ(oCase.nExpected, HexToInt(oCase.pszText, oCase.nPosition, oCase.nCount))
            << (oCase.pszText ? oCase.pszText : "(null)") << " " << oCase.nPosition;
}

// A null source gives zero-filled bytes, and equality looks at length and content but not the
// address.
TEST(MemoryBlock, CopiesOrZeroFillsAndComparesBytesOnly)
{
    const char aBytes[] = {1, 2, 3};
    CMemoryBlock oCopy(0x100, aBytes, 3);
    CMemoryBlock oZero(0x100, nullptr, 3);
    EXPECT_EQ(0, std::memcmp(oCopy.m_pData, aBytes, 3));
    EXPECT_EQ(0, oZero.m_pData[0] | oZero.m_pData[1] | oZero.m_pData[2]);

    CMemoryBlock oElsewhere(0x200, aBytes, 3);
    CMemoryBlock oShorter(0x100, aBytes, 2);
    EXPECT_TRUE(oCopy == oElsewhere);
    EXPECT_FALSE(oCopy == oZero);
    EXPECT_FALSE(oCopy == oShorter);
    EXPECT_TRUE(CMemoryBlock() == CMemoryBlock());
}

// The highest address is address plus length minus 1, for example 0x100+0x10-1 = 0x10F. A lower
// block never lowers it. Empty and null blocks are dropped and count nowhere, so the total is
// 0x10+4 = 0x14.
TEST(Hexfile, AddBlockRaisesHighestAddressAndIgnoresEmptyBlocks)
{
    CHexfile oImage;
    oImage.AddBlock(0x100, nullptr, 0x10);
    EXPECT_EQ(0x10Fu, oImage.GetMaxAddress());
    oImage.AddBlock(0x0, nullptr, 4);
    EXPECT_EQ(0x10Fu, oImage.GetMaxAddress());
    oImage.AddBlock(0x0, nullptr, 0);
    oImage.AddBlock(new CMemoryBlock());
    oImage.AddBlock(nullptr);
    EXPECT_EQ(2u, oImage.GetBlocks().size());
    EXPECT_EQ(0x10Fu, oImage.GetMaxAddress());
    EXPECT_EQ(0x14, oImage.GetTotalSize());

    // A block running past 4 GiB ends at the top of the address space.
    oImage.AddBlock(0xFFFFFFF0u, nullptr, 0x20);
    EXPECT_EQ(0xFFFFFFFFu, oImage.GetMaxAddress());

    oImage.Clear();
    EXPECT_TRUE(oImage.GetBlocks().empty());
    // Clear empties the list but leaves the highest address as it was.
    EXPECT_EQ(0xFFFFFFFFu, oImage.GetMaxAddress());
}

// Blocks are listed as added, not sorted by address; the highest address 0x103 comes from
// 0x100+4-1.
TEST(Hexfile, InfoListsBlocksInListOrder)
{
    CHexfile oImage;
    oImage.AddBlock(0x100, nullptr, 4);
    oImage.AddBlock(0x0, nullptr, 16);
    EXPECT_EQ("Filename    : \n"
              "Fileformat  : \n"
              "Total size   : 0x00000014\n"
              "Max. address : 0x00000103\n"
              "Memory blocks: 2\n\n"
              "Block  1: 0x00000100 - 0x00000103\n"
              "Block  2: 0x00000000 - 0x0000000f\n",
              oImage.GetInfo());
}

// Even with no data the dump is one row at 0, with one undefined cell and blanks for the rest.
TEST(Hexfile, HexDumpOfEmptyImageIsOneUndefinedCell)
{
    CHexfile oImage;
    std::string sDump = "old text";
    oImage.GetHexDump(sDump);
    EXPECT_EQ("00000000 -- " + Repeat("   ", 7) + " " + Repeat("   ", 8) + Repeat(" ", 16), sDump);
}

// A row is 8 address digits, 16 three-character cells with an extra space after the eighth, then
// 16 characters with non-printable bytes as '.'. That is 74 characters, and rows are joined by
// newlines with none at the end. Cells before the data show "--".
TEST(Hexfile, HexDumpShowsUndefinedCellsAndPrintableCharacters)
{
    CHexfile oImage;
    const char aBytes[] = "Hi\x00\x7F\x80\xFF" "abcdefghij";
    oImage.AddBlock(0x10, aBytes, 16);
    std::string sDump;
    oImage.GetHexDump(sDump);
    const std::string sFirst = "00000000 " + Repeat("-- ", 8) + " " + Repeat("-- ", 8) + Repeat(" ", 16);
    const std::string sSecond = "00000010 48 69 00 7F 80 FF 61 62  63 64 65 66 67 68 69 6A Hi....abcdefghij";
    EXPECT_EQ(sFirst + "\n" + sSecond, sDump);
    EXPECT_EQ(74u, sSecond.size());
}

// Overlapping bytes take the later block's value. After the pop, the highest address 0x40 has no
// data, yet the dump stops at the last row holding data and leaves cells past the data blank.
TEST(Hexfile, HexDumpLetsLaterBlocksWinAndEndsAtTheData)
{
    CHexfile oImage;
    oImage.AddBlock(0x0, "AAAA", 4);
    oImage.AddBlock(0x2, "BB", 2);
    oImage.AddBlock(0x40, nullptr, 1);
    oImage.GetBlocks().pop_back(); // highest address now lies beyond every block
    std::string sDump;
    oImage.GetHexDump(sDump);
    EXPECT_EQ("00000000 41 41 42 42 " + Repeat("   ", 4) + " " + Repeat("   ", 8) + "AABB" + Repeat(" ", 12), sDump);
}

// An empty map empties the block list, removing the block already there. Otherwise it becomes one
// block from 0 to the highest byte set, with unset bytes 0xFF. For example, 0x2FFF as the top
// address gives a length of 0x3000.
TEST(ByteMap, BecomesOneBlockFromZeroWithGapsFilled)
{
    CByteMap oMap;
    CMemoryBlockList oBlocks;
    oBlocks.emplace_back(new CMemoryBlock(0x500, nullptr, 2));
    oMap.ToBlocks(oBlocks);
    EXPECT_TRUE(oBlocks.empty()); // an empty map leaves no block

    for (uint32_t a = 0x1000; a < 0x2000; ++a) // one full page
        oMap.SetByte(a, static_cast<unsigned char>(a));
    oMap.SetByte(0x3, 0x11);
    oMap.SetByte(0x3, 0x22); // the later value wins
    oMap.SetByte(0x2FFF, 0x33);
    oMap.ToBlocks(oBlocks);
    ASSERT_EQ(1u, oBlocks.size());
    const CMemoryBlock& oBlock = *oBlocks.front();
    EXPECT_EQ(0u, oBlock.m_nAddress);
    ASSERT_EQ(0x3000u, oBlock.m_nLength);
    EXPECT_EQ(0xFF, oBlock.m_pData[0x2]);
    EXPECT_EQ(0x22, oBlock.m_pData[0x3]);
    EXPECT_EQ(0xFF, oBlock.m_pData[0xFFF]);
    EXPECT_EQ(0x00, oBlock.m_pData[0x1000]);
    EXPECT_EQ(0xFF, oBlock.m_pData[0x1FFF]);
    EXPECT_EQ(0xFF, oBlock.m_pData[0x2000]);
    EXPECT_EQ(0x33, oBlock.m_pData[0x2FFE + 1]);
}

// A null name fails without error text. An unopenable file keeps its name and reports that it
// could not be opened. An empty file counts as a failed load with no detail, while a single
// newline loads with no blocks.
TEST(HexfileLoad, ReportsOpenErrorsAndEmptyFiles)
{
    CScratchDir oDir;
    CHexfileIntel oImage;
    EXPECT_FALSE(oImage.Load(nullptr));
    EXPECT_EQ("", oImage.GetErrorText());

    const std::string sMissing = oDir.Path("missing.hex");
    EXPECT_FALSE(oImage.Load(sMissing.c_str()));
    EXPECT_EQ("File " + sMissing + " could not be opened.", oImage.GetErrorText());
    EXPECT_EQ(sMissing, oImage.GetFileName());

    const std::string sEmpty = oDir.Path("empty.hex");
    WriteWholeFile(sEmpty, "");
    EXPECT_FALSE(oImage.Load(sEmpty.c_str()));
    EXPECT_EQ("File " + sEmpty + " could not be loaded.\n\n", oImage.GetErrorText());

    const std::string sOneLine = oDir.Path("oneline.hex");
    WriteWholeFile(sOneLine, "\n");
    EXPECT_TRUE(oImage.Load(sOneLine.c_str()));
    EXPECT_EQ("", oImage.GetErrorText());
    EXPECT_TRUE(oImage.GetBlocks().empty());
}

// A directory opens but fails on reading, which is reported apart from a normal end of file.
TEST(HexfileLoad, ReadErrorIsNoEndOfFile)
{
    CScratchDir oDir;
    CHexfileIntel oImage;
    const std::string sDirectory = oDir.Path("");
    EXPECT_FALSE(oImage.Load(sDirectory.c_str()));
    EXPECT_EQ("File " + sDirectory + " could not be loaded.\n\nError while reading the file.", oImage.GetErrorText());
}

TEST(HexfileLoad, LongLinesAreReadWhole)
{
    // The record after a long comment must not be dropped, nor may the long
    // line's tail be taken for a line of its own.
    CScratchDir oDir;
    const std::string sPath = oDir.Path("long.hex");
    // The first line is a comment of over 5000 characters whose tail looks like an end record. The
    // record after it puts 0x42 at address 5, giving one block of length 6 from 0.
    WriteWholeFile(sPath, ";" + std::string(5000, 'x') + ":00000001FF\n:0100050042B8\n:00000001FF\n");
    CHexfileIntel oImage;
    ASSERT_TRUE(oImage.Load(sPath.c_str())) << oImage.GetErrorText();
    ASSERT_EQ(1u, oImage.GetBlocks().size());
    EXPECT_EQ(6u, oImage.GetBlocks().front()->m_nLength);
    EXPECT_EQ(0x42, oImage.GetBlocks().front()->m_pData[5]);

    // Count 01 with 3000 characters checks the checksum at the count's position, so the long tail
    // is never taken as data and fails as a checksum error.
    WriteWholeFile(sPath, ":01000000" + std::string(3000, '0') + "\n");
    EXPECT_FALSE(oImage.Load(sPath.c_str()));
    EXPECT_NE(std::string::npos, oImage.GetErrorText().find("Invalid checksum in data line: "));
}

// A failed load keeps the earlier blocks and highest address.
TEST(HexfileLoad, FailureKeepsBlocksAndHighestAddress)
{
    CHexfileIntel oImage;
    ASSERT_TRUE(oImage.Load(FixturePath("intel_one_record.hex").c_str()));
    const std::string sFailing = FixturePath("intel_fail_line3.hex");
    EXPECT_FALSE(oImage.Load(sFailing.c_str()));
    EXPECT_EQ(sFailing, oImage.GetFileName());
    ASSERT_EQ(1u, oImage.GetBlocks().size());
    EXPECT_EQ(16u, oImage.GetBlocks().front()->m_nLength);
    EXPECT_EQ(0xFu, oImage.GetMaxAddress()); // the failed file's 0x1FF is not kept
}

// A successful load replaces the blocks but keeps the earlier, greater highest address 0x30F. The
// info shows the file name alone.
TEST(HexfileLoad, SuccessReplacesBlocksAndKeepsGreaterHighestAddress)
{
    CHexfileIntel oImage;
    oImage.AddBlock(0x200, nullptr, 0x10);
    oImage.AddBlock(0x300, nullptr, 0x10);
    ASSERT_TRUE(oImage.Load(FixturePath("intel_one_record.hex").c_str()));
    ASSERT_EQ(1u, oImage.GetBlocks().size());
    EXPECT_EQ(16u, oImage.GetBlocks().front()->m_nLength);
    EXPECT_EQ(0x30Fu, oImage.GetMaxAddress());
    EXPECT_EQ(0u, oImage.GetInfo().find("Filename    : intel_one_record.hex\n"));
}

// Write fails on request, as a format whose data cannot be written would.
class CFailingHexfile : public CHexfileIntel
{
public:
    // Output is written before failing, so Save must not let it reach the target.
    bool Write(std::ostream& oStream) override
    {
        oStream << "partial";
        m_sErrorText = "no good";
        return false;
    }
};

// A failing Write leaves the old file unchanged, leaves no temporary file behind and sets no file
// name. A directory as target fails with further system text after the header, leaving the
// directory in place.
TEST(HexfileSave, ReportsErrorsAndLeavesTheOldFile)
{
    CScratchDir oDir;
    const std::string sNoDir = oDir.Path("nodir/out.hex");
    CHexfileIntel oImage;
    EXPECT_FALSE(oImage.Save(nullptr));
    EXPECT_FALSE(oImage.Save(sNoDir.c_str()));
    EXPECT_EQ("File " + sNoDir + " could not be opened.\n\n", oImage.GetErrorText());

    const std::string sTarget = oDir.Path("out.hex");
    WriteWholeFile(sTarget, "old content");
    CFailingHexfile oFailing;
    EXPECT_FALSE(oFailing.Save(sTarget.c_str()));
    EXPECT_EQ("File " + sTarget + " could not be saved.\n\nno good", oFailing.GetErrorText());
    EXPECT_EQ("old content", ReadWholeFile(sTarget));
    EXPECT_EQ(1u, oDir.Count()); // no temporary file left behind
    EXPECT_EQ("", oFailing.GetFileName());

    // The file cannot take the place of a directory.
    const std::string sDirTarget = oDir.Path("adir");
    ASSERT_EQ(0, ::mkdir(sDirTarget.c_str(), 0755));
    WriteWholeFile(sDirTarget + "/keep", "x");
    EXPECT_FALSE(oImage.Save(sDirTarget.c_str()));
    EXPECT_EQ(0u, oImage.GetErrorText().find("File " + sDirTarget + " could not be saved.\n\n"));
    EXPECT_GT(oImage.GetErrorText().size(), ("File " + sDirTarget + " could not be saved.\n\n").size());
    EXPECT_EQ(2u, oDir.Count());
}

// Save replaces longer old content completely and keeps mode 0640. An empty image is written as
// the end record alone, with CRLF.
TEST(HexfileSave, ReplacesTheFileAndKeepsItsPermissions)
{
    CScratchDir oDir;
    const std::string sTarget = oDir.Path("out.hex");
    WriteWholeFile(sTarget, "old content that is longer than the new one........................");
    ASSERT_EQ(0, ::chmod(sTarget.c_str(), 0640));
    CHexfileIntel oImage;
    ASSERT_TRUE(oImage.Save(sTarget.c_str())) << oImage.GetErrorText();
    EXPECT_EQ(":00000001FF\r\n", ReadWholeFile(sTarget));
    EXPECT_EQ(sTarget, oImage.GetFileName());
    EXPECT_EQ("", oImage.GetErrorText());
    struct stat oStat;
    ASSERT_EQ(0, ::stat(sTarget.c_str(), &oStat));
    EXPECT_EQ(0640u, oStat.st_mode & 0777);
    EXPECT_EQ(1u, oDir.Count());
}

} // namespace
