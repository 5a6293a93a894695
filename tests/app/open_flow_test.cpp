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
    EXPECT_EQ(dialogStartFolder(dir.file("file.txt"), fallback), fallback);
    EXPECT_EQ(dialogStartFolder(dir.file("gone"), fallback), fallback);
    EXPECT_EQ(dialogStartFolder("", fallback), fallback);
}
