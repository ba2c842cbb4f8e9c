// Owner-recursive mutex with a timed lock, as the original platform's mutex
// objects behave: the owning thread may lock again and must unlock once per
// lock, and an unlock by any other thread fails instead of being undefined.
// Built from an owner id and a count over a std::mutex and a condition
// variable on the monotonic clock (std::recursive_timed_mutex leaves the
// foreign unlock undefined).
#ifndef PLATFORM_RECURSIVEMUTEX_H
#define PLATFORM_RECURSIVEMUTEX_H

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class CRecursiveMutex
{
public:
    CRecursiveMutex();
    ~CRecursiveMutex();

    // All bits set waits without limit; true when the caller owns the mutex.
    bool Lock(uint32_t nMilliseconds);
    // False when the caller does not own the mutex.
    bool Unlock();

private:
    CRecursiveMutex(const CRecursiveMutex&) = delete;
    CRecursiveMutex& operator=(const CRecursiveMutex&) = delete;

    std::mutex m_oMutex;
    std::condition_variable m_oReleased;
    std::thread::id m_oOwner;
    unsigned int m_nCount;
};

#endif
