#include "analysis/analysis_engine.h"

#include "analysis/ledger_queries.h"
#include "analysis/line_reader.h"
#include "database/drilldown_indexes.h"
#include "database/maintenance_connection.h"

#include <array>
#include <charconv>
#include <chrono>
#include <utility>

namespace tallyrin {

void AnalysisQuery::add(const SqlFilter& filter)
{
    sql += filter.sql;
    params.insert(params.end(), filter.values.begin(), filter.values.end());
}

void AnalysisQuery::readLinesBy(const std::string& selectFrom, std::string_view alias)
{
    lines = selectFrom + " WHERE " + std::string(alias) + ".rowid IN (SELECT value FROM json_each(?1))";
}

Error unknownAnalysisType(std::int64_t type)
{
    return Error::make(ErrorKind::Invalid, "Onbekende analyse: voor soort " + std::to_string(type) + " is geen query");
}

namespace analysis {

Error queryError(const Error& cause, const sqlite::Database& db, std::string_view sql, std::string_view what)
{
    Error e = cause;
    e.kind = ErrorKind::Database;
    e.message = std::string(what) + ": " + cause.message;
    e.file = db.path();
    e.query = std::string(sql);
    return e;
}

} // namespace analysis

namespace {

using analysis::queryError;

constexpr std::int64_t kCancelCheckRows = 4096;

// The statement that finds the rows: of their row ids alone where the query
// has one.
const std::string& findingSql(const AnalysisQuery& query, bool lines)
{
    return lines && !query.rowIds.empty() && query.ownCells.empty() ? query.rowIds : query.sql;
}

// Ends a read on a line reader's connection once the rows are made or given up.
struct ReadOnReader {
    std::shared_ptr<analysis::SqlLineReader> reader;
    ReadOnReader() = default;
    ReadOnReader(const ReadOnReader&) = delete;
    ReadOnReader& operator=(const ReadOnReader&) = delete;
    ~ReadOnReader()
    {
        if (reader)
            reader->endRead();
    }
};

} // namespace

void ADFanalyse::cancel()
{
    m_cancel.store(true);
    std::lock_guard lock(m_activeMutex);
    if (m_active)
        m_active->interrupt();
}

std::string ADFanalyse::Repeat(std::string_view text, std::int64_t count)
{
    if (count <= 0 || text.empty())
        return {};
    const std::size_t target = text.size() * static_cast<std::size_t>(count);
    std::string out(text);
    out.reserve(target);
    while (out.size() < (target + 1) / 2)
        out += out;
    out.append(out, 0, target - out.size());
    return out;
}

std::string ADFanalyse::escapeSQLdata(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out;
}

Result<sqlite::Database> ADFanalyse::connect() const
{
    if (fDatabase.empty())
        return Error::make(ErrorKind::Io, "Geen werkdatabase opgegeven voor de analyse");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(fDatabase, ec))
        return Error::make(ErrorKind::Io, "Werkdatabase niet gevonden: " + fDatabase.string(), fDatabase.string());
    auto db = database::openWorking(fDatabase, database::Access::Index);
    if (!db) {
        Error e = db.error();
        e.message = "Kan de werkdatabase niet openen: " + e.message;
        e.file = fDatabase.string();
        return e;
    }
    // The sorts and groups of the analysis's statements and its temp tables
    // go to files in the temporary folder (the data folder) once they outgrow
    // the page cache, so that memory stays flat whatever the ledger's size. A
    // new connection holds no temp table, so the switch drops none.
    (void)db->exec("PRAGMA temp_store = FILE");
    return db;
}

