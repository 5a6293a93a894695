/*
 * Puts the analysis engine through its text helpers, its error results, cancelling, the shaping of
 * a table and the index a drill-down leaves behind. The fixture tests take an engine, set fields
 * such as fDatabase or accID before the call, and then read the error or the table of the result.
 * Two tests open the connection themselves and hand execute() their own SQL. The last one listens
 * to SQLite through StatementLog while an analysis runs, then has the collected statements
 * explained on another connection.
 */
#include "ledger_fixture.h"
#include "support/writable_database.h"

#include <sqlite3.h>

#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace tallyrin::testing {
namespace {

TEST(AnalysisEngineText, RepeatAndEscape)
{
    struct Case {
        std::string text;
        std::int64_t count;
        std::string expected;
    };
    // A count of zero or below gives an empty text, not an error. "é" takes more than one byte in
    // UTF-8, so its case shows that the whole text is repeated and not a single char.
    const std::vector<Case> cases {
        { "0", 0, "" },
        { "0", -3, "" },
        { "ab", 1, "ab" },
        { "ab", 3, "ababab" },
        { "", 5, "" },
        { " ", 5, "     " },
        { "0", 7, "0000000" },
        { "é", 3, "ééé" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ADFanalyse::Repeat(c.text, c.count), c.expected) << c.text << " x " << c.count;
    // A quote is doubled, which is how an SQL text literal holds one; text without a quote comes
    // back unchanged.
    EXPECT_EQ(ADFanalyse::escapeSQLdata("O'Neil"), "O''Neil");
    EXPECT_EQ(ADFanalyse::escapeSQLdata("Jansen"), "Jansen");
}

TEST_F(LedgerFixture, FailedConnectionOrQueryIsAnErrorNamingWhatFailed)
{
    auto missing = engine();
    missing->fDatabase = dir.path() / "absent.sqlite";
    auto result = missing->DSanalyse(1);
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().message.find("absent.sqlite"), std::string::npos) << result.error().message;
    // SQLite's default open mode creates an absent file, which would hide a wrong path behind an
    // empty database.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "absent.sqlite")); // never created

    // Another family's tables: the query fails and says so.
    const auto payroll = dir.path() / "payroll.sqlite";
    ASSERT_TRUE(database::createWorkingDatabase(payroll, database::payrollTables()).ok());
    auto wrongFamily = engine();
    wrongFamily->fDatabase = payroll;
    auto failed = wrongFamily->DSanalyse(1);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().kind, ErrorKind::Database);
    EXPECT_NE(failed.error().message.find("no such table"), std::string::npos) << failed.error().message;
    EXPECT_FALSE(failed.error().query.empty());
    // The rows shown to the user start with the title passed in, not with a method name or number;
    // at least two more rows follow it.
    const auto rows = analysisErrorRows(failed.error(), "Proefsaldi balans");
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0], "Analyse mislukt: Proefsaldi balans");
}

TEST_F(LedgerFixture, UnknownTypeIsAnErrorNamingItsNumber)
{
    const std::vector<std::pair<const char*, std::function<AnalysisResult(ADFanalyse&)>>> entries {
        { "DSanalyse", [](ADFanalyse& e) { return e.DSanalyse(99); } },
        { "DSbasics", [](ADFanalyse& e) { return e.DSbasics(99); } },
        { "DSanalyseXAA", [](ADFanalyse& e) { return e.DSanalyseXAA(99); } },
        { "DSanalyseXAR", [](ADFanalyse& e) { return e.DSanalyseXAR(99); } },
        { "DSanalyseXAS", [](ADFanalyse& e) { return e.DSanalyseXAS(99); } },
        { "DSanalyseMapping", [](ADFanalyse& e) { return e.DSanalyseMapping(99); } },
    };
    for (const auto& [name, run] : entries) {
        auto result = run(*engine());
        ASSERT_FALSE(result.ok()) << name;
        EXPECT_EQ(result.error().message, "Onbekende analyse: voor soort 99 is geen query") << name;
    }
}

TEST_F(LedgerFixture, CancelStopsTheRunningStatement)
{
    // A statement that runs for a long time unless interrupted.
    auto e = engine();
    auto db = e->connect();
    ASSERT_TRUE(db.ok());
    AnalysisQuery endless;
    // The recursion has no end condition, so COUNT(*) never delivers its row and the cancel has to
    // end the statement.
    endless.sql = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT COUNT(*) FROM n";
    // The pause gives execute() below time to start. A cancel that came earlier would not show
    // that a running statement is interrupted.
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        e->cancel();
    });
    auto result = e->execute(*db, endless);
    // Joined before the first ASSERT: a failing ASSERT returns from the test, and destroying a
    // thread that is still joinable ends the whole process.
    canceller.join();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, ErrorKind::Cancelled);
    // A cancelled request runs nothing more.
    auto again = e->DSanalyse(1);
    // The cancel stays with this engine: the thread is gone by now, so nothing has cancelled a
    // second time.
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().kind, ErrorKind::Cancelled);
}

