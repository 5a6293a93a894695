/*
 * Builds the amount rule as SQL text: the forms that take a table name its amnt and amntTp columns
 * and hand them to the two-column forms. Arguments enter the text unquoted, so they must already
 * be valid SQL.
 */
#include "core/amount_rule.h"

namespace tallyrin::core {

std::string signedAmountSql(std::string_view amount, std::string_view side)
{
    std::string sql = "(CASE WHEN ";
    sql += side;
    sql += " IN ('D','d') THEN ";
    sql += amount;
    // The minus binds to the first term only: "a + b" would become -a + b, so a compound amount
    // needs its own brackets.
    sql += " ELSE -";
    sql += amount;
    sql += " END)";
    return sql;
}

std::string signedAmountSql(std::string_view table)
{
    if (table.empty())
        return signedAmountSql("amnt", "amntTp");
    const std::string prefix = std::string(table) + ".";
    return signedAmountSql(prefix + "amnt", prefix + "amntTp");
}

namespace {

// One branch carries the amount and the other 0; a NULL side fails the IN test and counts as
// credit.
std::string sidedAmountSql(std::string_view amount, std::string_view side, bool debit)
{
    std::string sql = "(CASE WHEN ";
    sql += side;
    sql += " IN ('D','d') THEN ";
    sql += debit ? amount : std::string_view("0");
    sql += " ELSE ";
    sql += debit ? std::string_view("0") : amount;
    sql += " END)";
    return sql;
}

std::string columnOf(std::string_view table, std::string_view column)
{
    return table.empty() ? std::string(column) : std::string(table) + "." + std::string(column);
}

} // namespace

std::string debitAmountSql(std::string_view amount, std::string_view side)
{
    return sidedAmountSql(amount, side, true);
}

std::string creditAmountSql(std::string_view amount, std::string_view side)
{
    return sidedAmountSql(amount, side, false);
}

std::string debitAmountSql(std::string_view table)
{
    return debitAmountSql(columnOf(table, "amnt"), columnOf(table, "amntTp"));
}

std::string creditAmountSql(std::string_view table)
{
    return creditAmountSql(columnOf(table, "amnt"), columnOf(table, "amntTp"));
}

std::string debitSideSql(std::string_view side)
{
    // CASE takes a NULL test as not true, so a NULL side gives 0.
    return "(CASE WHEN " + std::string(side) + " IN ('D','d') THEN 1 ELSE 0 END)";
}

} // namespace tallyrin::core