Result<std::shared_ptr<Dataset>> ADFanalyse::execute(sqlite::Database& db, const AnalysisQuery& query)
{
    if (m_cancel.load())
        return Error::cancelled();
    auto table = std::make_shared<Dataset>();
    if (query.sql.empty())
        return table;
    if (query.attachSettings) {
        Status attached = core::attachSettings(db, settingsLocation, "alg");
        if (!attached.ok()) {
            Error e = attached.error();
            e.kind = ErrorKind::Database;
            e.message = "Kan de instellingendatabase niet koppelen: " + e.message;
            e.file = settingsLocation.file;
            return e;
        }
    }
    // The reader sees the database before the lines are found in it.
    std::shared_ptr<analysis::SqlLineReader> reader;
    if (!query.lines.empty()) {
        auto opened = analysis::SqlLineReader::open(db.path(), query.lines);
        if (!opened)
            return queryError(opened.error(), db, query.lines);
        reader = std::move(*opened);
    }
    // A query of row ids alone runs on the reader's connection, in one read
    // with the reading of the first pages: a writer that comes in between
    // (the index build after an import) waits for both, rather than the pages
    // for its writing. Measured on two cores, the first card of 1.75 M lines
    // after a 10 M-line import, interleaved runs: 2.24 and 2.44 s, against
    // 2.65, 5.41 and 2.59 s with the pages read on a connection of their own
    // (5.41 s: they waited for the build's writing).
    const std::string& sql = findingSql(query, reader != nullptr);
    ReadOnReader read;
    if (reader && &sql == &query.rowIds) {
        if (Status begun = reader->beginRead(); !begun.ok())
            return queryError(begun.error(), db, sql);
        read.reader = reader;
    }
    sqlite::Database& finder = read.reader ? reader->connection() : db;
    CancelWatch watch(*this, finder);
    auto stmt = finder.prepare(sql);
    if (!stmt)
        return m_cancel.load() ? Error::cancelled() : queryError(stmt.error(), db, sql);
    for (std::size_t i = 0; i < query.params.size(); ++i)
        stmt->bind(static_cast<int>(i + 1), query.params[i]);
    if (reader)
        return lineRows(db, query, *stmt, std::move(reader));

    const int columns = stmt->columnCount();
    const int first = query.rowTag ? 1 : 0;
    for (int c = first; c < columns; ++c) {
        const std::size_t letter = static_cast<std::size_t>(c - first);
        const std::string_view type
            = letter < query.letters.size() ? std::string_view(query.letters).substr(letter, 1) : std::string_view("S");
        table->AddHead(stmt->columnName(c), Dataset::typeFromLetter(type));
    }
    table->bRowtag = query.rowTag;

    std::int64_t rows = 0;
    while (stmt->step()) {
        if (query.rowTag)
            table->appendRowTag(stmt->textView(0));
        for (int c = first; c < columns; ++c)
            table->appendCell(stmt->textView(c));
        if (++rows % kCancelCheckRows == 0 && m_cancel.load())
            return Error::cancelled();
    }
    if (m_cancel.load())
        return Error::cancelled();
    if (!stmt->ok())
        return queryError(stmt->error(), db, query.sql);
    return table;
}

Result<std::shared_ptr<Dataset>> ADFanalyse::lineRows(sqlite::Database& db, const AnalysisQuery& query,
    sqlite::Statement& stmt, std::shared_ptr<analysis::SqlLineReader> reader)
{
    // The columns the rows keep, each a table of its own put in its place.
    const std::vector<LineCells::Head> heads = &findingSql(query, true) == &query.rowIds
        ? reader->heads(query.letters)
        : analysis::lineHeads(stmt, query.letters);
    std::vector<LineCells::Head> lineHeads;
    std::vector<std::pair<int, std::unique_ptr<Dataset>>> own; // the statement's column and its cells
    for (std::size_t c = 0; c < heads.size(); ++c) {
        if (c < query.ownCells.size() && query.ownCells[c] == 'c') {
            own.emplace_back(static_cast<int>(c) + 1, std::make_unique<Dataset>());
            own.back().second->AddHead(heads[c].name, heads[c].type);
        } else {
            lineHeads.push_back(heads[c]);
        }
    }
    detail::GrowingBlock<std::int64_t> ids;
    while (stmt.step()) {
        ids.push_back(stmt.int64(0));
        for (auto& [column, cells] : own)
            cells->appendCell(stmt.textView(column));
        if (ids.size() % kCancelCheckRows == 0 && m_cancel.load())
            return Error::cancelled();
    }
    if (m_cancel.load())
        return Error::cancelled();
    if (!stmt.ok())
        return queryError(stmt.error(), db, findingSql(query, true));
    auto lines = std::make_shared<const LineCells>(std::move(lineHeads), std::move(reader), std::move(ids));
    lines->readAhead(LineCells::kFirstRows);
    Dataset rows = Dataset::ofLines(lines);
    for (auto& [column, cells] : own) {
        cells->setRowcount(static_cast<std::int64_t>(lines->rows()));
        rows = rows.withColumnsOf(*cells, column - 1);
    }
    auto table = std::make_shared<Dataset>(std::move(rows));
    table->bRowtag = query.rowTag;
    if (!query.rowTag)
        return table;
    char digits[24];
    for (std::size_t r = 0; r < lines->rows(); ++r) {
        const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, lines->lineId(r));
        table->appendRowTag(std::string_view(digits, static_cast<std::size_t>(end - digits)));
    }
    return table;
}

