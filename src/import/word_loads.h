#pragma once

// Reading the bytes of a short text as the low bytes of a little-endian word,
// for the hashed look-ups of identifiers and element names.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tallyrin::import {

// The eight bytes at `p`.
inline std::uint64_t loadWord(const char* p)
{
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

// The 0 to 8 bytes at `p` as the low bytes of a word, read as two overlapping
// halves so that no byte after them is read.
inline std::uint64_t loadUpTo8(const char* p, std::size_t n)
{
    if (n >= 8)
        return loadWord(p);
    if (n >= 4) {
        std::uint32_t low, high;
        std::memcpy(&low, p, 4);
        std::memcpy(&high, p + n - 4, 4);
        return low | (static_cast<std::uint64_t>(high) << (8 * (n - 4)));
    }
    if (n >= 2) {
        std::uint16_t low, high;
        std::memcpy(&low, p, 2);
        std::memcpy(&high, p + n - 2, 2);
        return low | (static_cast<std::uint64_t>(high) << (8 * (n - 2)));
    }
    return n == 1 ? static_cast<unsigned char>(p[0]) : 0;
}

} // namespace tallyrin::import
