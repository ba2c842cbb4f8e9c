// Path grammar, quoting, trimming, splitting, dumps and number texts.
#include "zymstring.h"

#include <clocale>
#include <cstring>
#include <gtest/gtest.h>

namespace
{

// Character classes above 0x7F depend on the locale; these tests pin "C".
class CLocaleEnvironment : public ::testing::Environment
{
public:
    // Pinning LC_ALL to "C" before any test runs makes the character-class checks treat bytes
    // above 0x7F as ordinary characters, which the last Trim case depends on.
    void SetUp() override { std::setlocale(LC_ALL, "C"); }
};
// Initialising this namespace-scope constant registers the environment during static
// initialisation, before the tests run. gtest takes ownership of the object allocated with new.
const ::testing::Environment* const g_pLocale = ::testing::AddGlobalTestEnvironment(new CLocaleEnvironment);

// One expected cut of a path. Each of the four parts is a substring of the input, and some parts
// may be empty.
struct SPathCase
{
    const char* pszPath;
    const char* pszDrive;
    const char* pszDirectory;
    const char* pszName;
    const char* pszExtension;
};

TEST(SplitPath, CutsIntoFourPartsThatJoinToTheInput)
{
    // The drive is a letter with a colon plus an optional separator, or a double-separator server
    // prefix plus its next separator. The directory runs through the last separator. The extension
    // starts at the last dot of the final component, unless that dot is the component's first
    // character. So "dir/.profile" keeps ".profile" as the name, and "dir.d/name" ignores the dot
    // in the directory.
    const SPathCase aCases[] = {
        {"C:\\dir\\sub\\file.txt", "C:\\", "dir\\sub\\", "file", ".txt"},
        {"C:/dir/file.txt", "C:/", "dir/", "file", ".txt"},
        {"C:file.txt", "C:", "", "file", ".txt"},
        {"C:", "C:", "", "", ""},
        {"\\\\server\\share\\file.bin", "\\\\server\\", "share\\", "file", ".bin"},
        {"//server/share/file.bin", "//server/", "share/", "file", ".bin"},
        {"\\\\server", "\\\\server", "", "", ""},
        {"\\file.txt", "", "\\", "file", ".txt"},
        {"/home/user/kestrel.upd", "", "/home/user/", "kestrel", ".upd"},
        {"dir\\sub/", "", "dir\\sub/", "", ""},
        {"dir/.profile", "", "dir/", ".profile", ""},
        {"archive.tar.gz", "", "", "archive.tar", ".gz"},
        {"name", "", "", "name", ""},
        {"a", "", "", "a", ""},
        {"", "", "", "", ""},
        {"/", "", "/", "", ""},
        {"dir.d/name", "", "dir.d/", "name", ""},
    };
    for (const SPathCase& o : aCases)
    {
        SCOPED_TRACE(o.pszPath);
        // Every output starts as "x", so a part that the function leaves unassigned, instead of
        // clearing it, shows up as a failure.
        std::string sDrive = "x", sDirectory = "x", sName = "x", sExtension = "x";
        SplitPath(o.pszPath, &sDrive, &sDirectory, &sName, &sExtension);
        EXPECT_EQ(o.pszDrive, sDrive);
        EXPECT_EQ(o.pszDirectory, sDirectory);
        EXPECT_EQ(o.pszName, sName);
        EXPECT_EQ(o.pszExtension, sExtension);
        // Joining the parts back must reproduce the input exactly. This proves that no separator
        // is dropped or converted, for either kind of slash.
        EXPECT_EQ(o.pszPath, sDrive + sDirectory + sName + sExtension);
    }
}

TEST(SplitPath, NullPathAndNullOutputs)
{
    std::string sDrive = "x", sDirectory = "x", sName = "x", sExtension = "x";
    // The cast selects the const char* overload. A null path must clear all four outputs.
    SplitPath(static_cast<const char*>(nullptr), &sDrive, &sDirectory, &sName, &sExtension);
    EXPECT_EQ("", sDrive + sDirectory + sName + sExtension);

    std::string sOnlyName;
    // A null output pointer is simply skipped, so a caller can ask for the name alone;
    // "C:\\a\\b.c" gives the name "b".
    SplitPath("C:\\a\\b.c", nullptr, nullptr, &sOnlyName, nullptr);
    EXPECT_EQ("b", sOnlyName);

    EXPECT_EQ("C:\\a\\", ExtractDirectory("C:\\a\\b.c"));
    EXPECT_EQ("b.c", ExtractFileName("C:\\a\\b.c"));
    EXPECT_EQ("/usr/lib/", ExtractDirectory(std::string("/usr/lib/libx.so")));
    EXPECT_EQ("libx.so", ExtractFileName(std::string("/usr/lib/libx.so")));
    EXPECT_EQ("", ExtractFileName(static_cast<const char*>(nullptr)));
}

TEST(PathSeparator, BothSeparatorsAndStripping)
{
    EXPECT_TRUE(IsPathSeparator('\\'));
    EXPECT_TRUE(IsPathSeparator('/'));
    EXPECT_FALSE(IsPathSeparator(':'));
    EXPECT_FALSE(IsPathSeparator('\0'));
    EXPECT_EQ("a/b", StripTrailingSeparator("a/b/"));
    // Only one trailing separator is removed, so "a\\b//" keeps one slash. An empty or null input
    // gives "".
    EXPECT_EQ("a\\b/", StripTrailingSeparator("a\\b//"));
    EXPECT_EQ("a\\b", StripTrailingSeparator("a\\b\\"));
    EXPECT_EQ("ab", StripTrailingSeparator("ab"));
    EXPECT_EQ("", StripTrailingSeparator(""));
    EXPECT_EQ("", StripTrailingSeparator(static_cast<const char*>(nullptr)));
}

// The relative path is appended to the base, and every backslash in the result becomes a slash.
// Each ".." removes the last component of the base, and a leading "./" is dropped while inner "."
// parts stay. For example, "..\\..\\x.txt" on "C:\\one\\two\\three" removes "three" and "two",
// giving "C:/one/x.txt". Extra ".." steps stop at the root, so "../../../../x" on "/a/b" gives
// "/x".
TEST(MakeAbsolutePath, ResolvesStepsAndWritesSlashes)
{
    struct SCase
    {
        const char* pszRelative;
        const char* pszBase;
        const char* pszResult;
    };
    // A leading separator on the relative part does not make it absolute: "\\sub\\x" is still
    // appended under the base. A null relative part yields the base with a trailing slash, and a
    // null or empty base acts as an empty prefix.
    const SCase aCases[] = {
        {"..\\..\\x.txt", "C:\\one\\two\\three", "C:/one/x.txt"},
        {"../../x.txt", "/one/two/three/", "/one/x.txt"},
        {"..\\x.txt", "C:\\one", "C://x.txt"},
        {"./a/.\\b.txt", "/base", "/base/a/./b.txt"},
        {".\\a\\b.txt", "C:\\base\\", "C:/base/a/b.txt"},
        {".", "/base", "/base/."},
        {".hidden", "/base", "/base/.hidden"},
        {"..hidden", "/base", "/base/..hidden"},
        {"x.txt", "", "/x.txt"},
        {"x.txt", nullptr, "/x.txt"},
        {"x.txt", "C:\\", "C://x.txt"},
        {"", "/base/dir", "/base/dir/"},
        {nullptr, "C:\\base", "C:/base/"},
        {"\\sub\\x", "C:\\base/dir", "C:/base/dir/sub/x"},
        {"../../../../x", "/a/b", "/x"},
        {"x", "\\\\server\\share\\dir", "//server/share/dir/x"},
    };
    for (const SCase& o : aCases)
    {
        SCOPED_TRACE(std::string(o.pszRelative ? o.pszRelative : "(null)") + " | " +
                     (o.pszBase ? o.pszBase : "(null)"));
        EXPECT_EQ(o.pszResult, MakeAbsolutePath(o.pszRelative, o.pszBase));
    }
}

// With bOnlyIfWhiteSpace true, one surrounding pair of quotes is removed first, and the text is
// quoted again only if it contains white space; so "\"word\"" becomes word and "\"\"" becomes
// empty. With false, the text is wrapped unless it is already enclosed in a pair. Inner quotes are
// never escaped, and a lone quote is not a pair, so with false it becomes three quotes.
TEST(Quote, QuotesOnceAndOnlyWhenAsked)
{
    struct SCase
    {
        const char* pszText;
        bool bOnlyIfWhiteSpace;
        const char* pszResult;
    };
    const SCase aCases[] = {
        {"word", true, "word"},
        {"\"word\"", true, "word"},
        {"two words", true, "\"two words\""},
        {"tab\there", true, "\"tab\there\""},
        {"\"two words\"", true, "\"two words\""},
        {"word", false, "\"word\""},
        {"\"word\"", false, "\"word\""},
        {"", true, ""},
        {"", false, "\"\""},
        {"\"", false, "\"\"\""},
        {"\"", true, "\""},
        {"\"\"", true, ""},
        {"a\"b\"c", false, "\"a\"b\"c\""},
    };
    for (const SCase& o : aCases)
    {
        SCOPED_TRACE(o.pszText);
        std::string sText = o.pszText;
        Quote(sText, o.bOnlyIfWhiteSpace);
        EXPECT_EQ(o.pszResult, sText);
    }
}

// Only the outermost pair is removed, and only when the text starts and ends with a quote and is
// at least two characters long. A single quote character or a one-sided quote is left alone.
TEST(Unquote, RemovesOnePairOnly)
{
    const char* const aapszCases[][2] = {
        {"\"a\"", "a"}, {"\"\"a\"\"", "\"a\""}, {"\"", "\""}, {"\"\"", ""}, {"\"a", "\"a"}, {"a\"", "a\""},
        {"", ""},
    };
    for (const auto& a : aapszCases)
    {
        std::string sText = a[0];
        Unquote(sText);
        EXPECT_EQ(a[1], sText) << a[0];
    }
}

TEST(Trim, WhiteSpaceAtEitherEnd)
{
    // The white-space set is space, tab, CR, LF, VT and FF. TrimLeft and TrimRight each leave the
    // other end untouched.
    EXPECT_EQ("a b", Trim(" \t\r\n\v\fa b \t\r\n\v\f"));
    EXPECT_EQ("a b \n", TrimLeft("\t a b \n"));
    EXPECT_EQ("\t a b", TrimRight("\t a b \n"));
    EXPECT_EQ("", Trim(" \t\n "));
    EXPECT_EQ("", TrimLeft(" "));
    EXPECT_EQ("", TrimRight(" "));
    EXPECT_EQ("", Trim(static_cast<const char*>(nullptr)));
    EXPECT_EQ("", TrimLeft(static_cast<const char*>(nullptr)));
    EXPECT_EQ("", TrimRight(static_cast<const char*>(nullptr)));
    EXPECT_EQ("x", Trim(std::string(" x ")));
    // Bytes above 0x7F are not white space in the "C" locale, whatever their
    // sign as a char.
    EXPECT_EQ("\xA0x\xA0", Trim(" \xA0x\xA0 "));
}

// The result always has one more field than there are delimiters. Empty fields and surrounding
// spaces are kept, and empty text gives a single empty field.
TEST(Split, FieldsAreDelimitersPlusOne)
{
    struct SCase
    {
        const char* pszText;
        std::vector<std::string> oFields;
    };
    const SCase aCases[] = {
        {"a,b,c", {"a", "b", "c"}},
        {"a,,c", {"a", "", "c"}},
        {"", {""}},
        {"a,", {"a", ""}},
        {",", {"", ""}},
        {"abc", {"abc"}},
        {" a , b ", {" a ", " b "}},
    };
    for (const SCase& o : aCases)
        EXPECT_EQ(o.oFields, Split(o.pszText, ',')) << o.pszText;
    // A null text gives no fields at all, unlike "" which gives {""}.
    EXPECT_TRUE(Split(static_cast<const char*>(nullptr), ',').empty());
    EXPECT_EQ((std::vector<std::string>{"1", "2"}), Split(std::string("1.2"), '.'));
}

TEST(FromString, StringCopiesTheWholeText)
{
    std::string sDest = "old";
    // The whole text is copied, including leading and trailing spaces, and the function reports
    // success.
    EXPECT_TRUE(FromString(sDest, " two words "));
    EXPECT_EQ(" two words ", sDest);
    EXPECT_TRUE(FromString(sDest, static_cast<const char*>(nullptr)));
    EXPECT_EQ("", sDest);
}

// The size argument counts the terminating zero, so a text of length n needs a size of n + 1.
TEST(FromString, BufferNeverWrittenPastItsSize)
{
    char acBuffer[8];
    std::memset(acBuffer, 'z', sizeof(acBuffer));
    // Room for 4 bytes: "abc" and its zero fit, "abcd" does not.
    EXPECT_TRUE(FromString(acBuffer, 4, "abc"));
    EXPECT_STREQ("abc", acBuffer);
    EXPECT_EQ('z', acBuffer[4]);

    // A text that does not fit returns false and leaves the buffer exactly as it was, so it still
    // holds "abc" from the previous call, and byte 4 is still 'z'.
    EXPECT_FALSE(FromString(acBuffer, 4, "abcd"));
    EXPECT_STREQ("abc", acBuffer);
    EXPECT_EQ('z', acBuffer[4]);

    // A null source writes an empty string when the size is at least 1. A size of 0, or a null
    // buffer, fails without writing.
    EXPECT_TRUE(FromString(acBuffer, 1, static_cast<const char*>(nullptr)));
    EXPECT_STREQ("", acBuffer);
    EXPECT_FALSE(FromString(acBuffer, 0, ""));
    EXPECT_FALSE(FromString(static_cast<char*>(nullptr), 8, "a"));
}

// Concatenates nTimes copies of the text; used to build the blank padding of the expected dump
// lines.
std::string Repeat(const char* pszText, int nTimes)
{
    std::string s;
    for (int i = 0; i < nTimes; ++i)
        s += pszText;
    return s;
}

// A line is "0x" plus the offset in at least four hex digits and a space (7 characters), then 16
// hex columns of 3 characters with one extra space after the eighth (49), then 16 character
// columns (16). That totals 72. In the character columns, bytes outside ' '..'~' print as '.'.
TEST(HexDumpLine, FullAndPartialLinesAreAlways72Characters)
{
    const unsigned char abData[20] = {'A', 'B', 0x00, 0x7F, 0x80, 0xFF, ' ', '~', 8, 9, 10, 11, 12, 13, 14, 15,
                                      'w', 'x', 'y', 'z'};
    EXPECT_EQ("0x0000 41 42 00 7f 80 ff 20 7e  08 09 0a 0b 0c 0d 0e 0f AB.... ~........",
              HexDumpLine(abData, 20, 0));
    // At offset 16 with a length of 20, bytes 16 to 19 are shown. The 12 missing hex columns and
    // the 12 missing character columns are filled with blanks, so the width stays 72.
    EXPECT_EQ("0x0010 77 78 79 7a " + Repeat("   ", 4) + " " + Repeat("   ", 8) + "wxyz" + Repeat(" ", 12),
              HexDumpLine(abData, 20, 16));
    EXPECT_EQ("0x0000 41 42 00 7f " + Repeat("   ", 4) + " " + Repeat("   ", 8) + "AB.." + Repeat(" ", 12),
              HexDumpLine(abData, 4, 0));
    for (int nOffset : {0, 4, 16, 19, 20})
        EXPECT_EQ(72u, HexDumpLine(abData, 20, nOffset).size()) << nOffset;
    // An offset that needs more than four hex digits widens the address field; 0x12345 prints all
    // five digits.
    EXPECT_EQ("0x12345 ", HexDumpLine(abData, 0, 0x12345).substr(0, 8));
}

TEST(HexDumpLine, OffsetOutsideTheDataShowsNoBytes)
{
    const unsigned char abData[4] = {1, 2, 3, 4};
    const std::string sEmptyColumns = Repeat("   ", 8) + " " + Repeat("   ", 8) + Repeat(" ", 16);
    EXPECT_EQ("0x0008 " + sEmptyColumns, HexDumpLine(abData, 4, 8));
    // A negative offset prints as its 32-bit unsigned pattern, so -16 becomes 0xfffffff0, and no
    // bytes are shown.
    EXPECT_EQ("0xfffffff0 " + sEmptyColumns, HexDumpLine(abData, 4, -16));
    // A negative length or null data keeps the address but leaves every column blank.
    EXPECT_EQ("0x0000 " + sEmptyColumns, HexDumpLine(abData, -5, 0));
    EXPECT_EQ("0x0000 " + sEmptyColumns, HexDumpLine(nullptr, 4, 0));
}

// Builds the header that HexDump writes: the data address in at least eight upper-case hex digits,
// then the caller-supplied length text.
std::string AddressLine(const void* pData, const char* pszLength)
{
    char acAddress[32];
    // The address goes through uintptr_t to unsigned long, so %lX prints the whole pointer value.
    std::snprintf(acAddress, sizeof(acAddress), "%08lX", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pData)));
    return std::string("Address: 0x") + acAddress + "  Length : 0x" + pszLength + "\n";
}

