// The risk classification (all tests on, date "B") on a working database of
// generated lines (TALLYRIN_BENCH_LINES, default 1,000,000) with 0, 50 and 500
// active search terms, and the search-term counts and detail lines with 100
// terms. Beside them, in the same run, the floors: reading the same columns
// of every line and inserting as many rows with one prepared statement, into
// a fresh scratch table and into one keyed like the risk table whose previous
// rows are deleted in the same transaction; and one plain scan of the two
// descriptions. Prints
// seconds, lines per second, the ratios and the peak memory.

#include "analysis/analysis_engine.h"
#include "analysis/risk_classification.h"
#include "analysis/risk_settings.h"
#include "database/working_schema.h"
#include "platform/sqlite.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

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

const char* kWords[] = { "huur", "kantoor", "kas", "opname", "betaling", "factuur", "salaris", "lease", "auto",
    "energie", "verzekering", "rente", "bank", "correctie", "memoriaal", "afschrijving" };

void fill(const fs::path& path, std::int64_t lines)
{
    require(database::createWorkingDatabase(path, database::financialTables()), "create");
    auto db = sqlite::Database::open(path.string());
    if (!db)
        fail(db.error().message);
    require(db->exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF"), "pragma");
    sqlite::Transaction transaction(*db);
    auto insert = db->prepare("INSERT INTO Transactieregels (jrnID, trDt, effDate, accID, Trdesc, desc, amnt, "
                              "amntTp, amntOriginalSign, companyIdent, fiscalYear) VALUES (?,?,?,?,?,?,?,?,?,?,?)");
    if (!insert)
        fail(insert.error().message);
    std::mt19937_64 random(42);
    char date[16];
    for (std::int64_t i = 0; i < lines; ++i) {
        const int day = static_cast<int>(random() % 28) + 1, month = static_cast<int>(random() % 12) + 1;
        std::snprintf(date, sizeof date, "2023-%02d-%02d", month, day);
        const std::string trdesc = std::string(kWords[random() % 16]) + " " + kWords[random() % 16] + " "
            + std::to_string(random() % 10000);
        const std::string desc = std::string(kWords[random() % 16]) + " regel " + std::to_string(i % 977);
        insert->reset();
        insert->bind(1, "J" + std::to_string(random() % 20))
            .bind(2, std::string_view(date))
            .bind(3, std::string_view(date))
            .bind(4, std::to_string(1000 + random() % 500))
            .bind(5, trdesc)
            .bind(6, desc)
            .bind(7, static_cast<double>(random() % 2000000) / 100.0)
            .bind(8, random() % 2 ? "D" : "C")
            .bind(9, random() % 5 ? "P" : "N")
            .bind(10, "E1")
            .bind(11, "2023");
        require(insert->run(), "insert");
    }
    require(db->exec("WITH RECURSIVE a(n) AS (SELECT 1000 UNION ALL SELECT n + 1 FROM a WHERE n < 1499) "
                     "INSERT INTO Grootboek (accID, accDesc, companyIdent, fiscalYear) SELECT n, 'Rekening ' || n, "
                     "'E1', '2023' FROM a"),
        "accounts");
    require(db->exec("INSERT INTO Dagboek (jrnID, jrnTp, companyIdent, fiscalYear) VALUES ('J1','M','E1','2023'),"
                     "('J2','Z','E1','2023')"),
        "journals");
    require(transaction.commit(), "commit");
}

void settingsWithTerms(const fs::path& path, int terms)
{
    fs::remove(path);
    auto db = sqlite::Database::open(path.string());
    if (!db)
        fail(db.error().message);
    std::string sql = "CREATE TABLE Zoekgroep (Zoektgroep TEXT, GroepAanUit TEXT, versie TEXT);"
                      "CREATE TABLE Zoektermen (Zoekterm TEXT, Zoekgroep TEXT);"
                      "INSERT INTO Zoekgroep VALUES ('G','aan','1');BEGIN;";
    for (int i = 0; i < terms; ++i) {
        const std::string term = i < 16 ? kWords[i] : "term" + std::to_string(i);
        sql += "INSERT INTO Zoektermen VALUES ('" + term + "','G');";
    }
    require(db->exec(sql + "COMMIT;"), "settings");
}

double best(const std::function<void()>& run)
{
    double fastest = 1e300;
    for (int i = 0; i < 3; ++i) {
        const auto start = Clock::now();
        run();
        fastest = std::min(fastest, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return fastest;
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
    fill(data, lines);
    std::printf("lines %lld, peak after generation %ld MiB\n", static_cast<long long>(lines), peakMiB());

    // Floor: the same columns of every line read, as many rows inserted. The
    // bare floor writes into a fresh table without a key; the keyed floor
    // writes into a table of the risk table's layout (unique trRowID) after
    // deleting its previous rows in the same transaction, as a run must.
    const auto readAndInsert = [&](bool keyed) {
        auto db = sqlite::Database::open(data.string());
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
            for (int c = 0; c < 11; ++c)
                bytes += read->textView(c).size();
            write->reset();
            write->bind(1, read->int64(0)).bind(2, read->real(2)).bind(3, std::string_view());
            for (int c = 4; c <= 16; ++c)
                write->bind(c, 0);
            require(write->run(), "scratch insert");
        }
        require(tx.commit(), "scratch commit");
        if (bytes == 0)
            fail("no lines");
    };
    const double floor = best([&] { readAndInsert(false); });
    std::printf("floor (read + insert)       %7.2f s  %9.0f lines/s\n", floor, lines / floor);
    const double keyedFloor = best([&] { readAndInsert(true); });
    std::printf("floor, keyed, old deleted   %7.2f s  %9.0f lines/s\n", keyedFloor, lines / keyedFloor);

    analysis::RiskChoices all;
    all.date = 'B';
    const std::string riskSettings = analysis::buildRiskSettings(all);
    for (int terms : { 0, 50, 500 }) {
        settingsWithTerms(settings, terms);
        const double t = best([&] {
            JobContext context;
            require(analysis::BuildRiskClassification({ data, riskSettings, settings, "" }, context), "classify");
        });
        std::printf("classification, %3d terms   %7.2f s  %9.0f lines/s  %.2fx floor  %.2fx keyed floor  peak %ld "
                    "MiB\n",
            terms, t, lines / t, t / floor, t / keyedFloor, peakMiB());
    }

    const double scan = best([&] {
        auto db = sqlite::Database::open(data.string());
        auto read = db->prepare("SELECT rowid, Trdesc, desc FROM Transactieregels");
        std::size_t bytes = 0;
        while (read->step())
            bytes += read->textView(1).size() + read->textView(2).size();
        if (bytes == 0)
            fail("no text");
    });
    std::printf("plain scan of descriptions  %7.2f s\n", scan);
    settingsWithTerms(settings, 100);
    ADFanalyse engine;
    engine.fDatabase = data;
    engine.settingsFile = settings;
    engine.settingsKey = "";
    require(engine.LaadZoektermenFraude(), "terms");
    const double counts = best([&] {
        if (!engine.DSzoektermenFIN().ok())
            fail("counts");
    });
    std::printf("search-term counts, 100     %7.2f s  %.2fx scan  peak %ld MiB\n", counts, counts / scan, peakMiB());
    const double details = best([&] {
        if (!engine.DSzoektermdetailsFIN().ok())
            fail("details");
    });
    std::printf("search-term lines, 100      %7.2f s  %.2fx scan  peak %ld MiB\n", details, details / scan,
        peakMiB());
    fs::remove_all(dir);
    return 0;
}
