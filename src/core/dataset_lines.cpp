/*
 * Serves table cells without keeping every text in memory: each row has an id, coded columns share
 * one 32-bit word per row, and the other columns are read through a LineReader a page at a time.
 * cell tries the codes, then this thread's last page, and only then page, which locks and may
 * read. Objects made by withRows share one Source, and with it the lock, the reader and the first
 * failure, after which cell gives empty text.
 */
#include "core/dataset_lines.h"

#include <algorithm>
#include <array>
#include <atomic>

namespace tallyrin {

namespace {

// Gives each object its own number, so a thread's shortcut left from a destroyed object cannot
// match a later one.
std::atomic<std::uint64_t> g_serial { 0 };

// The pages this thread read last, kept alive so that the texts a caller
// holds stay valid while the tables' caches let pages go.
struct PinnedPages {
    std::array<std::shared_ptr<const void>, LineCells::kPinnedPages> pages;
    std::size_t next = 0;
    // The page read last, for the next cell of the same page without a lock.
    std::uint64_t serial = 0;
    std::size_t index = 0;
    const TextArena* cells = nullptr;

    void pin(std::shared_ptr<const void> page)
    {
        // A page already held keeps its slot, so its turn to be replaced counts from when it was
        // pinned, not from its last use.
        for (const auto& held : pages) {
            if (held == page)
                return;
        }
        pages[next] = std::move(page);
        next = (next + 1) % pages.size();
    }
};

thread_local PinnedPages t_pinned;

} // namespace

LineCells::LineCells(
    std::vector<Head> heads, std::shared_ptr<LineReader> reader, detail::GrowingBlock<std::int64_t> ids)
    : LineCells({}, std::move(heads), std::move(reader), std::move(ids), {})
{
}

LineCells::LineCells(std::vector<CodedColumn> coded, std::vector<Head> heads, std::shared_ptr<LineReader> reader,
    detail::GrowingBlock<std::int64_t> ids, detail::GrowingBlock<std::uint32_t> codes)
    : LineCells(std::move(coded), std::move(heads), std::make_shared<Source>(), std::move(ids), std::move(codes))
{
    m_source->reader = std::move(reader);
}

LineCells::LineCells(std::vector<CodedColumn> coded, std::vector<Head> heads, std::shared_ptr<Source> source,
    detail::GrowingBlock<std::int64_t> ids, detail::GrowingBlock<std::uint32_t> codes)
    : m_coded(std::move(coded))
    , m_heads(std::move(heads))
    , m_codes(std::move(codes))
    , m_source(std::move(source))
    , m_ids(std::move(ids))
    , m_serial(++g_serial)
{
    // cell checks the row against m_ids only, so m_codes needs the same length.
    if (m_coded.empty())
        m_codes = {};
    else
        m_codes.resize(m_ids.size(), 0);
}

std::vector<LineCells::Head> LineCells::heads() const
{
    std::vector<Head> all;
    for (const CodedColumn& column : m_coded)
        all.push_back(column.head);
    all.insert(all.end(), m_heads.begin(), m_heads.end());
    return all;
}

LineCells::~LineCells()
{
    if (t_pinned.serial == m_serial)
        t_pinned.cells = nullptr;
}

std::shared_ptr<const LineCells::Page> LineCells::page(std::size_t index) const
{
    std::lock_guard lock(m_source->mutex);
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        // A hit moves to the front, which leaves the longest unused page last: asking for 2 in 4,
        // 7, 2 gives 2, 4, 7.
        if (m_pages[i].first == index) {
            std::rotate(m_pages.begin(), m_pages.begin() + static_cast<std::ptrdiff_t>(i),
                m_pages.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            return m_pages.front().second;
        }
    }
    if (m_source->failure || !m_source->reader)
        return nullptr;
    // The page's first row must exist, or the subtraction wraps. The last page may be short: at
    // 100 rows a page, 250 rows leave 50 for page 2.
    const std::size_t first = index * kPageRows;
    const std::size_t count = std::min(kPageRows, m_ids.size() - first);
    auto read = std::make_shared<Page>();
    const std::size_t width = m_heads.size();
    read->cells.reserve(count * width, count * width * 12);
    Status s = m_source->reader->read(std::span(m_ids.data() + first, count), width, read->cells);
    // A missing row would shift the cells after it, so a wrong count is a failure.
    if (s.ok() && read->cells.size() != count * width)
        s = Error::make(ErrorKind::Database, "De regels van dit overzicht zijn niet meer in de database");
    if (!s.ok()) {
        // Later reads then stop at once, and the atomic flag lets cell see the failure without the
        // lock.
        m_source->failure = s.error();
        m_source->failed.store(true);
        return nullptr;
    }
    if (m_pages.size() == kCachedPages)
        m_pages.pop_back();
    m_pages.insert(m_pages.begin(), { index, read });
    return read;
}

std::string_view LineCells::cell(std::size_t row, std::size_t column) const
{
    if (row >= m_ids.size() || column >= columns() || m_source->failed.load(std::memory_order_relaxed))
        return {};
    if (column < m_coded.size()) {
        const CodedColumn& coded = m_coded[column];
        // With shift 4 and mask 0xF, the word 0x35 gives 3 and so texts[3]. A code beyond the list
        // gives empty text.
        const std::size_t text = (m_codes[row] >> coded.shift) & coded.mask;
        return text < coded.texts.size() ? std::string_view(coded.texts[text]) : std::string_view {};
    }
    column -= m_coded.size();
    const std::size_t index = row / kPageRows;
    // At 100 rows a page and 3 read columns, row 205, column 1 is on page 2 at 5 * 3 + 1 = 16.
    const std::size_t at = (row % kPageRows) * m_heads.size() + column;
    PinnedPages& pinned = t_pinned;
    if (pinned.cells && pinned.serial == m_serial && pinned.index == index)
        return pinned.cells->at(at);
    std::shared_ptr<const Page> found = page(index);
    if (!found)
        return {};
    pinned.serial = m_serial;
    pinned.index = index;
    // This raw pointer stays usable because pin holds the page even after m_pages drops it.
    pinned.cells = &found->cells;
    pinned.pin(found);
    return found->cells.at(at);
}

std::shared_ptr<const LineCells> LineCells::withRows(std::span<const std::int64_t> rows) const
{
    detail::GrowingBlock<std::int64_t> ids;
    detail::GrowingBlock<std::uint32_t> codes;
    ids.reserve(rows.size());
    for (std::int64_t row : rows) {
        // rows holds zero-based positions in this object, not ids, and they are not checked here.
        ids.push_back(m_ids[static_cast<std::size_t>(row)]);
        if (!m_coded.empty())
            codes.push_back(m_codes[static_cast<std::size_t>(row)]);
    }
    return std::shared_ptr<const LineCells>(
        new LineCells(m_coded, m_heads, m_source, std::move(ids), std::move(codes)));
}

void LineCells::readAhead(std::size_t rows) const
{
    for (std::size_t index = 0; index * kPageRows < std::min(rows, m_ids.size()); ++index) {
        if (!page(index))
            return;
    }
}

bool LineCells::check() const
{
    std::lock_guard lock(m_source->mutex);
    if (m_source->failure)
        return false;
    if (!m_source->reader)
        return true;
    // A failed check is kept like a failed read, so cells turn empty in all objects sharing the
    // source.
    if (Status s = m_source->reader->check(); !s.ok()) {
        m_source->failure = s.error();
        m_source->failed.store(true);
        return false;
    }
    return true;
}

std::optional<Error> LineCells::failure() const
{
    std::lock_guard lock(m_source->mutex);
    return m_source->failure;
}

std::size_t LineCells::heldBytes() const
{
    std::lock_guard lock(m_source->mutex);
    std::size_t bytes = m_ids.size() * sizeof(std::int64_t) + m_codes.size() * sizeof(std::uint32_t);
    for (const auto& [index, held] : m_pages)
        bytes += held->cells.heldBytes();
    return bytes;
}

} // namespace tallyrin
