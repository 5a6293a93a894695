/*
 * Tests a writer that gathers output in a partial file beside the target and puts it in place by a
 * rename on commit. A commit, an object dropped without one and a failing rename are checked for
 * the text in the target and for what stays in the folder. In the later tests the inner blocks
 * matter: they end the writer's life before the folder is counted, as an uncommitted partial file
 * is cleared away only then.
 */
#include "export/staged_output_file.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace tallyrin;
using tallyrin::exports::StagedOutputFile;
using tallyrin::testing::readFile;
using tallyrin::testing::TempDir;
using tallyrin::testing::writeFile;
namespace fs = std::filesystem;

namespace {

// Counts dot files too and does not go into subfolders, so a leftover such as .uit.txt.part shows
// up in the number.
std::size_t entriesIn(const fs::path& folder)
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder))
        ++n;
    return n;
}

} // namespace

TEST(StagedOutputFile, CommitReplacesTheTargetInOneRename)
{
    TempDir dir;
    const fs::path target = dir.path() / "uit.txt";
    writeFile(target.string(), "vorige inhoud");
    auto out = StagedOutputFile::create(target);
    ASSERT_TRUE(out.ok()) << out.error().message;
    ASSERT_TRUE(out->write("kop 0000\n").ok());
    ASSERT_TRUE(out->write("regel\n").ok());
    // Offset 4 is the first zero after "kop ", and four bytes replace four, so the line that
    // follows stays where it was.
    ASSERT_TRUE(out->overwrite(4, "0002").ok());
    EXPECT_EQ(readFile(target.string()), "vorige inhoud"); // untouched until the commit
    const fs::path staged = out->stagedPath();
    Status committed = out->commit();
    ASSERT_TRUE(committed.ok()) << committed.error().message;
    EXPECT_EQ(readFile(target.string()), "kop 0002\nregel\n");
    EXPECT_FALSE(fs::exists(staged));
    EXPECT_EQ(entriesIn(dir.path()), 1u);
    EXPECT_FALSE(out->commit().ok()); // once only
}

TEST(StagedOutputFile, AFailedOrMissingCommitLeavesTheTargetAsItWas)
{
    TempDir dir;
    {
        // Dropped without a commit: the old file stays, the partial one goes.
        const fs::path target = dir.path() / "uit.txt";
        writeFile(target.string(), "vorige inhoud");
        {
            auto out = StagedOutputFile::create(target);
            ASSERT_TRUE(out.ok());
            ASSERT_TRUE(out->write("half").ok());
        }
        EXPECT_EQ(readFile(target.string()), "vorige inhoud");
    }
    {
        // A rename onto a folder that is not empty fails for every user, root too.
        const fs::path target = dir.path() / "map";
        fs::create_directory(target);
        writeFile((target / "inhoud").string(), "oud");
        {
            auto out = StagedOutputFile::create(target);
            ASSERT_TRUE(out.ok());
            ASSERT_TRUE(out->write("nieuw").ok());
            Status committed = out->commit();
            ASSERT_FALSE(committed.ok());
            // The error carries the path the caller asked for, not that of the partial file.
            EXPECT_EQ(committed.error().file, target.string());
        }
        EXPECT_EQ(readFile((target / "inhoud").string()), "oud");
    }
    // The two are uit.txt and map; inhoud lies inside map and is not counted.
    EXPECT_EQ(entriesIn(dir.path()), 2u); // no partial file left behind
}

TEST(StagedOutputFile, APartialFileOfAnExportThatWasCutOffIsRemoved)
{
    TempDir dir;
    const fs::path target = dir.path() / "uit.txt";
    const fs::path left = dir.path() / ".uit.txt.part";
    writeFile(left.string(), "half van een afgebroken export");
    {
        // first stays alive through this block, so its partial file is still in use when second is
        // created.
        auto first = StagedOutputFile::create(target);
        ASSERT_TRUE(first.ok());
        EXPECT_EQ(first->stagedPath(), left); // the abandoned one went
        // A live export holds its partial file: the next one walks around it.
        auto second = StagedOutputFile::create(target);
        ASSERT_TRUE(second.ok());
        EXPECT_EQ(second->stagedPath(), dir.path() / ".uit.txt.part1");
        EXPECT_TRUE(fs::exists(left));
        ASSERT_TRUE(second->write("klaar").ok());
        ASSERT_TRUE(second->commit().ok());
    }
    EXPECT_EQ(readFile(target.string()), "klaar");
    // Leaving the block removed first's uncommitted partial file, and the rename turned second's
    // into uit.txt, the one entry left.
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}
