/*
 * Follows a smart filter from form to storage and back: its title, the tables it can pick, the
 * JSON document it is saved as, the values offered in its picker and the Filters table that keeps
 * saved documents. SmartFilterForm is what gets written, while reading gives back optional fields,
 * so a key that was absent can be told from one that was empty. The picker tests run on a large
 * temporary database built by a fixture before each of its tests. The storage tests use a small
 * settings database of their own.
 */
#include "views/saved_filters.h"
#include "views/smart_filter.h"
#include "views/smart_filter_document.h"

#include "platform/sqlite.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tallyrin::views {
namespace {

// Base form shared by the title and document tests, which change only what they need. It leaves
// filterMode as the form's default, and the first title case relies on that default meaning a
// filter, not a pivot.
SmartFilterForm mutatiesForm()
{
    SmartFilterForm form;
    form.tableCaption = "Mutaties";
    form.pivotColumn = "accID";
    form.pivotRow = "fiscalYear";
    form.pivotValue = "amnt";
    form.pivotOperation = "Som";
    return form;
}

TEST(SmartFilterTitle, FilterAndPivotForms)
{
    SmartFilterForm none = mutatiesForm();
    SmartFilterForm one = none;
    one.criteria = { { "accID", "gelijk aan", "1000|1100" } };
    SmartFilterForm two = one;
    two.criteria.push_back({ "amnt", "groter dan", " 5 " });
    SmartFilterForm pivot = mutatiesForm();
    pivot.filterMode = false;
    SmartFilterForm emptyPivot;
    emptyPivot.filterMode = false;
    emptyPivot.tableCaption = "Grootboek";

    // Values go into the title untrimmed and unescaped: " 5 " keeps its spaces, and the bar in
    // 1000|1100 stays inside the braces. A filter title ends in a space, a pivot title does not.
    // An empty pivot still writes its four bars, so the position of each part stays fixed.
    const std::pair<SmartFilterForm, const char*> cases[] = {
        { none, "Filter op tabel: Mutaties " },
        { one, "Filter op tabel: Mutaties [accID|gelijk aan|{1000|1100}] " },
        { two, "Filter op tabel: Mutaties [accID|gelijk aan|{1000|1100}] [amnt|groter dan|{ 5 }] " },
        { pivot, "Draaitabel op tabel: Mutaties|accID|fiscalYear|amnt|Som" },
        { emptyPivot, "Draaitabel op tabel: Grootboek||||" },
    };
    for (const auto& [form, title] : cases)
        EXPECT_EQ(smartFilterTitle(form), title);
}

TEST(SmartFilterTables, CaptionsPerFamilyAndTheirTables)
{
    // The counts include the empty first caption, so an unknown family still gives one row: the
    // blank choice.
    const std::pair<const char*, std::size_t> counts[]
        = { { "FIN", 9 }, { "sal", 9 }, { "POS", 11 }, { "RIT", 8 }, { "XYZ", 1 } };
    for (const auto& [family, rows] : counts) {
        const auto captions = smartFilterTableCaptions(family);
        EXPECT_EQ(captions.size(), rows) << family;
        EXPECT_EQ(captions.front(), "") << family;
    }
    // Captions are matched without regard to case, and the table name may differ from the caption,
    // as with Mutaties and Transactieregels.
    const std::pair<const char*, const char*> names[] = { { "Mutaties", "Transactieregels" },
        { "subadm. details", "Subadmregel" }, { "BTW details", "BTWdetails" }, { "Relaties", "Relaties" }, { "", "" } };
    for (const auto& [caption, table] : names)
        EXPECT_EQ(smartFilterTableName(caption), table) << caption;

    const std::vector<std::string> popup { "", "Som", "Aantal", "som", "x", "SOM" };
    EXPECT_EQ(indexOfText(popup, "mutaties"), -1);
    // The first match wins even when a later entry has the exact case: SOM finds "Som" at 1, not
    // "SOM" at 5.
    EXPECT_EQ(indexOfText(popup, "SOM"), 1);
    EXPECT_EQ(indexOfText({}, ""), -1);
    EXPECT_EQ(indexOfText(smartFilterTableCaptions("FIN"), "mutaties"), 1);
}

TEST(SavedFilterDocument, WritesTenStringKeysInOrderAndReadsThemBack)
{
    SmartFilterForm form = mutatiesForm();
    form.filterMode = false;
    form.amountsAsBalance = false;
    // The quotes test escaping, and the second criterion, with no field or value, must survive the
    // round trip instead of being dropped.
    form.criteria = { { "accID", "gelijk aan", "1000|\"1100\"" }, { "", "bevat", "" } };
    form.selectedFields = { "amnt", "accID" };
    const std::string text = savedFilterDocument(form);
    EXPECT_EQ(text.find('\n'), std::string::npos);

    // The ordered variant keeps keys as they stand in the text; the default json type would sort
    // them and hide a wrong order.
    const auto document = nlohmann::ordered_json::parse(text);
    std::vector<std::string> keys;
    for (const auto& [key, value] : document.items())
        keys.push_back(key);
    EXPECT_EQ(keys,
        (std::vector<std::string> { "FilterModes", "AmtAsSaldo", "TableName", "filterDRAAIcolField",
            "filterDRAAIrowField", "filterDRAAIvalueField", "filterDRAAIbewerkingField", "FilterOptions",
            "SelectedFields", "UnselectedFields" }));
    // Mode and flag are stored as strings: "2" is a pivot and "1" a filter. The reader refuses a
    // bare number here.
    EXPECT_EQ(document["FilterModes"], "2");
    EXPECT_EQ(document["AmtAsSaldo"], "false");
    // An empty list is written as an object, not an array, so the reader has to accept {} as no
    // entries.
    EXPECT_EQ(document["UnselectedFields"].dump(), "{}");
    EXPECT_EQ(document["SelectedFields"].dump(), R"([{"FieldName":"amnt"},{"FieldName":"accID"}])");

    auto loaded = readSavedFilterDocument(text);
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    EXPECT_EQ(loaded->filterMode, false);
    EXPECT_EQ(loaded->amountsAsBalance, false);
    EXPECT_EQ(loaded->tableCaption, "Mutaties");
    EXPECT_EQ(loaded->pivotRow, "fiscalYear");
    EXPECT_EQ(loaded->criteria, form.criteria);
    EXPECT_EQ(loaded->selectedFields, form.selectedFields);
    EXPECT_EQ(loaded->unselectedFields, std::vector<std::string>());

    // Text that is no UTF-8 is written, not thrown at.
    SmartFilterForm broken;
    // The byte 0xff cannot occur in UTF-8, and the JSON library's default dump throws on it, so
    // the writer has to handle such text itself.
    broken.tableCaption = "a\xff";
    EXPECT_TRUE(readSavedFilterDocument(savedFilterDocument(broken)).ok());
}

TEST(SavedFilterDocument, ReadsWhatIsThereAndRefusesWhatIsWrong)
{
    struct Case {
        const char* text;
        bool ok;
        std::optional<bool> filterMode;
        std::optional<bool> balance;
        std::optional<std::size_t> criteria;
    };
    // Blank text, {} and [] all load with nothing set. Absent keys stay unset, while an empty
    // FilterOptions, as {} or [], gives zero criteria. An unknown mode reads as pivot and an
    // unknown flag as false. Broken JSON, values that are not strings and lists of the wrong shape
    // are refused as a whole; one criterion with only some of its keys is accepted.
    const Case cases[] = {
        { "", true, {}, {}, {} },
        { "  \n ", true, {}, {}, {} },
        { "{}", true, {}, {}, {} },
        { "[]", true, {}, {}, {} },
        { R"({"FilterModes":"x"})", true, false, {}, {} },
        { R"({"FilterModes":"1","AmtAsSaldo":"TRUE"})", true, true, true, {} },
        { R"({"AmtAsSaldo":"yes"})", true, {}, false, {} },
        { R"({"FilterOptions":{}})", true, {}, {}, 0 },
        { R"({"FilterOptions":[]})", true, {}, {}, 0 },
        { R"({"FilterOptions":[{"Veld":"a"}]})", true, {}, {}, 1 },
        { "{\"TableName\":", false, {}, {}, {} },
        { "nonsense", false, {}, {}, {} },
        { "[1]", false, {}, {}, {} },
        { "\"Mutaties\"", false, {}, {}, {} },
        { R"({"FilterModes":1})", false, {}, {}, {} },
        { R"({"TableName":null})", false, {}, {}, {} },
        { R"({"FilterOptions":[[{"Veld":"a"}]]})", false, {}, {}, {} },
        { R"({"FilterOptions":["a"]})", false, {}, {}, {} },
        { R"({"FilterOptions":{"Veld":"a"}})", false, {}, {}, {} },
        { R"({"FilterOptions":"a"})", false, {}, {}, {} },
        { R"({"SelectedFields":[{"FieldName":3}]})", false, {}, {}, {} },
        { R"({"UnselectedFields":[1]})", false, {}, {}, {} },
    };
    for (const Case& c : cases) {
        auto loaded = readSavedFilterDocument(c.text);
        // An assert, because the lines below read either the error or the value, and only one of
        // them is there.
        ASSERT_EQ(loaded.ok(), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_NE(loaded.error().message.find("Het filter kan niet gelezen worden"), std::string::npos) << c.text;
            continue;
        }
        EXPECT_EQ(loaded->filterMode, c.filterMode) << c.text;
        EXPECT_EQ(loaded->amountsAsBalance, c.balance) << c.text;
        // Turns the criteria into their count but keeps unset apart from zero, which a plain size
        // could not show.
        EXPECT_EQ(loaded->criteria ? std::optional<std::size_t>(loaded->criteria->size()) : std::nullopt, c.criteria)
            << c.text;
    }
}

class WorkingDatabase : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto db = tallyrin::testing::openWritable(file.string());
        ASSERT_TRUE(db.ok());
        // Doubled quotes inside a quoted SQL name stand for one, so the second column is named
        // we"ird. No insert fills it, so it is NULL in every row.
        ASSERT_TRUE(db->exec("CREATE TABLE Transactieregels (accID TEXT, \"we\"\"ird\" TEXT, amnt REAL)").ok());
        // One transaction around all inserts; otherwise SQLite would commit each of the 30,001
        // rows separately, which is far slower.
        ASSERT_TRUE(db->exec("BEGIN").ok());
        // Declared after db, so the statement is destroyed before its connection when SetUp
        // returns.
        auto insert = db->prepare("INSERT INTO Transactieregels (accID, amnt) VALUES (?, 1)");
        ASSERT_TRUE(insert.ok());
        // 30,001 distinct accounts and a NULL, inserted from the top down.
        for (int i = 30'001; i >= 1; --i) {
            char id[8];
            // Zero padding makes text order equal number order: 00002 sorts before 00010. Five
            // digits and the terminator fit in the eight bytes.
            std::snprintf(id, sizeof id, "%05d", i);
            // SQLite refuses new bindings on a statement that has run and not been reset.
            insert->reset();
            insert->bind(1, id);
            ASSERT_TRUE(insert->run().ok());
        }
        // Adds the NULL and a second 00002, so the table holds 30,002 distinct values counting
        // NULL, more than the picker returns.
        ASSERT_TRUE(db->exec("INSERT INTO Transactieregels (accID) VALUES (NULL), ('00002')").ok());
        ASSERT_TRUE(db->exec("COMMIT").ok());
    }

    // Must stay above file, whose initializer uses it; members are initialized in order of
    // declaration.
    testing::TempDir dir;
    std::filesystem::path file = dir.path() / "data.sqlite";
};

