/*
 * Turns the chosen companies and years into SQL text with placeholders, and into a line for
 * display. clause() extends the text and the value list together, company before year, so that
 * bind() can later hand out the values by position alone. A list marked as none overrides its
 * values in both forms.
 */
#include "core/entity_year_filter.h"

#include "platform/sqlite.h"

namespace tallyrin {

// Three values from parameter 1 on take 1, 2 and 3, and the result 4 is where further values of
// the same statement go on.
int SqlFilter::bind(sqlite::Statement& statement, int first) const
{
    for (const std::string& value : values)
        statement.bind(first++, value);
    return first;
}

namespace {

// Table and column are spliced in as text, because an SQL placeholder can stand only for a value.
void appendInList(
    SqlFilter& out, std::string_view table, std::string_view column, const std::vector<std::string>& values)
{
    if (!table.empty()) {
        out.sql += table;
        out.sql += '.';
    }
    out.sql += column;
    out.sql += " IN (";
    out.sql += sqlite::placeholders(values.size());
    out.sql += ')';
    out.values.insert(out.values.end(), values.begin(), values.end());
}

std::string joined(const std::vector<std::string>& values)
{
    std::string text;
    for (const std::string& value : values) {
        if (!text.empty())
            text += ", ";
        text += value;
    }
    return text;
}

} // namespace

SqlFilter EntityYearFilter::clause(Clause which, std::string_view table) const
{
    SqlFilter out;
    // Entity and Year each switch the other half off; Where and And keep both. Companies A and B
    // with year 2023 give two placeholders, then one, and the values A, B, 2023.
    const bool withEntity = (!companies.empty() || noCompany) && which != Clause::Year;
    const bool withYear = (!years.empty() || noYear) && which != Clause::Entity;
    if (!withEntity && !withYear)
        return out;
    if (which == Clause::Where)
        out.sql = " WHERE ";
    else if (which == Clause::And)
        out.sql = " AND ";
    // Replaces the values of a list marked none: "IN ()" is accepted by SQLite and matches no row.
    static const std::vector<std::string> none;
    if (withEntity)
        appendInList(out, table, "companyIdent", noCompany ? none : companies);
    if (withEntity && withYear)
        out.sql += " AND ";
    if (withYear)
        appendInList(out, table, "fiscalYear", noYear ? none : years);
    return out;
}

std::vector<std::string> EntityYearFilter::shownCompanies() const
{
    return noCompany ? std::vector<std::string> { "<niets geselecteerd>" } : companies;
}

std::vector<std::string> EntityYearFilter::shownYears() const
{
    return noYear ? std::vector<std::string> { "<niets geselecteerd>" } : years;
}

// Companies A and B alone give "Entiteit: A, B"; with year 2023 added, "; Boekjaar: 2023" follows.
std::string EntityYearFilter::displayText() const
{
    std::string text;
    if (!companies.empty() || noCompany)
        text = "Entiteit: " + joined(shownCompanies());
    if (!years.empty() || noYear) {
        if (!text.empty())
            text += "; ";
        text += "Boekjaar: " + joined(shownYears());
    }
    return text;
}

} // namespace tallyrin
