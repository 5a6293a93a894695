/*
 * Fills, changes, copies and joins in-memory tables and checks each cell that should or should not
 * have moved. A table is one run of cells laid out row after row; GetCell and AddCell address it
 * by row and column from 1, storedCell by position from 0. Columns come first, since the place of
 * a cell follows from their number. Copies and joins may share text with the tables they came
 * from, so many tests change one side and then read the other. The later tests use cells around
 * and above 8 MiB and a table of a million rows, and need memory to match.
 */
#include "core/dataset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using tallyrin::Dataset;

TEST(Dataset, NewTableIsEmpty)
{
    Dataset table;
    EXPECT_EQ(table.colcount(), 0);
    EXPECT_EQ(table.rowcount(), 0);
    EXPECT_EQ(table.storedCells(), 0);
    EXPECT_FALSE(table.bRowtag);
    EXPECT_EQ(table.GetCell(1, 1), "");
    EXPECT_FALSE(table.AddCell("x", 1, 1)); // no columns yet
    // A refused cell leaves nothing behind, not even empty cells before its position.
    EXPECT_EQ(table.storedCells(), 0);
}

TEST(Dataset, CellsAreStoredRowAfterRow)
{
    Dataset table;
    table.AddHead("Rekening", Dataset::typeFromLetter("C"));
    table.AddHead("Saldo", Dataset::typeFromLetter("R"));
    table.AddCell("1000", 1, 1);
    table.AddCell("12.50", 1, 2);
    table.AddCell("2000", 2, 1);
    table.AddCell("-3.00", 2, 2);
    EXPECT_EQ(table.rowcount(), 2);
    EXPECT_EQ(table.GetCell(2, 1), "2000");
    // A cell sits at (row - 1) * columns + column - 1, so row 2, column 1 of two columns is
    // position 2.
    EXPECT_EQ(table.storedCell(2), "2000");
    EXPECT_EQ(table.GetType(1), Dataset::Code);
    EXPECT_EQ(table.GetType(2), Dataset::Amount);
    EXPECT_EQ(table.GetHead(2), "Saldo");

    // Overwriting keeps the row count; a longer and a shorter text both read back.
    table.AddCell("a much longer text than before", 1, 1);
    table.AddCell("7", 1, 2);
    EXPECT_EQ(table.rowcount(), 2);
    EXPECT_EQ(table.GetCell(1, 1), "a much longer text than before");
    EXPECT_EQ(table.GetCell(1, 2), "7");
    EXPECT_EQ(table.GetCell(2, 2), "-3.00");
}

TEST(Dataset, AddedColumnsGiveEveryStoredRowAnEmptyCell)
{
    Dataset table;
    table.AddHead("X", Dataset::Boolean);
    table.AddHead("DATA001", Dataset::Text);
    table.appendRow({ "", "a" });
    table.appendRow({ "1", "b" });
    const std::vector<std::string> names = { "DATA002", "DATA003" };
    // New columns go to the right of the existing ones. Row 1 held "" and "a" and now reads "",
    // "a", "", "", and rows appended from here on take four texts.
    ASSERT_TRUE(table.addColumns(names, Dataset::Text));
    table.appendRow({ "", "c", "d", "e" });
    EXPECT_EQ(table.colcount(), 4);
    EXPECT_EQ(table.rowcount(), 3);
    EXPECT_EQ(table.GetHead(4), "DATA003");
    EXPECT_EQ(table.GetCell(1, 2), "a");
    EXPECT_EQ(table.GetCell(1, 3), "");
    EXPECT_EQ(table.GetCell(2, 1), "1");
    EXPECT_EQ(table.GetCell(2, 2), "b");
    EXPECT_EQ(table.GetCell(2, 4), "");
    EXPECT_EQ(table.GetCell(3, 4), "e");

    // A part row cannot be widened.
    table.appendCell("");
    // Three rows of four fill 12 cells, and the 13th has just opened row 4. The refusal must leave
    // the headings alone too, hence the check on the column count.
    EXPECT_FALSE(table.addColumns(names, Dataset::Text));
    EXPECT_EQ(table.colcount(), 4);
}

