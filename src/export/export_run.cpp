/*
 * Carries an export from opening the working database to its final status, and holds the helpers
 * that writers share for rows, header fields and warnings. openDatabase comes first;
 * createDocument then opens the staged output, the writer steps its statements and asks stopped()
 * between rows, and finish commits or discards the document. Warnings about values gather in the
 * run and reach the error report when finish succeeds, while unreadable dates and cut texts are
 * appended as soon as they are reported. The job's counter serves both as progress and as the
 * position given in a failure.
 */
#include "export/export_run.h"

#include "core/error_report.h"
#include "core/job_context.h"
#include "core/string_helpers.h"
#include "database/conversion_engine.h"
#include "database/working_schema.h"
#include "export/export_values.h"
#include "export/staged_output_file.h"
#include "platform/sqlite_temporary.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <sqlite3.h>

namespace tallyrin::exports {

ExportRun::ExportRun(ROZazude& engine, std::string_view outputCode, JobContext& job)
    : m_database(engine.fDatabase)
    , m_target(engine.fAuditfileOUT)
    , m_outputCode(outputCode)
    , m_job(job)
    , m_software(engine.software)
    , m_errorRows(engine.errorRows)
{
}

ExportRun::~ExportRun()
{
    // The interrupter holds a pointer to m_db, so it has to be gone before the members are
    // destroyed, also when finish was not reached.
    m_job.clearInterrupter();
}

std::filesystem::path ExportRun::workFolder() const
{
    // Made absolute first, because a bare file name such as "work.db" has an empty parent path.
    std::error_code ec;
    return exports::workFolder(std::filesystem::absolute(m_database, ec).parent_path());
}

Status ExportRun::openDatabase(bool linesLater)
{
    if (m_database.empty())
        return Error::make(ErrorKind::Database, "Er is geen werkdatabase opgegeven.");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(m_database, ec))
        return Error::make(
            ErrorKind::Database, "De werkdatabase bestaat niet: " + m_database.string(), m_database.string());
    auto opened = sqlite::Database::openReadOnly(m_database.string());
    if (!opened)
        return Error::make(ErrorKind::Database, "De werkdatabase kan niet geopend worden: " + opened.error().message,
            m_database.string());
    m_db = std::move(opened.value());
    if (Status set = m_db.exec(kConnectionSettings); !set)
        return set;
    // The reads see one state of the file from the first to the last.
    if (Status begun = m_db.exec("BEGIN"); !begun)
        return begun;
    // Set after the move into m_db, so the pointer is to the member that stays in place. It lets a
    // cancel break off a long query; finish clears it before it closes the database.
    m_job.setInterrupter([db = &m_db] { db->interrupt(); });
    return warnTextAmounts(linesLater);
}

