#pragma once

// Values of the lines as SQLite itself compares, orders and reads them, for
// the grouped analyses that read the lines once instead of sorting them in
// SQL (line_groups.h): keys that compare as SQL compares values, the
// storage-class tests of a column, the signed amount as the SQL form reads
// it, and the hash tables that hold such keys. Sums are in sql_sum.h.

#include "analysis/ledger_queries.h"
#include "analysis/sql_sum.h"
#include "core/amount_rule.h"
#include "platform/sqlite.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <sqlite3.h>

namespace tallyrin::analysis {

// Appends `value` as SQL compares it: its kind, then its bytes.
inline void appendValueKey(std::string& key, sqlite3_value* value)
{
    const int type = sqlite3_value_type(value);
    auto whole = [&key](std::int64_t v) {
        key += 'I';
        key.append(reinterpret_cast<const char*>(&v), sizeof v);
    };
    switch (type) {
    case SQLITE_NULL:
        key += 'N';
        return;
    case SQLITE_INTEGER:
        whole(sqlite3_value_int64(value));
        return;
    case SQLITE_FLOAT: {
        const double v = sqlite3_value_double(value);
        if (v == std::trunc(v) && v >= -9.2e18 && v <= 9.2e18) {
            whole(static_cast<std::int64_t>(v)); // 5.0 equals 5, -0.0 equals 0
            return;
        }
        key += 'R';
        key.append(reinterpret_cast<const char*>(&v), sizeof v);
        return;
    }
    default: {
        const bool blob = type == SQLITE_BLOB;
        const void* bytes = blob ? sqlite3_value_blob(value) : sqlite3_value_text(value);
        const auto length = static_cast<std::uint32_t>(sqlite3_value_bytes(value));
        char head[5] = { blob ? 'B' : 'T' };
        std::memcpy(head + 1, &length, sizeof length);
        key.append(head, sizeof head);
        if (length)
            key.append(static_cast<const char*>(bytes), length);
    }
    }
}

// Appends column `c` of `row` as SQL compares it.
inline void appendKey(std::string& key, sqlite3_stmt* row, int c)
{
    appendValueKey(key, sqlite3_column_value(row, c));
}

inline bool isText(sqlite3_stmt* row, int c, std::string_view text)
{
    if (sqlite3_column_type(row, c) != SQLITE_TEXT)
        return false;
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(row, c));
    return std::string_view(bytes, static_cast<std::size_t>(sqlite3_column_bytes(row, c))) == text;
}

inline bool isDebit(sqlite3_stmt* row, int side)
{
    return isText(row, side, "D") || isText(row, side, "d");
}

// "column <> ''": not NULL and not the empty text.
inline bool notEmpty(sqlite3_stmt* row, int c)
{
    const int type = sqlite3_column_type(row, c);
    return type != SQLITE_NULL && !(type == SQLITE_TEXT && sqlite3_column_bytes(row, c) == 0);
}

// SUM's reading of column `c`.
inline void addColumn(SqlSum& sum, sqlite3_stmt* row, int c)
{
    switch (sqlite3_column_type(row, c)) {
    case SQLITE_NULL:
        return;
    case SQLITE_INTEGER:
        sum.addWhole(sqlite3_column_int64(row, c));
        return;
    default:
        sum.addReal(sqlite3_column_double(row, c));
    }
}

struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view> {}(s); }
};
template <class T> using KeyMap = std::unordered_map<std::string, T, KeyHash, std::equal_to<>>;

// The line's signed amount (or its negation) as SUM, AVG, MIN and MAX read
// the SQL form; an amount that is neither REAL nor NULL is handed to SQLite.
class SignedAmount {
public:
    SignedAmount(sqlite::Database& db, bool negated)
        : m_db(db)
        , m_negated(negated)
    {
    }

