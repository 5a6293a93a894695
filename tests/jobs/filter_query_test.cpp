/*
 * Checks how a user's filter choices become SQL text with bound values, and how that SQL becomes a
 * Dataset, on small SQLite files written for the tests. The usual path is buildFilterQuery, which
 * looks names up in the schema and yields a FilterQuery, then runFilterQuery, which fills the
 * table and reports through JobProgress; filterQueryJob does both from a request that holds only a
 * file path. Expected SQL is compared literally, so a change in spacing, quoting or column order
 * shows up here. Further tests cover pivots, refusal of unknown names, row tags, progress totals,
 * cancelling and the job registry.
 */
#include "jobs/filter_query.h"

#include "core/dataset.h"
#include "platform/sqlite.h"
#include "support/database_file.h"
#include "support/financial_import.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace tallyrin::jobs {
namespace {

using Texts = std::vector<std::string>;

// Five lines: two on 8000 in 2019, one on 8010, one on an account the ledger
// lacks, and one on 8000 in 2020, for which the ledger has no row either.
const std::vector<std::string> kFixture = {
    "CREATE TABLE Transactieregels (Trnr TEXT, periodNumber TEXT, trDt TEXT, accID TEXT, docRef TEXT, "
    "desc TEXT, amnt REAL, amntTp TEXT, vatAmnt REAL, vatAmntTp TEXT, companyIdent TEXT, fiscalYear TEXT)",
    "CREATE TABLE Grootboek (accID TEXT, accDesc TEXT, accTp TEXT, leadReference TEXT, companyIdent TEXT, "
    "fiscalYear TEXT)",
    "CREATE TABLE Pivot (g TEXT, c TEXT, v REAL)",
    "INSERT INTO Transactieregels VALUES "
    "('1', '1', '2019-01-05', '8000', 'F2019-1', 'Omzet', 100, 'D', 21, 'D', 'A', '2019'),"
    "('2', '2', '2019-02-10', '8000', 'F2019-2', 'O''Brien', 250, 'C', 52.5, 'C', 'A', '2019'),"
    "('3', '10', '2019-03-01', '8010', 'X-3', 'Kosten', 50, 'D', 0, 'D', 'A', '2019'),"
    "('4', '10', '2019-03-02', '9999', '2019-4', 'Zonder rekening', 75, 'C', 0, 'C', 'A', '2019'),"
    "('5', NULL, '2020-01-01', '8000', 'F2020', 'Ander jaar', 10, 'D', 2.1, 'C', 'A', '2020')",
    "INSERT INTO Grootboek VALUES ('8000', 'Omzet', 'P', 'WOmz', 'A', '2019'), "
    "('8010', 'Kosten', 'P', 'WKos', 'A', '2019')",
    // Group A: x holds 10 and 20, y holds 1 and 3. Group B: only negative values.
    "INSERT INTO Pivot VALUES ('A', 'x', 10), ('A', 'x', 20), ('A', 'y', 1), ('A', 'y', 3), "
    "('B', 'x', -5), ('B', 'x', -7), ('B', 'y', -1), ('B', '3-B/C', 4), ('B', '%%', 6)",
};

// Gives each test its own database file, opened read-only, plus run() to build and execute in one
// step. The tests depend on the insertion order of kFixture: the rowids 1 to 5 of the lines equal
// their Trnr, so a row tag names the line directly.
class FilterQueryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The file has to be written first, because the handle opened next is read-only and could
        // not create the tables.
        testing::createDatabaseFile(m_file, kFixture);
        auto db = sqlite::Database::openReadOnly(m_file);
        ASSERT_TRUE(db.ok()) << db.error().message;
        m_db = std::move(*db);
    }

    // Builds and runs; the table, or a failed test.
    std::shared_ptr<Dataset> run(
        const SmartFilterChoices& choices, std::string_view family = "FIN", FilterQuery* built = nullptr)
    {
        // A failed build or run is recorded with EXPECT and answered with an empty Dataset, so the
        // caller can dereference the pointer and its own checks still run.
        auto query = buildFilterQuery(m_db, choices, family);
        EXPECT_TRUE(query.ok()) << query.error().message;
        if (!query.ok())
            return std::make_shared<Dataset>();
        // Hands the caller a copy of the built query, so that SQL text, bound values and type
        // letters can be checked beside the table they produced.
        if (built)
            *built = *query;
        JobProgress progress;
        auto table = runFilterQuery(m_db, *query, progress);
        EXPECT_TRUE(table.ok()) << table.error().message;
        if (!table.ok())
            return std::make_shared<Dataset>();
        // A completed run leaves both counters at the number of rows, also when that is 0.
        EXPECT_EQ(progress.context.total.load(), (*table)->rowcount());
        EXPECT_EQ(progress.context.current.load(), (*table)->rowcount());
        return *table;
    }

    // The order of these members matters: m_file is initialised from m_dir, and on destruction
    // m_db goes first, so the database is closed before the directory object that holds its file
    // is destroyed.
    testing::TempDir m_dir;
    std::string m_file = m_dir.file("data.sqlite");
    sqlite::Database m_db;
};

