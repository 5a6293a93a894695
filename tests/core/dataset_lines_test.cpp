// The line cells of a result table: pages read by the reader on demand, the
// texts given out kept alive, failures kept.

#include "core/dataset_lines.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

using namespace tallyrin;

namespace {

// Cells "<id>:<column>"; counts the pages read, and fails once told to.
class CountingReader : public LineReader {
public:
    std::atomic<int> reads { 0 };
    std::atomic<bool> gone { false };

    Status read(std::span<const std::int64_t> ids, std::size_t columns, TextArena& cells) override
    {
        if (gone)
            return Error::make(ErrorKind::Database, "weg");
        ++reads;
        for (std::int64_t id : ids) {
            for (std::size_t c = 0; c < columns; ++c)
                cells.push_back(std::to_string(id) + ":" + std::to_string(c));
        }
        return Status::success();
    }
    Status check() override { return gone ? Status(Error::make(ErrorKind::Database, "weg")) : Status::success(); }
};

std::shared_ptr<const LineCells> cellsOf(std::shared_ptr<CountingReader> reader, std::size_t rows)
{
    detail::GrowingBlock<std::int64_t> ids;
    for (std::size_t r = 0; r < rows; ++r)
        ids.push_back(static_cast<std::int64_t>(1000 + r * 3));
    return std::make_shared<const LineCells>(
        std::vector<LineCells::Head> { { "a", Dataset::Code }, { "b", Dataset::Amount } }, reader, std::move(ids));
}

constexpr std::size_t kPages = LineCells::kPageRows;

} // namespace

// A text this thread holds stays valid while another thread's reads drive its
// page out of the table's cache; pages are read once while cached.
TEST(LineCells, AHeldTextOutlivesItsPageInTheCache)
{
    auto reader = std::make_shared<CountingReader>();
    const std::size_t pages = 200;
    const auto lines = cellsOf(reader, pages * kPages);
    const std::string_view held = lines->cell(5, 1);
    EXPECT_EQ(held, "1015:1");
    EXPECT_EQ(lines->cell(6, 0), "1018:0");
    EXPECT_EQ(reader->reads.load(), 1);
    std::thread other([&lines] {
        for (std::size_t page = 1; page < 200; ++page)
            (void)lines->cell(page * kPages, 0);
    });
    other.join();
    EXPECT_EQ(held, "1015:1"); // its page left the cache, the text stayed
    EXPECT_EQ(reader->reads.load(), 200);
    EXPECT_EQ(lines->cell(5, 1), "1015:1"); // from the page this thread holds
    EXPECT_EQ(reader->reads.load(), 200);
    EXPECT_EQ(lines->cell(kPages, 0), "1768:0"); // gone from the cache: read again
    EXPECT_EQ(reader->reads.load(), 201);

    // A table of some of the rows reads through the same reader.
    const std::vector<std::int64_t> picked { 7, 3, 3 };
    const auto some = lines->withRows(picked);
    ASSERT_EQ(some->rows(), 3u);
    EXPECT_EQ(some->cell(0, 0), "1021:0");
    EXPECT_EQ(some->cell(2, 1), "1009:1");
}

// Once the reader fails, every cell reads empty, read before or not, and
// the failure is kept.
TEST(LineCells, AFailureEmptiesEveryCell)
{
    auto reader = std::make_shared<CountingReader>();
    const auto lines = cellsOf(reader, 3 * kPages);
    lines->readAhead(LineCells::kFirstRows);
    EXPECT_EQ(reader->reads.load(), 3);
    EXPECT_EQ(lines->cell(1, 0), "1003:0");
    EXPECT_TRUE(lines->check());
    reader->gone = true;
    EXPECT_FALSE(lines->check());
    EXPECT_EQ(lines->cell(1, 0), "");
    ASSERT_TRUE(lines->failure().has_value());
    EXPECT_EQ(lines->failure()->message, "weg");

    Dataset table = Dataset::ofLines(cellsOf(std::make_shared<CountingReader>(), 10));
    EXPECT_EQ(table.rowcount(), 10);
    EXPECT_EQ(table.GetCell(10, 2), "1027:1");
    EXPECT_TRUE(table.holdsLines());
    // A change to a cell makes the table hold copies of its cells.
    EXPECT_TRUE(table.AddCell("x", 2, 1));
    EXPECT_FALSE(table.holdsLines());
    EXPECT_EQ(table.GetCell(2, 1), "x");
    EXPECT_EQ(table.GetCell(3, 1), "1006:0");
}
