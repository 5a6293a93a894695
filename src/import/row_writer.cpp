#include "import/row_writer.h"

#include "import/line_totals_tally.h"
#include "import/reference_tally.h"
#include "platform/sqlite.h"

#include <bit>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <vector>

namespace tallyrin::import {

namespace {

// A batch is handed to the writing thread once it holds this many bytes; the
// ring holds a fixed number of them, so the rows in flight stay within a few
// megabytes. Batches four times as large took 4.5 % more wall time and 3.0 %
// more CPU for a whole import of 1 M lines of XAF 3.2 on two cores (median of
// 10 interleaved pairs).
constexpr std::size_t kBatchBytes = 128 * 1024;
// The room a row is packed into before it is measured; a row that needs more
// takes more as it goes.
constexpr std::size_t kRowRoom = 4096;

template <typename T> char* putRaw(char* out, T value)
{
    std::memcpy(out, &value, sizeof(T));
    return out + sizeof(T);
}

template <typename T> T readRaw(const char*& p)
{
    T value;
    std::memcpy(&value, p, sizeof(T));
    p += sizeof(T);
    return value;
}

// The statement for `rows` rows of `table` with the columns of `mask`.
std::string insertSql(Table table, std::uint64_t mask, int rows)
{
    std::string sql = "INSERT OR IGNORE INTO ";
    sql += sqlite::quoteIdentifier(tableName(table));
    sql += " (";
    std::size_t count = 0;
    for (std::size_t slot = 0; slot < tableColumnCount(table); ++slot) {
        if (!(mask & (std::uint64_t { 1 } << slot)))
            continue;
        if (count++)
            sql += ", ";
        sql += sqlite::quoteIdentifier(columnName(tableColumn(table, slot)));
    }
    if (count == 0)
        return "INSERT INTO " + sqlite::quoteIdentifier(tableName(table)) + " DEFAULT VALUES";
    sql += ") VALUES ";
    const std::string row = sqlite::placeholders(count);
    for (int i = 0; i < rows; ++i) {
        sql += i ? ", (" : "(";
        sql += row;
        sql += ')';
    }
    return sql;
}

// The table whose rows a row of `table` belongs to, where such a row names
// its line: the VAT rows of a transaction line, the lines of a subledger.
// Table::Count for any other.
constexpr Table lineTableOf(Table table)
{
    switch (table) {
    case Table::BTWdetails:
        return Table::Transactieregels;
    case Table::PosBTWdetails:
        return Table::Kassatransactieregels;
    case Table::Subadmregel:
        return Table::Subadministratie;
    default:
        return Table::Count;
    }
}

// The column in which such a row names its line.
constexpr Col lineColumnOf(Table table)
{
    return table == Table::Subadmregel ? Col::subledgerRowID : Col::lineRowID;
}

// The table whose rows name a row of `line` as their line; Table::Count for none.
constexpr std::array<Table, kTableCount> kVatTables = [] {
    std::array<Table, kTableCount> vat {};
    vat.fill(Table::Count);
    for (std::size_t t = 0; t < kTableCount; ++t) {
        if (const Table line = lineTableOf(static_cast<Table>(t)); line != Table::Count)
            vat[static_cast<std::size_t>(line)] = static_cast<Table>(t);
    }
    return vat;
}();

// The parameter of a row's line column among its columns (1-based), or 0.
int lineParameter(Table table, std::uint64_t mask)
{
    if (lineTableOf(table) == Table::Count)
        return 0;
    const int slot = columnSlot(table, lineColumnOf(table));
    if (!(mask & (std::uint64_t { 1 } << slot)))
        return 0;
    return 1 + std::popcount(mask & ((std::uint64_t { 1 } << slot) - 1));
}

// What lets the rows of a table wait and go in together (see RowWriter::Run):
// the number of its keys, NOT NULL and CHECK constraints and column defaults,
// which can refuse a row or tell a column left out from NULL; and the number
// of its foreign keys and triggers, through which a row touches other tables.
constexpr const char* kTableRulesSql
    = "SELECT (SELECT count(*) FROM pragma_index_list(?1) WHERE \"unique\")"
      " + (SELECT count(*) FROM pragma_table_info(?1) WHERE \"notnull\" OR pk OR dflt_value IS NOT NULL)"
      " + (SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = ?1 COLLATE NOCASE"
      " AND instr(upper(sql), 'CHECK') > 0),"
      " (SELECT count(*) FROM pragma_foreign_key_list(?1))"
      " + (SELECT count(*) FROM sqlite_schema WHERE type = 'trigger' AND tbl_name = ?1 COLLATE NOCASE)"
      " + (SELECT count(*) FROM sqlite_temp_schema WHERE type = 'trigger' AND tbl_name = ?1 COLLATE NOCASE)";

} // namespace

// One prepared statement per table, set of columns and number of rows, made on first use.
class RowWriter::Statements {
public:
    // A statement whose parameters take a row's values where they lie, in the
    // batch, which outlives the statement's run; every value is bound again
    // for each row, as text, which a column of numeric affinity converts.
    // Binding a plain decimal for such a column as the number SQLite would
    // make of it instead saved only 0.3 % wall and 1.2 % CPU (median of 112
    // interleaved pairs) for a whole import of 1 M lines of XAF 3.2 on two
    // cores.
    class Entry {
    public:
        Entry(std::uint64_t mask, int rows, sqlite::Statement statement)
            : mask(mask)
            , rows(rows)
            , statement(std::move(statement))
        {
        }
        // Binds the packed values at `values` of a row with the columns of
        // `rowMask` to the parameters after `first`, NULL where the row has no
        // value. The parameter `lineAt` (0: none) takes `line`, a row id, or
        // NULL for 0 or when the row leaves that column out.
        void bindRow(int first, std::uint64_t rowMask, int lineAt, const char* values, std::int64_t line)
        {
            if (rowMask == mask && lineAt == 0) {
                int index = first;
                for (std::uint64_t m = mask; m; m &= m - 1) {
                    const auto length = readRaw<std::uint32_t>(values);
                    statement.bindStatic(++index, std::string_view(values, length));
                    values += length;
                }
                return;
            }
            bool named = false;
            int index = first;
            for (std::uint64_t m = mask; m; m &= m - 1) {
                ++index;
                const std::uint64_t bit = m & (~m + 1);
                if ((rowMask & bit) == 0) {
                    if (index != first + lineAt)
                        statement.bind(index, nullptr);
                    continue;
                }
                const auto length = readRaw<std::uint32_t>(values);
                if (index == first + lineAt)
                    named = true;
                else
                    statement.bindStatic(index, std::string_view(values, length));
                values += length;
            }
            if (lineAt == 0)
                return;
            if (named && line > 0)
                statement.bind(first + lineAt, line);
            else
                statement.bind(first + lineAt, nullptr);
        }

