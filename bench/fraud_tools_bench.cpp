// The leading-digit test (plain and per journal), lines per weekday, lines per
// public holiday and round amounts on a working database of generated lines
// (TALLYRIN_BENCH_LINES, default 1,000,000; two entities, two years, 500
// accounts, 20 journals), each beside the floor measured in the same run:
// SELECT COUNT(*), SUM(amnt) FROM Transactieregels. Prints seconds and the
// ratio to the floor; the best of three runs counts.

#include "analysis/analysis_engine.h"
#include "database/working_schema.h"
#include "platform/sqlite.h"
#include "support/measure.h"
#include "writable_database.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include <unistd.h>

using namespace tallyrin;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Fills a throwaway SQLite database with repeatable ledger lines, times a plain count-and-sum over
// it, and then times several analyses against that floor. The order matters: the fill must be
// committed before anything is measured, and the floor must be known before the first report,
// because each printed ratio divides by it. Errors from the database calls, the fill and the
// analyses end in one exit path with status 1, so a timing is printed only for work that
// succeeded.
[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "fraud_tools_bench: %s\n", what.c_str());
    std::exit(1);
}

void require(const Status& status, const char* what)
{
    if (!status.ok())
        fail(std::string(what) + ": " + status.error().message);
}

// Direct inserts of `lines` lines: amounts spread over six decades (so their
// first digits follow Benford), one in twenty a round thousand, dates over
// the year with the effective date up to three days later.
void fill(const fs::path& path, std::int64_t lines)
{
    require(database::createWorkingDatabase(path, database::financialTables()), "create");
    auto db = tallyrin::testing::openWritable(path.string());
    if (!db)
        fail(db.error().message);
    require(db->exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF"), "pragma");
    sqlite::Transaction transaction(*db);
    auto insert = db->prepare("INSERT INTO Transactieregels (Trnr, jrnID, periodNumber, trDt, effDate, accID, "
                              "desc, amnt, amntTp, docRef, userID, companyIdent, fiscalYear) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    if (!insert)
        fail(insert.error().message);
    // The fixed seed gives the same rows on each run with the same standard library, so timings
    // can be compared. Adding or moving a draw changes all later rows.
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> decades(0.0, 6.0);
    std::uniform_int_distribution<int> day(0, 364);
    std::uniform_int_distribution<int> later(0, 3);
    for (std::int64_t i = 0; i < lines; ++i) {
        // Entity and year cycle over four lines: 0 is E1 2023, 1 is E2 2023, 2 is E1 2024, 3 is E2
        // 2024.
        const int entity = static_cast<int>(i % 2);
        const int year = 2023 + static_cast<int>((i / 2) % 2);
        // A draw of 3.0 gives 10^2, so 100.00; the range runs from 0.10 to about 100,000, rounded
        // to cents.
        double amount = std::round(std::pow(10.0, decades(random) - 1.0) * 100.0) / 100.0;
        if (i % 20 == 0)
            amount = 1000.0 * static_cast<double>(1 + i % 7);
        const auto date = [&](int offset) {
            const int d = std::min(day(random) + offset, 364);
            char text[40];
            // Day 59 passes the starts 31 and 59, giving month index 2 and 1 March. The closing
            // 365 stops the search for day 364, 31 December. These are common-year starts, used
            // for 2024 too, so 29 February does not occur.
            static constexpr int kMonthStart[] = { 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365 };
            int month = 0;
            while (kMonthStart[month + 1] <= d)
                ++month;
            std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month + 1, d - kMonthStart[month] + 1);
            return std::string(text);
        };
        const std::string trDt = date(0);
        const std::string effDate = trDt.substr(0, 8) + trDt.substr(8); // same day, mostly
        insert->bind(1, "T" + std::to_string(i / 4));
        insert->bind(2, "J" + std::to_string(i % 20));
        insert->bind(3, trDt.substr(5, 2));
        insert->bind(4, trDt);
        insert->bind(5, later(random) == 0 ? date(1) : effDate);
        // 7 and 500 share no factor, so any 500 consecutive lines touch each account once.
        insert->bind(6, std::to_string(1000 + (i * 7) % 500));
        insert->bind(7, "regel");
        insert->bind(8, amount);
        insert->bind(9, i % 2 ? "C" : "D");
        insert->bind(10, "D" + std::to_string(i / 4));
        insert->bind(11, "U1");
        insert->bind(12, entity ? "E2" : "E1");
        insert->bind(13, std::to_string(year));
        require(insert->run(), "insert");
    }
    require(transaction.commit(), "commit");
}

double bestOfThree(const std::function<void()>& run)
{
    // Starts above any real duration, so the first run always replaces it.
    double best = 1e300;
    for (int i = 0; i < 3; ++i) {
        const auto start = Clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

void must(const AnalysisResult& result, const char* what)
{
    if (!result.ok())
        fail(std::string(what) + ": " + result.error().message);
}

} // namespace

int main()
{
    const std::int64_t lines = bench::countFromEnvironment("TALLYRIN_BENCH_LINES", 1'000'000, 1, fail);
    const fs::path folder = fs::temp_directory_path() / ("fraud_tools_bench_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path path = folder / "data.sqlite";
    std::printf("lines: %lld\n", static_cast<long long>(lines));
    const auto started = Clock::now();
    fill(path, lines);
    std::printf("fill: %.2f s\n", std::chrono::duration<double>(Clock::now() - started).count());

    const double floor = bench::countSumFloorSeconds(path, 3);
    std::printf("%-28s %8.3f s\n", "floor COUNT/SUM", floor);
    const auto request = [&] {
        auto engine = std::make_unique<ADFanalyse>();
        engine->fDatabase = path;
        engine->filter = {};
        return engine;
    };
    const auto report = [&](const char* name, const std::function<AnalysisResult(ADFanalyse&)>& run) {
        // The engine is a temporary that lives until the check is done, so the timing includes
        // creating and destroying both engine and result.
        const double seconds = bestOfThree([&] { must(run(*request()), name); });
        std::printf("%-28s %8.3f s %6.2f x floor\n", name, seconds, seconds / floor);
    };
    report("Benford", [](ADFanalyse& e) { return e.DSbenfordLaw(false, false); });
    report("Benford per journal", [](ADFanalyse& e) { return e.DSbenfordLaw(true, false); });
    report("weekdays", [](ADFanalyse& e) { return e.DSdayoftheweek(); });
    report("holidays", [](ADFanalyse& e) { return e.DSfeestdagen(); });
    report("round amounts (1000)", [](ADFanalyse& e) { return e.DSrondeBedragen(1000); });
    // The filter is set on an engine made for that run, so it cannot leak into other reports. E1
    // holds every other line, yet the floor still covers the whole table.
    report("Benford, entity filter", [](ADFanalyse& e) {
        e.filter.companies = { "E1" };
        return e.DSbenfordLaw(false, false);
    });
    fs::remove_all(folder);
    return 0;
}
