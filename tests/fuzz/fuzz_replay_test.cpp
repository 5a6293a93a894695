// Replays the inputs kept in tests/fixtures/fuzz/<target>/ (inputs that once
// crashed, hung or upset a sanitizer, and seeds) through the fuzz entries, so
// the sanitizer build keeps checking them.

#include "fuzz_entries.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace tallyrin {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> keptInputs(std::string_view target)
{
    std::vector<fs::path> files;
    const fs::path folder = fs::path(TALLYRIN_FIXTURES_DIR) / "fuzz" / target;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.is_regular_file())
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(FuzzReplay, EveryKeptInputRunsCleanThroughItsEntry)
{
    std::size_t replayed = 0;
    for (const fuzz::Target& target : fuzz::targets()) {
        for (const fs::path& file : keptInputs(target.name)) {
            SCOPED_TRACE(file.string());
            const std::string bytes = testing::readFile(file.string());
            target.run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0u);
}

TEST(FuzzReplay, EveryKeptFolderNamesATarget)
{
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fs::path(TALLYRIN_FIXTURES_DIR) / "fuzz", ec)) {
        if (entry.is_directory()) {
            EXPECT_NE(fuzz::findTarget(entry.path().filename().string()), nullptr) << entry.path();
        }
    }
}

TEST(FuzzReplay, RunsAreSeededWithSmallInputsOnly)
{
    // A large kept input is replayed above but seeds no fuzz run: libFuzzer
    // would replay it at every start and make inputs as large, a few a second.
    const fs::path seeds = fs::path(TALLYRIN_BINARY_DIR) / "fuzz" / "seeds";
    std::error_code ec;
    if (!fs::is_directory(seeds, ec))
        GTEST_SKIP() << "no fuzz build";
    std::size_t seen = 0;
    for (const auto& entry : fs::recursive_directory_iterator(seeds, ec)) {
        if (entry.is_regular_file()) {
            EXPECT_LE(entry.file_size(), 65536u) << entry.path();
            ++seen;
        }
    }
    EXPECT_GT(seen, 0u);
    EXPECT_FALSE(fs::exists(seeds / "manual_csv" / "csv_wide.csv"));
    EXPECT_TRUE(fs::exists(fs::path(TALLYRIN_FIXTURES_DIR) / "fuzz" / "manual_csv" / "csv_wide.csv"));
}

} // namespace
} // namespace tallyrin
