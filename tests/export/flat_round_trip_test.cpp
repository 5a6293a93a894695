/*
 * Checks that a flat auditfile keeps its content on the way through the program: read into a
 * database, written by WriteADF and read again into a second database, it must give the same rows.
 * One test starts from fixture files and compares whole tables, the other starts from rows
 * inserted by SQL and compares the columns the format carries. Each step makes its own engine, so
 * the steps share only files on disk and the process-wide error state, and a database is created
 * before anything is read into it.
 */
#include "core/error_report.h"
#include "core/job_context.h"
#include "core/shared_state.h"
#include "database/conversion_engine.h"
#include "export/flat_writer.h"
#include "import/flat_reader.h"
#include "platform/sqlite.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

// This file's names, apart from those of the files built with it.
namespace flat_round_trip_test {

using namespace tallyrin;
namespace fs = std::filesystem;

namespace {

using Rows = std::vector<std::vector<std::string>>;

const fs::path kFixtures = fs::path(TALLYRIN_FIXTURES_DIR) / "flat";

// The tables a flat auditfile carries.
const char* const kTables[] = { "Algemeen", "Adressen", "Relaties", "Grootboek", "Dagboek", "Transactieregels" };

class FlatRoundTripTest : public ::testing::Test {
protected:
    // The error state is shared by the whole process, so without the reset an error from an
    // earlier test could still be set here.
    void SetUp() override { ErrorModule::ResetERROR(); }

    // Only the path goes back; the engine ends here and each later step opens the database anew.
    // The tests give every database a name of its own.
    fs::path database(const std::string& name)
    {
        ROZazude engine;
        engine.fDatabase = m_dir.path() / name;
        EXPECT_TRUE(engine.CreateDatabase(false).ok());
        return engine.fDatabase;
    }

    // Returns void because ASSERT needs that. A failed ASSERT leaves only this helper, and the
    // calling test goes on.
    static void read(const fs::path& file, const fs::path& db)
    {
        ROZazude engine;
        engine.fDatabase = db;
        engine.fAuditfileIN = { file };
        JobContext job;
        const Status status = import::ReadADF(engine, {}, job);
        ASSERT_TRUE(status.ok()) << status.error().message;
        // The engine and its rows end with this function, so the rows are handed to the shared
        // error state first.
        ErrorModule::AddERRORblock(engine.errorRows);
    }

    static void write(const fs::path& db, const fs::path& file)
    {
        ROZazude engine;
        engine.fDatabase = db;
        engine.fAuditfileOUT = file;
        JobContext job;
        const Status status = exports::WriteADF(engine, job);
        ASSERT_TRUE(status.ok()) << status.error().message;
        ErrorModule::AddERRORblock(engine.errorRows);
    }

    // Every row of a query as texts, sorted, so that two tables compare as sets.
    static Rows rows(const fs::path& db, const std::string& sql)
    {
        auto connection = sqlite::Database::openReadOnly(db.string());
        EXPECT_TRUE(connection.ok());
        auto statement = connection->prepare(sql);
        EXPECT_TRUE(statement.ok()) << sql;
        Rows result;
        if (!statement)
            return result;
        while (statement->step()) {
            std::vector<std::string> row;
            for (int i = 0; i < statement->columnCount(); ++i) {
                // The tag keeps the storage type in the comparison: text shows as "3:" and a real
                // as "2:", so the text 1250.0 and the number 1250.0 differ, and NULL ("null:")
                // differs from an empty text ("3:").
                const std::string type = statement->isNull(i) ? "null" : std::to_string(statement->value(i).index());
                row.push_back(type + ":" + statement->text(i));
            }
            result.push_back(row);
        }
        // Without ORDER BY the database promises no order. The sort is by text, so transaction
        // "3:11" comes before "3:2", and expected rows must be listed that way.
        std::sort(result.begin(), result.end());
        return result;
    }

