/*
 * Stores result tables under a name in the SQLite working database and compares what comes back. A
 * saved table becomes one JSON document in DatasetCacheJSON, and load turns that document into a
 * table again; toJson and fromJson do the conversion without a database. The tests work on files
 * in temporary folders of their own, yet some also set state that outlives a test: the program
 * version, the data folder and the working opener. A test that replaces the opener has to put it
 * back before it can end.
 */
#include "core/dataset_cache.h"
#include "core/shared_state.h"
#include "core/working_connection.h"
#include "database/maintenance_connection.h"
#include "platform/sqlite.h"
#include "support/cache_drop_refused.h"
#include "support/dutch_numbers.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>

using namespace tallyrin;
using tallyrin::testing::TempDir;

namespace {

// A working database with one unrelated table, as after an import.
std::filesystem::path makeWorkingDatabase(const TempDir& dir)
{
    // The handle ends with this function, so a test gets only the path; the cache calls take that
    // path too.
    const std::filesystem::path path = dir.path() / "data.sqlite";
    auto db = tallyrin::testing::openWritable(path.string());
    EXPECT_TRUE(db.ok());
    EXPECT_TRUE(db->exec("CREATE TABLE Generiek (veld TEXT, info TEXT)").ok());
    return path;
}

// The texts need care in JSON: quotes in a heading, a tab, a newline, a backslash, a control byte,
// multi-byte characters and an empty cell. Both forms hold the same cells and differ only in the
// tags and their flag.
Dataset sampleTable(bool tags)
{
    Dataset table;
    table.AddHead("Rekening", 4);
    table.AddHead("Omschrijving \"kas\"", 1);
    table.AddHead("Saldo", 2);
    // \x01 stands last in its literal because a hex escape takes in all hex digits that follow it.
    table.appendRow({ "1000", "Kas\tBank\nZoë € \\ \x01", "12.50" });
    table.appendRow({ "2000", "", "-3.00" });
    if (tags) {
        table.bRowtag = true;
        table.appendRowTag("41");
        table.appendRowTag("42");
    }
    return table;
}

// An ASSERT here leaves only this helper, not the calling test. The counts are asserted before the
// loops that rely on them, and rows, columns and tags count from 1.
void expectSameTable(const Dataset& a, const Dataset& b)
{
    ASSERT_EQ(a.colcount(), b.colcount());
    ASSERT_EQ(a.rowcount(), b.rowcount());
    EXPECT_EQ(a.bRowtag, b.bRowtag);
    EXPECT_EQ(a.sHead(), b.sHead());
    EXPECT_EQ(a.stype(), b.stype());
    for (std::int64_t r = 1; r <= a.rowcount(); ++r) {
        for (std::int64_t c = 1; c <= a.colcount(); ++c)
            EXPECT_EQ(a.GetCell(r, c), b.GetCell(r, c)) << r << "," << c;
    }
    ASSERT_EQ(a.rowtagCount(), b.rowtagCount());
    for (std::int64_t r = 1; r <= a.rowtagCount(); ++r)
        EXPECT_EQ(a.sRowtag(r), b.sRowtag(r));
}

} // namespace

TEST(DatasetCache, TableRoundTripsThroughTheWorkingDatabase)
{
    TempDir dir;
    const auto path = makeWorkingDatabase(dir);
    // The form without tags comes last and replaces the first under the same name, so the document
    // read below has bRowtag false and no rowtags.
    for (const bool tags : { true, false }) {
        const Dataset table = sampleTable(tags);
        ASSERT_TRUE(DatasetCACHE::save(path, table, "PSB").ok());
        EXPECT_TRUE(DatasetCACHE::exists(path, "PSB"));
        auto loaded = DatasetCACHE::load(path, "PSB");
        ASSERT_NE(loaded, nullptr);
        expectSameTable(table, *loaded);
    }
    // The document is plain JSON another parser reads, with the fixed keys.
    auto db = tallyrin::testing::openWritable(path.string());
    auto json = db->scalar("SELECT jsonData FROM DatasetCacheJSON WHERE cacheName = 'PSB'");
    // Two layers are checked before use: the query may fail, and it may give no value. That is why
    // the text is reached through two dereferences.
    ASSERT_TRUE(json.ok() && json->has_value());
    const auto doc = nlohmann::json::parse(std::get<std::string>(**json));
    EXPECT_EQ(doc["rowcount"], 2);
    EXPECT_EQ(doc["colcount"], 3);
    EXPECT_EQ(doc["bRowtag"], false);
    EXPECT_EQ(doc["rowtags"].size(), 0u);
    EXPECT_EQ(doc["columns"][1]["name"], "Omschrijving \"kas\"");
    // JSON arrays count from 0, so data[0][1] is the cell that GetCell(1, 2) gives.
    EXPECT_EQ(doc["data"][0][1], "Kas\tBank\nZoë € \\ \x01");
    // The newline inside the cell is escaped in JSON, so a raw one could only come from indented
    // output.
    EXPECT_EQ(std::get<std::string>(**json).find('\n'), std::string::npos); // compact
}