// An amount column holds a text only where the import found no number in it
// (and listed it).
// One pass over each table.
Status ExportRun::warnTextAmounts(bool linesLater)
{
    static constexpr struct {
        const char* table;
        const char* key;
        std::array<const char*, 5> columns;
    } kAmounts[] = {
        { "Transactieregels", "jrnID || ' / ' || Trnr || ', regel ' || nr",
            { "amnt", "curAmnt", "vatAmnt", "vatPerc", "qntity" } },
        { "Subadmregel", "sbType || ' / ' || jrnID || ' / ' || trNr || ', regel ' || nr",
            { "amnt", "curAmnt", "qntity", nullptr, nullptr } },
        { "Subadministratie", "sbType", { "totalDebit", "totalCredit", nullptr, nullptr, nullptr } },
        { "Transacties", "jrnID || ' / ' || nr", { "amnt", nullptr, nullptr, nullptr, nullptr } },
    };
    // Every writer writes such a text as it is stored: the spreadsheets, CSV
    // and GDPdU without a balance for it, the XML auditfiles outside the
    // header's totals.
    constexpr std::string_view reason = "geen getal; als tekst geschreven";
    // The place is taken before the other tables are read, so the line warnings found later still
    // stand ahead of theirs, as they would if this pass had read the lines.
    if (linesLater) {
        // The writer's pass over the lines names them: its statement reads the
        // columns, if the table has them all (as this pass's would).
        m_lineTextPlace = warningPlace();
        auto columns = m_db.prepare("SELECT name FROM pragma_table_info('Transactieregels')");
        if (!columns)
            return columns.error();
        m_lineColumns.clear();
        while (columns->step())
            m_lineColumns.emplace_back(columns->textView(0));
        // step() also ends the loop on a failure; ok() tells that from the last row.
        if (!columns->ok())
            return columns->error();
        m_lineTextAmounts = std::all_of(std::begin(kLineAmountColumns), std::end(kLineAmountColumns),
            [this](std::string_view column) { return linesHaveColumn(column); });
    }
    for (const auto& table : kAmounts) {
        if (linesLater && table.table == std::string_view("Transactieregels"))
            continue;
        std::string select = std::string("SELECT ") + table.key;
        std::string where;
        std::size_t count = 0;
        for (const char* column : table.columns) {
            if (!column)
                break;
            const std::string c = std::string("\"") + column + "\"";
            // The WHERE below also lets through empty and blank texts and returns the whole row.
            // This CASE leaves NULL for those and for numbers: amnt 12.5 with curAmnt 'abc' gives
            // NULL and 'abc', hence one warning, for curAmnt.
            select += ", CASE WHEN typeof(" + c + ") = 'text' AND trim(" + c + ") <> '' THEN " + c + " END";
            // A text and nothing else is at least '' and below any blob: two
            // comparisons cost less than typeof(), this pass's instructions
            // 0.97 to 0.77 G for four runs of 100,000 lines (1.4 % of the
            // XAF 4.0 writer's, 1.8 % of the CSV writer's).
            where += std::string(where.empty() ? "" : " OR ") + "(" + c + " >= '' AND " + c + " < x'')";
            ++count;
        }
        // A table or column an older working database lacks has nothing to name.
        auto rows = m_db.prepare(select + " FROM " + table.table + " WHERE " + where + " ORDER BY rowid");
        if (!rows)
            continue;
        while (rows->step()) {
            for (std::size_t i = 0; i < count; ++i) {
                // Result column 0 is the key, so amount i stands at i + 1.
                const int column = static_cast<int>(i) + 1;
                if (!rows->isNull(column))
                    warnValue(table.table, rows->textView(0), table.columns[i], rows->textView(column), reason);
            }
        }
        if (!rows->ok())
            return rows->error();
    }
    return Status::success();
}

Result<sqlite::Statement> ExportRun::prepare(std::string_view sql)
{
    auto statement = m_db.prepare(sql);
    if (!statement) {
        Error error = statement.error();
        // finish adds the last query and the line total to errors of this kind.
        error.kind = ErrorKind::Database;
        error.message = "Opvraag in de werkdatabase mislukt: " + error.message;
        return error;
    }
    return statement;
}

// A query that fails stays an error, but a result without a value, or with one that is not an
// integer, counts as 0. A query that yields a real number therefore also gives 0.
Result<std::int64_t> ExportRun::count(std::string_view sql)
{
    auto value = m_db.scalar(std::string(sql));
    if (!value)
        return value.error();
    if (!value.value())
        return std::int64_t { 0 };
    if (const auto* number = std::get_if<std::int64_t>(&**value))
        return *number;
    return std::int64_t { 0 };
}

Result<std::int64_t> ExportRun::storedLineCount()
{
    return count("SELECT count(*) FROM Transactieregels");
}

Status ExportRun::createDocument(XmlEncoding encoding)
{
    return createDocument(encoding, m_target);
}

Status ExportRun::createDocument(XmlEncoding encoding, const std::filesystem::path& target)
{
    // Cleared so that the number kept on failure belongs to this attempt and not to an earlier
    // call.
    errno = 0;
    auto created = XmlDocument::create(target, encoding);
    if (!created) {
        m_createFailureNumber = errno;
        return created.error();
    }
    // A document still open is replaced here without a commit, and its staged file is lost; call
    // commitDocument first when a writer makes several files.
    m_document.emplace(std::move(created.value()));
    return Status::success();
}

// Completes one file of an export while the run goes on. With no document open it does nothing and
// succeeds, and after it finish has no document left to commit.
Status ExportRun::commitDocument()
{
    if (!m_document)
        return Status::success();
    Status committed = m_document->commit();
    // Copied before the reset below, which destroys the document that knows the number; finish
    // falls back on the copy.
    if (!committed)
        m_createFailureNumber = m_document->failureNumber();
    m_document.reset();
    return committed;
}

// Starting a phase sets the counter back to 0, so position() counts within the current phase.
void ExportRun::phase(std::string_view word)
{
    m_job.status.set(std::string(word));
    m_job.current.store(0, std::memory_order_relaxed);
}

