// The risk classification (all tests on, date "B") on a working database of
// generated lines (TALLYRIN_BENCH_LINES, default 1,000,000) with 0, 50 and 500
// active search terms, and the search-term counts and detail lines with 100
// terms. Beside them, in the same run, the floors. The classification's
// floor is the least work that gives its table: one pass over every line's
// account key, amount and date (each account's mean and deviation must be
// known before any line's z-score, and the holidays of the years in use),
// then one pass reading the same columns of every line (the row id and the
// amount as numbers, the rest as text, as the classification reads them)
// while inserting the same rows (taken from a classification beforehand)
// into a table of the risk table's layout, whose previous rows are deleted in
// the same transaction.
// Left out: the tests themselves. Also shown, for comparison: the same column
// reads with as many rows of zeros inserted into a fresh table without a key
// ("read + insert") and into the keyed table ("keyed"). The search terms'
// floor is one plain scan of the two descriptions. Each case is taken in
// interleaved pairs with its floor (TALLYRIN_BENCH_PAIRS, default 5); the counts and detail
// lines are taken with 10, 100 and 1,000 terms (16 of them words of the lines,
// or rare ones), and with ten of which three are words.
// Prints seconds and lines per second; for the classification and the search
// terms, in interleaved pairs with their floors, the median of the pairs'
// ratios and the process's peak (VmHWM) while each case runs.

#include "analysis/analysis_engine.h"
#include "analysis/risk_classification.h"
#include "analysis/risk_settings.h"
#include "core/dataset.h"
#include "platform/sqlite.h"
#include "support/measure.h"
#include "support/search_term_data.h"
#include "support/table_sum.h"
#include "writable_database.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

using namespace tallyrin;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "risk_classification_bench: %s\n", what.c_str());
    std::exit(1);
}

void require(const Status& status, const char* what)
{
    if (!status.ok())
        fail(std::string(what) + ": " + status.error().message);
}

// CPU seconds of the last best(): the least of its runs.
double g_lastCpu = 0;

double best(const std::function<void()>& run)
{
    double fastest = 1e300;
    g_lastCpu = 1e300;
    for (int i = 0; i < 3; ++i) {
        const double cpu = bench::processCpuSeconds();
        const auto start = Clock::now();
        run();
        fastest = std::min(fastest, std::chrono::duration<double>(Clock::now() - start).count());
        g_lastCpu = std::min(g_lastCpu, bench::processCpuSeconds() - cpu);
    }
    return fastest;
}

// A case beside its floor in interleaved pairs: the floor, then the case,
// each pair's ratio its own; the headline is the median of the ratios. The
// peak is the process's (VmHWM) from a reset just before the case, its
// result held, the most of the pairs.
struct Paired {
    double ratio = 0, seconds = 0, floor = 0;
    std::int64_t peakKb = 0;
    std::string spread;
};

Paired paired(std::int64_t pairCount, const std::function<void()>& floorRun, const std::function<void()>& run)
{
    std::vector<double> ratios, times, floors;
    Paired out;
    for (std::int64_t p = 0; p < pairCount; ++p) {
        auto start = Clock::now();
        floorRun();
        const double floor = std::chrono::duration<double>(Clock::now() - start).count();
        bench::resetPeakMemory();
        start = Clock::now();
        run();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        out.peakKb = std::max(out.peakKb, bench::peakMemoryKb());
        ratios.push_back(seconds / floor);
        times.push_back(seconds);
        floors.push_back(floor);
    }
    out.ratio = bench::medianOf(ratios);
    out.seconds = bench::medianOf(times);
    out.floor = bench::medianOf(floors);
    out.spread = bench::spreadText(ratios);
    return out;
}

// A row of the risk table, as a classification wrote it.
struct RiskRow {
    std::int64_t numbers[16] {}; // by column, the real ones in `reals`
    double reals[16] {};
    std::string words;
};
constexpr int kRiskColumns = 16;
constexpr int kWordsColumn = 8; // 0-based: Words
constexpr bool kRealColumn[kRiskColumns]
    = { false, true, false, false, false, false, false, false, false, true, false, false, false, false, false, false };
constexpr const char* kRiskSelect
    = "SELECT trRowID, z2_abs, flag_Z2, flag_Round, roundScore, flag_jrnID, flag_sign, flag_words, Words, amnt, "
      "flag_weekend, flag_holiday, flag_error, flag_amnt, flag_rare, RiskScore FROM RisicoclassificatieTR ORDER BY "
      "trRowID";

