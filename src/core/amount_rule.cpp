#include "core/amount_rule.h"

namespace tallyrin::core {

std::string signedAmountSql(std::string_view amount, std::string_view side)
{
    std::string sql = "(CASE WHEN ";
    sql += side;
    sql += " IN ('D','d') THEN ";
    sql += amount;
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

} // namespace tallyrin::core
