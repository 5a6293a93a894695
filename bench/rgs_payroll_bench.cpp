// The RGS statement, the ratio table, the mapping overviews and the payroll
// statement on generated working databases in the temp folder (kept and reused
// for the same size).
//
// Financial: TALLYRIN_BENCH_LINES transaction lines (default 1,000,000) over
// two entities, two years, 500 accounts with RGS and five-level mapping codes,
// 20 journals and 13 periods. Each analysis is timed beside the floor of the
// same run, "SELECT COUNT(*), SUM(amnt) FROM Transactieregels"; xFloor is the
// time as a multiple of it. The RGS statement runs first without its indexes.
//
// Payroll: TALLYRIN_BENCH_RELATIONS income relationships (default 5,000) x 13
// periods x 30 wage lines; the statement beside a plain read of the wage lines.

#include "analysis/analysis_engine.h"
#include "database/working_schema.h"
#include "platform/sqlite.h"
#include "writable_database.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

using namespace tallyrin;

namespace {

// The sizes are shared by the generators and by the row count that main prints. They are not part
// of the names of the kept files, so after a change here the old databases in the temp folder must
// be deleted by hand to take effect.
constexpr int kAccounts = 500;
constexpr int kJournals = 20;
constexpr int kPeriods = 13;
constexpr int kLinesPerPeriod = 30;
// Used twice: main creates the settings database with this key and runAnalysis hands the same one
// to the engine, so both must change together.
constexpr std::string_view kKey = "bench-settings-key";

// Ends the process with status 2. Being noreturn, it lets callers use a result straight after
// their check without an else branch.
[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "rgs_payroll_bench: %s\n", what.c_str());
    std::exit(2);
}

// Takes the label as a plain pointer and builds the message only on failure, which matters because
// it runs once for every generated row.
void must(const Status& status, const char* what)
{
    if (!status.ok())
        fail(std::string(what) + ": " + status.error().message);
}

// An unset variable gives the fallback. A set one must be a whole decimal number of at least 10:
// "1e6" stops at the e and fails, and an empty text reads as 0 and fails too.
std::int64_t fromEnvironment(const char* name, std::int64_t fallback)
{
    const char* text = std::getenv(name);
    if (!text)
        return fallback;
    char* end = nullptr;
    const long long n = std::strtoll(text, &end, 10);
    if (!end || *end || n < 10)
        fail(std::string(name) + " is not a number of at least 10: " + text);
    return n;
}

// The prefix repeats every 12 accounts and the account number makes the code unique: 13 gives
// "BLimBan13".
std::string rgsCode(int a)
{
    static const char* const kCodes[] = { "BLimKas", "BLimBan", "BVorDeb", "BSchCre", "BEivGok", "BVrzOvz", "BLasSch",
        "WOmzNop", "WAfsMat", "WBelBed", "WFbeRls", "WPerLes" };
    return kCodes[a % 12] + std::to_string(a);
}

// Five levels joined by dots, from coarse to fine: account 20 gives "6.9.7.3.20". The first level
// has 7 values, while the last is the account itself, so the deepest level has as many codes as
// there are accounts.
std::string mappingCode(int a)
{
    return std::to_string(a % 7) + "." + std::to_string(a % 11) + "." + std::to_string(a % 13) + "."
        + std::to_string(a % 17) + "." + std::to_string(a);
}

// The fixed start makes the sequence repeatable. Both generators draw from this one state, so the
// payroll amounts also depend on whether the financial database was generated earlier in the same
// run.
std::uint64_t g_seed = 0x9E3779B97F4A7C15ull;
// A linear congruential step in which unsigned overflow wraps modulo 2^64. The shift drops the low
// 33 bits, the weaker ones of such a generator, and leaves values below 2^31.
std::uint64_t nextRandom()
{
    g_seed = g_seed * 6364136223846793005ull + 1442695040888963407ull;
    return g_seed >> 33;
}

