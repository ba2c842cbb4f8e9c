// Scrambling, hexadecimal text, equality and console entry of passwords.
#include "zympassword.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sstream>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace
{

// A plain object stores the bytes unchanged, and its stream output gives two lowercase hex digits
// per byte. The copy is needed because Set takes a non-const reference.
std::string ToHex(const std::string& sBytes)
{
    std::ostringstream oStream;
    CZymPassword oPlain(false);
    std::string sCopy = sBytes;
    oPlain.Set(sCopy);
    oStream << oPlain;
    return oStream.str();
}

// The parameter is taken by value because a scrambling Set overwrites its source.
std::string Scrambled(std::string sText)
{
    CZymPassword oPassword(true);
    oPassword.Set(sText);
    return oPassword.GetText();
}

// The hex length is twice the input length, so scrambling keeps the byte count. Each prefix pins
// the leading bytes of one case, and equal inputs must give equal output.
TEST(Password, ScramblingIsAPureFunctionOfTheText)
{
    struct SCase
    {
        std::string sPlain;
        const char* pszHexPrefix;
    };
    const SCase aCases[] = {
        {"abc", "016000"},
        {"secret", "016207731062"},
        {std::string(2, '\0'), "0200"},
        // Only the low 8 bits of the length take part: 256 gives 0, 257 gives 1.
        {std::string(256, '\x07'), "00070007"},
        {[] {
             std::string s;
             for (int i = 0; i < 256; ++i)
                 s += static_cast<char>(i);
             return s + 'x';
         }(),
         "79797a78"},
    };
    for (const SCase& o : aCases)
    {
        const std::string sHex = ToHex(Scrambled(o.sPlain));
        EXPECT_EQ(o.sPlain.size() * 2, sHex.size());
        EXPECT_EQ(o.pszHexPrefix, sHex.substr(0, std::string(o.pszHexPrefix).size())) << o.pszHexPrefix;
    }
    EXPECT_EQ(Scrambled("secret"), Scrambled("secret"));
    EXPECT_NE(Scrambled("secret"), Scrambled("secreT"));
}

// A scrambling Set replaces the source with the same number of NUL bytes, while a plain Set leaves
// it intact. A later Set always replaces the whole stored text.
TEST(Password, SetWipesTheSourceOnlyWhenScrambling)
{
    CZymPassword oScrambling(true);
    std::string sSource = "abc";
    oScrambling.Set(sSource);
    EXPECT_EQ(std::string(3, '\0'), sSource);
    EXPECT_EQ(std::string("\x01\x60\x00", 3), oScrambling.GetText());

    // A new text replaces the old one, whatever it was.
    std::string sOther = "secret";
    oScrambling.Set(sOther);
    EXPECT_EQ(Scrambled("secret"), oScrambling.GetText());

    CZymPassword oPlain(false);
    std::string sKept = "abc";
    oPlain.Set(sKept);
    EXPECT_EQ("abc", sKept);
    EXPECT_EQ("abc", oPlain.GetText());
    std::string sShort = "x";
    oPlain.Set(sShort);
    EXPECT_EQ("x", oPlain.GetText());

    // sSource now holds three NULs from the scrambling Set above. Setting it and then an empty
    // text must leave an empty text in both modes.
    for (bool bScramble : {true, false})
    {
        CZymPassword oEmpty(bScramble);
        std::string sEmpty;
        oEmpty.Set(sSource);
        oEmpty.Set(sEmpty);
        EXPECT_EQ("", oEmpty.GetText());
    }
}

// == compares the stored bytes only, whatever the scramble flag. A scrambling object equals a
// plain one holding its scrambled bytes but not the plain text, and texts differing only in length
// are unequal.
TEST(Password, EqualityComparesStoredTextsOnly)
{
    CZymPassword oScrambling(true);
    std::string sSecret = "monitor";
    oScrambling.Set(sSecret);

    // The login check: plain objects from the stored and the received text.
    std::string sStored = oScrambling.GetText();
    std::string sReceived = Scrambled("monitor");
    CZymPassword oFromStore(false), oFromPeer(false);
    oFromStore.Set(sStored);
    oFromPeer.Set(sReceived);
    EXPECT_TRUE(oFromStore == oFromPeer);
    EXPECT_TRUE(oScrambling == oFromPeer);

    std::string sPlainSent = "monitor";
    CZymPassword oPlainPeer(false);
    oPlainPeer.Set(sPlainSent);
    EXPECT_FALSE(oFromStore == oPlainPeer);

    // Same bytes up to a length difference, and an embedded NUL.
    std::string sA("ab\0", 3), sB("ab");
    CZymPassword oA(false), oB(false);
    oA.Set(sA);
    oB.Set(sB);
    EXPECT_FALSE(oA == oB);
}

TEST(Password, HexadecimalTextBothWays)
{
    EXPECT_EQ("000aff", ToHex(std::string("\x00\x0a\xff", 3)));
    EXPECT_EQ("", ToHex(""));

    const std::string sBytes("\x00\x0a\xff", 3);
    // Reading skips leading blanks and accepts upper-case digits. It stops after whole byte pairs,
    // dropping a lone trailing digit. It stores the bytes as read, without scrambling them again,
    // even in a scrambling object.
    for (const char* pszText : {"000aff", "000AFF1", "  000aff rest"})
    {
        CZymPassword oRead(true);
        std::istringstream oStream(pszText);
        oStream >> oRead;
        EXPECT_EQ(sBytes, oRead.GetText()) << pszText;
    }

    // Written and read back, a scrambled text stays as stored.
    CZymPassword oScrambling(true);
    std::string sSecret = "pass word";
    oScrambling.Set(sSecret);
    std::stringstream oStream;
    oStream << oScrambling << ' ' << 42;
    CZymPassword oBack(true);
    int nAfter = 0;
    oStream >> oBack >> nAfter;
    EXPECT_TRUE(oBack == oScrambling);
    EXPECT_EQ(42, nAfter); // the stream is back to decimal

    CZymPassword oEmpty(false);
    std::istringstream oNothing("");
    // An empty stream leaves an empty text.
    oNothing >> oEmpty;
    EXPECT_EQ("", oEmpty.GetText());
}

// Console input from a pipe holding the given keys, then end of input.
std::string ReadKeys(const std::string& sKeys, bool bScramble, std::string& sEcho)
{
    int anPipe[2];
    EXPECT_EQ(0, pipe(anPipe));
    EXPECT_EQ(static_cast<ssize_t>(sKeys.size()), write(anPipe[1], sKeys.data(), sKeys.size()));
    close(anPipe[1]);
    CZymPassword oPassword(bScramble);
    std::ostringstream oEcho;
    oPassword.ReadFromConsole(anPipe[0], oEcho);
    close(anPipe[0]);
    sEcho = oEcho.str();
    return oPassword.GetText();
}

// Enter ("\r") or a newline ends the entry. A NUL byte is dropped together with the byte after it.
// Other bytes, backspace and escape included, are stored as they are. Each stored byte echoes one
// '*', and a newline follows.
TEST(Password, ConsoleEntry)
{
    struct SCase
    {
        std::string sKeys;
        std::string sStored;
        const char* pszEcho;
    };
    const SCase aCases[] = {
        {"abc\r", "abc", "***\n"},
        {"abc\ndef\r", "abc", "***\n"},
        {std::string("a\0;b\r", 5), "ab", "**\n"},
        {std::string("a\xE0H\r", 4), "a\xE0H", "***\n"},
        {"a\bc\x1b\r", "a\bc\x1b", "****\n"},
        {"\r", "", "\n"},
        // End of input ends the entry instead of waiting for Enter for ever.
        {"xy", "xy", "**\n"},
        {"", "", "\n"},
        {std::string("x\0", 2), "x", "*\n"},
    };
    for (const SCase& o : aCases)
    {
        std::string sEcho;
        EXPECT_EQ(o.sStored, ReadKeys(o.sKeys, false, sEcho)) << o.pszEcho;
        EXPECT_EQ(o.pszEcho, sEcho);
    }
    std::string sEcho;
    // Console entry into a scrambling object stores the same bytes as Set would.
    EXPECT_EQ(Scrambled("abc"), ReadKeys("abc\r", true, sEcho));
}

// A pseudo-terminal pair lets ReadFromConsole change real terminal settings. The test then checks
// that the local flags, the input flags and VMIN are as before.
TEST(Password, ConsoleEntryRestoresTheTerminal)
{
    int nMaster = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(nMaster, 0);
    ASSERT_EQ(0, grantpt(nMaster));
    ASSERT_EQ(0, unlockpt(nMaster));
    int nSlave = open(ptsname(nMaster), O_RDWR | O_NOCTTY);
    ASSERT_GE(nSlave, 0);

    // Non-canonical, so the keys written below are readable as they come;
    // echo and the other flags stay as a terminal has them.
    struct termios oBefore;
    ASSERT_EQ(0, tcgetattr(nSlave, &oBefore));
    oBefore.c_lflag &= ~ICANON;
    oBefore.c_iflag &= ~ICRNL;
    ASSERT_EQ(0, tcsetattr(nSlave, TCSANOW, &oBefore));
    // Reading the settings back records what the terminal actually applied, which is what the
    // final comparison needs.
    ASSERT_EQ(0, tcgetattr(nSlave, &oBefore));
    ASSERT_EQ(4, write(nMaster, "pw1\r", 4));

    CZymPassword oPassword(false);
    std::ostringstream oEcho;
    oPassword.ReadFromConsole(nSlave, oEcho);
    EXPECT_EQ("pw1", oPassword.GetText());
    EXPECT_EQ("***\n", oEcho.str());

    struct termios oAfter;
    ASSERT_EQ(0, tcgetattr(nSlave, &oAfter));
    EXPECT_EQ(oBefore.c_lflag, oAfter.c_lflag);
    EXPECT_EQ(oBefore.c_iflag, oAfter.c_iflag);
    EXPECT_EQ(oBefore.c_cc[VMIN], oAfter.c_cc[VMIN]);
    close(nSlave);
    close(nMaster);
}

} // namespace