    tallyrin::testing::TempDir m_dir;
};

} // namespace

TEST_F(FlatRoundTripTest, FixtureReadWrittenAndReadBackGivesTheSameTables)
{
    for (const char* name : { "round_trip.adf", "month_first.adf" }) {
        SCOPED_TRACE(name);
        // The fixture's name is part of the database name, so the second pass does not read into
        // the tables of the first.
        const fs::path first = database(std::string("first-") + name + ".sqlite");
        const fs::path second = database(std::string("second-") + name + ".sqlite");
        read(kFixtures / name, first);
        // Written under the same file name, so that the source file name is equal too.
        fs::create_directories(m_dir.path() / "out");
        const fs::path written = m_dir.path() / "out" / name;
        write(first, written);
        read(written, second);

        for (const char* table : kTables) {
            SCOPED_TRACE(table);
            // SELECT * takes in every column, so a value lost on the way shows up as a difference
            // without being named here.
            const Rows before = rows(first, std::string("SELECT * FROM ") + table);
            // Two empty tables would be equal as well, so the comparison means something only when
            // there are rows.
            EXPECT_GT(before.size(), 0u);
            EXPECT_EQ(rows(second, std::string("SELECT * FROM ") + table), before);
        }
        // The flag is cleared once, before the test, so it covers the readings and the writing of
        // this pass and of the one before.
        EXPECT_EQ(ErrorModule::bIsError.load(), false);
    }

    // What the fixtures hold: Windows-1252 names, a negative debit, short and
    // two-digit dates, empty optional fields, month-first dates.
    const fs::path db = database("check.sqlite");
    // Both files go into the same database: the second reading adds to the first instead of
    // replacing it, so the lists below hold the rows of both.
    read(kFixtures / "round_trip.adf", db);
    read(kFixtures / "month_first.adf", db);
    // A relation without a tax number has an empty text there, not NULL. D17 comes last because
    // digits sort before letters.
    EXPECT_EQ(rows(db, "SELECT custSupID, custSupName, taxRegIdent, custSupTp FROM Relaties"),
        (Rows { { "3:1001", "3:Caf\xC3\xA9 No\xC3\xABl", "3:FR12345678", "3:C" },
            { "3:2002", "3:M\xC3\xBCller GmbH", "3:DE811222333", "3:S" }, { "3:3003", "3:Jansen", "3:", "3:B" },
            { "3:D17",
                "3:Zo\xC3\xAB \xC3\x98"
                "deg\xC3\xA5rd",
                "3:", "3:C" } }));
    // Absent dates and references are empty texts too. The amounts are positive reals, with the
    // side in amntTp.
    EXPECT_EQ(rows(db,
                  "SELECT Trnr, nr, trDt, effDate, amnt, amntTp, docRef, vatID, periodNumber FROM "
                  "Transactieregels WHERE Trnr IN ('1', '2', '3', '11')"),
        (Rows { { "3:1", "3:1", "3:2023-01-05", "3:2023-01-06", "2:1250.0", "3:C", "3:F-2023-1", "3:H21", "3:01" },
            { "3:1", "3:2", "3:2023-01-05", "3:", "2:1250.0", "3:D", "3:", "3:", "3:01" },
            { "3:11", "3:1", "3:2023-02-28", "3:", "2:12.5", "3:D", "3:", "3:", "3:02" },
            { "3:2", "3:1", "3:2023-02-15", "3:2023-02-16", "2:75.25", "3:C", "3:INV-77", "3:L9", "3:02" },
            { "3:2", "3:2", "3:2023-02-15", "3:", "2:75.25", "3:D", "3:", "3:", "3:02" },
            { "3:3", "3:1", "3:2023-12-31", "3:", "2:15.0", "3:D", "3:", "3:", "3:12" },
            { "3:3", "3:2", "3:2023-12-31", "3:", "2:15.0", "3:C", "3:", "3:", "3:12" } }));
    EXPECT_EQ(rows(db, "SELECT trDt, effDate FROM Transactieregels WHERE Trnr = '10'"),
        (Rows { { "3:2023-01-15", "3:" }, { "3:2023-01-15", "3:2023-01-16" } }));
    EXPECT_EQ(rows(db, "SELECT companyName FROM Algemeen"),
        (Rows { { "3:Bakkerij \xC3\x89lan B.V." }, { "3:Zo\xC3\xAB's Bloemen" } }));
}

TEST_F(FlatRoundTripTest, WorkingDatabaseWrittenAndReadBackKeepsWhatTheFormatCarries)
{
    const fs::path first = database("first.sqlite");
    {
        // The block ends the writable connection before write() opens the same database.
        auto db = tallyrin::testing::openWritable(first.string());
        // Each journal, account and relation is used by at least one line. The flat file is a
        // header and one record per line, so one that no line uses would have no record to travel
        // in. Edge cases are the empty leadCode of account 1000 and the NULL one of 0999, the
        // address of L1 with empty fields, and the amount of 0.01 in transaction K7.
        ASSERT_TRUE(
            db->exec("INSERT INTO Algemeen (softwareDesc, companyIdent, fiscalYear, taxRegIdent, companyName, "
                     "dateCreated) VALUES ('Grootboek Pro 7', 'W01', '2022', 'NL9', 'Wever & Zn', '2022-12-31');"
                     "INSERT INTO Dagboek (jrnID, \"desc\", companyIdent, fiscalYear) VALUES "
                     "('70', 'Verkoopboek', 'W01', '2022'), ('10', 'Kas', 'W01', '2022');"
                     "INSERT INTO Grootboek (accID, accDesc, accTp, leadCode, companyIdent, fiscalYear) VALUES "
                     "('8000', 'Omzet hoog', 'P', 'WOmz', 'W01', '2022'), "
                     "('1000', 'Kas', 'B', '', 'W01', '2022'), ('0999', 'Memo', 'M', NULL, 'W01', '2022');"
                     "INSERT INTO Relaties (custSupID, CUSTstatus, custSupName, taxRegIdent, custSupTp, "
                     "companyIdent, fiscalYear) VALUES ('K1', 'C', 'Klant \xC3\xA9\xC3\xA9n', 'BE0123', 'C', "
                     "'W01', '2022'), ('L1', 'C', 'Leverancier', '', 'S', 'W01', '2022');"
                     "INSERT INTO Adressen (custSupID, ADRESsoort, ADRESstatus, streetname, postalCode, city, "
                     "country, companyIdent, fiscalYear) VALUES ('K1', 'S', 'C', 'Markt 1', '9000', 'Gent', "
                     "'BE', 'W01', '2022'), ('L1', 'S', 'C', '', '', '', '', 'W01', '2022');"
                     "INSERT INTO Transactieregels (jrnID, Trnr, periodNumber, trDt, nr, accID, effDate, docRef, "
                     "costID, prodID, \"desc\", curCode, vatID, custSupID, amnt, amntTp, companyIdent, "
                     "fiscalYear) VALUES "
                     "('70', 'V1', '01', '2022-01-31', '1', '8000', '2022-02-01', 'INV1', 'K', 'P', "
                     "'Verkoop \xE2\x82\xAC', 'EUR', 'H', 'K1', 1210.0, 'C', 'W01', '2022'), "
                     "('70', 'V1', '01', '2022-01-31', '2', '1000', '', '', '', '', '', '', '', 'L1', 1210.0, "
                     "'D', 'W01', '2022'), "
                     "('10', 'K7', '12', '2022-12-31', '1', '0999', '', '', '', '', 'Memo', '', '', '', 0.01, "
                     "'C', 'W01', '2022'), "
                     "('10', 'K7', '12', '2022-12-31', '2', '1000', '', '', '', '', 'Memo', '', '', '', 0.01, "
                     "'D', 'W01', '2022');")
                .ok());
    }
    const fs::path file = m_dir.path() / "werk.adf";
    write(first, file);
    const fs::path second = database("second.sqlite");
    read(file, second);

    // Only the columns the format is expected to keep; others may differ between the databases.
    // leadCode goes through coalesce because a blank field in the file can't tell NULL from an
    // empty text, so the NULL of account 0999 must compare equal to an empty text.
    const struct {
        const char* table;
        const char* columns;
    } carried[] = {
        { "Algemeen", "softwareDesc, companyIdent, fiscalYear, taxRegIdent, companyName, dateCreated" },
        { "Dagboek", "jrnID, \"desc\", companyIdent, fiscalYear" },
        { "Grootboek", "accID, accDesc, accTp, coalesce(leadCode, ''), companyIdent, fiscalYear" },
        { "Relaties", "custSupID, CUSTstatus, custSupName, taxRegIdent, custSupTp, companyIdent, fiscalYear" },
        { "Adressen",
            "custSupID, ADRESsoort, ADRESstatus, streetname, postalCode, city, country, companyIdent, "
            "fiscalYear" },
        { "Transactieregels",
            "jrnID, Trnr, periodNumber, trDt, nr, accID, effDate, docRef, costID, prodID, \"desc\", "
            "curCode, vatID, custSupID, amnt, amntTp, companyIdent, fiscalYear" },
    };
    for (const auto& c : carried) {
        SCOPED_TRACE(c.table);
        // The same query runs on both databases, so the coalesce levels out NULL on either side.
        const std::string sql = std::string("SELECT ") + c.columns + " FROM " + c.table;
        const Rows before = rows(first, sql);
        EXPECT_GT(before.size(), 0u);
        EXPECT_EQ(rows(second, sql), before);
    }
}

} // namespace flat_round_trip_test
