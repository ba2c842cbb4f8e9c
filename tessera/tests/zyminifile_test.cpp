/*
 * Tests the ini store through real files in a temporary directory. It covers how a loaded file is
 * written back: one trailing blank after each value, blanks after headers, closed headers,
 * collapsed blank lines, and repeated sections or keys kept as commented lines. It also covers
 * case folding of names, typed and buffer exchange with defaults and quoting, rejection of values
 * that would break the line format, and saves that fail on a full disk or missing directory
 * without harming the old file. Rewrite loads a file and sets an existing value to itself, which
 * forces a full save, so tests can compare the formatted text.
 */
#include "zyminifile.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "filetesthelpers.h"
#include "zymfile.h"
#include "zymprocess.h"

namespace
{

// A store whose own routine exchanges one value of each type.
class CTestIniFile : public CZymIniFile
{
public:
    explicit CTestIniFile(const std::string& sPath) : CZymIniFile(sPath.c_str(), LOCATION_PATH) {}

    void DoExchange(CZymIniContext& oContext) override
    {
        // The flag is off by default, so tests that only read or set strings never exchange the
        // Main values.
        if (!m_bExchangeValues)
            return;
        ExchangeValue(oContext, "Main", "Name", m_sName, "none");
        ExchangeValue(oContext, "Main", "Count", m_nCount, -1);
        ExchangeValue(oContext, "Main", "Limit", m_nLimit, 7u);
        ExchangeValue(oContext, "Main", "Enabled", m_bEnabled, true);
    }

    bool m_bExchangeValues = false;
    std::string m_sName;
    int m_nCount = 0;
    unsigned int m_nLimit = 0;
    bool m_bEnabled = false;
};

class IniFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char szTemplate[] = "/tmp/zyminifile_test.XXXXXX";
        ASSERT_NE(::mkdtemp(szTemplate), nullptr);
        m_sDir = szTemplate;
        m_sPath = m_sDir + "/test.ini";
    }
    void TearDown() override
    {
        std::string sCommand = "rm -rf '" + m_sDir + "'";
        ASSERT_EQ(std::system(sCommand.c_str()), 0);
    }
    void WriteFile(const std::string& sText)
    {
        std::ofstream oFile(m_sPath, std::ios::binary);
        oFile << sText;
    }
    std::string ReadFile() const
    {
        std::ifstream oFile(m_sPath, std::ios::binary);
        std::ostringstream oText;
        oText << oFile.rdbuf();
        return oText.str();
    }
    // Loads the file and saves it again through a change of a value that
    // is already stored ([A] x in every fixture that uses it).
    std::string Rewrite(const char* pszSection = "A", const char* pszKey = "x")
    {
        CTestIniFile oIni(m_sPath);
        std::string sValue = oIni.GetString(pszSection, pszKey, "");
        EXPECT_TRUE(oIni.SetString(pszSection, pszKey, sValue.c_str()));
        return ReadFile();
    }
    std::string m_sDir;
    std::string m_sPath;
};

TEST_F(IniFileTest, LineGrammarIsKeptWhenTheFileIsRewritten)
{
    WriteFile("  lonely word  \n"
              "[A] # note\n"
              "x = 1\n"
              "Port = 15000 # default\n"
              "   # just a comment\n"
              "=starts with equals\n"
              "[Unclosed\n"
              "y=2\n"
              "\n"
              "   \t  \n");
    // Leading blanks are dropped, and a blank line comes before each header. Values get one
    // trailing blank, while comment-only lines keep none. The unclosed header is closed, and
    // trailing blank lines vanish.
    EXPECT_EQ(Rewrite(), "lonely word  \n"
                         "\n"
                         "[A] # note \n"
                         "x=1 \n"
                         "Port=15000 # default\n"
                         "# just a comment\n"
                         "=starts with equals\n"
                         "\n"
                         "[Unclosed]  \n"
                         "y=2 \n");
    CTestIniFile oIni(m_sPath);
    EXPECT_EQ(oIni.GetString("A", "Port", ""), "15000");
    EXPECT_EQ(oIni.GetString("Unclosed", "y", ""), "2");
    // A header comment gains a blank with every rewrite; a bare header keeps two.
    EXPECT_NE(Rewrite().find("\n[A] # note  \nx=1 \n"), std::string::npos);
    EXPECT_NE(ReadFile().find("\n[Unclosed]  \n"), std::string::npos);
}

