/*
 * Checks how report file names are made and how a writer's progress is put into words.
 * cleanNamePart makes a piece of data fit for use in a name, and ReportNames joins stem and
 * extension to a path in one folder, numbering repeats and refusing names that are not allowed.
 * writerStatusView turns a status word and two counters into the texts and percentage to show.
 */
#include "jobs/report_names.h"
#include "jobs/report_progress.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace tallyrin::jobs;
namespace fs = std::filesystem;

namespace {

TEST(ReportNamesTest, CleansPartsTakenFromData)
{
    const std::string long300(300, 'x');
    // "é" is two bytes; 99 "a" followed by it cannot keep the whole character in 100 bytes.
    const std::string splitCharacter = std::string(99, 'a') + "\xC3\xA9";
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        { "A1", "A1" },
        { "A/../B", "A_.._B" },
        { "/", "_" },
        { "..", "_" },
        { "../etc", "_etc" },
        { "..\\x", "_x" },
        { "CON", "CON" },
        { "1%", "1%" },
        { "a<b>c:d\"e|f?g*h", "a_b_c_d_e_f_g_h" },
        { std::string("tab\there\nline\x7F", 14), "tab_here_line_" },
        { "c1\xC2\x85x", "c1_x" },
        { ".hidden", "hidden" },
        { "blanks   ", "blanks" },
        { "", "" },
        { long300, std::string(kNamePartLimit, 'x') },
        { splitCharacter, std::string(99, 'a') },
        { "Activa \xE2\x82\xAC", "Activa \xE2\x82\xAC" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(cleanNamePart(c.in), c.out);
    }
}

TEST(ReportNamesTest, NamesLieDirectlyInTheFolderAndAreGivenOnce)
{
    const fs::path folder = "/tmp/uit";
    ReportNames names(folder / ""); // a trailing separator does not matter
    const struct {
        std::string stem;
        std::string extension;
        std::string name; // empty: refused
    } cases[] = {
        { "A1_2023_Mappings", ".xlsx", "A1_2023_Mappings.xlsx" },
        { "A1_2023_TRAN_map_1_2_x", ".ods", "A1_2023_TRAN_map_1_2_x.ods" },
        { "A1_2023_TRAN_map_1_2_x", ".ods", "A1_2023_TRAN_map_1_2_x_2.ods" },
        { "a1_2023_tran_map_1_2_X", ".ods", "a1_2023_tran_map_1_2_X_3.ods" },
        { "A1_2023_TRAN_map_1_2_x", ".xlsx", "A1_2023_TRAN_map_1_2_x.xlsx" },
        { "sub/dir", ".xlsx", "" },
        { "..", "", "" },
        { std::string(300, 'n'), ".xlsx", std::string(kNameStemLimit, 'n') + ".xlsx" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stem);
        auto file = names.file(c.stem, c.extension);
        if (c.name.empty()) {
            EXPECT_FALSE(file.ok());
            continue;
        }
        ASSERT_TRUE(file.ok()) << file.error().message;
        EXPECT_EQ(*file, folder / c.name);
    }
}

TEST(ReportProgressTest, StatusWordsAndCounters)
{
    const struct {
        const char* word;
        std::int64_t current;
        std::int64_t total;
        const char* info;
        const char* counts;
        // Status words are matched without regard to case. HEAD, SQL and unknown words show "0 /
        // 0" whatever the counters say. For the others the percentage is current / total * 100, so
        // 1500 of 32000 gives 4.6875, and a total of 0 gives 0 instead of a division by zero.
        double percent;
    } cases[] = {
        { "HEAD", 5, 10, "Header aanmaken", "0 / 0", 0 },
        { "sql", 5, 10, "Gegevens voorbereiden database", "0 / 0", 0 },
        { "RELA", 1, 4, "Relatietabel aanmaken", "1 / 4", 25 },
        { "tran", 1500, 32000, "Transactieregels wegschrijven", "1500 / 32000", 4.6875 },
        { "TRAN", 1234567, 2469134, "Transactieregels wegschrijven", "1234567 / 2469134", 50 },
        { "TRAN", 0, 0, "Transactieregels wegschrijven", "0 / 0", 0 },
        { "MUT", 3, 4, "", "0 / 0", 0 },
        { "", 3, 4, "", "0 / 0", 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        const WriterStatusView view = writerStatusView(c.word, c.current, c.total);
        EXPECT_EQ(view.info, c.info);
        EXPECT_EQ(view.counts, c.counts);
        EXPECT_DOUBLE_EQ(view.percent, c.percent);
    }
    EXPECT_DOUBLE_EQ(percentOf(7, 14), 50);
    EXPECT_DOUBLE_EQ(percentOf(0, 0), 0);
}

} // namespace

// A report chosen into the data folder never takes the name of its databases.
TEST(ReportNamesTest, NoNameIsOneOfTheProgramsOwnFiles)
{
    const fs::path folder = "/tmp/gegevens";
    tallyrin::ProtectedFiles protect;
    protect.workingDatabase = folder / "data.sqlite";
    protect.settingsDatabase = folder / "main.sqlite";
    // In the parked folder a name ending in ".swap" is refused whatever its stem, as "A1" shows
    // below.
    protect.parkedFolder = folder;
    ReportNames names(folder, protect);
    EXPECT_FALSE(names.file("data", ".sqlite").ok());
    EXPECT_FALSE(names.file("main", ".sqlite").ok());
    EXPECT_FALSE(names.file("A1", ".swap").ok());
    auto free = names.file("A1_2023_Mappings", ".xlsx");
    ASSERT_TRUE(free.ok()) << free.error().message;
    EXPECT_EQ(*free, folder / "A1_2023_Mappings.xlsx");
}