TEST(Dataset, RowsFromPiecesOfOneText)
{
    Dataset table;
    for (const char* name : { "X", "A", "B", "C", "D" })
        table.AddHead(name, Dataset::Text);
    const std::string line = "een;twee;;drie";
    // Each piece is an offset and a length in the line: "twee" starts at 4 and is 4 long, and the
    // piece at 9 with length 0 is the empty field between the two semicolons.
    const tallyrin::TextPiece pieces[] = { { 0, 3 }, { 4, 4 }, { 9, 0 }, { 10, 4 } };
    table.appendRow("1", line, pieces, 0);
    // Offsets count from the start of the text passed in, so piece { 0, 3 } of "twee;;drie" is
    // "twe". The last argument adds three empty cells, which completes the row of five.
    table.appendRow("", std::string_view(line).substr(4), std::span(pieces).first(1), 3);
    EXPECT_EQ(table.rowcount(), 2);
    const std::vector<std::string> expected = { "1", "een", "twee", "", "drie", "", "twe", "", "", "" };
    for (std::int64_t i = 0; i < table.storedCells(); ++i)
        EXPECT_EQ(table.storedCell(i), expected[static_cast<std::size_t>(i)]) << i;

    // Overwriting a cell in place or elsewhere leaves its neighbours as they were.
    table.AddCell("EEN", 1, 2);
    // "EEN" is as long as the text it replaces, while this one goes into an empty cell and the
    // next is longer than "twee". Neither may run into the bytes of "drie", which came from the
    // same line.
    table.AddCell("zeven", 1, 4);
    table.AddCell("acht en meer", 1, 3);
    EXPECT_EQ(table.GetCell(1, 2), "EEN");
    EXPECT_EQ(table.GetCell(1, 3), "acht en meer");
    EXPECT_EQ(table.GetCell(1, 4), "zeven");
    EXPECT_EQ(table.GetCell(1, 5), "drie");
    EXPECT_EQ(table.GetCell(2, 2), "twe");

    const std::vector<std::string> names = { "E" };
    // Widening has to carry along both the overwritten cells and those cut from the line: "drie"
    // stays in column 5 and the new column 6 is empty.
    ASSERT_TRUE(table.addColumns(names, Dataset::Text));
    EXPECT_EQ(table.GetCell(1, 5), "drie");
    EXPECT_EQ(table.GetCell(1, 6), "");
    EXPECT_EQ(table.GetCell(2, 2), "twe");
}

TEST(Dataset, SkippedCellsReadEmptyAndAPartRowCounts)
{
    Dataset table;
    table.AddHead("a", 1);
    table.AddHead("b", 1);
    table.AddCell("x", 3, 2);
    // Row 3, column 2 is position 5, so the five positions before it are filled with empty cells.
    EXPECT_EQ(table.storedCells(), 6);
    EXPECT_EQ(table.rowcount(), 3);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(table.storedCell(i), "") << i;
    EXPECT_EQ(table.GetCell(3, 2), "x");

    // Three columns: the first cell of a new row makes it count, so it is never lost.
    Dataset three;
    for (const char* name : { "a", "b", "c" })
        three.AddHead(name, 1);
    for (int r = 1; r <= 4; ++r)
        three.appendRow({ "1", "2", "3" });
    EXPECT_EQ(three.rowcount(), 4);
    three.AddCell("only", 5, 1);
    // The row count rounds up: 13 cells in three columns make five rows. Cell (5, 3) is not stored
    // yet and reads empty.
    EXPECT_EQ(three.rowcount(), 5);
    EXPECT_EQ(three.GetCell(5, 1), "only");
    EXPECT_EQ(three.GetCell(5, 3), "");
}

TEST(Dataset, PositionsOutsideTheTableAreRefused)
{
    Dataset table;
    table.AddHead("a", 1);
    table.AddHead("b", 1);
    table.appendRow({ "1", "2" });
    struct Case {
        std::int64_t row, column;
    };
    // Row 2 is tried here but not with AddCell below: reading past the last row gives an empty
    // text, while writing there adds a row.
    for (const Case c : { Case { 0, 1 }, Case { 2, 1 }, Case { 1, 0 }, Case { 1, 3 }, Case { -1, -1 } })
        EXPECT_EQ(table.GetCell(c.row, c.column), "") << c.row << "," << c.column;
    // A column beyond the last would land in the next row: refused.
    for (const Case c : { Case { 0, 1 }, Case { 1, 0 }, Case { 1, 3 }, Case { -1, 1 } })
        EXPECT_FALSE(table.AddCell("x", c.row, c.column)) << c.row << "," << c.column;
    // With two columns, row 1 column 3 would work out to position 2, the start of row 2; the
    // unchanged count shows that nothing was written there.
    EXPECT_EQ(table.storedCells(), 2);
    EXPECT_EQ(table.GetType(3), 0);
    EXPECT_EQ(table.GetHead(0), "");
}

// SearchRow returns a row that GetCell accepts, SearchCol a position one lower than the column
// GetCell expects. Both give -1 when nothing matches.
TEST(Dataset, SearchRowIgnoresCaseAndSearchColCountsFromZero)
{
    Dataset table;
    table.AddHead("Naam", 1);
    table.AddHead("Land", 4);
    table.appendRow({ "Zoë", "NL" });
    table.appendRow({ "zoë", "BE" });
    table.appendRow({ "ÉMILE", "FR" });
    // Rows 1 and 2 both match when case is ignored, also for the accented letter; the first one is
    // returned.
    EXPECT_EQ(table.SearchRow("ZOË", 1), 1);
    EXPECT_EQ(table.SearchRow("émile", 1), 3);
    EXPECT_EQ(table.SearchRow("be", 2), 2);
    EXPECT_EQ(table.SearchRow("DE", 2), -1);
    // A column outside the table gives -1, the same answer as a text that is not found.
    EXPECT_EQ(table.SearchRow("x", 9), -1);
    EXPECT_EQ(Dataset().SearchRow("x", 1), -1);

    EXPECT_EQ(table.SearchCol("Naam"), 0);
    EXPECT_EQ(table.SearchCol("Land"), 1);
    // Unlike the row search, the heading search is case-sensitive.
    EXPECT_EQ(table.SearchCol("naam"), -1);
    EXPECT_EQ(table.SearchCol("Bedrag"), -1);
}