        std::uint64_t mask;
        int rows; // rows per run of the statement
        sqlite::Statement statement;
    };

    explicit Statements(sqlite::Database& db)
        : m_db(db)
    {
    }

    // A table keeps at most this many statements of several rows, however
    // many sets of columns a file gives its rows; rows beyond go one by one.
    static constexpr std::size_t kMostRunStatements = 32;

    Result<Entry*> get(Table table, std::uint64_t mask, int rows = 1)
    {
        auto& list = m_byTable[static_cast<std::size_t>(table)];
        for (Entry& e : list) {
            if (e.mask == mask && e.rows == rows)
                return &e;
        }
        auto prepared = m_db.prepare(insertSql(table, mask, rows));
        if (!prepared)
            return prepared.error();
        if (rows > 1)
            ++m_runStatements[static_cast<std::size_t>(table)];
        list.emplace_back(mask, rows, std::move(prepared.value()));
        return &list.back();
    }
    // The rows of a run that one statement may store, at most `rows`.
    int runRows(Table table, std::uint64_t mask, int rows) const
    {
        if (rows == 1 || m_runStatements[static_cast<std::size_t>(table)] < kMostRunStatements)
            return rows;
        for (const Entry& e : m_byTable[static_cast<std::size_t>(table)]) {
            if (e.mask == mask && e.rows == rows)
                return rows;
        }
        return 1;
    }
    // What a row of a table may do, read from its schema at first use.
    enum class Rules : std::int8_t {
        Unknown,
        Free, // nothing refuses a row, and it touches no other table
        Alone, // a row may be refused, but touches no other table
        Linked, // a row may touch other tables
    };
    // Unknown when they cannot be read; readError() then says why.
    Rules rules(Table table)
    {
        const Rules known = m_rules[static_cast<std::size_t>(table)];
        return known != Rules::Unknown ? known : readRules(table);
    }
    const Error& readError() const { return m_readError; }
    // Rows the last statement inserted.
    int changes() const { return m_db.changes(); }
    std::int64_t lastRowId() const { return m_db.lastInsertRowId(); }
    Status flushCache() { return m_db.flushCache(); }

private:
    Rules readRules(Table table)
    {
        auto counted = m_db.prepare(kTableRulesSql);
        if (!counted) {
            m_readError = counted.error();
            return Rules::Unknown;
        }
        counted->bind(1, tableName(table));
        if (!counted->step()) {
            m_readError = counted->ok() ? Error::make(ErrorKind::Invalid, "no rules read") : counted->error();
            return Rules::Unknown;
        }
        const Rules read = counted->int64(1) > 0 ? Rules::Linked : counted->int64(0) > 0 ? Rules::Alone : Rules::Free;
        m_rules[static_cast<std::size_t>(table)] = read;
        return read;
    }

