/*
 * Decides what the context menu of a result table offers, and makes the texts and the reduced
 * table its commands need. contextMenu works only from the headings, column types and state in
 * MenuContext, and the copy functions fetch cells through callbacks, so none of this touches a
 * window. The functions share no state and can be called in any order. Callbacks count rows and
 * columns from 0 while Dataset counts from 1; withoutTickedRows converts between the two.
 */
#include "views/context_menu.h"

#include "core/dataset.h"
#include "core/string_helpers.h"
#include "views/result_commands.h"
#include "views/result_rules.h"

namespace tallyrin::views {

namespace {

bool present(const std::vector<std::string>& headings, std::string_view name)
{
    for (const std::string& heading : headings)
        if (equalsNoCase(heading, name))
            return true;
    return false;
}

bool firstIs(const std::vector<std::string>& headings, std::string_view name)
{
    return !headings.empty() && equalsNoCase(headings.front(), name);
}

} // namespace

ContextMenu contextMenu(const MenuContext& context)
{
    using C = ResultCommand;
    ContextMenu menu;
    const auto& headings = context.headings;
    // The column indexes both lists below, so it must lie within each of them; -1 gives an empty
    // menu.
    if (context.column < 0 || context.column >= static_cast<std::int64_t>(context.types.size())
        || context.column >= static_cast<std::int64_t>(headings.size()))
        return menu;
    auto& items = menu.items;
    // The mark column gets its single command and nothing else, so this test comes before the
    // common items are set.
    if (equalsNoCase(headings[static_cast<std::size_t>(context.column)], "Match")) {
        items.push_back(commandItem(C::RemoveMatches));
        return menu;
    }
    items = { commandItem(C::CopyAllRows), commandItem(C::CopyRow), commandItem(C::CopyCell), "-",
        commandItem(C::QuickFilter), commandItem(C::Search), commandItem(C::SumColumns), commandItem(C::PivotTable) };
    if (firstIs(headings, "accID"))
        items.push_back(commandItem(C::LedgerChart));
    // Needs a date and an amount heading anywhere in the table, whatever column is under the
    // pointer: trDt with Debet is enough.
    if ((present(headings, "trDt") || present(headings, "effDate"))
        && (present(headings, "Saldo") || present(headings, "Debet") || present(headings, "Credit")))
        items.insert(items.end(), { "-", commandItem(C::BenfordLaw), commandItem(C::TransactionChart) });
    if (isSummedType(context.types[static_cast<std::size_t>(context.column)]))
        items.insert(items.end(), { "-", commandItem(C::Top10), commandItem(C::NumberRange), commandItem(C::Stripes) });
    if (present(headings, "Trdesc") || present(headings, "desc"))
        items.insert(items.end(), { "-", commandItem(C::TaxNumberDetails) });
    if (present(headings, "tripID"))
        items.push_back(commandItem(C::TripRoute));
    if (equalsNoCase(context.family, "FIN")) {
        items.insert(items.end(), { "-", commandItem(C::DeleteColumn) });
        auto& sub = menu.submenu;
        // This assignment replaces the whole submenu and the two tests after it append, so it has
        // to come first.
        if (context.rowTags)
            sub = { commandItem(C::AddJournalName), commandItem(C::AddAccountName), commandItem(C::AddMapping),
                commandItem(C::AddCostId), commandItem(C::AddProdId), commandItem(C::AddProjId),
                commandItem(C::AddCustSupId), commandItem(C::AddCustSupName), commandItem(C::AddCustSupTp), "-",
                commandItem(C::AddRiskScore), commandItem(C::AddRiskScoreTerms), "-" };
        if (present(headings, "custSupID"))
            sub.push_back(commandItem(C::AddCountry));
        if (present(headings, "Country"))
            sub.insert(sub.end(),
                { commandItem(C::AddCountryName), commandItem(C::AddCpiIndex2023), commandItem(C::AddCpiIndex2024),
                    commandItem(C::AddCpiIndex2025) });
        // Without row tags, custSupID or Country there is nothing to list, and the entry that
        // opens the submenu is left out too.
        if (!sub.empty())
            items.emplace_back(kAddColumnsMenu);
    }
    // Looks at the last pressed cell (colClick), not at the column under the pointer that was
    // tested above.
    if (context.colClick == 0 && firstIs(headings, "accID"))
        items.push_back(commandItem(C::LedgerDetails));
    return menu;
}

std::string rowCopyText(std::int64_t columns, const std::function<std::string(std::int64_t column)>& cell)
{
    std::string text;
    for (std::int64_t c = 0; c < columns; ++c) {
        text += cell(c);
        text += '\t';
    }
    return text;
}

std::string allRowsCopyText(const std::vector<std::string>& headings, std::int64_t rows,
    const std::function<std::string(std::int64_t row, std::int64_t column)>& cell)
{
    if (rows <= 0)
        return {};
    const auto columns = static_cast<std::int64_t>(headings.size());
    std::string text;
    // Ten bytes per cell is only an estimate to save regrowing; longer cells still fit.
    text.reserve(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns) * 10);
    for (std::int64_t c = 0; c < columns; ++c) {
        text += headings[static_cast<std::size_t>(c)];
        text += c + 1 < columns ? "\t" : "\r\n";
    }
    for (std::int64_t r = 0; r < rows; ++r) {
        for (std::int64_t c = 0; c < columns; ++c) {
            text += cell(r, c);
            text += c + 1 < columns ? "\t" : "\r\n";
        }
    }
    return text;
}