TEST(HexDump, AllLinesWithoutLimits)
{
    unsigned char abData[20];
    for (int i = 0; i < 20; ++i)
        abData[i] = static_cast<unsigned char>('a' + i);
    const std::string sExpected = AddressLine(abData, "00000014") + HexDumpLine(abData, 20, 0) + "\n" +
                                  HexDumpLine(abData, 20, 16) + "\n";
    // Both counts at -1, which is also the default, print every line. Each dump line is followed
    // by a newline.
    EXPECT_EQ(sExpected, HexDump(abData, 20, -1, -1));
    EXPECT_EQ(sExpected, HexDump(abData, 20));
    // Counts whose sum covers all lines also print everything without "...": 1 + 1 covers the two
    // lines of 20 bytes, and so does 5 + 0.
    EXPECT_EQ(sExpected, HexDump(abData, 20, 1, 1));
    EXPECT_EQ(sExpected, HexDump(abData, 20, 5, 0));
}

TEST(HexDump, HeadAndTailFollowTheCounts)
{
    unsigned char abData[64] = {};
    // Gives dump line nLine of the 48 bytes, at offset nLine * 16, with its newline; 48 bytes make
    // three lines.
    auto Line = [&](int nLine) { return HexDumpLine(abData, 48, nLine * 16) + "\n"; };
    const std::string sHeader = AddressLine(abData, "00000030");
    struct SCase
    {
        int32_t nHead;
        int32_t nTail;
        std::string sBody;
    };
    // When head plus tail is less than the line count, the first nHead lines are written, then a
    // "..." line, then the last nTail lines. With 2 + 1 = 3 every line is printed. Two INT32_MAX
    // counts still print all three lines, so their sum does not wrap. A head of -5 counts as zero
    // while the tail of 100 covers everything.
    const SCase aCases[] = {
        {1, 1, Line(0) + "...\n" + Line(2)},
        {0, 1, "...\n" + Line(2)},
        {1, 0, Line(0) + "...\n"},
        {0, 0, "...\n"},
        // Only both at -1 mean "no limit"; one negative count adds no lines
        // on its side.
        {-1, 1, "...\n" + Line(2)},
        {1, -1, Line(0) + "...\n"},
        {2, 1, Line(0) + Line(1) + Line(2)},
        {0x7FFFFFFF, 0x7FFFFFFF, Line(0) + Line(1) + Line(2)},
        {-0x7FFFFFFF - 1, 1, "...\n" + Line(2)},
        {-0x7FFFFFFF - 1, -0x7FFFFFFF - 1, "...\n"},
        {-5, 100, Line(0) + Line(1) + Line(2)},
    };
    for (const SCase& o : aCases)
        EXPECT_EQ(sHeader + o.sBody, HexDump(abData, 48, o.nHead, o.nTail)) << o.nHead << " " << o.nTail;
}

