// Scrambled password.
#include "zympassword.h"

#include <algorithm>
#include <cctype>
#include <iomanip>
#include <iostream>
#include <unistd.h>

#include "platform/rawconsole.h"

namespace
{

const int KEY_FUNCTION_LEAD = 0;
const int KEY_CARRIAGE_RETURN = 13;
const int KEY_LINE_FEED = 10;

// Each output byte depends on its input byte, the output byte before it (the
// last input byte for the first) and the low byte of the length.
std::string Scramble(const std::string& sSource)
{
    std::string sOut(sSource.size(), '\0');
    if (sSource.empty())
        return sOut;
    // Only the low byte of the length is used, so a 258-character password mixes in 2.
    const unsigned char nLength = static_cast<unsigned char>(sSource.size());
    unsigned char nPrevious = static_cast<unsigned char>(sSource.back());
    for (size_t i = 0; i < sSource.size(); ++i)
    {
        // For "AB": the length is 2 and nPrevious starts at 0x42. The first output is 0x41^0x42^2
        // = 0x01, and the second is 0x42^0x01^2 = 0x41.
        nPrevious = static_cast<unsigned char>(sSource[i]) ^ nPrevious ^ nLength;
        sOut[i] = static_cast<char>(nPrevious);
    }
    return sOut;
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    // A letter is upper-cased, so a..f and A..F both give 10..15.
    return std::toupper(static_cast<unsigned char>(c)) - 55;
}

} // namespace

CZymPassword::CZymPassword(bool bScramble) : m_bScramble(bScramble)
{
}

CZymPassword::~CZymPassword()
{
}

void CZymPassword::Set(std::string& sSource)
{
    if (!m_bScramble)
    {
        m_sText = sSource;
        return;
    }
    m_sText = Scramble(sSource);
    std::fill(sSource.begin(), sSource.end(), '\0');
}

bool CZymPassword::operator==(const CZymPassword& oOther) const
{
    // Only the stored forms are compared, so a scrambled object and a plain one holding the same
    // password differ.
    return m_sText == oOther.m_sText;
}

void CZymPassword::ReadFromConsole()
{
    ReadFromConsole(STDIN_FILENO, std::cout);
}

void CZymPassword::ReadFromConsole(int nInputFd, std::ostream& oEcho)
{
    std::string sEntry;
    {
        // The inner block ends the console object before the closing newline is written.
        CZymRawConsole oConsole(nInputFd);
        for (;;)
        {
            int nKey = oConsole.ReadKey();
            if (nKey < 0 || nKey == KEY_CARRIAGE_RETURN || nKey == KEY_LINE_FEED)
                break;
            // A 0 key starts a two-key sequence, and its second key is dropped.
            if (nKey == KEY_FUNCTION_LEAD)
            {
                if (oConsole.ReadKey() < 0)
                    break;
                continue;
            }
            sEntry += static_cast<char>(nKey);
            oEcho << '*' << std::flush;
        }
    }
    oEcho << std::endl;
    Set(sEntry);
    // A plain object keeps a copy; the entry itself never outlives the call.
    std::fill(sEntry.begin(), sEntry.end(), '\0');
}

std::ostream& operator<<(std::ostream& oStream, const CZymPassword& oPassword)
{
    oStream << std::hex;
    for (char c : oPassword.GetText())
        oStream << std::setw(2) << std::setfill('0') << static_cast<unsigned int>(static_cast<unsigned char>(c));
    return oStream << std::dec;
}

std::istream& operator>>(std::istream& oStream, CZymPassword& oPassword)
{
    std::string sWord;
    oStream >> sWord;
    std::string sBytes;
    // Digits are read in pairs, and an odd last digit is ignored; for example, "abc" gives the
    // single byte 0xAB.
    for (size_t i = 0; i + 1 < sWord.size(); i += 2)
        sBytes += static_cast<char>((HexDigitValue(sWord[i]) * 16 + HexDigitValue(sWord[i + 1])) & 0xFF);
    // Hexadecimal carries the stored form: never scrambled again.
    oPassword.m_sText.swap(sBytes);
    return oStream;
}
