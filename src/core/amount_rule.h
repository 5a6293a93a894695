#pragma once

// The one rule for a line's signed amount. Amounts are stored as the file
// gives them, sign included, with their side in a separate column: the signed
// value is +amount on the debit side ("D" or "d") and -amount on any other
// side. The SQL forms give the same value inside a query.

#include <string>
#include <string_view>

namespace tallyrin::core {

constexpr bool isDebitSide(std::string_view side)
{
    return side == "D" || side == "d";
}

constexpr double signedAmount(double amount, std::string_view side)
{
    return isDebitSide(side) ? amount : -amount;
}

// An unsigned amount with its side that has the same signed value: a negative
// amount becomes its magnitude on the other side.
struct SidedAmount {
    double amount = 0;
    bool debit = false;
};
constexpr SidedAmount unsignedAmount(double amount, std::string_view side)
{
    const bool debit = isDebitSide(side);
    if (amount < 0)
        return { -amount, !debit };
    return { amount, debit };
}

// The signed amount of the columns `amount` and `side` as an SQL expression:
// "(CASE WHEN side IN ('D','d') THEN amount ELSE -amount END)".
std::string signedAmountSql(std::string_view amount, std::string_view side);
// The same for the columns amnt and amntTp of `table` (an alias or a table
// name; empty for the bare column names).
std::string signedAmountSql(std::string_view table = {});

// The Debet and Credit columns of the same rule: the amount on the debit side
// ("D" or "d") is Debet, on any other side Credit, so that Debet - Credit is
// the signed amount. "(CASE WHEN side IN ('D','d') THEN amount ELSE 0 END)"
// and "(CASE WHEN side IN ('D','d') THEN 0 ELSE amount END)".
std::string debitAmountSql(std::string_view amount, std::string_view side);
std::string creditAmountSql(std::string_view amount, std::string_view side);
std::string debitAmountSql(std::string_view table = {});
std::string creditAmountSql(std::string_view table = {});
// Whether the side of the column `side` is the debit side, as 1 or 0 (never
// NULL).
std::string debitSideSql(std::string_view side);

} // namespace tallyrin::core
