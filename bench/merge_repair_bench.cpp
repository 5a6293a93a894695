// The merge of three administrations and the repairs that rewrite every line
// (amounts divided by 100, leading zeros of the accounts), each beside its floor
// in the same run: stepping "SELECT * FROM Transactieregels" reading every column.
//
// TALLYRIN_BENCH_DB=<folder> keeps the databases the steps ran on there (the
// merged one as merge.sqlite).

#include "database/repairs.h"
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
          // The count is worked out while namespace constants are initialised, before main runs,
          // so when this callback is called the program ends before any database is built.
          std::fprintf(stderr, "%s\n", what.c_str());
          std::exit(1);
      });

// The pair is written as companyIdent and fiscalYear on each row built below. A/2023 and A/2022
// share a company, so only both values together tell the administrations apart.
struct Administration {
    const char* company;
    const char* year;
};
// The first header row is the merge target; the others overlap its keys.
constexpr Administration kAdministrations[] = { { "A", "2023" }, { "B", "2023" }, { "A", "2022" } };

// The function-local static fixes one path on the first call, so the base database, main and every
// later caller work in the same folder.
const fs::path& folder()
{
    static const fs::path path = bench::databaseFolder("merge");
    return path;
}

// Three administrations with 500 accounts (leading zeros, 400 shared), 2,000
// relations with an address (1,500 shared), 20 VAT codes and 50 journals each,
// and a third of the lines each, four per transaction.
const fs::path& baseDatabase()
{
    // The lambda runs once, on the first call, and later calls only return the path. That first
    // call must fall outside timed code: the merge and repairs reach it through copyFor while
    // timing is paused, the floor as an argument evaluated before its reading starts.
    static const fs::path file = [] {
        const fs::path path = folder() / "base.sqlite";
        // A base file left by an earlier run in a kept folder is dropped, as its line count may
        // differ. When there is none, remove just returns false.
        fs::remove(path);
        bench::must(database::createWorkingDatabase(path, database::financialTables()), "create");
        auto db = bench::must(tallyrin::testing::openWritable(path.string()), "open");
        bench::must(db.exec("PRAGMA journal_mode=OFF"), "pragma");
        // One transaction spans all inserts; otherwise SQLite would commit after each row.
        sqlite::Transaction t(db);
        int index = 0;
        for (const Administration& a : kAdministrations) {
            // The offsets are 0, 100 and 200, so the accounts run 01000 to 01499, 01100 to 01599
            // and 01200 to 01699. Each administration shares 400 with the one before it.
            const int offset = index++ * 100;
            auto header = bench::must(
                db.prepare("INSERT INTO Algemeen (companyIdent, fiscalYear, ADFtype) VALUES (?, ?, '3.2')"), "prepare");
            header.bind(1, a.company).bind(2, a.year);
            bench::must(header.run(), "header");
            auto account = bench::must(db.prepare("INSERT INTO Grootboek (accID, accDesc, accTp, companyIdent, "
                                                  "fiscalYear) VALUES (?, ?, 'B', ?, ?)"),
                "prepare");
            for (int n = 0; n < 500; ++n) {
                // The "0" in front gives the leading-zeros repair something to strip: n = 7 at
                // offset 100 becomes 01107.
                account.bind(1, "0" + std::to_string(1000 + offset + n))
                    .bind(2, "Rekening " + std::to_string(n))
                    .bind(3, a.company)
                    .bind(4, a.year);
                bench::must(account.run(), "account");
            }
            auto relation = bench::must(db.prepare("INSERT INTO Relaties (custSupID, custSupName, companyIdent, "
                                                   "fiscalYear) VALUES (?, ?, ?, ?)"),
                "prepare");
            auto address = bench::must(db.prepare("INSERT INTO Adressen (custSupID, ADRESsoort, city, companyIdent, "
                                                  "fiscalYear) VALUES (?, 'S', 'Utrecht', ?, ?)"),
                "prepare");
            for (int r = 0; r < 2000; ++r) {
                // Five times the offset shifts the relations by 500: R0 to R1999, R500 to R2499
                // and R1000 to R2999.
                const std::string id = "R" + std::to_string(offset * 5 + r);
                relation.bind(1, id).bind(2, "Relatie " + id).bind(3, a.company).bind(4, a.year);
                bench::must(relation.run(), "relation");
                address.bind(1, id).bind(2, a.company).bind(3, a.year);
                bench::must(address.run(), "address");
            }
            auto vat = bench::must(
                db.prepare("INSERT INTO BTWcodes (vatID, companyIdent, fiscalYear) VALUES (?, ?, ?)"), "prepare");
            auto journal = bench::must(
                db.prepare("INSERT INTO Dagboek (jrnID, companyIdent, fiscalYear) VALUES (?, ?, ?)"), "prepare");
            for (int n = 0; n < 50; ++n) {
                // One loop fills both tables; the VAT codes stop at V19 while the journals go on
                // to J49.
                if (n < 20) {
                    vat.bind(1, "V" + std::to_string(n)).bind(2, a.company).bind(3, a.year);
                    bench::must(vat.run(), "vat");
                }
                journal.bind(1, "J" + std::to_string(n)).bind(2, a.company).bind(3, a.year);
                bench::must(journal.run(), "journal");
            }
        }
        auto transaction = bench::must(
            db.prepare("INSERT INTO Transacties (nr, jrnID, companyIdent, fiscalYear) VALUES (?, ?, ?, ?)"), "prepare");
        auto line = bench::must(
            db.prepare("INSERT INTO Transactieregels (Trnr, jrnID, periodNumber, trDt, Trdesc, accID, docRef, effDate, "
                       "desc, amnt, amntTp, custSupID, companyIdent, fiscalYear) "
                       "VALUES (?, ?, '01', '2023-03-14', 'Omschrijving', ?, ?, '2023-03-15', 'Regel', ?, ?, ?, ?, ?)"),
            "prepare");
        // The fixed seed gives the same data in each run with the same line count, so timings can
        // be compared. Each line draws three numbers, and an extra draw would shift all values
        // after it.
        std::mt19937 random(5);
        for (std::int64_t i = 0; i < kLines; ++i) {
            const std::int64_t number = i / 4;
            // Multiplying before dividing keeps the index within 0 to 2. With 1,000,000 lines, i =
            // 333333 gives 999999 / 1000000 = 0, i = 333334 gives 1 and the last line gives 2.
            const Administration& a = kAdministrations[(i * 3) / kLines];
            const std::string journal = "J" + std::to_string(number % 50);
            if (i % 4 == 0) {
                transaction.bind(1, std::to_string(number)).bind(2, journal).bind(3, a.company).bind(4, a.year);
                bench::must(transaction.run(), "transaction");
            }
            // Amounts are whole numbers from 0 to 9999999, so dividing by 100 changes nearly all
            // of them. The sides alternate D, C, D, C within a transaction.
            line.bind(1, std::to_string(number))
                .bind(2, journal)
                .bind(3, "0" + std::to_string(1000 + random() % 500))
                .bind(4, "D" + std::to_string(number))
                .bind(5, static_cast<double>(random() % 10000000))
                .bind(6, i % 2 ? "C" : "D")
                .bind(7, "R" + std::to_string(random() % 2000))
                .bind(8, a.company)
                .bind(9, a.year);
            bench::must(line.run(), "line");
        }
        bench::must(t.commit(), "commit");
        // This waits for the commit, again because the mode cannot change while a transaction is
        // open.
        bench::must(db.exec("PRAGMA journal_mode=DELETE"), "pragma");
        return path;
    }();
    return file;
}

