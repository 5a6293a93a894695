/*
 * Tests the repairs that rewrite a working database in place, and the merge of several
 * administrations into one. Base databases are built from lists of SQL statements and copied for
 * each test, and results are read back as text rows, snapshots or raw bytes. A repair is first
 * asked whether the header allows it, then run; it changes its own columns and drops the cached
 * overviews, which would otherwise show old values. Later tests stop the operations at many points
 * and expect the old file or the finished one, nothing in between. Removing citizen service
 * numbers is held to a stricter rule, as their bytes must be gone from the file too.
 */
#include "database/repairs.h"

#include "maintenance_fixture.h"
#include "support/financial_import.h"
#include "support/temp_dir.h"

#include <charconv>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <random>

// This file's names, apart from those of the files built with it.
namespace repairs_test {

using namespace tallyrin;
using namespace tallyrin::database;
using namespace tallyrin::testing;

namespace {

// The values are picked so that each repair has something to change. Amounts are in cents and
// balance: 10000 debit against 2550 and 7450 credit. The days are 12 or lower, so day and month
// can trade places. Account 000 consists of zeros only, and two lines and one transaction are in
// period 56 for the year-end repair.
const std::vector<std::string> kLines {
    "INSERT INTO Algemeen (ADFtype, softwareDesc, companyIdent, fiscalYear) VALUES ('1.0', 'Pakket', 'A', '2023')",
    "INSERT INTO Transactieregels (Trnr, docRef, accID, amnt, amntTp, trDt, effDate, periodNumber, companyIdent, "
    "fiscalYear) VALUES ('1', 'F1', '0100', 10000, 'D', '2023-01-12', '2023-02-03', '01', 'A', '2023'), "
    "('1', 'F1', '000', 2550, 'C', '2023-01-12', '2023-02-03', '56', 'A', '2023'), "
    "('2', 'F2', '200', 7450, 'C', '2023-03-04', '2023-03-05', '56', 'A', '2023')",
    "INSERT INTO Transacties (nr, periodNumber) VALUES ('1', '01'), ('2', '56')",
    "INSERT INTO Grootboek (accID, companyIdent, fiscalYear) VALUES ('0100', 'A', '2023'), ('200', 'A', '2023'), "
    "('100', 'B', '2023'), ('ABCDEFG', 'A', '2023'), ('12-34', 'A', '2023')",
    "CREATE TABLE DatasetCacheJSON (cacheName TEXT PRIMARY KEY, jsonData TEXT)",
    "INSERT INTO DatasetCacheJSON VALUES ('PSB', '{}')",
};

// A copy of a working database made once per list of statements.
std::filesystem::path copyOf(TempDir& dir, const std::vector<std::string>& statements)
{
    // Both statics live as long as the test program, so the base files outlast the test that first
    // asked for them.
    static TempDir made;
    static std::map<std::vector<std::string>, std::filesystem::path> files;
    auto& source = files[statements];
    // The lookup above has already inserted an empty path for a new list, so empty means not built
    // yet, and the map's size gives the new base its own number, starting at 1.
    if (source.empty()) {
        source = made.path() / ("base" + std::to_string(files.size()) + ".sqlite");
        makeFinancial(source, statements);
    }
    const auto file = dir.path() / "data.sqlite";
    std::filesystem::copy_file(source, file);
    return file;
}

// The extra statements run on the copy, so the shared base keeps its plain contents for the next
// test.
std::filesystem::path fixture(TempDir& dir, const std::vector<std::string>& extra = {})
{
    const auto file = copyOf(dir, kLines);
    if (!extra.empty())
        run(file, extra);
    return file;
}

// Read in binary mode so that no byte is translated; this is the strictest comparison used here
// and also sees pages that hold no live rows.
std::string bytesOf(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const char* kCacheExists = "SELECT count(*) FROM sqlite_master WHERE name = 'DatasetCacheJSON'";

} // namespace

TEST(Repairs, HeaderConditions)
{
    struct Case {
        Repair repair;
        std::vector<std::string> header; // statements on Algemeen
        std::string refusal; // empty: allowed
    };
    const std::string adf = "Deze functie is alleen voor ADF bestanden bedoeld.";
    const std::string chart = "Deze functie is alleen voor Epicor XAF 2.0 bestanden bedoeld.";
    const std::string yearEnd = "Deze functie is alleen voor Twinfield auditfiles bedoeld.";
    auto type = [](const char* value) {
        return std::vector<std::string> { std::string("UPDATE Algemeen SET ADFtype = '") + value + "'" };
    };
    auto package = [](const char* value) {
        return std::vector<std::string> { std::string("UPDATE Algemeen SET softwareDesc = '") + value + "'" };
    };
    // The package name must match as a whole but not in case: TWINFIELD passes, while the same
    // name followed by a version is refused. Without a header row, a repair with a condition is
    // refused and one without a condition, such as LeadingZeros, is still allowed.
    const Case cases[] = {
        { Repair::AmountsFromCents, type("1.0"), "" },
        { Repair::AmountsFromCents, type("2.0"), adf },
        { Repair::UsDates, type("40"), adf },
        { Repair::PackageChart, type("2.0"), "" },
        { Repair::PackageChart, type("1.0"), chart },
        { Repair::PackageYearEnd, package("TWINFIELD"), "" },
        { Repair::PackageYearEnd, package("Twinfield 4"), yearEnd },
        { Repair::PackageYearEnd, package("Pakket"), yearEnd },
        { Repair::AmountsFromCents, { "DELETE FROM Algemeen" }, adf },
        { Repair::LeadingZeros, { "DELETE FROM Algemeen" }, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header.front());
        TempDir dir;
        const auto file = fixture(dir, c.header);
        auto refusal = repairRefusal(file, c.repair);
        ASSERT_TRUE(refusal.ok());
        // No refusal comes back as an empty optional, which value_or turns into the table's empty
        // text.
        EXPECT_EQ(refusal->value_or(""), c.refusal);
    }
}

TEST(Repairs, EachRepairChangesItsColumnsAndDropsTheCache)
{
    struct Case {
        Repair repair;
        std::string query;
        std::vector<std::string> after;
        bool cacheDropped = true;
    };
    // The header conditions are not applied by runRepair itself: the chart and year-end repairs
    // run here on a header that repairRefusal would refuse. A caller therefore has to ask first.
    const Case cases[] = {
        { Repair::AmountsFromCents,
            "SELECT amnt FROM Transactieregels UNION ALL SELECT info FROM Generiek WHERE veld IN ('totaldebit', "
            "'totalcredit')",
            { "100.0", "25.5", "74.5", "100.00", "100.00" } },
        { Repair::UsDates, "SELECT trDt || ' ' || effDate FROM Transactieregels",
            { "2023-12-01 2023-03-02", "2023-12-01 2023-03-02", "2023-04-03 2023-05-03" } },
        { Repair::LeadingZeros,
            "SELECT * FROM (SELECT accID FROM Transactieregels ORDER BY rowid) UNION ALL SELECT * FROM (SELECT accID "
            "FROM Grootboek ORDER BY rowid)",
            { "100", "", "200", "100", "200", "ABCDEFG", "12-34", "100" } },
        { Repair::TrnrFromDocRef, "SELECT Trnr FROM Transactieregels", { "F1", "F1", "F2" } },
        { Repair::SwapDates, "SELECT trDt || ' ' || effDate FROM Transactieregels",
            { "2023-02-03 2023-01-12", "2023-02-03 2023-01-12", "2023-03-05 2023-03-04" } },
        { Repair::PackageChart, "SELECT accID FROM Grootboek ORDER BY rowid",
            { "100-0100", "200-200", "100-100", "EFG-ABCD" } },
        { Repair::PackageYearEnd,
            "SELECT 'r' || Trnr FROM Transactieregels UNION ALL SELECT 't' || nr FROM Transacties", { "r1", "t1" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        TempDir dir;
        // For the zeros case the 100 of company B makes way for a 100 of the year 2022. Account
        // 0100 of 2023 then becomes 100 as well, which is allowed because the years differ.
        const auto file = fixture(dir,
            c.repair == Repair::LeadingZeros ? std::vector<std::string> { "DELETE FROM Grootboek WHERE accID = '100'",
                "INSERT INTO Grootboek (accID, companyIdent, fiscalYear) VALUES ('100', 'A', '2022')" }
                                             : std::vector<std::string> {});
        // Gives every line a risk row that points at its rowid, so a repair that deletes lines
        // leaves orphans unless it cleans up here too.
        run(file, { "INSERT INTO RisicoclassificatieTR (trRowID, amnt) SELECT rowid, amnt FROM Transactieregels" });
        Status done = runRepair(file, c.repair, { ',', '.' });
        ASSERT_TRUE(done.ok()) << done.error().message;
        EXPECT_EQ(rows(file, c.query), c.after);
        // Deleted lines take their risk rows with them.
        EXPECT_EQ(rows(file, "SELECT trRowID FROM RisicoclassificatieTR ORDER BY 1"),
            rows(file, "SELECT rowid FROM Transactieregels ORDER BY 1"));
        EXPECT_EQ(rows(file, kCacheExists), std::vector<std::string> { c.cacheDropped ? "0" : "1" });
    }
    // Date order and date exchange twice give the dates back.
    for (const Repair repair : { Repair::UsDates, Repair::SwapDates }) {
        TempDir dir;
        const auto file = fixture(dir);
        const auto before = rows(file, "SELECT trDt, effDate FROM Transactieregels");
        ASSERT_TRUE(runRepair(file, repair).ok());
        ASSERT_TRUE(runRepair(file, repair).ok());
        EXPECT_EQ(rows(file, "SELECT trDt, effDate FROM Transactieregels"), before);
    }
}

// The totals written with the division equal those of a sum query over the
// divided lines, to the last digit printed: amounts of every storage type and
// size, odd debit/credit marks, random tables of mixed magnitudes.
TEST(Repairs, AmountTotalsEqualASumQueryOverTheDividedLines)
{
    // NULL, negative zero, the smallest real, texts that do or do not read as numbers, a blob and
    // large integers: each takes its own way through SQLite's conversion to a number. The last
    // two, of size 1e300, are kept out of the random tables further on, where they would swamp
    // every other amount.
    const std::vector<std::string> edgeAmounts { "NULL", "0", "-0.0", "1", "-1", "12345", "0.01", "-5e-324", "'550'",
        "' 12.5'", "'1e3'", "'abc'", "''", "x'3132'", "9223372036854775807", "123456789012345678", "1e300", "-1e300" };
    // Only D and d count as debit. NULL, the empty text and a D with a space behind it fall on the
    // credit side.
    const std::vector<std::string> marks { "'D'", "'C'", "'d'", "NULL", "''", "'D '" };
    // The fixed seed gives the same tables on every run, so a failure can be repeated.
    std::mt19937_64 random(27);
    auto randomAmount = [&] {
        char text[40];
        const double mantissa = std::uniform_real_distribution<double>(-1.0, 1.0)(random);
        // The exponent runs from -2 to 18. Seventeen significant digits are enough to get the same
        // double back when SQLite reads the text.
        const auto written = std::to_chars(text, text + sizeof text,
            mantissa * std::pow(10.0, static_cast<int>(random() % 21) - 2), std::chars_format::general, 17);
        return std::string(text, written.ptr);
    };
    // Each table's lines as the values of one insert.
    std::vector<std::vector<std::string>> tables;
    // Adds to the last table in the list, so a table has to be opened with emplace_back first.
    auto line = [&](const std::string& amount, const std::string& mark) {
        tables.back().push_back("(" + amount + ", " + mark + ")");
    };
    // SUM over no rows is NULL in SQLite, so this table checks what the totals become then.
    tables.emplace_back(); // no lines
    tables.emplace_back();
    for (const std::string& amount : edgeAmounts)
        for (const std::string& mark : marks)
            line(amount, mark);
    tables.emplace_back();
    // Two of these amounts added up in cents pass the largest double and become infinity. Divided
    // by 100 first, they add up to about 3.6e306 and stay finite, so summing first and dividing
    // afterwards would give another total.
    for (const char* mark : { "'D'", "'C'" }) // sums beyond the largest real
        for (const char* amount : { "1.7976931348623157e308", "1.7976931348623157e308", "-1.7976931348623157e308" })
            line(amount, mark);
    for (int t = 0; t < 6; ++t) {
        tables.emplace_back();
        for (int n = 0; n < 300; ++n) {
            // About one amount in ten is an edge value; the size minus 2 leaves out the pair at
            // the end of that list.
            const std::string amount
                = random() % 10 == 0 ? edgeAmounts[random() % (edgeAmounts.size() - 2)] : randomAmount();
            line(amount, random() % 5 == 0 ? marks[random() % marks.size()] : (random() % 2 ? "'D'" : "'C'"));
        }
    }
    // The storage type is compared as well, so a repair that left the right digits as another type
    // would still fail.
    const char* lines = "SELECT rowid, amnt, typeof(amnt) FROM Transactieregels ORDER BY rowid";
    for (std::size_t t = 0; t < tables.size(); ++t) {
        SCOPED_TRACE("table " + std::to_string(t));
        TempDir dir;
        const auto file = dir.path() / "data.sqlite";
        std::string insert;
        // All lines go in with one insert, in order; an empty table gives no statement at all.
        for (const std::string& values : tables[t])
            insert += (insert.empty() ? "INSERT INTO Transactieregels (amnt, amntTp) VALUES " : ", ") + values;
        makeFinancial(file, insert.empty() ? std::vector<std::string> {} : std::vector<std::string> { insert });
        const auto expected = dir.path() / "expected.sqlite";
        // The copy has to be made before the repair runs. It gets the plain division, and its
        // totals come from a query, so the expected values do not depend on the repair.
        std::filesystem::copy_file(file, expected);
        run(expected, { "UPDATE Transactieregels SET amnt = amnt / 100" });
        sqlite::Database db = openFile(expected);
        // The Debet and Credit of the amount rule: "d" is debit, any other side credit.
        auto sums = db.prepare("SELECT SUM(CASE WHEN amntTp IN ('D','d') THEN amnt ELSE 0 END), "
                               "SUM(CASE WHEN amntTp IN ('D','d') THEN 0 ELSE amnt END) FROM Transactieregels");
        ASSERT_TRUE(sums.ok());
        ASSERT_TRUE(sums->step());
        const AmountMarks dutch { ',', '.' };
        const std::vector<std::string> totals { formatAmount(sums->real(0), dutch),
            formatAmount(sums->real(1), dutch) };

        Status done = runRepair(file, Repair::AmountsFromCents, dutch);
        ASSERT_TRUE(done.ok()) << done.error().message;
        EXPECT_EQ(rows(file, lines), rows(expected, lines));
        EXPECT_EQ(rows(file,
                      "SELECT info FROM Generiek WHERE veld = 'totaldebit' UNION ALL "
                      "SELECT info FROM Generiek WHERE veld = 'totalcredit'"),
            totals);
    }
}

TEST(Repairs, LeadingZerosThatWouldJoinTwoAccountsAreRefusedByName)
{
    TempDir dir;
    // The fixture already has 0100 for company A in 2023, so this 100 of the same company and year
    // is the account it would collide with.
    const auto file
        = fixture(dir, { "INSERT INTO Grootboek (accID, companyIdent, fiscalYear) VALUES ('100', 'A', '2023')" });
    const std::string before = snapshot(file);
    Status refused = runRepair(file, Repair::LeadingZeros);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message,
        "De grootboekrekeningen 0100 en 100 worden zonder voorloopnullen gelijk. Er is niets aangepast.");
    // The refusal has to come before any change: the snapshot is the same as before the call.
    EXPECT_EQ(snapshot(file), before);
}

namespace {

// A payroll working database read from an auditfile whose two employees carry
// the numbers 987654329 and 123456782, with a cached overview that shows one.
std::filesystem::path payrollWithNumbers(FinancialImport& import)
{
    std::string text = fixtureText("xas/xas_sample.xas");
    for (const auto& [from, to] :
        { std::pair { "<SofiNr>111<", "<SofiNr>987654329<" }, std::pair { "<SofiNr>222<", "<SofiNr>123456782<" } })
        text.replace(text.find(from), std::string_view(from).size(), to);
    const Status read = import.read({ import.writeInput("loon.xas", text) }, "XAS");
    EXPECT_TRUE(read.ok()) << (read.ok() ? "" : read.error().message);
    const std::filesystem::path file = import.database();
    run(file,
        { "CREATE TABLE DatasetCacheJSON (cacheName TEXT PRIMARY KEY, jsonData TEXT)",
            "INSERT INTO DatasetCacheJSON VALUES ('XAS1', '{\"rows\":[[\"987654329\",\"P1\"]]}')" });
    return file;
}

// Every value of every table in which one of the texts occurs, as "table.column".
std::vector<std::string> placesHolding(const std::filesystem::path& file, const std::vector<std::string>& texts)
{
    std::vector<std::string> places;
    for (const std::string& table : rows(file, "SELECT name FROM sqlite_master WHERE type = 'table'")) {
        for (const std::string& column : rows(file, "SELECT name FROM pragma_table_info('" + table + "')")) {
            for (const std::string& text : texts) {
                // The cast also finds numbers stored as integers, and instr finds them inside
                // longer texts such as cached JSON. Table and column names are quoted as
                // identifiers; the searched text is pasted in and must not contain a quote.
                if (rows(file,
                        "SELECT count(*) FROM " + sqlite::quoteIdentifier(table) + " WHERE instr(CAST("
                            + sqlite::quoteIdentifier(column) + " AS TEXT), '" + text + "') > 0")
                    != std::vector<std::string> { "0" })
                    places.push_back(table + "." + column);
            }
        }
    }
    return places;
}

} // namespace

TEST(Repairs, CitizenServiceNumbersLeaveNoTraceInTheFile)
{
    FinancialImport import("SAL");
    const auto file = payrollWithNumbers(import);
    const std::vector<std::string> numbers { "987654329", "123456782" };
    // Makes sure the numbers really are spread over the tables, as an empty list after the repair
    // would otherwise prove nothing.
    ASSERT_GT(placesHolding(file, numbers).size(), 10u);
    // Per table holding the number: the employee each of its rows meets through it.
    auto linked = [&file] {
        std::vector<std::string> out;
        for (const std::string& table : rows(file,
                 "SELECT t.name FROM sqlite_master t JOIN pragma_table_info(t.name) "
                 "c ON c.name = 'SofiNr' WHERE t.type = 'table' ORDER BY 1"))
            for (const std::string& row : rows(file,
                     "SELECT w.Persnr, w.Gebdat, count(*) FROM werknemer w JOIN " + table
                         + " x ON x.SofiNr = w.SofiNr GROUP BY 1, 2 ORDER BY 1, 2"))
                out.push_back(table + ":" + row);
        return out;
    };
    const std::vector<std::string> before = linked();
    ASSERT_GT(before.size(), 10u);

    ASSERT_TRUE(runRepair(file, Repair::RemoveBsn).ok());
    EXPECT_EQ(placesHolding(file, numbers), std::vector<std::string> {});
    // This holds only if a number gets the same replacement in every table where it occurs.
    EXPECT_EQ(linked(), before); // the same rows still meet
    // Replacements are ANON and six digits counted from 1. The second employee has no Persnr and
    // is still replaced.
    EXPECT_EQ(rows(file, "SELECT SofiNr, Persnr FROM werknemer ORDER BY rowid"),
        (std::vector<std::string> { "ANON000001|P1", "ANON000002|<null>" }));
    EXPECT_EQ(rows(file, kCacheExists), std::vector<std::string> { "0" });
    // Queries see live rows only. SQLite can keep old values in freed pages, so the raw bytes are
    // searched as well.
    const std::string bytes = bytesOf(file);
    for (const std::string& number : numbers)
        EXPECT_EQ(bytes.find(number), std::string::npos) << number;
    // A rollback journal holds copies of the old pages, numbers included, so none may stay beside
    // the file.
    EXPECT_FALSE(std::filesystem::exists(file.string() + "-journal"));
}

// A compaction that fails after the commit leaves the numbers replaced and the
// cache gone; only the compaction is reported.
TEST(Repairs, CitizenServiceNumbersStayReplacedWhenTheCompactionFails)
{
    FinancialImport import("SAL");
    const auto file = payrollWithNumbers(import);
    // Armed after the import, so that it strikes the repair and not the reading of the auditfile.
    auto fault = ConnectionFault::duringCompaction();
    Status s = runRepair(file, Repair::RemoveBsn);
    // Without this check the test could pass on some other failure that never reached the
    // compaction.
    EXPECT_TRUE(fault->fired());
    ASSERT_FALSE(s.ok());
    // Tells this failure apart from one before the commit: the data is already changed, so a
    // caller must not report that nothing happened.
    EXPECT_TRUE(onlyCompactionFailed(s)) << s.error().message;
    EXPECT_EQ(placesHolding(file, { "987654329", "123456782" }), std::vector<std::string> {});
    EXPECT_EQ(rows(file, kCacheExists), std::vector<std::string> { "0" });
}

namespace {

// Three administrations: A 2023 (the target, first header row), B 2023 and A 2022.
const std::vector<std::string> kThree {
    "INSERT INTO Algemeen (companyIdent, fiscalYear, companyName) VALUES ('A', '2023', 'Eerste'), "
    "('B', '2023', 'Tweede'), ('A', '2022', 'Derde')",
    "INSERT INTO Generiek VALUES ('Multiple', 'true'), ('aantal', '3')",
    // Account 1000: B's row comes first in stored order, but the target's own row stays.
    "INSERT INTO Grootboek (accID, accDesc, companyIdent, fiscalYear) VALUES ('1000', 'Kas B', 'B', '2023'), "
    "('1000', 'Kas A', 'A', '2023'), ('2000', 'Bank B', 'B', '2023'), ('2000', 'Bank A22', 'A', '2022'), "
    "('3000', 'Alleen 2022', 'A', '2022'), (NULL, 'Zonder nummer', 'B', '2023'), (NULL, 'Zonder nummer', 'A', '2022')",
    "INSERT INTO Adressen (custSupID, ADRESsoort, city, companyIdent, fiscalYear) VALUES "
    "('K1', 'S', 'Utrecht', 'B', '2023'), ('K1', 'S', 'Delft', 'A', '2022'), ('K1', 'P', 'Gouda', 'A', '2022')",
    "INSERT INTO Relaties (custSupID, custSupName, companyIdent, fiscalYear) VALUES ('K1', 'Klant A', 'A', '2023'), "
    "('K1', 'Klant B', 'B', '2023')",
    "INSERT INTO BTWcodes (vatID, vatDesc, companyIdent, fiscalYear) VALUES ('21', 'Hoog', 'A', '2023'), "
    "('21', 'Hoog', 'B', '2023')",
    "INSERT INTO Dagboek (jrnID, desc, companyIdent, fiscalYear) VALUES ('MEM', 'Memoriaal B', 'B', '2023'), "
    "('MEM', 'Memoriaal A22', 'A', '2022')",
    "INSERT INTO Transacties (nr, companyIdent, fiscalYear) VALUES ('1', 'A', '2023'), ('1', 'B', '2023'), "
    "('9', 'A', '2022')",
    "INSERT INTO Transactieregels (Trnr, accID, amnt, amntTp, companyIdent, fiscalYear) VALUES "
    "('1', '1000', 10.25, 'D', 'A', '2023'), ('1', '2000', 10.25, 'C', 'A', '2023'), "
    "('1', '1000', 300, 'D', 'B', '2023'), ('1', '2000', 300, 'C', 'B', '2023'), "
    "('9', '3000', 7, 'C', 'A', '2022'), ('9', '1000', 7, 'D', 'A', '2022')",
    "INSERT INTO Perioden (periodNumber, companyIdent, fiscalYear) VALUES ('1', 'B', '2023')",
    "CREATE TABLE DatasetCacheJSON (cacheName TEXT PRIMARY KEY, jsonData TEXT)",
};

// Line count, debit and credit over all administrations. The merge may relabel lines but not lose
// or double one, so the row has to stay the same.
const char* kTotals = "SELECT count(*), sum(CASE amntTp WHEN 'D' THEN amnt END), sum(CASE amntTp WHEN 'C' THEN amnt "
                      "END) FROM Transactieregels";

} // namespace

// The first row of Algemeen decides the target, here A 2023. Rows of the other administrations are
// relabelled to it, and where a key would then occur twice in a table that allows one, a single
// row stays.
TEST(Merge, ThreeAdministrationsBecomeTheFirst)
{
    TempDir dir;
    const auto file = copyOf(dir, kThree);
    const auto totals = rows(file, kTotals);
    auto merged = mergeAdministrations(file);
    ASSERT_TRUE(merged.ok()) << merged.error().message;
    EXPECT_EQ(merged->companyIdent, "A");
    EXPECT_EQ(merged->fiscalYear, "2023");

    EXPECT_EQ(rows(file, "SELECT companyName FROM Algemeen"), std::vector<std::string> { "Eerste" });
    // IS NOT also counts a NULL company or year as different, where <> would skip it.
    const std::string target = " FROM {} WHERE companyIdent IS NOT 'A' OR fiscalYear IS NOT '2023'";
    for (const char* table :
        { "Grootboek", "Adressen", "Relaties", "BTWcodes", "Dagboek", "Transacties", "Transactieregels" }) {
        std::string sql = "SELECT count(*)" + target;
        sql.replace(sql.find("{}"), 2, table);
        EXPECT_EQ(rows(file, sql), std::vector<std::string> { "0" }) << table;
    }
    // The target's own row wins for 1000. Account 2000 has none, so the first stored row stays,
    // which is B's. Accounts without a number are not seen as doubles of each other, so both are
    // kept.
    EXPECT_EQ(rows(file, "SELECT accID, accDesc FROM Grootboek ORDER BY rowid"),
        (std::vector<std::string> {
            "1000|Kas A", "2000|Bank B", "3000|Alleen 2022", "<null>|Zonder nummer", "<null>|Zonder nummer" }));
    // An address is a double only if relation and kind are both equal: of the two S rows the first
    // stored one stays, and the P row is kept beside it.
    EXPECT_EQ(rows(file, "SELECT custSupID, ADRESsoort, city FROM Adressen ORDER BY rowid"),
        (std::vector<std::string> { "K1|S|Utrecht", "K1|P|Gouda" }));
    EXPECT_EQ(rows(file, "SELECT custSupName FROM Relaties"), std::vector<std::string> { "Klant A" });
    // VAT codes and transactions are relabelled without removing doubles: code 21 is there twice,
    // and transaction number 1 now occurs twice within the target.
    EXPECT_EQ(rows(file, "SELECT count(*) FROM BTWcodes"), std::vector<std::string> { "2" });
    EXPECT_EQ(rows(file, "SELECT desc FROM Dagboek"), std::vector<std::string> { "Memoriaal B" });
    EXPECT_EQ(rows(file, "SELECT count(*) FROM Transacties"), std::vector<std::string> { "3" });
    EXPECT_EQ(rows(file, kTotals), totals);
    // Perioden is left out of the relabelling, so its row still belongs to B.
    EXPECT_EQ(rows(file, "SELECT companyIdent FROM Perioden"), std::vector<std::string> { "B" });
    EXPECT_EQ(rows(file, "SELECT info FROM Generiek WHERE veld = 'Multiple'"), std::vector<std::string> { "false" });
    EXPECT_EQ(rows(file, kCacheExists), std::vector<std::string> { "0" });

    // Merging what is one administration already changes no row.
    const std::string once = snapshot(file);
    ASSERT_TRUE(mergeAdministrations(file).ok());
    EXPECT_EQ(snapshot(file), once);
}

TEST(Merge, AnEmptyHeaderTableIsRefused)
{
    TempDir dir;
    const auto file = dir.path() / "data.sqlite";
    // There are accounts but no header row, and so no first administration to serve as the target.
    makeFinancial(file, { "INSERT INTO Grootboek (accID, companyIdent) VALUES ('1', 'A')" });
    const std::string before = snapshot(file);
    auto merged = mergeAdministrations(file);
    ASSERT_FALSE(merged.ok());
    EXPECT_EQ(merged.error().message, "Er is geen administratie om samen te voegen: tabel Algemeen is leeg.");
    EXPECT_EQ(snapshot(file), before);
}

// Stopped at many points, every repair and the merge leave the file as it was.
TEST(Repairs, InterruptedAnywhereLeaveTheFileAsItWas)
{
    // Repairs and merge are wrapped in one signature, so that a single loop can interrupt them
    // all. RemoveBsn is not in the list, because its compaction after the commit needs other end
    // conditions.
    std::vector<std::pair<std::string, std::function<Status(const std::filesystem::path&)>>> operations;
    for (const Repair repair : { Repair::AmountsFromCents, Repair::UsDates, Repair::LeadingZeros,
             Repair::TrnrFromDocRef, Repair::SwapDates, Repair::PackageChart, Repair::PackageYearEnd }) {
        operations.emplace_back(std::string(repairText(repair).item),
            [repair](const std::filesystem::path& file) { return runRepair(file, repair); });
    }
    operations.emplace_back("merge", [](const std::filesystem::path& file) {
        auto merged = mergeAdministrations(file);
        // The merge returns the target administration; only success or the error matters here.
        return merged ? Status::success() : Status(merged.error());
    });
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(name);
        TempDir dir;
        const auto file = copyOf(dir, name == "merge" ? kThree : kLines);
        // This is the item name of the zeros repair. Account 0100 turns into 100, so the 100
        // already in the list is taken out for the run to succeed.
        if (name == "MIvoorloopnullen")
            run(file, { "DELETE FROM Grootboek WHERE accID = '100'" });
        // The file's bytes: a rolled-back transaction restores every page.
        const std::string before = bytesOf(file);
        // What a run without a fault leaves, on a copy.
        TempDir copy;
        std::filesystem::copy_file(file, copy.path() / "data.sqlite");
        // The run without a fault must succeed, as its snapshot is the finished state that the
        // interrupted runs are measured against.
        ASSERT_TRUE(operation(copy.path() / "data.sqlite").ok());
        const std::string after = snapshot(copy.path() / "data.sqlite");
        int failures = 0;
        // The step limit grows by about a third each time: 0, 5, 11, 19, 30, 45. Early steps are
        // tested closely, and long operations still finish in a reasonable number of rounds.
        for (int steps = 0;; steps += 5 + steps / 3) {
            auto fault = ConnectionFault::afterSteps(steps);
            Status s = operation(file);
            // The limit is now higher than the operation needs, so it ran to the end and the loop
            // is done.
            if (s.ok())
                break;
            ++failures;
            // The file is exactly as it was, so the next round can use it again without a new
            // copy.
            if (bytesOf(file) == before)
                continue;
            // A fault in the last step of the commit is reported after the
            // commit; the file is then whole, never half done.
            ASSERT_EQ(snapshot(file), after) << "after " << steps << " steps";
            break;
        }
        // Shows that the faults really struck: an operation that got through at once would have
        // tested nothing.
        EXPECT_GT(failures, 3);
        EXPECT_EQ(snapshot(file), after);
    }
    // The citizen service numbers: stopped before the commit, nothing changed.
    TempDir dir;
    const auto file = dir.path() / "data.sqlite";
    ASSERT_TRUE(createWorkingDatabase(file, payrollTables()).ok());
    run(file, { "INSERT INTO werknemer (SofiNr, Persnr) VALUES ('987654329', '7')" });
    const std::string before = bytesOf(file);
    // Ends when the repair succeeds, when only the compaction (VACUUM) failed, or when the bytes
    // have changed. In each case the replacement must have been committed, which the last check
    // confirms; until then every failure has left the bytes alone.
    for (int steps = 0;; steps += 5 + steps / 3) {
        auto fault = ConnectionFault::afterSteps(steps);
        Status s = runRepair(file, Repair::RemoveBsn);
        if (s.ok() || s.error().field == "VACUUM" || bytesOf(file) != before)
            break;
    }
    EXPECT_EQ(rows(file, "SELECT SofiNr FROM werknemer"), std::vector<std::string> { "ANON000001" });
}

} // namespace repairs_test