// Choices for a plain field list. Signing, ledger details and pivot keep their defaults until a
// test sets them.
SmartFilterChoices flat(std::string table, Texts fields)
{
    SmartFilterChoices c;
    c.table = std::move(table);
    c.fields = std::move(fields);
    return c;
}

// A criterion is spread over three parallel vectors, and index i in each belongs to the same
// criterion. Adding to them together keeps them equally long.
void addCriterion(SmartFilterChoices& c, std::string field, std::string op, std::string value)
{
    c.criterionFields.push_back(std::move(field));
    c.criterionOperators.push_back(std::move(op));
    c.criterionValues.push_back(std::move(value));
}

// Flattens the table to one text per row, cells joined by a bar, so a whole result compares in one
// expectation. Rows and columns count from 1. An empty cell leaves nothing between its bars:
// "A|15.0|2.0||" ends in two empty cells.
Texts rowsOf(const Dataset& table)
{
    Texts rows;
    for (std::int64_t r = 1; r <= table.rowcount(); ++r) {
        std::string row;
        for (std::int64_t c = 1; c <= table.colcount(); ++c)
            row += (c > 1 ? "|" : "") + table.GetCell(r, c);
        rows.push_back(row);
    }
    return rows;
}

// Collects the row tags in row order. For a tagged table of lines these are the rowids as text,
// which show which lines were found even when the selected fields don't tell them apart.
Texts tagsOf(const Dataset& table)
{
    Texts tags;
    for (std::int64_t r = 1; r <= table.rowcount(); ++r)
        tags.emplace_back(table.sRowtag(r));
    return tags;
}

TEST_F(FilterQueryTest, FlatWorkedExampleWithDetailsSignedAmountsAndCriteria)
{
    SmartFilterChoices c = flat("Transactieregels", { "accID", "trDt", "amnt", "docRef" });
    c.signedAmounts = true;
    // The three ledger columns are placed directly after accID, not at the end, so headings,
    // letters and types have to shift along with them.
    c.ledgerDetails = true;
    addCriterion(c, "accID", "gelijk aan", "8000|8010");
    addCriterion(c, "docRef", "bevat", "2019");
    FilterQuery q;
    auto table = run(c, "FIN", &q);

    EXPECT_EQ(q.sql,
        R"(SELECT "Transactieregels"."accID", "Grootboek"."accDesc", "Grootboek"."accTp", )"
        R"("Grootboek"."leadReference" AS "RGScode", "Transactieregels"."trDt", )"
        R"((CASE WHEN "Transactieregels"."amntTp" IN ('D','d') THEN "Transactieregels"."amnt" )"
        R"(ELSE -"Transactieregels"."amnt" END) AS "Saldo", "Transactieregels"."docRef", )"
        R"("Transactieregels".rowid FROM "Transactieregels" INNER JOIN "Grootboek" ON )"
        R"(("Transactieregels"."accID"="Grootboek"."accID") AND )"
        R"(("Transactieregels"."companyIdent"="Grootboek"."companyIdent") AND )"
        R"(("Transactieregels"."fiscalYear"="Grootboek"."fiscalYear") )"
        R"(WHERE "Transactieregels"."accID" IN (?, ?) AND "Transactieregels"."docRef" LIKE ?)");
    // The bar splits the first value into two parameters, and "bevat" wraps its value in percent
    // signs. The values stand in the order of the question marks.
    EXPECT_EQ(q.values, (Texts { "8000", "8010", "%2019%" }));
    // One letter per visible column, without one for the trailing rowid, which only feeds the
    // tags. Against the types checked below, C gives 4, D gives 3 and R gives 2.
    EXPECT_EQ(q.letters, "CCCCDRC");
    EXPECT_EQ(table->sHead(), (Texts { "accID", "accDesc", "accTp", "RGScode", "trDt", "Saldo", "docRef" }));
    EXPECT_EQ(table->stype(), (std::vector<std::int64_t> { 4, 4, 4, 4, 3, 2, 4 }));
    EXPECT_EQ(rowsOf(*table),
        (Texts { "8000|Omzet|P|WOmz|2019-01-05|100.0|F2019-1", "8000|Omzet|P|WOmz|2019-02-10|-250.0|F2019-2" }));
    EXPECT_TRUE(table->bRowtag);
    EXPECT_EQ(tagsOf(*table), (Texts { "1", "2" }));
}