TEST(Dataset, ClearKeepsTheTagFlag)
{
    Dataset table;
    table.bRowtag = true;
    table.AddHead("old", 2);
    table.appendRow({ "1" });
    table.appendRowTag("17");
    // Headings, types, cells and tags all go; only the flag stays, so a table that is refilled
    // must set it anew if it should differ.
    table.clear();
    EXPECT_EQ(table.colcount(), 0);
    EXPECT_EQ(table.rowcount(), 0);
    EXPECT_EQ(table.rowtagCount(), 0);
    EXPECT_TRUE(table.bRowtag);
    table.AddHead("x", 5);
    // The first heading after clear is column 1 again, with its own type 5 and not the old 2.
    EXPECT_EQ(table.GetType(1), 5);
    EXPECT_EQ(table.colcount(), 1);
}

// "X" has no code of its own and falls back to 1, the code of "S".
TEST(Dataset, TypeLetters)
{
    const std::vector<std::pair<std::string, std::int64_t>> cases
        = { { "S", 1 }, { "R", 2 }, { "D", 3 }, { "C", 4 }, { "I", 5 }, { "X", 1 }, { "", 1 } };
    for (const auto& [letter, code] : cases)
        EXPECT_EQ(Dataset::typeFromLetter(letter), code) << letter;
}

TEST(Dataset, BulkFillOfAMillionCellsStaysCompact)
{
    Dataset table;
    for (int c = 0; c < 10; ++c)
        table.AddHead("c" + std::to_string(c), 1);
    // Room for 100,000 rows of ten cells. Reserving adds no cells, so the row count still follows
    // from what is appended.
    table.reserve(1000000, 8000000);
    // One string is reused for all cells, so appendCell must keep the bytes themselves and not a
    // view of them.
    std::string text;
    for (int r = 0; r < 100000; ++r) {
        for (int c = 0; c < 10; ++c) {
            text = std::to_string(r * 10 + c);
            table.appendCell(text);
        }
        table.appendRowTag(std::to_string(r + 1));
    }
    table.bRowtag = true;
    EXPECT_EQ(table.rowcount(), 100000);
    EXPECT_EQ(table.GetCell(100000, 10), "999999");
    // A cell holds (row - 1) * 10 + column - 1, here 54320 * 10 + 2.
    EXPECT_EQ(table.GetCell(54321, 3), "543202");
    EXPECT_EQ(table.sRowtag(100000), "100000");
}

