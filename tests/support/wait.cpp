/*
 * Polls a condition against a steady clock, which changes of the system time do not move.
 */
#include "support/wait.h"

#include <thread>

namespace tallyrin::testing {

bool waitUntil(const std::function<bool()>& until, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    // Checked before the deadline, even with a zero limit.
    while (!until()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace tallyrin::testing