// A flat filter of lines holds references to them: the same rows, cells and
// tags as the table of their copied cells, with or without the ledger's details.
TEST_F(FilterQueryTest, LinesAreReferencesThatReadAsTheirCopiedCells)
{
    for (const bool details : { false, true }) {
        SmartFilterChoices c = flat("Transactieregels", { "accID", "trDt", "amnt", "vatAmnt", "desc" });
        c.signedAmounts = true;
        c.ledgerDetails = details;
        addCriterion(c, "amnt", "groter dan", "20");
        auto query = buildFilterQuery(m_db, c, "FIN");
        ASSERT_TRUE(query.ok());
        ASSERT_FALSE(query->lines.empty());
        JobProgress progress;
        auto lines = runFilterQuery(m_db, *query, progress);
        // An empty lines member makes the same SQL run with copied cells. Nothing else in the
        // query changes, so any difference between the tables comes from the way cells are held.
        query->lines.clear();
        auto copied = runFilterQuery(m_db, *query, progress);
        ASSERT_TRUE(lines.ok() && copied.ok());
        EXPECT_TRUE((*lines)->holdsLines());
        EXPECT_FALSE((*copied)->holdsLines());
        // Two empty tables would also be equal; this makes sure the comparisons below have rows to
        // work on.
        EXPECT_GT((*copied)->rowcount(), 1);
        EXPECT_EQ((*lines)->sHead(), (*copied)->sHead());
        EXPECT_EQ((*lines)->stype(), (*copied)->stype());
        EXPECT_EQ(rowsOf(**lines), rowsOf(**copied));
        EXPECT_EQ(tagsOf(**lines), tagsOf(**copied));
    }
    // Other tables keep their cells.
    auto query = buildFilterQuery(m_db, flat("Grootboek", { "accID" }), "FIN");
    ASSERT_TRUE(query.ok());
    EXPECT_TRUE(query->lines.empty());
}

// Runs one criterion per case and checks the clause, the bound values and the lines found. User
// text reaches the SQL only as a parameter, so the quote in O'Brien needs no doubling.
TEST_F(FilterQueryTest, CriteriaBindEveryValueAsItIs)
{
    struct Case {
        const char* field;
        const char* op;
        const char* value;
        const char* sqlTail; // the WHERE clause
        Texts values;
        Texts tags; // the lines found
    };
    const Case cases[] = {
        { "docRef", "gelijk aan", "F2019-1|X-3|", R"( WHERE "Transactieregels"."docRef" IN (?, ?, ?))",
            { "F2019-1", "X-3", "" }, { "1", "3" } },
        { "desc", "gelijk aan", "O'Brien", R"( WHERE "Transactieregels"."desc" IN (?))", { "O'Brien" }, { "2" } },
        { "accID", "Ongelijk Aan", "8000", R"( WHERE "Transactieregels"."accID" NOT IN (?))", { "8000" },
            { "3", "4" } },
        { "desc", "bevat", "'Br", R"( WHERE "Transactieregels"."desc" LIKE ?)", { "%'Br%" }, { "2" } },
        { "docRef", "bevat niet", "F20", R"( WHERE "Transactieregels"."docRef" NOT LIKE ?)", { "%F20%" },
            { "3", "4" } },
        { "amnt", "groter dan", "75", R"( WHERE "Transactieregels"."amnt" > ?)", { "75" }, { "1", "2" } },
        { "trDt", "kleiner dan", "2019-02-10", R"( WHERE "Transactieregels"."trDt" < ?)", { "2019-02-10" }, { "1" } },
        { "ACCID", "gelijk aan", "7000", R"( WHERE "Transactieregels"."accID" IN (?))", { "7000" }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.op) + " " + c.value);
        SmartFilterChoices choices = flat("Transactieregels", { "Trnr" });
        addCriterion(choices, c.field, c.op, c.value);
        FilterQuery q;
        auto table = run(choices, "FIN", &q);
        const std::string head
            = R"(SELECT "Transactieregels"."Trnr", "Transactieregels".rowid FROM "Transactieregels")";
        EXPECT_EQ(q.sql, head + c.sqlTail);
        EXPECT_EQ(q.values, c.values);
        EXPECT_EQ(tagsOf(*table), c.tags);
    }
}

// The table and field are typed in lower case on purpose; both the SQL and the heading must come
// back in the spelling of the schema.
TEST_F(FilterQueryTest, NoCriteriaGiveNoWhere)
{
    FilterQuery q;
    auto table = run(flat("transactieregels", { "trnr" }), "FIN", &q);
    EXPECT_EQ(q.sql, R"(SELECT "Transactieregels"."Trnr", "Transactieregels".rowid FROM "Transactieregels")");
    EXPECT_TRUE(q.values.empty());
    EXPECT_EQ(table->sHead(), (Texts { "Trnr" }));
    EXPECT_EQ(table->rowcount(), 5);
}

