#pragma once

// ADFanalyse: one short-lived request object per analysis of the working
// database. The caller creates it (the entity and year filter and the settings
// file are copied then), points fDatabase at "data.sqlite", sets the inputs the
// analysis reads, calls one method and drops the object. A method opens its own
// connection and writes no shared-state global: what it leaves for the result
// window (sExtraInfo, sVALUE) comes back in its AnalysisOutput, and the caller
// hands it to the result window on the GUI thread. Any thread may run it;
// cancel() from another thread interrupts the running statement.
//
// Adding an analysis method:
//   1. declare it below, returning AnalysisResult;
//   2. define it in a .cpp file of its own in src/analysis/;
//   3. open the database with connect(), take the filter clauses from
//      filterClause() with the table alias the query uses (values bound, never
//      pasted), and run queries through execute() (one query into a table with
//      headings from the database and types from letters) or readList() (the
//      first column of every row); both honour cancel();
//   4. return failures as errors (connect() and execute() name what failed),
//      never as an empty table; a loop of your own checks cancelled().

#include "analysis/holiday_calendar.h"
#include "core/dataset.h"
#include "core/entity_year_filter.h"
#include "core/job_context.h"
#include "core/settings_store.h"
#include "platform/folders.h"
#include "platform/result.h"
#include "platform/sqlite.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin {

namespace analysis {
class SqlLineReader;
}

// The date condition of a weekday or holiday drill-down: one of the two date
// columns of the lines, compared by weekday number (strftime "%w", 0 = Sunday)
// or with one date. An empty value sets no condition.
struct DayCondition {
    enum class Column { TrDt, EffDate };
    enum class Match { Weekday, Date };
    Column column = Column::TrDt;
    Match match = Match::Weekday;
    std::string value; // "0".."6", or "yyyy-mm-dd"

    bool empty() const { return value.empty(); }
    // "trDt" or "effDate".
    std::string_view columnName() const { return column == Column::TrDt ? "trDt" : "effDate"; }
};

// Progress of a search-term analysis run as a job: the counters and the term
// being searched.
struct TermProgress {
    JobContext& context;
    Guarded<std::string>& term;
};

// What one analysis returns.
struct AnalysisOutput {
    std::shared_ptr<Dataset> table = std::make_shared<Dataset>(); // never null
    std::string sExtraInfo; // explanation for the next result window; empty when none
    std::string sVALUE; // value for the drill-down (subledger choice); empty when none
};
using AnalysisResult = Result<AnalysisOutput>;

// One query and how its record set becomes a table.
struct AnalysisQuery {
    std::string sql; // empty: no query, the result is a table without columns
    std::vector<sqlite::Value> params;
    std::string letters; // one column-type letter per shown column (Dataset::typeFromLetter)
    bool rowTag = false; // the first column is the row's tag, not shown
    bool attachSettings = false; // the settings database is attached as "alg" first
    // Set when the rows are lines: the statement that reads their shown
    // cells by row id (analysis::SqlLineReader). The table then holds each
    // line's row id (the query's first column; its tag with rowTag), not
    // its cells.
    std::string lines;
    // With `lines` and no own cells, when set: the query of the same rows'
    // row ids alone, in the same order and with the same `params`, which a
    // scan answers sooner; the heads are then those of `lines`.
    std::string rowIds;
    // With `lines`: a letter per shown column, "c" where the row keeps the
    // query's own cell (a count, a text of another table), any other a cell
    // of the line that `lines` reads. Empty: every cell is the line's.
    std::string ownCells;

    void add(const SqlFilter& filter);
    // Sets `lines` from the query's "SELECT … FROM …" part, whose lines
    // table goes by `alias`.
    void readLinesBy(const std::string& selectFrom, std::string_view alias);
};

// An analysis type that no query builder knows, as an error with its number.
Error unknownAnalysisType(std::int64_t type);

class ADFanalyse {
public:
    // Starts without filter, settings or input table; the caller sets them (on
    // the GUI thread through copySharedAnalysisInputs, on a worker from its
    // job request).
    ADFanalyse() = default;
    ADFanalyse(const ADFanalyse&) = delete;
    ADFanalyse& operator=(const ADFanalyse&) = delete;

