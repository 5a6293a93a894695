#include "import/financial_xml_reader.h"

#include "core/error_report.h"
#include "core/job_context.h"
#include "core/string_helpers.h"
#include "core/text_value.h"
#include "core/utilities.h"
#include "database/integrity_checks.h"
#include "database/maintenance_connection.h"
#include "database/type_detection.h"
#include "import/line_totals_tally.h"
#include "import/reader_table.h"
#include "import/reference_tally.h"
#include "import/row_writer.h"
#include "import/xml_file_feed.h"
#include "import/xml_parser_frame.h"
#include "platform/sqlite.h"

#include <array>
#include <exception>
#include <memory>
#include <system_error>

namespace tallyrin::import {

namespace fs = std::filesystem;

namespace {

namespace rows = ErrorModule::rows;

std::unique_ptr<XmlParserFrame> makeParser(std::string_view typeCode, ImportRun& run, RowSink& sink)
{
    const ReaderRow* reader = findReader(typeCode);
    return reader && reader->parser ? reader->parser(run, sink) : nullptr;
}

bool fileExists(const fs::path& file)
{
    std::error_code ec;
    return fs::is_regular_file(file, ec);
}

// The rows of a file whose root element "auditfile" was never closed.
void reportMissingEndTag(ImportRun& run, const fs::path& firstFile)
{
    ErrorModule::appendBlock(run.errorRows,
        {
            std::string(rows::kReadType) + run.typeCode(),
            std::string(rows::kSoftware) + run.software(),
            "",
            std::string(rows::kMissingEndTag1),
            std::string(rows::kMissingEndTag2),
            "",
            std::string(rows::kFile) + firstFile.filename().string(),
            std::string(rows::kDashes),
        });
}

// The rows of a file that the database refused, per table: a key met twice or
// a required column the file left out.
void reportRefusedRows(ImportRun& run, const fs::path& file, const std::array<std::int64_t, kTableCount>& refused)
{
    std::vector<std::string> block { std::string(rows::kReadType) + run.typeCode(),
        std::string(rows::kSoftware) + run.software(), "",
        "Rijen die niet zijn opgeslagen (sleutel dubbel of verplicht veld leeg):" };
    for (std::size_t t = 0; t < refused.size(); ++t) {
        if (refused[t] > 0)
            block.push_back("  " + std::string(tableName(static_cast<Table>(t))) + " : " + std::to_string(refused[t]));
    }
    if (block.size() == 4)
        return;
    block.push_back("");
    block.push_back(std::string(rows::kFile) + file.filename().string());
    block.push_back(std::string(rows::kDashes));
    ErrorModule::appendBlock(run.errorRows, block);
}

Error withFile(Error error, const fs::path& file)
{
    if (error.file.empty())
        error.file = file.string();
    return error;
}

class Run {
public:
    Run(ROZazude& engine, const ROZazude::ReadRequest& request, JobContext& job, const XmlImportOptions& options)
        : m_engine(engine)
        , m_job(job)
        , m_run(options, request.typeCode, job, engine.software, engine.nextUniqueCompanyNumber)
        , m_financial(readsFinancialXmlType(request.typeCode))
    {
    }

