/*
 * Tests the jobs that rewrite the transaction lines: filling in missing relation and VAT codes,
 * deriving period numbers from dates, and removing accounts whose amounts are all zero. Risk rows
 * refer to lines by row id, so the tests check that the remaining lines keep their ids and that
 * risk rows go only with their line. A job must also drop the result cache DatasetCacheJSON, whose
 * contents no longer fit the changed lines. A job that fails has to leave the file as it was,
 * except when only the compaction fails: that step comes after the commit, so the changes stay.
 */
#include "database/fill_in_jobs.h"

#include "core/job_context.h"
#include "maintenance_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tallyrin;
using namespace tallyrin::database;
using namespace tallyrin::testing;

namespace {

// One line: company, year, journal, transaction, docRef, relation code, VAT code, VAT percentage.
std::string line(const std::string& values)
{
    // The text goes into the statement as it is, so it must hold eight SQL literals in this column
    // order, with quotes around strings. The amounts are the same on every line, which lets a test
    // see at once whether a job touched them.
    return "INSERT INTO Transactieregels (companyIdent, fiscalYear, jrnID, Trnr, docRef, custSupID, vatID, vatPerc, "
           "amnt, vatAmnt, vatAmntTp) VALUES ("
        + values + ", 100, 21, 'D')";
}

// Lines whose row ids have gaps, as after earlier deletes, and a risk row on one of them.
std::vector<std::string> linesWithGaps(const std::vector<std::string>& lines)
{
    // These two rows take ids 1 and 2, so the first real line gets id 3.
    std::vector<std::string> out { "INSERT INTO Transactieregels (Trnr) VALUES ('gap1')",
        "INSERT INTO Transactieregels (Trnr) VALUES ('gap2')" };
    for (const std::string& l : lines)
        out.push_back(line(l));
    // Done last: deleting them before the other lines are in would empty the table, and SQLite
    // could then hand out id 1 again.
    out.push_back("DELETE FROM Transactieregels WHERE Trnr LIKE 'gap%'");
    return out;
}

// The order matters: the expected lists below follow it line by line, and the line at index n gets
// row id n + 3.
const std::vector<std::string> kLines {
    // A transaction with K1, NULL and '' on its lines.
    "'A', '2023', 'M', '1', 'd1', 'K1', 'V21', 21",
    "'A', '2023', 'M', '1', 'd1', NULL, NULL, 0",
    "'A', '2023', 'M', '1', 'd2', '', '', NULL",
    // Two codes: no change.
    "'A', '2023', 'M', '2', 'd1', 'K1', 'V21', 21",
    "'A', '2023', 'M', '2', 'd2', 'K2', 'V9', 9",
    "'A', '2023', 'M', '2', 'd2', NULL, NULL, NULL",
    // k1 and K1 are two codes.
    "'A', '2023', 'M', '3', NULL, 'k1', 'v21', 21",
    "'A', '2023', 'M', '3', NULL, 'K1', 'V21', 21",
    "'A', '2023', 'M', '3', NULL, NULL, NULL, NULL",
    // Journal 7 / entry 12 and journal 71 / entry 2 are separate.
    "'A', '2023', '7', '12', NULL, 'K7', 'V0', 0",
    "'A', '2023', '71', '2', NULL, NULL, NULL, NULL",
    // A blank counts as a code; other company and year are other transactions.
    "'B', '2024', 'M', '1', NULL, ' ', ' ', 5",
    "'B', '2024', 'M', '1', NULL, NULL, NULL, NULL",
    "'A', '2024', 'M', '1', NULL, NULL, NULL, NULL",
    // NULL keys group with NULL keys.
    "NULL, NULL, 'M', '9', NULL, 'K9', 'V9', 9",
    "NULL, NULL, 'M', '9', NULL, NULL, NULL, NULL",
};

// Shows both codes and the percentage for either job, so a relation run that changed VAT data, or
// the reverse, would fail as well.
const std::string kResult
    = "SELECT companyIdent, jrnID, Trnr, docRef, custSupID, vatID, vatPerc FROM Transactieregels ORDER BY rowid";

struct FillCase {
    std::string name;
    std::function<Status(const FillInRequest&, JobContext&)> job;
    // For relation codes "1" takes a whole transaction as one group, and "2" splits it further by
    // docRef.
    std::string mode;
    std::vector<std::string> expected;
};

TEST(FillIn, RelationAndVatCodesPerTransaction)
{
    // A group is filled only when it holds exactly one distinct code; NULL and an empty string
    // count as missing. Transaction 1 gets K1 on all three lines in mode "1", but in mode "2" its
    // d2 line is a group without a code and stays empty. Transaction 2 has K1 and K2, so mode "1"
    // leaves it alone, while in mode "2" its d2 group has only K2 and is filled. The VAT job takes
    // the percentage along with the code: the line with NULL and 0 becomes V21 and 21.
    const std::vector<FillCase> cases {
        { "relation codes per transaction", FunctieRelatiesUitvullen, "1",
            { "A|M|1|d1|K1|V21|21.0", "A|M|1|d1|K1|<null>|0.0", "A|M|1|d2|K1||<null>", "A|M|2|d1|K1|V21|21.0",
                "A|M|2|d2|K2|V9|9.0", "A|M|2|d2|<null>|<null>|<null>", "A|M|3|<null>|k1|v21|21.0",
                "A|M|3|<null>|K1|V21|21.0", "A|M|3|<null>|<null>|<null>|<null>", "A|7|12|<null>|K7|V0|0.0",
                "A|71|2|<null>|<null>|<null>|<null>", "B|M|1|<null>| | |5.0", "B|M|1|<null>| |<null>|<null>",
                "A|M|1|<null>|<null>|<null>|<null>", "<null>|M|9|<null>|K9|V9|9.0",
                "<null>|M|9|<null>|K9|<null>|<null>" } },
        { "relation codes per transaction and document", FunctieRelatiesUitvullen, "2",
            { "A|M|1|d1|K1|V21|21.0", "A|M|1|d1|K1|<null>|0.0", "A|M|1|d2|||<null>", "A|M|2|d1|K1|V21|21.0",
                "A|M|2|d2|K2|V9|9.0", "A|M|2|d2|K2|<null>|<null>", "A|M|3|<null>|k1|v21|21.0",
                "A|M|3|<null>|K1|V21|21.0", "A|M|3|<null>|<null>|<null>|<null>", "A|7|12|<null>|K7|V0|0.0",
                "A|71|2|<null>|<null>|<null>|<null>", "B|M|1|<null>| | |5.0", "B|M|1|<null>| |<null>|<null>",
                "A|M|1|<null>|<null>|<null>|<null>", "<null>|M|9|<null>|K9|V9|9.0",
                "<null>|M|9|<null>|K9|<null>|<null>" } },
        { "VAT codes with their percentage", FunctieBTWUitvullen, "1",
            { "A|M|1|d1|K1|V21|21.0", "A|M|1|d1|<null>|V21|21.0", "A|M|1|d2||V21|21.0", "A|M|2|d1|K1|V21|21.0",
                "A|M|2|d2|K2|V9|9.0", "A|M|2|d2|<null>|<null>|<null>", "A|M|3|<null>|k1|v21|21.0",
                "A|M|3|<null>|K1|V21|21.0", "A|M|3|<null>|<null>|<null>|<null>", "A|7|12|<null>|K7|V0|0.0",
                "A|71|2|<null>|<null>|<null>|<null>", "B|M|1|<null>| | |5.0", "B|M|1|<null>|<null>| |5.0",
                "A|M|1|<null>|<null>|<null>|<null>", "<null>|M|9|<null>|K9|V9|9.0",
                "<null>|M|9|<null>|<null>|V9|9.0" } },
    };
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto file = dir.path() / "data.sqlite";
        makeFinancial(file, linesWithGaps(kLines));
        // Row id 7 is the fifth line of kLines: transaction 2, document d2. Had the job renumbered
        // the lines, this risk row would point to another one.
        run(file,
            { "INSERT INTO RisicoclassificatieTR (trRowID, amnt) VALUES (7, 100)",
                "CREATE TABLE DatasetCacheJSON (cacheName TEXT PRIMARY KEY, jsonData TEXT)" });
        const auto riskLine = rows(file,
            "SELECT t.Trnr, t.docRef FROM RisicoclassificatieTR r "
            "JOIN Transactieregels t ON t.rowid = r.trRowID");
        const auto rowids = rows(file, "SELECT rowid FROM Transactieregels ORDER BY rowid");
        JobContext job;
        // The last field turns compaction off, so this checks the job's own work only.
        Status s = c.job({ file, c.mode, false }, job);
        ASSERT_TRUE(s.ok()) << s.error().message;
        EXPECT_EQ(rows(file, kResult), c.expected);
        EXPECT_EQ(rows(file, "SELECT rowid FROM Transactieregels ORDER BY rowid"), rowids);
        EXPECT_EQ(rows(file,
                      "SELECT t.Trnr, t.docRef FROM RisicoclassificatieTR r "
                      "JOIN Transactieregels t ON t.rowid = r.trRowID"),
            riskLine);
        // One distinct pair over all lines means that no VAT amount or its side was changed, not
        // even where the VAT code was filled in.
        EXPECT_EQ(rows(file, "SELECT DISTINCT vatAmnt, vatAmntTp FROM Transactieregels WHERE amnt = 100"),
            std::vector<std::string> { "21.0|D" });
        // The progress has to end exactly at the total the job announced.
        EXPECT_EQ(job.current.load(), job.total.load());
        // The result cache went in the job's own transaction.
        EXPECT_EQ(rows(file, "SELECT count(*) FROM sqlite_master WHERE name = 'DatasetCacheJSON'"),
            std::vector<std::string> { "0" });
    }
}

