#pragma once

// Writes the rows of an XML import into the working database. The parser hands
// over finished records; they are packed into batches and inserted by a thread
// of their own, so parsing and inserting overlap. Cached statements per table
// and set of columns; a row that repeats a table key or leaves a NOT NULL
// column empty is left out, as the import expects, and counted per table. Any other database failure is kept and
// reported by finish().
//
// Rows of a table that nothing can refuse and that touches no other table
// (no keys, constraints, defaults, foreign keys or triggers) go in several
// at a time, in their order within the table; a row of any other table goes
// in after the rows handed over before it that it may meet. Measured against
// every row on its own statement: -0.8 % wall, -4.3 % CPU for a whole import
// of 1 M lines of XAF 3.2, -7.2 % wall, -6.7 % CPU of FEC XML, on two cores.
//
// The caller owns the connection and its transaction: it begins the
// transaction before the first row and commits or rolls back after finish()
// or abort(). While the writer runs nobody else uses the connection.
//
// A VAT row handed over with its `lineRowID` column set (to any text) belongs
// to the transaction line handed over just before it: the column gets that
// line's row id (NULL when the line was refused or none came before). The
// parsers hand a line's VAT rows over right after the line. A subledger line
// with its `subledgerRowID` set belongs in the same way to the subledger
// handed over last.

#include "import/import_rows.h"
#include "platform/byte_buffer.h"
#include "platform/result.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace tallyrin::sqlite {
class Database;
class Statement;
} // namespace tallyrin::sqlite

namespace tallyrin::import {

class LineTotalsTally;
class ReferenceTally;

class RowWriter final : public RowSink {
public:
    // With `ownThread` false the rows are inserted on the caller's thread. Every
    // row handed over is also shown to `tally` and `totals`, when given, on the
    // caller's thread.
    RowWriter(sqlite::Database& db, bool ownThread = true, ReferenceTally* tally = nullptr,
        LineTotalsTally* totals = nullptr);
    ~RowWriter() override; // abandons what is not written yet
    RowWriter(const RowWriter&) = delete;
    RowWriter& operator=(const RowWriter&) = delete;

    void insert(const Record& record) override;

    // True once an insert failed; later rows are dropped.
    bool failed() const { return m_failed.load(std::memory_order_relaxed); }
    // Writes what is pending and stops; the first failure, if any.
    Status finish();
    // Drops what is pending and stops.
    void abort();

    std::int64_t rowsWritten() const { return m_rowsWritten.load(); }
    // Rows per table that a table key or a NOT NULL column refused; read after
    // finish() or abort().
    const std::array<std::int64_t, kTableCount>& refusedRows() const { return m_refused; }

private:
    // Batches in the ring; the parsing thread fills one while the writing
    // thread writes those handed over before it. The parsing thread, when the
    // ring is full, sleeps until half of it is free again. The writing thread
    // sleeps until a few batches are ready, so that it keeps up with the parser
    // and little is left to write after the last row.
    static constexpr std::uint32_t kBatches = 16;
    static constexpr std::uint32_t kWakeBatches = kBatches / 2;
    static constexpr std::uint32_t kWriterWakeBatches = 2;
    // The writing thread flushes the connection's cache when it has nothing to
    // write and has written this many batches since the last flush, and while
    // it never runs out of batches, after four times as many.
    static constexpr std::uint32_t kFlushBatches = kBatches / 2;
    static constexpr std::uint32_t kFlushBusyBatches = 4 * kFlushBatches;
    class Statements;
    // Such rows wait in a run of at most this many per table, which one
    // statement stores.
    static constexpr int kRunRows = 16;
    struct Run;

    // The packed rows of one batch.
    struct Batch : ByteBuffer {
        Batch();
    };

    void handOver();
    void run();
    void write(std::string_view bytes);
    // Each false after a failure, which is kept.
    bool insertRun(Table table);
    bool insertRuns();
    void flushCache();
    void fail(Error error);
    void stop(bool discard);

    ReferenceTally* m_tally;
    LineTotalsTally* m_totals;
    std::unique_ptr<Statements> m_statements;
    std::unique_ptr<std::array<Run, kTableCount>> m_runs; // used by the writing thread only
    bool m_ownThread;

    std::array<Batch, kBatches> m_ring;
    Batch* m_filling;
    std::uint32_t m_handedOver = 0; // batches handed over, as the parsing thread counts them
    std::uint32_t m_writtenSoFar = 0; // batches done, as the writing thread counts them
    // Twice the batches handed over, plus one once the writing thread is to
    // stop; the writing thread waits on it.
    std::atomic<std::uint32_t> m_handed { 0 };
    // Batches the writing thread is done with; the parsing thread waits on it.
    std::atomic<std::uint32_t> m_written { 0 };
    std::atomic<bool> m_writerAsleep { false };
    std::atomic<bool> m_parserAsleep { false };
    std::atomic<bool> m_discard { false };
    bool m_stopped = false;
    std::thread m_thread;

    std::atomic<bool> m_failed { false };
    std::atomic<std::int64_t> m_rowsWritten { 0 };
    std::array<std::int64_t, kTableCount> m_refused {}; // written by the writing thread only
    // The row id of the line of each line table stored last (0: none, or refused),
    // written by the writing thread only.
    std::array<std::int64_t, kTableCount> m_lineRowIds {};
    std::mutex m_errorMutex;
    Error m_error;
};

} // namespace tallyrin::import
