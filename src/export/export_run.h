#pragma once

// The frame of one export job: the working database opened read-only, the
// status word and counters in the job context, cancel checked per row, date
// reports, and the outcome as a returned status. Output documents are written
// beside the target and renamed onto it only when complete, so a failure or a
// cancel leaves the target as it was.
//
// A writer's shape:
//     ExportRun run(engine, outputCode, job);
//     return run.finish(write(run));
// where write() calls run.openDatabase(), run.createDocument(…), writes, checks
// run.stopped() in every loop and returns; finish() commits the document on
// success; a failure comes back as the returned error (an input/output
// failure with the system's error number and the units written, for the job's
// failure block); a cancel as an error of kind Cancelled.

#include "export/export_reports.h"
#include "export/xml_document.h"
#include "platform/result.h"
#include "platform/sqlite.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin {

class JobContext;
class ROZazude;

namespace exports {

class ExportRun {
public:
    // Settings of the writers' connection: the sorts of large line sets spill
    // to temporary files rather than memory, so memory stays the same whatever
    // the size of the working database.
    static constexpr const char* kConnectionSettings = "PRAGMA temp_store = FILE; PRAGMA cache_size = -16384";

    // Report blocks go to the engine's errorRows.
    ExportRun(ROZazude& engine, std::string_view outputCode, JobContext& job);
    ~ExportRun();
    ExportRun(const ExportRun&) = delete;
    ExportRun& operator=(const ExportRun&) = delete;

    const std::string& outputCode() const { return m_outputCode; }
    JobContext& job() { return m_job; }

    // Opens the working database read-only; a cancel interrupts its running
    // statement. It names the amounts stored as a text that is no number; with
    // `linesLater` those of Transactieregels are left to the writer's own pass
    // over the lines (warnLineTextAmount), in the place their pass would give them.
    Status openDatabase(bool linesLater = false);
    // With openDatabase(true): whether the lines have every amount column of
    // kLineAmountColumns (a working database of an older layout may not; then
    // none is named), and a line's amount `column` stored as `text` (see
    // lineTextAmount()), keyed as the lines' pass keys it; named in the order
    // of the calls, which must be that of the lines' row ids.
    bool lineTextAmountsNamed() const { return m_lineTextAmounts; }
    // With openDatabase(true): whether Transactieregels has `column`.
    bool linesHaveColumn(std::string_view column) const;
    void warnLineTextAmount(std::string_view key, std::string_view column, std::string_view text);
    // Warnings the writer found and left out, beyond the kKeptWarnings kept.
    void countWarningsLeftOut(std::int64_t count) { m_moreWarnings += count; }
    sqlite::Database& db() { return m_db; }
    // A statement prepared on the working database.
    Result<sqlite::Statement> prepare(std::string_view sql);
    // The first column of the first row of `sql` as a whole number (0 for none).
    Result<std::int64_t> count(std::string_view sql);
    // The stored transaction lines, counted without reading them: never fewer
    // than the rows of a line query over the journal and account join (their
    // keys are unique), and as many when every line has both.
    Result<std::int64_t> storedLineCount();

    // Creates the output document beside the target.
    Status createDocument(XmlEncoding encoding);
    // Creates the output document beside `target` instead (a part of a split
    // export); the previous part must have been committed.
    Status createDocument(XmlEncoding encoding, const std::filesystem::path& target);
    // Commits the current document onto its target and drops it (a part complete).
    Status commitDocument();
    bool hasDocument() const { return m_document.has_value(); }
    XmlDocument& document() { return *m_document; }
    const std::filesystem::path& target() const { return m_target; }
    // The folder for the run's temporary files: this process's run folder in
    // the data folder, which holds the working database (in the system's
    // temporary folder without one).
    std::filesystem::path workFolder() const;

    // Query trail of the writers that report a failed query or a missing
    // column with the query and the line total: set before each query. Once
    // set, finish() reports such a failure (an error of kind Database) with them.
    void traceQuery(std::string text) { m_lastQuery = std::move(text); }
    const std::optional<std::string>& lastQuery() const { return m_lastQuery; }
    void setLineTotal(std::int64_t total) { m_lineTotal = total; }

