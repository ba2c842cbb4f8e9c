// The original platform's owner-recursive timed mutex, from an owner and a
// count over a std::mutex and a condition variable; see the header.
#include "platform/recursivemutex.h"

#include "platform/deadline.h"

CRecursiveMutex::CRecursiveMutex() : m_nCount(0)
{
}

CRecursiveMutex::~CRecursiveMutex()
{
}

bool CRecursiveMutex::Lock(uint32_t nMilliseconds)
{
    const std::thread::id oMe = std::this_thread::get_id();
    std::unique_lock<std::mutex> oLock(m_oMutex);
    if (m_nCount > 0 && m_oOwner == oMe)
    {
        ++m_nCount;
        return true;
    }
    auto bFree = [this] { return m_nCount == 0; };
    if (nMilliseconds == PLATFORM_INFINITE)
        m_oReleased.wait(oLock, bFree);
    else if (!m_oReleased.wait_until(oLock, DeadlineAfter(nMilliseconds), bFree))
        return false;
    m_oOwner = oMe;
    m_nCount = 1;
    return true;
}

bool CRecursiveMutex::Unlock()
{
    std::lock_guard<std::mutex> oLock(m_oMutex);
    if (m_nCount == 0 || m_oOwner != std::this_thread::get_id())
        return false;
    if (--m_nCount == 0)
    {
        m_oOwner = std::thread::id();
        m_oReleased.notify_one();
    }
    return true;
}
