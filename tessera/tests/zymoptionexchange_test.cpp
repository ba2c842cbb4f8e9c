/*
 * Tests command-line reading. A CZymArguments holds an argv-style list, and a CZymCommandLine
 * built over it drives the source's DoExchange. Constructing the command line runs one pass that
 * only declares options and leaves fields untouched. Exchange runs two passes in all, and Reload
 * runs another pass and brings back the full argument list. Reads by name or by position take
 * matched arguments out of the remaining list, although the tests keep a matched value-less switch
 * in it. Conversion helpers turn the read texts into typed values and fall back to a default when
 * a text is missing or fails to convert.
 */
#include "zymoptionexchange.h"

#include <climits>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// The flash tool's option routine: a positional argument, the switch
// "internal" and the option "file" with a value, in this order.
class CToolArguments : public CZymArguments
{
public:
    explicit CToolArguments(const std::vector<const char*>& oArguments)
        : CZymArguments(static_cast<int>(oArguments.size()), oArguments.data())
    {
    }

    // m_nPasses counts calls. The remaining lists are captured only when arguments are loaded,
    // before and after this pass's reads.
    void DoExchange(CZymCommandLine& oCommandLine) override
    {
        m_nPasses += 1;
        if (oCommandLine.IsLoaded())
            m_oRemainingBefore = oCommandLine.GetRemainingArguments();
        ExchangeArgument(oCommandLine, m_sProgram, "noprogram");
        // m_bInternal starts true, so a false result proves the default was assigned.
        ExchangeOption(oCommandLine, "internal", false, m_bInternal, false);
        ExchangeOption(oCommandLine, "file", true, m_sFile, "nofile");
        if (oCommandLine.IsLoaded())
            m_oRemainingAfter = oCommandLine.GetRemainingArguments();
    }

    int m_nPasses = 0;
    std::string m_sProgram = "unset";
    bool m_bInternal = true;
    std::string m_sFile = "unset";
    std::vector<std::string> m_oRemainingBefore;
    std::vector<std::string> m_oRemainingAfter;
};

TEST(CommandLineTest, TwoPassesReadArgumentSwitchAndOption)
{
    struct Case
    {
        std::vector<const char*> oArguments;
        std::string sProgram;
        bool bInternal;
        std::string sFile;
        std::vector<std::string> oRemaining;
    };
    // The expected remaining list shows what each pass consumed. The program and "-file" with its
    // value are taken out, while the switch "-internal" stays.
    const Case aCases[] = {
        {{"/opt/kf", "-internal", "-file", "fw.upd"}, "/opt/kf", true, "fw.upd", {"-internal"}},
        {{"/opt/kf", "-file"}, "/opt/kf", false, "nofile", {}},
        {{"/opt/kf", "-file", "two words"}, "/opt/kf", false, "two", {}},
        // The switch is read first and still sees the value of -file.
        {{"/opt/kf", "-file", "-internal"}, "/opt/kf", true, "-internal", {}},
        {{"/opt/kf", "-File", "x.upd"}, "/opt/kf", false, "nofile", {"-File", "x.upd"}},
        {{"-file", "a.upd", "prog"}, "prog", false, "a.upd", {}},
        {{}, "noprogram", false, "nofile", {}},
        {{"", "-internal"}, "noprogram", true, "nofile", {"-internal"}},
    };
    for (const Case& oCase : aCases)
    {
        CToolArguments oArguments(oCase.oArguments);
        EXPECT_TRUE(oArguments.Exchange(0));
        // Exchange calls DoExchange twice.
        EXPECT_EQ(oArguments.m_nPasses, 2);
        EXPECT_EQ(oArguments.m_sProgram, oCase.sProgram);
        EXPECT_EQ(oArguments.m_bInternal, oCase.bInternal);
        EXPECT_EQ(oArguments.m_sFile, oCase.sFile);
        EXPECT_EQ(oArguments.m_oRemainingAfter, oCase.oRemaining);
        // Before the reads of the last pass, the remaining list still holds every argument.
        EXPECT_EQ(oArguments.m_oRemainingBefore.size(), oCase.oArguments.size());
    }
}