    // Status word; the counter starts at 0 (and the total is set when given).
    void phase(std::string_view word);
    void phase(std::string_view word, std::int64_t total);
    void advance();
    std::int64_t position() const;
    // Once the lines are written: the total becomes the count written (a total
    // given beforehand may have been more).
    void settleTotal();

    // After every row: an error when the document failed or a cancel was asked.
    Status stopped() const;
    bool cancelRequested() const;

    // The software name shown in the reports: the engine's, from the job's request.
    const std::string& software() const { return m_software; }
    // Adds a block to the engine's errorRows; the export goes on.
    void report(const ReportRows& rows);
    // A block for the errorRows of a run that succeeds, after its warnings.
    void reportWhenDone(ReportRows rows) { m_whenDone.push_back(std::move(rows)); }
    // Report an unreadable date; the export goes on.
    void reportHeaderDate(std::string_view column, std::string_view stored);
    void reportDate(std::string_view stored, std::string_view transaction, std::string_view journal,
        std::string_view dateKind, std::int64_t position);

    // A stored value the format's schema does not allow; the file is written
    // as today and a successful run reports the warnings in one block (the
    // first kKeptWarnings, then their count). A value of more than
    // kShownCharacters characters is shown cut, with its size; a warning given
    // while a line is written names that line after the key.
    static constexpr std::size_t kKeptWarnings = 100;
    static constexpr std::size_t kShownCharacters = 80;
    void warnValue(std::string_view table, std::string_view key, std::string_view column, std::string_view value,
        std::string_view reason);
    // warnValue() when `value` has more than `maxCharacters` characters.
    void checkLength(std::string_view table, std::string_view key, std::string_view column, std::string_view value,
        std::size_t maxCharacters);
    // The longest texts the format's schema allows, by element name.
    // checkElement() returns the value to write: a text (a name, description
    // or address part) longer than its element's limit cut there, its whole
    // value kept for the block of cut texts; an id or code whole, with a
    // warning.
    struct ElementLimit {
        std::string_view element;
        std::size_t maxCharacters;
        bool text = false;
    };
    void setLengthLimits(std::span<const ElementLimit> limits);
    std::string_view checkElement(std::string_view table, std::string_view key, std::string_view element,
        std::string_view column, std::string_view value);
    std::string_view checkElement(
        std::string_view table, std::string_view key, std::string_view element, std::string_view value)
    {
        return checkElement(table, key, element, element, value);
    }
    // A text of more than `max` characters cut there, its whole value kept
    // for reportCutTexts(); a shorter one as it is.
    std::string_view cutText(
        std::string_view value, std::string_view table, std::string_view key, std::string_view column, std::size_t max);
    // The whole values of the texts cut, in a block of their own that names
    // the format (the first kKeptWarnings, then their count).
    void reportCutTexts(std::string_view format);
    const std::vector<ValueWarning>& warnings() const { return m_warnings; }
    // A place among the warnings for some found later by a pass folded into
    // another: warnValueAt() puts them where they would stand had they been
    // given when the place was taken (a warning given while a line is written
    // too names no line).
    using WarningPlace = std::size_t;
    WarningPlace warningPlace();
    void warnValueAt(WarningPlace place, std::string_view table, std::string_view key, std::string_view column,
        std::string_view value, std::string_view reason);
    // The line being written (its transaction as the writer keys it and its
    // number), for the warnings given meanwhile; the journal loop sets it.
    void setWarningLine(std::string_view number) { m_warningLine.assign(number), m_inLine = true; }
    void clearWarningLine() { m_inLine = false; }

    // Ends the run with the writer's status: see above.
    Status finish(Status status);

private:
    // Names the amounts stored as a text that is no number.
    Status warnTextAmounts(bool linesLater);
    ValueWarning makeWarning(std::string_view table, std::string key, std::string_view column, std::string_view value,
        std::string_view reason) const;