namespace {

// Puts a dot before a digit when the digits from there to the end are a multiple of three: in
// 62121 three are left at the third digit, giving 62.121. The minus sign is kept apart so that it
// is not counted.
std::string groupedByDots(std::int64_t count)
{
    const std::string digits = std::to_string(count < 0 ? -count : count);
    std::string text = count < 0 ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += '.';
        text += digits[i];
    }
    return text;
}

} // namespace

std::string copiedRowsText(std::int64_t copied, std::int64_t total)
{
    return groupedByDots(copied) + " van " + groupedByDots(total) + " regels gekopieerd";
}

std::string fieldOfItem(std::string_view itemText)
{
    // Without a blank, find gives npos and substr takes the whole text.
    return std::string(itemText.substr(0, itemText.find(' ')));
}

std::string basisName(std::string_view prefix, std::string_view title)
{
    std::string name(title);
    // The 10 is the length of the searched text, which is cut wherever it first stands: "Details -
    // Saldi" becomes "Saldi", and a title without it stays whole.
    if (const std::size_t at = name.find("Details - "); at != std::string::npos)
        name.erase(at, 10);
    return std::string(prefix) + " - op basis (" + name + ")";
}

std::shared_ptr<Dataset> withoutTickedRows(const Dataset& table, const std::function<bool(std::int64_t row)>& ticked)
{
    if (table.holdsLines()) { // the lines stay references
        std::vector<std::int64_t> rows;
        for (std::int64_t r = 1; r <= table.rowcount(); ++r) {
            if (!ticked(r - 1))
                rows.push_back(r);
        }
        return std::make_shared<Dataset>(table.withRows(rows, false));
    }
    auto result = std::make_shared<Dataset>();
    for (std::int64_t c = 1; c <= table.colcount(); ++c)
        result->AddHead(table.GetHead(c), table.GetType(c));
    for (std::int64_t r = 1; r <= table.rowcount(); ++r) {
        // Cells are appended one after another, so a row is either skipped before its first cell
        // or copied over the full width.
        if (ticked(r - 1))
            continue;
        for (std::int64_t c = 1; c <= table.colcount(); ++c)
            result->appendCell(table.cellView(r, c));
    }
    return result;
}

} // namespace tallyrin::views
