#pragma once

// The external trial balance of one administration and year (table
// Kolommenbalans of the working database) and the mapping scheme lines the
// editor's tree shows (table Mappings of the settings database). Every
// function works on a connection its caller opened; values are always bound.

#include "platform/result.h"
#include "platform/sqlite.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin::reference {

struct TrialBalanceRow {
    std::string accID;
    std::string description; // accDesc, NULL as ""
    std::string mapping; // CUSTOMmap1, NULL as ""
    double current = 0; // AmtCurrent, NULL as 0
    double previous = 0; // AmtPrevious, NULL as 0
};

struct TrialBalance {
    std::vector<TrialBalanceRow> rows;
    double totalCurrent = 0;
    double totalPrevious = 0;
    // Set when reading stopped early: the rows and totals are then partial.
    std::optional<Error> readError;
};

// The rows of one administration and year, by accID as text.
TrialBalance readTrialBalance(sqlite::Database& db, std::string_view company, std::string_view year);

// The distinct administrations or years of Grootboek, in text order; NULL as "".
Result<std::vector<std::string>> ledgerCompanies(sqlite::Database& db);
Result<std::vector<std::string>> ledgerYears(sqlite::Database& db);

// An amount cell: two decimals, no thousands separator, "," as decimal mark.
std::string amountCell(double amount);
// A total balances when, rounded to cents as amountCell shows it, it lies
// between -0.01 and 0.01.
bool isBalanced(double total);

// The longest account ID length the leading-zero command accepts.
inline constexpr int kMaxAccountIdLength = 64;
// Pads every shorter accID of the administration and year with leading zeros
// to `length` characters, in one statement: an ID that would collide with
// another leaves every row as it was.
Status padAccountIds(sqlite::Database& db, std::string_view company, std::string_view year, int length);
Status multiplyAmountsBy1000(sqlite::Database& db, std::string_view company, std::string_view year);

// Maps the accounts onto a mapping number in one transaction.
Status mapAccounts(sqlite::Database& db, std::string_view company, std::string_view year,
    const std::vector<std::string>& accIDs, std::string_view mappingNumber);

// An amount typed by the user, read as the manual import reads its cells:
// empty is NULL; "1.234,56", "1,234.5", "1,234,567", "-12,5" are numbers; any
// other text is an error.
Result<std::optional<double>> parseAmount(std::string_view text);

struct NewTrialBalanceRow {
    std::string accID;
    std::string description;
    std::string mapping;
    std::optional<double> current;
    std::optional<double> previous;
};
enum class NewRowOutcome { Added, AccountExists };
Result<NewRowOutcome> addTrialBalanceRow(
    sqlite::Database& db, std::string_view company, std::string_view year, const NewTrialBalanceRow& row);

// Row edits of one account, found by its accID within the administration and
// year. A new accID the administration and year already hold is refused
// (AccountExists) and nothing is written.
Result<NewRowOutcome> changeTrialBalanceAccountId(sqlite::Database& db, std::string_view company, std::string_view year,
    std::string_view accID, std::string_view newAccID);
Status changeTrialBalanceDescription(sqlite::Database& db, std::string_view company, std::string_view year,
    std::string_view accID, std::string_view description);
Status changeTrialBalanceMapping(sqlite::Database& db, std::string_view company, std::string_view year,
    std::string_view accID, std::string_view mapping);
Status deleteTrialBalanceRow(
    sqlite::Database& db, std::string_view company, std::string_view year, std::string_view accID);

// One line of the mapping tree.
struct MappingTreeLine {
    std::string number; // trimmed
    std::string description; // trimmed
    int level = 0;
};

// Whether `child` is a direct child of `parent` at `level`: it starts with the
// parent and "." (any case) and has `level` "."-separated parts.
bool IsDirectChild(std::string_view parent, std::string_view child, int level);

// The group's lines of level 1.
Result<std::vector<MappingTreeLine>> mappingTopLines(sqlite::Database& settings, std::string_view group);
// The direct children of `parent` at `level` (2 to 4), in number order.
Result<std::vector<MappingTreeLine>> mappingChildLines(
    sqlite::Database& settings, std::string_view group, std::string_view parent, int level);

} // namespace tallyrin::reference