TEST_F(IniFileTest, RepeatedSectionsMoveTheirKeysToTheFirstBlock)
{
    WriteFile("[A]\nx=1\ny=2\n[B]\nw=3\n[A]\nz=4\n");
    // The keys of the second A block join the first block right after its header. The old lines
    // stay in place, prefixed with ## COMMENTED ##.
    EXPECT_EQ(Rewrite(), "\n[A]  \nz=4 \nx=1 \ny=2 \n\n[B]  \nw=3 \n"
                         "## COMMENTED ## [A]  \n## COMMENTED ## z=4 \n");
    CTestIniFile oIni(m_sPath);
    EXPECT_EQ(oIni.GetString("A", "z", ""), "4");
    EXPECT_EQ(oIni.GetString("B", "z", "absent"), "absent");
}

TEST_F(IniFileTest, KeysAfterACommentInAReopenedBlockKeepTheirSection)
{
    WriteFile("[A]\nx=1\n[B]\nw=3\n[A]\n# about z\nz=4\nq=5\n");
    Rewrite();
    CTestIniFile oIni(m_sPath);
    EXPECT_EQ(oIni.GetString("A", "z", ""), "4");
    EXPECT_EQ(oIni.GetString("A", "q", ""), "5");
    // The comment line inside the reopened block must not end that block, so z and q stay in A and
    // do not drift into B.
    EXPECT_EQ(oIni.GetString("B", "z", "absent"), "absent");
    std::vector<std::string> oKeys;
    oIni.GetKeyNames("B", oKeys);
    EXPECT_EQ(oKeys, std::vector<std::string>{"w"});
}

TEST_F(IniFileTest, RepeatedKeyKeepsItsFirstValueAndReadingNeverWrites)
{
    const std::string sText = "[A]\nx=1\nx=2\n";
    WriteFile(sText);
    CTestIniFile oIni(m_sPath);
    EXPECT_EQ(oIni.GetString("A", "x", ""), "1");
    // A read-only exchange leaves the file byte for byte as written, duplicate included.
    EXPECT_TRUE(oIni.Exchange(0));
    EXPECT_EQ(ReadFile(), sText);
    // On rewrite, only the first x stays live and the duplicate is commented out.
    EXPECT_EQ(Rewrite(), "\n[A]  \nx=1 \n## COMMENTED ## x=2 \n");
}

TEST_F(IniFileTest, CaseRuleForSectionsAndKeys)
{
    WriteFile("[trace]\ndebug=3\n[Trace]\nDEBUG=4\n");
    CTestIniFile oIni(m_sPath);
    // By default names compare without case: [Trace] merges into [trace], whose first value and
    // spelling win.
    EXPECT_EQ(oIni.GetString("Trace", "Debug", ""), "3");
    std::vector<std::string> oSections;
    oIni.GetSectionNames(oSections);
    EXPECT_EQ(oSections, std::vector<std::string>{"trace"});
    oIni.SetCaseSensitive(true);
    // With case sensitivity on, [Trace] holds DEBUG rather than debug, so the lookup falls back to
    // none.
    EXPECT_EQ(oIni.GetString("Trace", "debug", "none"), "none");
    EXPECT_EQ(oIni.GetString("trace", "debug", "none"), "3");
    oIni.GetSectionNames(oSections);
    EXPECT_EQ(oSections, (std::vector<std::string>{"Trace", "trace"}));
}

TEST_F(IniFileTest, SetPutsNewKeysAfterTheHeaderAndNewSectionsAtTheEnd)
{
    WriteFile("# top\n[A]\nx=1\n");
    CTestIniFile oIni(m_sPath);
    EXPECT_TRUE(oIni.SetString("A", "y", "2"));
    EXPECT_TRUE(oIni.SetString("A", "z", "3"));
    EXPECT_TRUE(oIni.SetString("New", "k", "v"));
    EXPECT_TRUE(oIni.SetString("a", "X", "9"));
    // The new header had no comment; its later reload gave it one blank.
    EXPECT_EQ(ReadFile(), "# top\n\n[A]  \nz=3 \ny=2 \nx=9 \n\n[New]  \nk=v \n");
    std::vector<std::string> oKeys;
    oIni.GetKeyNames("a", oKeys);
    // The keys are listed as x, y, z, not in the file order z, y, x.
    EXPECT_EQ(oKeys, (std::vector<std::string>{"x", "y", "z"}));
}

