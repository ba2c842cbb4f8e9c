// The original platform's key-at-a-time console read without echo, over a
// termios raw mode that is restored on every way out; see the header.
#include "platform/rawconsole.h"

#include <cerrno>
#include <unistd.h>

CZymRawConsole::CZymRawConsole(int nFd) : m_nFd(nFd), m_bRestore(false), m_oSaved()
{
    if (tcgetattr(m_nFd, &m_oSaved) != 0)
        return;
    struct termios oRaw = m_oSaved;
    // No echo, no line editing, no signal keys: every key reaches the reader
    // as its code, Enter as 13 because carriage returns are not translated.
    oRaw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    oRaw.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON);
    oRaw.c_cc[VMIN] = 1;
    oRaw.c_cc[VTIME] = 0;
    m_bRestore = tcsetattr(m_nFd, TCSANOW, &oRaw) == 0;
}

CZymRawConsole::~CZymRawConsole()
{
    if (m_bRestore)
        tcsetattr(m_nFd, TCSANOW, &m_oSaved);
}

int CZymRawConsole::ReadKey()
{
    unsigned char b = 0;
    for (;;)
    {
        ssize_t nRead = read(m_nFd, &b, 1);
        if (nRead == 1)
            return b;
        if (nRead < 0 && errno == EINTR)
            continue;
        return -1;
    }
}
