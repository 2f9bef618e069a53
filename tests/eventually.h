// Waiting for what another thread or process makes true, rather than resting a fixed time.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace tests {

// Whether `done` came true within `limit`, looked at every `step`.
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(5),
                       std::chrono::milliseconds step = std::chrono::milliseconds(2))
{
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(step);
    }
    return true;
}

} // namespace tests