// A copy with columns let in, against reading every cell of both tables.
TEST(Dataset, CopyWithInsertedColumnsReadsAsBothTables)
{
    // A cell's text names its own place, "2.3" for row 2, column 3, so a cell read from the wrong
    // spot shows up. Column c also gets type c.
    const auto shapes = [](Dataset& t, int columns, int rows) {
        for (int c = 1; c <= columns; ++c)
            t.AddHead("h" + std::to_string(c), c);
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; c <= columns; ++c)
                t.appendCell(std::to_string(r) + "." + std::to_string(c));
    };
    std::vector<Dataset> bases(5);
    shapes(bases[0], 3, 4);
    bases[0].AddCell("a longer text than before", 2, 2); // overwritten: moved to the end
    bases[0].AddCell("s", 3, 1); // overwritten in place
    shapes(bases[1], 3, 3);
    bases[1].appendCell("part row"); // row 4 holds one stored cell
    shapes(bases[2], 2, 5);
    bases[2].setRowcount(3); // rows past the count are left out
    shapes(bases[3], 2, 2);
    bases[3].setRowcount(4); // rows without stored cells read empty
    shapes(bases[4], 0, 0);
    // The first insert stays without columns, so joining it must give back the base alone.
    std::vector<Dataset> inserts(4);
    shapes(inserts[1], 1, 4);
    shapes(inserts[2], 2, 2); // fewer rows than the base
    shapes(inserts[3], 2, 9);
    inserts[3].AddCell("", 1, 1);
    inserts.push_back(inserts[3]);
    inserts.back().setRowcount(2); // stored rows past the count read empty
    // Joins are used as base and as insert in turn, so a join has to read correctly through
    // another join.
    bases.push_back(bases[1].withColumnsOf(inserts[3], 2)); // copies of copies
    inserts.push_back(inserts[2].withColumnsOf(inserts[1], 1));

    for (std::size_t b = 0; b < bases.size(); ++b) {
        const Dataset& base = bases[b];
        for (std::size_t i = 0; i < inserts.size(); ++i) {
            const Dataset& in = inserts[i];
            // -1 and 7 lie outside all the bases; the clamp below expects them to mean before the
            // first column and after the last.
            for (const std::int64_t after : { -1, 0, 1, 2, 3, 7 }) {
                const Dataset copy = base.withColumnsOf(in, after);
                const std::int64_t at = std::clamp<std::int64_t>(after, 0, base.colcount());
                const std::string where = std::to_string(b) + "/" + std::to_string(i) + "/" + std::to_string(after);
                ASSERT_EQ(copy.colcount(), base.colcount() + in.colcount()) << where;
                ASSERT_EQ(copy.rowcount(), base.rowcount()) << where;
                // A join has a full set of cells even where its base has not: the base with four
                // rows but ten stored cells gives 16 after one column is let in.
                EXPECT_EQ(copy.storedCells(), copy.rowcount() * copy.colcount()) << where;
                EXPECT_FALSE(copy.bRowtag);
                for (std::int64_t c = 1; c <= copy.colcount(); ++c) {
                    // With two columns let in after column 1, copy columns 2 and 3 are columns 1
                    // and 2 of the insert, and copy column 4 is base column 4 - 2 = 2.
                    const bool inserted = c > at && c <= at + in.colcount();
                    const std::int64_t from = inserted ? c - at : (c <= at ? c : c - in.colcount());
                    const Dataset& source = inserted ? in : base;
                    EXPECT_EQ(copy.GetHead(c), source.GetHead(from)) << where;
                    EXPECT_EQ(copy.GetType(c), source.GetType(from)) << where;
                    // Rows that the insert lacks read empty in the copy and in the insert itself,
                    // so one comparison covers them.
                    for (std::int64_t r = 1; r <= copy.rowcount(); ++r)
                        EXPECT_EQ(copy.cellView(r, c), source.cellView(r, from)) << where << " " << r << "," << c;
                }
            }
        }
    }

    // The copy is a table of its own: changing it leaves the base as it was.
    Dataset copy = bases[0].withColumnsOf(inserts[1], 1);
    copy.AddCell("x", 1, 1);
    // One column was let in after column 1, so column 3 of the copy is column 2 of the base.
    copy.AddCell("y", 1, 3);
    EXPECT_EQ(bases[0].GetCell(1, 1), "1.1");
    EXPECT_EQ(bases[0].GetCell(1, 2), "1.2");

    // Tags come along trimmed, one per row.
    Dataset tagged = bases[2];
    for (const char* tag : { " 1 ", "\t2", "", "4", "5" })
        tagged.appendRowTag(tag);
    copy = tagged.withColumnsOf(inserts[0], 0);
    copy.copyTrimmedRowtags(tagged);
    // The table has five tags but counts three rows, and the row count decides.
    EXPECT_EQ(copy.rowtagCount(), 3);
    EXPECT_EQ(copy.sRowtag(1), "1");
    EXPECT_EQ(copy.sRowtag(2), "2");
    EXPECT_EQ(copy.sRowtag(3), "");
    copy = bases[3].withColumnsOf(inserts[0], 0);
    copy.copyTrimmedRowtags(tagged);
    EXPECT_EQ(copy.rowtagCount(), 4);
    EXPECT_EQ(copy.sRowtag(4), "4");
    copy.setRowcount(6);
    // Six rows against five tags: the last row gets an empty tag. The new tags replace the four
    // from the earlier call and are not added to them.
    copy.copyTrimmedRowtags(tagged);
    EXPECT_EQ(copy.rowtagCount(), 6);
    EXPECT_EQ(copy.sRowtag(5), "5");
    EXPECT_EQ(copy.sRowtag(6), "");
}

