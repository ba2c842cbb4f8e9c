// Auto-reset event with timed waits and a wait for any of several events, as
// the original platform's event objects behave: a signal releases exactly one
// waiter (or stays set until one comes), and the wait it satisfies clears it.
// POSIX has no such object, so each event keeps a flag and a list of waiters
// under its own mutex; a waiter owns a condition variable on the monotonic
// clock and registers with every event it waits for, so a signal hands itself
// to the first registered waiter that has not fired yet.
#ifndef PLATFORM_WAITABLEEVENT_H
#define PLATFORM_WAITABLEEVENT_H

#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>

class CWaitableEvent
{
public:
    CWaitableEvent();
    ~CWaitableEvent();

    // Returns 0, or the error code of a failed lock.
    int Signal();
    void Reset();
    // ZYM_INFINITE-style all-bits-set waits without limit; 0 only polls.
    bool Wait(uint32_t nMilliseconds);
    // Index of the event that satisfied the wait (the lowest one when several
    // are set already), -1 on time-out or for an empty list or a null entry.
    static int WaitMany(CWaitableEvent* const* ppEvents, size_t nCount, uint32_t nMilliseconds);

private:
    CWaitableEvent(const CWaitableEvent&) = delete;
    CWaitableEvent& operator=(const CWaitableEvent&) = delete;

    struct SWaiter;
    struct SRegistration
    {
        SWaiter* m_pWaiter;
        int m_nIndex;
    };

    bool ConsumeLocked();
    void Unregister(SWaiter* pWaiter);

    std::mutex m_oMutex;
    bool m_bSignalled;
    std::list<SRegistration> m_oWaiters;
};

#endif
