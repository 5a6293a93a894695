#pragma once

// Short copies without a call: most names, texts and values an import moves
// are a few bytes long.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tallyrin {

// Copies the first and the last sizeof(Word) of `size` bytes (at least that
// many, at most twice), both read before either is written.
template <typename Word> void moveEnds(char* to, const char* from, std::size_t size)
{
    Word head;
    Word tail;
    std::memcpy(&head, from, sizeof head);
    std::memcpy(&tail, from + size - sizeof tail, sizeof tail);
    std::memcpy(to, &head, sizeof head);
    std::memcpy(to + size - sizeof tail, &tail, sizeof tail);
}

// Copies `size` bytes, which may overlap; up to 16 without a call, as most
// values are that short.
inline void moveBytes(char* to, const char* from, std::size_t size)
{
    if (size > 16) {
        std::memmove(to, from, size);
    } else if (size >= 8) {
        moveEnds<std::uint64_t>(to, from, size);
    } else if (size >= 4) {
        moveEnds<std::uint32_t>(to, from, size);
    } else if (size > 0) {
        const char first = from[0];
        const char middle = from[size / 2];
        const char last = from[size - 1];
        to[0] = first;
        to[size / 2] = middle;
        to[size - 1] = last;
    }
}

} // namespace tallyrin
