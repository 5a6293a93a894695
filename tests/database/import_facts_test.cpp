/*
 * Checks the facts an import leaves in the Generiek table, and the amount and key formats those
 * facts use. The database tests build a working database in a temporary directory, fill it with
 * SQL, write the summary and read the table back in rowid order, so the expected lists fix the
 * order of writing as well as the values. The last test goes through the engine instead: it sets
 * the engine's members, lets the engine open the file by path, and then reopens that file to see
 * the result.
 */
#include "core/generic_facts.h"
#include "core/shared_state.h"
#include "database/conversion_engine.h"
#include "database/import_facts.h"
#include "database/working_schema.h"
#include "platform/sqlite.h"
#include "support/dutch_numbers.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tallyrin;
using namespace tallyrin::database;
using tallyrin::sqlite::Database;
using tallyrin::testing::TempDir;

namespace {

// ASSERT macros return without a value, so a helper that returns a Database has to use EXPECT.
Database makeDatabase(const std::filesystem::path& file, std::string_view family)
{
    EXPECT_TRUE(createWorkingDatabase(file, tablesOfFamily(family)).ok());
    auto db = tallyrin::testing::openWritable(file.string());
    EXPECT_TRUE(db.ok());
    return std::move(db.value());
}

// "key=value" for every fact, in the order written.
std::vector<std::string> facts(Database& db)
{
    std::vector<std::string> out;
    // SQLite promises no row order without ORDER BY, and the tests compare whole lists.
    auto stmt = db.prepare("SELECT veld, info FROM Generiek ORDER BY rowid");
    while (stmt->step())
        out.push_back(stmt->text(0) + "=" + stmt->text(1));
    return out;
}

// The count is passed apart from the list of files; every call here keeps the two equal.
ImportSummary summaryOf(std::vector<std::filesystem::path> files, std::int64_t read)
{
    ImportSummary s;
    s.files = std::move(files);
    s.importFileCount = read;
    s.programVersion = "2.15";
    return s;
}

} // namespace