    Status execute()
    {
        // The cancel's interrupter is installed once the connection is open
        // (importAll) and removed before it closes.
        struct Interrupter {
            JobContext& job;
            ~Interrupter() { job.clearInterrupter(); }
        } interrupter { m_job };
        Status status = importAll();
        m_engine.lineTotals = status.ok() && m_financial ? m_totals.totals() : std::nullopt;
        m_engine.valueWarnings.append(m_run.warnings);
        ErrorModule::appendBlock(m_engine.errorRows, m_run.errorRows);
        m_job.clearInterrupter();
        rollback();
        m_db.close();
        m_engine.software = m_run.software();
        m_engine.nextUniqueCompanyNumber = m_run.nextUniqueCompanyNumber();
        if (!status.ok() && status.error().kind != ErrorKind::Cancelled && m_job.cancelRequested())
            return Error::cancelled();
        return status;
    }

private:
    Status importAll()
    {
        if (m_engine.fAuditfileIN.empty())
            return Error::make(ErrorKind::Invalid, "Er is geen bestand gekozen om in te lezen.");
        const fs::path first = m_engine.fAuditfileIN.front();
        if (!fileExists(first))
            return Error::make(ErrorKind::Io, "Het bestand bestaat niet: " + first.string(), first.string());
        if (!readsXmlType(m_run.typeCode()))
            return Error::make(
                ErrorKind::Invalid, "Geen lezer voor het type \"" + m_run.typeCode() + "\".", first.string());

        // Only the financial files search their folder for the further parts of a split set.
        const XmlImportOptions& options = m_run.options();
        const bool splitSet
            = options.partsOfOne && (m_engine.fAuditfileIN.size() > 1 || (m_financial && options.multipleFiles));
        std::vector<fs::path> files { first };
        if (splitSet) {
            files = m_engine.fAuditfileIN.size() > 1 ? m_engine.fAuditfileIN : splitSetFiles(first);
            m_job.fileCount = static_cast<std::int64_t>(files.size());
        }
        m_run.sourceFile = first;

        auto db = database::openWorking(m_engine.fDatabase, database::Access::Build);
        if (!db)
            return withFile(db.error(), m_engine.fDatabase);
        m_db = std::move(db.value());
        // A cancel also interrupts a long statement; installed only now, so the
        // cancel never reads the connection while it is being set.
        m_job.setInterrupter([db = &m_db] { db->interrupt(); });
        if (m_job.cancelRequested())
            return Error::cancelled();
        if (Status prepared = prepareImportConnection(m_db); !prepared)
            return withFile(prepared.error(), m_engine.fDatabase);

        for (std::size_t j = 0; j < files.size(); ++j) {
            if (m_job.cancelRequested())
                return Error::cancelled();
            if (splitSet)
                m_job.fileCurrent = static_cast<std::int64_t>(j + 1);
            m_run.fileNumber = std::max<std::int64_t>(m_job.fileCurrent.load(), 1);
            m_run.laterPart = splitSet && j > 0;
            if (Status read = readFile(files[j], j == 0); !read)
                return withFile(read.error(), files[j]);
        }

        // The checks scan every line again; they only run when a line may name
        // an account, relation or journal that this import has no row for.
        if (m_financial && m_tally.mayHaveDanglingReferences()) {
            m_totals.giveUp();
            auto checked = database::runIntegrityChecks(m_db, m_run.typeCode(), m_run.software());
            if (!checked)
                return withFile(checked.error(), m_engine.fDatabase);
            ErrorModule::appendBlock(m_run.errorRows, checked->reportLines);
        }
        return Status::success();
    }

    Status readFile(const fs::path& file, bool firstFile)
    {
        if (!fileExists(file))
            return Error::make(ErrorKind::Io, "Het bestand bestaat niet: " + file.string(), file.string());
        m_run.setStatus("START");
        m_run.currentFile = file;
        if (Status begun = m_db.exec("BEGIN"); !begun)
            return begun;

        Status read = Status::success();
        bool endTagSeen = false;
        std::array<std::int64_t, kTableCount> refused {};
        {
            RowWriter writer(m_db, m_run.options().writerThread, m_financial ? &m_tally : nullptr,
                m_financial ? &m_totals : nullptr);
            std::unique_ptr<XmlParserFrame> parser = makeParser(m_run.typeCode(), m_run, writer);
            parser->setFirstFile(firstFile);
            read = feedXmlFile(file, *parser, m_run, [&]() -> Status {
                if (writer.failed())
                    return Error::make(ErrorKind::Database, "");
                if (m_job.cancelRequested())
                    return Error::cancelled();
                return Status::success();
            });
            if (writer.failed() || read.ok()) {
                // Either the rows are all written, or the writer's own failure is the one to report.
                Status written = writer.finish();
                if (!written)
                    read = databaseError(written.error(), "De gegevens konden niet in de database worden opgeslagen");
            } else {
                writer.abort();
            }
            endTagSeen = parser->endTagSeen();
            refused = writer.refusedRows();
            if (refused[static_cast<std::size_t>(Table::Transactieregels)] > 0)
                m_totals.giveUp();
        }
        if (!read) {
            rollback();
            return read;
        }
        if (Status committed = m_db.exec("COMMIT"); !committed) {
            rollback();
            return databaseError(committed.error(), "De gegevens konden niet in de database worden vastgelegd");
        }
        if (m_financial && !endTagSeen)
            reportMissingEndTag(m_run, m_run.sourceFile);
        // The trip tables key their rows and require columns; what they refused is told.
        if (equalsNoCase(m_run.typeCode(), "XAR"))
            reportRefusedRows(m_run, file, refused);
        return Status::success();
    }