TEST(DatasetCache, SaveReplacesAndDeleteDropsTheTable)
{
    TempDir dir;
    const auto path = makeWorkingDatabase(dir);
    // Before the first save a lookup finds nothing, and drop succeeds with false because there is
    // nothing to remove.
    EXPECT_FALSE(DatasetCACHE::exists(path, "DGB"));
    EXPECT_EQ(DatasetCACHE::load(path, "DGB"), nullptr);
    EXPECT_FALSE(DatasetCACHE::drop(path).value());

    // save takes no version argument; the progversie column is filled from this static, which
    // keeps its value after the test.
    DECLenFUNCTIES::sProgvers = "2.15";
    ASSERT_TRUE(DatasetCACHE::save(path, sampleTable(false), "DGB").ok());
    Dataset second;
    second.AddHead("x", 5);
    second.appendRow({ "7" });
    ASSERT_TRUE(DatasetCACHE::save(path, second, "DGB", "", "", "").ok());
    // A second name shows below that drop takes away the whole cache and not one entry.
    ASSERT_TRUE(DatasetCACHE::save(path, second, "REL").ok());

    auto db = tallyrin::testing::openWritable(path.string());
    auto count = db->scalar("SELECT COUNT(*) FROM DatasetCacheJSON WHERE cacheName = 'DGB'");
    EXPECT_EQ(std::get<std::int64_t>(**count), 1);
    auto version = db->scalar("SELECT progversie FROM DatasetCacheJSON WHERE cacheName = 'DGB'");
    EXPECT_EQ(std::get<std::string>(**version), "2.15");
    auto created = db->scalar("SELECT createdAt FROM DatasetCacheJSON WHERE cacheName = 'DGB'");
    EXPECT_EQ(std::get<std::string>(**created).size(), 19u); // "yyyy-mm-dd hh:mm:ss"
    expectSameTable(second, *DatasetCACHE::load(path, "DGB"));

    EXPECT_TRUE(DatasetCACHE::drop(path).value());
    EXPECT_FALSE(DatasetCACHE::exists(path, "REL"));
    EXPECT_FALSE(DatasetCACHE::drop(path).value());
}

// drop has three outcomes: true when a cache was removed, false when there was none, and an error
// when a cache exists but could not be removed.
TEST(DatasetCache, DropTellsNoCacheFromACacheThatStayed)
{
    TempDir dir;
    const auto path = makeWorkingDatabase(dir);
    EXPECT_FALSE(DatasetCACHE::drop(dir.path() / "none.sqlite").value());
    ASSERT_TRUE(DatasetCACHE::save(path, sampleTable(false), "PSB").ok());
    {
        // The refusal lasts as long as this object, so the same drop succeeds after the block.
        tallyrin::testing::CacheDropRefused refused;
        EXPECT_FALSE(DatasetCACHE::drop(path).ok());
        EXPECT_TRUE(DatasetCACHE::exists(path, "PSB"));
    }
    EXPECT_TRUE(DatasetCACHE::drop(path).value());
}