TEST(FillIn, EmptyTableAndCompression)
{
    TempDir dir;
    const auto file = dir.path() / "data.sqlite";
    makeFinancial(file);
    JobContext job;
    // No lines is a normal case, not an error, also with compaction asked for.
    ASSERT_TRUE(FunctieRelatiesUitvullen({ file, "1", true }, job).ok());
    EXPECT_EQ(job.total.load(), 0);
    EXPECT_EQ(rows(file, "SELECT count(*) FROM Transactieregels"), std::vector<std::string> { "0" });
}

TEST(PeriodRenumbering, DatesAndCodes)
{
    struct Case {
        std::string code;
        std::vector<std::string>
            expected; // per line: effDate 2023-01-01, 2023-01-02, 2024-12-31, 2023-03-15, NULL, '', garbage
    };
    // E codes read effDate and T codes trDt; W gives year and week, M year and month, in upper or
    // lower case. Weeks start on Monday and the days before the first Monday are week 00, so
    // Sunday 2023-01-01 gives 202300 and the next day 202301. A date that is missing or cannot be
    // read gives 00. An empty code only turns a NULL period into 00 and leaves the rest. The T
    // rows are all alike because trDt is 2022-01-01 on every line.
    const std::vector<Case> cases {
        { "EW", { "202300", "202301", "202453", "202311", "00", "00", "00" } },
        { "em", { "202301", "202301", "202412", "202303", "00", "00", "00" } },
        { "TM", { "202201", "202201", "202201", "202201", "202201", "202201", "202201" } },
        { "tw", { "202200", "202200", "202200", "202200", "202200", "202200", "202200" } },
        { "", { "P1", "P1", "P1", "P1", "00", "", "P1" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        TempDir dir;
        const auto file = dir.path() / "data.sqlite";
        makeFinancial(file);
        for (const char* date :
            { "'2023-01-01'", "'2023-01-02'", "'2024-12-31'", "'2023-03-15'", "NULL", "''", "'garbage'" }) {
            // The old period follows the date, so that the empty code meets a NULL, an empty and a
            // filled period. The comparison goes through std::string because comparing the bare
            // pointers would compare addresses, not text.
            const std::string period = std::string(date) == "NULL" ? "NULL" : std::string(date) == "''" ? "''" : "'P1'";
            run(file,
                { "INSERT INTO Transactieregels (effDate, trDt, periodNumber) VALUES (" + std::string(date)
                    + ", '2022-01-01', " + period + ")" });
        }
        run(file, { "CREATE TABLE DatasetCacheJSON (cacheName TEXT PRIMARY KEY, jsonData TEXT)" });
        JobContext job;
        // A line with an unreadable date does not make the job fail.
        ASSERT_TRUE(FunctiePERIODENupdate({ file, c.code }, job).ok());
        EXPECT_EQ(rows(file, "SELECT periodNumber FROM Transactieregels ORDER BY rowid"), c.expected);
        EXPECT_EQ(rows(file, "SELECT count(*) FROM sqlite_master WHERE name = 'DatasetCacheJSON'"),
            std::vector<std::string> { "0" });
    }
}

TEST(ZeroAccounts, RemovedPerCompanyAndYear)
{
    // Only account 1000 of A/2023 qualifies. Account 3000 has no lines at all and stays, which
    // shows that having no lines is not taken for having zero amounts.
    const std::vector<std::string> fixture {
        "INSERT INTO Grootboek (accID, companyIdent, fiscalYear) VALUES ('1000', 'A', '2023'), ('1000', 'A', '2024'), "
        "('1000', 'B', '2023'), ('2000', 'A', '2023'), ('3000', 'A', '2023'), ('4000', 'A', '2023')",
        // 1000: zero lines in A/2023 (opening balance and memorial), not in A/2024 or B/2023.
        "INSERT INTO Transactieregels (accID, companyIdent, fiscalYear, jrnID, amnt, amntTp) VALUES "
        "('1000', 'A', '2023', '*BB*', 0, 'D'), ('1000', 'A', '2023', 'M', 0, 'C'), "
        "('1000', 'A', '2024', 'M', 5, 'D'), ('1000', 'B', '2023', 'M', 5, 'D'), "
        // 2000: debit and credit cancel out, which is no zero sum.
        "('2000', 'A', '2023', 'M', 100, 'D'), ('2000', 'A', '2023', 'M', 100, 'C'), "
        // 4000: only empty amounts.
        "('4000', 'A', '2023', 'M', NULL, 'D')",
    };
    struct Case {
        bool openingOnly;
        std::vector<std::string> accounts;
        std::vector<std::string> lines;
    };
    // Both cases remove account 1000 of A/2023 from Grootboek. They differ in its lines: false
    // deletes both, true only the one in journal *BB*, so the M line is still there in the second
    // list.
    const std::vector<Case> cases {
        { false, { "1000|A|2024", "1000|B|2023", "2000|A|2023", "3000|A|2023", "4000|A|2023" },
            { "1000|A|2024|M", "1000|B|2023|M", "2000|A|2023|M", "2000|A|2023|M", "4000|A|2023|M" } },
        { true, { "1000|A|2024", "1000|B|2023", "2000|A|2023", "3000|A|2023", "4000|A|2023" },
            { "1000|A|2023|M", "1000|A|2024|M", "1000|B|2023|M", "2000|A|2023|M", "2000|A|2023|M", "4000|A|2023|M" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.openingOnly);
        TempDir dir;
        const auto file = dir.path() / "data.sqlite";
        makeFinancial(file, fixture);
        // A risk row on every line, and a result cache.
        run(file,
            { "INSERT INTO RisicoclassificatieTR (trRowID, amnt) SELECT rowid, amnt FROM Transactieregels",
                "CREATE TABLE DatasetCacheJSON (cacheName TEXT PRIMARY KEY, jsonData TEXT)" });
        // This job takes no JobContext, so it has no progress to check and cannot be cancelled.
        Status s = FunctieDELETEaccID(file, c.openingOnly);
        ASSERT_TRUE(s.ok()) << s.error().message;
        // Sorted by key, because only the set of accounts matters here; the lines below are read
        // by row id to show that their order is kept.
        EXPECT_EQ(rows(file, "SELECT accID, companyIdent, fiscalYear FROM Grootboek ORDER BY 1, 2, 3"), c.accounts);
        EXPECT_EQ(
            rows(file, "SELECT accID, companyIdent, fiscalYear, jrnID FROM Transactieregels ORDER BY rowid"), c.lines);
        // The risk rows of the deleted lines went with them; the others stay.
        EXPECT_EQ(rows(file, "SELECT trRowID FROM RisicoclassificatieTR ORDER BY trRowID"),
            rows(file, "SELECT rowid FROM Transactieregels ORDER BY rowid"));
        EXPECT_EQ(rows(file, "SELECT count(*) FROM sqlite_master WHERE name = 'DatasetCacheJSON'"),
            std::vector<std::string> { "0" });
    }
}

// A compaction that fails after the commit (a cancel or a full disk while
// compacting) leaves the rewritten lines with their row ids, as a run whose
// compaction succeeds leaves them; only that failure is reported. The period
// renumbering does not compact.
TEST(FillIn, FailedCompactionKeepsTheCommittedWork)
{
    struct Job {
        std::string name;
        std::function<Status(const std::filesystem::path&, JobContext&, bool compress)> run;
        // False for the period job, which is given no compress flag and must never reach the
        // fault.
        bool compacts;
    };
    const std::vector<Job> jobs {
        { "50",
            [](const auto& f, JobContext& j, bool c) {
                return FunctieRelatiesUitvullen({ f, "1", c }, j);
            },
            true },
        { "51",
            [](const auto& f, JobContext& j, bool c) {
                return FunctieBTWUitvullen({ f, "2", c }, j);
            },
            true },
        { "52",
            [](const auto& f, JobContext& j, bool) {
                return FunctiePERIODENupdate({ f, "TW" }, j);
            },
            false },
    };
    for (const Job& job : jobs) {
        SCOPED_TRACE(job.name);
        TempDir dir;
        // Both files are built by the same statements. The clean one is run without a fault and
        // then serves as the expected result for the other.
        const auto clean = dir.path() / "clean.sqlite";
        const auto faulted = dir.path() / "data.sqlite";
        makeFinancial(clean, linesWithGaps(kLines));
        makeFinancial(faulted, linesWithGaps(kLines));
        const std::string before = snapshot(clean);
        JobContext plain;
        ASSERT_TRUE(job.run(clean, plain, true).ok());
        // Without a change here the comparison at the end would also pass for a job that did
        // nothing.
        ASSERT_NE(snapshot(clean), before);

        // Set only after the clean run, which has to compact undisturbed.
        auto fault = ConnectionFault::duringCompaction();
        JobContext context;
        Status s = job.run(faulted, context, true);
        // Tells a job that ran into the fault from one that has no compaction step to disturb.
        EXPECT_EQ(fault->fired(), job.compacts);
        if (job.compacts) {
            ASSERT_FALSE(s.ok());
            // The Status is a failure although the work is stored, so a caller needs this check to
            // tell the two kinds of failure apart.
            EXPECT_TRUE(onlyCompactionFailed(s)) << s.error().message;
            // The Dutch reason first, SQLite's own text after it.
            const std::string notice = compactionNotice(s.error());
            // Searching backwards from position 0 can only match at the very start, so this tests
            // how the notice begins.
            EXPECT_EQ(notice.rfind("De wijzigingen zijn opgeslagen, maar de database kon niet worden gecomprimeerd: "
                                   "de bewerking is onderbroken (SQLite: ",
                          0),
                0u)
                << notice;
            EXPECT_NE(notice.find("interrupted"), std::string::npos);
        } else {
            EXPECT_TRUE(s.ok());
        }
        // Holds for all three jobs: with or without a failed compaction the data ends up the same.
        EXPECT_EQ(snapshot(faulted), snapshot(clean));
    }
}

// Every job stopped at many points (virtual machine steps), by a trigger on a
// chosen line, by a read-only connection or by a cancel leaves the file as it was.
TEST(FillIn, InterruptedAnywhereLeavesTheFileAsItWas)
{
    struct Job {
        std::string name;
        std::function<Status(const std::filesystem::path&, JobContext&)> run;
    };
    // Compaction is off where a job has that flag. A failure then falls before the commit, and the
    // file must be unchanged.
    const std::vector<Job> jobs {
        { "50",
            [](const auto& f, JobContext& j) {
                return FunctieRelatiesUitvullen({ f, "1", false }, j);
            } },
        { "50 per document",
            [](const auto& f, JobContext& j) {
                return FunctieRelatiesUitvullen({ f, "2", false }, j);
            } },
        { "51",
            [](const auto& f, JobContext& j) {
                return FunctieBTWUitvullen({ f, "1", false }, j);
            } },
        { "52",
            [](const auto& f, JobContext& j) {
                return FunctiePERIODENupdate({ f, "EM" }, j);
            } },
        { "zero accounts", [](const auto& f, JobContext&) { return FunctieDELETEaccID(f, false); } },
    };
    for (const Job& job : jobs) {
        SCOPED_TRACE(job.name);
        TempDir dir;
        const auto file = dir.path() / "data.sqlite";
        // The lines of transaction 3 are then given amount 0, account 9999 and a date, so the zero
        // accounts job has lines to delete. The other jobs already find lines to change in kLines.
        makeFinancial(file, linesWithGaps(kLines));
        run(file,
            { "UPDATE Transactieregels SET amnt = 0, accID = '9999', effDate = '2023-05-05' WHERE Trnr = '3'",
                "INSERT INTO Grootboek (accID) VALUES (NULL)",
                "INSERT INTO RisicoclassificatieTR (trRowID, amnt) SELECT rowid, amnt FROM Transactieregels",
                "CREATE TABLE DatasetCacheJSON (cacheName TEXT PRIMARY KEY, jsonData TEXT)" });
        const std::string before = snapshot(file);
        int failures = 0;
        for (int steps = 0;; steps += 53) {
            // Stops the run after 0, 53, 106 and so on steps, so that successive passes break off
            // at later points of the same job.
            auto fault = ConnectionFault::afterSteps(steps);
            JobContext context;
            Status s = job.run(file, context);
            // The only normal way out of the loop: the job completed before its limit. The file is
            // now changed, so it is not compared any more.
            if (s.ok())
                break;
            ++failures;
            ASSERT_EQ(snapshot(file), before) << "after " << steps << " steps";
        }
        // The runs stopped at 0, 53, 106 and 159 steps must at least have failed, so that the
        // stops fall inside the work and not only at its start.
        EXPECT_GT(failures, 3);

        TempDir other;
        // A new file is needed because the last run of the loop completed and changed the first
        // one.
        const auto fresh = other.path() / "data.sqlite";
        makeFinancial(fresh, linesWithGaps(kLines));
        // Two triggers, because the jobs differ in what they do: the four that update lines all
        // touch transaction 1, and the zero accounts job deletes the lines of transaction 3.
        run(fresh,
            { "UPDATE Transactieregels SET amnt = 0, accID = '9999', effDate = '2023-05-05' WHERE Trnr = '3'",
                "CREATE TRIGGER refuse BEFORE UPDATE ON Transactieregels WHEN OLD.Trnr = '1' "
                "BEGIN SELECT RAISE(ABORT, 'refused'); END",
                "CREATE TRIGGER refuseDelete BEFORE DELETE ON Transactieregels WHEN OLD.Trnr = '3' "
                "BEGIN SELECT RAISE(ABORT, 'refused'); END" });
        // Taken after the triggers are made, so they are part of what must stay the same.
        const std::string guarded = snapshot(fresh);
        JobContext context;
        Status refused = job.run(fresh, context);
        ASSERT_FALSE(refused.ok());
        // The trigger's own text has to reach the caller, which also shows that the trigger was
        // the cause and not some other failure.
        EXPECT_NE(refused.error().message.find("refused"), std::string::npos) << refused.error().message;
        EXPECT_EQ(snapshot(fresh), guarded);
        {
            // The inner block ends the fault before the snapshot and the cancelled run below.
            auto fault = ConnectionFault::readOnly();
            JobContext readOnly;
            EXPECT_FALSE(job.run(fresh, readOnly).ok());
        }
        EXPECT_EQ(snapshot(fresh), guarded);
        JobContext cancelled;
        // Requested before the job starts, so the job has to notice it by itself and report
        // Cancelled, not success or another kind of error.
        cancelled.requestCancel();
        // The zero accounts job ignores the context it is handed here and would run into its
        // trigger, not the cancel.
        if (job.name != "zero accounts") {
            Status s = job.run(fresh, cancelled);
            ASSERT_FALSE(s.ok());
            EXPECT_EQ(s.error().kind, ErrorKind::Cancelled);
            EXPECT_EQ(snapshot(fresh), guarded);
        }
    }
}

} // namespace