void generateFinancial(const std::filesystem::path& file, std::int64_t lines)
{
    std::filesystem::remove(file);
    must(database::createWorkingDatabase(file, database::financialTables()), "create database");
    auto db = tallyrin::testing::openWritable(file.string());
    if (!db)
        fail(db.error().message);
    // Set before the transaction begins, since SQLite does not change either setting inside one.
    // Without a journal or syncs the bulk load writes less.
    must(db->exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF"), "pragmas");
    // One transaction around all inserts; otherwise SQLite would commit each row by itself.
    sqlite::Transaction tx(*db);
    const char* const entities[] = { "E1", "E2" };
    const char* const years[] = { "2023", "2024" };
    auto account
        = db->prepare("INSERT INTO Grootboek (accID, leadReference, companyIdent, fiscalYear) VALUES (?, ?, ?, ?)");
    auto mapped
        = db->prepare("INSERT INTO Kolommenbalans (accID, CUSTOMmap1, companyIdent, fiscalYear) VALUES (?, ?, ?, ?)");
    if (!account || !mapped)
        fail("prepare master data");
    // The same account numbers return for each entity and year, so a ledger account is identified
    // by all three values together: 2 x 2 x 500 gives 2,000 rows in each of the two tables.
    for (const char* e : entities) {
        for (const char* y : years) {
            for (int a = 0; a < kAccounts; ++a) {
                const std::string id = std::to_string(1000 + a);
                account->bind(1, id).bind(2, rgsCode(a)).bind(3, e).bind(4, y);
                must(account->run(), "account");
                mapped->bind(1, id).bind(2, mappingCode(a)).bind(3, e).bind(4, y);
                must(mapped->run(), "mapping");
            }
        }
    }
    auto line = db->prepare("INSERT INTO Transactieregels (companyIdent, fiscalYear, jrnID, periodNumber, accID, "
                            "amnt, amntTp) VALUES (?, ?, ?, ?, ?, ?, ?)");
    if (!line)
        fail(line.error().message);
    for (std::int64_t i = 0; i < lines; ++i) {
        const std::int64_t transaction = i / 2;
        line->bind(1, entities[transaction % 2]).bind(2, years[(transaction / 2) % 2]);
        // As 20 is a multiple of the four entity and year combinations, each journal stays within
        // one of them: J5 occurs only in E2 for 2023.
        line->bind(3, "J" + std::to_string(transaction % kJournals));
        line->bind(4, std::to_string(transaction % kPeriods + 1));
        // Draws from the same range, 1000 up to 1499, that the ledger accounts above were given,
        // so each line finds its account.
        line->bind(5, std::to_string(1000 + nextRandom() % kAccounts));
        // Amounts run from 0.00 to 99,999.99 in whole cents.
        line->bind(6, static_cast<double>(nextRandom() % 10'000'000) / 100.0).bind(7, i % 2 ? "C" : "D");
        must(line->run(), "line");
    }
    must(tx.commit(), "commit");
}

void generatePayroll(const std::filesystem::path& file, std::int64_t relationships)
{
    std::filesystem::remove(file);
    must(database::createWorkingDatabase(file, database::payrollTables()), "create database");
    auto db = tallyrin::testing::openWritable(file.string());
    if (!db)
        fail(db.error().message);
    must(db->exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF"), "pragmas");
    sqlite::Transaction tx(*db);
    auto component = db->prepare("INSERT INTO looncomponent (IdLncmp, OmsLncmp, LncmpCd) VALUES (?, ?, ?)");
    auto employee = db->prepare("INSERT INTO werknemer (Persnr, SignNm, Gebdat) VALUES (?, ?, '1980-01-01')");
    auto relation = db->prepare("INSERT INTO inkomstenverhoudingVast (Persnr, inkVnr, BrpOms) VALUES (?, '1', ?)");
    auto period = db->prepare("INSERT INTO loontijdvak (Persnr, inkVnr, Prdnr, AantSV) VALUES (?, '1', ?, '21')");
    auto wage = db->prepare("INSERT INTO wknrLooncomponent (Persnr, inkVnr, Prdnr, IdLncmp, LnOverPrdnr, Bdr) "
                            "VALUES (?, '1', ?, ?, ?, ?)");
    auto basis = db->prepare(
        "INSERT INTO wknrGrondslagPremieloon (Persnr, inkVnr, Prdnr, IdGrPrLn, Bdr) VALUES (?, '1', ?, ?, ?)");
    if (!component || !employee || !relation || !period || !wage || !basis)
        fail("prepare payroll");
    for (int c = 0; c < kLinesPerPeriod; ++c) {
        component->bind(1, "LC" + std::to_string(c)).bind(2, "Component " + std::to_string(c));
        // With 30 components the codes run from 3 to 32; the modulus would matter only beyond 50.
        component->bind(3, std::to_string(3 + c % 50));
        must(component->run(), "component");
    }
    // Each relationship gets one employee, 13 periods and 390 wage lines, so the default of 5,000
    // gives 1,950,000 wage lines.
    for (std::int64_t r = 0; r < relationships; ++r) {
        const std::string persnr = std::to_string(100000 + r);
        employee->bind(1, persnr).bind(2, "Werknemer " + persnr);
        must(employee->run(), "employee");
        relation->bind(1, persnr).bind(2, "Functie");
        must(relation->run(), "relation");
        for (int p = 1; p <= kPeriods; ++p) {
            const std::string prdnr = std::to_string(p);
            period->bind(1, persnr).bind(2, prdnr);
            must(period->run(), "period");
            for (int c = 0; c < kLinesPerPeriod; ++c) {
                // The fourth parameter is bound in both branches, because SQLite keeps bindings
                // when a statement is reset and an earlier correction period could otherwise carry
                // over. Period 1 has no period before it and so gets no correction.
                wage->bind(1, persnr).bind(2, prdnr).bind(3, "LC" + std::to_string(c));
                // One line in thirty is a correction over the period before.
                if (c == 0 && p > 1)
                    wage->bind(4, std::to_string(p - 1));
                else
                    wage->bind(4, nullptr);
                wage->bind(5, static_cast<double>(nextRandom() % 500'000) / 100.0);
                must(wage->run(), "wage line");
            }
            basis->bind(1, persnr).bind(2, prdnr).bind(3, "GR1").bind(4, 3000.0);
            must(basis->run(), "premium basis");
        }
    }
    must(tx.commit(), "commit");
}

// Filled by main before the benchmarks run. The registered functions read these when they are
// called, not when they are registered.
std::filesystem::path g_financial;
std::filesystem::path g_payroll;
std::filesystem::path g_settings;
double g_floor = 0;
double g_payrollFloor = 0;

// Takes the least time, since other activity on the machine can only add to a run. With zero runs
// it would return the starting value of 1e9 seconds.
double bestOf(int runs, const std::function<void()>& work)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

double scanFloor()
{
    // Opened outside the timed work, so the floor holds only preparing and running the query. The
    // first run also warms the file cache for the later ones.
    auto db = sqlite::Database::openReadOnly(g_financial.string());
    if (!db)
        fail(db.error().message);
    return bestOf(3, [&] {
        auto stmt = db->prepare("SELECT COUNT(*), SUM(amnt) FROM Transactieregels");
        if (!stmt || !stmt->step())
            fail("floor query");
        benchmark::DoNotOptimize(stmt->real(1));
    });
}

double wageReadFloor()
{
    auto db = sqlite::Database::openReadOnly(g_payroll.string());
    if (!db)
        fail(db.error().message);
    return bestOf(2, [&] {
        auto stmt = db->prepare("SELECT Persnr, inkVnr, Prdnr, IdLncmp, LnOverPrdnr, Bdr FROM wknrLooncomponent");
        if (!stmt)
            fail("wage read");
        // Summing the text sizes and passing the total to DoNotOptimize keeps the column reads
        // from being optimised away.
        std::size_t bytes = 0;
        while (stmt->step()) {
            for (int c = 0; c < 6; ++c)
                bytes += stmt->textView(c).size();
        }
        benchmark::DoNotOptimize(bytes);
    });
}

using Run = std::function<AnalysisResult(ADFanalyse&)>;

// Times one analysis by hand and reports it as a multiple of the given floor. It relies on
// UseManualTime at registration, without which the time set here is not used.
void runAnalysis(benchmark::State& state, const std::filesystem::path& database, double floor, const Run& run)
{
    double total = 0;
    std::int64_t rows = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // A fresh engine for each iteration, so no state held in the object passes from one to the
        // next. Its setup is timed; its destruction and that of the result are not.
        ADFanalyse engine;
        engine.fDatabase = database;
        engine.rgsVersion = "37";
        engine.settingsLocation.file = g_settings;
        engine.settingsLocation.key = std::string(kKey);
        auto result = run(engine);
        if (!result.ok())
            fail(result.error().message);
        rows = result->table->rowcount();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["floor_s"] = floor;
    // The mean time divided by the floor: 0.4 s in one iteration against a floor of 0.05 s gives
    // 8.
    state.counters["xFloor"] = total / static_cast<double>(state.iterations()) / floor;
}

void registerAll()
{
    // The function is captured by value, because the benchmark is called after registerAll has
    // returned.
    const auto financial = [](const char* name, Run run) {
        benchmark::RegisterBenchmark(name, [run](benchmark::State& s) { runAnalysis(s, g_financial, g_floor, run); })
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    };
    // Must stay registered ahead of "RgsStatementAgain", as benchmarks run in order of
    // registration by default.
    benchmark::RegisterBenchmark("RgsStatementFirstWithIndexes",
        [](benchmark::State& s) {
            // Dropping the indexes puts a reused file in the same starting state on every run. It
            // falls outside the reported time, and the connection is closed before the engine
            // opens the file.
            auto db = tallyrin::testing::openWritable(g_financial.string());
            for (const char* index : { "idx_tr_acc_comp_year", "idx_gb_acc_comp_year", "idx_gb_leadReference" })
                must(db->exec(std::string("DROP INDEX IF EXISTS ") + index), "drop index");
            db->close();
            runAnalysis(s, g_financial, g_floor, [](ADFanalyse& e) { return e.DSrgsFS(); });
        })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    financial("RgsStatementAgain", [](ADFanalyse& e) { return e.DSrgsFS(); });
    financial("RatioTable13Periods", [](ADFanalyse& e) { return e.DSrgsRATIO(); });
    // The mapping level is a field of the engine and has to be set before the call.
    financial("MappingTotalsLevel1", [](ADFanalyse& e) {
        e.iMappingLevel = 1;
        return e.DSanalyseMapping(1);
    });
    financial("MappingTotalsLevel5", [](ADFanalyse& e) {
        e.iMappingLevel = 5;
        return e.DSanalyseMapping(1);
    });
    financial("MappingPerJournalLevel5", [](ADFanalyse& e) {
        e.iMappingLevel = 5;
        return e.DSanalyseMapping(3);
    });
    // Measured against the wage read, so its xFloor cannot be compared with those of the financial
    // analyses.
    benchmark::RegisterBenchmark("PayrollStatement",
        [](benchmark::State& s) {
            runAnalysis(s, g_payroll, g_payrollFloor, [](ADFanalyse& e) {
                JobContext job;
                return e.DSxasDetails(&job);
            });
        })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv)
{
    const std::int64_t lines = fromEnvironment("TALLYRIN_BENCH_LINES", 1'000'000);
    const std::int64_t relationships = fromEnvironment("TALLYRIN_BENCH_RELATIONS", 5'000);
    const auto folder = std::filesystem::temp_directory_path();
    g_financial = folder / ("tallyrin_rgs_bench_" + std::to_string(lines) + ".sqlite");
    g_payroll = folder / ("tallyrin_payroll_bench_" + std::to_string(relationships) + ".sqlite");
    g_settings = folder / "tallyrin_rgs_bench_main.sqlite";
    // Only existence is checked, not content: after a change to a generator the kept file must be
    // deleted. The size in the name keeps databases of different sizes apart.
    if (!std::filesystem::exists(g_financial))
        generateFinancial(g_financial, lines);
    if (!std::filesystem::exists(g_payroll))
        generatePayroll(g_payroll, relationships);
    {
        // Unlike the two data files, the settings are rebuilt on every run. The block closes the
        // writing connection before any analysis opens the file.
        std::filesystem::remove(g_settings);
        auto db = tallyrin::testing::openWritable(g_settings.string(), sqlite::OpenMode::ReadWriteCreate, kKey);
        if (!db)
            fail(db.error().message);
        must(db->exec("CREATE TABLE Mappings (Mappingnr TEXT, Omschrijving TEXT, Mappinggroep TEXT)"), "settings");
        auto insert = db->prepare("INSERT INTO Mappings VALUES (?, ?, 'CasewareWP')");
        // Numbers 0 to 16 cover every value of the first four mapping levels, whose largest
        // modulus is 17.
        for (int a = 0; a < 17; ++a) {
            insert->bind(1, std::to_string(a)).bind(2, "Mapping " + std::to_string(a));
            must(insert->run(), "mapping");
        }
    }
    // Both floors must be known before the benchmarks run, since runAnalysis divides by them.
    g_floor = scanFloor();
    g_payrollFloor = wageReadFloor();
    std::printf("floor: %.3f s for %lld lines; wage read: %.3f s for %lld lines\n", g_floor,
        static_cast<long long>(lines), g_payrollFloor,
        static_cast<long long>(relationships * kPeriods * kLinesPerPeriod));
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
