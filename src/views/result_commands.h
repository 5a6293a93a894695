#pragma once

// The commands of the result window's context menu. This table holds each
// item's text once: the menu is built from it and a chosen item finds its
// command through it.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tallyrin::views {

enum class ResultCommand {
    CopyAllRows,
    CopyRow,
    CopyCell,
    QuickFilter,
    Search,
    SumColumns,
    PivotTable,
    LedgerChart,
    BenfordLaw,
    TransactionChart,
    Top10,
    NumberRange,
    Stripes,
    TaxNumberDetails,
    TripRoute,
    DeleteColumn,
    AddJournalName,
    AddAccountName,
    AddMapping,
    AddCostId,
    AddProdId,
    AddProjId,
    AddCustSupId,
    AddCustSupName,
    AddCustSupTp,
    AddRiskScore,
    AddRiskScoreTerms,
    AddCountry,
    AddCountryName,
    AddCpiIndex2023,
    AddCpiIndex2024,
    AddCpiIndex2025,
    RemoveMatches,
    LedgerDetails,
};

// Every command, in the order of the table.
std::span<const ResultCommand> resultCommands();
// The item's text, as the menu shows it.
std::string_view commandText(ResultCommand command);
std::string commandItem(ResultCommand command);
// The command of an item's text, compared without regard to case; nothing
// for a text that is no command's.
std::optional<ResultCommand> commandOfText(std::string_view text);

} // namespace tallyrin::views
