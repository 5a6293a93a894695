#pragma once

// Repairs of the working database that the menu offers, and the merge of the
// administrations of a multiple import into one. Each runs in one transaction
// on one connection, checks every statement and drops the result cache inside
// that transaction where it drops it at all: a failure leaves the file as it was.

#include "database/import_facts.h"
#include "platform/result.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tallyrin::database {

enum class Repair {
    AmountsFromCents, // amounts divided by 100, totals recomputed
    UsDates, // month and day exchanged in both dates
    LeadingZeros, // leading zeros of the account identifiers
    TrnrFromDocRef, // transaction number from the document reference
    SwapDates, // transaction and effective date exchanged
    PackageChart, // the chart of accounts of one package rewritten
    PackageYearEnd, // the year-end period 56 of another package removed
    RemoveBsn, // each citizen service number replaced by one pseudonym in every table
};

struct RepairText {
    Repair repair;
    std::string_view item; // menu item
    std::string_view question;
    std::string_view success;
    bool dropsCache;
};
std::span<const RepairText> repairTexts();
const RepairText& repairText(Repair repair);

// The refusal text when the first header row does not fit the repair, nothing
// when it does (or the repair has no condition). A header table without a row
// fits no condition.
Result<std::optional<std::string>> repairRefusal(const std::filesystem::path& database, Repair repair);

// Runs the repair. The leading-zero repair is refused, naming the accounts,
// when two accounts of one administration would become equal. Removing the
// citizen service numbers overwrites the freed pages and compacts the file
// after the commit.
Status runRepair(const std::filesystem::path& database, Repair repair, AmountMarks marks = AmountMarks {});

// What a merge left.
struct MergeOutcome {
    std::string companyIdent; // the target: entity and year of the first header row
    std::string fiscalYear;
};

// Merges every administration into the one of the first header row: one
// header row; per master table and key the target's own row, else the first in
// stored order (all VAT codes stay), relabelled; every transaction and line
// relabelled; "Multiple" set to "false"; the cache dropped. Refused when the
// header table has no row.
Result<MergeOutcome> mergeAdministrations(const std::filesystem::path& database);

} // namespace tallyrin::database
