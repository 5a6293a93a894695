/*
 * Runs the production readers and writers against throwaway SQLite databases and turns what they
 * leave into strings a test can compare. A FinancialImport creates its database on construction,
 * and its input files, reads and queries then work in that one folder. Each read() replaces the
 * stored report, software and warnings, while the job and the database carry over to the next
 * read. The free functions build input text and select lists, or chain a writer and a reader into
 * a round trip.
 */
#include "support/financial_import.h"

#include "core/error_report.h"
#include "core/shared_state.h"
#include "database/conversion_engine.h"
#include "database/working_schema.h"
#include "export/xaf2_writer.h"
#include "export/xaf3_writer.h"
#include "export/xaf4_writer.h"
#include "import/financial_xml_reader.h"
#include "import/flat_reader.h"
#include "platform/sqlite.h"

#include <gtest/gtest.h>

namespace tallyrin::testing {

// m_database is built from m_dir, so m_dir must stay declared before it in the class.
FinancialImport::FinancialImport(const std::string& family)
    : m_database(m_dir.file("data.sqlite"))
{
    Status created = database::createWorkingDatabase(m_database, database::tablesOfFamily(family));
    EXPECT_TRUE(created.ok()) << (created.ok() ? "" : created.error().message);
}

std::string smallXaf32(const std::vector<std::string>& accounts, const std::string& transactions)
{
    std::string text = R"(<?xml version="1.0" encoding="UTF-8"?>
<auditfile xmlns="http://www.auditfiles.nl/XAF/3.2">
<header><fiscalYear>2023</fiscalYear><startDate>2023-01-01</startDate><endDate>2023-12-31</endDate>
<curCode>EUR</curCode><dateCreated>2024-01-10</dateCreated><softwareDesc>Boekhoud</softwareDesc>
<softwareVersion>1</softwareVersion></header>
<company><companyIdent>C1</companyIdent><companyName>Bakker</companyName>
<taxRegistrationCountry>NL</taxRegistrationCountry><taxRegIdent>NL1</taxRegIdent>
<generalLedger>)";
    for (const std::string& account : accounts) {
        // For "1000|Kas|B" first is 4 and second is 8, giving accID "1000", accDesc "Kas" and
        // accTp "B". Both bars must be there, and the parts go into the XML unescaped.
        const std::size_t first = account.find('|');
        const std::size_t second = account.find('|', first + 1);
        text += "<ledgerAccount><accID>" + account.substr(0, first) + "</accID><accDesc>"
            + account.substr(first + 1, second - first - 1) + "</accDesc><accTp>" + account.substr(second + 1)
            + "</accTp></ledgerAccount>\n";
    }
    text += "</generalLedger>\n<transactions>" + transactions + "</transactions></company></auditfile>\n";
    return text;
}

namespace {

std::string normalisedColumn(
    const std::string& table, const std::string& column, const std::string& kinds, const std::string& missingKind)
{
    if (table == "Adressen" && column == "country")
        return "CASE coalesce(country, '') WHEN 'Nederland' THEN 'NL' ELSE coalesce(country, '') END";
    // A line without effDate takes trDt, and one without either takes the fixed date 1900-01-01,
    // so the result is never NULL or empty.
    if (table == "Transactieregels" && column == "effDate")
        return "CASE WHEN coalesce(effDate, '') <> '' THEN effDate WHEN coalesce(trDt, '') <> '' THEN trDt "
               "ELSE '1900-01-01' END";
    // `kinds` is pasted into IN (...) as it stands, so its items must already be quoted SQL
    // literals. NULL IN (...) is not true, which is why a missing kind needs its own WHEN.
    if (table == "Grootboek" && column == "accTp")
        return "CASE WHEN accTp IN (" + kinds + ") THEN accTp WHEN accTp IS NULL THEN '" + missingKind
            + "' ELSE accTp END";
    return "coalesce(" + column + ", '')";
}

} // namespace

std::string carriedColumns(const std::string& table, const std::string& columns, bool normalise,
    const std::string& kinds, const std::string& missingKind)
{
    std::string select;
    std::size_t start = 0;
    while (start < columns.size()) {
        // For "accID, accTp" the first piece ends at 5 and the next starts at 7; its end is the
        // text's size, 12, so start becomes 14 and the loop stops. The separator must be exactly a
        // comma and one blank, otherwise two names stay together as one column.
        std::size_t end = columns.find(", ", start);
        if (end == std::string::npos)
            end = columns.size();
        const std::string column = columns.substr(start, end - start);
        select += (select.empty() ? "" : ", ")
            + (normalise ? normalisedColumn(table, column, kinds, missingKind) : column);
        start = end + 2;
    }
    return select;
}

std::string FinancialImport::writeInput(const std::string& name, const std::string& content) const
{
    const std::string path = m_dir.file(name);
    writeFile(path, content);
    return path;
}

