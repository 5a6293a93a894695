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

} // namespace tallyrin::core
