/*
 * Writes small SQLite reference databases into a temporary directory, points a ReferenceDecoder at
 * it and checks the Dutch texts that come back. The decoder takes a directory and a suffix, and
 * the suffix picks the RGS file, so "99" reads RGS99.sqlite. A failed RGS look-up is reported in
 * the returned text itself, which is why the tests compare whole strings: no match, a query error
 * and a file that cannot be opened each read differently.
 */
#include "views/reference_decoder.h"

#include "platform/sqlite.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tallyrin::views {
namespace {

TEST(ReferenceDecoder, LooksUpRgsAndPayrollCodesFromDatabasesOpenedOnce)
{
    testing::TempDir dir;
    {
        // Both writable handles live only in this inner block, so they are gone before the decoder
        // opens the same files.
        auto rgs = tallyrin::testing::openWritable((dir.path() / "RGS99.sqlite").string());
        ASSERT_TRUE(rgs.ok());
        ASSERT_TRUE(
            rgs->exec("CREATE TABLE RGScodes (Referentiecode TEXT, Nivo INTEGER, \"Omschrijving(verkort)\" TEXT);"
                      "INSERT INTO RGScodes VALUES ('BIva', 2, 'Immateriele vaste activa'),"
                      "('BIvaKou', 3, 'Kosten van oprichting'), ('BIvaKo', 3, 'Kosten');")
                .ok());
        auto xas = tallyrin::testing::openWritable((dir.path() / "XASuitleg.sqlite").string());
        ASSERT_TRUE(xas.ok());
        ASSERT_TRUE(xas->exec("CREATE TABLE XASnat (Code TEXT, Omschrijving TEXT);"
                              "INSERT INTO XASnat VALUES ('1', 'Nederlandse');"
                              "CREATE TABLE CAOcdLIJST (CaoNR TEXT, CAOnm TEXT);"
                              "CREATE TABLE uitleg (Tag TEXT, Antwoord TEXT, Toelichting TEXT);"
                              "INSERT INTO uitleg VALUES ('Gesl', 'M', 'Man');")
                        .ok());
    }
    ReferenceDecoder decoder(dir.path(), "99");
    // BIvaKo and BIvaKou are both level 3 prefixes of this code; the longer one must win, whatever
    // order the rows were inserted in.
    EXPECT_EQ(decoder.rgsDescription("BIvaKouOnd"), "Kosten van oprichting");
    // No level 3 code starts BIvaX, so the level 2 row BIva answers.
    EXPECT_EQ(decoder.rgsDescription("BIvaX"), "Immateriele vaste activa");
    EXPECT_EQ(decoder.rgsDescription("WAfs"), "[Geen omschrijving gevonden voor: WAfs]");
    EXPECT_EQ(decoder.xasInfo("NAT", "1"), "Nederlandse");
    EXPECT_EQ(decoder.xasInfo("Gesl", "M"), "Man");
    // An unknown payroll value gives an empty string, unlike an unknown RGS code, which is named
    // in the reply.
    EXPECT_EQ(decoder.xasInfo("Gesl", "V"), "");
    EXPECT_EQ(decoder.weekday("2024-03-01"), "Vrijdag");

    // Answers are kept for the window: the files are no longer read.
    std::filesystem::remove(dir.path() / "RGS99.sqlite");
    EXPECT_EQ(decoder.rgsDescription("BIvaKouOnd"), "Kosten van oprichting");

    ReferenceDecoder missing(dir.path() / "nowhere", "99");
    EXPECT_EQ(missing.rgsDescription("BIva"), "Fout: kan RGS-database niet openen");
    EXPECT_EQ(missing.xasInfo("nat", "1"), "");
}

TEST(ReferenceDecoder, RgsDescriptionsTakeTheLongestLevelThreeElseTwoCode)
{
    testing::TempDir dir;
    {
        auto rgs = tallyrin::testing::openWritable((dir.path() / "RGS37.sqlite").string());
        ASSERT_TRUE(rgs.ok());
        ASSERT_TRUE(
            rgs->exec("CREATE TABLE RGScodes (Referentiecode TEXT, Nivo INTEGER, \"Omschrijving(verkort)\" TEXT);"
                      "INSERT INTO RGScodes VALUES ('B', 1, 'Balans'), ('BLim', 2, 'Liquide middelen'),"
                      "('BLimKas', 3, 'Kasmiddelen'), ('BLimBan', 3, 'Banktegoeden'), ('BLimKasKas', 4, 'Kas');")
                .ok());
        // This file opens but has no RGScodes table, so the query fails instead of the open.
        auto other = tallyrin::testing::openWritable((dir.path() / "RGS38.sqlite").string());
        ASSERT_TRUE(other.ok());
        ASSERT_TRUE(other->exec("CREATE TABLE Other (x);").ok());
    }
    ReferenceDecoder decoder(dir.path(), "37");
    // BLimKasKas has its own level 4 row, yet its level 3 parent answers; B exists only at level 1
    // and so counts as not found. Matching ignores case, and a quote in the code is plain data.
    const std::vector<std::pair<std::string, std::string>> cases = {
        { "BLimKas", "Kasmiddelen" },
        { "BLimKasKas", "Kasmiddelen" },
        { "blimban", "Banktegoeden" },
        { "BLim", "Liquide middelen" },
        { "B", "[Geen omschrijving gevonden voor: B]" },
        { "", "[Geen omschrijving gevonden voor: ]" },
        { "X' OR '1'='1", "[Geen omschrijving gevonden voor: X' OR '1'='1]" },
    };
    for (const auto& [code, description] : cases)
        EXPECT_EQ(decoder.rgsDescription(code), description) << code;

    // Only the prefix is compared, since the rest of the message is the database's own wording;
    // rfind from position 0 returns 0 only when the text starts with it.
    EXPECT_EQ(ReferenceDecoder(dir.path(), "38").rgsDescription("BLim").rfind("Databasefout: ", 0), 0u);
    EXPECT_EQ(ReferenceDecoder(dir.path(), "99").rgsDescription("BLim"), "Fout: kan RGS-database niet openen");

    // The database the build makes from the reference sources.
    const std::filesystem::path built = std::filesystem::path(TALLYRIN_BINARY_DIR) / "resources";
    // Needs RGS37.sqlite to be present in the build's resources directory before the test runs.
    EXPECT_EQ(ReferenceDecoder(built, "37").rgsDescription("BLimKasKas"), "Kasmiddelen");
}

} // namespace
} // namespace tallyrin::views
