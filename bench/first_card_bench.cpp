// The first ledger card after an import: a generated XAF 3.2 file of
// TALLYRIN_BENCH_XAF_LINES transaction lines (default 10,000,000) imported by
// the status window's job on the cores the process is given, the drill-down
// index build starting the moment the new working database is in place, and
// the ledger card of the busiest account asked at that moment. Beside it, the
// floor: the same card by a plain scan of that database (the same query with
// the index set aside), once the build has ended. Prints
// "first card N s, scan M s" and their ratio, with the import time, the
// card's account and share of the lines, the peak memory (VmHWM) from just
// before the card, and the card of an ordinary account beside it. Run it
// pinned to the cores to measure on, e.g. `taskset -c 0,1`.

#include "analysis/analysis_engine.h"
#include "analysis/ledger_queries.h"
#include "app/readers_and_writers.h"
#include "core/dataset.h"
#include "database/drilldown_indexes.h"
#include "import/status_job.h"
#include "support/measure.h"
#include "support/xaf_generator.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using namespace tallyrin;

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "first_card_bench: %s\n", message.c_str());
    std::exit(1);
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The account with the most lines, by a query the index does not serve.
std::string busiestAccount(const fs::path& database)
{
    auto db = sqlite::Database::openReadOnly(database.string());
    if (!db)
        fail("opening the database: " + db.error().message);
    auto stmt = db->prepare("SELECT accID FROM Transactieregels NOT INDEXED GROUP BY accID ORDER BY count(*) DESC "
                            "LIMIT 1");
    if (!stmt || !stmt->step())
        fail("no transaction lines");
    return stmt->text(0);
}

