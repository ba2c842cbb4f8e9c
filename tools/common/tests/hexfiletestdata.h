// Shared by the hex file tests: the readers' texts, fixture paths, byte
// helpers and a scratch directory.
#ifndef HEXFILETESTDATA_H
#define HEXFILETESTDATA_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hexfile.h"

inline const char* const FORMAT_TEXT = "Invalid format in data line: ";
inline const char* const LENGTH_TEXT = "Invalid format in data line (line length): ";
inline const char* const TYPE_TEXT = "Invalid record type in data line: ";
inline const char* const CHECKSUM_TEXT = "Invalid checksum in data line: ";
inline const char* const LIMIT_TEXT = "Data addresses above 1 mega byte are not supported. ";

inline std::vector<unsigned char> Bytes(const CMemoryBlock& oBlock)
{
    return std::vector<unsigned char>(oBlock.m_pData, oBlock.m_pData + oBlock.m_nLength);
}

// The bytes 0, 1, 2, ... nCount - 1.
inline std::vector<unsigned char> Sequence(int nCount)
{
    std::vector<unsigned char> o;
    for (int i = 0; i < nCount; ++i)
        o.push_back(static_cast<unsigned char>(i));
    return o;
}

// nOffset erased bytes (0xFF), then the bytes: a block whose data starts
// above the block's first address.
inline std::vector<unsigned char> AfterErased(size_t nOffset, const std::vector<unsigned char>& oBytes)
{
    std::vector<unsigned char> o(nOffset, 0xFF);
    o.insert(o.end(), oBytes.begin(), oBytes.end());
    return o;
}

inline std::string FixturePath(const std::string& sName)
{
    std::string sSource = __FILE__;
    return sSource.substr(0, sSource.find_last_of('/')) + "/data/" + sName;
}

inline std::string ReadWholeFile(const std::string& sPath)
{
    std::ifstream oFile(sPath, std::ios::binary);
    std::ostringstream oText;
    oText << oFile.rdbuf();
    return oText.str();
}

inline void WriteWholeFile(const std::string& sPath, const std::string& sContent)
{
    std::ofstream(sPath, std::ios::binary) << sContent;
}

// A fresh directory, removed with everything in it at the end of the test.
class CScratchDir
{
public:
    CScratchDir()
    {
        char szTemplate[] = "/tmp/hexfiletest.XXXXXX";
        m_sPath = ::mkdtemp(szTemplate);
    }
    ~CScratchDir() { std::filesystem::remove_all(m_sPath); }
    std::string Path(const std::string& sName) const { return m_sPath + "/" + sName; }
    size_t Count() const
    {
        size_t n = 0;
        for (const auto& oEntry : std::filesystem::directory_iterator(m_sPath))
        {
            (void)oEntry;
            ++n;
        }
        return n;
    }

private:
    std::string m_sPath;
};

// Loads a fixture that must give one block from address 0 holding exactly
// oBytes.
template <class THexfile>
void ExpectLoads(const char* pszFile, const std::vector<unsigned char>& oBytes)
{
    SCOPED_TRACE(pszFile);
    THexfile oImage;
    ASSERT_TRUE(oImage.Load(FixturePath(pszFile).c_str())) << oImage.GetErrorText();
    EXPECT_EQ("", oImage.GetErrorText());
    ASSERT_EQ(1u, oImage.GetBlocks().size());
    EXPECT_EQ(0u, oImage.GetBlocks().front()->m_nAddress);
    EXPECT_TRUE(Bytes(*oImage.GetBlocks().front()) == oBytes);
    EXPECT_EQ(oBytes.size() - 1, oImage.GetMaxAddress());
    EXPECT_EQ(static_cast<int>(oBytes.size()), oImage.GetTotalSize());
}

// Loads a fixture that must fail with the reader's reason and leave nothing
// behind.
template <class THexfile>
void ExpectRejects(const char* pszFile, const std::string& sReason)
{
    SCOPED_TRACE(pszFile);
    THexfile oImage;
    const std::string sPath = FixturePath(pszFile);
    EXPECT_FALSE(oImage.Load(sPath.c_str()));
    EXPECT_EQ("File " + sPath + " could not be loaded.\n\n" + sReason, oImage.GetErrorText());
    EXPECT_TRUE(oImage.GetBlocks().empty());
    EXPECT_EQ(0u, oImage.GetMaxAddress());
}

template <class THexfile>
std::string Written(THexfile& oImage)
{
    std::ostringstream oStream;
    EXPECT_TRUE(oImage.Write(oStream));
    return oStream.str();
}

// Saves the image to a file and loads it again: one block from address 0
// holding oExpected, and the same highest address.
template <class THexfile>
void ExpectSavedAndLoaded(THexfile& oImage, const std::vector<unsigned char>& oExpected)
{
    CScratchDir oDir;
    const std::string sPath = oDir.Path("round");
    ASSERT_TRUE(oImage.Save(sPath.c_str())) << oImage.GetErrorText();
    THexfile oLoaded;
    ASSERT_TRUE(oLoaded.Load(sPath.c_str())) << oLoaded.GetErrorText();
    ASSERT_EQ(1u, oLoaded.GetBlocks().size());
    EXPECT_TRUE(Bytes(*oLoaded.GetBlocks().front()) == oExpected);
    EXPECT_EQ(oImage.GetMaxAddress(), oLoaded.GetMaxAddress());
}

#endif
