// Millisecond time-outs of the original platform's waits (all bits set means
// no limit) turned into deadlines on the monotonic clock, so that a change of
// the wall clock neither shortens nor stretches a wait.
#ifndef PLATFORM_DEADLINE_H
#define PLATFORM_DEADLINE_H

#include <chrono>
#include <cstdint>

const uint32_t PLATFORM_INFINITE = 0xFFFFFFFFu;

inline std::chrono::steady_clock::time_point DeadlineAfter(uint32_t nMilliseconds)
{
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(nMilliseconds);
}

#endif