// Constructing the command line runs only the declaring pass: fields stay "unset". Yet the
// arguments are loaded, so a positional read can return "prog".
TEST(CommandLineTest, DeclarationPassOnlyDeclaresAndReloadDeclaresAgain)
{
    CToolArguments oArguments({"prog", "-internal"});
    CZymCommandLine oCommandLine(&oArguments);
    EXPECT_TRUE(oCommandLine.IsLoaded());
    EXPECT_EQ(oArguments.m_nPasses, 1);
    EXPECT_EQ(oArguments.m_sProgram, "unset");
    EXPECT_EQ(oArguments.m_sFile, "unset");
    std::string sText = "x";
    EXPECT_TRUE(oCommandLine.GetOption(nullptr, true, sText));
    EXPECT_EQ(sText, "prog");
    // Reload runs one more pass and restores the full remaining list, including the "prog" taken
    // at the positional read above.
    oCommandLine.Reload();
    EXPECT_EQ(oArguments.m_nPasses, 2);
    EXPECT_EQ(oCommandLine.GetRemainingArguments(), (std::vector<std::string>{"prog", "-internal"}));

    // Without an application only the source's arguments are loaded.
    CZymAppCommandLine oWithoutApplication(nullptr, &oArguments);
    EXPECT_TRUE(oWithoutApplication.IsLoaded());
    EXPECT_EQ(oWithoutApplication.GetRemainingArguments().size(), 2u);
    // A default-constructed command line is loaded but empty, so a positional read fails.
    CZymAppCommandLine oEmpty;
    EXPECT_TRUE(oEmpty.IsLoaded());
    EXPECT_FALSE(oEmpty.GetOption(nullptr, true, sText));
}

// A lookup of a switch (no value) reports "0" or "1" as text, and "0" even when the switch is
// absent. A value option gives its next argument and is removed from the remaining list with it;
// the switch stays.
TEST(CommandLineTest, NamedLookupTexts)
{
    CZymArguments oArguments;
    const char* aArguments[] = {"prog", "-v", "-level", "3"};
    oArguments.SetArguments(4, aArguments);
    CZymCommandLine oCommandLine(&oArguments);
    std::string sText = "unchanged";
    EXPECT_FALSE(oCommandLine.GetOption("absent", false, sText));
    EXPECT_EQ(sText, "0");
    EXPECT_TRUE(oCommandLine.GetOption("v", false, sText));
    EXPECT_EQ(sText, "1");
    EXPECT_TRUE(oCommandLine.GetOption("level", true, sText));
    EXPECT_EQ(sText, "3");
    EXPECT_EQ(oCommandLine.GetRemainingArguments(), (std::vector<std::string>{"prog", "-v"}));

    // The value is the next argument whole, blanks and leading "-" included.
    const char* aValues[] = {"prog", "-file", "/srv/my files/fw a.upd", "-file", "-internal"};
    oArguments.SetArguments(5, aValues);
    CZymCommandLine oValues(&oArguments);
    EXPECT_TRUE(oValues.GetOption("file", true, sText));
    EXPECT_EQ(sText, "/srv/my files/fw a.upd");
    // The first "-file" pair was removed, so the same lookup finds the second one and returns
    // "-internal" as its value.
    EXPECT_TRUE(oValues.GetOption("file", true, sText));
    EXPECT_EQ(sText, "-internal");
    EXPECT_EQ(oValues.GetRemainingArguments(), std::vector<std::string>{"prog"});
    // Zero arguments with a null array leave an empty list.
    oArguments.SetArguments(0, nullptr);
    EXPECT_TRUE(oArguments.GetArguments().empty());
}

// AddOption declarations tell the positional read what to skip: "-internal" alone, and "-file"
// together with its next argument. Undeclared "-other", a lone "-" and an empty string all count
// as positionals. A "-file" with nothing after it leaves no positional.
TEST(CommandLineTest, PositionalReadSkipsDeclaredOptionsAndTheirValues)
{
    struct Case
    {
        std::vector<std::string> oArguments;
        bool bFound;
        std::string sText;
    };
    const Case aCases[] = {
        {{"-file", "name.upd", "third"}, true, "third"},
        {{"-other", "word"}, true, "-other"},
        {{"-internal", "-", "x"}, true, "-"},
        {{"-file"}, false, "kept"},
        {{"-internal", "-file", "x"}, false, "kept"},
        {{"-file", "x", "-internal", ""}, true, ""},
    };
    for (const Case& oCase : aCases)
    {
        CZymArguments oArguments;
        std::vector<const char*> oPointers;
        for (const std::string& sArgument : oCase.oArguments)
            oPointers.push_back(sArgument.c_str());
        oArguments.SetArguments(static_cast<int>(oPointers.size()), oPointers.data());
        CZymCommandLine oLoaded(&oArguments);
        oLoaded.AddOption("internal", false);
        oLoaded.AddOption("file", true);
        // Ignored: otherwise a lone "-" would match and swallow what follows.
        oLoaded.AddOption("", true);
        oLoaded.AddOption(nullptr, true);
        std::string sText = "kept";
        // An empty name asks for the positional argument, as nullptr does.
        EXPECT_EQ(oLoaded.GetOption("", true, sText), oCase.bFound) << oCase.oArguments.size();
        EXPECT_EQ(sText, oCase.sText);
        // A found positional is removed, so the remaining count drops by one.
        EXPECT_EQ(oLoaded.GetRemainingArguments().size(), oCase.oArguments.size() - (oCase.bFound ? 1 : 0));
    }
}

