#pragma once

// How many CPUs this process may run on.

#include <cstddef>

namespace tallyrin::system {

// The CPUs the process may be scheduled on (its affinity, as `taskset` sets
// it), at least 1.
std::size_t usableProcessorCount();

} // namespace tallyrin::system