Status FinancialImport::read(
    const std::vector<std::string>& files, const std::string& typeCode, const import::XmlImportOptions& options)
{
    ErrorModule::ResetERROR();
    // Counted after the reset, so that rows still there at this point are left out of m_report.
    const std::size_t before = ErrorModule::rowCount();
    ROZazude engine;
    engine.fDatabase = m_database;
    for (const std::string& file : files)
        engine.fAuditfileIN.emplace_back(file);
    ROZazude::ReadRequest request;
    request.typeCode = typeCode;
    Status status = import::ReadXAF3bf(engine, request, m_job, options);
    // The engine is local to this call, so what later checks need from it is copied into members.
    m_software = engine.software;
    // What the job and then the GUI thread do when the reader returns: the
    // reader's rows, one block for a failure, one per file for values that did
    // not fit their column.
    const ErrorModule::BlockHead head { true, typeCode, engine.software };
    ErrorModule::AddERRORblock(engine.errorRows);
    // A cancelled read adds no failure block, so its report holds just the reader's own rows.
    if (!status.ok() && status.error().kind != ErrorKind::Cancelled)
        ErrorModule::AddERRORblock(ErrorModule::failureBlock(status.error(), head));
    // Kept after a failed read too, although the warning blocks below are added for a successful
    // one only.
    m_warnings = engine.valueWarnings;
    if (status.ok()) {
        for (const ValueWarnings::File& file : m_warnings.files())
            ErrorModule::AddERRORblock(ErrorModule::warningBlock(file, head));
    }
    const std::vector<std::string> all = ErrorModule::sErrorData();
    // With 2 rows before and 5 now, the report is the last 3. The min() keeps the start inside the
    // vector should the report have shrunk meanwhile.
    m_report.assign(all.begin() + static_cast<std::ptrdiff_t>(std::min(before, all.size())), all.end());
    return status;
}

std::vector<std::string> FinancialImport::rows(const std::string& sql) const
{
    auto db = sqlite::Database::openReadOnly(m_database);
    EXPECT_TRUE(db.ok());
    // EXPECT_TRUE records the failure but does not leave the function, so the missing connection
    // must be caught here before it is dereferenced.
    if (!db)
        return {};
    return rows(*db, sql);
}

std::vector<std::string> FinancialImport::rows(sqlite::Database& db, const std::string& sql)
{
    std::vector<std::string> out;
    auto statement = db.prepare(sql);
    EXPECT_TRUE(statement.ok()) << sql;
    if (!statement)
        return out;
    while (statement->step()) {
        std::string row;
        for (int i = 0; i < statement->columnCount(); ++i) {
            if (i)
                row += '|';
            // A row of 1000, NULL and an empty text becomes "1000|NULL|". A stored text "NULL"
            // would read the same as a real NULL.
            row += statement->isNull(i) ? std::string("NULL") : statement->text(i);
        }
        out.push_back(std::move(row));
    }
    // Checked after the loop, so that a query that broke off partway is not taken for one with
    // fewer rows.
    EXPECT_TRUE(statement->ok()) << sql;
    return out;
}

void expectTables(const FinancialImport& import, const std::vector<TableCase>& cases)
{
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(import.rows(c.sql), c.rows);
    }
}

void expectDamagedFilesLeaveNothing(const std::string& family, const std::string& typeCode, const std::string& name,
    const std::vector<DamagedFile>& files, const std::string& countSql)
{
    for (const DamagedFile& c : files) {
        SCOPED_TRACE(c.what);
        // A new database for each file, so a zero count cannot be affected by the file before it.
        FinancialImport import(family);
        import::XmlImportOptions options;
        options.chunkSize = c.chunkSize;
        const Status read = import.read({ import.writeInput(name, c.text) }, typeCode, options);
        // error() below needs a failed status, so this one is an ASSERT: it leaves the function,
        // and the remaining files are not tried.
        ASSERT_FALSE(read.ok());
        EXPECT_NE(read.error().file.find(name), std::string::npos) << read.error().file;
        EXPECT_EQ(import.rows(countSql), (std::vector<std::string> { "0" }));
    }
}

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// ReadMode.
void PrintTo(const ReadMode& mode, std::ostream* out)
{
    *out << "chunks of " << mode.chunkSize << (mode.writerThread ? ", writer thread" : ", one thread");
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // replace() at npos would throw std::out_of_range; instead the text is returned unchanged and
    // the test goes on, already marked as failed.
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

Status writeXafAndReadBack(const FinancialImport& source, const std::string& code, FinancialImport& again)
{
    ROZazude engine;
    engine.fDatabase = source.database();
    // The file goes into the source's folder under a name with its code, such as out32.xaf, so
    // writing the same source in several codes uses separate files.
    engine.fAuditfileOUT = source.dir().path() / ("out" + code + ".xaf");
    JobContext job;
    const Status written = code == "40" ? exports::WriteXAF4(engine, job)
        : code == "20"                  ? exports::WriteXAF2(engine, job)
                                        : exports::WriteXAF3(engine, code, job);
    if (!written)
        return written;
    // "20" and "40" are read back under their own code; "31" and "32" are both read as type "30".
    return again.read({ engine.fAuditfileOUT.string() }, code == "40" || code == "20" ? code : "30");
}

Status readFlatFile(const std::filesystem::path& file, const std::filesystem::path& database)
{
    ROZazude again;
    again.fDatabase = database;
    // The tables must exist before ReadADF runs, and a failure to create them is returned as the
    // result.
    if (Status created = again.CreateDatabase(false); !created)
        return created;
    again.fAuditfileIN = { file };
    JobContext job;
    return import::ReadADF(again, {}, job);
}

Status readFlatInto(const std::filesystem::path& file, const std::filesystem::path& database)
{
    // These locals just receive the reader's side results and are dropped on return; the caller
    // gets the status alone.
    bool usaDate = false;
    JobContext job;
    ValueWarnings warnings;
    std::vector<std::string> errorRows;
    return import::readFlatAuditfile(file, database, {}, usaDate, job, warnings, errorRows);
}

} // namespace tallyrin::testing