// When a name is declared both as a switch and with a value, the skip treats it as taking a value,
// so "value" is not the positional.
TEST(CommandLineTest, PositionalReadSkipsAValueOfANameDeclaredAlsoWithValue)
{
    CZymArguments oArguments;
    const char* aArguments[] = {"-x", "value", "positional"};
    oArguments.SetArguments(3, aArguments);
    CZymCommandLine oCommandLine(&oArguments);
    oCommandLine.AddOption("x", false);
    oCommandLine.AddOption("x", true);
    std::string sText;
    EXPECT_TRUE(oCommandLine.GetOption(nullptr, true, sText));
    EXPECT_EQ(sText, "positional");
}

// The default passed is true. "0" and "1" convert directly. "0x" reads its leading 0. "2" and
// "yes" fail to convert, so the default true is used although bValue started false.
TEST(CommandLineTest, BoolOptionWithValueNeedsZeroOrOne)
{
    struct Case
    {
        const char* pszValue;
        bool bExpected;
    };
    const Case aCases[] = {{"2", true}, {"0", false}, {"1", true}, {"yes", true}, {"0x", false}};
    for (const Case& oCase : aCases)
    {
        CZymArguments oArguments;
        const char* aArguments[] = {"prog", "-debug", oCase.pszValue};
        oArguments.SetArguments(3, aArguments);
        CZymCommandLine oCommandLine(&oArguments);
        bool bValue = false;
        ExchangeOption(oCommandLine, "debug", true, bValue, true);
        EXPECT_EQ(bValue, oCase.bExpected) << oCase.pszValue;
    }
}

// Reads skip leading blanks and stop at the first non-digit, so " 42abc" gives 42 and "0x10" gives
// 0. Overflow, empty and null texts fail and keep the old value.
TEST(ConversionTest, FromStringReadsDecimalAndKeepsTheValueOnFailure)
{
    struct IntCase
    {
        const char* pszText;
        bool bOk;
        int nValue;
    };
    const IntCase aInts[] = {
        {" 42abc", true, 42}, {"abc", false, 99}, {"-17", true, -17}, {"+5", true, 5},
        {"2147483648", false, 99}, {"-2147483648", true, INT_MIN}, {"", false, 99}, {nullptr, false, 99},
        {"0x10", true, 0},
    };
    for (const IntCase& oCase : aInts)
    {
        int nValue = 99;
        EXPECT_EQ(FromString<int>(nValue, oCase.pszText), oCase.bOk) << (oCase.pszText ? oCase.pszText : "null");
        EXPECT_EQ(nValue, oCase.nValue) << (oCase.pszText ? oCase.pszText : "null");
    }

    struct UnsignedCase
    {
        const char* pszText;
        bool bOk;
        unsigned int nValue;
    };
    // For unsigned values, any sign is refused, even "-0" and "+1". 4294967295 fits and 4294967296
    // fails.
    const UnsignedCase aUnsigned[] = {
        {"4294967295", true, 4294967295u}, {"4294967296", false, 7}, {"-1", false, 7},
        {"  -0", false, 7}, {"+1", false, 7}, {" 12 ", true, 12}, {"x1", false, 7},
    };
    for (const UnsignedCase& oCase : aUnsigned)
    {
        unsigned int nValue = 7;
        EXPECT_EQ(FromString<unsigned int>(nValue, oCase.pszText), oCase.bOk) << oCase.pszText;
        EXPECT_EQ(nValue, oCase.nValue) << oCase.pszText;
    }

    struct BoolCase
    {
        const char* pszText;
        bool bOk;
        bool bValue;
    };
    // A bool converts only from 0 or 1, with trailing text ignored. "true", "2" and "-1" fail and
    // keep the old value.
    const BoolCase aBools[] = {{"1", true, true}, {"0", true, false}, {"true", false, true}, {"2", false, true},
                               {"-1", false, true}, {" 0 trailing", true, false}};
    for (const BoolCase& oCase : aBools)
    {
        bool bValue = true;
        EXPECT_EQ(FromString<bool>(bValue, oCase.pszText), oCase.bOk) << oCase.pszText;
        EXPECT_EQ(bValue, oCase.bValue) << oCase.pszText;
    }
    // A bool converts back to the texts "1" and "0".
    EXPECT_EQ(ToString<bool>(true), "1");
    EXPECT_EQ(ToString<bool>(false), "0");
}

} // namespace
