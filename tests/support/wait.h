#pragma once

#include <chrono>
#include <functional>

namespace tallyrin::testing {

// Checks `until` every millisecond until it holds or `limit` has passed;
// whether it holds. A test that waits for another thread waits only through
// this (or waitFor in a window test), so no wait is unbounded.
[[nodiscard]] bool waitUntil(
    const std::function<bool()>& until, std::chrono::milliseconds limit = std::chrono::seconds(20));

} // namespace tallyrin::testing