void ExportRun::phase(std::string_view word, std::int64_t total)
{
    m_job.total.store(total, std::memory_order_relaxed);
    phase(word);
}

void ExportRun::advance()
{
    m_job.current.fetch_add(1, std::memory_order_relaxed);
}

// Takes the count reached as the total. Call it after the last line has been advanced and before
// the next phase resets the counter; m_lineTotal keeps the number for the report of a later failed
// query.
void ExportRun::settleTotal()
{
    m_lineTotal = position();
    m_job.total.store(m_lineTotal, std::memory_order_relaxed);
}

std::int64_t ExportRun::position() const
{
    return m_job.current.load(std::memory_order_relaxed);
}

bool ExportRun::cancelRequested() const
{
    return m_job.cancelRequested();
}

// Asked between rows. A write failure goes before a cancel, so when both have happened the caller
// learns why the file could not be written.
Status ExportRun::stopped() const
{
    if (m_document && m_document->failed())
        return m_document->status();
    if (m_job.cancelRequested())
        return Error::cancelled();
    return Status::success();
}

void ExportRun::report(const ReportRows& rows)
{
    ErrorModule::appendBlock(m_errorRows, rows);
}

void ExportRun::reportHeaderDate(std::string_view column, std::string_view stored)
{
    report(headerDateReport(m_outputCode, m_software, kDateErrorNumber, dateErrorMessage(stored), column));
}

void ExportRun::reportDate(std::string_view stored, std::string_view transaction, std::string_view journal,
    std::string_view dateKind, std::int64_t position)
{
    DateFailure failure;
    failure.outputCode = m_outputCode;
    failure.software = m_software;
    failure.errorNumber = kDateErrorNumber;
    failure.errorMessage = dateErrorMessage(stored);
    failure.position = position;
    failure.storedDate = std::string(stored);
    failure.transaction = std::string(transaction);
    failure.journal = std::string(journal);
    failure.dateKind = std::string(dateKind);
    report(dateReport(failure));
}

void ExportRun::warnValue(std::string_view table, std::string_view key, std::string_view column, std::string_view value,
    std::string_view reason)
{
    // Beyond the limit a warning is only counted, which bounds the memory and the report however
    // many values are wrong.
    if (m_warnings.size() >= kKeptWarnings) {
        ++m_moreWarnings;
        return;
    }
    std::string shownKey(key);
    if (m_inLine)
        shownKey += (key.empty() ? "regel " : ", regel ") + m_warningLine;
    m_warnings.push_back(makeWarning(table, std::move(shownKey), column, value, reason));
}

// The names are read by openDatabase when linesLater is set; before that the list is empty. The
// comparison is exact, case included.
bool ExportRun::linesHaveColumn(std::string_view column) const
{
    return std::find(m_lineColumns.begin(), m_lineColumns.end(), column) != m_lineColumns.end();
}

// Marks the current end of the warnings as a spot to insert at later. The caller gets an index
// into m_places, not the position itself, because the position moves when warnings are inserted
// before it. Places are kept in the order they were taken, and warnValueAt relies on that.
ExportRun::WarningPlace ExportRun::warningPlace()
{
    m_places.push_back(m_warnings.size());
    return m_places.size() - 1;
}

// Inserts a warning at a place taken earlier. With places at 2 and 4 in a list of five, a warning
// at the first goes to index 2 and the places become 3 and 5. Unlike warnValue it uses the key as
// given, without adding the line being written.
void ExportRun::warnValueAt(WarningPlace place, std::string_view table, std::string_view key, std::string_view column,
    std::string_view value, std::string_view reason)
{
    std::size_t& at = m_places[place];
    // Dropping the last warning of a full list can leave a place past the end; inserting there
    // would be undefined behaviour.
    at = std::min(at, m_warnings.size());
    if (at >= kKeptWarnings) {
        ++m_moreWarnings;
        return;
    }
    m_warnings.insert(m_warnings.begin() + static_cast<std::ptrdiff_t>(at),
        makeWarning(table, std::string(key), column, value, reason));
    // The places taken after this one stand after the warning.
    for (std::size_t later = place + 1; later < m_places.size(); ++later)
        ++m_places[later];
    // The next warning for this place then follows this one, so they keep the order in which they
    // were found.
    ++at;
    // Only the first kKeptWarnings stay, as when each was given in its turn.
    if (m_warnings.size() > kKeptWarnings) {
        // The warning pushed out is still counted, so the kept ones and m_moreWarnings together
        // remain the number given.
        m_warnings.pop_back();
        ++m_moreWarnings;
    }
}