    sqlite::Database& m_db;
    std::array<std::deque<Entry>, kTableCount> m_byTable;
    std::array<std::size_t, kTableCount> m_runStatements {};
    std::array<Rules, kTableCount> m_rules {};
    Error m_readError;
};

// Rows of a free table that wait to go in together, in their order; any
// other row passes through alone. A column a row leaves out is bound NULL,
// which is what leaving it out stores.
struct RowWriter::Run {
    std::uint64_t mask = 0; // the columns of all its rows
    int count = 0;
    std::array<std::uint64_t, kRunRows> masks {}; // each row's columns
    std::array<const char*, kRunRows> values {}; // each row's packed values
    // Each row's line: its row id (0: none), or -(1 + i) for the i-th row of
    // the line table's run, whose row id is known once that run is stored.
    std::array<std::int64_t, kRunRows> lines {};
};

RowWriter::Batch::Batch()
    : ByteBuffer(kBatchBytes + 4096)
{
}

RowWriter::RowWriter(sqlite::Database& db, bool ownThread, ReferenceTally* tally, LineTotalsTally* totals)
    : m_tally(tally)
    , m_totals(totals)
    , m_statements(std::make_unique<Statements>(db))
    , m_runs(std::make_unique<std::array<Run, kTableCount>>())
    , m_ownThread(ownThread)
    , m_filling(&m_ring[0])
{
    if (m_ownThread)
        m_thread = std::thread([this] { run(); });
}

RowWriter::~RowWriter()
{
    if (!m_stopped)
        stop(true);
}

void RowWriter::insert(const Record& record)
{
    if (failed())
        return;
    // The table, the mask of the columns set, then each value's length and bytes in column order.
    const std::uint64_t mask = record.mask();
    char* out = m_filling->reserve(kRowRoom);
    const char* limit = out + kRowRoom; // the end of the room taken
    *out++ = static_cast<char>(record.table());
    out = putRaw(out, mask);
    for (std::uint64_t m = mask; m; m &= m - 1) {
        const std::string_view value = record.slotValue(static_cast<std::size_t>(std::countr_zero(m)));
        if (value.size() + sizeof(std::uint32_t) > static_cast<std::size_t>(limit - out)) {
            // A long value: the row so far is kept, and more room taken after it.
            m_filling->commit(out);
            const std::size_t room = sizeof(std::uint32_t) + value.size() + kRowRoom;
            out = m_filling->reserve(room);
            limit = out + room;
        }
        out = putRaw(out, static_cast<std::uint32_t>(value.size()));
        moveBytes(out, value.data(), value.size());
        out += value.size();
    }
    m_filling->commit(out);
    // Tallied here rather than by the writing thread, which has more to do.
    if (m_tally)
        m_tally->row(record);
    if (m_totals)
        m_totals->row(record);
    if (m_filling->size() >= kBatchBytes)
        handOver();
}

// The parsing thread takes no lock here: it publishes the batch through the
// counter and sleeps only when the ring is full.
void RowWriter::handOver()
{
    if (!m_ownThread) {
        write(m_filling->view());
        m_filling->clear();
        return;
    }
    ++m_handedOver;
    m_handed.fetch_add(2);
    if (m_writerAsleep.load() && m_handedOver - m_written.load() >= kWriterWakeBatches)
        m_handed.notify_one();
    // The next batch is free once the writing thread is done with the one a ring before it.
    if (m_handedOver - m_written.load() == kBatches) {
        m_parserAsleep.store(true);
        for (std::uint32_t written = m_written.load(); m_handedOver - written > kBatches - kWakeBatches;
             written = m_written.load())
            m_written.wait(written);
        m_parserAsleep.store(false, std::memory_order_relaxed);
    }
    m_filling = &m_ring[m_handedOver % kBatches];
}

// The writing thread, measured against inserting on the parser's thread:
// -4.5 % wall, -6.2 % CPU (median of 15 interleaved pairs) for a whole import
// of 1 M lines of XAF 3.2 on two cores. Run at a lower priority than the XML
// reader's thread (nice 4, the read-ahead thread as well), so that it would
// not take that thread's CPU, it took 0.1 % less wall time and 3.2 % more CPU
// (median of 10 interleaved pairs), so it runs at the usual one.
void RowWriter::run()
{
    // The pages written so far go to the file while the parser runs, so that
    // the commit after the last row has only the last few to write. They go
    // when there is no batch to write, or after many batches if that moment
    // does not come.
    std::uint32_t unflushed = 0; // batches written since the last flush
    for (;;) {
        std::uint32_t handed = m_handed.load();
        if (handed >> 1 == m_writtenSoFar) {
            if (handed & 1)
                return; // stopping with nothing left
            if (unflushed >= kFlushBatches) {
                flushCache();
                unflushed = 0;
                continue;
            }
            m_writerAsleep.store(true);
            for (handed = m_handed.load(); !(handed & 1) && (handed >> 1) - m_writtenSoFar < kWriterWakeBatches;
                 handed = m_handed.load())
                m_handed.wait(handed);
            m_writerAsleep.store(false, std::memory_order_relaxed);
            continue;
        }
        Batch& batch = m_ring[m_writtenSoFar % kBatches];
        if (!m_discard.load() && !failed()) {
            write(batch.view());
            if (++unflushed >= kFlushBusyBatches) {
                flushCache();
                unflushed = 0;
            }
        }
        batch.clear();
        m_written.store(++m_writtenSoFar);
        if (m_parserAsleep.load() && (m_handed.load() >> 1) - m_writtenSoFar <= kBatches - kWakeBatches)
            m_written.notify_one();
    }
}

void RowWriter::flushCache()
{
    if (m_discard.load() || failed())
        return;
    if (Status flushed = m_statements->flushCache(); !flushed)
        fail(flushed.error());
}

void RowWriter::write(std::string_view bytes)
{
    using Rules = Statements::Rules;
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    std::int64_t rows = 0;
    while (p < end) {
        const auto table = static_cast<Table>(static_cast<unsigned char>(*p++));
        const auto mask = readRaw<std::uint64_t>(p);
        const char* values = p;
        for (std::uint64_t m = mask; m; m &= m - 1) {
            const auto length = readRaw<std::uint32_t>(p);
            p += length;
        }
        ++rows;
        const Rules rules = m_statements->rules(table);
        if (rules == Rules::Unknown) {
            fail(m_statements->readError());
            return;
        }
        // Any other row goes in at once, after the rows before it that it may
        // meet: all of them when it may touch other tables, else those of its
        // own table and the line it names (insertRun stores that first).
        const bool alone = rules != Rules::Free || mask == 0;
        if (alone && rules == Rules::Linked && !insertRuns())
            return;
        Run& run = (*m_runs)[static_cast<std::size_t>(table)];
        if (alone && !insertRun(table))
            return;
        const auto at = static_cast<std::size_t>(run.count++);
        run.mask |= mask;
        run.masks[at] = mask;
        run.values[at] = values;
        if (const Table line = lineTableOf(table); line != Table::Count) {
            const int waiting = (*m_runs)[static_cast<std::size_t>(line)].count;
            run.lines[at] = waiting > 0 ? -waiting : m_lineRowIds[static_cast<std::size_t>(line)];
        }
        if ((alone || run.count == kRunRows) && !insertRun(table))
            return;
    }
    if (insertRuns())
        m_rowsWritten.fetch_add(rows, std::memory_order_relaxed);
}

// Stores the run of `table` by statements of 16, 8, 4, 2 and 1 rows, after
// the lines its rows name, and counts the rows refused. A run of several
// rows is of a free table, where nothing refuses a row, so the rows of one
// statement get the row ids up to the last one's, one each.
bool RowWriter::insertRun(Table table)
{
    Run& run = (*m_runs)[static_cast<std::size_t>(table)];
    if (run.count == 0)
        return true;
    const Table line = lineTableOf(table);
    if (line != Table::Count && !insertRun(line))
        return false;
    const Table vat = kVatTables[static_cast<std::size_t>(table)];
    const int columns = std::popcount(run.mask);
    const int lineAt = lineParameter(table, run.mask);
    for (int from = 0; from < run.count;) {
        const int rows = m_statements->runRows(
            table, run.mask, static_cast<int>(std::bit_floor(static_cast<unsigned>(run.count - from))));
        auto statement = m_statements->get(table, run.mask, rows);
        if (!statement) {
            fail(statement.error());
            return false;
        }
        Statements::Entry& e = *statement.value();
        for (int i = 0; i < rows; ++i) {
            const auto at = static_cast<std::size_t>(from + i);
            e.bindRow(i * columns, run.masks[at], lineAt, run.values[at], run.lines[at]);
        }
        if (Status done = e.statement.run(); !done) {
            fail(done.error());
            return false;
        }
        const int stored = m_statements->changes();
        m_refused[static_cast<std::size_t>(table)] += rows - stored;
        if (vat != Table::Count) {
            const std::int64_t last = stored == rows ? m_statements->lastRowId() : 0;
            m_lineRowIds[static_cast<std::size_t>(table)] = last;
            Run& named = (*m_runs)[static_cast<std::size_t>(vat)];
            for (int k = 0; k < named.count; ++k) {
                std::int64_t& id = named.lines[static_cast<std::size_t>(k)];
                const std::int64_t i = -id - 1;
                if (id < 0 && i >= from && i < from + rows)
                    id = last > 0 ? last - (from + rows - 1 - i) : 0;
            }
        }
        from += rows;
    }
    run.count = 0;
    run.mask = 0;
    return true;
}

bool RowWriter::insertRuns()
{
    for (std::size_t table = 0; table < kTableCount; ++table) {
        if (!insertRun(static_cast<Table>(table)))
            return false;
    }
    return true;
}

void RowWriter::fail(Error error)
{
    std::lock_guard lock(m_errorMutex);
    if (!failed()) {
        m_error = std::move(error);
        m_failed.store(true);
    }
}

void RowWriter::stop(bool discard)
{
    if (m_stopped)
        return;
    m_stopped = true;
    if (m_ownThread) {
        if (discard)
            m_discard.store(true);
        m_handed.fetch_or(1);
        m_handed.notify_one();
        if (m_thread.joinable())
            m_thread.join();
    }
}

Status RowWriter::finish()
{
    if (!m_stopped) {
        if (!failed() && !m_filling->empty())
            handOver();
        stop(false);
    }
    if (failed()) {
        std::lock_guard lock(m_errorMutex);
        return m_error;
    }
    return Status::success();
}

void RowWriter::abort()
{
    stop(true);
}

} // namespace tallyrin::import