// Null data produces nothing, not even the header. A zero length gives only the header. A length
// of -5 appears in the header as its 32-bit pattern fffffffb and produces no lines.
TEST(HexDump, EmptyNullAndNegativeLengths)
{
    unsigned char b = 0;
    EXPECT_EQ("", HexDump(nullptr, 16, -1, -1));
    EXPECT_EQ(AddressLine(&b, "00000000"), HexDump(&b, 0));
    EXPECT_EQ(AddressLine(&b, "fffffffb"), HexDump(&b, -5));
}

TEST(NumberText, HexAndDecimal)
{
    // The digit count pads with zeros but never truncates, so 0x12345678 with 4 digits keeps all
    // eight. Padding may exceed the type's width, as with 14 digits. A count of zero or below
    // gives the minimal number of digits. Negative ints print as their two's-complement pattern.
    EXPECT_EQ("0x000000ff", ToHexString<int>(255, 8));
    EXPECT_EQ("0x12345678", ToHexString<int>(0x12345678, 4));
    EXPECT_EQ("0xffffffff", ToHexString<int>(-1, 8));
    EXPECT_EQ("0xffffffff", ToHexString<int>(-1, 0));
    EXPECT_EQ("0x80000000", ToHexString<int>(-0x7FFFFFFF - 1, 2));
    EXPECT_EQ("0xa", ToHexString<int>(10, 0));
    EXPECT_EQ("0xa", ToHexString<int>(10, -3));
    EXPECT_EQ("0x0", ToHexString<unsigned int>(0u, 0));
    EXPECT_EQ("0xdeadbeef", ToHexString<unsigned int>(0xDEADBEEFu, 2));
    EXPECT_EQ("0x0000000000cafe", ToHexString<unsigned int>(0xCAFEu, 14));

    // Decimal text covers the extremes INT_MIN, INT_MAX and UINT_MAX. In the last call the
    // template argument is deduced from the value.
    EXPECT_EQ("0", ToString<int>(0));
    EXPECT_EQ("-2147483648", ToString<int>(-0x7FFFFFFF - 1));
    EXPECT_EQ("2147483647", ToString<int>(0x7FFFFFFF));
    EXPECT_EQ("4294967295", ToString<unsigned int>(0xFFFFFFFFu));
    EXPECT_EQ("-1234567", ToString<long>(-1234567L));
    EXPECT_EQ("1234567", ToString(1234567));
}

} // namespace
