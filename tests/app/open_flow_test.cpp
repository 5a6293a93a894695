/*
 * Checks when a list of opened files is sorted and which folder a file dialog starts in, using
 * real temporary directories where the answer depends on what exists on disk.
 */
#include "app/open_flow.h"
#include "core/shared_state.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace tallyrin;
using namespace tallyrin::app;
using tallyrin::testing::TempDir;
using tallyrin::testing::writeFile;
namespace fs = std::filesystem;

TEST(OpenFlow, ReadingOrder)
{
    std::vector<fs::path> files { "b.xaf", "A.xaf", "c.xaf" };
    applyReadingOrder(files, false, false);
    EXPECT_EQ(files, (std::vector<fs::path> { "b.xaf", "A.xaf", "c.xaf" }));
    // With both flags set the order stays as given; of the combinations tried here, only true with
    // false sorts. The list is changed in place, so the sorting call has to come last: on an
    // already sorted list the other checks could not tell sorting from leaving alone.
    applyReadingOrder(files, true, true);
    EXPECT_EQ(files, (std::vector<fs::path> { "b.xaf", "A.xaf", "c.xaf" }));
    applyReadingOrder(files, true, false);
    EXPECT_EQ(files, (std::vector<fs::path> { "A.xaf", "b.xaf", "c.xaf" }));
}

TEST(OpenFlow, DialogStartFolder)
{
    TempDir dir;
    writeFile(dir.file("file.txt"), "x");
    const fs::path fallback = "/fallback";
    EXPECT_EQ(dialogStartFolder(dir.path().string(), fallback), dir.path());
    // An existing file is not enough: the fallback is used, not the folder that holds the file.
    EXPECT_EQ(dialogStartFolder(dir.file("file.txt"), fallback), fallback);
    EXPECT_EQ(dialogStartFolder(dir.file("gone"), fallback), fallback);
    EXPECT_EQ(dialogStartFolder("", fallback), fallback);
}

TEST(OpenFlow, DefaultDialogFolderFallsBack)
{
    TempDir dir;
    fs::create_directory(dir.path() / "docs");
    tallyrin::testing::writeFile(dir.file("file"), "x");
    struct Case {
        fs::path documents, home, expected;
    } cases[] = {
        { dir.path() / "docs", dir.path(), dir.path() / "docs" },
        { dir.path() / "missing", dir.path(), dir.path() },
        { dir.path() / "file", dir.path(), dir.path() },
        { dir.path() / "missing", dir.path() / "gone", "/" },
        { {}, {}, "/" },
    };
    // Documents wins if it is a directory, then home, then the root; a missing documents folder
    // with a missing home gives "/".
    for (const auto& c : cases)
        EXPECT_EQ(defaultDialogFolder(c.documents, c.home), c.expected) << c.documents;
}
