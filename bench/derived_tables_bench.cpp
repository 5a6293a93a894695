// The result window's derived tables on a generated table of
// TALLYRIN_BENCH_ROWS rows (default 1,000,000) and 20 columns: sums, search,
// quick filter, range, top 100, pivot and cancelling pairs, each beside the
// floor of copying the table once, cell by cell, in the same run; the pairs
// also at 10,000 and 100,000 rows. Then the column enrichment of as many
// tagged rows (journal name, account name, risk score) beside its floor, and
// beside reading one column of the same lines by row id in the same batches of
// 500 ("read"). Prints seconds, the ratios and the peak memory.
//
// The floor of an enrichment is the least work that gives its table: the
// columns it needs read by row id in the same batches of 500 (for a name, the
// line's key; for the risk score and explanation, the score and the ten flags
// of the line's risk row), and the shown table copied once with the added
// cells, through the table's own copy with added columns; the names
// themselves come from a small table and are left out.

#include "core/dataset.h"
#include "database/working_schema.h"
#include "platform/sqlite.h"
#include "support/measure.h"
#include "support/must.h"
#include "views/column_enrichment.h"
#include "views/derived_tables.h"
#include "writable_database.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

using namespace tallyrin;
using bench::must;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "derived_tables_bench: %s\n", what.c_str());
    std::exit(1);
}

const char* kWords[] = { "huur", "kantoor", "kas", "opname", "betaling", "factuur", "salaris", "lease", "auto",
    "energie", "verzekering", "rente", "bank", "correctie", "memoriaal", "afschrijving" };

// 20 columns: codes, texts, a date, amounts (Saldo, Debet, Credit and more),
// whole numbers; about a third of the amounts cancel a later one.
Dataset generate(std::int64_t rows)
{
    Dataset t;
    const char* heads[20]
        = { "accID", "jrnID", "trDt", "Omschrijving", "Saldo", "Debet", "Credit", "Aantal", "nr", "docRef", "custSupID",
              "costID", "Bedrag2", "Bedrag3", "Tekst1", "Tekst2", "Code1", "Code2", "Heel2", "Tekst3" };
    const std::int64_t types[20] = { 4, 4, 3, 1, 2, 2, 2, 5, 1, 1, 4, 4, 2, 2, 1, 1, 4, 4, 5, 1 };
    for (int c = 0; c < 20; ++c)
        t.AddHead(heads[c], types[c]);
    std::mt19937_64 random(24);
    t.reserve(static_cast<std::size_t>(rows) * 20, static_cast<std::size_t>(rows) * 160);
    char buffer[64];
    std::vector<std::string> cells(20);
    long last = 0;
    for (std::int64_t r = 0; r < rows; ++r) {
        const long cents = static_cast<long>(random() % 2000000) - 1000000;
        const long saldo = (r % 3 == 1) ? -last : cents; // every third row cancels the one before
        last = saldo;
        std::snprintf(buffer, sizeof buffer, "%ld.%02ld", saldo / 100, std::labs(saldo % 100));
        cells[0] = std::to_string(1000 + random() % 500);
        cells[1] = "J" + std::to_string(random() % 20);
        std::snprintf(buffer + 32, 32, "2023-%02d-%02d", static_cast<int>(random() % 12) + 1,
            static_cast<int>(random() % 28) + 1);
        cells[2] = buffer + 32;
        cells[3] = std::string(kWords[random() % 16]) + " " + kWords[random() % 16] + " " + std::to_string(r % 977);
        cells[4] = (saldo < 0 && saldo / 100 == 0 ? "-" : "") + std::string(buffer);
        cells[5] = saldo > 0 ? cells[4] : "0.00";
        cells[6] = saldo < 0 ? cells[4].substr(1) : "0.00";
        cells[7] = std::to_string(random() % 100);
        cells[8] = std::to_string(r);
        cells[9] = "DOC" + std::to_string(random() % 100000);
        cells[10] = "R" + std::to_string(random() % 5000);
        cells[11] = "K" + std::to_string(random() % 50);
        cells[12] = std::to_string(random() % 100000) + ".50";
        cells[13] = std::to_string(random() % 1000) + ".25";
        cells[14] = kWords[random() % 16];
        cells[15] = "regel " + std::to_string(random() % 1000);
        cells[16] = "C" + std::to_string(random() % 10);
        cells[17] = "D" + std::to_string(random() % 10);
        cells[18] = std::to_string(random() % 1000);
        cells[19] = "omschrijving " + std::to_string(random() % 100);
        t.appendRow(std::span<const std::string>(cells));
        t.appendRowTag(std::to_string(r + 1));
    }
    t.bRowtag = true;
    return t;
}

// The floor: the table copied once, cell by cell, with its tags.
std::shared_ptr<Dataset> copyOnce(const Dataset& shown)
{
    auto copy = std::make_shared<Dataset>();
    for (std::int64_t c = 1; c <= shown.colcount(); ++c)
        copy->AddHead(shown.GetHead(c), shown.GetType(c));
    for (std::int64_t r = 1; r <= shown.rowcount(); ++r) {
        for (std::int64_t c = 1; c <= shown.colcount(); ++c)
            copy->appendCell(shown.cellView(r, c));
        copy->appendRowTag(shown.sRowtag(r));
    }
    copy->bRowtag = true;
    return copy;
}

