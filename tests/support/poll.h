// Waiting on a condition, as the tests do in place of fixed sleeps.
#pragma once
#include <chrono>
#include <thread>

// Polls `ready` every 20 ms until it holds or `ms` have passed.
template <class F> bool POLL(F ready, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}