// For writers that opened the database with linesLater, which sets the place used here. The reason
// is the same text as in warnTextAmounts, so the report reads alike whichever pass found the
// value.
void ExportRun::warnLineTextAmount(std::string_view key, std::string_view column, std::string_view text)
{
    warnValueAt(m_lineTextPlace, "Transactieregels", key, column, text, "geen getal; als tekst geschreven");
}

ValueWarning ExportRun::makeWarning(std::string_view table, std::string shownKey, std::string_view column,
    std::string_view value, std::string_view reason) const
{
    std::string shown;
    // A text has at least as many bytes as characters, so most values need no counting. If the
    // limit were 10, six two-byte characters would pass this test with 12 bytes, be counted as 6
    // and be shown whole.
    if (value.size() > kShownCharacters) {
        if (const std::size_t characters = characterCount(value); characters > kShownCharacters) {
            shown.assign(firstCharacters(value, kShownCharacters));
            shown += "... (" + std::to_string(characters) + " tekens)";
        }
    }
    // Still empty means the value was not shortened.
    if (shown.empty())
        shown.assign(value);
    return { std::string(table), std::move(shownKey), std::string(column), std::move(shown), std::string(reason) };
}

void ExportRun::checkLength(std::string_view table, std::string_view key, std::string_view column,
    std::string_view value, std::size_t maxCharacters)
{
    // The byte size is compared first because it costs nothing; characters are counted when the
    // bytes exceed the limit. The value itself is left as it is.
    if (value.size() > maxCharacters && characterCount(value) > maxCharacters)
        warnValue(table, key, column, value, "langer dan " + std::to_string(maxCharacters) + " tekens");
}

// The limits are held as a span and not copied, so the array behind them must outlive their use.
// The smallest limit is kept for the shortcut in checkElement: limits of 50, 9 and 20 give 9.
// Without limits it is SIZE_MAX and no value is looked up.
void ExportRun::setLengthLimits(std::span<const ElementLimit> limits)
{
    m_lengthLimits = limits;
    m_shortestLimit = SIZE_MAX;
    for (const ElementLimit& limit : limits)
        m_shortestLimit = std::min(m_shortestLimit, limit.maxCharacters);
}

// Returns the text to write, which the caller must use in place of the value. It is a view, so the
// text behind it has to stay alive until it is written.
std::string_view ExportRun::checkElement(std::string_view table, std::string_view key, std::string_view element,
    std::string_view column, std::string_view value)
{
    // No more bytes than the smallest limit means no limit can be exceeded, so the search through
    // the list is skipped for short values.
    if (value.size() <= m_shortestLimit)
        return value;
    for (const ElementLimit& limit : m_lengthLimits) {
        if (limit.element == element) {
            // Elements marked as text are cut to fit and listed with their whole value; the others
            // are written in full and get a warning.
            if (limit.text)
                return cutText(value, table, key, column, limit.maxCharacters);
            checkLength(table, key, column, value, limit.maxCharacters);
            return value;
        }
    }
    return value;
}

std::string_view ExportRun::cutText(
    std::string_view value, std::string_view table, std::string_view key, std::string_view column, std::size_t max)
{
    if (value.size() <= max || characterCount(value) <= max)
        return value;
    // The counter goes up for each cut, also once the list is full, so reportCutTexts can give the
    // true total. The stored value is the whole text, since the file holds just its beginning.
    if (++m_cutCount <= static_cast<std::int64_t>(kKeptWarnings))
        m_cutTexts.push_back({ std::string(table), std::string(key), std::string(column), std::string(value),
            "ingekort tot " + std::to_string(max) + " tekens" });
    return firstCharacters(value, max);
}