double best(const std::function<void()>& run, int times = 3)
{
    double fastest = 1e300;
    for (int i = 0; i < times; ++i) {
        const auto start = Clock::now();
        run();
        fastest = std::min(fastest, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return fastest;
}

double peakMiB()
{
    return static_cast<double>(bench::peakMemoryKb()) / 1024.0;
}

void report(const char* what, double seconds, double floor, const char* floorName)
{
    std::printf("%-28s %7.3f s  %6.2fx %s  peak %6.0f MiB\n", what, seconds, seconds / floor, floorName, peakMiB());
}

// A working database of `lines` lines with journals, accounts and risk rows.
void fillWorkingDatabase(const fs::path& path, std::int64_t lines)
{
    must(database::createWorkingDatabase(path, database::financialTables()), "create");
    auto db = must(tallyrin::testing::openWritable(path.string()), "open");
    must(db.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF"), "pragma");
    sqlite::Transaction transaction(db);
    auto insert = must(db.prepare("INSERT INTO Transactieregels (rowid, jrnID, accID, amnt, companyIdent, "
                                  "fiscalYear) VALUES (?,?,?,?,'E1','2023')"),
        "prepare");
    std::mt19937_64 random(7);
    for (std::int64_t i = 1; i <= lines; ++i) {
        insert.reset();
        insert.bind(1, i)
            .bind(2, "J" + std::to_string(random() % 20))
            .bind(3, std::to_string(1000 + random() % 500))
            .bind(4, static_cast<double>(random() % 100000) / 100.0);
        must(insert.run(), "line");
    }
    must(db.exec("WITH RECURSIVE a(n) AS (SELECT 1000 UNION ALL SELECT n + 1 FROM a WHERE n < 1499) "
                 "INSERT INTO Grootboek (accID, accDesc, companyIdent, fiscalYear) SELECT n, 'Rekening ' || n, "
                 "'E1', '2023' FROM a;"
                 "WITH RECURSIVE a(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM a WHERE n < 19) "
                 "INSERT INTO Dagboek (jrnID, desc, companyIdent, fiscalYear) SELECT 'J' || n, 'Dagboek ' || n, "
                 "'E1', '2023' FROM a;"
                 "INSERT INTO RisicoclassificatieTR (trRowID, amnt, RiskScore, flag_Z2, flag_weekend, flag_error, "
                 "flag_holiday) SELECT rowid, amnt, rowid % 7, rowid % 2, rowid % 3 = 0, rowid % 5 = 0, rowid % 11 = 0 "
                 "FROM Transactieregels"),
        "reference rows");
    must(transaction.commit(), "commit");
}

} // namespace

int main()
{
    const std::int64_t rows = bench::countFromEnvironment("TALLYRIN_BENCH_ROWS", 1000000, 1, fail);
    const Dataset shown = generate(rows);
    std::printf("rows %lld x 20 columns, peak after generation %.0f MiB\n", static_cast<long long>(rows), peakMiB());

    const double floor = best([&] {
        if (copyOnce(shown)->rowcount() != rows)
            fail("copy");
    });
    std::printf("%-28s %7.3f s  %9.0f rows/s\n", "floor: copy the table once", floor, rows / floor);

    const std::vector<std::int64_t> types = shown.stype();
    report("sums", best([&] { views::sumCols(shown, types); }), floor, "copy");
    report("search (any cell)", best([&] { views::SearchINdataSet(shown, "Kantoor 97"); }), floor, "copy");
    report("quick filter", best([&] { views::QuickFilterdataSet(shown, "1234", 0); }), floor, "copy");
    report("range (tussen)", best([&] { views::FilterOpBereik(shown, 4, "tussen", -100, 100, false, "Saldo"); }), floor,
        "copy");
    report(
        "top and bottom 100", best([&] { views::ZoekTopBottom(shown, 4, 100, true, true, "Saldo"); }), floor, "copy");
    report("pivot on accID", best([&] { views::MaakDraaitabel(shown, 0); }), floor, "copy");
    report("cancelling pairs", best([&] { views::ZoekWegvallers(shown, 4, 0); }), floor, "copy");
    report("cancelling pairs by custSupID", best([&] { views::ZoekWegvallers(shown, 4, 11); }), floor, "copy");
    for (const std::int64_t n : { std::int64_t { 10000 }, std::int64_t { 100000 } }) {
        if (n >= rows)
            break;
        const Dataset part = generate(n);
        const double copy = best([&] { copyOnce(part); });
        const double pairs = best([&] { views::ZoekWegvallers(part, 4, 0); });
        std::printf(
            "pairs at %7lld rows         %7.3f s  %6.2fx copy\n", static_cast<long long>(n), pairs, pairs / copy);
    }

    // Enrichment of the same rows, tagged 1..rows.
    const fs::path dir = fs::temp_directory_path() / ("derived_tables_bench_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path data = dir / "data.sqlite";
    fillWorkingDatabase(data, rows);
    const views::DatabaseOpener opener = views::readOnlyOpener(data);
    const double read = best([&] {
        auto db = must(opener(), "open");
        std::string sql = "SELECT rowid, jrnID FROM Transactieregels WHERE rowid IN (";
        for (std::size_t k = 0; k < views::kEnrichmentBatch; ++k)
            sql += k ? ",?" : "?";
        auto batch = must(db.prepare(sql + ")"), "prepare");
        std::size_t bytes = 0;
        for (std::int64_t from = 1; from <= rows; from += static_cast<std::int64_t>(views::kEnrichmentBatch)) {
            batch.reset();
            for (std::size_t k = 0; k < views::kEnrichmentBatch; ++k)
                batch.bind(static_cast<int>(k) + 1, from + static_cast<std::int64_t>(k));
            while (batch.step())
                bytes += batch.textView(1).size();
        }
        if (bytes == 0)
            fail("no lines read");
    });
    std::printf("%-28s %7.3f s  %9.0f rows/s\n", "read: one column by row id", read, rows / read);
    const auto reportBoth = [&](const char* what, double seconds, double floor) {
        std::printf("%-28s %7.3f s  %6.2fx floor  %6.2fx read  peak %6.0f MiB\n", what, seconds, seconds / floor,
            seconds / read, peakMiB());
    };

    // The floor of an enrichment: `sql` (its columns read by row id, the id
    // first) in batches, a cell per added column built from them, then the
    // copy with those cells after the first column.
    const auto enrichFloor = [&](const std::string& sql, int added) {
        auto db = must(opener(), "open");
        std::string batchSql = sql + " IN (";
        for (std::size_t k = 0; k < views::kEnrichmentBatch; ++k)
            batchSql += k ? ",?" : "?";
        auto batch = must(db.prepare(batchSql + ")"), "prepare");
        const int columns = batch.columnCount();
        std::vector<std::string> cells(static_cast<std::size_t>(rows));
        for (std::int64_t from = 1; from <= rows; from += static_cast<std::int64_t>(views::kEnrichmentBatch)) {
            batch.reset();
            for (std::size_t k = 0; k < views::kEnrichmentBatch; ++k)
                batch.bind(static_cast<int>(k) + 1, from + static_cast<std::int64_t>(k));
            while (batch.step()) {
                std::string& cell = cells[static_cast<std::size_t>(batch.int64(0) - 1)];
                for (int c = 1; c < columns; ++c)
                    cell += batch.textView(c);
            }
        }
        // The added cells as columns of their own, joined to the shown table's
        // in one copy, the tags with them.
        Dataset addedColumns;
        for (int a = 0; a < added; ++a)
            addedColumns.AddHead("Toegevoegd" + std::to_string(a), 1);
        addedColumns.reserve(cells.size() * static_cast<std::size_t>(added), 0);
        for (const std::string& cell : cells) {
            for (int a = 0; a < added; ++a)
                addedColumns.appendCell(cell);
        }
        auto copy = std::make_shared<Dataset>(shown.withColumnsOf(addedColumns, 1));
        copy->copyTrimmedRowtags(shown);
        copy->bRowtag = true;
        if (copy->rowcount() != rows)
            fail("the floor's copy is short");
    };
    const double journalFloor = best(
        [&] { enrichFloor("SELECT rowid, jrnID, companyIdent, fiscalYear FROM Transactieregels WHERE rowid", 1); });
    std::printf("%-28s %7.3f s  %9.0f rows/s\n", "floor: line keys + copy", journalFloor, rows / journalFloor);
    reportBoth("journal name", best([&] { must(views::ADDdagboeknaam(shown, 1, opener), "journal"); }), journalFloor);
    const double accountFloor = best(
        [&] { enrichFloor("SELECT rowid, accID, companyIdent, fiscalYear FROM Transactieregels WHERE rowid", 1); });
    std::printf("%-28s %7.3f s  %9.0f rows/s\n", "floor: account keys + copy", accountFloor, rows / accountFloor);
    reportBoth("account name", best([&] { must(views::ADDgrootboeknaam(shown, 1, opener), "account"); }), accountFloor);
    const double riskFloor = best([&] {
        enrichFloor("SELECT trRowID, RiskScore, flag_Z2, flag_Round, flag_jrnID, flag_sign, flag_words, flag_weekend, "
                    "flag_amnt, flag_rare, flag_error, flag_holiday FROM RisicoclassificatieTR WHERE trRowID",
            2);
    });
    std::printf("%-28s %7.3f s  %9.0f rows/s\n", "floor: risk rows + copy", riskFloor, rows / riskFloor);
    reportBoth("risk score + explanation",
        best([&] { must(views::ADDriskclassificatieGEN(shown, 1, "RiskScore", "", opener), "risk"); }), riskFloor);
    fs::remove_all(dir);
    return 0;
}