// A copy that reads the cells of its sources behaves as a table laid out cell
// by cell, whatever changes either side afterwards.
TEST(Dataset, CopyWithInsertedColumnsChangesAsALaidOutTable)
{
    // Gives a fresh table on each call, sharing nothing with earlier ones, so it also serves as
    // the expected value for a table that must not have changed.
    const auto filled = [] {
        Dataset t;
        t.AddHead("a", 1);
        t.AddHead("b", 2);
        for (int r = 1; r <= 3; ++r)
            t.appendRow({ "a" + std::to_string(r), "b" + std::to_string(r) });
        return t;
    };
    Dataset extra;
    extra.AddHead("x", 4);
    extra.appendCell("x1");
    extra.appendCell("x2");
    extra.appendCell("x3");
    // The same copy, cell by cell.
    const auto laidOut = [](const Dataset& copy) {
        // Built from the texts alone with plain appends, so this table has no tie to the sources
        // of the copy and can serve as the model for any change.
        Dataset t;
        for (std::int64_t c = 1; c <= copy.colcount(); ++c)
            t.AddHead(copy.GetHead(c), copy.GetType(c));
        for (std::int64_t r = 1; r <= copy.rowcount(); ++r)
            for (std::int64_t c = 1; c <= copy.colcount(); ++c)
                t.appendCell(copy.cellView(r, c));
        t.setRowcount(copy.rowcount());
        return t;
    };
    const auto same = [](const Dataset& a, const Dataset& b, const std::string& what) {
        ASSERT_EQ(a.sHead(), b.sHead()) << what;
        ASSERT_EQ(a.stype(), b.stype()) << what;
        ASSERT_EQ(a.rowcount(), b.rowcount()) << what;
        ASSERT_EQ(a.storedCells(), b.storedCells()) << what;
        for (std::int64_t i = 0; i < a.storedCells(); ++i)
            EXPECT_EQ(a.storedCell(i), b.storedCell(i)) << what << " " << i;
        // The loops start at 0 and end one past the last row and column, so positions outside the
        // tables are compared too.
        for (std::int64_t r = 0; r <= a.rowcount() + 1; ++r)
            for (std::int64_t c = 0; c <= a.colcount() + 1; ++c)
                EXPECT_EQ(a.cellView(r, c), b.cellView(r, c)) << what << " " << r << "," << c;
    };
    struct Change {
        const char* what;
        // The changes capture nothing, so a plain function pointer holds them and the same change
        // can be applied to several tables.
        void (*apply)(Dataset&);
    };
    // The changes run on the copy of three columns and on the base of two. AddCell at column 3
    // therefore writes in the copy but is refused in the base, where the table has to stay as it
    // was.
    const Change changes[] = {
        { "AddCell", [](Dataset& t) { t.AddCell("new", 2, 3); } },
        { "AddCell past the end", [](Dataset& t) { t.AddCell("far", 5, 1); } },
        { "appendCell", [](Dataset& t) { t.appendCell("more"); } },
        { "appendRow",
            [](Dataset& t) {
                t.appendRow({ "p", "q", "r" });
            } },
        { "AddHead", [](Dataset& t) { t.AddHead("late", 1); } },
        { "addColumns",
            [](Dataset& t) {
                t.addColumns(std::vector<std::string> { "y", "z" }, 1);
            } },
        { "setRowcount down", [](Dataset& t) { t.setRowcount(2); } },
        { "setRowcount up", [](Dataset& t) { t.setRowcount(5); } },
        { "reserve", [](Dataset& t) { t.reserve(100, 100); } },
        { "clear", [](Dataset& t) { t.clear(); } },
    };
    for (const Change& change : changes) {
        // Changing the copy.
        Dataset base = filled();
        Dataset copy = base.withColumnsOf(extra, 1);
        // Laid out before the change, so that the copy and its model start equal and then go
        // through the same call.
        Dataset reference = laidOut(copy);
        change.apply(copy);
        change.apply(reference);
        same(copy, reference, std::string("copy ") + change.what);
        same(base, filled(), std::string("base after copy ") + change.what);

        // Changing the base, or a plain copy of it, leaves the others as they were.
        copy = base.withColumnsOf(extra, 2);
        reference = laidOut(copy);
        // The base, the join and this plain copy now rest on the same cells; changing the base
        // must leave the other two alone.
        Dataset plain = base;
        change.apply(base);
        same(copy, reference, std::string("base ") + change.what);
        same(plain, filled(), std::string("plain copy, base ") + change.what);
        // The expected result comes from a table that was never copied, so sharing may not alter
        // what a change does.
        Dataset changed = filled();
        change.apply(changed);
        same(base, changed, std::string("base ") + change.what);
        // The plain copy changes last, after the base has already gone its own way, and must
        // arrive at the same result.
        change.apply(plain);
        same(plain, changed, std::string("plain copy ") + change.what);
    }
}

