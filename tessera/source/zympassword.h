// A password held in scrambled or plain form. The trace server keeps the
// monitor password only scrambled; a monitor sends the scrambled form, which
// is compared unchanged. There is deliberately no way back to plain text.
#ifndef ZYMPASSWORD_H
#define ZYMPASSWORD_H

#include <iosfwd>
#include <string>

class CZymPassword
{
public:
    explicit CZymPassword(bool bScramble);
    virtual ~CZymPassword();

    // Scrambling object: stores the scrambled form and wipes sSource with
    // NUL characters (keeping its length). Plain object: stores a copy.
    void Set(std::string& sSource);
    const std::string& GetText() const { return m_sText; }
    bool operator==(const CZymPassword& oOther) const;

    // Reads a password from standard input one key at a time, echoing an
    // asterisk per character; Enter (13 or 10) or the end of input ends it.
    void ReadFromConsole();
    void ReadFromConsole(int nInputFd, std::ostream& oEcho);

protected:
    friend std::istream& operator>>(std::istream& oStream, CZymPassword& oPassword);

    std::string m_sText;
    bool m_bScramble;
};

// The stored text as two lower-case hexadecimal digits per byte.
std::ostream& operator<<(std::ostream& oStream, const CZymPassword& oPassword);
// One word of hexadecimal digit pairs into the stored text, unscrambled.
std::istream& operator>>(std::istream& oStream, CZymPassword& oPassword);

#endif