TEST(ImportFacts, AmountFormatAndFileKeys)
{
    struct Case {
        double value;
        AmountMarks marks;
        const char* text;
    };
    // AmountMarks takes the group mark first and the decimal mark second; left empty it gives a
    // comma and a point. The values cover padding (100 to "100.00"), rounding (1234567.891 to
    // ".89", 0.135 to "0,14"), and -0.001, which rounds to zero and must then lose its minus sign.
    const Case cases[] = {
        { 0, {}, "0.00" },
        { 100, {}, "100.00" },
        { 1000, {}, "1,000.00" },
        { 1234567.891, {}, "1,234,567.89" },
        { -1234.5, {}, "-1,234.50" },
        { -0.001, {}, "0.00" },
        { 123456789012.5, { '.', ',' }, "123.456.789.012,50" },
        { 0.135, { '.', ',' }, "0,14" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatAmount(c.value, c.marks), c.text) << c.value;
    // The same under a decimal comma, where the digits once came out as
    // "1234567,89" and were grouped to "1.234.567.,89".
    {
        const tallyrin::testing::DutchNumbers dutch;
        // Without the locale the second loop would merely repeat the first, so the test stops
        // instead of passing on nothing.
        ASSERT_TRUE(dutch.active()) << "scripts/setup makes the nl_NL.UTF-8 locale";
        for (const Case& c : cases)
            EXPECT_EQ(formatAmount(c.value, c.marks), c.text) << c.value << " under nl_NL";
    }

    // The number is padded to two digits but not cut to two: 1 becomes "01", while 100 keeps all
    // three.
    EXPECT_EQ(DeclaratiesADF::sourceFileKey(1), "sourcefile01");
    EXPECT_EQ(DeclaratiesADF::sourceFileKey(9), "sourcefile09");
    EXPECT_EQ(DeclaratiesADF::sourceFileKey(99), "sourcefile99");
    EXPECT_EQ(DeclaratiesADF::sourceFileKey(100), "sourcefile100");
}

TEST(ImportFacts, FinancialSummaryCountsLinesAndTotalsBySide)
{
    TempDir dir;
    Database db = makeDatabase(dir.path() / "data.sqlite", "FIN");
    // Worked out by hand: 5 lines with an amount; by the amount rule the lower-case
    // "d" is debit and the "X" credit: D 1000.25 + 200 + 5 = 1205.25; C 1200.25 + 7
    // = 1207.25, their difference the signed total -2; the NULL amount nowhere.
    for (const char* values :
        { "(1000.25, 'D')", "(200, 'D')", "(1200.25, 'C')", "(5, 'd')", "(7, 'X')", "(NULL, 'D')" })
        ASSERT_TRUE(db.exec(std::string("INSERT INTO Transactieregels (amnt, amntTp) VALUES ") + values).ok());
    // Two old rows share one key. The list below holds a single Type=A, in its normal place near
    // the end, so neither "oud" nor "dubbel" may survive the write.
    ASSERT_TRUE(db.exec("INSERT INTO Generiek VALUES ('Type', 'oud'), ('Type', 'dubbel')").ok());

    ASSERT_TRUE(writeImportSummary(db, "FIN", summaryOf({ "/data/in/a.xaf" }, 1)).ok());
    EXPECT_EQ(facts(db),
        (std::vector<std::string> { "filecount=1", "sourcefile01=/data/in/a.xaf", "linescount=5", "totaldebit=1,205.25",
            "totalcredit=1,207.25", "Type=A", "Progversion=2.15" }));

    // Three files read: numbered in order, Multiple; every key keeps one row.
    ASSERT_TRUE(db.exec("DELETE FROM Transactieregels").ok());
    // A SQL sum over no rows is NULL, yet both totals must still read 0.00. The paths are out of
    // alphabetical order to show that the numbering follows the list, and Multiple, absent above
    // with one file, now appears.
    ASSERT_TRUE(writeImportSummary(db, "FIN", summaryOf({ "/b.xaf", "/a.xaf", "/c.xaf" }, 3)).ok());
    EXPECT_EQ(facts(db),
        (std::vector<std::string> { "filecount=3", "sourcefile01=/b.xaf", "sourcefile02=/a.xaf", "sourcefile03=/c.xaf",
            "linescount=0", "totaldebit=0.00", "totalcredit=0.00", "Multiple=true", "Type=A", "Progversion=2.15" }));
}

TEST(ImportFacts, EveryFamilyWritesItsLetter)
{
    TempDir dir;
    {
        Database db = makeDatabase(dir.path() / "loon.sqlite", "SAL");
        // Three rows go in but werknemers=2 comes out: a NULL Persnr is not counted.
        ASSERT_TRUE(db.exec("INSERT INTO werknemer (Persnr) VALUES ('1'), ('2'), (NULL)").ok());
        ASSERT_TRUE(writeImportSummary(db, "SAL", summaryOf({}, 0)).ok());
        EXPECT_EQ(
            facts(db), (std::vector<std::string> { "filecount=0", "werknemers=2", "Type=S", "Progversion=2.15" }));
    }
    std::vector<std::filesystem::path> many;
    // Counting from 1 makes the number in each path equal to the number in its key, so a shift by
    // one would show.
    for (int i = 1; i <= 100; ++i)
        many.push_back("/in/deel_" + std::to_string(i) + ".xaa");
    {
        Database db = makeDatabase(dir.path() / "kassa.sqlite", "POS");
        ASSERT_TRUE(writeImportSummary(db, "POS", summaryOf(many, 100)).ok());
        std::vector<std::string> written = facts(db);
        // 104 rows are filecount, 100 source files, Multiple, Type and Progversion. With filecount
        // at index 0, source file n sits at index n and Type at 102.
        ASSERT_EQ(written.size(), 104u);
        EXPECT_EQ(written[99], "sourcefile99=/in/deel_99.xaa");
        EXPECT_EQ(written[100], "sourcefile100=/in/deel_100.xaa");
        EXPECT_EQ(written[102], "Type=P");
    }
    {
        Database db = makeDatabase(dir.path() / "rit.sqlite", "RIT");
        // This family has no count or totals of its own, so only the file rows, Type and
        // Progversion are expected.
        ASSERT_TRUE(writeImportSummary(db, "RIT", summaryOf({ "/r.xar" }, 1)).ok());
        EXPECT_EQ(facts(db),
            (std::vector<std::string> { "filecount=1", "sourcefile01=/r.xar", "Type=R", "Progversion=2.15" }));
    }
}

TEST(ImportFacts, AMissingCountWritesNothing)
{
    TempDir dir;
    // A trip database has no Transactieregels: the financial summary fails whole.
    Database db = makeDatabase(dir.path() / "rit.sqlite", "RIT");
    Status status = writeImportSummary(db, "FIN", summaryOf({ "/a.xaf" }, 1));
    ASSERT_FALSE(status.ok());
    EXPECT_NE(status.error().message.find("Transactieregels"), std::string::npos) << status.error().message;
    // In the order of writing, filecount and sourcefile01 come before linescount, the first fact
    // that needs the absent table; even so, neither may be left behind.
    EXPECT_EQ(facts(db), std::vector<std::string> {});
    EXPECT_FALSE(writeImportSummary(db, "XYZ", summaryOf({}, 0)).ok());
}

TEST(ImportFacts, EngineTakesTheImportFromItsJobStateAndWritesIntoItsDatabase)
{
    TempDir dir;
    const auto built = dir.path() / "data.sqlite.new";
    {
        // The inner block ends this connection before the engine opens the same file.
        Database db = makeDatabase(built, "FIN");
        ASSERT_TRUE(db.exec("INSERT INTO Transactieregels (amnt, amntTp) VALUES (2255799.42, 'D'), (0.5, 'C')").ok());
    }
    DECLenFUNCTIES::fappDATA = dir.path() / "elders"; // not where the facts go
    // The totals are stored alike on every desktop, also on a Dutch one.
    const tallyrin::testing::DutchNumbers dutch;
    ASSERT_TRUE(dutch.active()) << "scripts/setup makes the nl_NL.UTF-8 locale";

    ROZazude engine;
    engine.filesRead = { "/in/een.xaf", "/in/twee.xaf" };
    engine.importFileCount = 2;
    engine.programVersion = "2.15";
    engine.fDatabase = built;
    ASSERT_TRUE(engine.AddGenerikData().ok());
    auto db = tallyrin::testing::openWritable(built.string());
    ASSERT_TRUE(db.ok());
    std::vector<std::string> written = facts(db.value());
    // Nine rows: filecount, two source files, linescount, two totals, Multiple, Type and
    // Progversion. The indexes below follow from that order.
    ASSERT_EQ(written.size(), 9u);
    EXPECT_EQ(written[1], "sourcefile01=/in/een.xaf");
    EXPECT_EQ(written[4], "totaldebit=2,255,799.42");
    EXPECT_EQ(written[5], "totalcredit=0.50");
    EXPECT_EQ(written[6], "Multiple=true");
    EXPECT_EQ(written[7], "Type=A");

    engine.fDatabase = dir.path() / "missing.sqlite";
    EXPECT_FALSE(engine.AddGenerikDataRIT().ok());
    // SQLite by default creates a file that does not exist when it is opened, so failing is not
    // enough: no empty database may appear at the path.
    EXPECT_FALSE(std::filesystem::exists(engine.fDatabase));
}
