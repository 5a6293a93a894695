#include "import/row_writer.h"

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
// megabytes.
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

std::string insertSql(Table table, std::uint64_t mask)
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
    sql += ") VALUES (";
    sql += count ? sqlite::placeholders(count) : std::string();
    sql += ")";
    if (count == 0)
        sql = "INSERT INTO " + sqlite::quoteIdentifier(tableName(table)) + " DEFAULT VALUES";
    return sql;
}

// The table whose rows a row of `table` belongs to, where such a row names
// its line: the VAT rows of a transaction line. Table::Count for any other.
constexpr Table lineTableOf(Table table)
{
    switch (table) {
    case Table::BTWdetails:
        return Table::Transactieregels;
    case Table::PosBTWdetails:
        return Table::Kassatransactieregels;
    default:
        return Table::Count;
    }
}

} // namespace

// One prepared statement per table and set of columns, made on first use.
class RowWriter::Statements {
public:
    // A statement and a copy of the text bound to each parameter. SQLite keeps
    // a binding across runs and reads its bytes at every run, so a value as
    // long as the one before is copied over it and not bound again; the copy
    // stays put until the parameter is bound anew.
    class Entry {
    public:
        Entry(std::uint64_t mask, sqlite::Statement statement)
            : mask(mask)
            , statement(std::move(statement))
            , m_bound(static_cast<std::size_t>(std::popcount(mask)))
        {
        }
        void bindText(int index, std::string_view value)
        {
            Bound& bound = m_bound[static_cast<std::size_t>(index - 1)];
            const bool sameLength = bound.isText && bound.text.view().size() == value.size();
            bound.text.assign(value); // in its bytes when no longer than them
            if (sameLength)
                return;
            bound.isText = true;
            statement.bindStatic(index, bound.text.view());
        }

        std::uint64_t mask;
        sqlite::Statement statement;

    private:
        struct Bound {
            RecordValue text;
            bool isText = false;
        };
        std::vector<Bound> m_bound;
    };

    explicit Statements(sqlite::Database& db)
        : m_db(db)
    {
    }

    Result<Entry*> get(Table table, std::uint64_t mask)
    {
        auto& list = m_byTable[static_cast<std::size_t>(table)];
        for (Entry& e : list) {
            if (e.mask == mask)
                return &e;
        }
        auto prepared = m_db.prepare(insertSql(table, mask));
        if (!prepared)
            return prepared.error();
        list.emplace_back(mask, std::move(prepared.value()));
        return &list.back();
    }
    // Rows the last statement inserted.
    int changes() const { return m_db.changes(); }
    std::int64_t lastRowId() const { return m_db.lastInsertRowId(); }
    Status flushCache() { return m_db.flushCache(); }

private:
    sqlite::Database& m_db;
    std::array<std::deque<Entry>, kTableCount> m_byTable;
};

RowWriter::Batch::Batch()
    : ByteBuffer(kBatchBytes + 4096)
{
}

RowWriter::RowWriter(sqlite::Database& db, bool ownThread, ReferenceTally* tally)
    : m_tally(tally)
    , m_statements(std::make_unique<Statements>(db))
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
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    std::int64_t rows = 0;
    while (p < end) {
        const auto table = static_cast<Table>(static_cast<unsigned char>(*p++));
        const auto mask = readRaw<std::uint64_t>(p);
        auto statement = m_statements->get(table, mask);
        if (!statement) {
            fail(statement.error());
            return;
        }
        Statements::Entry& e = *statement.value();
        // The row names the line stored just before it, by its row id.
        const Table line = lineTableOf(table);
        int lineAt = 0;
        if (line != Table::Count) {
            const int slot = columnSlot(table, Col::lineRowID);
            if (mask & (std::uint64_t { 1 } << slot))
                lineAt = 1 + std::popcount(mask & ((std::uint64_t { 1 } << slot) - 1));
        }
        int index = 1;
        for (std::uint64_t m = mask; m; m &= m - 1, ++index) {
            const auto length = readRaw<std::uint32_t>(p);
            if (index != lineAt)
                e.bindText(index, std::string_view(p, length));
            p += length;
        }
        sqlite::Statement& s = e.statement;
        if (lineAt) {
            const std::int64_t id = m_lineRowIds[static_cast<std::size_t>(line)];
            if (id > 0)
                s.bind(lineAt, id);
            else
                s.bind(lineAt, nullptr);
        }
        Status done = s.run();
        if (!done) {
            fail(done.error());
            return;
        }
        const bool refused = m_statements->changes() == 0;
        if (refused)
            ++m_refused[static_cast<std::size_t>(table)];
        if (table == Table::Transactieregels || table == Table::Kassatransactieregels)
            m_lineRowIds[static_cast<std::size_t>(table)] = refused ? 0 : m_statements->lastRowId();
        ++rows;
    }
    m_rowsWritten.fetch_add(rows, std::memory_order_relaxed);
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