    static Error databaseError(const Error& cause, const std::string& what)
    {
        Error error = cause;
        error.kind = ErrorKind::Database;
        error.message = what + ": " + cause.message;
        return error;
    }

    void rollback()
    {
        // Runs after a failure that is reported already; a rollback that fails
        // too leaves the staged file, which is thrown away, to SQLite.
        if (m_db.inTransaction())
            (void)m_db.exec("ROLLBACK");
    }

    ROZazude& m_engine;
    JobContext& m_job;
    ImportRun m_run;
    // The split-set search, the end-tag rows and the integrity checks serve the financial files only.
    bool m_financial;
    sqlite::Database m_db;
    ReferenceTally m_tally;
    // The summary's line totals, gathered as the lines are written.
    LineTotalsTally m_totals;
};

} // namespace

bool readsFinancialXmlType(std::string_view typeCode)
{
    const ReaderRow* reader = findReader(typeCode);
    return reader && reader->parser && reader->family == database::kFamilyFinancial;
}

bool readsXmlType(std::string_view typeCode)
{
    const ReaderRow* reader = findReader(typeCode);
    return reader && reader->parser;
}

// Settings of the import connection. The database is a staged file that
// replaces the working database only after a successful import, so a crash
// costs nothing but the staged file: no synchronous writes. The rollback
// journal stays (in memory) so a failing file can be rolled back; pages the
// import appends are never journalled, so it stays small.
Status prepareImportConnection(sqlite::Database& db)
{
    for (const char* pragma : { "PRAGMA journal_mode=MEMORY", "PRAGMA synchronous=OFF", "PRAGMA temp_store=MEMORY",
             "PRAGMA cache_size=-16384" }) {
        auto statement = db.prepare(pragma);
        if (!statement)
            return statement.error();
        while (statement->step()) { }
        if (!statement->ok())
            return statement->error();
    }
    return Status::success();
}

Status ReadXAF3bf(
    ROZazude& engine, const ROZazude::ReadRequest& request, JobContext& job, const XmlImportOptions& options)
{
    try {
        return Run(engine, request, job, options).execute();
    } catch (const std::exception& e) {
        return Error::make(ErrorKind::Invalid, std::string("Onverwachte fout bij het inlezen: ") + exceptionText(e));
    } catch (...) {
        return Error::make(ErrorKind::Invalid, "Onverwachte fout bij het inlezen");
    }
}

Status ReadXAA(ROZazude& engine, const ROZazude::ReadRequest& request, JobContext& job, const XmlImportOptions& options)
{
    return ReadXAF3bf(engine, request, job, options);
}

Status ReadXAR(ROZazude& engine, const ROZazude::ReadRequest& request, JobContext& job, const XmlImportOptions& options)
{
    return ReadXAF3bf(engine, request, job, options);
}

Status ReadXAS(ROZazude& engine, const ROZazude::ReadRequest& request, JobContext& job, const XmlImportOptions& options)
{
    return ReadXAF3bf(engine, request, job, options);
}

void registerFinancialXmlReaders()
{
    for (const ReaderRow& reader : readerTable()) {
        if (!reader.parser)
            continue;
        ROZazude::registerReader(
            reader.code, [](ROZazude& engine, const ROZazude::ReadRequest& request, JobContext& job) {
                return ReadXAF3bf(engine, request, job, XmlImportOptions::of(request.options));
            });
    }
}

std::vector<fs::path> splitSetFiles(const fs::path& chosen)
{
    std::vector<fs::path> files { chosen };
    const std::string name = chosen.filename().string();
    const std::size_t extensionLength = std::min<std::size_t>(4, name.size());
    const std::size_t underscore = name.rfind('_');
    const std::size_t k = underscore == std::string::npos ? 0 : underscore + 1; // bytes kept before the number
    const std::string stem = name.substr(0, k);
    const std::string extension = name.substr(name.size() - extensionLength);
    std::int64_t number = 0;
    if (k + extensionLength <= name.size())
        number = core::leadingWholeNumber(std::string_view(name).substr(k, name.size() - extensionLength - k));
    const fs::path folder = chosen.parent_path();
    for (std::int64_t i = 1;; ++i) {
        const fs::path candidate = folder / (stem + std::to_string(number + i) + extension);
        if (!fileExists(candidate))
            break;
        files.push_back(candidate);
    }
    return files;
}

} // namespace tallyrin::import
