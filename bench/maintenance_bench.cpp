// The maintenance of a large working database: the upgrade of an old layout,
// the fill-in jobs 50, 51 and 52 and the relation column of job 92, each beside
// its floor in the same run: stepping "SELECT * FROM Transactieregels" reading
// every column, and for job 92 reading the same lines one by one by row id.
//
// TALLYRIN_BENCH_DB=<folder> keeps the databases the steps ran on there.

#include "core/dataset.h"
#include "core/job_context.h"
#include "database/fill_in_jobs.h"
#include "database/relation_column.h"
#include "database/upgrade.h"
#include "database/working_schema.h"
#include "platform/sqlite.h"
#include "support/database_steps.h"
#include "support/must.h"

#include "support/measure.h"
#include "writable_database.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

using namespace tallyrin;
namespace fs = std::filesystem;

namespace {

// TALLYRIN_BENCH_LINES transaction lines (default 1,000,000).
const std::int64_t kLines
    = tallyrin::bench::countFromEnvironment("TALLYRIN_BENCH_LINES", 1'000'000, 3, [](const std::string& what) {
          // Ends the process with the given text on stderr, before main starts, since kLines is
          // initialised at namespace scope.
          std::fprintf(stderr, "%s\n", what.c_str());
          std::exit(1);
      });

// Settled on the first call and the same from then on, so the base database, its copies and the
// final clean-up in main all use one folder.
const fs::path& folder()
{
    static const fs::path path = bench::databaseFolder("maintenance");
    return path;
}

// code('R', 12) gives "R12". Relations and lines must both build their codes this way, or the jobs
// would find no relation for a line.
std::string code(char prefix, long n)
{
    return std::string(1, prefix) + std::to_string(n);
}

// Two entities and two years, 2,000 relations each, four lines per transaction
// with a relation and VAT code on the first line only; every 50th line was
// deleted (gaps in the row ids) and one line in a hundred has a risk row.
const fs::path& baseDatabase()
{
    static const fs::path file = [] {
        const fs::path path = folder() / "base.sqlite";
        // A folder kept from an earlier run may still hold this file, so the build starts by
        // removing it.
        fs::remove(path);
        bench::must(database::createWorkingDatabase(path, database::financialTables()), "create");
        auto db = bench::must(tallyrin::testing::openWritable(path.string()), "open");
        // Filling without a rollback journal saves writes. A build that breaks off leaves a file
        // that can't be relied on, but the next run removes it first. SQLite does not change the
        // journal mode inside a transaction, so this comes before it begins.
        bench::must(db.exec("PRAGMA journal_mode=OFF"), "pragma");
        sqlite::Transaction t(db);
        auto relation = bench::must(db.prepare("INSERT INTO Relaties (custSupID, custSupName, companyIdent, "
                                               "fiscalYear) VALUES (?, ?, ?, ?)"),
            "prepare");
        // Gives 2 x 2 x 2,000 = 8,000 rows: every relation code exists for each pair of company
        // and year, so any code drawn for a line has its master row.
        for (const char* company : { "A", "B" })
            for (const char* year : { "2023", "2024" })
                for (int r = 0; r < 2000; ++r) {
                    relation.bind(1, code('R', r))
                        .bind(2, "Relatie " + std::to_string(r))
                        .bind(3, company)
                        .bind(4, year);
                    bench::must(relation.run(), "relation");
                }
        auto line = bench::must(
            db.prepare("INSERT INTO Transactieregels (Trnr, jrnID, periodNumber, trDt, Trdesc, accID, docRef, effDate, "
                       "desc, amnt, amntTp, custSupID, vatID, vatPerc, vatAmnt, companyIdent, fiscalYear) "
                       "VALUES (?, ?, '01', ?, 'Omschrijving', ?, ?, ?, 'Regel', ?, ?, ?, ?, ?, ?, ?, ?)"),
            "prepare");
        // With a fixed seed the data depends on kLines alone. Each line draws an account and an
        // amount, and the first line of a transaction also draws a relation.
        std::mt19937 random(11);
        for (std::int64_t i = 0; i < kLines; ++i) {
            const std::int64_t transaction = i / 4;
            const bool first = i % 4 == 0;
            // The month is padded to two digits and the day runs from 10 to 27, so each date is
            // valid. Transaction 8 gives 2023-09-18 and transaction 9 gives 2023-10-19. The year
            // stays 2023 even for lines of fiscal year 2024.
            const std::string date = "2023-" + std::string(transaction % 12 < 9 ? "0" : "")
                + std::to_string(transaction % 12 + 1) + "-" + std::to_string(10 + transaction % 18);
            line.bind(1, std::to_string(transaction))
                .bind(2, code('J', static_cast<long>(transaction % 50)))
                .bind(3, date)
                .bind(4, std::to_string(1000 + random() % 500))
                .bind(5, code('D', static_cast<long>(transaction)))
                .bind(6, date)
                .bind(7, static_cast<double>(random() % 100000) / 100.0)
                .bind(8, i % 2 ? "C" : "D");
            // SQLite keeps bound values when a statement is reset, so the other three lines bind
            // nulls explicitly; otherwise they could repeat the codes of the first line.
            if (first)
                line.bind(9, code('R', static_cast<long>(random() % 2000))).bind(10, "V21").bind(11, 21.0);
            else
                line.bind(9, nullptr).bind(10, nullptr).bind(11, nullptr);
            // Company and year hang on the transaction, so its four lines stay together.
            // Transactions 0 to 3 give B 2024, A 2023, B 2023 and A 2024, which covers all four
            // pairs.
            line.bind(12, 1.5).bind(13, transaction % 2 ? "A" : "B").bind(14, transaction % 3 ? "2023" : "2024");
            bench::must(line.run(), "line");
        }
        // Row ids 7, 57, 107 and so on go. Row id 7 is i = 6, the third line of transaction 1; row
        // id 57 is i = 56, the first line of transaction 14, which thereby loses its relation and
        // VAT code.
        bench::must(db.exec("DELETE FROM Transactieregels WHERE rowid % 50 = 7"), "gaps");
        // Takes row ids 3, 103, 203 and so on. None of these is among the deleted ones, so each
        // risk row points at a line that exists.
        bench::must(db.exec("INSERT INTO RisicoclassificatieTR (trRowID, amnt) SELECT rowid, amnt FROM "
                            "Transactieregels WHERE rowid % 100 = 3"),
            "risk");
        bench::must(t.commit(), "commit");
        // Has to wait for the commit, as the journal mode can't change while the transaction is
        // open.
        bench::must(db.exec("PRAGMA journal_mode=DELETE"), "pragma");
        return path;
    }();
    return file;
}

// A fresh copy of the base database for one step.
fs::path copyFor(const std::string& step)
{
    // The steps change their file, so they never get the base itself. The first call may also
    // build the base, which is why callers stop the clock around it.
    return bench::copyFor(baseDatabase(), step);
}

void Floor_ReadAllColumns(benchmark::State& state)
{
    bench::readAllLineColumns(state, baseDatabase(), kLines);
}

void Upgrade_OldLayout(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path file = copyFor("upgrade");
        {
            // The inner block closes this connection before the upgrade opens the same file.
            auto db = bench::must(tallyrin::testing::openWritable(file.string()), "open");
            // CREATE TABLE AS keeps names and values but no keys or indexes, and numbers the rows
            // anew from 1 without gaps. The old lines lack companyIdent and fiscalYear and call
            // vatAmnt vatAmntREAL; Adressen shrinks to two columns and Logboek is gone.
            bench::must(db.exec("CREATE TABLE OldLines AS SELECT Trnr, jrnID, periodNumber, trDt, Trdesc, accID, "
                                "docRef, effDate, desc, amnt, amntTp, custSupID, vatID, vatPerc, vatAmnt AS "
                                "vatAmntREAL FROM Transactieregels; DROP TABLE Transactieregels; ALTER TABLE OldLines "
                                "RENAME TO Transactieregels; DROP TABLE Adressen; CREATE TABLE Adressen (custSupID "
                                "TEXT, country TEXT); DROP TABLE Logboek"),
                "old layout");
        }
        state.ResumeTiming();
        auto report = database::UPDATEadfDB(file, "FIN");
        if (!report.ok())
            state.SkipWithError(report.error().message.c_str());
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

// Job is fixed at compile time and the mode comes from the benchmark's argument, so each
// registration needs an Arg. Job 52 uses the mode in its file name only.
template <int Job> void FillIn(benchmark::State& state)
{
    const std::string mode = std::to_string(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path file = copyFor("job" + std::to_string(Job) + "_" + mode);
        state.ResumeTiming();
        JobContext job;
        // Any Job other than 50 or 51 ends in the period update, so a new job number needs its own
        // branch.
        Status s = Job == 50 ? database::FunctieRelatiesUitvullen({ file, mode, false }, job)
            : Job == 51      ? database::FunctieBTWUitvullen({ file, mode, false }, job)
                             : database::FunctiePERIODENupdate({ file, "EW" }, job);
        if (!s)
            state.SkipWithError(s.error().message.c_str());
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

std::shared_ptr<const Dataset> taggedTable()
{
    static const std::shared_ptr<const Dataset> table = [] {
        auto t = std::make_shared<Dataset>();
        t->AddHead("Trnr", Dataset::Text);
        t->AddHead("amnt", Dataset::Amount);
        auto db = bench::must(tallyrin::testing::openWritable(baseDatabase().string()), "open");
        auto rows = bench::must(db.prepare("SELECT rowid, Trnr, amnt FROM Transactieregels"), "prepare");
        while (rows.step()) {
            // The row and its tag are appended as a pair, so that tag r belongs to row r. The row
            // id is not a cell: the table has two columns, and the deleted lines show only as
            // missing tags.
            t->appendRow({ rows.textView(1), rows.textView(2) });
            t->appendRowTag(rows.textView(0));
        }
        t->bRowtag = true;
        return t;
    }();
    return table;
}

void Floor_ReadByRowid(benchmark::State& state)
{
    const auto table = taggedTable();
    auto db = bench::must(tallyrin::testing::openWritable(baseDatabase().string()), "open");
    auto line = bench::must(db.prepare("SELECT * FROM Transactieregels WHERE rowid = ?"), "prepare");
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (std::int64_t r = 1; r <= table->rowcount(); ++r) {
            // SQLite refuses new bindings on a statement that has been stepped until it is reset.
            line.reset();
            // Tags are text, so the row id is turned back into a number before it is bound.
            line.bind(1, static_cast<std::int64_t>(std::stoll(std::string(table->sRowtag(r)))));
            if (line.step())
                bytes += line.textView(11).size();
        }
        // Keeps the compiler from dropping the sum, and the reads with it.
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * table->rowcount());
}

void Job92_RelationColumn(benchmark::State& state)
{
    const auto table = taggedTable();
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path file = copyFor("job92");
        state.ResumeTiming();
        JobContext job;
        auto out = database::ADDrelatiesGEN({ file, table, 2, "custSupName", "", {} }, job);
        if (!out.ok())
            state.SkipWithError(out.error().message.c_str());
        benchmark::DoNotOptimize(out);
    }
    // Counts the rows of the table, not kLines: of 1,000,000 lines the deletion leaves 980,000.
    state.SetItemsProcessed(state.iterations() * table->rowcount());
}

} // namespace

BENCHMARK(Floor_ReadAllColumns)->Unit(benchmark::kMillisecond)->Iterations(3);
// Each pass needs a full copy of the database, so the count is fixed instead of letting the
// library repeat until its minimum time is reached.
BENCHMARK(Upgrade_OldLayout)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(FillIn<50>)->Name("Job50_RelationCodes")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(FillIn<51>)->Name("Job51_VatCodes")->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(FillIn<52>)->Name("Job52_Periods")->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Floor_ReadByRowid)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Job92_RelationColumn)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    return bench::runAndRemove(argc, argv, folder());
}
