/*
 * Fills working databases with generated bookkeeping data for benchmarks. One function goes
 * through the conversion engine, inserts master records one by one and then binds transaction
 * lines to a single prepared statement, drawing its values from a generator with a fixed seed. The
 * other creates the tables directly and lets one recursive SQL statement compute all lines. In
 * both, a failing step prints what it was doing and ends the process, so callers get no error to
 * handle.
 */
#include "support/working_database.h"

#include "database/conversion_engine.h"
#include "database/working_schema.h"
#include "platform/sqlite.h"
#include "writable_database.h"

#include <cstdio>
#include <cstdlib>
#include <random>

namespace tallyrin::bench {

namespace {

// The random draws below use these counts as moduli, so a line refers just to journals, accounts
// and relations that were inserted.
constexpr int kJournals = 50;
constexpr int kAccounts = 500;
constexpr int kRelations = 2000;

// Ends the process with exit code 1 on a failed status; `what` names the step in the message.
void require(const Status& status, const char* what)
{
    if (!status.ok()) {
        std::fprintf(stderr, "working database: %s: %s\n", what, status.error().message.c_str());
        std::exit(1);
    }
}

std::string label(const char* prefix, long n)
{
    return prefix + std::to_string(n);
}

} // namespace

std::string makeWorkingDatabase(const std::string& path, std::int64_t lines)
{
    // After creation the path is read from the engine's fDatabase, both to open the file and to
    // return it.
    ROZazude engine;
    engine.fDatabase = path;
    require(engine.CreateDatabase(false), "create");
    auto db = tallyrin::testing::openWritable(engine.fDatabase.string());
    // SQLite does not let these settings change inside a transaction, so they come before it.
    // Without a journal there is nothing to roll back to: a run that fails halfway leaves a file
    // that cannot be used.
    require(db->exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF"), "pragma");
    // One transaction spans all inserts, which spares a commit per row.
    sqlite::Transaction t(*db);
    require(db->exec("INSERT INTO Algemeen (fiscalYear, startDate, endDate, curCode, dateCreated, softwareDesc, "
                     "softwareVersion, companyIdent, companyName, taxRegistrationCountry, taxRegIdent) VALUES "
                     "('2023', '2023-01-01', '2023-12-31', 'EUR', '2024-01-15', 'Bench', '1.0', 'BENCH', "
                     "'Caf\xC3\xA9 Bench B.V.', 'NL', 'NL001B01')"),
        "general");
    for (int j = 0; j < kJournals; ++j)
        require(db->insertRecord("Dagboek",
                    { { "jrnID", label("J", j) }, { "desc", label("Dagboek ", j) }, { "jrnTp", std::string("G") },
                        { "companyIdent", std::string("BENCH") }, { "fiscalYear", std::string("2023") } }),
            "journal");
    // Accounts run from "1000" to "1499", odd ones of type B and even ones of type P, spread over
    // 40 lead codes.
    for (int a = 0; a < kAccounts; ++a)
        require(db->insertRecord("Grootboek",
                    { { "accID", std::to_string(1000 + a) }, { "accDesc", label("Rekening ", a) },
                        { "accTp", std::string(a % 2 ? "B" : "P") }, { "leadCode", label("L", a % 40) },
                        { "companyIdent", std::string("BENCH") }, { "fiscalYear", std::string("2023") } }),
            "account");
    for (int r = 0; r < kRelations; ++r) {
        // Every seventh relation, from R0 on, gets an accented name. Types alternate: even numbers
        // are S, odd ones C.
        require(db->insertRecord("Relaties",
                    { { "custSupID", label("R", r) }, { "CUSTstatus", std::string("C") },
                        { "custSupName", label(r % 7 ? "Relatie " : "Caf\xC3\xA9 ", r) },
                        { "taxRegIdent", label("NL", 100000 + r) }, { "custSupTp", std::string(r % 2 ? "C" : "S") },
                        { "companyIdent", std::string("BENCH") }, { "fiscalYear", std::string("2023") } }),
            "relation");
        // The street literal is split after \x9F because a hex escape takes in all hex digits that
        // follow, and the next letter is an "e". The remainder by 300 makes streets recur among
        // the relations.
        require(db->insertRecord("Adressen",
                    { { "custSupID", label("R", r) }, { "ADRESsoort", std::string("S") },
                        { "ADRESstatus", std::string("C") },
                        { "streetname",
                            label("Stra\xC3\x9F"
                                  "e ",
                                r % 300) },
                        { "number", std::to_string(r % 90 + 1) }, { "city", std::string("Utrecht") },
                        { "postalCode", std::to_string(1000 + r % 8000) + " AB" }, { "country", std::string("NL") },
                        { "companyIdent", std::string("BENCH") }, { "fiscalYear", std::string("2023") } }),
            "address");
        require(db->insertRecord("Bankrekeningen",
                    { { "custSupID", label("R", r) }, { "BANKstatus", std::string("C") },
                        { "bankAccNr", label("NL00BANK0", 100000 + r) }, { "companyIdent", std::string("BENCH") },
                        { "fiscalYear", std::string("2023") } }),
            "bank");
    }
    // Prepared once and bound again for each line; the bind numbers below follow the order of the
    // question marks, not of the columns, since some columns hold fixed values.
    auto insert = db->prepare(
        "INSERT INTO Transactieregels (jrnID, periodNumber, Trnr, nr, trDt, Trdesc, userID, accID, effDate, docRef, "
        "costID, \"desc\", amnt, amntTp, custSupID, vatID, vatPerc, vatAmnt, vatAmntTp, curCode, curAmnt, "
        "companyIdent, fiscalYear) VALUES (?, ?, ?, ?, ?, ?, 'bench', ?, ?, ?, 'KP1', ?, ?, ?, ?, 'H21', 21, ?, ?, "
        "'EUR', ?, 'BENCH', '2023')");
    // The fixed seed makes the draws repeat from run to run. Adding, removing or moving a draw
    // changes all values after it.
    std::mt19937 random(11);
    // Ten characters of date and the closing NUL.
    char date[11];
    std::string journal;
    // TALLYRIN_BENCH_NUMBERS_PER_JOURNAL set: each journal numbers its own
    // transactions from 1, as many packages do, so every number is in more
    // than one journal.
    const bool perJournal = std::getenv("TALLYRIN_BENCH_NUMBERS_PER_JOURNAL") != nullptr;
    // The last number given out in each journal, used just when journals number their own
    // transactions.
    std::int64_t numbers[kJournals] = {};
    std::int64_t number = 0;
    for (std::int64_t i = 0; i < lines; ++i) {
        if (i % 4 == 0) {
            const auto j = static_cast<long>(random() % kJournals);
            journal = label("J", j);
            number = perJournal ? ++numbers[j] : i / 4;
        }
        const int month = static_cast<int>(random() % 12) + 1;
        // Days stop at 28, so every month has the day.
        const int day = static_cast<int>(random() % 28) + 1;
        std::snprintf(date, sizeof date, "2023-%02d-%02d", month, day);
        // Drawn in whole cents, from 0.00 to 99999.99.
        const double amount = static_cast<double>(random() % 10000000) / 100.0;
        const bool accented = i % 10 == 0;
        // The account (7) is drawn before the relation (13): in a chain of calls C++ evaluates the
        // earlier call's arguments first, so the draws keep one order.
        insert->bind(1, journal)
            .bind(2, std::to_string(month))
            .bind(3, std::to_string(number))
            .bind(4, std::to_string(i % 4 + 1))
            .bind(5, date)
            .bind(6,
                accented ? "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
                           "e & co"
                         : "Verkoopfactuur")
            .bind(7, std::to_string(1000 + random() % kAccounts))
            .bind(8, date)
            .bind(9, label("F", static_cast<long>(i / 4)))
            .bind(10, accented ? "Levering caf\xC3\xA9 \xE2\x82\xAC" : "Omschrijving van de regel")
            .bind(11, amount)
            .bind(12, i % 2 ? "C" : "D")
            .bind(13, label("R", static_cast<long>(random() % kRelations)))
            .bind(14, amount * 0.21)
            .bind(15, i % 2 ? "C" : "D")
            .bind(16, amount);
        require(insert->run(), "line");
    }
    require(t.commit(), "commit");
    return engine.fDatabase.string();
}

// Works without random draws: every value follows from the line number i, so the same `lines`
// gives the same rows.
void makeOneAccountDatabase(const std::string& path, std::int64_t lines)
{
    require(database::createWorkingDatabase(path, database::financialTables()), "create");
    auto db = testing::openWritable(path);
    if (!db)
        require(db.error(), "open");
    // The recursive query counts i from 1 to `lines`. Integer division puts i = 3, 4 and 5 in
    // transaction T1. The day offset i % 365 is at most 364, so dates stay within 2023. Amounts
    // run from -500 in steps of a seventh, to about 924.57 at i % 9973 = 9972.
    require(db->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(lines)
                + ") INSERT INTO Transactieregels (companyIdent, fiscalYear, jrnID, periodNumber, trDt, "
                  "Trnr, accID, amnt, amntTp, custSupID, docRef, Trdesc, desc, vatID, effDate, sourceID, "
                  "userID) SELECT 'E1', '2023', 'J' || (i % 20), CAST(1 + i % 12 AS TEXT), "
                  "date('2023-01-01', '+' || (i % 365) || ' days'), 'T' || (i / 3), '1000', "
                  "(i % 9973) / 7.0 - 500, CASE i % 2 WHEN 0 THEN 'D' ELSE 'C' END, 'R' || (i % 500), "
                  "'DOC' || i, 'Omschrijving van transactie ' || (i / 3), 'regel ' || i, 'V21', "
                  "date('2023-01-01', '+' || (i % 365) || ' days'), 'S1', 'U1' FROM n"),
        "lines");
}

} // namespace tallyrin::bench
