#include "export/line_order.h"

#include "platform/sqlite_temporary.h"
#include "platform/system_error_text.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace tallyrin::exports {

namespace {

using Length = std::uint32_t;

// Orders the classes as SQLite does: NULL before text before blobs.
constexpr char kNull = 1;
constexpr char kText = 3;
constexpr char kBlob = 4;

// A value's bytes, each 0 as 0 0xFF and the end as 0 0, so that a value
// that is the start of another sorts first.
void appendBytes(std::string& key, std::string_view bytes)
{
    while (!bytes.empty()) {
        const void* zero = std::memchr(bytes.data(), 0, bytes.size());
        if (!zero) {
            key += bytes;
            break;
        }
        const auto at = static_cast<std::size_t>(static_cast<const char*>(zero) - bytes.data());
        key.append(bytes.data(), at);
        key += '\0';
        key += '\xFF';
        bytes.remove_prefix(at + 1);
    }
    key += '\0';
    key += '\0';
}

// False for a number.
bool appendPart(std::string& key, const sqlite::Statement& row, int column)
{
    switch (sqlite3_column_type(row.handle(), column)) {
    case SQLITE_NULL:
        key += kNull;
        return true;
    case SQLITE_TEXT:
        key += kText;
        break;
    case SQLITE_BLOB:
        key += kBlob;
        break;
    default:
        return false;
    }
    appendBytes(key, row.textView(column));
    return true;
}

// The row id last, big-endian with the sign turned, so that its bytes sort as the number.
void appendRowId(std::string& key, std::int64_t rowId)
{
    const auto bits = static_cast<std::uint64_t>(rowId) ^ (std::uint64_t { 1 } << 63);
    for (int shift = 56; shift >= 0; shift -= 8)
        key += static_cast<char>(bits >> shift);
}

std::int64_t rowIdOf(std::string_view key)
{
    std::uint64_t bits = 0;
    for (std::size_t i = key.size() - 8; i < key.size(); ++i)
        bits = (bits << 8) | static_cast<unsigned char>(key[i]);
    return static_cast<std::int64_t>(bits ^ (std::uint64_t { 1 } << 63));
}

bool before(std::string_view a, std::string_view b)
{
    const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    return c < 0 || (c == 0 && a.size() < b.size());
}

// Names the file, so that a full folder is told as the export's other temporary files tell it.
Error fileError(const char* what, const std::string& file)
{
    const int code = errno;
    Error error = Error::make(ErrorKind::Io,
        "Kan de regels niet sorteren in de tijdelijke map \"" + sqlite::temporaryFolder().string() + "\" (" + what
            + "): " + writeFailureReason(code),
        file);
    error.code = code;
    return error;
}

// A sorted run in the file: its bytes from `at` to `end`, read a block at a time.
struct Run {
    off_t at = 0;
    off_t end = 0;
    std::string buffer;
    std::size_t start = 0;
    std::string_view key;
};

} // namespace

struct LineOrder::State {
    std::size_t runBytes = kRunBytes;
    std::size_t blockSize = 1 << 16;
    // The current run: records of a length and a key, and where each starts.
    std::string arena;
    std::vector<std::uint32_t> starts;
    std::size_t served = 0;
    int file = -1;
    std::string path;
    off_t fileSize = 0;
    std::vector<Run> runs;
    // The runs by their current key, the least first (a heap).
    std::vector<std::size_t> heap;
    bool merging = false;

    ~State()
    {
        if (file >= 0)
            ::close(file);
    }

    std::string_view keyAt(std::uint32_t start) const
    {
        Length length;
        std::memcpy(&length, arena.data() + start, sizeof length);
        return { arena.data() + start + sizeof length, length };
    }

    void add(std::string_view key)
    {
        const auto length = static_cast<Length>(key.size());
        starts.push_back(static_cast<std::uint32_t>(arena.size()));
        arena.append(reinterpret_cast<const char*>(&length), sizeof length);
        arena += key;
    }

    void sortRun()
    {
        std::sort(starts.begin(), starts.end(),
            [this](std::uint32_t a, std::uint32_t b) { return before(keyAt(a), keyAt(b)); });
    }

