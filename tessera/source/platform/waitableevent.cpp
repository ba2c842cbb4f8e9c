// The original platform's auto-reset events and its wait for any of several
// events, over mutexes and condition variables; see the header.
#include "platform/waitableevent.h"

#include <algorithm>
#include <condition_variable>
#include <system_error>
#include <vector>

#include "platform/deadline.h"

// One waiting thread. m_nFired is -1 while it waits, the index of the event
// that released it, or CANCELLED once it gave up; a signal only fires a waiter
// still at -1, so it is never lost to a waiter that has left.
struct CWaitableEvent::SWaiter
{
    enum
    {
        WAITING = -1,
        CANCELLED = -2
    };

    std::mutex m_oMutex;
    std::condition_variable m_oFired;
    int m_nFired = WAITING;

    bool Fire(int nIndex)
    {
        std::lock_guard<std::mutex> oLock(m_oMutex);
        if (m_nFired != WAITING)
            return false;
        m_nFired = nIndex;
        m_oFired.notify_one();
        return true;
    }

    // Ends the wait: the index that fired, or -1 after cancelling.
    int Finish()
    {
        std::lock_guard<std::mutex> oLock(m_oMutex);
        if (m_nFired == WAITING)
            m_nFired = CANCELLED;
        return m_nFired >= 0 ? m_nFired : -1;
    }
};

namespace
{
// Locks the distinct events of a list in address order, so two waiters over
// overlapping lists cannot deadlock, and unlocks them at scope end.
class CEventSetLock
{
public:
    explicit CEventSetLock(std::vector<std::mutex*> oMutexes) : m_oMutexes(std::move(oMutexes))
    {
        std::sort(m_oMutexes.begin(), m_oMutexes.end());
        m_oMutexes.erase(std::unique(m_oMutexes.begin(), m_oMutexes.end()), m_oMutexes.end());
        for (std::mutex* pMutex : m_oMutexes)
            pMutex->lock();
    }
    ~CEventSetLock()
    {
        for (auto it = m_oMutexes.rbegin(); it != m_oMutexes.rend(); ++it)
            (*it)->unlock();
    }

private:
    std::vector<std::mutex*> m_oMutexes;
};
}

CWaitableEvent::CWaitableEvent() : m_bSignalled(false)
{
}

CWaitableEvent::~CWaitableEvent()
{
}

int CWaitableEvent::Signal()
{
    try
    {
        std::lock_guard<std::mutex> oLock(m_oMutex);
        while (!m_oWaiters.empty())
        {
            SRegistration oFirst = m_oWaiters.front();
            m_oWaiters.pop_front();
            if (oFirst.m_pWaiter->Fire(oFirst.m_nIndex))
                return 0;
        }
        m_bSignalled = true;
        return 0;
    }
    catch (const std::system_error& oError)
    {
        return oError.code().value();
    }
}

void CWaitableEvent::Reset()
{
    std::lock_guard<std::mutex> oLock(m_oMutex);
    m_bSignalled = false;
}

bool CWaitableEvent::Wait(uint32_t nMilliseconds)
{
    CWaitableEvent* pThis = this;
    return WaitMany(&pThis, 1, nMilliseconds) == 0;
}

bool CWaitableEvent::ConsumeLocked()
{
    bool bWasSignalled = m_bSignalled;
    m_bSignalled = false;
    return bWasSignalled;
}

void CWaitableEvent::Unregister(SWaiter* pWaiter)
{
    std::lock_guard<std::mutex> oLock(m_oMutex);
    m_oWaiters.remove_if([pWaiter](const SRegistration& oEntry) { return oEntry.m_pWaiter == pWaiter; });
}

int CWaitableEvent::WaitMany(CWaitableEvent* const* ppEvents, size_t nCount, uint32_t nMilliseconds)
{
    if (nCount == 0 || std::find(ppEvents, ppEvents + nCount, nullptr) != ppEvents + nCount)
        return -1;
    SWaiter oWaiter;
    {
        std::vector<std::mutex*> oMutexes;
        for (size_t i = 0; i < nCount; ++i)
            oMutexes.push_back(&ppEvents[i]->m_oMutex);
        CEventSetLock oLock(std::move(oMutexes));
        for (size_t i = 0; i < nCount; ++i)
            if (ppEvents[i]->ConsumeLocked())
                return static_cast<int>(i);
        if (nMilliseconds == 0)
            return -1;
        for (size_t i = 0; i < nCount; ++i)
            ppEvents[i]->m_oWaiters.push_back(SRegistration{&oWaiter, static_cast<int>(i)});
    }
    {
        std::unique_lock<std::mutex> oLock(oWaiter.m_oMutex);
        auto bFired = [&oWaiter] { return oWaiter.m_nFired != SWaiter::WAITING; };
        if (nMilliseconds == PLATFORM_INFINITE)
            oWaiter.m_oFired.wait(oLock, bFired);
        else
            oWaiter.m_oFired.wait_until(oLock, DeadlineAfter(nMilliseconds), bFired);
    }
    int nResult = oWaiter.Finish();
    for (size_t i = 0; i < nCount; ++i)
        ppEvents[i]->Unregister(&oWaiter);
    return nResult;
}