    sqlite::Value of(sqlite3_stmt* row, int amount, int side)
    {
        const int type = sqlite3_column_type(row, amount);
        if (type == SQLITE_NULL)
            return nullptr;
        if (type == SQLITE_FLOAT) {
            const double x = sqlite3_column_double(row, amount);
            const double s = isDebit(row, side) ? x : 0.0 - x; // SQL's -x is 0 - x
            return m_negated ? 0.0 - s : s;
        }
        return bySqlite(row, amount, side);
    }
    const std::optional<Error>& error() const { return m_error; }

private:
    sqlite::Value bySqlite(sqlite3_stmt* row, int amount, int side)
    {
        if (!m_statement.valid()) {
            const std::string sql = "SELECT " + std::string(m_negated ? "-" : "") + core::signedAmountSql("?1", "?2");
            auto prepared = m_db.prepare(sql);
            if (!prepared) {
                m_error = queryError(prepared.error(), m_db, sql);
                return nullptr;
            }
            m_statement = std::move(*prepared);
        }
        sqlite3_stmt* h = m_statement.handle();
        sqlite3_bind_value(h, 1, sqlite3_column_value(row, amount));
        sqlite3_bind_value(h, 2, sqlite3_column_value(row, side));
        // As SUM reads it: a number, a text or blob by its leading number.
        sqlite::Value v = nullptr;
        if (m_statement.step()) {
            sqlite3_value* result = sqlite3_column_value(h, 0);
            const int type = sqlite3_value_numeric_type(result);
            if (type == SQLITE_INTEGER)
                v = sqlite3_value_int64(result);
            else if (type != SQLITE_NULL)
                v = sqlite3_value_double(result);
        }
        if (!m_statement.ok() && !m_error)
            m_error = queryError(m_statement.error(), m_db, "SELECT " + core::signedAmountSql("?1", "?2"));
        m_statement.reset();
        return v;
    }

    sqlite::Database& m_db;
    bool m_negated;
    sqlite::Statement m_statement;
    std::optional<Error> m_error;
};

// SQL's order of two numbers (the values MIN and MAX see here).
inline int compareNumbers(const sqlite::Value& a, const sqlite::Value& b)
{
    const auto* ai = std::get_if<std::int64_t>(&a);
    const auto* bi = std::get_if<std::int64_t>(&b);
    if (ai && bi)
        return *ai < *bi ? -1 : *ai > *bi ? 1 : 0;
    const long double x = ai ? static_cast<long double>(*ai) : std::get<double>(a);
    const long double y = bi ? static_cast<long double>(*bi) : std::get<double>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

// A set of 64-bit hashes, open addressing.
class HashSet {
public:
    // False when `h` was there already.
    bool insert(std::uint64_t h)
    {
        h |= 1; // 0 marks a free slot
        if ((m_size + 1) * 2 > m_slots.size())
            grow();
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = h & mask;; i = (i + 1) & mask) {
            if (m_slots[i] == h)
                return false;
            if (m_slots[i] == 0) {
                m_slots[i] = h;
                ++m_size;
                return true;
            }
        }
    }
    bool contains(std::uint64_t h) const
    {
        h |= 1;
        if (m_slots.empty())
            return false;
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = h & mask;; i = (i + 1) & mask) {
            if (m_slots[i] == h)
                return true;
            if (m_slots[i] == 0)
                return false;
        }
    }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

private:
    void grow()
    {
        std::vector<std::uint64_t> old(std::max<std::size_t>(1024, m_slots.size() * 2), 0);
        old.swap(m_slots);
        m_size = 0;
        for (std::uint64_t h : old)
            if (h)
                insert(h);
    }

    std::vector<std::uint64_t> m_slots;
    std::size_t m_size = 0;
};

inline std::uint64_t hashOf(std::string_view key)
{
    // std::hash of a string view is a 64-bit murmur-style hash here; mixed once more for the low bits.
    std::uint64_t h = std::hash<std::string_view> {}(key);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
}

// A hash of a short key, eight bytes at a time.
inline std::uint64_t shortKeyHash(std::string_view key)
{
    std::uint64_t h = 0x9e3779b97f4a7c15ULL ^ key.size();
    const char* p = key.data();
    std::size_t n = key.size();
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        h = (h ^ word) * 0xff51afd7ed558ccdULL;
        h ^= h >> 32;
    }
    std::uint64_t tail = 0;
    for (std::size_t i = 0; i < n; ++i)
        tail |= std::uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
    h = (h ^ tail) * 0xc4ceb9fe1a85ec53ULL;
    return h ^ (h >> 29);
}

