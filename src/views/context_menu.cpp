#include "views/context_menu.h"

#include "core/dataset.h"
#include "core/string_helpers.h"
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
    ContextMenu menu;
    const auto& headings = context.headings;
    if (context.column < 0 || context.column >= static_cast<std::int64_t>(context.types.size())
        || context.column >= static_cast<std::int64_t>(headings.size()))
        return menu;
    auto& items = menu.items;
    if (equalsNoCase(headings[static_cast<std::size_t>(context.column)], "Match")) {
        items.push_back("Verwijder matches");
        return menu;
    }
    items = { "Alle regels naar klembord", "Regel naar klembord", "Cel naar klembord", "-", "QuickFilter", "Zoek",
        "Som kolommen", "Draaitabel" };
    if (firstIs(headings, "accID"))
        items.push_back("Toon grafisch verloop grootboek (accID)");
    if ((present(headings, "trDt") || present(headings, "effDate"))
        && (present(headings, "Saldo") || present(headings, "Debet") || present(headings, "Credit")))
        items.insert(items.end(), { "-", "Benford Law analyse", "Toon grafisch verloop transacties" });
    if (isSummedType(context.types[static_cast<std::size_t>(context.column)]))
        items.insert(items.end(), { "-", "Top 10", "Getalbereik", "Strepen" });
    if (present(headings, "Trdesc") || present(headings, "desc"))
        items.insert(items.end(), { "-", "Belastingnummer details" });
    if (present(headings, "tripID"))
        items.push_back("Bereken route begin naar einde");
    if (equalsNoCase(context.family, "FIN")) {
        items.insert(items.end(), { "-", "Kolom verwijderen" });
        auto& sub = menu.submenu;
        if (context.rowTags)
            sub = { "Dagboeknaam toevoegen", "Grootboeknaam toevoegen", "Mapping toevoegen", "costID toevoegen",
                "prodID toevoegen", "projID toevoegen", "custSupID toevoegen", "custSupName toevoegen",
                "custSupTp toevoegen", "-", "RiskScore toevoegen", "RiskScore zoektermen toevoegen", "-" };
        if (present(headings, "custSupID"))
            sub.push_back("Country toevoegen aan dataset");
        if (present(headings, "Country"))
            sub.insert(sub.end(),
                { "Countryname toevoegen aan dataset", "CPI-index 2023 toevoegen aan dataset",
                    "CPI-index 2024 toevoegen aan dataset", "CPI-index 2025 toevoegen aan dataset" });
        if (!sub.empty())
            items.emplace_back(kAddColumnsMenu);
    }
    if (context.colClick == 0 && firstIs(headings, "accID"))
        items.push_back("Toon grootboekdetails");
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
    return std::string(itemText.substr(0, itemText.find(' ')));
}

std::string basisName(std::string_view prefix, std::string_view title)
{
    std::string name(title);
    if (const std::size_t at = name.find("Details - "); at != std::string::npos)
        name.erase(at, 10);
    return std::string(prefix) + " - op basis (" + name + ")";
}

std::shared_ptr<Dataset> withoutTickedRows(const Dataset& table, const std::function<bool(std::int64_t row)>& ticked)
{
    auto result = std::make_shared<Dataset>();
    for (std::int64_t c = 1; c <= table.colcount(); ++c)
        result->AddHead(table.GetHead(c), table.GetType(c));
    for (std::int64_t r = 1; r <= table.rowcount(); ++r) {
        if (ticked(r - 1))
            continue;
        for (std::int64_t c = 1; c <= table.colcount(); ++c)
            result->appendCell(table.cellView(r, c));
    }
    return result;
}

} // namespace tallyrin::views
