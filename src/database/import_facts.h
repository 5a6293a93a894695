#pragma once

// The summary facts that end every import, written into the table Generiek of
// the database the import built.

#include "platform/result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin::sqlite {
class Database;
}

namespace tallyrin::database {

// The marks of the amount format "-###,###,###,##0.00".
struct AmountMarks {
    char group = ',';
    char decimal = '.';
};

// The marks of the user's regional settings.
AmountMarks systemAmountMarks();

// An amount with thousands grouped and two decimals; a minus sign only for a
// value that is negative after rounding.
std::string formatAmount(double value, AmountMarks marks);

// COUNT(amnt) and the SUMs of the debit and credit amounts of the table
// Transactieregels, as a query reads them, gathered as its lines were written.
struct LineTotals {
    std::int64_t count = 0;
    double debit = 0;
    double credit = 0;
};

struct ImportSummary {
    std::vector<std::filesystem::path> files; // the import's input list, in reading order
    std::int64_t importFileCount = 0; // files the run read
    std::string programVersion;
    AmountMarks marks; // of the stored totals: "," and "." unless a caller asks otherwise
    // The financial totals gathered while the lines were written; without
    // them the lines are read again.
    std::optional<LineTotals> lineTotals;
};

// Writes the facts of a family ("FIN", "SAL", "POS" or "RIT") in one
// transaction. When a count cannot be read nothing is written and the error is
// returned.
Status writeImportSummary(sqlite::Database& db, std::string_view family, const ImportSummary& summary);

} // namespace tallyrin::database
