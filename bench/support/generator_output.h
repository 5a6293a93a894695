/*
 * Produces repeatable pseudo-random numbers and writes large text files through a memory buffer.
 * The same seed and the same order of calls give the same values, so an added draw shifts all the
 * later ones.
 */
#pragma once

// What the file generators share: a seeded random sequence and a buffered
// output that counts its bytes.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

namespace tallyrin::bench::generator {

class Random {
public:
    explicit Random(std::uint64_t seed)
        : m_state(seed)
    {
    }

    // splitmix64
    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 <= value < bound
    std::uint32_t below(std::uint32_t bound) { return static_cast<std::uint32_t>(((next() >> 32) * bound) >> 32); }
    // high must be greater than low, because their difference is the divisor: between(10, 13)
    // gives 10, 11 or 12.
    std::int64_t between(std::int64_t low, std::int64_t high) // low <= value < high
    {
        return low + static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(high - low));
    }
    // 0 is never true and 100 always is, since the draw runs from 0 to 99.
    bool chance(std::uint32_t percent) { return below(100) < percent; }

private:
    std::uint64_t m_state;
};

// Buffered output that counts its bytes.
class BufferedOut {
public:
    explicit BufferedOut(std::ofstream& file)
        : m_file(file)
    {
        m_buffer.reserve(1 << 20);
    }
    BufferedOut& operator<<(std::string_view text)
    {
        m_buffer.append(text);
        if (m_buffer.size() >= (1u << 20))
            flush();
        return *this;
    }
    BufferedOut& operator<<(std::int64_t value)
    {
        // The longest 64-bit value takes 20 characters with its sign, plus the terminating zero.
        char digits[24];
        const int n = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value));
        return *this << std::string_view(digits, static_cast<std::size_t>(n));
    }
    // Has to be called after the last output: text below the 1 MiB threshold stays in the buffer
    // and is missing from bytes() until then.
    void flush()
    {
        m_file.write(m_buffer.data(), static_cast<std::streamsize>(m_buffer.size()));
        m_bytes += static_cast<std::int64_t>(m_buffer.size());
        m_buffer.clear();
    }
    std::int64_t bytes() const { return m_bytes; }

private:
    std::ofstream& m_file;
    std::string m_buffer;
    std::int64_t m_bytes = 0;
};

} // namespace tallyrin::bench::generator