// Numbers keys (byte strings) in the order they are first added; open
// addressing over 32 bits of the keys' hashes, whose top bits place a key, so
// that a slot is eight bytes and growing reads no key. The keys lie in blocks
// that never move, each behind its length.
class KeyNumbers {
public:
    static constexpr std::uint32_t kNone = 0xffffffff;

    std::uint32_t find(std::string_view key) const
    {
        if (m_slots.empty())
            return kNone;
        const std::uint32_t tag = tagOf(key);
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = tag >> m_shift;; i = (i + 1) & mask) {
            const Slot& slot = m_slots[i];
            if (slot.number == kNone)
                return kNone;
            if (slot.tag == tag && this->key(slot.number) == key)
                return slot.number;
        }
    }
    // The key's number, and whether the key is new.
    std::pair<std::uint32_t, bool> add(std::string_view key)
    {
        if ((size() + 1) * 2 > m_slots.size())
            grow();
        const std::uint32_t tag = tagOf(key);
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = tag >> m_shift;; i = (i + 1) & mask) {
            Slot& slot = m_slots[i];
            if (slot.number == kNone) {
                slot = { tag, static_cast<std::uint32_t>(size()) };
                m_keys.push_back(store(key));
                return { slot.number, true };
            }
            if (slot.tag == tag && this->key(slot.number) == key)
                return { slot.number, false };
        }
    }
    std::size_t size() const { return m_keys.size(); }
    std::string_view key(std::uint32_t number) const
    {
        const std::uint64_t at = m_keys[number];
        const char* bytes = m_blocks[at >> 32].get() + (at & 0xffffffff);
        std::uint32_t length = 0;
        std::memcpy(&length, bytes, sizeof length);
        return std::string_view(bytes + sizeof length, length);
    }

private:
    static constexpr std::size_t kFirstBlockBytes = std::size_t(1) << 12;
    static constexpr std::size_t kBlockBytes = std::size_t(1) << 20;

    struct Slot {
        std::uint32_t tag = 0;
        std::uint32_t number = kNone;
    };

    static std::uint32_t tagOf(std::string_view key) { return static_cast<std::uint32_t>(shortKeyHash(key) >> 32); }

    // Copies the key behind its length into the last block (a new one when
    // it does not fit); its block and offset.
    std::uint64_t store(std::string_view key)
    {
        const auto length = static_cast<std::uint32_t>(key.size());
        const std::size_t need = sizeof length + key.size();
        if (m_blocks.empty() || m_used + need > m_blockSize) {
            // Blocks double from 4 KiB to 1 MiB, so that a few keys take little.
            const std::size_t next = m_blocks.empty() ? kFirstBlockBytes : std::min(kBlockBytes, m_blockSize * 2);
            m_blockSize = std::max(next, need);
            m_blocks.push_back(std::make_unique_for_overwrite<char[]>(m_blockSize));
            m_used = 0;
        }
        char* at = m_blocks.back().get() + m_used;
        std::memcpy(at, &length, sizeof length);
        if (!key.empty())
            std::memcpy(at + sizeof length, key.data(), key.size());
        const std::uint64_t where = (std::uint64_t(m_blocks.size() - 1) << 32) | m_used;
        m_used += need;
        return where;
    }

    void grow()
    {
        std::vector<Slot> slots(std::max<std::size_t>(64, m_slots.size() * 2));
        m_shift = 32 - std::countr_zero(slots.size());
        const std::size_t mask = slots.size() - 1;
        for (const Slot& slot : m_slots) {
            if (slot.number == kNone)
                continue;
            std::size_t i = slot.tag >> m_shift;
            while (slots[i].number != kNone)
                i = (i + 1) & mask;
            slots[i] = slot;
        }
        m_slots.swap(slots);
    }

    std::vector<Slot> m_slots;
    int m_shift = 32;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::size_t m_blockSize = 0;
    std::size_t m_used = 0; // bytes used in the last block
    std::vector<std::uint64_t> m_keys; // each key's block (high half) and offset
};

} // namespace tallyrin::analysis