std::vector<RiskRow> riskRows(const fs::path& data)
{
    auto db = sqlite::Database::openReadOnly(data.string());
    if (!db)
        fail(db.error().message);
    auto read = db->prepare(kRiskSelect);
    if (!read)
        fail(read.error().message);
    std::vector<RiskRow> rows;
    while (read->step()) {
        RiskRow& row = rows.emplace_back();
        for (int c = 0; c < kRiskColumns; ++c) {
            if (c == kWordsColumn)
                row.words = read->textView(c);
            else if (kRealColumn[c])
                row.reals[c] = read->real(c);
            else
                row.numbers[c] = read->int64(c);
        }
    }
    return rows;
}

// The text columns of a read of the lines (all but the row id, column 0, and
// the amount, column 2), as the classification reads them; their bytes.
std::size_t readTexts(sqlite::Statement& read)
{
    std::size_t bytes = 0;
    for (int c = 1; c < 11; ++c)
        if (c != 2)
            bytes += read.textView(c).size();
    return bytes;
}

// What a result table holds a row: its cells' bytes and each cell's entry in
// the table's arena.
double tableBytesPerRow(const Dataset& table)
{
    if (table.rowcount() == 0)
        return 0;
    return static_cast<double>(table.heldBytes()) / static_cast<double>(table.rowcount());
}

long peakMiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

} // namespace

