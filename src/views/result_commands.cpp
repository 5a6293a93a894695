/*
 * Maps menu commands to their texts and back by walking one constant table. The order array is
 * derived from that table at compile time, so a row moved there moves in resultCommands as well.
 * Both directions are linear searches that stop at the first hit, which means each command and
 * each text should stand in the table once, also when case is ignored.
 */
#include "views/result_commands.h"

#include "core/string_helpers.h"

#include <array>
#include <utility>

namespace tallyrin::views {

namespace {

// The texts are the menu's own: kept exactly.
constexpr std::array<std::pair<ResultCommand, std::string_view>, 34> kResultCommandTexts { {
    { ResultCommand::CopyAllRows, "Alle regels naar klembord" },
    { ResultCommand::CopyRow, "Regel naar klembord" },
    { ResultCommand::CopyCell, "Cel naar klembord" },
    { ResultCommand::QuickFilter, "QuickFilter" },
    { ResultCommand::Search, "Zoek" },
    { ResultCommand::SumColumns, "Som kolommen" },
    { ResultCommand::PivotTable, "Draaitabel" },
    { ResultCommand::LedgerChart, "Toon grafisch verloop grootboek (accID)" },
    { ResultCommand::BenfordLaw, "Benford Law analyse" },
    { ResultCommand::TransactionChart, "Toon grafisch verloop transacties" },
    { ResultCommand::Top10, "Top 10" },
    { ResultCommand::NumberRange, "Getalbereik" },
    { ResultCommand::Stripes, "Strepen" },
    { ResultCommand::TaxNumberDetails, "Belastingnummer details" },
    { ResultCommand::TripRoute, "Bereken route begin naar einde" },
    { ResultCommand::DeleteColumn, "Kolom verwijderen" },
    { ResultCommand::AddJournalName, "Dagboeknaam toevoegen" },
    { ResultCommand::AddAccountName, "Grootboeknaam toevoegen" },
    { ResultCommand::AddMapping, "Mapping toevoegen" },
    { ResultCommand::AddCostId, "costID toevoegen" },
    { ResultCommand::AddProdId, "prodID toevoegen" },
    { ResultCommand::AddProjId, "projID toevoegen" },
    { ResultCommand::AddCustSupId, "custSupID toevoegen" },
    { ResultCommand::AddCustSupName, "custSupName toevoegen" },
    { ResultCommand::AddCustSupTp, "custSupTp toevoegen" },
    { ResultCommand::AddRiskScore, "RiskScore toevoegen" },
    { ResultCommand::AddRiskScoreTerms, "RiskScore zoektermen toevoegen" },
    { ResultCommand::AddCountry, "Country toevoegen aan dataset" },
    { ResultCommand::AddCountryName, "Countryname toevoegen aan dataset" },
    { ResultCommand::AddCpiIndex2023, "CPI-index 2023 toevoegen aan dataset" },
    { ResultCommand::AddCpiIndex2024, "CPI-index 2024 toevoegen aan dataset" },
    { ResultCommand::AddCpiIndex2025, "CPI-index 2025 toevoegen aan dataset" },
    { ResultCommand::RemoveMatches, "Verwijder matches" },
    { ResultCommand::LedgerDetails, "Toon grootboekdetails" },
} };

// Takes the first half of each table row, so the order cannot drift from the texts. The length
// follows the table's declared size of 34, which must grow with each added row: too small does not
// compile, too large leaves rows with enumerator 0 and an empty text.
constexpr std::array<ResultCommand, kResultCommandTexts.size()> kResultCommandOrder = [] {
    std::array<ResultCommand, kResultCommandTexts.size()> commands {};
    for (std::size_t i = 0; i < kResultCommandTexts.size(); ++i)
        commands[i] = kResultCommandTexts[i].first;
    return commands;
}();

} // namespace

// The span points at a constant with static storage, so callers may keep it.
std::span<const ResultCommand> resultCommands()
{
    return kResultCommandOrder;
}

// A command without a table row gives an empty view; the others view string literals and stay
// valid for the whole run.
std::string_view commandText(ResultCommand command)
{
    for (const auto& [c, text] : kResultCommandTexts)
        if (c == command)
            return text;
    return {};
}

std::string commandItem(ResultCommand command)
{
    return std::string(commandText(command));
}

// The whole text must match apart from case: "top 10" gives Top10, while "Top 10 " with a trailing
// space gives nothing.
std::optional<ResultCommand> commandOfText(std::string_view text)
{
    for (const auto& [c, itemText] : kResultCommandTexts)
        if (equalsNoCase(text, itemText))
            return c;
    return std::nullopt;
}

} // namespace tallyrin::views
