#pragma once

// Measurements the benchmarks share: the raw expat floor of an XML import and
// the process's peak resident memory.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tallyrin::bench {

// Raw expat over the file, read in chunks of `chunkSize` as the import reads
// it; the time in seconds. A file that cannot be read or parsed stops the run.
double rawExpatParseSeconds(const std::string& path, std::size_t chunkSize);

// Resets the peak resident size of the process (Linux 4.0 and later).
void resetPeakMemory();
// The peak resident size since the last reset, in KiB.
std::int64_t peakMemoryKb();

} // namespace tallyrin::bench
