/*
 * Pins down how a result table is shown and used: column look, cell contents, filter note, window
 * sides, drill-down columns, selection sums and tooltips. Most tests walk a table of cases and
 * stream the input into the failure message, so a broken row can be found without a debugger. The
 * numeric column type decides look and cell kind, while family, title and headings together form
 * the ViewContext that drives drill-down and tooltips. Tooltips reach reference data only through
 * the CodeDecoder interface, which a stub replaces here, so no database is needed.
 */
#include "views/result_rules.h"

#include "core/dataset.h"
#include "core/shared_state.h"

#include <gtest/gtest.h>

#include <map>

namespace tallyrin::views {
namespace {

TEST(ResultRules, ColumnLookByType)
{
    struct Case {
        std::int64_t type;
        bool right;
        int width;
        bool check;
    };
    // Types 0 and 9 stand for values outside 1 to 7 and must get the same look as type 1: left
    // aligned, 250 wide, no check box.
    const Case cases[] = { { 1, false, 250, false }, { 2, true, 100, false }, { 3, false, 90, false },
        { 4, false, 90, false }, { 5, true, 100, false }, { 6, true, 90, false }, { 7, false, 90, true },
        { 0, false, 250, false }, { 9, false, 250, false } };
    for (const Case& c : cases) {
        const ColumnLook look = columnLook(c.type);
        EXPECT_EQ(look.rightAligned, c.right) << c.type;
        EXPECT_EQ(look.width, c.width) << c.type;
        EXPECT_EQ(look.checkBox, c.check) << c.type;
    }
}

TEST(ResultRules, StoredNumbersReadUpToTheFirstForeignCharacter)
{
    // Reading stops at the first character that cannot continue a plain decimal number, and text
    // without a leading number gives 0. So "1.234,50" stops at the comma and yields 1.234, and
    // "1e5" yields 1 because exponents are not read.
    const std::pair<const char*, double> cases[]
        = { { "1234.5", 1234.5 }, { "-12.347", -12.347 }, { "", 0 }, { "abc", 0 }, { "12.7", 12.7 }, { "+3", 3 },
              { "5x", 5 }, { "1.234,50", 1.234 }, { "-", 0 }, { ".5", 0.5 }, { "7.", 7 }, { "1e5", 1 } };
    for (const auto& [text, value] : cases)
        EXPECT_DOUBLE_EQ(readStoredNumber(text), value) << text;
}

TEST(ResultRules, CellsShowByTheirColumnType)
{
    struct Case {
        std::int64_t type;
        const char* stored;
        CellKind kind;
        std::string text;
        double number;
        bool checked;
    };
    // Type 6 cells carry their own kind in the first character: S is text, R an amount and i a
    // whole number, so "R-12.5" shows as the amount -12.5. Another letter or an empty cell shows
    // nothing. For type 7 only the word true, in whatever case, ticks the box; "1" does not. Type
    // 9 falls back to plain text.
    const Case cases[] = {
        { 1, "abc", CellKind::Text, "abc", 0, false },
        { 2, "-12.347", CellKind::Amount, "", -12.347, false },
        { 5, "12.7", CellKind::Whole, "", 12.7, false },
        { 6, "Sx y", CellKind::Text, "x y", 0, false },
        { 6, "R-12.5", CellKind::Amount, "", -12.5, false },
        { 6, "i42", CellKind::Whole, "", 42, false },
        { 6, "X5", CellKind::Empty, "", 0, false },
        { 6, "", CellKind::Empty, "", 0, false },
        { 7, "TrUe", CellKind::Check, "", 0, true },
        { 7, "1", CellKind::Check, "", 0, false },
        { 9, "raw", CellKind::Text, "raw", 0, false },
    };
    for (const Case& c : cases) {
        const CellShown shown = cellShown(c.type, c.stored);
        EXPECT_EQ(shown.kind, c.kind) << c.type << " " << c.stored;
        EXPECT_EQ(std::string(shown.text), c.text) << c.stored;
        EXPECT_DOUBLE_EQ(shown.number, c.number) << c.stored;
        EXPECT_EQ(shown.checked, c.checked) << c.stored;
    }
}

TEST(ResultRules, FilterNoteNamesEntityThenYear)
{
    EntityYearFilter none;
    // Without a restriction the note is empty, so it can be appended to a caption unconditionally.
    // The other notes start with a space for the same reason.
    EXPECT_EQ(filterNote(none), "");
    EntityYearFilter year;
    year.years = { "2023", "2024" };
    EXPECT_EQ(filterNote(year), " <Filter actief: fiscalYear('2023' , '2024')>");
    EntityYearFilter both = year;
    // A copy of the year filter with a company added, which shows that the company part comes
    // first and a bar separates the two.
    both.companies = { "A1" };
    EXPECT_EQ(filterNote(both), " <Filter actief: companyIdent('A1') | fiscalYear('2023' , '2024')>");
}

TEST(ResultRules, RememberedSides)
{
    // A stored side is cut to a whole number, never rounded, so "812.9" gives 812. Negative or
    // unreadable text gives 0, and trailing text such as "px" is ignored.
    const std::pair<const char*, int> cases[]
        = { { "900", 900 }, { "0", 0 }, { "-5", 0 }, { "812.9", 812 }, { "", 0 }, { "abc", 0 }, { "640px", 640 } };
    for (const auto& [text, side] : cases)
        EXPECT_EQ(rememberedSide(text), side) << text;
}

TEST(ResultRules, DrillDownColumnsByFamilyHeadingFirstHeadingTitleAndColumn)
{
    struct Case {
        const char* family;
        const char* title;
        std::vector<std::string> headings;
        std::vector<bool> marked;
    };
    // The same heading can be marked or not depending on its surroundings. Saldo is marked when
    // custSupID is the first heading but not when accID is; trDt is marked after Weekdag but not
    // after Datum. Some titles mark by position instead: "Grootboek versus Dagboek" marks indexes
    // 3 and 4, and "Loonstaat" marks index 3 onward. "Loonstaat 2024" and "Samenvatting
    // risicoscore 2" show that those titles must match in full, whereas "PERIODEBALANS 2024"
    // matches despite its year.
    const Case cases[] = {
        { "FIN", "x", { "ACCID", "desc", "website" }, { true, false, true } },
        { "POS", "x", { "accID", "custSupID", "uur" }, { false, true, true } },
        { "fin", "x", { "custSupID", "Saldo" }, { true, true } },
        { "FIN", "x", { "accID", "Saldo" }, { true, false } },
        { "FIN", "x", { "Weekdag", "trDt", "effDate" }, { false, true, true } },
        { "FIN", "x", { "Datum", "trDt" }, { false, false } },
        { "FIN", "PERIODEBALANS 2024", { "accID", "pDesc", "P1", "Saldo" }, { true, true, true, false } },
        { "FIN", "Grootboek versus Dagboek", { "a", "b", "c", "d", "e", "f" },
            { false, false, false, true, true, false } },
        { "FIN", "Meerjarenbalans", { "a", "b", "c", "d", "e" }, { false, false, false, true, false } },
        { "FIN", "Samenvatting risicoscore", { "RiskScore", "flag" }, { true, false } },
        { "FIN", "Samenvatting risicoscore 2", { "RiskScore" }, { false } },
        { "FIN", "Samenvatting per flag", { "flag" }, { true } },
        { "SAL", "Loonstaat", { "a", "b", "c", "d", "e", "f", "g", "h" },
            { false, false, false, true, true, true, true, true } },
        { "SAL", "Loonstaat 2024", { "a", "b", "c", "d" }, { false, false, false, false } },
        { "SAL", "x", { "Prdnr", "Nettoloon", "Saldo" }, { false, true, false } },
        { "SAL", "x", { "IdLncmp", "Saldo", "Persnr" }, { false, true, true } },
        { "RIT", "x", { "vehicleRegistrationNr", "tripID" }, { true, false } },
        { "XYZ", "x", { "accID" }, { false } },
    };
    for (const Case& c : cases) {
        const ViewContext view { c.family, c.title, c.headings };
        // The result holds one flag per heading, in heading order, so comparing whole vectors also
        // catches a wrong length.
        EXPECT_EQ(drillDownColumns(view), c.marked) << c.family << " " << c.title;
    }
    // With a single heading only index 0 exists; an index past the end or below zero must answer
    // false, not read outside the list.
    EXPECT_FALSE(isDrillDownColumn({ "FIN", "", { "accID" } }, 1));
    EXPECT_FALSE(isDrillDownColumn({ "FIN", "", { "accID" } }, -1));
}

TEST(ResultRules, SelectionSumReadsStoredValuesNotShownTexts)
{
    Dataset table;
    // The second argument is the column type: 5 for whole numbers and 2 for amounts, the two types
    // that isSummedType accepts below.
    table.AddHead("n", 5);
    table.AddHead("amnt", 2);
    table.appendRow({ "1234", "12.50" });
    table.appendRow({ "1000", "-1000.25" });
    table.appendRow({ "5", "0" });
    table.appendRow({ "7", "abc" });
    // Each pair is a first and last row, both included: rows 0 and 1 give 1234 + 1000 = 2234.
    EXPECT_DOUBLE_EQ(sumStoredRows(table, 0, { { 0, 1 } }), 2234);
    EXPECT_DOUBLE_EQ(sumStoredRows(table, 1, { { 0, 2 } }), -987.75);
    // Separate ranges add up: row 0 gives 1234 and rows 2 to 3 give 5 + 7, together 1246. Row 1
    // lies between them and is left out.
    EXPECT_DOUBLE_EQ(sumStoredRows(table, 0, { { 0, 0 }, { 2, 3 } }), 1246);
    EXPECT_DOUBLE_EQ(sumStoredRows(table, 1, {}), 0);
    EXPECT_TRUE(isSummedType(2));
    EXPECT_TRUE(isSummedType(5));
    EXPECT_FALSE(isSummedType(6));
}

// Answers with the kind of look-up and its arguments, so a test sees which one ran.
class EchoDecoder : public CodeDecoder {
public:
    std::string countryName(std::string_view code) override { return "country:" + std::string(code); }
    std::string currencyName(std::string_view code) override { return "cur:" + std::string(code); }
    std::string rgsDescription(std::string_view code) override { return "rgs:" + std::string(code); }
    std::string weekday(std::string_view date) override
    {
        // The transparent comparator std::less<> lets find take the string_view directly, without
        // building a std::string first.
        const std::map<std::string, std::string, std::less<>> days
            = { { "2024-03-01", "Vrijdag" }, { "2024-13-01", "Ongeldige datum" } };
        auto it = days.find(date);
        // A date outside the map gives an empty string, so a tooltip for it stays empty too.
        return it == days.end() ? std::string() : it->second;
    }
    std::string xasInfo(std::string_view kind, std::string_view value) override
    {
        // Kind and value are both echoed, so a test also sees which spelling of the kind was
        // passed on.
        return "xas:" + std::string(kind) + "=" + std::string(value);
    }
};

TEST(ResultRules, TooltipsDecodeCodesByFamilyAndHeading)
{
    struct Case {
        const char* family;
        const char* title;
        std::vector<std::string> headings;
        std::int64_t column;
        const char* cell;
        const char* element;
        const char* tip;
    };
    // Column 7 is Uitleg and column 9 is headed "1"; the two payroll detail cases below point at
    // these indexes.
    const std::vector<std::string> payrollDetails
        = { "Persnr", "SignNm", "Gebdat", "inkVnr", "BrpOms", "Soort", "Element", "Uitleg", "Corr in Periode", "1" };
    // The heading decides what a code means: P is Resultaatrekening under accTp, Inkoopboek under
    // jrnTp and Betaling under mutTp. The family decides whether a heading is decoded at all, so
    // accTp gives nothing under SAL or POS. Headings match without regard to case, but the decoder
    // receives a fixed spelling: Nat arrives as nat and CAOCD as CAOCd. In the payroll details,
    // the column headed "1" is looked up by the row's element, AantSV, instead of by its heading.
    const Case cases[] = {
        { "FIN", "", { "accTp" }, 0, "b", "", "Balansrekening" },
        { "FIN", "", { "accTp" }, 0, "P", "", "Resultaatrekening" },
        { "FIN", "", { "jrnTp" }, 0, "P", "", "Inkoopboek" },
        { "FIN", "", { "jrnTp" }, 0, "G", "", "" },
        { "FIN", "", { "invPurSalTp" }, 0, "P", "", "Inkoop" },
        { "FIN", "", { "mutTp" }, 0, "P", "", "Betaling" },
        { "FIN", "", { "sbType" }, 0, "cs", "", "Debiteuren en crediteuren" },
        { "FIN", "", { "trDt" }, 0, "2024-03-01", "", "Vrijdag" },
        { "FIN", "", { "trDt" }, 0, "2024-13-01", "", "Ongeldige datum" },
        { "FIN", "", { "trDt" }, 0, "01-03-2024", "", "" },
        { "FIN", "", { "countryname" }, 0, "Nederland", "", "country:Nederland" },
        { "FIN", "", { "RGScode" }, 0, "BIva", "", "rgs:BIva" },
        { "FIN", "", { "curCode" }, 0, "EUR", "", "cur:EUR" },
        { "SAL", "", { "accTp" }, 0, "B", "", "" },
        { "SAL", "", { "country" }, 0, "NL", "", "" },
        { "SAL", "", { "Nat" }, 0, "1", "", "xas:nat=1" },
        { "SAL", "", { "CAOCD" }, 0, "20", "", "xas:CAOCd=20" },
        { "SAL", "", { "LncmpTypeCd" }, 0, "A", "", "xas:LncmpTypeCd=A" },
        { "SAL", "", { "LncmpTypeCdX" }, 0, "A", "", "" },
        { "SAL", "Loondetails per werknemer en periode", payrollDetails, 7, "uitleg", "AantSV", "" },
        { "SAL", "Loondetails per werknemer en periode", payrollDetails, 9, "21", "AantSV", "xas:AantSV=21" },
        { "POS", "", { "accTp" }, 0, "B", "", "" },
        { "RIT", "", { "country" }, 0, "NL", "", "" },
        { "FIN", "", { "accTp" }, 1, "B", "", "" },
    };
    EchoDecoder decoder;
    for (const Case& c : cases) {
        const ViewContext view { c.family, c.title, c.headings };
        EXPECT_EQ(decodeTooltip(view, decoder, c.column, c.cell, c.element), c.tip)
            << c.family << " " << c.headings[0] << " " << c.cell;
    }
}

} // namespace
} // namespace tallyrin::views