Result<std::vector<std::string>> ADFanalyse::readList(
    sqlite::Database& db, const std::string& sql, const std::vector<sqlite::Value>& params)
{
    if (m_cancel.load())
        return Error::cancelled();
    CancelWatch watch(*this, db);
    auto stmt = db.prepare(sql);
    if (!stmt)
        return m_cancel.load() ? Error::cancelled() : queryError(stmt.error(), db, sql);
    for (std::size_t i = 0; i < params.size(); ++i)
        stmt->bind(static_cast<int>(i + 1), params[i]);
    std::vector<std::string> values;
    while (stmt->step())
        values.push_back(stmt->text(0));
    if (m_cancel.load())
        return Error::cancelled();
    if (!stmt->ok())
        return queryError(stmt->error(), db, sql);
    return values;
}

void ADFanalyse::ensureLineIndex(sqlite::Database& db, LineIndex index)
{
    static constexpr std::array<std::pair<LineIndex, std::string_view>, 6> kIndexes { {
        { LineIndex::Account, "CREATE INDEX IF NOT EXISTS Transactieregels_accID ON Transactieregels (accID)" },
        { LineIndex::Journal, "CREATE INDEX IF NOT EXISTS Transactieregels_jrnID ON Transactieregels (jrnID)" },
        { LineIndex::Transaction, "CREATE INDEX IF NOT EXISTS Transactieregels_Trnr ON Transactieregels (Trnr)" },
        { LineIndex::Document, "CREATE INDEX IF NOT EXISTS Transactieregels_docRef ON Transactieregels (docRef)" },
        { LineIndex::Relation,
            "CREATE INDEX IF NOT EXISTS Transactieregels_custSupID ON Transactieregels (custSupID)" },
        { LineIndex::Amount, "CREATE INDEX IF NOT EXISTS Transactieregels_amnt ON Transactieregels (amnt)" },
    } };
    // The account and journal indexes may be in the making on the worker
    // that builds them after an import: wait for it rather than build them
    // a second time, unless the query ends sooner as a plain scan.
    if (index == LineIndex::Account || index == LineIndex::Journal) {
        const auto built
            = index == LineIndex::Account ? database::DrilldownIndex::Account : database::DrilldownIndex::Journal;
        if (database::drilldownIndexBuilder().scanIsSooner(db.path(), built))
            return;
        while (!m_cancel.load()
            && !database::drilldownIndexBuilder().waitForIndex(db.path(), built, std::chrono::milliseconds(100))) { }
    }
    for (const auto& [which, sql] : kIndexes) {
        if (which != index)
            continue;
        CancelWatch watch(*this, db);
        // Without the index the drill-down still answers, only slower.
        (void)db.execSortingToFile(std::string(sql));
    }
}

AnalysisResult ADFanalyse::DSanalyse(std::int64_t type)
{
    auto db = connect();
    if (!db)
        return db.error();
    AnalysisOutput out;
    auto query = composeQuery(type, *db, out);
    if (!query)
        return query.error();
    auto table = execute(*db, *query);
    if (!table)
        return table.error();
    out.table = std::move(*table);
    return out;
}

Result<AnalysisQuery> ADFanalyse::composeQuery(std::int64_t type, sqlite::Database& db, AnalysisOutput& out)
{
    analysis::QueryInput in { *this, db, out };
    switch (type) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
        return analysis::ledgerOverviewQuery(type, in);
    case 7:
    case 10:
    case 11:
    case 12:
    case 30:
    case 31:
        return analysis::balanceQuery(type, in);
    case 8:
    case 9:
    case 13:
    case 20:
    case 25:
        return analysis::lineListQuery(type, in);
    case 14:
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
    case 50:
    case 51:
    case 52:
        return analysis::controlViewQuery(type, in);
    case 60:
    case 61:
    case 70:
    case 71:
    case 72:
    case 73:
        return analysis::reconciliationQuery(type, in);
    default:
        return unknownAnalysisType(type);
    }
}

std::vector<std::string> analysisErrorRows(const Error& error, std::string_view analysis)
{
    std::vector<std::string> rows;
    rows.push_back("Analyse mislukt: " + std::string(analysis));
    rows.push_back(error.message);
    if (!error.file.empty())
        rows.push_back("Bestand: " + error.file);
    if (!error.query.empty())
        rows.push_back("Query: " + error.query);
    return rows;
}

} // namespace tallyrin
