#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace tallyrin {

// Bytes that only grow: clearing keeps the room, so filling the buffer again
// allocates nothing.
class ByteBuffer {
public:
    // `least`: the room taken at the first growth.
    explicit ByteBuffer(std::size_t least = 0)
        : m_least(least)
    {
    }

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    void clear() { m_size = 0; }
    const char* data() const { return m_bytes.get(); }
    std::string_view view() const { return { m_bytes.get(), m_size }; }

    // Room for `count` more bytes, to be written at the pointer returned.
    char* extend(std::size_t count)
    {
        char* at = reserve(count);
        m_size += count;
        return at;
    }
    // Room for at least `count` more bytes at the pointer returned; commit()
    // takes what was written there, up to its end.
    char* reserve(std::size_t count)
    {
        if (m_capacity - m_size < count)
            grow(count);
        return m_bytes.get() + m_size;
    }
    void commit(const char* end) { m_size = static_cast<std::size_t>(end - m_bytes.get()); }

private:
    void grow(std::size_t count)
    {
        const std::size_t capacity = std::max({ m_size + count, 2 * m_capacity, m_least });
        auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
        if (m_size > 0)
            std::memcpy(bytes.get(), m_bytes.get(), m_size);
        m_bytes = std::move(bytes);
        m_capacity = capacity;
    }

    std::unique_ptr<char[]> m_bytes;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
    std::size_t m_least;
};

} // namespace tallyrin