// Appends its block directly, apart from the warnings that finish reports. The counters are not
// reset, so a second call would repeat the block.
void ExportRun::reportCutTexts(std::string_view format)
{
    if (m_cutCount == 0)
        return;
    namespace rows = ErrorModule::rows;
    ReportRows out = failureHead(m_outputCode, m_software, 0,
        "Waarschuwing: teksten langer dan hun element in " + std::string(format)
            + " toelaat, ingekort geschreven; hier hun hele waarden");
    for (const ValueWarning& w : m_cutTexts)
        out.push_back("Tabel / sleutel / kolom : " + w.table + " / " + w.key + " / " + w.column + "  --->  \"" + w.value
            + "\": " + w.reason);
    // With five cuts and room for three, this is 2 and the total row below says 5.
    const std::int64_t more = m_cutCount - static_cast<std::int64_t>(m_cutTexts.size());
    if (more > 0)
        out.push_back("En nog " + std::to_string(more) + " ingekorte tekst(en).");
    out.push_back("Ingekorte teksten: " + std::to_string(m_cutCount));
    out.emplace_back();
    out.push_back(std::string(rows::kDashes));
    report(out);
}

// Ends the run and returns the status to hand to the job. The order matters: the commit comes
// before the reports, so that a failed commit leaves no warnings about a file that was not
// delivered, and the document lives until its error number has been read.
Status ExportRun::finish(Status status)
{
    // A cancel that came after the last stopped() still counts here, before the commit replaces
    // the target.
    if (status && m_job.cancelRequested())
        status = Error::cancelled();
    if (status && m_document)
        status = m_document->commit();
    if (status && !m_warnings.empty())
        report(valueWarningBlock(m_outputCode, m_software, m_warnings, m_moreWarnings));
    if (status) {
        // Blocks held back until the export has succeeded; after a failure they are not reported.
        for (const ReportRows& rows : m_whenDone)
            report(rows);
    }
    if (m_db.isOpen()) {
        // Cleared before the close, so that a cancel cannot interrupt a closed connection.
        m_job.clearInterrupter();
        m_db.close();
    }
    if (!status && status.error().kind == ErrorKind::Io) {
        // What the job's failure block shows: the system's error number and
        // the units written.
        Error error = status.error();
        // The open document knows its own error number. If it did not fail, the number kept by
        // createDocument or commitDocument is used; an error that already has a code keeps it when
        // no such number was kept.
        if (m_document && m_document->failed())
            error.code = m_document->failureNumber();
        else if (m_createFailureNumber != 0 || !error.code)
            error.code = m_createFailureNumber;
        error.line = position();
        error.column = 0;
        status = namedWhenOutOfRoom(error, m_target);
    } else if (!status && sqlite::isFullError(status.error())) {
        // SQLite's temp files (the sorts of the lines) found no room: the
        // folder they go to is named, not the query.
        Error error = status.error();
        // This case stands before the one for database errors: there a full disk would be reported
        // as a failed query.
        const std::filesystem::path folder = sqlite::temporaryFolder();
        error.message = "Kan \"" + m_target.string()
            + "\" niet schrijven: de tijdelijke bestanden van de database in de map \"" + folder.string()
            + "\": de schijf is vol";
        error.file = folder.string();
        error.line = position();
        error.column = 0;
        status = error;
    } else if (!status && status.error().kind == ErrorKind::Database && m_lastQuery) {
        // A failed query or a missing column: the block shows the last query and the line total.
        Error error = status.error();
        error.line = position();
        error.column = 0;
        error.query = *m_lastQuery;
        error.queryLineTotal = m_lineTotal;
        status = error;
    }
    // Without commit the staged file is removed and the target stays as it was.
    m_document.reset();
    return status;
}

// Looks the names up once, so the row loops can use numbers: entry i is the statement's column for
// names[i]. If a statement selects nr, jrnID, Trnr, the names jrnID and Trnr give 1 and 2. The
// first name not found ends it with an error that mentions the table.
Result<ColumnIndex> ColumnIndex::of(
    const sqlite::Statement& statement, std::string_view table, const std::string_view* names, std::size_t count)
{
    ColumnIndex index;
    index.m_indexes.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const int column = statement.columnIndex(names[i]);
        if (column < 0)
            return Error::make(ErrorKind::Database,
                "De tabel " + std::string(table) + " van de werkdatabase mist de kolom " + std::string(names[i]) + ".");
        index.m_indexes.push_back(column);
    }
    return index;
}

void appendNumberOf(std::string& out, const sqlite::Statement& row, int column)
{
    // Stored reals go through appendDecimal and not through SQLite's own text form. The type is
    // asked before the value is read, as SQLite defines it just until a conversion takes place.
    if (sqlite3_column_type(row.handle(), column) == SQLITE_FLOAT)
        appendDecimal(out, row.real(column));
    else
        out += row.textView(column);
}

