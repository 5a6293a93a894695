/*
 * Builds a throwaway SQLite database for a test and offers helpers to query it, change it and make
 * updates fail. EditorDatabase writes the fixture statements into a file inside its own temporary
 * directory, and tests pass that path to the functions they exercise. The helpers hand over the
 * same path on each call, so the file on disk is the state they share with the tested code.
 */
#pragma once

// A small financial working database for the editors: two companies by two
// years sharing ids, a quote in an id, every sort of kind, journals inserted
// as 20, 10, 30 (and one with a trailing blank), journal 50 with lines only.

#include "database/maintenance_fixture.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tallyrin::testing {

// Row order counts: tests compare lists read by rowid, so the accounts of A 2024 must stay 1000,
// 8000, O'Brien, 9000, 9100, 7000, 4000.
inline const std::vector<std::string> kEditorFixture {
    "INSERT INTO Algemeen (companyIdent, fiscalYear, RGSVersion) VALUES "
    "('A', '2024', 'RGS 3.5'), ('A', '2025', 'RGS 3.5'), ('B', '2025', 'RGS 3.6')",
    "INSERT INTO Grootboek (accID, accDesc, accTp, leadReference, companyIdent, fiscalYear) VALUES "
    "('1000', 'Kas', 'B', 'BLimKas', 'A', '2024'), ('8000', 'Omzet', 'P', NULL, 'A', '2024'), "
    "('O''Brien', 'Quote', 'p', '  WOmzNop  ', 'A', '2024'), ('9000', 'Leeg', '', 'BIvaKouVvpXYZ', 'A', '2024'), "
    "('9100', 'Null', NULL, '', 'A', '2024'), ('7000', 'Memo', 'M', 'ZZZ', 'A', '2024'), "
    "('4000', 'Bank', 'b', NULL, 'A', '2024'), "
    "('1000', 'Kas', 'B', 'BLimKas', 'A', '2025'), ('8000', 'Omzet', 'P', 'WOmz', 'A', '2025'), "
    "('1000', 'Kas B', 'B', NULL, 'B', '2025'), ('2000', 'Debiteuren', NULL, NULL, 'B', '2025')",
    "INSERT INTO Dagboek (jrnID, desc, jrnTp, offsetAccID, companyIdent, fiscalYear) VALUES "
    "('20', 'Bank', 'B', '1000', 'A', '2024'), ('10', 'Memo', 'm', '', 'A', '2024'), "
    "('30', 'Kas', 'O', '1000', 'A', '2024'), ('40 ', 'Spatie', NULL, '', 'A', '2024'), "
    "('20', 'Bank', 'B', '1000', 'A', '2025'), ('20', 'Bank B', 'Z', '1000', 'B', '2025')",
    "INSERT INTO Transacties (nr, jrnID, companyIdent, fiscalYear) VALUES "
    "('1', '20', 'A', '2024'), ('2', '20', 'A', '2024'), ('1', '10', 'A', '2024'), ('1', '20', 'A', '2025')",
    "INSERT INTO Transactieregels (jrnID, Trnr, accID, amnt, companyIdent, fiscalYear) VALUES "
    "('20', '1', '1000', 5, 'A', '2024'), ('20', '1', '8000', 5, 'A', '2024'), ('20', '2', '1000', 1, 'A', '2024'), "
    "('10', '1', 'O''Brien', 2, 'A', '2024'), ('50', '9', '1000', 3, 'A', '2024'), "
    "('50', '9', '1000', 4, 'A', '2024'), ('20', '1', '1000', 7, 'A', '2025')",
    "CREATE TABLE DatasetCacheJSON (name TEXT, json TEXT)",
};

struct EditorDatabase {
    TempDir dir;
    // Built from `dir`, so it must stay declared after it.
    std::filesystem::path file = dir.path() / "data.sqlite";
    EditorDatabase() { makeFinancial(file, kEditorFixture); }
    std::vector<std::string> q(const std::string& sql) const { return rows(file, sql); }
    void exec(const std::string& sql) const { run(file, { sql }); }
    bool cached() const { return !q("SELECT name FROM sqlite_master WHERE name = 'DatasetCacheJSON'").empty(); }
    // IF NOT EXISTS lets a loop call this before each case, whether or not the previous save
    // dropped the table.
    void cache() const { exec("CREATE TABLE IF NOT EXISTS DatasetCacheJSON (name TEXT, json TEXT)"); }
    // Makes every change of the table fail on the row whose `column` is `value`.
    void failOn(const std::string& table, const std::string& column, const std::string& value) const
    {
        // `value` enters the SQL text as it is, so a quote in it must arrive doubled. The trigger
        // is named after the table, so a second one on the same table would clash. ABORT undoes
        // only the failing statement; earlier ones stand until the transaction is rolled back.
        exec("CREATE TRIGGER fail_" + table + " BEFORE UPDATE ON " + table + " WHEN OLD." + column + " = '" + value
            + "' BEGIN SELECT RAISE(ABORT, 'kapot'); END");
    }
};

} // namespace tallyrin::testing