// Copies read on other threads while the tables they came from change.
TEST(Dataset, CopiesReadOnOtherThreadsWhileTheirSourcesChange)
{
    // How the threads interleave differs from run to run, so the whole set-up is repeated.
    for (int round = 0; round < 20; ++round) {
        Dataset base;
        base.AddHead("a", 1);
        base.AddHead("b", 1);
        for (int r = 1; r <= 50; ++r)
            base.appendRow({ "a" + std::to_string(r), "b" });
        Dataset extra;
        extra.AddHead("x", 1);
        for (int r = 1; r <= 50; ++r)
            extra.appendCell("x");
        // Held by pointer so that it can move into the reader thread and be destroyed there while
        // the other two tables are being written.
        auto copy = std::make_unique<Dataset>(base.withColumnsOf(extra, 1));
        Dataset plain = base;
        std::size_t read = 0;
        // Each table object is used by one thread: the join here, `plain` in the writer, `base` in
        // the main thread. Only what they share underneath is touched by several. The lambda is
        // mutable because reset changes the captured pointer.
        std::thread reader([&read, copy = std::move(copy)]() mutable {
            for (std::int64_t r = 1; r <= copy->rowcount(); ++r)
                for (std::int64_t c = 1; c <= copy->colcount(); ++c)
                    read += copy->cellView(r, c).size();
            copy.reset(); // the last holder but one lets go
        });
        std::thread writer([&plain] {
            for (int r = 1; r <= 50; ++r)
                plain.AddCell("changed", r, 1);
        });
        for (int r = 1; r <= 50; ++r)
            base.AddCell("z", r, 2);
        reader.join();
        writer.join();
        // Nine texts "a1" to "a9" of 2 bytes, 41 of 3, and 50 each of "x" and "b": 18 + 123 + 50 +
        // 50 = 241. `read` is looked at only after the join of its thread.
        EXPECT_EQ(read, 9u * 2 + 41u * 3 + 50 + 50); // the cells as they were
        EXPECT_EQ(base.GetCell(50, 1), "a50");
        EXPECT_EQ(base.GetCell(50, 2), "z");
        EXPECT_EQ(plain.GetCell(50, 1), "changed");
        EXPECT_EQ(plain.GetCell(50, 2), "b");
    }
}

namespace {
// A text of `length` bytes that differs from every other one of its length
// by `seed` at both ends.
std::string longText(std::size_t length, char seed)
{
    std::string text(length, 'x');
    // front and back need at least one character; length 0 gives an empty text whatever the seed.
    if (length > 0) {
        text.front() = seed;
        text.back() = seed;
    }
    return text;
}
} // namespace

// Cells of 8 MiB and more keep their length past the one the cell's entry
// holds, through every way a table is filled, changed, copied and joined.
TEST(Dataset, LongCellsKeepEveryByte)
{
    // The middle three are 8388606, 8388607 and 8388608, on both sides of the 8 MiB limit, so a
    // length off by one at the switch shows up.
    const std::size_t lengths[] = { 0, (1u << 23) - 2, (1u << 23) - 1, 1u << 23, 9000000 };
    Dataset table;
    table.AddHead("a", Dataset::Text);
    table.AddHead("b", Dataset::Text);
    // Far less room than the texts take, so the table has to grow well past what was reserved.
    table.reserve(8, 1000);
    for (std::size_t length : lengths) {
        const std::string text = longText(length, 'p');
        table.appendRow({ "kort", text });
        EXPECT_EQ(table.GetCell(table.rowcount(), 2), text) << length;
        EXPECT_EQ(table.GetCell(table.rowcount(), 1), "kort");
    }
    // Overwritten with a shorter, an equal and a longer text, long and short.
    const std::string longest = longText(9000001, 'q');
    for (std::int64_t row = 1; row <= 5; ++row) {
        const std::size_t old = lengths[row - 1];
        // The order moves a cell across the limit both ways. Row 4 starts at 8388608 bytes, drops
        // to 4194304, returns to 8388608, grows to 9000001 and ends with one.
        for (const std::string& text : { longText(old / 2, 'r'), longText(old, 's'), longest, std::string("k") }) {
            ASSERT_TRUE(table.AddCell(text, row, 2));
            ASSERT_EQ(table.GetCell(row, 2), text) << row << " " << text.size();
        }
        // The neighbour grows long once column 2 is short; the loop below then reads all rows
        // again after the last change.
        ASSERT_TRUE(table.AddCell(longest, row, 1));
    }
    for (std::int64_t row = 1; row <= 5; ++row) {
        EXPECT_EQ(table.GetCell(row, 1), longest);
        EXPECT_EQ(table.GetCell(row, 2), "k");
    }
    // A cell set past the stored ones, pieces of one text, added columns.
    ASSERT_TRUE(table.AddCell(longest, 8, 2));
    // Five rows were stored, so setting row 8 also creates rows 6 and 7 and the first cell of row
    // 8, all empty.
    EXPECT_EQ(table.GetCell(7, 1), "");
    EXPECT_EQ(table.GetCell(8, 2), longest);
    const std::string joinedText = "kop" + longText(9000000, 't') + "staart";
    // The piece begins after the three bytes of "kop" and stops before "staart", so neither may
    // turn up in the cell.
    const tallyrin::TextPiece pieces[] = { { 3, 9000000 } };
    table.appendRow("", joinedText, pieces, 0);
    EXPECT_EQ(table.GetCell(9, 2), std::string_view(joinedText).substr(3, 9000000));
    const std::vector<std::string> names = { "c" };
    ASSERT_TRUE(table.addColumns(names, Dataset::Text));
    EXPECT_EQ(table.GetCell(9, 2), std::string_view(joinedText).substr(3, 9000000));
    EXPECT_EQ(table.GetCell(8, 2), longest);
    EXPECT_EQ(table.GetCell(5, 1), longest);

    // A copy reads the same; changing either leaves the other as it was.
    Dataset copy = table;
    // The copy changes one cell and the table another, so both directions are tested on long
    // texts.
    ASSERT_TRUE(copy.AddCell("anders", 5, 1));
    EXPECT_EQ(table.GetCell(5, 1), longest);
    ASSERT_TRUE(table.AddCell(longText(9000000, 'u'), 8, 2));
    EXPECT_EQ(copy.GetCell(8, 2), longest);
    EXPECT_EQ(copy.GetCell(5, 1), "anders");

    // Joined with another table's columns, then changed.
    Dataset other;
    other.AddHead("x", Dataset::Text);
    // The fifth cell goes to row 5, where the table also holds `longest`; the join then has two
    // equal long texts side by side, from different tables.
    for (int r = 0; r < 9; ++r)
        other.appendCell(r == 4 ? longest : std::to_string(r));
    Dataset both = table.withColumnsOf(other, 1);
    EXPECT_EQ(both.GetCell(5, 1), longest);
    EXPECT_EQ(both.GetCell(5, 2), longest);
    EXPECT_EQ(both.GetCell(9, 3), std::string_view(joinedText).substr(3, 9000000));
    // The change replaces the inserted text only: its equal on the left and the source table keep
    // theirs.
    ASSERT_TRUE(both.AddCell("x", 5, 2));
    EXPECT_EQ(both.GetCell(5, 1), longest);
    EXPECT_EQ(both.GetCell(5, 2), "x");
    EXPECT_EQ(both.GetCell(9, 3), std::string_view(joinedText).substr(3, 9000000));
    EXPECT_EQ(other.GetCell(5, 1), longest);

    // Tags are trimmed to a long text and to a short one.
    Dataset tagged;
    tagged.AddHead("a", Dataset::Text);
    tagged.appendCell("1");
    tagged.appendCell("2");
    tagged.appendRowTag("  " + longest + " ");
    tagged.appendRowTag(" " + longText(1u << 23, 'v') + "\t");
    Dataset trimmedTags;
    trimmedTags.AddHead("a", Dataset::Text);
    // The table has no cells, so the row count has to be set first: it decides how many tags are
    // taken over.
    trimmedTags.setRowcount(2);
    trimmedTags.copyTrimmedRowtags(tagged);
    EXPECT_EQ(trimmedTags.sRowtag(1), longest);
    EXPECT_EQ(trimmedTags.sRowtag(2), longText(1u << 23, 'v'));

    table.clear();
    table.AddHead("a", Dataset::Text);
    // After clear, the first cell is long again and must get its own length, not one left from the
    // earlier contents.
    table.appendCell(longest);
    EXPECT_EQ(table.GetCell(1, 1), longest);
}

