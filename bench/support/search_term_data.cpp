/*
 * Fills two SQLite databases that belong together: a ledger with made-up line descriptions and a
 * settings file with search terms. Both take their words from one list, and the rare terms repeat
 * numbers that the descriptions carry. Changing the texts on one side therefore changes what the
 * other side's terms match.
 */
#include "support/search_term_data.h"

#include "database/working_schema.h"
#include "platform/sqlite.h"
#include "support/must.h"
#include "writable_database.h"

#include <random>
#include <string>

namespace tallyrin::bench {

namespace {

// Sixteen words: the draws modulo 16 and the 16 in makeSearchTermSettings rely on that, and Mixed
// takes the first three.
const char* const kWords[] = { "huur", "kantoor", "kas", "opname", "betaling", "factuur", "salaris", "lease", "auto",
    "energie", "verzekering", "rente", "bank", "correctie", "memoriaal", "afschrijving" };

} // namespace

void makeSearchTermLines(const std::filesystem::path& path, std::int64_t lines)
{
    must(database::createWorkingDatabase(path, database::financialTables()), "create");
    auto db = must(tallyrin::testing::openWritable(path.string()), "open");
    // Has to come before the transaction, inside which SQLite changes neither setting. Without a
    // journal a broken-off run can leave a damaged file.
    must(db.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF"), "pragma");
    sqlite::Transaction transaction(db);
    auto insert = must(db.prepare("INSERT INTO Transactieregels (jrnID, trDt, effDate, accID, Trdesc, desc, amnt, "
                                  "amntTp, amntOriginalSign, companyIdent, fiscalYear) VALUES (?,?,?,?,?,?,?,?,?,?,?)"),
        "prepare");
    std::mt19937_64 random(42);
    char date[16];
    for (std::int64_t i = 0; i < lines; ++i) {
        const int day = static_cast<int>(random() % 28) + 1, month = static_cast<int>(random() % 12) + 1;
        std::snprintf(date, sizeof date, "2023-%02d-%02d", month, day);
        const std::string trdesc
            = std::string(kWords[random() % 16]) + " " + kWords[random() % 16] + " " + std::to_string(random() % 10000);
        const std::string desc = std::string(kWords[random() % 16]) + " regel " + std::to_string(i % 977);
        // SQLite takes new bindings only after a reset of a statement that ran.
        insert.reset();
        insert.bind(1, "J" + std::to_string(random() % 20))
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
        must(insert.run(), "insert");
    }
    // Accounts 1000 to 1499, the range the lines draw from.
    must(db.exec("WITH RECURSIVE a(n) AS (SELECT 1000 UNION ALL SELECT n + 1 FROM a WHERE n < 1499) "
                 "INSERT INTO Grootboek (accID, accDesc, companyIdent, fiscalYear) SELECT n, 'Rekening ' || n, "
                 "'E1', '2023' FROM a"),
        "accounts");
    must(db.exec("INSERT INTO Dagboek (jrnID, jrnTp, companyIdent, fiscalYear) VALUES ('J1','M','E1','2023'),"
                 "('J2','Z','E1','2023')"),
        "journals");
    must(transaction.commit(), "commit");
}

void makeSearchTermSettings(const std::filesystem::path& path, int terms, TermKind kind)
{
    // The CREATE TABLE statements fail on tables that already exist.
    std::filesystem::remove(path);
    auto db = must(tallyrin::testing::openWritable(path.string()), "open settings");
    std::string sql = "CREATE TABLE Zoekgroep (Zoektgroep TEXT, GroepAanUit TEXT, versie TEXT);"
                      "CREATE TABLE Zoektermen (Zoekterm TEXT, Zoekgroep TEXT);"
                      "INSERT INTO Zoekgroep VALUES ('G','aan','1');BEGIN;";
    for (int i = 0; i < terms; ++i) {
        const int words = kind == TermKind::Words ? 16 : kind == TermKind::Mixed ? 3 : 0;
        const int rare = kind == TermKind::Words ? 0 : 77;
        // Mixed with 10 terms gives huur, kantoor, kas and regel 900 to regel 906; from index 80
        // on come made-up terms such as term80.
        const std::string term = i < words ? std::string(kWords[i])
            : i < words + rare             ? "regel " + std::to_string(900 + i - words)
                                           : "term" + std::to_string(i);
        sql += "INSERT INTO Zoektermen VALUES ('" + term + "','G');";
    }
    must(db.exec(sql + "COMMIT;"), "settings");
}

} // namespace tallyrin::bench