bool isStoredText(const sqlite::Statement& row, int column)
{
    return sqlite3_column_type(row.handle(), column) == SQLITE_TEXT && !row.isEmpty(column);
}

bool isTextAmount(const sqlite::Statement& row, int column)
{
    if (sqlite3_column_type(row.handle(), column) != SQLITE_TEXT)
        return false;
    // Spaces alone are no amount text, the same rule as trim() in warnTextAmounts, so both ways of
    // finding them agree. A tab does count as text in both.
    return row.textView(column).find_first_not_of(' ') != std::string_view::npos;
}

// Gives the same key as the SQL in warnTextAmounts, for instance "VRK / 12, regel 3". If one part
// is NULL nothing is appended, as || in SQL yields NULL for the whole.
void appendLineKey(std::string& out, const sqlite::Statement& row, int jrnID, int trnr, int nr)
{
    if (row.isNull(jrnID) || row.isNull(trnr) || row.isNull(nr))
        return;
    out += row.textView(jrnID);
    out += " / ";
    out += row.textView(trnr);
    out += ", regel ";
    out += row.textView(nr);
}

// NULL and the empty text count as no value; 0 and a text of spaces do count.
bool holdsValue(const sqlite::Statement& row, int column)
{
    const int type = sqlite3_column_type(row.handle(), column);
    return type != SQLITE_NULL && !(type == SQLITE_TEXT && row.textView(column).empty());
}

// NULL is bound as NULL and not as an empty text, because SQL keeps the two apart. Other values
// are bound as text, so a stored 12 becomes "12" and the affinity of the compared column decides
// whether it matches.
void bindKeyPart(sqlite::Statement& statement, int parameter, const sqlite::Statement& row, int column)
{
    if (row.isNull(column))
        statement.bind(parameter, nullptr);
    else
        statement.bind(parameter, row.textView(column));
}