TEST_F(IniFileTest, WritingAnUnchangedValueStillRewritesTheFile)
{
    WriteFile("\n\n[A]\n\n\nx=1\n\n");
    // Runs of blank lines collapse, and the trailing blank line goes.
    EXPECT_EQ(Rewrite(), "\n[A]  \nx=1 \n");
    WriteFile("\n  \n\t\n");
    CTestIniFile oIni(m_sPath);
    std::vector<std::string> oSections;
    oIni.GetSectionNames(oSections);
    EXPECT_TRUE(oSections.empty());
    EXPECT_TRUE(oIni.SetString("S", "k", "1"));
    // A file with only blank lines has no sections. The first save writes the header with a single
    // trailing blank.
    EXPECT_EQ(ReadFile(), "\n[S] \nk=1 \n");
}

TEST_F(IniFileTest, TypedExchangeReadsDefaultsAndQuotedStrings)
{
    struct Case
    {
        const char* pszFile;
        std::string sName;
        int nCount;
        unsigned int nLimit;
        bool bEnabled;
    };
    const Case aCases[] = {
        {"", "none", -1, 7, true},
        {"[Main]\nName=\"two words\"\nCount=12abc\nLimit=42\nEnabled=0\n", "two words", 12, 42, false},
        {"[Main]\nName=plain\nCount=abc\nLimit=-1\nEnabled=2\n", "plain", -1, 7, true},
        {"[Main]\nName=\nCount= -5\nLimit=4294967296\nEnabled=1\n", "", -5, 7, true},
    };
    for (const Case& oCase : aCases)
    {
        WriteFile(oCase.pszFile);
        CTestIniFile oIni(m_sPath);
        oIni.m_bExchangeValues = true;
        EXPECT_TRUE(oIni.Exchange(0));
        EXPECT_EQ(oIni.m_sName, oCase.sName) << oCase.pszFile;
        EXPECT_EQ(oIni.m_nCount, oCase.nCount) << oCase.pszFile;
        EXPECT_EQ(oIni.m_nLimit, oCase.nLimit) << oCase.pszFile;
        EXPECT_EQ(oIni.m_bEnabled, oCase.bEnabled) << oCase.pszFile;
        // Exchange with 0 only reads, so the file must still hold exactly the fixture text.
        EXPECT_EQ(ReadFile(), oCase.pszFile);
    }
}

TEST_F(IniFileTest, TypedExchangeWritesQuotedOnlyWhenNeeded)
{
    CTestIniFile oIni(m_sPath);
    oIni.m_bExchangeValues = true;
    oIni.m_sName = "with blank";
    oIni.m_nCount = -3;
    oIni.m_nLimit = 4000000000u;
    oIni.m_bEnabled = false;
    EXPECT_TRUE(oIni.Exchange(1));
    // Writing quotes a value that contains a blank, and the quoted form is written back into the
    // member.
    EXPECT_EQ(oIni.m_sName, "\"with blank\"");
    // The keys appear in reverse exchange order because each new key goes right after the header.
    EXPECT_EQ(ReadFile(), "\n[Main] \nEnabled=0 \nLimit=4000000000 \nCount=-3 \nName=\"with blank\" \n");
    oIni.m_sName = "\"quoted\"";
    EXPECT_TRUE(oIni.Exchange(1));
    // A value already in quotes is stored without them, and it reads back through the next
    // exchange.
    EXPECT_EQ(oIni.GetString("Main", "Name", ""), "quoted");
    oIni.m_sName.clear();
    oIni.m_nLimit = 0;
    EXPECT_TRUE(oIni.Exchange(0));
    EXPECT_EQ(oIni.m_sName, "quoted");
    EXPECT_EQ(oIni.m_nLimit, 4000000000u);
}

