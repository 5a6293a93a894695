/*
 * Decides how result cells are shown and what can be done with them, without touching a window.
 * The numeric column type selects the look, the cell's kind and whether a column is summed, and
 * these switches must stay in step. Stored text becomes a number in readStoredNumber alone, which
 * display, sums and the remembered window side share. Drill-down and tooltips depend instead on
 * the view's family, its title and the column heading, compared without regard to case.
 */
#include "views/result_rules.h"

#include "core/dataset.h"
#include "core/entity_year_filter.h"
#include "core/string_helpers.h"
#include "core/utilities.h"
#include "views/result_titles.h"

#include <charconv>
#include <cmath>
#include <initializer_list>

namespace tallyrin::views {

namespace {

bool equalsAny(std::string_view text, std::initializer_list<std::string_view> names)
{
    for (std::string_view name : names)
        if (equalsNoCase(text, name))
            return true;
    return false;
}

std::string quotedList(const std::vector<std::string>& values)
{
    std::string text;
    for (const std::string& value : values) {
        // Tests the text built so far, not the value: even an empty first value has added its two
        // quotes, so the separator still follows.
        if (!text.empty())
            text += " , ";
        text += '\'';
        text += value;
        text += '\'';
    }
    return text;
}

} // namespace

// The first value is true for the types where cellShown can give a number (2, 5 and 6), the last
// just for type 7, which it shows as a check. Unknown types fall back to the widest look, 250.
ColumnLook columnLook(std::int64_t type)
{
    switch (type) {
    case 2:
    case 5:
        return { true, 100, false };
    case 3:
    case 4:
        return { false, 90, false };
    case 6:
        return { true, 90, false };
    case 7:
        return { false, 90, true };
    default:
        return { false, 250, false };
    }
}

// Reads the number at the start of the text and ignores what follows: " -12.5 kg" gives -12.5,
// "1.234,56" gives 1.234 and "3e5" gives 3. A comma or exponent ends the number, and text without
// a leading number gives 0, so callers cannot tell it from a stored zero.
double readStoredNumber(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t digitsStart = i;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    bool anyDigit = i > digitsStart;
    if (i < text.size() && text[i] == '.') {
        const std::size_t fractionStart = i + 1;
        std::size_t j = fractionStart;
        while (j < text.size() && isDigit(text[j]))
            ++j;
        // The point belongs to the number when a digit stands on either side: "5." and ".5" count,
        // a lone "." leaves anyDigit false and gives 0.
        if (j > fractionStart || anyDigit) {
            anyDigit = anyDigit || j > fractionStart;
            i = j;
        }
    }
    if (!anyDigit)
        return 0;
    double value = 0;
    const std::string_view digits = text.substr(digitsStart, i - digitsStart);
    std::string buffer;
    std::string_view parse = digits;
    if (!digits.empty() && digits.front() == '.') { // ".5"
        buffer = "0";
        buffer += digits;
        parse = buffer;
    }
    // The sign was taken off earlier because from_chars rejects a leading plus; it also ignores
    // the locale, so the point is the decimal mark everywhere.
    std::from_chars(parse.data(), parse.data() + parse.size(), value);
    return negative ? -value : value;
}

CellShown cellShown(std::int64_t type, std::string_view stored)
{
    CellShown shown;
    switch (type) {
    case 2:
        shown.kind = CellKind::Amount;
        shown.number = readStoredNumber(stored);
        break;
    case 5:
        shown.kind = CellKind::Whole;
        shown.number = readStoredNumber(stored);
        break;
    // Here each cell carries its own type in its first letter: "R12.5" is the amount 12.5, "I7"
    // the whole number 7, "Sabc" the text abc. An empty cell or another letter is shown as empty.
    case 6: {
        const char first = stored.empty() ? '\0' : stored.front();
        const std::string_view rest = stored.empty() ? stored : stored.substr(1);
        if (first == 'S' || first == 's') {
            shown.kind = CellKind::Text;
            shown.text = rest;
        } else if (first == 'R' || first == 'r') {
            shown.kind = CellKind::Amount;
            shown.number = readStoredNumber(rest);
        } else if (first == 'I' || first == 'i') {
            shown.kind = CellKind::Whole;
            shown.number = readStoredNumber(rest);
        } else {
            shown.kind = CellKind::Empty;
        }
        break;
    }
    // The word true, in any case, sets the check; other texts, "1" included, leave it off.
    case 7:
        shown.kind = CellKind::Check;
        shown.checked = equalsNoCase(stored, "true");
        break;
    default:
        shown.kind = CellKind::Text;
        shown.text = stored;
        break;
    }
    return shown;
}

// Companies A and B with year 2023 give " <Filter actief: companyIdent('A' , 'B') |
// fiscalYear('2023')>". The leading space is part of the note, so it can directly follow a title;
// without shown companies or years the note is empty.
std::string filterNote(const EntityYearFilter& filter)
{
    const std::vector<std::string> companies = filter.shownCompanies();
    const std::vector<std::string> years = filter.shownYears();
    const std::string entity = companies.empty() ? std::string() : "companyIdent(" + quotedList(companies) + ")";
    const std::string year = years.empty() ? std::string() : "fiscalYear(" + quotedList(years) + ")";
    if (entity.empty() && year.empty())
        return {};
    if (!entity.empty() && !year.empty())
        return " <Filter actief: " + entity + " | " + year + ">";
    // Exactly one of the two is filled here, so joining them needs no separator.
    return " <Filter actief: " + entity + year + ">";
}

// Gives 0 for an unusable setting: no number, zero, negative or above 1e9. That upper limit keeps
// the cast within a 32-bit int; "640.7" gives 640.
int rememberedSide(std::string_view setting)
{
    const double value = readStoredNumber(setting);
    if (!(value > 0) || value > 1e9)
        return 0;
    return static_cast<int>(std::trunc(value));
}

// The column counts from 0, and the range check must come first because it also guarantees that
// headings.front() exists. Each family then has its own rules; an unknown family has no
// drill-down.
bool isDrillDownColumn(const ViewContext& view, std::int64_t column)
{
    const auto count = static_cast<std::int64_t>(view.headings.size());
    if (column < 0 || column >= count)
        return false;
    const std::string_view heading = view.headings[static_cast<std::size_t>(column)];
    const std::string_view first = view.headings.front();
    const std::string_view family = view.family;
    const std::string_view title = view.title;

    if (equalsNoCase(family, "FIN")) {
        if (equalsAny(heading,
                { "accID", "custSupID", "Trnr", "docRef", "Getal", "amnt", "jrnID", "website", "bankAccNr",
                    "commerceNr", "taxRegIdent", "RGScode", "Zoekterm", "Mapping" }))
            return true;
        if (equalsNoCase(heading, "Saldo") && equalsNoCase(first, "custSupID"))
            return true;
        if (equalsAny(heading, { "trDt", "effDate" }) && equalsAny(first, { "Weekdag", "Feestdag" }))
            return true;
        if (!heading.empty() && (heading.front() == 'P' || heading.front() == 'p')
            && containsNoCase(title, titles::kPeriodebalans))
            return true;
        // Leaves out the first three columns and the last: of six columns, 3 and 4 qualify.
        const bool inner = column > 2 && column < count - 1;
        if (inner
            && (containsNoCase(title, titles::kGrootboekVersusDagboek)
                || containsNoCase(title, titles::kMeerjarenbalans)))
            return true;
        if (equalsNoCase(heading, "RiskScore") && equalsNoCase(title, titles::kRiskSummary))
            return true;
        if (equalsNoCase(heading, "flag") && equalsNoCase(title, titles::kRiskFlags))
            return true;
        return false;
    }
    if (equalsNoCase(family, "SAL")) {
        if (equalsNoCase(heading, "Persnr"))
            return true;
        if (equalsNoCase(heading, "Saldo") && equalsNoCase(first, "IdLncmp"))
            return true;
        if (equalsNoCase(heading, "Nettoloon") && equalsAny(first, { "Persnr", "Prdnr" }))
            return true;
        // Unlike the FIN tables above, the last column counts here too.
        return equalsNoCase(title, titles::kLoonstaat) && column > 2;
    }
    if (equalsNoCase(family, "POS"))
        return equalsAny(heading, { "custSupID", "Trnr", "uur", "artID", "artGroupID", "empID", "registerID" });
    if (equalsNoCase(family, "RIT"))
        return equalsNoCase(heading, "vehicleRegistrationNr");
    return false;
}

std::vector<bool> drillDownColumns(const ViewContext& view)
{
    std::vector<bool> marked(view.headings.size());
    for (std::size_t c = 0; c < marked.size(); ++c)
        marked[c] = isDrillDownColumn(view, static_cast<std::int64_t>(c));
    return marked;
}

// Goes by the column type alone, so type 6 is left out although its cells may hold numbers.
bool isSummedType(std::int64_t type)
{
    return type == 2 || type == 5;
}

// Ranges include both ends and count from 0, while cellView is asked one higher for row and
// column: the range 0 to 2 adds table rows 1, 2 and 3. Overlapping ranges count their shared rows
// twice, and cells without a number add 0.
double sumStoredRows(
    const Dataset& table, std::int64_t column, const std::vector<std::pair<std::int64_t, std::int64_t>>& rowRanges)
{
    double total = 0;
    for (const auto& [top, bottom] : rowRanges)
        for (std::int64_t row = top; row <= bottom; ++row)
            total += readStoredNumber(table.cellView(row + 1, column + 1));
    return total;
}

namespace {

struct FixedCode {
    std::string_view code;
    std::string_view meaning;
};

// An initializer_list does not own its elements. They live as long as kFixedRules because they are
// written in its own initializer; a list assigned to a rule later would dangle.
struct FixedRule {
    std::string_view key;
    std::initializer_list<FixedCode> codes;
};

// Tests 5 to 10 of the financial tooltips: a fixed meaning per code.
const FixedRule kFixedRules[] = {
    { "accTp", { { "B", "Balansrekening" }, { "P", "Resultaatrekening" } } },
    { "jrnTp",
        { { "M", "Memoriaal" }, { "P", "Inkoopboek" }, { "B", "Bankboek" }, { "C", "Kasboek" }, { "S", "Verkoopboek" },
            { "Z", "Ongedefineerd" } } },
    { "custSupTp", { { "C", "Debiteur" }, { "S", "Crediteur" }, { "B", "Debiteur en crediteur" } } },
    { "sbType",
        { { "CU", "Debiteuren" }, { "SU", "Crediteuren" }, { "CS", "Debiteuren en crediteuren" },
            { "ZZ", "Overige subadministratie" } } },
    { "invPurSalTp", { { "P", "Inkoop" }, { "S", "Verkoop" } } },
    { "mutTp", { { "I", "Factuur" }, { "P", "Betaling" }, { "Z", "Overige" } } },
};

} // namespace

// Returns an empty text when there is nothing to tell. The FIN tests are separate ifs on parts of
// the heading, so a later match replaces an earlier one; SAL compares whole headings. The
// elementCell argument matters only for the wage details below.
std::string decodeTooltip(const ViewContext& view, CodeDecoder& decoder, std::int64_t column, std::string_view cell,
    std::string_view elementCell)
{
    const auto count = static_cast<std::int64_t>(view.headings.size());
    if (column < 0 || column >= count)
        return {};
    const std::string_view heading = view.headings[static_cast<std::size_t>(column)];
    std::string tip;
    if (equalsNoCase(view.family, "FIN")) {
        if (containsNoCase(heading, "country"))
            tip = decoder.countryName(cell);
        if (containsNoCase(heading, "curCode"))
            tip = decoder.currencyName(cell);
        if (containsNoCase(heading, "RGScode"))
            tip = decoder.rgsDescription(cell);
        if (containsNoCase(heading, "trDt"))
            tip = decoder.weekday(cell);
        for (const FixedRule& rule : kFixedRules) {
            if (!containsNoCase(heading, rule.key))
                continue;
            // A code not in the rule's list leaves the tip as it was.
            for (const FixedCode& code : rule.codes)
                if (equalsNoCase(cell, code.code))
                    tip = std::string(code.meaning);
        }
        return tip;
    }
    if (equalsNoCase(view.family, "SAL")) {
        if (equalsAny(heading,
                { "WzBlCd", "BrutoNetto", "LncmpTypeCd", "Gesl", "SrtLegbCd", "CdRdnEindArbov", "SrtInkCd", "GebrAuto",
                    "CdRdnGnBijt" }))
            tip = decoder.xasInfo(heading, cell);
        else if (equalsNoCase(heading, "nat"))
            tip = decoder.xasInfo("nat", cell);
        else if (equalsNoCase(heading, "CAOCd"))
            tip = decoder.xasInfo("CAOCd", cell);
        // From column index 8 on, the kind comes from elementCell instead of the heading. This
        // runs last and replaces an earlier tip, even with an empty answer.
        if (equalsNoCase(view.title, titles::kLoondetails) && column > 7)
            tip = decoder.xasInfo(elementCell, cell);
        return tip;
    }
    return {};
}

} // namespace tallyrin::views
