/*
 * Checks the parts of the context menu that need no window: which items appear for a given click,
 * the texts put on the clipboard, the reading of dialog answers, and the removal of ticked rows.
 * The menu test feeds a list of contexts to contextMenu() and compares the menu and its submenu
 * item by item, in order. The other tests call small functions directly, with callbacks standing
 * in for the list on screen.
 */
#include "views/context_menu.h"

#include "core/dataset.h"

#include <gtest/gtest.h>

namespace tallyrin::views {
namespace {

// The expected menus below start with these items, except the two empty ones and the one for a
// match column.
const std::vector<std::string> kHead = { "Alle regels naar klembord", "Regel naar klembord", "Cel naar klembord", "-",
    "QuickFilter", "Zoek", "Som kolommen", "Draaitabel" };

// Takes the first list by value, so kHead and the other shared lists stay as they are and calls
// can be nested.
std::vector<std::string> with(std::vector<std::string> items, const std::vector<std::string>& more)
{
    items.insert(items.end(), more.begin(), more.end());
    return items;
}

TEST(ContextMenu, ItemsFollowColumnTableRowTagsPressAndFamily)
{
    const std::vector<std::string> finTail = { "-", "Kolom verwijderen" };
    // These thirteen entries, separators included, depend on row tags. The country list below does
    // not: a Country column is enough for it.
    const std::vector<std::string> tagged = { "Dagboeknaam toevoegen", "Grootboeknaam toevoegen", "Mapping toevoegen",
        "costID toevoegen", "prodID toevoegen", "projID toevoegen", "custSupID toevoegen", "custSupName toevoegen",
        "custSupTp toevoegen", "-", "RiskScore toevoegen", "RiskScore zoektermen toevoegen", "-" };
    const std::vector<std::string> country
        = { "Countryname toevoegen aan dataset", "CPI-index 2023 toevoegen aan dataset",
              "CPI-index 2024 toevoegen aan dataset", "CPI-index 2025 toevoegen aan dataset" };
    // A context gives the headings, their types, the clicked column counted from 0, whether rows
    // have tags, the pressed column and the family of the table.
    struct Case {
        const char* name;
        MenuContext context;
        std::vector<std::string> items;
        std::vector<std::string> submenu;
    };
    // Several cases come in pairs that differ in one condition. Clicking the type 2 column adds
    // "Top 10" and its neighbours, clicking the type 6 column beside it does not. "Toon
    // grootboekdetails" needs accID in first place and column 0 pressed. The family is matched
    // without regard to case, as "fin" shows.
    const Case cases[] = {
        { "right of the last column", { { "a" }, { 1 }, 1, false, 0, "FIN" }, {}, {} },
        { "no type for the column", { { "a", "b" }, { 1 }, 1, false, 0, "FIN" }, {}, {} },
        { "match column", { { "accID", "MATCH" }, { 4, 7 }, 1, true, 0, "SAL" }, { "Verwijder matches" }, {} },
        { "payroll text column", { { "desc" }, { 1 }, 0, false, 0, "SAL" },
            with(kHead, { "-", "Belastingnummer details" }), {} },
        { "numbers only in amount and whole columns", { { "x", "y", "z" }, { 6, 2, 5 }, 0, false, 0, "POS" }, kHead,
            {} },
        { "amount column", { { "x", "y" }, { 6, 2 }, 1, false, 0, "POS" },
            with(kHead, { "-", "Top 10", "Getalbereik", "Strepen" }), {} },
        { "effDate and Credit", { { "effDate", "Credit" }, { 3, 2 }, 0, false, 0, "RIT" },
            with(kHead, { "-", "Benford Law analyse", "Toon grafisch verloop transacties" }), {} },
        { "trDt without amount", { { "trDt", "x" }, { 3, 1 }, 0, false, 0, "RIT" }, kHead, {} },
        { "longer heading than desc", { { "Trdescx", "descr" }, { 1, 1 }, 0, false, 0, "RIT" }, kHead, {} },
        { "trip", { { "tripID" }, { 1 }, 0, false, 0, "RIT" }, with(kHead, { "Bereken route begin naar einde" }), {} },
        { "accID first, pressed column 0", { { "accID", "x" }, { 4, 1 }, 1, false, 0, "SAL" },
            with(kHead, { "Toon grafisch verloop grootboek (accID)", "Toon grootboekdetails" }), {} },
        { "accID first, other column pressed", { { "accID", "x" }, { 4, 1 }, 1, false, 1, "SAL" },
            with(kHead, { "Toon grafisch verloop grootboek (accID)" }), {} },
        { "accID not first", { { "x", "accID" }, { 1, 4 }, 1, false, 0, "SAL" }, kHead, {} },
        { "financial, no tags, no country", { { "x" }, { 1 }, 0, false, 0, "FIN" }, with(kHead, finTail), {} },
        { "financial, tags", { { "x" }, { 1 }, 0, true, 0, "fin" },
            with(with(kHead, finTail), { "Kolommen toevoegen" }), tagged },
        { "financial, Country, no tags", { { "Country" }, { 4 }, 0, false, 0, "FIN" },
            with(with(kHead, finTail), { "Kolommen toevoegen" }), country },
        { "financial, everything",
            { { "accID", "custSupID", "Country", "trDt", "Saldo", "desc", "tripID" }, { 4, 4, 4, 3, 2, 1, 1 }, 4, true,
                0, "FIN" },
            with(kHead,
                { "Toon grafisch verloop grootboek (accID)", "-", "Benford Law analyse",
                    "Toon grafisch verloop transacties", "-", "Top 10", "Getalbereik", "Strepen", "-",
                    "Belastingnummer details", "Bereken route begin naar einde", "-", "Kolom verwijderen",
                    "Kolommen toevoegen", "Toon grootboekdetails" }),
            with(with(tagged, { "Country toevoegen aan dataset" }), country) },
    };
    for (const Case& c : cases) {
        const ContextMenu menu = contextMenu(c.context);
        EXPECT_EQ(menu.items, c.items) << c.name;
        EXPECT_EQ(menu.submenu, c.submenu) << c.name;
    }
    // With every condition: 23 entries in the menu and 18 in the submenu.
    EXPECT_EQ(contextMenu(cases[16].context).items.size(), 23U);
    // Thirteen entries for tags, one for Country and four country entries make 18. The index 16 is
    // the last case, so a case put in before it shifts the index.
    EXPECT_EQ(contextMenu(cases[16].context).submenu.size(), 18U);
}

TEST(ContextMenu, CopyTextsUseTabsAndCrLfAndKeepNonAsciiLetters)
{
    const std::vector<std::vector<std::string>> rows
        = { { "a", "b" }, { "Caf\xC3\xA9 Mulder B.V.", "\xE2\x82\xAC 5" } };
    // The rows and columns asked for count from 0, unlike those of Dataset::GetCell.
    const auto cell = [&rows](std::int64_t r, std::int64_t c) { return rows[std::size_t(r)][std::size_t(c)]; };
    EXPECT_EQ(allRowsCopyText({ "H1", "Caf\xC3\xA9" }, 2, cell),
        "H1\tCaf\xC3\xA9\r\na\tb\r\nCaf\xC3\xA9 Mulder B.V.\t\xE2\x82\xAC 5\r\n");
    // Without rows the heading line is left out too, so the text is empty.
    EXPECT_EQ(allRowsCopyText({ "H1" }, 0, cell), "");
    EXPECT_EQ(copiedRowsText(30000, 62121), "30.000 van 62.121 regels gekopieerd");
    EXPECT_EQ(copiedRowsText(7, 999), "7 van 999 regels gekopieerd");
    EXPECT_EQ(copiedRowsText(1000, 1234567), "1.000 van 1.234.567 regels gekopieerd");
    // A tab follows each cell, the last one included, and there is no line end.
    EXPECT_EQ(rowCopyText(3, [](std::int64_t c) { return std::string(1, char('a' + c)); }), "a\tb\tc\t");
    EXPECT_EQ(rowCopyText(1, [](std::int64_t) { return std::string("Zo\xC3\xAB"); }), "Zo\xC3\xAB\t");
}

TEST(ContextMenu, DialogAnswersAreRead)
{
    struct TopCase {
        const char* answer;
        bool highest;
        bool lowest;
        std::int64_t count;
    };
    // The answer holds highest, lowest and count, split by bars. An empty count reads as 0 and is
    // still a choice, whereas an empty answer gives none.
    const TopCase tops[] = { { "1|0|10", true, false, 10 }, { "0|1|5", false, true, 5 }, { "1|1|3", true, true, 3 },
        { "1|0|", true, false, 0 } };
    for (const TopCase& c : tops) {
        const auto choice = parseTopBottom(c.answer);
        ASSERT_TRUE(choice) << c.answer;
        EXPECT_EQ(choice->highest, c.highest) << c.answer;
        EXPECT_EQ(choice->lowest, c.lowest) << c.answer;
        EXPECT_EQ(choice->count, c.count) << c.answer;
    }
    EXPECT_FALSE(parseTopBottom(""));

    struct RangeCase {
        const char* answer;
        const char* op;
        double v1;
        double v2;
        bool negate;
    };
    // The letters t and n both mean "tussen", n with the outcome negated, and capitals work as
    // well. A single comma is a decimal sign, so "1234,567" reads as 1234.567.
    const RangeCase ranges[] = { { "n|10|20", "tussen", 10, 20, true }, { "<|100|0", "<", 100, 0, false },
        { ">|12,5|0", ">", 12.5, 0, false }, { "T|12.5|-3", "tussen", 12.5, -3, false },
        // Read as the manual import reads a number: points or commas between the thousands.
        { ">|1.000.000,5|0", ">", 1000000.5, 0, false },
        { "t|1,000,000.5|-1.234,56", "tussen", 1000000.5, -1234.56, false },
        { "<|2.5|1234,567", "<", 2.5, 1234.567, false } };
    for (const RangeCase& c : ranges) {
        const auto choice = parseRange(c.answer);
        ASSERT_TRUE(choice) << c.answer;
        EXPECT_EQ(choice->op, c.op);
        EXPECT_DOUBLE_EQ(choice->value1, c.v1) << c.answer;
        EXPECT_DOUBLE_EQ(choice->value2, c.v2) << c.answer;
        EXPECT_EQ(choice->negate, c.negate) << c.answer;
    }
    EXPECT_FALSE(parseRange(""));
    // An unknown operator gives no choice, even when both numbers can be read.
    EXPECT_FALSE(parseRange("x|1|2"));
    EXPECT_EQ(fieldOfItem("custSupName toevoegen"), "custSupName");
    EXPECT_EQ(basisName("Benfords Law", "Journaalposten"), "Benfords Law - op basis (Journaalposten)");
    // Only the first "Details - " is dropped from the name; the second one stays.
    EXPECT_EQ(basisName("Benfords Law", "A Details - B Details - C"), "Benfords Law - op basis (A B Details - C)");
}

TEST(ContextMenu, RemovingTickedRowsConsidersEveryRowOfTheTable)
{
    Dataset table;
    table.AddHead("amnt", 2);
    table.AddHead("Match", 7);
    // Odd rows carry "true", so 35000 of the 70000 rows are ticked as stored.
    for (int r = 0; r < 70000; ++r)
        table.appendRow({ std::to_string(r), r % 2 ? "true" : "false" });
    table.bRowtag = false;
    // Ticks as the list holds them: the stored ones, row 1 cleared by the user.
    const auto ticked = [&table](std::int64_t row) { return row != 1 && table.cellView(row + 1, 2) == "true"; };
    const auto rest = withoutTickedRows(table, ticked);
    // The user cleared row 1, so 34999 ticked rows go and 70000 - 34999 = 35001 stay.
    EXPECT_EQ(rest->rowcount(), 35001);
    EXPECT_EQ(rest->colcount(), 2);
    EXPECT_EQ(rest->GetType(2), 7);
    EXPECT_FALSE(rest->bRowtag);
    // The cleared row is kept right after row 0, and the last row kept is 69998, since 69999 was
    // ticked.
    EXPECT_EQ(rest->GetCell(2, 1), "1");
    EXPECT_EQ(rest->GetCell(35001, 1), "69998");
}

} // namespace
} // namespace tallyrin::views
