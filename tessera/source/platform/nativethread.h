// Operating-system thread with a chosen stack size, standing in for the
// original platform's thread handles: pthread_create with a stack-size
// attribute, pthread_join to wait for the end and release the thread. Thread
// ids are the kernel's (gettid), which fit the original's 32-bit ids.
#ifndef PLATFORM_NATIVETHREAD_H
#define PLATFORM_NATIVETHREAD_H

#include <cstdint>
#include <pthread.h>

class CNativeThread
{
public:
    typedef void (*PFN_ENTRY)(void* pArgument);

    CNativeThread();
    // Joins a thread that was never joined, so no thread is leaked.
    ~CNativeThread();

    // nStackSize 0 takes the system's default. False when no thread exists
    // afterwards (already one, or creation refused).
    bool Create(PFN_ENTRY pfnEntry, void* pArgument, int32_t nStackSize);
    // Waits without limit for the thread to end and releases it; nothing
    // happens when there is none.
    void Join();
    bool Exists() const;
    // True when called from the thread itself.
    bool IsCurrent() const;

    static uint32_t CurrentId();

private:
    CNativeThread(const CNativeThread&) = delete;
    CNativeThread& operator=(const CNativeThread&) = delete;

    pthread_t m_hThread;
    bool m_bExists;
};

#endif
