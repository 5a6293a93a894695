#pragma once

// SUM and AVG as SQLite keeps them: a whole sum until the first value that is
// not whole or the first overflow, then a compensated (Kahan-Babuska-Neumaier)
// sum of doubles. value() gives what SUM gives (NULL before the first value),
// average() what AVG gives.

#include "platform/sqlite.h"

#include <cmath>
#include <cstdint>
#include <variant>

#include <sqlite3.h>

namespace tallyrin::database {

class SqlSum {
public:
    void addWhole(std::int64_t v)
    {
        ++m_count;
        if (!m_approx) {
            std::int64_t x = 0;
            if (!__builtin_add_overflow(m_whole, v, &x)) {
                m_whole = x;
                return;
            }
            m_overflow = true;
            start();
        }
        addLarge(v);
    }
    void addReal(double v)
    {
        ++m_count;
        if (!m_approx)
            start();
        else
            m_overflow = false;
        step(v);
    }
    // The value of an SQL expression as SUM reads it (NULL skipped).
    void add(const sqlite::Value& v)
    {
        if (const auto* whole = std::get_if<std::int64_t>(&v))
            addWhole(*whole);
        else if (const auto* real = std::get_if<double>(&v))
            addReal(*real);
    }
    // A value of the current row as SUM takes it: NULL skipped, a text that
    // reads as a number taken as that number.
    void addValue(sqlite3_value* value)
    {
        switch (sqlite3_value_numeric_type(value)) {
        case SQLITE_NULL:
            break;
        case SQLITE_INTEGER:
            addWhole(sqlite3_value_int64(value));
            break;
        default:
            addReal(sqlite3_value_double(value));
        }
    }
    // COALESCE(amount, 0).
    void addAmount(sqlite3_value* amount)
    {
        switch (sqlite3_value_type(amount)) {
        case SQLITE_NULL:
            addWhole(0);
            break;
        case SQLITE_FLOAT:
            addReal(sqlite3_value_double(amount));
            break;
        default:
            addValue(amount);
        }
    }
    // A whole sum that left the 64-bit range: SUM fails there.
    bool overflowed() const { return m_approx && m_overflow; }
    std::int64_t count() const { return m_count; }
    sqlite::Value value() const
    {
        if (m_count == 0)
            return nullptr;
        if (!m_approx)
            return m_whole;
        return std::isfinite(m_error) ? m_sum + m_error : m_sum;
    }
    // value() as a query reads SUM() into a double: 0 for no values.
    double real() const
    {
        const sqlite::Value v = value();
        if (const auto* whole = std::get_if<std::int64_t>(&v))
            return static_cast<double>(*whole);
        if (const auto* r = std::get_if<double>(&v))
            return *r;
        return 0;
    }
    sqlite::Value average() const
    {
        if (m_count == 0)
            return nullptr;
        double r = static_cast<double>(m_whole);
        if (m_approx)
            r = std::isfinite(m_error) ? m_sum + m_error : m_sum;
        return r / static_cast<double>(m_count);
    }

private:
    static constexpr std::int64_t kExact = 4503599627370496LL; // 2^52

    void start()
    {
        m_approx = true;
        if (m_whole <= -kExact || m_whole >= kExact) {
            const std::int64_t small = m_whole % 16384;
            m_sum = static_cast<double>(m_whole - small);
            m_error = static_cast<double>(small);
        } else {
            m_sum = static_cast<double>(m_whole);
            m_error = 0;
        }
    }
    void addLarge(std::int64_t v)
    {
        if (v <= -kExact || v >= kExact) {
            const std::int64_t small = v % 16384;
            step(static_cast<double>(v - small));
            step(static_cast<double>(small));
        } else {
            step(static_cast<double>(v));
        }
    }
    void step(double r)
    {
        volatile double s = m_sum;
        volatile double t = s + r;
        if (std::fabs(s) > std::fabs(r))
            m_error += (s - t) + r;
        else
            m_error += (r - t) + s;
        m_sum = t;
    }

    std::int64_t m_count = 0;
    bool m_approx = false;
    bool m_overflow = false;
    std::int64_t m_whole = 0;
    double m_sum = 0;
    double m_error = 0;
};

} // namespace tallyrin::database
