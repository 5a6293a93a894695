#include "import/text_set.h"

#include "import/word_loads.h"

#include <algorithm>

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
        key.high = n > 8 ? loadUpTo8(text.data() + 8, n - 8) : 0;
        key.hash = finish((key.low * kMultiplier) ^ ((key.high ^ n) * 0xC2B2AE3D27D4EB4FULL));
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
    return key;
}

std::size_t TextSet::find(const Key& key) const
{
    if (m_slots.empty())
        return kNone;
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = key.hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = m_slots[i];
        if (!slot.used())
            return kNone;
        if (holds(slot, key))
            return i;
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
        std::size_t i = slot.hash & mask;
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
    if (2 * (m_count + 1) > m_slots.size())
        grow();
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = key.hash & mask;
    while (m_slots[i].used())
        i = (i + 1) & mask;
    Slot& slot = m_slots[i];
    slot.hash = key.hash;
    slot.stored = text.size() + 1;
    if (key.isShort()) {
        slot.low = key.low;
        slot.high = key.high;
    } else {
        slot.low = m_long.size();
        m_long.append(text);
    }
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