    // Inputs; empty text or 0 means not given.
    std::filesystem::path fDatabase;
    std::string accID; // type 25: several, joined by "|"
    std::string Trnr;
    std::string docRef;
    std::int64_t getal = 0;
    std::string amnt;
    std::string custSupID;
    DayCondition dayofweek;
    std::string period;
    std::string jrnID;
    std::string FiscalYear;
    std::string bankAccNr;
    std::string XASlooncomp;
    std::string XASwknrNR;
    std::string rgsCode; // accounts of exactly this RGS code; "E": without one (NULL or empty)
    std::vector<std::string> sZoektermen;
    std::string Zoekterm;
    std::string uur;
    std::string empID;
    std::string registerID;
    std::string artID;
    std::string artGroupID;
    // Cash-register lines (type 10) and one transaction's or document's lines
    // (type 6): only those of this administration.
    std::optional<Administration> administration;
    std::int64_t iMappingLevel = 0;
    std::string sMappingnr;
    std::int64_t iRiskScore = 0;
    std::string sFlag;
    // Subledger type and scope joined by "|" (types 50 to 52).
    std::string sSHARE;

    // Copied at construction.
    EntityYearFilter filter;
    std::shared_ptr<const Dataset> DsInput; // input of DSbenfordLaw
    core::SettingsLocation settingsLocation; // "main.sqlite"
    std::string rgsVersion; // names "RGS" + version + ".sqlite"
    std::filesystem::path resourcesFolder = folders::resourcesFolder(); // RGS and payroll reference files

    // The numbered analyses of the ledger.
    AnalysisResult DSanalyse(std::int64_t type);
    // The card of one relation; ignores the filter.
    AnalysisResult DSrelationDetails(const std::string& relation);
    // Reference lists 1 to 7; ignore the filter.
    AnalysisResult DSbasics(std::int64_t kind);

    // Leading digits of the amounts against Benford's law, of the lines in
    // the filter (with a column per journal) or of the cells of DsInput; the
    // verdict comes back as sExtraInfo.
    AnalysisResult DSbenfordLaw(bool perJournal, bool fromInput);
    // Lines per weekday of trDt and of effDate.
    AnalysisResult DSdayoftheweek();
    // The Dutch public holidays of a year.
    static std::vector<analysis::Holiday> FeestdagenNL(std::int64_t year) { return analysis::FeestdagenNL(year); }
    // Lines per public holiday of every year of the transaction dates.
    AnalysisResult DSfeestdagen();
    // Lines whose amount is a multiple of `unit`, tagged with their rowid.
    AnalysisResult DSrondeBedragen(std::int64_t unit);

    // Cash-register overviews: 1 employees, 2 registers, 3 locations, 4
    // articles, 5 relations, 10 lines (filtered by the last of Trnr, empID,
    // registerID, artGroupID, artID, uur that is given, and by the
    // administration when given), 20 turnover per hour.
    AnalysisResult DSanalyseXAA(std::int64_t type);
    // Trip overviews: 1 drivers, 2 vehicles, 3 trips.
    AnalysisResult DSanalyseXAR(std::int64_t kind);
    // The payroll employer record with its levies, and the premium totals.
    AnalysisResult DSxasInhoudingsplichtige();
    AnalysisResult DSxasPremies();

    // The active search terms (every term of a group switched on, once, in
    // byte order) into sZoektermen; an error when the settings cannot be read.
    Status LaadZoektermenFraude();
    // Per term of sZoektermen, the lines whose Trdesc and whose desc contain
    // it as LIKE '%term%' does, in one pass over the lines; a term without a
    // hit gets no row.
    AnalysisResult DSzoektermenFIN(TermProgress* progress = nullptr);
    // Every pair of a term and a line that contains it, with where it was
    // found and the line's fields, by term, date and journal.
    AnalysisResult DSzoektermdetailsFIN(TermProgress* progress = nullptr);

    // True when every ledger account has an RGS code; an error when the
    // database cannot be read.
    Result<bool> bRGScompleetCHECK();

