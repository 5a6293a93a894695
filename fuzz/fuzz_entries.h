#pragma once

// The entries the fuzz targets feed their inputs through. Each takes the raw
// bytes of one input and runs them through the engine's real path; a crash,
// hang, leak or sanitizer report is the only failure. The replay test runs the
// kept inputs of tests/fixtures/fuzz/<name>/ through the same entries.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tallyrin::fuzz {

using Entry = void (*)(const std::uint8_t* data, std::size_t size);

struct Target {
    std::string_view name; // also the name of the target's executable (fuzz_<name>)
    Entry run;
};

std::span<const Target> targets();
const Target* findTarget(std::string_view name);

} // namespace tallyrin::fuzz