// A fresh copy of the base database for one step.
fs::path copyFor(const std::string& step)
{
    return bench::copyFor(baseDatabase(), step);
}

void Floor_ReadAllColumns(benchmark::State& state)
{
    bench::readAllLineColumns(state, baseDatabase(), kLines);
}

void Merge_ThreeAdministrations(benchmark::State& state)
{
    // The merge changes its file, so each iteration needs an unmerged copy. Copying is paused out
    // of the time.
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path file = copyFor("merge");
        state.ResumeTiming();
        auto merged = database::mergeAdministrations(file);
        if (!merged)
            state.SkipWithError(merged.error().message.c_str());
    }
    // Counts the lines of all three administrations together, so the rate reads as lines per
    // second.
    state.SetItemsProcessed(state.iterations() * kLines);
}

// The repair is a template argument because BENCHMARK registers a plain function; each repair
// becomes its own instance, named at its registration below.
template <database::Repair R> void RunRepair(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // The repair's item text names the step, so each repair works on a copy of its own and not
        // on one already rewritten.
        const fs::path file = copyFor(std::string(database::repairText(R).item));
        state.ResumeTiming();
        Status done = database::runRepair(file, R);
        if (!done)
            state.SkipWithError(done.error().message.c_str());
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

} // namespace

// Fixed counts stop the library from choosing its own number of iterations. The floor only reads
// and can repeat on one file, while each merge or repair iteration costs another full copy.
BENCHMARK(Floor_ReadAllColumns)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Merge_ThreeAdministrations)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(RunRepair<database::Repair::AmountsFromCents>)
    ->Name("Repair_AmountsFromCents")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(RunRepair<database::Repair::LeadingZeros>)
    ->Name("Repair_LeadingZeros")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

int main(int argc, char** argv)
{
    return bench::runAndRemove(argc, argv, folder());
}