TEST_F(IniFileTest, CharacterBufferExchangeNeverOverruns)
{
    WriteFile("[S]\nlong=\"0123456789 abcdef\"\nshort=ab\n");
    CZymIniFile oIni(m_sPath.c_str(), CZymIniFile::LOCATION_PATH);
    CZymIniContext oRead(&oIni, false);
    char szBuffer[12];
    std::memset(szBuffer, '#', sizeof(szBuffer));
    ExchangeValue(oRead, "S", "short", szBuffer, 3, "def");
    // Size 3 holds ab and its terminating zero, and nothing past index 2 is touched.
    EXPECT_STREQ(szBuffer, "ab");
    EXPECT_EQ(szBuffer[3], '#');
    // The 17 characters of the long value do not fit 8 bytes, so the buffer is left unchanged.
    // They do not fit 12 bytes either.
    ExchangeValue(oRead, "S", "long", szBuffer, 8, "def");
    EXPECT_STREQ(szBuffer, "ab");
    EXPECT_EQ(szBuffer[3], '#');
    // A missing key copies the default; default needs 7 + 1 = 8 bytes and fits.
    ExchangeValue(oRead, "S", "missing", szBuffer, 8, "default");
    EXPECT_STREQ(szBuffer, "default");
    ExchangeValue(oRead, "S", "long", szBuffer, sizeof(szBuffer), "def");
    EXPECT_STREQ(szBuffer, "default");
    ExchangeValue(oRead, "S", "short", szBuffer, 0, "def");
    EXPECT_STREQ(szBuffer, "default");
    // A zero size or a null buffer must transfer nothing and not crash.
    ExchangeValue(oRead, "S", "short", nullptr, 8, "def");

    char szValue[] = "a b";
    {
        CZymIniContext oWrite(&oIni, true);
        ExchangeValue(oWrite, "S", "short", szValue, sizeof(szValue), "");
        EXPECT_TRUE(oWrite.Finish());
    }
    EXPECT_STREQ(szValue, "a b");
    // The buffer is not changed by writing, but the stored value gains quotes because it contains
    // a blank.
    EXPECT_EQ(oIni.GetString("S", "short", ""), "\"a b\"");
}

TEST_F(IniFileTest, CrLfFilesAndLongLinesLoad)
{
    const std::string sLong(5000, 'v');
    WriteFile("[A]\r\nx=1\r\nname = some value \r\nlong=" + sLong + "\r\n# c\r\n");
    CTestIniFile oIni(m_sPath);
    EXPECT_EQ(oIni.GetString("A", "x", ""), "1");
    // Carriage returns are removed and blanks around the key and value are trimmed. A
    // 5000-character line loads whole.
    EXPECT_EQ(oIni.GetString("A", "name", ""), "some value");
    EXPECT_EQ(oIni.GetString("A", "long", ""), sLong);
    EXPECT_EQ(Rewrite(), "\n[A]  \nx=1 \nname=some value \nlong=" + sLong + " \n# c\n");
}

TEST_F(IniFileTest, BadValuesAreRefusedAndTheFileStaysUnchanged)
{
    WriteFile("[A]\nx=1\n");
    CTestIniFile oIni(m_sPath);
    // A line break in a value would start a new section, and an empty key or a carriage return in
    // a section name would break the line format. All three are refused and the file stays
    // unsaved.
    EXPECT_FALSE(oIni.SetString("A", "x", "1\n[Evil]\ny=2"));
    EXPECT_FALSE(oIni.SetString("A", "", "1"));
    EXPECT_FALSE(oIni.SetString("A\r", "k", "1"));
    EXPECT_EQ(ReadFile(), "[A]\nx=1\n");
    // Without a key a read finds the section's header, whose value is empty.
    std::string sText = "kept";
    CZymIniContext oContext(&oIni, false);
    EXPECT_FALSE(oContext.Get("B", "", sText));
    EXPECT_EQ(sText, "kept");
    EXPECT_TRUE(oContext.Get("A", "", sText));
    EXPECT_EQ(sText, "");
    sText = "kept";
    EXPECT_TRUE(oContext.Get("A", nullptr, sText));
    EXPECT_EQ(sText, "");
}

