#pragma once

// A set of short texts (identifiers) for the per-line look-ups of an import:
// an open table whose slots hold each text's hash and, up to 16 bytes, the
// text itself as two words, so that a look-up of a short text reads one slot
// and compares words. Longer texts lie one after the other in one string. The
// text met last is checked first: lines in a row often name the same one.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin::import {

class TextSet {
public:
    // True when `text` was new (and is now in the set).
    bool add(std::string_view text);
    bool contains(std::string_view text) const;
    std::size_t size() const { return m_count; }
    void clear();

    // Calls `visit` with every text, in no particular order.
    template <typename Visit> void forEach(Visit&& visit) const
    {
        for (const Slot& slot : m_slots) {
            if (slot.used())
                visit(textOf(slot));
        }
    }

private:
    static_assert(std::endian::native == std::endian::little, "short texts are kept as little-endian words");
    static constexpr std::size_t kInline = 16;
    static constexpr std::size_t kNone = ~std::size_t { 0 };

    // A text as it is looked up: a short one as its bytes in two words, padded
    // with zeros, and the hash.
    struct Key {
        std::string_view text;
        std::uint64_t low = 0;
        std::uint64_t high = 0;
        std::uint64_t hash = 0;
        bool isShort() const { return text.size() <= kInline; }
    };
    struct Slot {
        std::uint64_t hash = 0;
        std::size_t stored = 0; // the text's size plus one; 0: the slot is free
        // A short text's bytes, padded with zeros; a longer one's start in m_long.
        std::uint64_t low = 0;
        std::uint64_t high = 0;
        bool used() const { return stored != 0; }
        std::size_t size() const { return stored - 1; }
    };

    static Key keyOf(std::string_view text);
    std::string_view textOf(const Slot& slot) const
    {
        if (slot.size() <= kInline)
            return { reinterpret_cast<const char*>(&slot.low), slot.size() };
        return { m_long.data() + slot.low, slot.size() };
    }
    bool holds(const Slot& slot, const Key& key) const
    {
        if (slot.stored != key.text.size() + 1)
            return false;
        if (key.isShort())
            return slot.low == key.low && slot.high == key.high;
        return slot.hash == key.hash && std::string_view(m_long.data() + slot.low, slot.size()) == key.text;
    }
    // The slot holding `key`, or kNone.
    std::size_t find(const Key& key) const;
    void grow();

    std::vector<Slot> m_slots; // a power of two of them, at most half used
    std::size_t m_count = 0;
    std::string m_long;
    std::size_t m_last = kNone; // the slot met last
};

} // namespace tallyrin::import
