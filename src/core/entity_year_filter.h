#pragma once

// The entity and year filter as lists of chosen values, and the SQL clauses it
// builds with bound values.

#include <string>
#include <string_view>
#include <vector>

namespace tallyrin {

namespace sqlite {
class Statement;
} // namespace sqlite

// A piece of SQL text with the values its placeholders take, in order.
struct SqlFilter {
    std::string sql;
    std::vector<std::string> values;

    bool empty() const { return sql.empty(); }
    // Binds the values from parameter `first` on; returns the next free index.
    int bind(sqlite::Statement& statement, int first) const;
};

// The chosen companies and years; an empty list means all are chosen. A list
// that offered rows of which none was ticked is marked "none": no row passes
// (its clause is "IN ()").
struct EntityYearFilter {
    std::vector<std::string> companies;
    std::vector<std::string> years;
    bool noCompany = false;
    bool noYear = false;

    enum class Clause {
        Entity, // "companyIdent IN (?, …)"
        Year, // "fiscalYear IN (?, …)"
        Where, // " WHERE t.companyIdent IN (…) AND t.fiscalYear IN (…)"
        And, // " AND t.companyIdent IN (…) AND t.fiscalYear IN (…)"
    };

    bool empty() const { return companies.empty() && years.empty() && !noCompany && !noYear; }
    // The values to show: the chosen ones, or the marker "<niets geselecteerd>"
    // for a list marked "none".
    std::vector<std::string> shownCompanies() const;
    std::vector<std::string> shownYears() const;
    // The one builder of filter SQL. `table` qualifies the columns ("Transactieregels"
    // gives "Transactieregels.companyIdent"); empty leaves them bare. An empty
    // filter gives an empty clause.
    SqlFilter clause(Clause which, std::string_view table = {}) const;
    // What the filter restricts, for display; empty when nothing is filtered.
    std::string displayText() const;
};

// One administration as a row of a result table shows it: its company and
// fiscal year (an empty cell stands for an empty or missing value).
struct Administration {
    std::string companyIdent;
    std::string fiscalYear;
};

// One entry of a filter option list: ticked, the value (company or year) and,
// for a company, its name.
struct FilterOption {
    bool chosen = true;
    std::string value;
    std::string name;
};

} // namespace tallyrin