// A repeated cell reads as the one it repeats, and either can be changed
// alone, also after a copy or a join.
TEST(Dataset, RepeatedCellsChangeAlone)
{
    const std::string longest = longText(9000000, 'l');
    Dataset table;
    table.AddHead("a", Dataset::Text);
    table.AddHead("b", Dataset::Text);
    table.appendRow({ "eerste", longest });
    // The argument is a stored position from 0. Cells 2 and 4 lead back to "eerste", cells 3 and 5
    // to the long text.
    ASSERT_TRUE(table.appendRepeatedCell(0));
    ASSERT_TRUE(table.appendRepeatedCell(1));
    ASSERT_TRUE(table.appendRepeatedCell(2)); // a repeat of a repeat
    ASSERT_TRUE(table.appendRepeatedCell(1));
    // Position 6 is one past the last cell. The refused calls add nothing, as the count of six
    // below shows.
    EXPECT_FALSE(table.appendRepeatedCell(6));
    EXPECT_FALSE(table.appendRepeatedCell(-1));
    EXPECT_EQ(table.rowcount(), 3);
    EXPECT_EQ(table.storedCells(), 6);
    for (std::int64_t row = 1; row <= 3; ++row) {
        EXPECT_EQ(table.GetCell(row, 1), "eerste") << row;
        EXPECT_EQ(table.GetCell(row, 2), longest) << row;
    }
    // Six cells take 8 bytes each and neither text is held twice: 6 + 8 + 9000000 + 48 = 9000062.
    EXPECT_EQ(table.heldBytes(), 6 + 8 + longest.size() + 6 * 8); // the texts once

    struct Change {
        std::int64_t row, column;
        std::string text;
    };
    // "eEn" is shorter than "eerste" and would fit over it, but that would also alter rows 2 and
    // 3. The last change has the same length as the text it replaces and may not show in the copy
    // taken just before.
    const Change changes[] = { { 1, 1, "eEn" }, { 2, 1, "twee" }, { 3, 1, "" }, { 2, 2, "kort" },
        { 1, 2, longText(8000000, 'm') }, { 3, 2, longText(9000000, 'n') } };
    std::vector<std::vector<std::string>> expected
        = { { "eerste", longest }, { "eerste", longest }, { "eerste", longest } };
    for (const Change& change : changes) {
        Dataset before = table;
        ASSERT_TRUE(table.AddCell(change.text, change.row, change.column));
        // The expected texts are saved before they are updated, because the copy must still read
        // as it did before the change.
        const std::vector<std::vector<std::string>> was = expected;
        expected[change.row - 1][change.column - 1] = change.text;
        for (std::int64_t row = 1; row <= 3; ++row) {
            for (std::int64_t column = 1; column <= 2; ++column) {
                EXPECT_EQ(table.GetCell(row, column), expected[row - 1][column - 1]) << row << "," << column;
                EXPECT_EQ(before.GetCell(row, column), was[row - 1][column - 1]) << row << "," << column;
            }
        }
    }

    // A table joined with its own columns holds each cell twice.
    Dataset small;
    small.AddHead("a", Dataset::Text);
    small.appendCell("lang genoeg");
    small.appendCell("tweede");
    // Each row now reads the same source cell in both columns. "kort" would fit in place of the
    // longer text, yet column 2 and `small` have to keep theirs.
    Dataset twice = small.withColumnsOf(small, 1);
    ASSERT_TRUE(twice.AddCell("kort", 1, 1));
    EXPECT_EQ(twice.GetCell(1, 1), "kort");
    EXPECT_EQ(twice.GetCell(1, 2), "lang genoeg");
    EXPECT_EQ(twice.GetCell(2, 1), "tweede");
    EXPECT_EQ(small.GetCell(1, 1), "lang genoeg");
}