TEST(DatasetCache, BlankNamesAndMissingDatabaseGiveNothing)
{
    TempDir dir;
    const auto path = makeWorkingDatabase(dir);
    const Dataset table = sampleTable(false);
    EXPECT_FALSE(DatasetCACHE::save(path, table, "   ").ok());
    EXPECT_FALSE(DatasetCACHE::exists(path, " "));
    EXPECT_EQ(DatasetCACHE::load(path, ""), nullptr);

    // The folder is missing as well as the file; save has to fail without creating the database.
    const auto missing = dir.path() / "none" / "data.sqlite";
    EXPECT_FALSE(DatasetCACHE::save(missing, table, "PSB").ok());
    EXPECT_FALSE(std::filesystem::exists(missing));

    // The routines on the data folder use "data.sqlite" there.
    DECLenFUNCTIES::fappDATA = dir.path();
    EXPECT_FALSE(DatasetCACHE::SaveDatasetToCacheAsJSON(nullptr, "PSB"));
    EXPECT_TRUE(DatasetCACHE::SaveDatasetToCacheAsJSON(&table, "RGSFS"));
    EXPECT_TRUE(DatasetCACHE::DatasetCacheJSONExists("RGSFS"));
    EXPECT_NE(DatasetCACHE::LoadDatasetFromCacheAsJSON("RGSFS"), nullptr);
    EXPECT_TRUE(DatasetCACHE::DatasetCacheDelete().value());
    // The static outlives this test while the temporary folder does not, so the path is cleared
    // for the tests that follow.
    DECLenFUNCTIES::fappDATA.clear();
}

TEST(DatasetCache, TextThatIsNoUtf8IsNotCached)
{
    // In UTF-8 the byte E9 opens a sequence of three, but here the text ends after it. toJson
    // reports that as an error, and save passes the failure on without leaving an entry.
    TempDir dir;
    const auto path = makeWorkingDatabase(dir);
    Dataset table;
    table.AddHead("Naam", 1);
    table.appendRow({ "caf\xE9" }); // Latin-1 byte
    EXPECT_FALSE(DatasetCACHE::toJson(table).ok());
    EXPECT_FALSE(DatasetCACHE::save(path, table, "PSB").ok());
    EXPECT_FALSE(DatasetCACHE::exists(path, "PSB"));
}

TEST(DatasetCache, DocumentsAreReadByTheirKeys)
{
    // For a document that must be refused only `ok` counts; the loop skips the other fields.
    struct Case {
        const char* json;
        bool ok;
        std::int64_t rowcount;
        bool bRowtag;
        std::int64_t tags;
    };
    // A column type may be a number or a text holding one, so "5" passes and "x" is refused. The
    // flag and the tags are separate: bRowtag false with one tag keeps both as written.
    const Case cases[] = {
        // Keys in another order, unknown keys skipped.
        { R"({"data":[["a","b"]],"extra":{"x":[1,{"y":2}]},"columns":[{"type":1,"name":"A"},{"name":"B","type":"5"}],"rowcount":1})",
            true, 1, false, 0 },
        // No bRowtag: tags decide.
        { R"({"rowcount":2,"columns":[{"name":"A","type":1}],"data":[["a"],["b"]],"rowtags":["1","2"]})", true, 2, true,
            2 },
        { R"({"rowcount":1,"columns":[{"name":"A","type":1}],"data":[["a"]],"bRowtag":false,"rowtags":["1"]})", true, 1,
            false, 1 },
        // The stored row count is kept even when the data disagree.
        { R"({"rowcount":3,"columns":[{"name":"A","type":1}],"data":[["a"]]})", true, 3, false, 0 },
        // Numbers and null as cells become texts.
        { R"({"rowcount":1,"columns":[{"name":"A","type":2},{"name":"B","type":1}],"data":[[12.50,null]]})", true, 1,
            false, 0 },
        { R"({"columns":[{"name":"A","type":1}],"data":[["a"]]})", false, 0, false, 0 },
        { R"({"rowcount":1,"data":[["a"]]})", false, 0, false, 0 },
        { R"({"rowcount":1,"columns":[{"name":"A","type":1}]})", false, 0, false, 0 },
        { R"({"rowcount":-1,"columns":[],"data":[]})", false, 0, false, 0 },
        { R"({"rowcount":1,"columns":[{"name":"A","type":"x"}],"data":[["a"]]})", false, 0, false, 0 },
        { R"({"rowcount":1,"columns":[{"name":"A","type":1}],"data":[[["nested"]]]})", false, 0, false, 0 },
        { R"({"rowcount":1,"columns":[{"name":"A","type":1}],"data":["flat"]})", false, 0, false, 0 },
        { R"([1,2])", false, 0, false, 0 },
        { R"({"rowcount":1,"columns":[)", false, 0, false, 0 },
        { "", false, 0, false, 0 },
    };
    for (const Case& c : cases) {
        auto table = DatasetCACHE::fromJson(c.json);
        // This must be an ASSERT, since the lines below dereference the table.
        ASSERT_EQ(table.ok(), c.ok) << c.json;
        if (!c.ok)
            continue;
        EXPECT_EQ(table->rowcount(), c.rowcount) << c.json;
        EXPECT_EQ(table->bRowtag, c.bRowtag) << c.json;
        EXPECT_EQ(table->rowtagCount(), c.tags) << c.json;
    }
    // Reading 12.50 as a floating-point number and printing it again would lose the last zero, and
    // could give a comma in the Dutch round.
    for (const bool dutchLocale : { false, true }) {
        // A number keeps the document's text, also under a decimal comma.
        std::optional<tallyrin::testing::DutchNumbers> dutch;
        if (dutchLocale) {
            ASSERT_TRUE(dutch.emplace().active()) << "scripts/setup makes the nl_NL.UTF-8 locale";
        }
        auto numbers = DatasetCACHE::fromJson(
            R"({"rowcount":1,"columns":[{"name":"A","type":2},{"name":"B","type":1}],"data":[[12.50,null]]})");
        EXPECT_EQ(numbers->GetCell(1, 1), "12.50") << dutchLocale;
        EXPECT_EQ(numbers->GetCell(1, 2), "");
    }
    // Only one row has data, yet the count stays 3, so row 3 exists and reads empty.
    auto stored = DatasetCACHE::fromJson(R"({"rowcount":3,"columns":[{"name":"A","type":1}],"data":[["a"]]})");
    EXPECT_EQ(stored->GetCell(1, 1), "a");
    EXPECT_EQ(stored->GetCell(3, 1), "");
}