TEST_F(WorkingDatabase, PickerValuesAreTheLowestDistinctOnesWithNullFirst)
{
    // Table and column are given in another case than in the schema and must still be found.
    auto values = distinctFieldValues(file, "transactieregels", "ACCID");
    ASSERT_TRUE(values.ok()) << values.error().message;
    ASSERT_EQ(values->size(), kPickerValueLimit);
    EXPECT_EQ(values->at(0), "");
    EXPECT_EQ(values->at(1), "00001");
    EXPECT_EQ(values->at(2), "00002");
    // NULL takes index 0 as an empty string, so index n holds number n. The last index is 29999,
    // which means a limit of 30,000, and the two highest accounts fall off.
    EXPECT_EQ(values->back(), "29999");

    // Names the schema lacks never reach the query, a quote included.
    for (const auto& [table, field] : std::initializer_list<std::pair<const char*, const char*>> {
             { "Transactieregels", "accID\" FROM sqlite_master --" }, { "Transactieregels", "we'ird" },
             { "Grootboek", "accID" }, { "Transactieregels", "" } })
        EXPECT_FALSE(distinctFieldValues(file, table, field).ok()) << table << "." << field;
    // A real column whose name holds a quote is read through its quoted name.
    auto odd = distinctFieldValues(file, "Transactieregels", "we\"ird", 5);
    ASSERT_TRUE(odd.ok()) << odd.error().message;
    // All rows are NULL in this column, and they collapse into a single empty value.
    EXPECT_EQ(*odd, std::vector<std::string> { "" });
    EXPECT_FALSE(distinctFieldValues(dir.path() / "missing.sqlite", "Transactieregels", "accID").ok());

    auto columns = tableColumns(file, "Transactieregels");
    ASSERT_TRUE(columns.ok());
    EXPECT_EQ(*columns, (std::vector<std::string> { "accID", "we\"ird", "amnt" }));
    // A table that does not exist gives a successful, empty list; only a file that cannot be
    // opened is an error.
    EXPECT_TRUE(tableColumns(file, "Grootboek")->empty());
    EXPECT_FALSE(tableColumns(dir.path() / "missing.sqlite", "Transactieregels").ok());
}

