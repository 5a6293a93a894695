/*
 * Keeps a set of texts in an open-addressing hash table. A text is first turned into a key of two
 * words and a hash: a short text lies in the words themselves, a longer one goes into one shared
 * buffer and its slot keeps the offset. Lookup and insertion probe slot by slot from the hash, and
 * the slot last added or found by `add` is tried first for repeats.
 */
#include "import/text_set.h"

#include "import/word_loads.h"

#include <algorithm>
#include <stdexcept>

namespace tallyrin::import {

namespace {

constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;

std::uint64_t finish(std::uint64_t h)
{
    h ^= h >> 32;
    h *= 0xFF51AFD7ED558CCDULL;
    return h ^ (h >> 29);
}

} // namespace

TextSet::Key TextSet::keyOf(std::string_view text)
{
    Key key { text };
    const std::size_t n = text.size();
    if (n <= kInline) {
        key.low = loadUpTo8(text.data(), std::min<std::size_t>(n, 8));
        // Size plus one keeps this word non-zero even for the empty text; zero is reserved for a
        // text too long to store.
        key.high = (n > 8 ? loadUpTo8(text.data() + 8, n - 8) : 0) | (std::uint64_t { n + 1 } << kSizeShift);
        key.hash = finish((key.low * kMultiplier) ^ (key.high * 0xC2B2AE3D27D4EB4FULL));
        return key;
    }
    std::uint64_t h = n * kMultiplier;
    const char* p = text.data();
    for (std::size_t left = n; left > 0;) {
        const std::size_t take = std::min<std::size_t>(left, 8);
        h = (h ^ loadUpTo8(p, take)) * kMultiplier;
        h ^= h >> 32;
        p += take;
        left -= take;
    }
    key.hash = finish(h);
    // A size beyond the slot's field matches no slot (such a text is never added).
    key.high = n <= kLongSizeMask ? kLongMark | ((key.hash >> 48) << kLongSizeBits) | n : 0;
    return key;
}

std::size_t TextSet::find(const Key& key) const
{
    if (m_slots.empty() || key.high == 0)
        return kNone;
    // Works as a modulo because the slot count is a power of two: `grow` starts at 32 and doubles.
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = key.hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = m_slots[i];
        if (holds(slot, key))
            return i;
        if (!slot.used())
            return kNone;
    }
}

bool TextSet::contains(std::string_view text) const
{
    const Key key = keyOf(text);
    if (m_last != kNone && holds(m_slots[m_last], key))
        return true;
    return find(key) != kNone;
}

void TextSet::grow()
{
    std::vector<Slot> old = std::move(m_slots);
    m_slots.assign(std::max<std::size_t>(old.size() * 2, 32), Slot {});
    const std::size_t mask = m_slots.size() - 1;
    for (const Slot& slot : old) {
        if (!slot.used())
            continue;
        // The hash is worked out again from the text; buffer offsets stay valid, as the long texts
        // do not move.
        std::size_t i = keyOf(textOf(slot)).hash & mask;
        while (m_slots[i].used())
            i = (i + 1) & mask;
        m_slots[i] = slot;
    }
    m_last = kNone;
}

bool TextSet::add(std::string_view text)
{
    const Key key = keyOf(text);
    if (m_last != kNone && holds(m_slots[m_last], key))
        return false;
    if (const std::size_t found = find(key); found != kNone) {
        m_last = found;
        return false;
    }
    if (key.high == 0)
        throw std::length_error("TextSet: text too long");
    // Keeps a quarter of the slots free, as probing for an absent text ends at a free slot. Of 32
    // slots 24 fill up; the 25th text grows the table to 64.
    if (4 * (m_count + 1) > 3 * m_slots.size())
        grow();
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = key.hash & mask;
    while (m_slots[i].used())
        i = (i + 1) & mask;
    Slot& slot = m_slots[i];
    if (key.isShort()) {
        slot.words[0] = key.low;
    } else {
        slot.words[0] = m_long.size();
        m_long.append(text);
    }
    slot.words[1] = key.high;
    ++m_count;
    m_last = i;
    return true;
}

void TextSet::clear()
{
    m_slots.clear();
    m_count = 0;
    m_long.clear();
    m_last = kNone;
}

} // namespace tallyrin::import