// The account in the middle of the accounts ordered by their number of lines,
// and that number.
std::pair<std::string, std::int64_t> ordinaryAccount(const fs::path& database)
{
    auto db = sqlite::Database::openReadOnly(database.string());
    if (!db)
        fail("opening the database: " + db.error().message);
    auto stmt = db->prepare("SELECT accID, count(*) FROM Transactieregels GROUP BY accID ORDER BY count(*), accID");
    if (!stmt)
        fail("counting the accounts' lines");
    std::vector<std::pair<std::string, std::int64_t>> accounts;
    while (stmt->step())
        accounts.emplace_back(stmt->text(0), stmt->int64(1));
    if (accounts.empty())
        fail("no transaction lines");
    return accounts[accounts.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv); // takes the common benchmark flags; the run below is its own
    app::registerReadersAndWriters();
    const std::int64_t lines = bench::countFromEnvironment("TALLYRIN_BENCH_XAF_LINES", 10'000'000, 2, fail);
    std::error_code ec;
    const fs::path folder = fs::temp_directory_path(ec) / ("first_card_bench-" + std::to_string(::getpid()));
    fs::remove_all(folder, ec);
    fs::create_directories(folder, ec);
    if (ec)
        fail("making " + folder.string() + ": " + ec.message());
    const fs::path file = folder / "ledger.xaf";
    bench::XafGeneratorOptions options;
    options.lineCount = lines;
    if (auto made = bench::generateXafFile(options, file.string()); !made)
        fail("generating the file: " + made.error().message);

    // The user's path: the status window's job reads, checks, summarises and
    // puts the database in place, which starts the index build.
    import::StatusJobRequest request;
    request.direction = "READ";
    request.files = { file };
    request.database = folder / "data.sqlite";
    request.buildIndexesWhenInPlace = true;
    import::StatusJobProgress progress;
    const auto importStart = Clock::now();
    const import::StatusJobResult result = import::runStatusJob(request, progress);
    const double importSeconds = secondsSince(importStart);
    if (!result.databaseReplaced) {
        std::string report;
        for (const std::string& row : result.errorRows)
            report += "\n" + row;
        fail("the import did not put a database in place" + report);
    }

    // The first card, asked the moment the database is in place; the account
    // is the one generated files give the most lines.
    ADFanalyse engine;
    engine.fDatabase = request.database;
    engine.accID = "1300";
    const bool scans
        = database::drilldownIndexBuilder().scanIsSooner(request.database, database::DrilldownIndex::Account);
    bench::resetPeakMemory();
    const auto cardStart = Clock::now();
    auto card = engine.DSanalyse(5);
    const double cardSeconds = secondsSince(cardStart);
    const std::int64_t cardPeakKb = bench::peakMemoryKb();
    if (!card)
        fail("the ledger card: " + card.error().message);
    const std::int64_t cardRows = card->table->rowcount();

    // What a card that waits for the index would have waited at least.
    while (!database::drilldownIndexBuilder().waitForIndex(
        request.database, database::DrilldownIndex::Account, std::chrono::milliseconds(5))) { }
    const double indexSeconds = secondsSince(cardStart);

    // The floor, once the build has ended: the same card's query, scanning.
    while (!database::drilldownIndexBuilder().waitFor(std::chrono::seconds(1))) { }
    const std::string busiest = busiestAccount(request.database);
    if (busiest != engine.accID)
        std::fprintf(
            stderr, "first_card_bench: the busiest account is %s, not %s\n", busiest.c_str(), engine.accID.c_str());
    auto db = engine.connect();
    if (!db)
        fail("opening the database: " + db.error().message);
    AnalysisOutput out;
    analysis::QueryInput in { engine, *db, out };
    auto query = analysis::ledgerOverviewQuery(5, in);
    if (!query)
        fail("composing the ledger card: " + query.error().message);
    const std::string from = "FROM Transactieregels WHERE";
    const std::size_t at = query->sql.find(from);
    if (at == std::string::npos)
        fail("the ledger card's query changed: " + query->sql);
    query->sql.replace(at, from.size(), "FROM Transactieregels NOT INDEXED WHERE");
    if (const std::size_t ids = query->rowIds.find(from); ids != std::string::npos)
        query->rowIds.replace(ids, from.size(), "FROM Transactieregels NOT INDEXED WHERE");
    const auto scanStart = Clock::now();
    auto scanned = engine.execute(*db, *query);
    const double scanSeconds = secondsSince(scanStart);
    if (!scanned)
        fail("the scan: " + scanned.error().message);
    if ((*scanned)->rowcount() != cardRows)
        fail("the scan found " + std::to_string((*scanned)->rowcount()) + " lines, the card "
            + std::to_string(cardRows));

    std::printf("first_card_bench: %lld lines imported in %.2f s; card of %lld lines; account index made %.2f s "
                "after the database was in place\n",
        static_cast<long long>(lines), importSeconds, static_cast<long long>(cardRows), indexSeconds);
    // Beside it, the card of an ordinary account, the index built.
    const auto [ordinary, ordinaryLines] = ordinaryAccount(request.database);
    ADFanalyse other;
    other.fDatabase = request.database;
    other.accID = ordinary;
    const auto otherStart = Clock::now();
    auto otherCard = other.DSanalyse(5);
    const double otherSeconds = secondsSince(otherStart);
    if (!otherCard)
        fail("the ordinary card: " + otherCard.error().message);
    std::printf("first card %.2f s, scan %.2f s (%.2fx; the card %s): account %s, %lld of %lld lines (%.1f %%), "
                "peak %lld MiB from before the card\n",
        cardSeconds, scanSeconds, scanSeconds > 0 ? cardSeconds / scanSeconds : 0.0,
        scans ? "scanned" : "waited for the index", engine.accID.c_str(), static_cast<long long>(cardRows),
        static_cast<long long>(lines),
        lines > 0 ? 100.0 * static_cast<double>(cardRows) / static_cast<double>(lines) : 0.0,
        static_cast<long long>(cardPeakKb / 1024));
    std::printf("card of an ordinary account %s (%lld lines, the middle of the accounts by lines): %.3f s\n",
        ordinary.c_str(), static_cast<long long>(ordinaryLines), otherSeconds);
    db->close();
    fs::remove_all(folder, ec);
    benchmark::Shutdown();
    return 0;
}