    std::filesystem::path m_database;
    std::filesystem::path m_target;
    std::string m_outputCode;
    JobContext& m_job;
    sqlite::Database m_db;
    std::optional<XmlDocument> m_document;
    const std::string m_software;
    std::vector<std::string>& m_errorRows;
    int m_createFailureNumber = 0;
    std::optional<std::string> m_lastQuery;
    std::int64_t m_lineTotal = 0;
    std::vector<ValueWarning> m_warnings;
    std::int64_t m_moreWarnings = 0;
    std::vector<ReportRows> m_whenDone;
    // The warning places taken, as indexes into m_warnings.
    std::vector<std::size_t> m_places;
    bool m_lineTextAmounts = false;
    std::vector<std::string> m_lineColumns;
    WarningPlace m_lineTextPlace = 0;
    std::span<const ElementLimit> m_lengthLimits;
    std::vector<ValueWarning> m_cutTexts;
    std::int64_t m_cutCount = 0;
    std::string m_warningLine;
    bool m_inLine = false;
    // No value of at most this many bytes is too long.
    std::size_t m_shortestLimit = SIZE_MAX;
};

// Reads the columns of a statement by name, checked once: a name the statement
// lacks is an error naming the table.
class ColumnIndex {
public:
    template <std::size_t N>
    static Result<ColumnIndex> of(
        const sqlite::Statement& statement, std::string_view table, const std::string_view (&names)[N])
    {
        return of(statement, table, names, N);
    }
    static Result<ColumnIndex> of(
        const sqlite::Statement& statement, std::string_view table, const std::string_view* names, std::size_t count);
    int operator[](std::size_t i) const { return m_indexes[i]; }

private:
    std::vector<int> m_indexes;
};

// The column's text; a NULL reads as empty.
inline std::string_view textOf(const sqlite::Statement& row, int column)
{
    return row.textView(column);
}

// A stored number in plain decimals with "." (a REAL never in exponent form);
// any other value as its text.
void appendNumberOf(std::string& out, const sqlite::Statement& row, int column);

// The column holds a text of at least one byte; in a number column that is
// a value the import found no number in.
bool isStoredText(const sqlite::Statement& row, int column);

// The amount columns of Transactieregels whose texts the run names.
inline constexpr std::string_view kLineAmountColumns[] = { "amnt", "curAmnt", "vatAmnt", "vatPerc", "qntity" };
// The column holds a text with more than spaces: an amount the run names.
bool isTextAmount(const sqlite::Statement& row, int column);
// The key the run names a line's text amount by: "jrnID / Trnr, regel nr",
// empty when one of them is NULL.
void appendLineKey(std::string& out, const sqlite::Statement& row, int jrnID, int trnr, int nr);
// The column holds a value other than NULL and the empty text (what a
// not-carried column is counted by).
bool holdsValue(const sqlite::Statement& row, int column);

// Binds the column's value as text, or NULL when it is NULL (the parts of an
// administration's key, compared with IS).
void bindKeyPart(sqlite::Statement& statement, int parameter, const sqlite::Statement& row, int column);

// ---- Parts the XML writers share ----

// The header's children from fiscalYear to softwareVersion at depth 2. The
// period dates are read strictly: an unreadable one is reported and written
// as an empty pair, as is a missing one. The creation date is the written
// file's: an empty or unreadable one is written as the export's date and
// reported. An empty currency code is reported; where the format requires
// one, a FEC source's (its amounts are in euros) is written as EUR.
struct HeaderValues {
    std::string_view fiscalYear;
    std::string_view startDate;
    std::string_view endDate;
    std::string_view curCode;
    std::string_view dateCreated;
    std::string_view softwareDesc;
    std::string_view softwareVersion;
    // Algemeen's ADFtype: the reader the database was read by.
    std::string_view sourceType;
    bool currencyRequired = false;
};
void writeHeaderFields(ExportRun& run, const HeaderValues& values);
// The header's dateCreated at depth 2: the stored date, else the export's,
// reported.
void writeCreationDate(ExportRun& run, std::string_view stored, std::string_view fiscalYear);

// An empty startDate or endDate of the header: the first or last day of the
// fiscal year when that is a year of four digits, else an empty pair; either
// way a warning.
void writeMissingHeaderDate(ExportRun& run, std::string_view fiscalYear, std::string_view name, int depth);

// A list of records: every row of `sql` as `element` at `depth` holding the
// value lines of its columns that are not empty (see `mandatory`), named by `elements` (or by
// the column names when `elements` is empty); the wrapper at depth - 1 only
// when there is a row. `counted` advances the run's counter per row.
struct RowList {
    std::string_view sql;
    std::string_view table;
    std::string_view wrapper;
    std::string_view element;
    int depth = 0;
    std::span<const std::string_view> columns;
    std::span<const std::string_view> elements;
    bool counted = false;
    // The first `mandatory` columns are written also when empty.
    std::size_t mandatory = 0;
    // Writes what follows the columns in the row's element (none when empty).
    std::function<Status(const sqlite::Statement&)> after;
    // The value written for column i of the row, when it is not the stored one
    // (none: every column as stored).
    std::function<std::string_view(std::size_t, std::string_view, const sqlite::Statement&)> written;
    // Whether a row is written, given the row and the indexes of `columns`
    // (none: every row).
    std::function<bool(const sqlite::Statement&, const std::vector<int>&)> keep;
};
// Returns the number of rows written.
Result<std::int64_t> writeRows(ExportRun& run, const RowList& list);

// A stored column the format has no element for: one warning per column that
// holds a value in some row (of the rows `where` selects, an SQL condition),
// with the number of those rows and the format's name. An empty `column`
// stands for the rows themselves: one warning when there are any. `place`
// names what the format lacks ("element", "veld").
struct NotCarried {
    std::string_view table;
    std::string_view column;
    std::string_view where = {};
};
Status warnNotCarried(
    ExportRun& run, std::span<const NotCarried> columns, std::string_view format, std::string_view place = "element");
// The reason a column's warning gives.
std::string notCarriedReason(std::string_view format, std::string_view place);
// The same on `db`, each warning handed to `warn` as table, key, column, value
// and reason; `stopped` is asked after each table.
using NotCarriedWarning = std::function<void(
    std::string_view table, std::string_view key, std::string_view column, std::string value, std::string reason)>;
Status warnNotCarried(sqlite::Database& db, std::span<const NotCarried> columns, std::string_view format,
    std::string_view place, const NotCarriedWarning& warn, const std::function<Status()>& stopped);

// The sides other than D and C of the lines written (empty on a line without
// an amount aside), each with its number of lines; the amount rule reads
// every one as credit. report() gives one warning per side, `written` saying
// where the format puts such a line's amount.
class OtherSides {
public:
    void count(std::string_view side, bool amount)
    {
        if ((side.size() == 1 && (side[0] == 'D' || side[0] == 'd' || side[0] == 'C' || side[0] == 'c'))
            || (side.empty() && !amount))
            return;
        ++m_lines[std::string(side)];
    }
    void report(const NotCarriedWarning& warn, std::string_view written) const;
    void report(ExportRun& run, std::string_view written) const;

private:
    std::map<std::string, std::int64_t> m_lines;
};
// Where the line lists with Debet, Credit and Saldo put such a line.
inline constexpr std::string_view kOtherSideInCredit = "onder Credit geschreven (negatief in Saldo)";

// What the working database holds that none of the line exports (flat, CSV,
// FEC, GDPdU and the spreadsheets) write: whole tables, and the transaction's
// own amount.
inline constexpr NotCarried kNotCarriedByLineExports[]
    = { { "Bankrekeningen", "" }, { "Logboek", "" }, { "Basics", "" }, { "BTWcodes", "" }, { "Perioden", "" },
          { "Subadministratie", "" }, { "Subadmregel", "" }, { "BTWdetails", "" }, { "Transacties", "amnt" } };

} // namespace exports
} // namespace tallyrin
