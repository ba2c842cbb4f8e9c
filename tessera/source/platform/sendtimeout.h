// A blocking send on the original platform waits for as long as the peer does
// not read. Here a connection that must not stall its sender gets a send
// time-out (SO_SNDTIMEO): a send still blocked when it runs out fails with
// EAGAIN, which the sender takes as a failed send.
#ifndef PLATFORM_SENDTIMEOUT_H
#define PLATFORM_SENDTIMEOUT_H

// 0, or -1 when the option cannot be set (the last error holds why).
int SetSendTimeout(int nSocket, int nMilliseconds);

#endif
