/*
 * Checks the ordering and row moves of a list of chosen files, and the arithmetic that places
 * pictures and windows. The list functions change the list in place, and the moves return the row
 * that is to be selected afterwards.
 */
#include "app/file_order.h"
#include "app/window_geometry.h"

#include <gtest/gtest.h>

using namespace tallyrin::app;
using Files = std::vector<std::filesystem::path>;

namespace {

std::vector<std::string> names(const Files& files)
{
    std::vector<std::string> result;
    for (const auto& f : files)
        result.push_back(f.filename().string());
    return result;
}

} // namespace

TEST(FileOrder, SortsByNameIgnoringCaseAndFolder)
{
    Files files { "/z/b.xaf", "/a/A.xaf", "/m/c.xaf" };
    sortFilesAscending(files);
    EXPECT_EQ(names(files), (std::vector<std::string> { "A.xaf", "b.xaf", "c.xaf" }));
    // The folder travels with its name: only the comparison ignores it.
    EXPECT_EQ(files[0], std::filesystem::path("/a/A.xaf"));
    sortFilesDescending(files);
    EXPECT_EQ(names(files), (std::vector<std::string> { "c.xaf", "b.xaf", "A.xaf" }));

    // Names equal but for case are never swapped with each other.
    Files same { "/1/deel.xaf", "/2/DEEL.xaf" };
    sortFilesAscending(same);
    EXPECT_EQ(same, (Files { "/1/deel.xaf", "/2/DEEL.xaf" }));
    // Reversing the ascending list would swap these two; descending order has to come from a
    // reversed comparison in a stable sort.
    sortFilesDescending(same);
    EXPECT_EQ(same, (Files { "/1/deel.xaf", "/2/DEEL.xaf" }));

    EXPECT_LT(compareFileNames("deel_1.xaf", "deel_10.xaf"), 0);
    EXPECT_EQ(compareFileNames("/x/Deel.XAF", "/y/deel.xaf"), 0);
}

TEST(FileOrder, MovesAndRemovesTheSelectedRow)
{
    Files files { "a", "b", "c" };
    struct Step {
        const char* what;
        int row;
        int expectedRow;
        std::vector<std::string> expected;
    } steps[] = {
        { "up", 0, 0, { "a", "b", "c" } },
        { "up", 1, 0, { "b", "a", "c" } },
        { "down", 2, 2, { "b", "a", "c" } },
        { "down", 0, 1, { "a", "b", "c" } },
        { "up", -1, -1, { "a", "b", "c" } },
        { "down", -1, -1, { "a", "b", "c" } },
    };
    // The steps share one list, so each expected order is the start of the next step. A move past
    // either end, or with row -1 for no selection, changes nothing and returns the row it was
    // given.
    for (const auto& s : steps) {
        const int row = std::string(s.what) == "up" ? moveFileUp(files, s.row) : moveFileDown(files, s.row);
        EXPECT_EQ(row, s.expectedRow) << s.what << " " << s.row;
        EXPECT_EQ(names(files), s.expected) << s.what << " " << s.row;
    }
    // The steps end on a, b, c again, so row 3 is just past the end.
    EXPECT_FALSE(removeFile(files, -1));
    EXPECT_FALSE(removeFile(files, 3));
    EXPECT_TRUE(removeFile(files, 1));
    EXPECT_EQ(names(files), (std::vector<std::string> { "a", "c" }));
}

TEST(WindowGeometry, LogosFitTheirCanvasAndWindowsCentre)
{
    struct Case {
        int W, H, w, h;
        int x, y;
        double width, height;
    } cases[] = {
        { 289, 297, 289, 297, 0, 0, 289, 297 }, // exactly as large: unscaled
        { 289, 297, 578, 100, 0, 123, 289, 50 }, // scaled by 0.5
        { 98, 79, 200, 400, 29, 0, 39.5, 79 }, // scaled by 0.1975
        { 98, 79, 50, 40, 24, 19, 50, 40 }, // smaller: never enlarged
    };
    // The offsets are half the space left over, rounded down, while the sizes keep their fraction.
    // For 200 x 400 in 98 x 79 the height decides: 79 / 400 = 0.1975, the width is 39.5, and x is
    // (98 - 39.5) / 2 = 29.25, so 29.
    for (const auto& c : cases) {
        const PicturePlacement p = fitPicture(c.W, c.H, c.w, c.h);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
        EXPECT_DOUBLE_EQ(p.width, c.width);
        EXPECT_DOUBLE_EQ(p.height, c.height);
    }
    // Left is 100 + (740 - 576) / 2 = 182 and top is 50 + (460 - 350) / 2 = 105.
    const Corner corner = centreOn(100, 50, 740, 460, 576, 350);
    EXPECT_EQ(corner.left, 182);
    EXPECT_EQ(corner.top, 105);
}
