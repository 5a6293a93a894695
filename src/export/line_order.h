#pragma once

// The row ids of the transaction lines in the journal loop's order: jrnID,
// companyIdent, fiscalYear, the transaction key, the lines without nr last,
// nr, row id, each as SQLite orders it. The keys are read in one pass in the
// table's order and encoded so that their bytes compare as SQLite orders the
// values; runs of a bounded size are sorted in memory, and when there is more
// than one they go to an unnamed file in SQLite's temporary folder and are
// merged, so memory stays the same whatever the number of lines.

#include "export/export_run.h"
#include "platform/result.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin::exports {

class LineOrder {
public:
    static constexpr std::size_t kRunBytes = std::size_t { 8 } << 20;

    // Reads and sorts every line's key. Empty when a key column holds a
    // number (a column without text affinity), which this order does not
    // place as SQLite does: the caller lets SQLite sort then.
    static Result<std::optional<LineOrder>> sort(
        ExportRun& run, std::string_view transactionKey, std::size_t runBytes = kRunBytes);

    LineOrder(LineOrder&&) noexcept;
    LineOrder& operator=(LineOrder&&) noexcept;
    ~LineOrder();

    // The next row ids, up to out.size(); 0 after the last.
    Result<std::size_t> next(std::span<std::int64_t> out);

    // The runs written to the file (0 when all keys fitted in memory).
    std::size_t runsWritten() const;

    struct State;

private:
    explicit LineOrder(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

// The lines of a statement "SELECT <columns> FROM carray(?1) AS k CROSS JOIN
// Transactieregels AS t ON t.rowid = k.value", stepped in the order of a
// LineOrder, a block of row ids at a time.
class OrderedLines {
public:
    OrderedLines(LineOrder order, sqlite::Statement lines);

    // The next line; false at the end or on a failure (ok()).
    bool step();
    bool ok() const { return !m_failure && m_lines.ok(); }
    Error error() const { return m_failure ? *m_failure : m_lines.error(); }
    const sqlite::Statement& row() const { return m_lines; }

private:
    LineOrder m_order;
    sqlite::Statement m_lines;
    std::vector<std::int64_t> m_block;
    std::optional<Error> m_failure;
    bool m_bound = false;
    bool m_done = false;
};

} // namespace tallyrin::exports
