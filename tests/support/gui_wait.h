#pragma once

#include <functional>

namespace tallyrin::testing {

// Runs the event loop in steps of 5 ms until `until` holds or `limitMs` have
// passed; whether it holds. A window test waits only through this, so no wait
// is unbounded.
[[nodiscard]] bool waitFor(const std::function<bool()>& until, int limitMs = 20000);

} // namespace tallyrin::testing
