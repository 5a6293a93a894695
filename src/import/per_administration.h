#pragma once

// One value per company and fiscal year, for the per-line look-ups of an
// import: the one used last is checked first, and an import mostly has one.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin::import {

template <class T> class PerAdministration {
public:
    struct Entry {
        std::string company;
        std::string year;
        T value;
    };

    // The value of `company` and `year`, made empty when there is none.
    T& of(std::string_view company, std::string_view year)
    {
        m_last = indexOf(company, year);
        if (m_last == m_entries.size())
            m_entries.push_back({ std::string(company), std::string(year), T {} });
        return m_entries[m_last].value;
    }
    // The value of `company` and `year`, or null.
    const T* find(std::string_view company, std::string_view year) const
    {
        const std::size_t i = indexOf(company, year);
        return i < m_entries.size() ? &m_entries[i].value : nullptr;
    }
    void clear()
    {
        m_entries.clear();
        m_last = 0;
    }
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

private:
    // The count of entries when there is none.
    std::size_t indexOf(std::string_view company, std::string_view year) const
    {
        if (m_last < m_entries.size() && m_entries[m_last].company == company && m_entries[m_last].year == year)
            return m_last;
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i].company == company && m_entries[i].year == year)
                return i;
        }
        return m_entries.size();
    }

    std::vector<Entry> m_entries;
    std::size_t m_last = 0;
};

} // namespace tallyrin::import