    Status writeAll(const char* data, std::size_t size)
    {
        while (size > 0) {
            const ssize_t written = ::write(file, data, size);
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                return fileError("schrijven", path);
            }
            data += written;
            size -= static_cast<std::size_t>(written);
            fileSize += written;
        }
        return Status::success();
    }

    // The current run sorted and written to the file, in its order.
    Status spill()
    {
        if (file < 0) {
            path = (sqlite::temporaryFolder() / "tallyrin-lines-XXXXXX").string();
            errno = 0;
            file = ::mkstemp(path.data());
            if (file < 0)
                return fileError("bestand maken", path);
            ::unlink(path.c_str());
        }
        sortRun();
        Run run;
        run.at = fileSize;
        std::string block;
        block.reserve(1 << 20);
        for (const std::uint32_t start : starts) {
            const std::string_view key = keyAt(start);
            block.append(arena.data() + start, sizeof(Length) + key.size());
            if (block.size() >= (1 << 20)) {
                if (Status s = writeAll(block.data(), block.size()); !s)
                    return s;
                block.clear();
            }
        }
        if (Status s = writeAll(block.data(), block.size()); !s)
            return s;
        run.end = fileSize;
        runs.push_back(std::move(run));
        arena.clear();
        starts.clear();
        return Status::success();
    }

    // The run's next key into run.key; an empty key at its end.
    Status advance(Run& run)
    {
        std::size_t want = blockSize;
        run.start += run.key.empty() ? 0 : sizeof(Length) + run.key.size();
        run.key = {};
        for (;;) {
            const std::size_t held = run.buffer.size() - run.start;
            if (held >= sizeof(Length)) {
                Length length;
                std::memcpy(&length, run.buffer.data() + run.start, sizeof length);
                if (held >= sizeof(Length) + length) {
                    run.key = { run.buffer.data() + run.start + sizeof(Length), length };
                    return Status::success();
                }
                want = std::max<std::size_t>(want, sizeof(Length) + length);
            }
            if (run.at >= run.end) {
                if (held == 0)
                    return Status::success();
                errno = EIO; // a run that ends inside a record
                return fileError("lezen", path);
            }
            // What is left of the block, then the next one.
            run.buffer.erase(0, run.start);
            run.start = 0;
            const std::size_t size = std::min<std::size_t>(want, static_cast<std::size_t>(run.end - run.at));
            const std::size_t kept = run.buffer.size();
            run.buffer.resize(kept + size);
            const ssize_t got = ::pread(file, run.buffer.data() + kept, size, run.at);
            if (got <= 0) {
                if (got < 0 && errno == EINTR) {
                    run.buffer.resize(kept);
                    continue;
                }
                if (got == 0)
                    errno = EIO;
                return fileError("lezen", path);
            }
            run.buffer.resize(kept + static_cast<std::size_t>(got));
            run.at += got;
        }
    }

    bool heapBefore(std::size_t a, std::size_t b) const { return before(runs[b].key, runs[a].key); }

    Status startMerge()
    {
        merging = true;
        // Memory for the blocks stays near one run's whatever their number.
        blockSize = std::clamp<std::size_t>(runBytes / runs.size(), 4096, 1 << 16);
        for (std::size_t i = 0; i < runs.size(); ++i) {
            if (Status s = advance(runs[i]); !s)
                return s;
            if (!runs[i].key.empty())
                heap.push_back(i);
        }
        std::make_heap(heap.begin(), heap.end(), [this](std::size_t a, std::size_t b) { return heapBefore(a, b); });
        return Status::success();
    }
};

LineOrder::LineOrder(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

LineOrder::LineOrder(LineOrder&&) noexcept = default;
LineOrder& LineOrder::operator=(LineOrder&&) noexcept = default;
LineOrder::~LineOrder() = default;

std::size_t LineOrder::runsWritten() const
{
    return m_state->runs.size();
}

Result<std::optional<LineOrder>> LineOrder::sort(ExportRun& run, std::string_view transactionKey, std::size_t runBytes)
{
    std::string sql = "SELECT jrnID, companyIdent, fiscalYear, ";
    sql += transactionKey;
    sql += ", nr, rowid FROM Transactieregels";
    auto lines = run.prepare(sql);
    if (!lines)
        return lines.error();
    auto state = std::make_unique<State>();
    state->runBytes = runBytes;
    state->arena.reserve(runBytes + 4096);
    std::string key;
    std::int64_t read = 0;
    while (lines->step()) {
        key.clear();
        for (int column = 0; column < 4; ++column) {
            if (!appendPart(key, *lines, column))
                return std::optional<LineOrder>();
        }
        // Lines without a number after those with one.
        const int nrType = sqlite3_column_type(lines->handle(), 4);
        key += (nrType == SQLITE_NULL || (nrType == SQLITE_TEXT && lines->isEmpty(4))) ? '\1' : '\0';
        if (!appendPart(key, *lines, 4))
            return std::optional<LineOrder>();
        appendRowId(key, lines->int64(5));
        if (state->arena.size() + sizeof(Length) + key.size() > runBytes && !state->starts.empty()) {
            if (Status s = state->spill(); !s)
                return s.error();
        }
        state->add(key);
        if ((++read & 0x3FFF) == 0) {
            if (Status s = run.stopped(); !s)
                return s.error();
        }
    }
    if (!lines->ok())
        return lines->error();
    if (!state->runs.empty() && !state->starts.empty()) {
        if (Status s = state->spill(); !s)
            return s.error();
    }
    if (state->runs.empty()) {
        state->sortRun();
    } else if (Status s = state->startMerge(); !s) {
        return s.error();
    }
    return std::optional<LineOrder>(LineOrder(std::move(state)));
}

Result<std::size_t> LineOrder::next(std::span<std::int64_t> out)
{
    State& s = *m_state;
    std::size_t n = 0;
    if (!s.merging) {
        for (; n < out.size() && s.served < s.starts.size(); ++n)
            out[n] = rowIdOf(s.keyAt(s.starts[s.served++]));
        return n;
    }
    const auto order = [&s](std::size_t a, std::size_t b) { return s.heapBefore(a, b); };
    while (n < out.size() && !s.heap.empty()) {
        std::pop_heap(s.heap.begin(), s.heap.end(), order);
        Run& least = s.runs[s.heap.back()];
        out[n++] = rowIdOf(least.key);
        if (Status advanced = s.advance(least); !advanced)
            return advanced.error();
        if (least.key.empty())
            s.heap.pop_back();
        else
            std::push_heap(s.heap.begin(), s.heap.end(), order);
    }
    return n;
}

OrderedLines::OrderedLines(LineOrder order, sqlite::Statement lines)
    : m_order(std::move(order))
    , m_lines(std::move(lines))
    , m_block(4096)
{
}

bool OrderedLines::step()
{
    for (;;) {
        if (m_bound) {
            if (m_lines.step())
                return true;
            if (!m_lines.ok())
                return false;
        }
        if (m_done)
            return false;
        auto got = m_order.next(m_block);
        if (!got) {
            m_failure = got.error();
            return false;
        }
        if (*got == 0) {
            m_done = true;
            return false;
        }
        m_lines.reset();
        m_lines.bindArray(1, std::span<const std::int64_t>(m_block.data(), *got));
        m_bound = true;
    }
}

} // namespace tallyrin::exports