// Cells whose text is read from the same table while its stores grow far past
// their first room (where a grown block may move), a copy taken midway and a
// join of both after the growth all read every cell as it was written.
TEST(Dataset, CellsTakenFromTheTableItselfSurviveItsGrowth)
{
    const std::string first = "een tekst van veertig tekens, ongeveer..";
    Dataset table;
    table.AddHead("a", Dataset::Text);
    table.AddHead("b", Dataset::Text);
    table.appendRow({ first, "0" });
    Dataset midway;
    constexpr std::int64_t kRows = 1'000'000; // about 47 MB of text, 16 MB of entries
    for (std::int64_t row = 2; row <= kRows; ++row) {
        // The view points into the table that is being extended. Growth may move that storage, so
        // the text has to be taken over before the old block is let go.
        table.appendCell(table.cellView(row - 1, 1));
        table.appendCell(std::to_string(row - 1));
        // Taken after a complete row, so the copy has exactly 500,000 rows while the table goes on
        // growing.
        if (row == kRows / 2)
            midway = table;
    }
    // Set to a longer text of its own table, and to a long one.
    ASSERT_TRUE(table.AddCell(table.cellView(7, 1), 3, 2));
    ASSERT_TRUE(table.AddCell(std::string(9'000'000, 'l'), 4, 2));
    // The source is the long text just written to row 4 of the same table.
    ASSERT_TRUE(table.AddCell(table.cellView(4, 2), 5, 2));
    ASSERT_EQ(table.rowcount(), kRows);
    for (std::int64_t row = 1; row <= kRows; ++row) {
        // An ASSERT stops at the first wrong cell instead of reporting up to a million of them.
        ASSERT_EQ(table.cellView(row, 1), first) << row;
        const std::string expected = row == 3 ? first
            : row == 4 || row == 5            ? std::string(9'000'000, 'l')
                                              : std::to_string(row - 1);
        ASSERT_EQ(table.cellView(row, 2), expected) << row;
    }
    ASSERT_EQ(midway.rowcount(), kRows / 2);
    // Row 3 was overwritten in the table after the copy was made; the copy still has the number.
    EXPECT_EQ(midway.cellView(3, 2), "2");
    EXPECT_EQ(midway.cellView(kRows / 2, 1), first);
    EXPECT_EQ(midway.cellView(kRows / 2, 2), std::to_string(kRows / 2 - 1));

    // The columns are now table 1, midway 1, midway 2 and table 2. Row 4 therefore has "3" in
    // column 3 and the long text in column 4, and column 3 is empty beyond the half that `midway`
    // covers.
    Dataset both = table.withColumnsOf(midway, 1);
    ASSERT_TRUE(both.AddCell("x", 1, 1));
    EXPECT_EQ(both.colcount(), 4);
    EXPECT_EQ(both.cellView(4, 4), std::string(9'000'000, 'l'));
    EXPECT_EQ(both.cellView(4, 3), "3");
    EXPECT_EQ(both.cellView(kRows, 4), std::to_string(kRows - 1));
    EXPECT_EQ(both.cellView(kRows, 3), "");
    EXPECT_EQ(both.cellView(kRows / 2, 2), first);
    // The "x" written to the join at row 1, column 1 must not reach the table that cell came from.
    EXPECT_EQ(table.cellView(1, 1), first);
}