TEST(SavedFilters, StoreListChooseDelete)
{
    testing::TempDir dir;
    auto settings = tallyrin::testing::openWritable(dir.file("main.sqlite"));
    ASSERT_TRUE(settings.ok());
    ASSERT_TRUE(settings->exec("CREATE TABLE Filters (Code TEXT, Naam TEXT, JSON TEXT, Datum TEXT)").ok());
    // The code is the first four letters in capitals plus a two-digit number, so the same name
    // stored twice gives CRED01 and then CRED02.
    EXPECT_EQ(*storeSavedFilter(*settings, "Crediteuren 2023", "{\"a\":\"1\"}", "2024-03-01"), "CRED01");
    EXPECT_EQ(*storeSavedFilter(*settings, "Crediteuren 2023", "{}", "2024-03-02"), "CRED02");
    // The leading space is skipped for the code and the short name is filled up with zeros: AB,
    // 00, then 01. The stored name keeps its space.
    EXPECT_EQ(*storeSavedFilter(*settings, " ab", "[]", "2024-03-03"), "AB0001");

    auto rows = listSavedFilters(*settings);
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows->size(), 3u);
    EXPECT_EQ(rows->at(0).code, "CRED01");
    EXPECT_EQ(rows->at(0).naam, "Crediteuren 2023");
    EXPECT_EQ(rows->at(0).datum, "2024-03-01");
    // AB0001 would come first if the list were sorted by code; it comes last here, as it was
    // stored.
    EXPECT_EQ(rows->at(2).naam, " ab");

    EXPECT_EQ(savedFilterDocumentOf(*settings, "CRED01")->value(), "{\"a\":\"1\"}");
    // An unknown code is not an error: the call succeeds and holds no value, so callers must check
    // both layers.
    EXPECT_FALSE(savedFilterDocumentOf(*settings, "NOPE01")->has_value());
    ASSERT_TRUE(deleteSavedFilter(*settings, "CRED01").ok());
    EXPECT_EQ(listSavedFilters(*settings)->size(), 2u);
    // CRED02 is still stored, so the freed number 01 is taken again. Counting the remaining rows
    // instead would give 02 and clash.
    EXPECT_EQ(*storeSavedFilter(*settings, "cred", "{}", "2024-03-04"), "CRED01");

    // Without the table, listing and storing must both report failure instead of an empty list or
    // a made-up code.
    ASSERT_TRUE(settings->exec("DROP TABLE Filters").ok());
    EXPECT_FALSE(listSavedFilters(*settings).ok());
    EXPECT_FALSE(storeSavedFilter(*settings, "x", "{}", "2024-03-04").ok());
}

} // namespace
} // namespace tallyrin::views
