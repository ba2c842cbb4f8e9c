// Key-at-a-time console input without echo. The original platform read one
// key code from the console with no echo and no line editing; here the
// terminal is switched into raw mode for as long as a CZymRawConsole object
// lives, and restored when it goes, whichever way the reader leaves. Input
// that is not a terminal (a pipe, a file) is read unchanged.
#ifndef RAWCONSOLE_H
#define RAWCONSOLE_H

#include <termios.h>

class CZymRawConsole
{
public:
    explicit CZymRawConsole(int nFd);
    ~CZymRawConsole();

    // The next byte (0 to 255), or -1 at end of input or on a read error.
    int ReadKey();

private:
    CZymRawConsole(const CZymRawConsole&) = delete;
    CZymRawConsole& operator=(const CZymRawConsole&) = delete;

    int m_nFd;
    bool m_bRestore;
    struct termios m_oSaved;
};

#endif