namespace {

// Takes the fiscal year as a calendar year: "2023" gives 2023-01-01 or 2023-12-31. Anything but
// four digits, such as "2023/2024", gives an empty string, and the caller then writes no date.
std::string fiscalYearDay(std::string_view fiscalYear, bool first)
{
    if (fiscalYear.size() != 4
        || !std::all_of(fiscalYear.begin(), fiscalYear.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {};
    return std::string(fiscalYear) + (first ? "-01-01" : "-12-31");
}

} // namespace

void writeMissingHeaderDate(ExportRun& run, std::string_view fiscalYear, std::string_view name, int depth)
{
    XmlDocument& doc = run.document();
    const bool first = name == "startDate";
    // Names other than startDate and endDate have no day to derive, so they end in the empty
    // element below.
    const std::string day = (first || name == "endDate") ? fiscalYearDay(fiscalYear, first) : std::string();
    if (day.empty()) {
        run.warnValue("Algemeen", fiscalYear, name, "", "leeg");
        doc.emptyPair(depth, name);
        return;
    }
    run.warnValue("Algemeen", fiscalYear, name, "",
        first ? "leeg; de eerste dag van het boekjaar geschreven" : "leeg; de laatste dag van het boekjaar geschreven");
    doc.plainValue(depth, name, day);
}

namespace {

// An empty date may be filled from the fiscal year, with a warning. A date that is present but
// unreadable is reported as a date error at once and written as an empty element; nothing is
// derived for it.
void headerDate(ExportRun& run, std::string_view stored, std::string_view name, std::string_view fiscalYear)
{
    XmlDocument& doc = run.document();
    if (stored.empty()) {
        writeMissingHeaderDate(run, fiscalYear, name, 2);
        return;
    }
    const auto date = readDate(stored);
    if (!date) {
        run.reportHeaderDate(name, stored);
        doc.emptyPair(2, name);
        return;
    }
    doc.plainValue(2, name, dateText(*date));
}

} // namespace

// This element is filled in each case: without a readable stored date it gets today's local date,
// and a warning says whether the stored value was empty or not a date.
void writeCreationDate(ExportRun& run, std::string_view stored, std::string_view fiscalYear)
{
    XmlDocument& doc = run.document();
    if (const auto date = readDate(stored)) {
        doc.plainValue(2, "dateCreated", dateText(*date));
        return;
    }
    run.warnValue("Algemeen", fiscalYear, "dateCreated", stored,
        std::string(stored.empty() ? "leeg" : "geen datum") + "; de datum van de export geschreven");
    doc.plainValue(2, "dateCreated", localTimeText("%Y-%m-%d"));
}

void writeHeaderFields(ExportRun& run, const HeaderValues& values)
{
    XmlDocument& doc = run.document();
    doc.value(2, "fiscalYear", values.fiscalYear);
    headerDate(run, values.startDate, "startDate", values.fiscalYear);
    headerDate(run, values.endDate, "endDate", values.fiscalYear);
    // EUR is filled in when the format requires a currency and the data came from a FEC. In other
    // cases an empty code is written as it is, with a warning.
    if (values.curCode.empty() && values.currencyRequired && values.sourceType == database::kFecSourceType) {
        run.warnValue("Algemeen", values.fiscalYear, "curCode", values.curCode,
            "leeg; EUR geschreven, de munteenheid van de bedragen van een FEC");
        doc.plainValue(2, "curCode", "EUR");
    } else {
        if (values.curCode.empty())
            run.warnValue("Algemeen", values.fiscalYear, "curCode", values.curCode, "leeg");
        doc.value(2, "curCode", values.curCode);
    }
    writeCreationDate(run, values.dateCreated, values.fiscalYear);
    const std::string_view softwareDesc
        = run.checkElement("Algemeen", values.fiscalYear, "softwareDesc", values.softwareDesc);
    run.checkElement("Algemeen", values.fiscalYear, "softwareVersion", values.softwareVersion);
    doc.value(2, "softwareDesc", softwareDesc);
    doc.value(2, "softwareVersion", values.softwareVersion);
}

// Writes one element per row of the list's query, with a child element per column, and returns the
// number of rows written. For a list at depth 2 the wrapper is at depth 1 and the children at
// depth 3. Rows refused by keep are not counted.
Result<std::int64_t> writeRows(ExportRun& run, const RowList& list)
{
    auto rows = run.prepare(list.sql);
    if (!rows)
        return rows.error();
    auto columns = ColumnIndex::of(*rows, list.table, list.columns.data(), list.columns.size());
    if (!columns)
        return columns.error();
    // Without separate element names the column names serve. When they are given there must be one
    // for each column, in the same order, since both are read with the same index.
    const std::span<const std::string_view> names = list.elements.empty() ? list.columns : list.elements;
    XmlDocument& doc = run.document();
    std::int64_t count = 0;
    std::vector<int> indexes;
    if (list.keep) {
        for (std::size_t i = 0; i < list.columns.size(); ++i)
            indexes.push_back((*columns)[i]);
    }
    while (rows->step()) {
        if (list.keep && !list.keep(*rows, indexes))
            continue;
        // Opened at the first row that is kept, so a list without rows leaves no empty wrapper
        // behind.
        if (count == 0 && !list.wrapper.empty())
            doc.open(list.depth - 1, list.wrapper);
        ++count;
        doc.open(list.depth, list.element);
        for (std::size_t i = 0; i < list.columns.size(); ++i) {
            std::string_view value = rows->textView((*columns)[i]);
            if (list.written)
                value = list.written(i, value, *rows);
            // The first column serves as the row's key in warnings, so a list should start with
            // the column that identifies the row.
            value = run.checkElement(list.table, rows->textView((*columns)[0]), names[i], list.columns[i], value);
            // The mandatory columns come first in the list: with mandatory at 2, columns 0 and 1
            // are written through value() and the rest through optionalValue().
            if (i < list.mandatory)
                doc.value(list.depth + 1, names[i], value);
            else
                doc.optionalValue(list.depth + 1, names[i], value);
        }
        // Runs while the element is still open, so what it writes lands inside the element, after
        // the columns.
        if (list.after) {
            if (Status s = list.after(*rows); !s)
                return s.error();
        }
        doc.close(list.depth, list.element);
        if (list.counted)
            run.advance();
        if (Status s = run.stopped(); !s)
            return s.error();
    }
    // A failed read returns before the wrapper is closed; the caller must pass the error on to
    // finish, which then discards the document.
    if (!rows->ok())
        return rows->error();
    if (count > 0 && !list.wrapper.empty())
        doc.close(list.depth - 1, list.wrapper);
    return count;
}

// Gives one warning per side found, with its number of lines in place of a key, so a side used on
// 3 lines reads "3 regels".
void OtherSides::report(const NotCarriedWarning& warn, std::string_view written) const
{
    for (const auto& [side, lines] : m_lines)
        warn("Transactieregels", std::to_string(lines) + " regels", "amntTp", side,
            "geen D of C; als credit gelezen en " + std::string(written));
}

void OtherSides::report(ExportRun& run, std::string_view written) const
{
    report([&run](std::string_view table, std::string_view key, std::string_view column, std::string value,
               std::string reason) { run.warnValue(table, key, column, value, reason); },
        written);
}

Status warnNotCarried(
    ExportRun& run, std::span<const NotCarried> columns, std::string_view format, std::string_view place)
{
    return warnNotCarried(
        run.db(), columns, format, place,
        [&run](std::string_view table, std::string_view key, std::string_view column, std::string value,
            std::string reason) { run.warnValue(table, key, column, value, reason); },
        [&run] { return run.stopped(); });
}

// With "CSV" and "kolom" this reads "CSV heeft er geen kolom voor; niet geschreven".
std::string notCarriedReason(std::string_view format, std::string_view place)
{
    return std::string(format) + " heeft er geen " + std::string(place) + " voor; niet geschreven";
}

// Counts the rows that hold something the format cannot carry and gives one warning per column,
// not per row. The warnings and the stop test are passed in, so it also works without an
// ExportRun.
Status warnNotCarried(sqlite::Database& db, std::span<const NotCarried> columns, std::string_view format,
    std::string_view place, const NotCarriedWarning& warn, const std::function<Status()>& stopped)
{
    auto count = [&db](const std::string& sql) -> Result<std::int64_t> {
        auto value = db.scalar(sql);
        if (!value)
            return value.error();
        if (!*value || !std::holds_alternative<std::int64_t>(**value))
            return std::int64_t { 0 };
        return std::get<std::int64_t>(**value);
    };
    // One pass over each table (and condition): the columns that follow one
    // another with the same table and condition are counted together.
    std::vector<const NotCarried*> counted;
    // Entries with the same table and condition must stand next to one another to share a pass;
    // two for table A, one for B and another for A take three passes.
    for (std::size_t first = 0; first < columns.size();) {
        std::size_t end = first;
        while (end < columns.size() && columns[end].table == columns[first].table
            && columns[end].where == columns[first].where)
            ++end;
        const std::string table(columns[first].table);
        // A working database of an older layout may lack a column, or the table.
        counted.clear();
        std::string sql;
        for (std::size_t i = first; i < end; ++i) {
            // An entry without a column stands for whole rows; for it any column in the table's
            // list shows that the table exists.
            auto present = count("SELECT count(*) FROM pragma_table_info('" + table + "')"
                + (columns[i].column.empty() ? std::string()
                                             : " WHERE name = '" + std::string(columns[i].column) + "'"));
            if (!present)
                return present.error();
            if (*present == 0)
                continue;
            sql += sql.empty() ? "SELECT " : ", ";
            // The rows where the column is neither NULL nor empty (a count
            // with a filter costs less than a sum of comparisons).
            if (columns[i].column.empty())
                sql += "count(*)";
            else
                sql += "count(*) FILTER (WHERE \"" + std::string(columns[i].column) + "\" <> '')";
            // Keeps entry and result column in step when some are skipped: if the second of three
            // columns is missing, the first and third are results 0 and 1.
            counted.push_back(&columns[i]);
        }
        // Moved on before the continue below, or a group with nothing to count would be tried
        // again without end.
        first = end;
        if (counted.empty())
            continue;
        sql += " FROM " + table;
        if (!counted.front()->where.empty())
            sql += " WHERE " + std::string(counted.front()->where);
        auto row = db.prepare(sql);
        if (!row)
            return row.error();
        const bool stepped = row->step();
        if (!row->ok())
            return row->error();
        for (std::size_t i = 0; stepped && i < counted.size(); ++i) {
            const auto rows = static_cast<std::int64_t>(row->real(static_cast<int>(i)));
            if (rows <= 0)
                continue;
            // For whole rows the condition is given as the key, since there is no column to name.
            if (counted[i]->column.empty())
                warn(counted[i]->table, counted[i]->where, {}, std::to_string(rows) + " rijen",
                    std::string(format) + " heeft geen " + std::string(place) + " voor deze rijen; niet geschreven");
            else
                warn(counted[i]->table, {}, counted[i]->column, std::to_string(rows) + " rijen",
                    notCarriedReason(format, place));
        }
        if (Status s = stopped(); !s)
            return s;
    }
    return Status::success();
}

} // namespace tallyrin::exports
