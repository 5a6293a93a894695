#pragma once

// A fresh financial working database in a folder of its own, the auditfiles to
// read into it, and the tables and error-report rows an import leaves.

#include "core/job_context.h"
#include "core/value_warnings.h"
#include "import/xml_import_run.h"
#include "platform/result.h"
#include "platform/sqlite.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"

#include <cstddef>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace tallyrin::testing {

class FinancialImport {
public:
    // `family` names the working database's tables: "FIN" financial, "POS" cash register.
    explicit FinancialImport(const std::string& family = "FIN");

    const TempDir& dir() const { return m_dir; }
    std::string database() const { return m_database; }

    // Writes an input file into the folder; returns its path.
    std::string writeInput(const std::string& name, const std::string& content) const;

    // Runs the financial XML reader on `files` (element 0 the chosen file). The
    // error report is reset first.
    Status read(const std::vector<std::string>& files, const std::string& typeCode,
        const import::XmlImportOptions& options = {});
    JobContext& job() { return m_job; }

    // Each row of the query as its columns joined by "|", NULL written as "NULL".
    std::vector<std::string> rows(const std::string& sql) const;
    // The same on a connection of the caller's, for many queries on one database.
    static std::vector<std::string> rows(sqlite::Database& db, const std::string& sql);
    // The error report's rows of the last read, with the blocks its job adds
    // for a failure or for value warnings.
    const std::vector<std::string>& report() const { return m_report; }
    // The software the last read left in its engine.
    const std::string& software() const { return m_software; }
    // The values the last read stored although they did not fit their column.
    const ValueWarnings& warnings() const { return m_warnings; }

private:
    TempDir m_dir;
    std::string m_database;
    JobContext m_job;
    std::vector<std::string> m_report;
    std::string m_software;
    ValueWarnings m_warnings;
};

// Writes the working database of `source` as an XAF auditfile of `code` ("20",
// "31", "32" or "40") into its folder and reads that file back into `again`.
Status writeXafAndReadBack(const FinancialImport& source, const std::string& code, FinancialImport& again);

// Reads the flat auditfile `file` through the flat reader into a new working
// database `database`.
Status readFlatFile(const std::filesystem::path& file, const std::filesystem::path& database);
// The same into the working database `database` that exists already.
Status readFlatInto(const std::filesystem::path& file, const std::filesystem::path& database);

// A query on the working database and the rows it must give, as
// FinancialImport::rows() writes them.
struct TableCase {
    const char* what;
    const char* sql;
    std::vector<std::string> rows;
};

// Each case's query gives its rows; a difference names the case.
void expectTables(const FinancialImport& import, const std::vector<TableCase>& cases);

// A damaged input file and the chunk size it is read in.
struct DamagedFile {
    const char* what;
    std::string text;
    std::size_t chunkSize;
};

// Each file, read as `name` with `typeCode` into a fresh working database of
// `family`, fails naming the file and leaves nothing: `countSql` gives "0".
void expectDamagedFilesLeaveNothing(const std::string& family, const std::string& typeCode, const std::string& name,
    const std::vector<DamagedFile>& files, const std::string& countSql);

// How a parameterised sample test reads: the chunk size and whether the rows
// are written on a thread of their own.
struct ReadMode {
    std::size_t chunkSize;
    bool writerThread;
};

void PrintTo(const ReadMode& mode, std::ostream* out);

// A small XAF 3.2 auditfile of company C1 "Bakker", fiscal year 2023: the
// general ledger with `accounts` (each "accID|accDesc|accTp") and, inside
// <transactions>, the text `transactions`.
std::string smallXaf32(const std::vector<std::string>& accounts, const std::string& transactions);

// The ", "-separated `columns` of `table` as a select list. With `normalise`
// each is compared as an XAF writer leaves it: NULL and empty alike, a country
// name the file holds as its code, a line without effDate with its
// transaction's date, and an account kind outside `kinds` (an SQL list) or
// missing as the kind written for it, `missingKind`.
std::string carriedColumns(const std::string& table, const std::string& columns, bool normalise,
    const std::string& kinds, const std::string& missingKind);

// The text with the first `from` replaced by `to`; a text without `from`
// fails the current test.
std::string replaced(std::string text, const std::string& from, const std::string& to);

#ifdef TALLYRIN_FIXTURES_DIR
// The text of a file in tests/fixtures.
inline std::string fixtureText(const std::string& fixture)
{
    return readFile(std::string(TALLYRIN_FIXTURES_DIR) + "/" + fixture);
}

// An auditfile in tests/fixtures and its type code.
struct LedgerFile {
    const char* file;
    const char* type;
};

// Ledgers as users' files hold them: negative amounts on both sides, and the
// XAF 3.2 and 4.0 samples.
inline constexpr LedgerFile kReadLedgers[]
    = { { "xaf/signed_amounts.xaf", "30" }, { "xaf/xaf32_sample.xaf", "30" }, { "xaf/xaf40_sample.xaf", "40" } };

// The small RGS reference list of tests/fixtures as `folder`/RGS37.sqlite,
// the folder made when missing.
inline Status writeRgsReference(const std::filesystem::path& folder)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    auto reference = tallyrin::testing::openWritable((folder / "RGS37.sqlite").string());
    if (!reference)
        return reference.error();
    return reference->exec(fixtureText("analysis/rgs_reference.sql"));
}

// Reads `ledger` through the financial XML reader into `import`.
inline Status readLedger(FinancialImport& import, const LedgerFile& ledger)
{
    return import.read({ import.writeInput("input.xaf", fixtureText(ledger.file)) }, ledger.type);
}
#endif

} // namespace tallyrin::testing