TEST_F(LedgerFixture, RowTagAndLettersShapeTheTable)
{
    auto e = engine();
    auto db = e->connect();
    ASSERT_TRUE(db.ok());
    AnalysisQuery q;
    q.sql = "SELECT rowid, accID, amnt, NULL AS leeg, trDt FROM Transactieregels WHERE rowid <= 2 ORDER BY rowid";
    q.letters = "cR"; // shorter than the columns: the rest is text; case ignored
    // Takes rowid out of the table and makes it the tag of the row. Five selected columns leave
    // four headings, and the letters start counting at accID: "c" for accID, "R" for amnt, text
    // for the other two.
    q.rowTag = true;
    auto table = e->execute(*db, q);
    ASSERT_TRUE(table.ok());
    EXPECT_EQ((*table)->sHead(), (std::vector<std::string> { "accID", "amnt", "leeg", "trDt" }));
    EXPECT_EQ(typeLetters(**table), "CRSS");
    EXPECT_TRUE((*table)->bRowtag);
    EXPECT_EQ(tagsOf(**table), (std::vector<std::string> { "1", "2" }));
    // A whole amount keeps its ".0" as text, and NULL becomes an empty cell.
    EXPECT_EQ(rowsOf(**table), (Rows { { "1000", "100.0", "", "2023-01-02" }, { "8000", "100.0", "", "2023-01-02" } }));
}

// Every statement that connections opened while it lives start, as written.
class StatementLog {
public:
    StatementLog()
    {
        // Set before the hook is registered, so that a connection opened from then on finds a log.
        // There is one slot, so two logs must not live at the same time.
        current() = this;
        // SQLite calls install for connections opened after this; those already open are not
        // traced. The cast is needed because the parameter type hides the real arguments of an
        // extension entry point.
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&install));
    }
    ~StatementLog()
    {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&install));
        // Cancelling the hook does not end the trace on connections that are still open; with the
        // slot empty, their callbacks drop the text.
        current() = nullptr;
    }
    StatementLog(const StatementLog&) = delete;
    StatementLog& operator=(const StatementLog&) = delete;

    std::vector<std::string> statements;

private:
    // The callbacks are static and get no pointer to the log, so they reach it through this shared
    // slot.
    static StatementLog*& current()
    {
        static StatementLog* log = nullptr;
        return log;
    }
    static int install(sqlite3* db, const char**, const sqlite3_api_routines*)
    {
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &trace, nullptr);
        return SQLITE_OK;
    }
    // For a statement event the last argument is the SQL text with its placeholders unfilled.
    static int trace(unsigned, void*, void*, void* sql)
    {
        if (current())
            current()->statements.emplace_back(static_cast<const char*>(sql));
        return 0;
    }
};

TEST_F(LedgerFixture, DrillDownIndexIsMadeOnFirstUse)
{
    auto e = engine();
    e->accID = "1000";
    ASSERT_TRUE(e->DSanalyse(5).ok());
    auto db = tallyrin::testing::openWritable(path.string());
    ASSERT_TRUE(db.ok());
    auto found = db->scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = ?",
        { std::string("Transactieregels_accID") });
    ASSERT_TRUE(found.ok());
    EXPECT_EQ(std::get<std::int64_t>(**found), 1);

    // The trial balance still reads every line once: the statements it runs
    // over the lines scan the table without the index.
    std::vector<std::string> lineStatements;
    {
        // The log lives in its own block, so the EXPLAIN statements below are not collected.
        StatementLog log;
        ASSERT_TRUE(engine()->DSanalyse(1).ok());
        for (const std::string& sql : log.statements)
            if (sql.find("FROM Transactieregels") != std::string::npos)
                lineStatements.push_back(sql);
    }
    // Without this check an empty list would let the loop pass with nothing tested.
    ASSERT_FALSE(lineStatements.empty());
    for (const std::string& sql : lineStatements) {
        // The index made above exists on this database, so the planner could have chosen it.
        // Column 3, counted from 0, holds the description of a plan step.
        auto plan = db->prepare("EXPLAIN QUERY PLAN " + sql);
        ASSERT_TRUE(plan.ok()) << sql;
        std::string steps;
        while (plan->step())
            steps += plan->text(3) + ";";
        EXPECT_NE(steps.find("SCAN Transactieregels"), std::string::npos) << sql << ": " << steps;
        EXPECT_EQ(steps.find("USING INDEX"), std::string::npos) << sql << ": " << steps;
    }
}

} // namespace
} // namespace tallyrin::testing
