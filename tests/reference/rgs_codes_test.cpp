/*
 * Checks the lookup of RGS reference codes: from a version name to its file, from the file to a
 * list of codes, and from that list to account descriptions and tree rows. The tests that read do
 * so from SQLite files built afresh in a temporary folder by makeRgsFolder, and pass the list from
 * readRgsCodes on. Row order matters throughout, since the tree is worked out from levels and
 * positions in that list.
 */
#include "reference/rgs_codes.h"

#include "reference/rgs_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace tallyrin;
using namespace tallyrin::reference;
using namespace tallyrin::testing;
using Rows = std::vector<std::string>;

namespace {

TEST(RgsCodes, VersionEntriesNameTheirFilesOnly)
{
    const std::pair<const char*, const char*> cases[] = {
        { "RGS 3.7", "37" },
        { "RGS 1.0", "10" },
        { "RGS 3.1", "31" },
        { "RGS 3.8", "" },
        { "rgs 3.7", "" },
        { "RGS ../3.7", "" },
        { "", "" },
    };
    for (const auto& [entry, digits] : cases) {
        EXPECT_EQ(rgsVersionDigits(entry), digits) << entry;
        // For empty digits *digits is the terminating zero, so a refused name must give an empty
        // path and not /res/RGS.sqlite.
        EXPECT_EQ(rgsReferenceFile("/res", entry),
            *digits ? std::filesystem::path("/res") / (std::string("RGS") + digits + ".sqlite")
                    : std::filesystem::path())
            << entry;
    }
}

TEST(RgsCodes, ReadInTableOrderFromAReadOnlyFile)
{
    TempDir dir;
    makeRgsFolder(dir.path());
    auto codes = readRgsCodes(dir.path() / "RGS37.sqlite");
    ASSERT_TRUE(codes.ok()) << codes.error().message;
    ASSERT_EQ(codes->size(), 19U);
    EXPECT_EQ(codes->front().code, "B");
    EXPECT_EQ(codes->back().description, "Personeelskosten");
    EXPECT_EQ((*codes)[4].level, 5);

    EXPECT_FALSE(readRgsCodes(dir.path() / "RGS35.sqlite").ok());
    // SQLite's default open mode creates a missing database, so a failed read must also leave no
    // new file behind.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "RGS35.sqlite"));
    run(dir.path() / "RGS36.sqlite", { "DROP TABLE RGScodes" });
    EXPECT_FALSE(readRgsCodes(dir.path() / "RGS36.sqlite").ok());
}

TEST(RgsCodes, AccountCodesDescribedByTheirFirstTenCharacters)
{
    TempDir dir;
    makeRgsFolder(dir.path());
    auto codes = readRgsCodes(dir.path() / "RGS37.sqlite");
    ASSERT_TRUE(codes.ok());
    const std::pair<const char*, const char*> cases[] = {
        { "BLimKas", "Kasmiddelen" },
        { "BLimkas", "Kleine kasmiddelen" },
        { "  WOmzNop  ", "Netto-omzet opbrengsten" },
        { "BIvaKouVvpBeg", "Verkrijgingsprijs" }, // its first ten characters
        { "blimkas", "" },
        { "", "" },
        { "ZZZ", "" },
    };
    Dataset accounts;
    for (const char* name : { "grbnr", "grbnm", "BR", "RGScd", "RGSom" })
        accounts.AddHead(name, Dataset::Text);
    std::int64_t row = 0;
    for (const auto& [code, description] : cases) {
        ++row;
        accounts.AddCell(code, row, 4);
        // Filled beforehand, so that a code without a match must clear the cell; left untouched it
        // would still read oud.
        accounts.AddCell("oud", row, 5);
    }
    describeAccountCodes(accounts, *codes);
    row = 0;
    for (const auto& [code, description] : cases) {
        ++row;
        EXPECT_EQ(accounts.GetCell(row, 5), description) << code;
        // The code itself stays as typed, spaces included, although it is trimmed for the lookup.
        EXPECT_EQ(accounts.GetCell(row, 4), code);
    }
}

TEST(RgsCodes, TreeWalk)
{
    TempDir dir;
    makeRgsFolder(dir.path());
    auto read = readRgsCodes(dir.path() / "RGS37.sqlite");
    ASSERT_TRUE(read.ok());
    const std::vector<RgsCode>& codes = *read;
    auto named = [&](const std::vector<std::size_t>& rows) {
        Rows out;
        for (std::size_t r : rows)
            out.push_back(codes[r].code);
        return out;
    };
    auto row = [&](const char* code) {
        for (std::size_t r = 0; r < codes.size(); ++r) {
            if (codes[r].code == code)
                return r;
        }
        return codes.size();
    };
    EXPECT_EQ(named(rgsTopRows(codes)), (Rows { "B", "BIva", "BLim", "W", "WOmz", "WPer" }));
    const std::pair<const char*, Rows> cases[] = {
        { "B", { "BIva", "BLim" } }, { "BIva", { "BIvaKou", "BIvaGoo" } },
        { "BIvaKou", { "BIvaKouVvp", "BIvaKouAfs" } }, // level 5 passed over, the late one not reached
        { "BIvaGoo", {} }, { "BLimKas", { "BLimKasKas" } }, { "BLimkas", { "BLimkasKle", "BIvaKouOud" } },
        { "WOmzNop", { "WOmzNopOlh" } }, { "WPer", {} }, // the last row
    };
    // Children are the rows one level deeper that follow the parent, up to the next row of the
    // parent's own level or a higher one. BLimkas in row 10 therefore takes row 12, BIvaKouOud,
    // whatever its code says, and stops at W in row 13.
    for (const auto& [parent, children] : cases)
        EXPECT_EQ(named(rgsChildren(codes, row(parent))), children) << parent;
    EXPECT_TRUE(rgsIsFolder(3));
    EXPECT_FALSE(rgsIsFolder(4));
}

} // namespace
