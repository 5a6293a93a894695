#include "import/row_writer.h"

#include "import/reference_tally.h"
#include "platform/sqlite.h"

#include <bit>

#include <array>
#include <cstring>

namespace tallyrin::import {

namespace {

// A batch is handed to the writing thread once it holds this many bytes; at most
// kMaxBatches exist, so the rows in flight stay within a few megabytes.
constexpr std::size_t kBatchBytes = 256 * 1024;
constexpr int kMaxBatches = 4;

template <typename T> void appendRaw(std::string& out, T value)
{
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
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

} // namespace

// One prepared statement per table and set of columns, made on first use.
class RowWriter::Statements {
public:
    explicit Statements(sqlite::Database& db)
        : m_db(db)
    {
    }

    Result<sqlite::Statement*> get(Table table, std::uint64_t mask)
    {
        auto& list = m_byTable[static_cast<std::size_t>(table)];
        for (Entry& e : list) {
            if (e.mask == mask)
                return &e.statement;
        }
        auto prepared = m_db.prepare(insertSql(table, mask));
        if (!prepared)
            return prepared.error();
        list.push_back({ mask, std::move(prepared.value()) });
        return &list.back().statement;
    }
    // Rows the last statement inserted.
    int changes() const { return m_db.changes(); }

private:
    struct Entry {
        std::uint64_t mask;
        sqlite::Statement statement;
    };
    sqlite::Database& m_db;
    std::array<std::deque<Entry>, kTableCount> m_byTable;
};

RowWriter::RowWriter(sqlite::Database& db, bool ownThread, ReferenceTally* tally)
    : m_tally(tally)
    , m_statements(std::make_unique<Statements>(db))
    , m_ownThread(ownThread)
    , m_filling(std::make_unique<Batch>())
{
    m_filling->bytes.reserve(kBatchBytes + 4096);
    m_batches = 1;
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
    std::string& out = m_filling->bytes;
    const std::uint64_t mask = record.mask();
    out.push_back(static_cast<char>(record.table()));
    appendRaw(out, mask);
    for (std::uint64_t m = mask; m; m &= m - 1) {
        const std::string_view value = record.slotValue(static_cast<std::size_t>(std::countr_zero(m)));
        appendRaw(out, static_cast<std::uint32_t>(value.size()));
        out.append(value.data(), value.size());
    }
    if (out.size() >= kBatchBytes)
        handOver();
}

void RowWriter::handOver()
{
    if (!m_ownThread) {
        write(m_filling->bytes);
        m_filling->bytes.clear();
        return;
    }
    std::unique_lock lock(m_mutex);
    m_full.push_back(std::move(m_filling));
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return !m_free.empty() || m_batches < kMaxBatches; });
    if (!m_free.empty()) {
        m_filling = std::move(m_free.back());
        m_free.pop_back();
    } else {
        m_filling = std::make_unique<Batch>();
        m_filling->bytes.reserve(kBatchBytes + 4096);
        ++m_batches;
    }
}

void RowWriter::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return !m_full.empty() || m_stopping; });
        if (m_full.empty())
            return; // stopping with nothing left
        std::unique_ptr<Batch> batch = std::move(m_full.front());
        m_full.pop_front();
        const bool skip = m_discard;
        lock.unlock();
        if (!skip && !failed())
            write(batch->bytes);
        batch->bytes.clear();
        lock.lock();
        m_free.push_back(std::move(batch));
        m_changed.notify_all();
    }
}

void RowWriter::write(const std::string& bytes)
{
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    std::int64_t rows = 0;
    std::array<std::string_view, kMaxTableColumns> values;
    while (p < end) {
        const auto table = static_cast<Table>(static_cast<unsigned char>(*p++));
        const auto mask = readRaw<std::uint64_t>(p);
        auto statement = m_statements->get(table, mask);
        if (!statement) {
            fail(statement.error());
            return;
        }
        sqlite::Statement& s = *statement.value();
        int index = 1;
        for (std::uint64_t m = mask; m; m &= m - 1) {
            const auto length = readRaw<std::uint32_t>(p);
            const std::string_view value(p, length);
            values[static_cast<std::size_t>(std::countr_zero(m))] = value;
            s.bindStatic(index++, value); // the batch outlives the step
            p += length;
        }
        Status done = s.run();
        if (!done) {
            fail(done.error());
            return;
        }
        if (m_statements->changes() == 0)
            ++m_refused[static_cast<std::size_t>(table)];
        if (m_tally)
            m_tally->row(table, mask, values.data());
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
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            m_discard = m_discard || discard;
            m_changed.notify_all();
        }
        if (m_thread.joinable())
            m_thread.join();
    }
}

Status RowWriter::finish()
{
    if (!m_stopped) {
        if (!failed() && !m_filling->bytes.empty())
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