TEST_F(IniFileTest, RemoveTakesOutTheFirstMatchingEntry)
{
    WriteFile("[A]\nx=1\ny=2\n");
    CTestIniFile oIni(m_sPath);
    {
        CZymIniContext oContext(&oIni, true);
        oContext.Remove("A", "x");
        // Remove alone does not mark the context changed. The removal reaches the file only
        // because the later Set does, and the save runs when the context ends.
        EXPECT_FALSE(oContext.IsChanged());
        std::string sText;
        EXPECT_FALSE(oContext.Get("A", "x", sText));
        oContext.Set("A", "y", "3");
    }
    EXPECT_EQ(ReadFile(), "\n[A]  \ny=3 \n");
}

// A save on a full disk: exit code 0 when it reports success.
int SaveWithSizeLimit(const std::string& sPath, const std::string& sValue)
{
    return RunWithFullDisk([&]() {
        CZymIniFile oIni(sPath.c_str(), CZymIniFile::LOCATION_PATH);
        return oIni.SetString("A", "big", sValue.c_str()) ? 0 : 1;
    });
}

TEST_F(IniFileTest, FailedSaveLeavesTheOldFileWholeAndReportsIt)
{
    const std::string sOld = "[A]\nx=1\n";
    WriteFile(sOld);
    // The 1000-byte value does not fit the full disk. The save reports failure, the old file stays
    // whole and no temporary file is left.
    EXPECT_EQ(SaveWithSizeLimit(m_sPath, std::string(1000, 'b')), 1);
    EXPECT_EQ(ReadFile(), sOld);
    EXPECT_EQ(CountDirectoryEntries(m_sDir), 1u);
    EXPECT_EQ(SaveWithSizeLimit(m_sPath, "b"), 0);
    // A small value fits, and the new key goes right after the header.
    EXPECT_EQ(ReadFile(), "\n[A]  \nbig=b \nx=1 \n");

    CZymIniFile oMissingDir((m_sDir + "/no/such/dir.ini").c_str(), CZymIniFile::LOCATION_PATH);
    // Saving into a missing directory fails, but reading the missing file still succeeds.
    EXPECT_FALSE(oMissingDir.SetString("A", "k", "v"));
    EXPECT_TRUE(oMissingDir.Exchange(0));
}

TEST_F(IniFileTest, SaveKeepsThePermissionsOfTheReplacedFile)
{
    WriteFile("[A]\nx=1\n");
    ASSERT_EQ(::chmod(m_sPath.c_str(), 0640), 0);
    // The rewrite replaces the file, yet the 0640 mode carries over.
    Rewrite();
    struct stat oInfo;
    ASSERT_EQ(::stat(m_sPath.c_str(), &oInfo), 0);
    EXPECT_EQ(oInfo.st_mode & 07777, 0640u);
}

TEST_F(IniFileTest, SaveThroughASymbolicLinkRewritesItsTarget)
{
    WriteFile("[A]\nx=1\n");
    const std::string sLink = m_sDir + "/link.ini";
    ASSERT_EQ(::symlink(m_sPath.c_str(), sLink.c_str()), 0);
    CTestIniFile oIni(sLink);
    EXPECT_TRUE(oIni.SetString("A", "x", "2"));
    struct stat oInfo;
    ASSERT_EQ(::lstat(sLink.c_str(), &oInfo), 0);
    EXPECT_TRUE(S_ISLNK(oInfo.st_mode));
    // The link stays a link and the text goes to its target, which ReadFile reads through m_sPath.
    EXPECT_EQ(ReadFile(), "\n[A]  \nx=2 \n");
}

TEST_F(IniFileTest, PathFromNameAndLocation)
{
    // Location 1 resolves against the program directory and location 2 against the working
    // directory. A null or empty name becomes Konfig.ini, and location 0 takes the path as given.
    EXPECT_EQ(CZymIniFile(nullptr, 1).GetPath(), GetProgramDirectory() + "Konfig.ini");
    EXPECT_EQ(CZymIniFile("", 2).GetPath(), GetWorkingDirectory() + "Konfig.ini");
    EXPECT_EQ(CZymIniFile("Trace.ini", 1).GetPath(), GetProgramDirectory() + "Trace.ini");
    EXPECT_EQ(CZymIniFile("/etc/x.ini", 0).GetPath(), "/etc/x.ini");
    EXPECT_EQ(CZymIniFile().GetPath(), "");
    EXPECT_FALSE(CZymIniFile().IsCaseSensitive());
}

} // namespace
