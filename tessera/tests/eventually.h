// Tests wait for what another thread brings about by polling its condition
// until it holds or a generous limit has passed, so that a slow sanitizer
// build never turns a wait into a failure.
#ifndef EVENTUALLY_H
#define EVENTUALLY_H

#include <chrono>
#include <thread>

template <typename TCondition>
bool Eventually(TCondition fnCondition, std::chrono::milliseconds oLimit = std::chrono::seconds(30))
{
    const auto oEnd = std::chrono::steady_clock::now() + oLimit;
    while (!fnCondition())
    {
        if (std::chrono::steady_clock::now() > oEnd)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

#endif