    // Balance sheet and profit and loss per RGS code of the lines in the
    // filter, described from the RGS reference file; the RGS warning as
    // sExtraInfo.
    AnalysisResult DSrgsFS();
    // Eight ratios per period from cumulative RGS balances; the first with the
    // RGS warning, the second with its own labels of rows 7 and 8.
    AnalysisResult DSrgsRATIO();
    AnalysisResult DSbeneishMscore();
    // SQL expression giving the first `level` (at least 1) `separator`-parts of
    // `column`; NULL for NULL or blank. Both texts are the caller's constants.
    static std::string BuildMapLevelExpr(std::string_view column, std::string_view separator, std::int64_t level);
    // Lines per mapping of the trial balance at iMappingLevel: 1 totals, 2 per
    // entity, 3 per journal; within the filter.
    AnalysisResult DSanalyseMapping(std::int64_t type);
    // The payroll overviews 1 to 7, 9, 21 and 29.
    AnalysisResult DSanalyseXAS(std::int64_t type);
    // The card of one employee.
    AnalysisResult DSxasWerknemer(const std::string& persnr);
    // Every income relationship per period (JobCode::PayrollStatement). Progress and cancel go
    // through `job` when given; periods that have no column are listed in
    // sExtraInfo.
    AnalysisResult DSxasDetails(JobContext* job = nullptr);

    // Any thread: stops the analysis; its running statement is interrupted and
    // the method returns a Cancelled error.
    void cancel();
    bool cancelled() const { return m_cancel.load(); }

    // `text` `count` times; empty for a count of 0 or less.
    static std::string Repeat(std::string_view text, std::int64_t count);
    // The text with every "'" doubled.
    static std::string escapeSQLdata(std::string_view text);

    // For analysis methods.
    // Opens fDatabase (never creating it); the error names the file.
    Result<sqlite::Database> connect() const;
    // The filter over the columns of `table` (an alias or table name; empty
    // leaves the columns bare).
    SqlFilter filterClause(EntityYearFilter::Clause which, std::string_view table = "Transactieregels") const
    {
        return filter.clause(which, table);
    }
    // Runs the query into a new table: headings as the database names the
    // columns, types from the letters, every value as its text (NULL empty);
    // a query of lines (`lines` set) gives a table of references to them.
    Result<std::shared_ptr<Dataset>> execute(sqlite::Database& db, const AnalysisQuery& query);
    // The first column of every row as text, in the order returned.
    Result<std::vector<std::string>> readList(
        sqlite::Database& db, const std::string& sql, const std::vector<sqlite::Value>& params = {});
    // Makes the index of a drill-down on the lines when it is missing. A
    // database that cannot take it (read-only, busy) is used without it.
    enum class LineIndex { Account, Journal, Transaction, Document, Relation, Amount };
    void ensureLineIndex(sqlite::Database& db, LineIndex index);

private:
    // The rows of a line query standing at its first row: the lines' ids.
    Result<std::shared_ptr<Dataset>> lineRows(sqlite::Database& db, const AnalysisQuery& query, sqlite::Statement& stmt,
        std::shared_ptr<analysis::SqlLineReader> reader);
    friend class CancelWatch;
    Result<AnalysisQuery> composeQuery(std::int64_t type, sqlite::Database& db, AnalysisOutput& out);

    std::atomic<bool> m_cancel { false };
    std::mutex m_activeMutex;
    sqlite::Database* m_active = nullptr; // the connection a statement runs on
};

// Registers a connection as the one cancel() interrupts, while a statement runs.
class CancelWatch {
public:
    CancelWatch(ADFanalyse& engine, sqlite::Database& db)
        : m_engine(engine)
    {
        std::lock_guard lock(m_engine.m_activeMutex);
        m_engine.m_active = &db;
        // A cancel that came before the statement started still stops it.
        if (m_engine.m_cancel.load())
            db.interrupt();
    }
    ~CancelWatch()
    {
        std::lock_guard lock(m_engine.m_activeMutex);
        m_engine.m_active = nullptr;
    }
    CancelWatch(const CancelWatch&) = delete;
    CancelWatch& operator=(const CancelWatch&) = delete;

private:
    ADFanalyse& m_engine;
};

// Rows for the error report of a failed analysis: what failed and why.
std::vector<std::string> analysisErrorRows(const Error& error, std::string_view analysis);

} // namespace tallyrin
