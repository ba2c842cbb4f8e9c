// Send time-out of a socket through SO_SNDTIMEO.
#include "sendtimeout.h"

#include <sys/socket.h>
#include <sys/time.h>

int SetSendTimeout(int nSocket, int nMilliseconds)
{
    if (nSocket < 0 || nMilliseconds < 0)
        return -1;
    timeval oTimeout;
    // Split into seconds and microseconds, e.g. 2500 ms gives 2 s and 500000 µs; 0 disables the
    // time-out.
    oTimeout.tv_sec = nMilliseconds / 1000;
    oTimeout.tv_usec = (nMilliseconds % 1000) * 1000;
    return setsockopt(nSocket, SOL_SOCKET, SO_SNDTIMEO, &oTimeout, sizeof(oTimeout));
}