TEST(DatasetCache, LargeTableRoundTrips)
{
    TempDir dir;
    const auto path = makeWorkingDatabase(dir);
    Dataset table;
    // The types run through 1 to 7: column 1 gets 2, column 6 gets 7, column 7 gets 1.
    for (int c = 1; c <= 10; ++c)
        table.AddHead("Kolom " + std::to_string(c), c % 7 + 1);
    // Ten appended cells complete a row, giving 200,000 cells and one tag for each of the 20,000
    // rows.
    for (int r = 0; r < 20000; ++r) {
        for (int c = 0; c < 10; ++c)
            table.appendCell("cel " + std::to_string(r) + "/" + std::to_string(c));
        table.appendRowTag(std::to_string(r));
    }
    table.bRowtag = true;
    ASSERT_TRUE(DatasetCACHE::save(path, table, "ZOEKT").ok());
    auto loaded = DatasetCACHE::load(path, "ZOEKT");
    ASSERT_NE(loaded, nullptr);
    expectSameTable(table, *loaded);
}

// The core writes the working database only through the database area's
// opener; before one is installed it opens the file to read it and no more.
TEST(DatasetCache, WithoutTheDatabaseAreasOpenerNothingIsWritten)
{
    TempDir dir;
    const auto database = makeWorkingDatabase(dir);
    ASSERT_TRUE(DatasetCACHE::save(database, sampleTable(false), "PSB").ok());
    tallyrin::core::setWorkingOpener(nullptr);
    // This table has tags and the stored one has none, so a write that went through anyway would
    // show in the comparison at the end.
    const Status refused = DatasetCACHE::save(database, sampleTable(true), "PSB");
    // The opener goes back before the first ASSERT, because a failing ASSERT leaves the test and
    // later tests would find no opener.
    tallyrin::core::setWorkingOpener(&tallyrin::database::openWorking); // as the database area installs it
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().message.find("kan niet worden beschreven"), std::string::npos) << refused.error().message;
    const auto kept = DatasetCACHE::load(database, "PSB");
    ASSERT_NE(kept, nullptr);
    expectSameTable(*kept, sampleTable(false));
}