int main()
{
    const char* env = std::getenv("TALLYRIN_BENCH_LINES");
    const std::int64_t lines = env ? std::atoll(env) : 1000000;
    const fs::path dir = fs::temp_directory_path() / ("risk_bench_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path data = dir / "data.sqlite", settings = dir / "main.sqlite";
    bench::makeSearchTermLines(data, lines);
    std::printf("lines %lld, peak after generation %ld MiB\n", static_cast<long long>(lines), peakMiB());

    // TALLYRIN_BENCH_TERMS_ONLY=1 leaves the classification out.
    const bool termsOnly = std::getenv("TALLYRIN_BENCH_TERMS_ONLY") != nullptr;
    // Floor: the same columns of every line read, as many rows inserted. The
    // bare floor writes into a fresh table without a key; the keyed floor
    // writes into a table of the risk table's layout (unique trRowID) after
    // deleting its previous rows in the same transaction, as a run must.
    const auto readAndInsert = [&](bool keyed) {
        auto db = tallyrin::testing::openWritable(data.string());
        if (!keyed) {
            require(db->exec("DROP TABLE IF EXISTS Scratch; CREATE TABLE Scratch (a INTEGER, b REAL, c TEXT, d "
                             "INTEGER, e INTEGER, f INTEGER, g INTEGER, h INTEGER, i INTEGER, j INTEGER, k INTEGER, "
                             "l INTEGER, m INTEGER, n INTEGER, o INTEGER, p INTEGER)"),
                "scratch");
        } else {
            require(db->exec("CREATE TABLE IF NOT EXISTS KeyedScratch (a INTEGER, b REAL, c TEXT, d INTEGER, e "
                             "INTEGER, f INTEGER, g INTEGER, h INTEGER, i INTEGER, j INTEGER, k INTEGER, l INTEGER, "
                             "m INTEGER, n INTEGER, o INTEGER, p INTEGER, UNIQUE (a))"),
                "keyed scratch");
        }
        sqlite::Transaction tx(*db, true);
        if (keyed)
            require(db->exec("DELETE FROM KeyedScratch"), "keyed scratch delete");
        auto read = db->prepare("SELECT rowid, accID, amnt, jrnID, amntOriginalSign, companyIdent, fiscalYear, "
                                "Trdesc, desc, trDt, effDate FROM Transactieregels WHERE amnt IS NOT NULL ORDER BY "
                                "rowid");
        auto write = db->prepare(std::string("INSERT INTO ") + (keyed ? "KeyedScratch" : "Scratch")
            + " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        std::size_t bytes = 0;
        while (read->step()) {
            // The row id and the amount as numbers, the rest as text, as the classification reads them.
            const std::int64_t rowId = read->int64(0);
            const double amount = read->real(2);
            bytes += readTexts(*read);
            write->reset();
            write->bind(1, rowId).bind(2, amount).bind(3, std::string_view());
            for (int c = 4; c <= 16; ++c)
                write->bind(c, 0);
            require(write->run(), "scratch insert");
        }
        require(tx.commit(), "scratch commit");
        if (bytes == 0)
            fail("no lines");
    };
    const std::int64_t pairCount = bench::countFromEnvironment("TALLYRIN_BENCH_PAIRS", 5, 1, fail);
    if (!termsOnly) {
        const double floor = best([&] { readAndInsert(false); });
        std::printf("read + insert               %7.2f s  %9.0f lines/s\n", floor, lines / floor);
        const double keyedFloor = best([&] { readAndInsert(true); });
        std::printf("keyed, old deleted          %7.2f s  %9.0f lines/s\n", keyedFloor, lines / keyedFloor);

        // The rows a classification writes, for the floor to insert.
        analysis::RiskChoices all;
        all.date = 'B';
        const std::string riskSettings = analysis::buildRiskSettings(all);
        bench::makeSearchTermSettings(settings, 50, bench::TermKind::Words);
        {
            JobContext context;
            require(analysis::BuildRiskClassification({ data, riskSettings, { settings.string(), "" } }, context),
                "classify");
        }
        const std::vector<RiskRow> written = riskRows(data);
        {
            auto db = tallyrin::testing::openWritable(data.string());
            auto layout = db->prepare("SELECT sql FROM sqlite_master WHERE name = 'RisicoclassificatieTR'");
            if (!layout || !layout->step())
                fail("no risk table");
            std::string create(layout->textView(0));
            create.replace(create.find("RisicoclassificatieTR"), 21, "RiskFloor");
            require(db->exec(create), "risk floor table");
        }
        const auto statisticsAndInsert = [&] {
            auto db = tallyrin::testing::openWritable(data.string());
            sqlite::Transaction tx(*db, true);
            require(db->exec("DELETE FROM RiskFloor"), "floor delete");
            struct Sums {
                std::int64_t n = 0;
                double sum = 0;
                double squares = 0;
            };
            std::unordered_map<std::string, Sums> accounts;
            std::uint64_t years = 0; // bit y: the year 2000 + y is in use
            {
                auto read = db->prepare(
                    "SELECT accID, companyIdent, fiscalYear, amnt, trDt FROM Transactieregels WHERE amnt IS NOT NULL");
                std::string key;
                while (read->step()) {
                    key.assign(read->textView(0));
                    key += '\0';
                    key += read->textView(1);
                    key += '\0';
                    key += read->textView(2);
                    Sums& sums = accounts[key];
                    const double a = std::fabs(read->real(3));
                    ++sums.n;
                    sums.sum += a;
                    sums.squares += a * a;
                    const std::string_view date = read->textView(4);
                    if (date.size() >= 4 && date.substr(0, 2) == "20"
                        && std::isdigit(static_cast<unsigned char>(date[2]))
                        && std::isdigit(static_cast<unsigned char>(date[3])))
                        years |= std::uint64_t { 1 } << ((date[2] - '0') * 10 + (date[3] - '0')) % 64;
                }
            }
            if (accounts.empty() || years == 0)
                fail("no statistics");
            auto read = db->prepare("SELECT rowid, accID, amnt, jrnID, amntOriginalSign, companyIdent, fiscalYear, "
                                    "Trdesc, desc, trDt, effDate FROM Transactieregels WHERE amnt IS NOT NULL ORDER BY "
                                    "rowid");
            auto write = db->prepare("INSERT INTO RiskFloor (trRowID, z2_abs, flag_Z2, flag_Round, roundScore, "
                                     "flag_jrnID, flag_sign, flag_words, Words, amnt, flag_weekend, flag_holiday, "
                                     "flag_error, flag_amnt, flag_rare, RiskScore) VALUES "
                                     "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
            std::size_t bytes = 0;
            std::size_t i = 0;
            std::int64_t rowIds = 0;
            double amounts = 0;
            while (read->step()) {
                // The row id and the amount as numbers, the rest as text, as the classification reads them.
                rowIds += read->int64(0);
                amounts += read->real(2);
                bytes += readTexts(*read);
                const RiskRow& row = written[i++ % written.size()];
                write->reset();
                for (int c = 0; c < kRiskColumns; ++c) {
                    if (c == kWordsColumn)
                        write->bind(c + 1, std::string_view(row.words));
                    else if (kRealColumn[c])
                        write->bind(c + 1, row.reals[c]);
                    else
                        write->bind(c + 1, row.numbers[c]);
                }
                require(write->run(), "floor insert");
            }
            require(tx.commit(), "floor commit");
            if (bytes == 0 || i != written.size() || rowIds <= 0 || std::isnan(amounts))
                fail("the floor wrote another number of rows");
        };
        const double honestFloor = best(statisticsAndInsert);
        const double honestFloorCpu = g_lastCpu;
        std::printf("floor (statistics + reads + same rows, keyed) %7.2f s (CPU %.2f s)  %9.0f lines/s\n", honestFloor,
            honestFloorCpu, lines / honestFloor);

        // The headline: the classification beside this floor in interleaved pairs.
        for (int terms : { 0, 50, 500 }) {
            bench::makeSearchTermSettings(settings, terms, bench::TermKind::Words);
            const Paired run = paired(pairCount, statisticsAndInsert, [&] {
                JobContext context;
                require(analysis::BuildRiskClassification({ data, riskSettings, { settings.string(), "" } }, context),
                    "classify");
            });
            std::printf("classification, %3d terms   %.2fx the floor (median of %lld pairs: %.2f s, floor %.2f s; "
                        "%s)  %9.0f lines/s  peak %lld MiB\n",
                terms, run.ratio, static_cast<long long>(pairCount), run.seconds, run.floor, run.spread.c_str(),
                lines / run.seconds, static_cast<long long>(run.peakKb / 1024));
        }
    }

    // The search terms' floor: one plain scan of the two descriptions.
    const auto scanDescriptions = [&] {
        auto db = tallyrin::testing::openWritable(data.string());
        auto read = db->prepare("SELECT rowid, Trdesc, desc FROM Transactieregels");
        std::size_t bytes = 0;
        while (read->step())
            bytes += read->textView(1).size() + read->textView(2).size();
        if (bytes == 0)
            fail("no text");
    };
    std::printf("plain scan of descriptions  %7.2f s\n", best(scanDescriptions));
    // The search terms beside the plain scan, in interleaved pairs.
    const auto termsPaired = [&](const std::function<void()>& run) { return paired(pairCount, scanDescriptions, run); };

    // TALLYRIN_BENCH_TERMS_CASE="words 10" (or "rare 100", "mixed 10", ...) runs that case alone.
    const char* onlyCase = std::getenv("TALLYRIN_BENCH_TERMS_CASE");
    for (const bench::TermKind termKind : { bench::TermKind::Rare, bench::TermKind::Mixed, bench::TermKind::Words }) {
        for (int terms : { 10, 100, 1000 }) {
            const char* kind = termKind == bench::TermKind::Rare ? "rare"
                : termKind == bench::TermKind::Mixed             ? "mixed"
                                                                 : "words";
            if (termKind == bench::TermKind::Mixed && terms != 10)
                continue;
            if (onlyCase && std::string(onlyCase) != std::string(kind) + " " + std::to_string(terms))
                continue;
            bench::makeSearchTermSettings(settings, terms, termKind);
            ADFanalyse engine;
            engine.fDatabase = data;
            engine.settingsLocation.file = settings;
            engine.settingsLocation.key = "";
            require(engine.LaadZoektermenFraude(), "terms");
            const Paired counts = termsPaired([&] {
                if (!engine.DSzoektermenFIN().ok())
                    fail("counts");
            });
            std::printf("search-term counts, %-5s %4d  %.2fx the scan (median of %lld pairs: %.2f s, scan %.2f s; "
                        "%s)  peak %lld MiB\n",
                kind, terms, counts.ratio, static_cast<long long>(pairCount), counts.seconds, counts.floor,
                counts.spread.c_str(), static_cast<long long>(counts.peakKb / 1024));
            std::int64_t rows = 0;
            const Paired details = termsPaired([&] {
                auto result = engine.DSzoektermdetailsFIN();
                if (!result.ok())
                    fail("details");
                rows = result->table->rowcount();
            });
            double bytesPerRow = 0;
            std::uint64_t digest = 0;
            { // outside the timing: every cell read, as a save reads them
                auto result = engine.DSzoektermdetailsFIN();
                if (!result.ok())
                    fail("details");
                bytesPerRow = tableBytesPerRow(*result->table);
                digest = bench::sumOf(*result->table).hash;
            }
            std::printf("search-term lines, %-5s %4d   %.2fx the scan (median of %lld pairs: %.2f s, scan %.2f s; "
                        "%s)  %lld rows  peak %lld MiB (the table's own count %.0f B/row)  digest %016llx\n",
                kind, terms, details.ratio, static_cast<long long>(pairCount), details.seconds, details.floor,
                details.spread.c_str(), static_cast<long long>(rows), static_cast<long long>(details.peakKb / 1024),
                bytesPerRow, static_cast<unsigned long long>(digest));
        }
    }
    fs::remove_all(dir);
    return 0;
}