// Walks through the combinations of family, table and options that switch signing, the ledger join
// and row tags on or off. The expected rows are spelled out so that a wrongly applied option
// changes a visible cell.
TEST_F(FilterQueryTest, OptionsByFamilyAndTable)
{
    struct Case {
        const char* name;
        SmartFilterChoices choices;
        const char* family;
        Texts head;
        std::vector<std::int64_t> types;
        Texts rows;
        bool rowTags;
    };
    // Takes the choices by value and returns the changed copy, so the cases can be written inline.
    auto with = [](SmartFilterChoices c, bool signedAmounts, bool details) {
        c.signedAmounts = signedAmounts;
        c.ledgerDetails = details;
        return c;
    };
    SmartFilterChoices overAmount = with(flat("Transactieregels", { "amnt" }), true, false);
    addCriterion(overAmount, "amnt", "groter dan", "100");
    const Case cases[] = {
        { "the criterion compares the stored amount", overAmount, "FIN", { "Saldo" }, { 2 }, { "-250.0" }, true },
        { "only vatAmnt is signed", with(flat("Transactieregels", { "amntTp", "vatAmnt" }), true, false), "FIN",
            { "amntTp", "vatSaldo" }, { 4, 2 }, { "D|21.0", "C|-52.5", "D|0.0", "C|0.0", "D|-2.1" }, true },
        { "nothing signed outside FIN", with(flat("Transactieregels", { "amnt" }), true, true), "SAL", { "amnt" },
            { 2 }, { "100.0", "250.0", "50.0", "75.0", "10.0" }, false },
        { "no join on the ledger itself", with(flat("Grootboek", { "accID", "accDesc" }), true, true), "FIN",
            { "accID", "accDesc" }, { 4, 4 }, { "8000|Omzet", "8010|Kosten" }, false },
        { "the join keeps lines with a ledger row", with(flat("Transactieregels", { "Trnr", "accID" }), false, true),
            "fin", { "Trnr", "accID", "accDesc", "accTp", "RGScode" }, { 4, 4, 4, 4, 4 },
            { "1|8000|Omzet|P|WOmz", "2|8000|Omzet|P|WOmz", "3|8010|Kosten|P|WKos" }, true },
        { "zero rows",
            [] {
                SmartFilterChoices c = flat("Transactieregels", { "trDt", "amnt" });
                // No line has an empty accID, so nothing is found. Headings and types must still
                // be complete, which means the types cannot depend on the cells read.
                addCriterion(c, "accID", "gelijk aan", "");
                return c;
            }(),
            "FIN", { "trDt", "amnt" }, { 3, 2 }, {}, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto table = run(c.choices, c.family);
        EXPECT_EQ(table->sHead(), c.head);
        EXPECT_EQ(table->stype(), c.types);
        EXPECT_EQ(rowsOf(*table), c.rows);
        EXPECT_EQ(table->bRowtag, c.rowTags);
        // An untagged table must hold no tags at all, not merely have the flag off.
        EXPECT_EQ(table->rowtagCount(), c.rowTags ? table->rowcount() : 0);
    }
}

// Table and field names cannot be bound as parameters, so they go into the SQL text. A name is
// therefore accepted only if the schema has it, and this must be settled before a query on the
// data runs.
TEST_F(FilterQueryTest, NamesOutsideTheSchemaAreRefusedBeforeAnyQuery)
{
    struct Case {
        SmartFilterChoices choices;
        const char* message;
    };
    auto criterion = [](std::string field) {
        SmartFilterChoices c = flat("Transactieregels", { "accID" });
        addCriterion(c, std::move(field), "gelijk aan", "1");
        return c;
    };
    auto pivot = [](std::string row, std::string column, std::string value) {
        SmartFilterChoices c = flat("Pivot", {});
        c.pivot = true;
        c.pivotRowField = std::move(row);
        c.pivotColumnField = std::move(column);
        c.pivotValueField = std::move(value);
        c.pivotOperation = "Som";
        return c;
    };
    SmartFilterChoices badOperator = flat("Transactieregels", { "accID" });
    addCriterion(badOperator, "accID", "lijkt op", "1");
    SmartFilterChoices pivotBadCriterion = pivot("g", "c", "v");
    addCriterion(pivotBadCriterion, "c\") OR (1=1", "gelijk aan", "x");
    // Names have to match in full: a trailing space or an added quote already makes another name.
    // sqlite_master is refused as a table too, although SQLite could read it. Empty choices get
    // their own messages, and a pivot checks its criteria as well as its own fields.
    const Case cases[] = {
        { flat("Transactieregels", { "acc ID" }),
            "Het veld \"acc ID\" bestaat niet in de tabel \"Transactieregels\"." },
        { flat("Transactieregels", { "accID\"" }),
            "Het veld \"accID\"\" bestaat niet in de tabel \"Transactieregels\"." },
        { criterion("accID'--"), "Het veld \"accID'--\" bestaat niet in de tabel \"Transactieregels\"." },
        { flat("Transactieregels; DROP TABLE Grootboek", { "accID" }),
            "De tabel \"Transactieregels; DROP TABLE Grootboek\" bestaat niet in de werkdatabase." },
        { flat("sqlite_master", { "name" }), "De tabel \"sqlite_master\" bestaat niet in de werkdatabase." },
        { flat("", { "accID" }), "Er is geen tabel gekozen." },
        { flat("Transactieregels", {}), "Er zijn geen velden gekozen." },
        { pivot("g", "c ", "v"), "Het veld \"c \" bestaat niet in de tabel \"Pivot\"." },
        { pivot("g", "c", "w"), "Het veld \"w\" bestaat niet in de tabel \"Pivot\"." },
        { badOperator, "Onbekende vergelijking \"lijkt op\" bij het veld \"accID\"." },
        { pivotBadCriterion, "Het veld \"c\") OR (1=1\" bestaat niet in de tabel \"Pivot\"." },
    };
    // Every statement run is a look-up in the schema.
    std::vector<std::string> statements;
    // SQLite calls this for each statement that starts on the connection. The lambda captures
    // nothing, as a C callback requires, and reaches the vector through the context pointer.
    sqlite3_trace_v2(
        m_db.handle(), SQLITE_TRACE_STMT,
        [](unsigned, void* context, void* statement, void*) {
            static_cast<std::vector<std::string>*>(context)->emplace_back(
                sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
            return 0;
        },
        &statements);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto query = buildFilterQuery(m_db, c.choices, "FIN");
        ASSERT_FALSE(query.ok());
        EXPECT_EQ(query.error().message, c.message);
    }
    // Tracing has to stop here because the connection outlives the local vector its callback
    // writes to.
    sqlite3_trace_v2(m_db.handle(), 0, nullptr, nullptr);
    // Without any recorded statement the loop below would pass without checking anything.
    EXPECT_FALSE(statements.empty());
    for (const std::string& sql : statements)
        EXPECT_TRUE(sql.find("sqlite_master") != std::string::npos || sql.find("table_info") != std::string::npos)
            << sql;
    auto count = m_db.scalar("SELECT count(*) FROM Grootboek");
    ASSERT_TRUE(count.ok());
    EXPECT_EQ(std::get<std::int64_t>(**count), 2);
}

// Field g exists, so building succeeds; the join is only rejected once SQLite sees the statement.
// The error carries the SQL so that the failing query can be shown with the message.
TEST_F(FilterQueryTest, RejectedQueryIsAFailureWithItsText)
{
    // The ledger join needs companyIdent and fiscalYear, which Pivot lacks.
    SmartFilterChoices c = flat("Pivot", { "g" });
    c.ledgerDetails = true;
    auto query = buildFilterQuery(m_db, c, "FIN");
    ASSERT_TRUE(query.ok());
    JobProgress progress;
    auto table = runFilterQuery(m_db, *query, progress);
    ASSERT_FALSE(table.ok());
    EXPECT_EQ(table.error().kind, ErrorKind::Database);
    EXPECT_NE(table.error().message.find("De database weigert de query: "), std::string::npos);
    EXPECT_EQ(table.error().query, query->sql);
}

// A pivot leaves the field list empty, because its columns come from the row field and from the
// values found in the column field.
SmartFilterChoices pivotOf(
    std::string table, std::string row, std::string column, std::string value, std::string operation)
{
    SmartFilterChoices c = flat(std::move(table), {});
    c.pivot = true;
    c.pivotRowField = std::move(row);
    c.pivotColumnField = std::move(column);
    c.pivotValueField = std::move(value);
    c.pivotOperation = std::move(operation);
    return c;
}

TEST_F(FilterQueryTest, PivotWorkedExampleSignedByPeriod)
{
    SmartFilterChoices c = pivotOf("Transactieregels", "accID", "periodNumber", "amnt", "Som");
    c.signedAmounts = true;
    FilterQuery q;
    auto table = run(c, "FIN", &q);
    const std::string then = R"( THEN (CASE WHEN "Transactieregels"."amntTp" IN ('D','d') THEN )"
                             R"("Transactieregels"."amnt" ELSE -"Transactieregels"."amnt" END) ELSE 0 END) AS )";
    const std::string sum = R"(, SUM(CASE WHEN "Transactieregels"."periodNumber" = ?)" + then;
    const std::string empty = R"(, SUM(CASE WHEN ("Transactieregels"."periodNumber" = ? OR )"
                              R"("Transactieregels"."periodNumber" IS NULL))"
        + then;
    EXPECT_EQ(q.sql,
        R"(SELECT "Transactieregels"."accID")" + empty + R"("LEEG")" + sum + R"("1")" + sum + R"("2")" + sum
            + R"("10" FROM "Transactieregels" GROUP BY "Transactieregels"."accID")");
    // Shorter values sort first, so "10" follows "2", where plain text order would put it before.
    // The empty text is bound for LEEG, and the extra IS NULL test is needed because an equals
    // sign never matches NULL.
    EXPECT_EQ(q.values, (Texts { "", "1", "2", "10" }));
    EXPECT_EQ(table->sHead(), (Texts { "accID", "LEEG", "1", "2", "10" }));
    EXPECT_EQ(table->stype(), (std::vector<std::int64_t> { 1, 2, 2, 2, 2 }));
    // A pivot row sums up several lines, so there is no single rowid to tag it with.
    EXPECT_FALSE(table->bRowtag);
    // The line of 2020 has no period: it counts under LEEG.
    EXPECT_EQ(rowsOf(*table), (Texts { "8000|10.0|100.0|-250.0|0", "8010|0|0|0|50.0", "9999|0|0|0|-75.0" }));
}

// Group A has no rows for the last two columns. Som and Aantal give 0 there, while the average,
// highest and lowest stay empty. Group B shows why: a 0 filled in for rows that don't match would
// turn its highest x from -5 into 0. For x in group A the values 10 and 20 give 30, 15, 20, 10 and
// a count of 2.
TEST_F(FilterQueryTest, PivotOperations)
{
    struct Case {
        const char* operation;
        std::int64_t type;
        Texts rows; // columns: g, x, y, %% (LEEG), 3-B/C (3BC)
    };
    const Case cases[] = {
        { "Som", 2, { "A|30.0|4.0|0|0", "B|-12.0|-1.0|6.0|4.0" } },
        { "Gemiddeld", 2, { "A|15.0|2.0||", "B|-6.0|-1.0|6.0|4.0" } },
        { "Hoogste", 2, { "A|20.0|3.0||", "B|-5.0|-1.0|6.0|4.0" } },
        { "LAAGSTE", 2, { "A|10.0|1.0||", "B|-7.0|-1.0|6.0|4.0" } },
        { "Aantal", 5, { "A|2|2|0|0", "B|2|1|1|1" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        auto table = run(pivotOf("Pivot", "g", "c", "v", c.operation));
        // The headings differ from the stored values: 3-B/C loses its signs, and %% has nothing
        // left and reads LEEG.
        EXPECT_EQ(table->sHead(), (Texts { "g", "x", "y", "LEEG", "3BC" })); // shorter values first
        EXPECT_EQ(table->stype(), (std::vector<std::int64_t> { 1, c.type, c.type, c.type, c.type }));
        EXPECT_EQ(rowsOf(*table), c.rows);
    }
    // An unknown operation is no error, unlike an unknown comparison in a criterion. It yields no
    // value columns, which leaves just the list of groups.
    auto other = run(pivotOf("Pivot", "g", "c", "v", "Mediaan"));
    EXPECT_EQ(other->sHead(), (Texts { "g" }));
    EXPECT_EQ(rowsOf(*other), (Texts { "A", "B" }));
}

TEST_F(FilterQueryTest, PivotColumnsComeFromTheWholeTable)
{
    // The criterion leaves no row of y, yet y stays a column, with 0.
    SmartFilterChoices c = pivotOf("Pivot", "g", "c", "v", "Som");
    // The criterion must filter the rows but not the list of columns. Its own value y is bound
    // last, because the WHERE clause comes after the column expressions in the SQL.
    addCriterion(c, "c", "ongelijk aan", "y");
    FilterQuery q;
    auto table = run(c, "FIN", &q);
    EXPECT_EQ(q.values, (Texts { "x", "y", "%%", "3-B/C", "y" })); // the columns' values bind first
    EXPECT_EQ(rowsOf(*table), (Texts { "A|30.0|0|0|0", "B|-12.0|0|6.0|4.0" }));
}

TEST_F(FilterQueryTest, PivotSignsTheVatAmountWithoutAlias)
{
    // One company gives a single value column. For 2019 it adds 21 - 52.5 = -31.5, the two lines
    // without VAT adding nothing; 2020 has only the credit of 2.1. The column is headed by the
    // company, so the name vatSaldo has no place in the SQL.
    SmartFilterChoices c = pivotOf("Transactieregels", "fiscalYear", "companyIdent", "vatAmnt", "Som");
    c.signedAmounts = true;
    FilterQuery q;
    auto table = run(c, "SAL", &q); // the pivot signs whatever the family
    EXPECT_EQ(q.sql.find("vatSaldo"), std::string::npos);
    EXPECT_EQ(rowsOf(*table), (Texts { "2019|-31.5", "2020|-2.1" }));
}

// The number of columns follows the data, so it is capped: of 300 distinct values 255 are kept,
// which with the row field makes 256 columns. The result is still a success, and the notice tells
// the user that values were left out.
TEST_F(FilterQueryTest, PivotTakesTheFirst255ColumnValues)
{
    std::vector<std::string> statements { "CREATE TABLE Wide (g TEXT, c TEXT, v REAL)" };
    std::string insert = "INSERT INTO Wide VALUES ";
    for (int i = 0; i < 300; ++i)
        insert += (i ? ", ('r', '" : "('r', '") + std::to_string(i) + "', 1)";
    statements.push_back(insert);
    const std::string file = m_dir.file("wide.sqlite");
    testing::createDatabaseFile(file, statements);

    // The job gets a path instead of an open database, so the general part of the request names
    // the file and own() holds the filter choices.
    JobRequestOf<JobCode::FilterQuery> request;
    request.database = file;
    request.family = "FIN";
    request.own() = pivotOf("Wide", "g", "c", "v", "Aantal");
    JobProgress progress;
    auto output = filterQueryJob(request, request.own(), progress);
    ASSERT_TRUE(output.ok()) << output.error().message;
    ASSERT_TRUE(output->table);
    EXPECT_EQ(output->table->colcount(), 256);
    EXPECT_EQ(output->table->rowcount(), 1);
    EXPECT_EQ(output->notice,
        "De draaitabel toont alleen de eerste 255 waarden van het veld \"c\"; de overige waarden zijn weggelaten.");

    // The same request is pointed at the small table, whose four column values stay under the
    // limit. The notice must then be empty, so it may not appear on every pivot.
    request.own() = pivotOf("Pivot", "g", "c", "v", "Aantal");
    request.database = m_file;
    auto small = filterQueryJob(request, request.own(), progress);
    ASSERT_TRUE(small.ok());
    EXPECT_TRUE(small->notice.empty());
}

// Runs the job through the registry and runJobWork, where success, cancelling and failure are read
// from the progress context and not from a returned result.
TEST_F(FilterQueryTest, JobRunsBehindTheRunnerAndReportsFailures)
{
    // Registration has to come before the lookup. The matching call at the end takes the job out
    // again, so that later tests in the same process don't find it.
    registerFilterQueryJob();
    auto definition = registeredJob(JobCode::FilterQuery);
    ASSERT_TRUE(definition.has_value());

    JobRequestOf<JobCode::FilterQuery> request;
    request.database = m_file;
    request.family = "FIN";
    request.own() = flat("Transactieregels", { "accID" });
    {
        JobProgress progress;
        const JobOutput output = runJobWork(*definition, request, progress);
        EXPECT_EQ(progress.context.outcome(), JobOutcome::Done);
        EXPECT_EQ(progress.phase.load(), Finished);
        ASSERT_TRUE(output.table);
        EXPECT_EQ(output.table->rowcount(), 5);
        EXPECT_EQ(progress.context.total.load(), 5);
    }
    {
        JobProgress progress;
        // Cancelling before the work starts must count as Cancelled, not as Failed or Done, and
        // must leave no table behind.
        progress.context.requestCancel();
        const JobOutput output = runJobWork(*definition, request, progress);
        EXPECT_EQ(progress.context.outcome(), JobOutcome::Cancelled);
        EXPECT_FALSE(output.table);
    }
    struct Failure {
        std::string database;
        std::string table;
        const char* message;
    };
    const Failure failures[] = {
        { m_dir.file("missing.sqlite"), "Transactieregels", "De werkdatabase is niet gevonden." },
        { m_file, "Onbekend", "De tabel \"Onbekend\" bestaat niet in de werkdatabase." },
    };
    // Only the file and the table name change per case. The progress object is made anew each time
    // because it keeps the outcome and the reason of its run.
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.message);
        request.database = f.database;
        request.own().table = f.table;
        JobProgress progress;
        const JobOutput output = runJobWork(*definition, request, progress);
        EXPECT_EQ(progress.context.outcome(), JobOutcome::Failed);
        EXPECT_EQ(progress.context.reason().message, f.message);
        EXPECT_FALSE(output.table);
    }
    unregisterJob(JobCode::FilterQuery);
}

// Lines read from an auditfile: the last line carries no cost centre, so its
// costID is NULL; its amount counts in the column "LEEG".
TEST(FilterQueryImportTest, PivotPutsLinesWithoutAValueUnderLeeg)
{
    testing::FinancialImport import;
    const std::string file
        = import.writeInput("verkoop.xaf", testing::smallXaf32({ "8000|Omzet|P", "1300|Debiteuren|B" }, R"(
<linesCount>3</linesCount><totalDebit>200.00</totalDebit><totalCredit>0.00</totalCredit>
<journal><jrnID>V</jrnID><desc>Verkoop</desc><jrnTp>S</jrnTp>
<transaction><nr>1</nr><periodNumber>1</periodNumber><trDt>2023-01-05</trDt>
<trLine><nr>1</nr><accID>8000</accID><costID>KP1</costID><amnt>100.00</amnt><amntTp>D</amntTp></trLine>
<trLine><nr>2</nr><accID>1300</accID><costID>KP1</costID><amnt>40.00</amnt><amntTp>D</amntTp></trLine></transaction>
<transaction><nr>2</nr><periodNumber>2</periodNumber><trDt>2023-02-05</trDt>
<trLine><nr>1</nr><accID>8000</accID><amnt>60.00</amnt><amntTp>D</amntTp></trLine></transaction>
</journal>)"));
    const Status read = import.read({ file }, "30");
    ASSERT_TRUE(read.ok()) << read.error().message;
    // Confirms the starting point: the missing cost centre is stored as NULL and not as an empty
    // text. Otherwise the pivot below would not exercise the NULL case.
    ASSERT_EQ(import.rows("SELECT accID, costID, amnt FROM Transactieregels ORDER BY rowid"),
        (Texts { "8000|KP1|100.0", "1300|KP1|40.0", "8000|NULL|60.0" }));

    JobRequestOf<JobCode::FilterQuery> request;
    request.database = import.database();
    request.family = "FIN";
    // Som shows that the amount of 60 lands under LEEG. Aantal shows that the line itself is
    // counted there, which a count of the NULL costID would miss.
    for (const char* operation : { "Som", "Aantal" }) {
        SCOPED_TRACE(operation);
        request.own() = pivotOf("Transactieregels", "accID", "costID", "amnt", operation);
        JobProgress progress;
        auto output = filterQueryJob(request, request.own(), progress);
        ASSERT_TRUE(output.ok()) << output.error().message;
        EXPECT_EQ(output->table->sHead(), (Texts { "accID", "LEEG", "KP1" }));
        EXPECT_EQ(rowsOf(*output->table),
            std::string(operation) == "Som" ? (Texts { "1300|0|40.0", "8000|60.0|100.0" })
                                            : (Texts { "1300|0|1", "8000|1|1" }));
    }
}

// NULL and '' are distinct values to SQLite, but must not lead to two columns with the same
// heading. For group A they add up under LEEG: 1 + 2 = 3. Group B has only a NULL row, so its x is
// 0.
TEST_F(FilterQueryTest, PivotGivesNullAndTheEmptyTextOneColumn)
{
    std::vector<std::string> statements { "CREATE TABLE Mixed (g TEXT, c TEXT, v REAL)",
        "INSERT INTO Mixed VALUES ('A', NULL, 1), ('A', '', 2), ('A', 'x', 4), ('B', NULL, 8)" };
    const std::string file = m_dir.file("mixed.sqlite");
    testing::createDatabaseFile(file, statements);
    JobRequestOf<JobCode::FilterQuery> request;
    request.database = file;
    request.family = "FIN";
    request.own() = pivotOf("Mixed", "g", "c", "v", "Som");
    JobProgress progress;
    auto output = filterQueryJob(request, request.own(), progress);
    ASSERT_TRUE(output.ok()) << output.error().message;
    EXPECT_EQ(output->table->sHead(), (Texts { "g", "LEEG", "x" }));
    EXPECT_EQ(rowsOf(*output->table), (Texts { "A|3.0|4.0", "B|8.0|0" }));
}

// The total is known once the query has returned, before the first row is
// read into the table: a function of the query sees it while the rows come.
TEST_F(FilterQueryTest, TotalIsSetWhenTheQueryHasReturned)
{
    // Shared between the test and the SQL function. SQLite keeps only its address, so it has to
    // live as long as the query runs.
    struct Seen {
        JobProgress* progress = nullptr;
        std::vector<std::int64_t> totals; // while working, per row read
    } seen;
    JobProgress progress;
    seen.progress = &progress;
    // Without captures the lambda converts to the C function pointer SQLite expects; its state
    // comes in through sqlite3_user_data. Calls outside the Working phase are not recorded.
    const auto look = [](sqlite3_context* context, int, sqlite3_value**) {
        auto* s = static_cast<Seen*>(sqlite3_user_data(context));
        if (s->progress->phase.load() == Working)
            s->totals.push_back(s->progress->context.total.load());
        sqlite3_result_int(context, 1);
    };
    // The function is not registered as deterministic, so SQLite may not evaluate it once and
    // reuse the value; it is called again for each row.
    ASSERT_EQ(sqlite3_create_function_v2(m_db.handle(), "seen", 0, SQLITE_UTF8, &seen, look, nullptr, nullptr, nullptr),
        SQLITE_OK);
    // Written by hand instead of built, since seen() is no field of the schema. Columns and
    // letters must each have one entry per result column.
    FilterQuery q;
    q.sql = "SELECT Trnr, seen() FROM Transactieregels";
    q.columns = { "Trnr", "seen" };
    q.letters = "CI";
    auto table = runFilterQuery(m_db, q, progress);
    ASSERT_TRUE(table.ok()) << table.error().message;
    EXPECT_EQ((*table)->rowcount(), 5);
    // The first row is read before the working phase; the other four see the total.
    EXPECT_EQ(seen.totals, (std::vector<std::int64_t> { 5, 5, 5, 5 }));
    EXPECT_EQ(progress.context.total.load(), 5);
    EXPECT_EQ(progress.context.current.load(), 5);
}

// The three-way product has 3000 x 3000 x 3000 = 27 billion combinations and count(*) returns a
// row only at the end. A check between rows would thus come far too late, and the cancel has to
// break into the running SQLite call.
TEST_F(FilterQueryTest, CancelStopsALongQuery)
{
    // A query that runs for a long time without returning a row until interrupted.
    std::vector<std::string> statements { "CREATE TABLE Big (n INTEGER)",
        "WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < 3000) "
        "INSERT INTO Big SELECT n FROM s" };
    const std::string file = m_dir.file("big.sqlite");
    testing::createDatabaseFile(file, statements);
    auto db = sqlite::Database::openReadOnly(file);
    ASSERT_TRUE(db.ok());
    FilterQuery q;
    q.sql = "SELECT count(*) FROM Big a, Big b, Big c";
    q.columns = { "n" };
    q.letters = "I";
    JobProgress progress;
    // Connects a cancel request to SQLite's own interrupt, which may be called from another thread
    // while the query is running.
    progress.context.setInterrupter([&] { db->interrupt(); });
    std::thread canceller([&] {
        // The delay gives the query time to get under way, so that the cancel arrives during the
        // run and not before it.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        progress.context.requestCancel();
    });
    auto table = runFilterQuery(*db, q, progress);
    // Joining comes before the assertions, since a failed ASSERT returns at once and destroying a
    // thread that is still joinable ends the process. It also comes before the interrupter is
    // cleared, so the canceller is finished with it.
    canceller.join();
    progress.context.clearInterrupter();
    ASSERT_FALSE(table.ok());
    // The interruption must surface as Cancelled, although SQLite itself reports it as an error of
    // the statement.
    EXPECT_EQ(table.error().kind, ErrorKind::Cancelled);
}

} // namespace
} // namespace tallyrin::jobs
