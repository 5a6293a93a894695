/*
 * Checks the lookups that turn country, currency and payroll codes into descriptions, most of them
 * read from small SQLite files in a folder the caller gives. The ISO loaders fill static lists
 * that the name functions then search, so a load has to come before a lookup; the payroll
 * explanations get the folder with each call instead. Two tests make their own databases in a
 * temporary folder, the last one uses those the build made. The static lists outlive a test, so
 * the tests that fill them empty them at the end.
 */
#include "core/reference_lookups.h"
#include "core/shared_state.h"
#include "platform/sqlite.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tallyrin;
using tallyrin::testing::TempDir;

namespace {

// A failed ASSERT leaves only this helper; the calling test goes on with the failure recorded.
void makeDatabase(const std::filesystem::path& path, const std::string& sql)
{
    auto db = tallyrin::testing::openWritable(path.string());
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(db->exec(sql).ok()) << db->lastErrorMessage();
}

} // namespace

TEST(ReferenceLookups, IsoListsAndNames)
{
    TempDir dir;
    // No file is there yet: the load reports failure, the list stays empty and a lookup gives an
    // empty name.
    EXPECT_FALSE(ISOloader::OpenISOcurrencyList(dir.path()).ok());
    EXPECT_EQ(ISOloader::sISOcurNAME("EUR"), "");
    EXPECT_EQ(ISOloader::sCURISOCODE.size(), 0u);

    makeDatabase(dir.path() / "countryiso.db",
        "CREATE TABLE \"ISO landen\" (countryname TEXT, ISO TEXT);"
        "INSERT INTO \"ISO landen\" VALUES ('Nederland', 'NL'), ('België', 'BE'), ('Duitsland', 'DE');");
    makeDatabase(dir.path() / "curiso.db",
        "CREATE TABLE isovaluta (CURcode TEXT, CURname TEXT);"
        "INSERT INTO isovaluta VALUES ('USD', 'Amerikaanse dollar'), ('EUR', 'Euro');");
    ASSERT_TRUE(ISOloader::OpenISOcountryList(dir.path()).ok());
    ASSERT_TRUE(ISOloader::OpenISOcurrencyList(dir.path()).ok());
    // The rows went in as NL, BE, DE and come out ordered by code.
    EXPECT_EQ(ISOloader::sLANDISOCODE, (std::vector<std::string> { "BE", "DE", "NL" }));
    EXPECT_EQ(ISOloader::sCURISOCODE, (std::vector<std::string> { "EUR", "USD" }));
    // A second load replaces the lists instead of doubling them.
    ASSERT_TRUE(ISOloader::OpenISOcountryList(dir.path()).ok());
    EXPECT_EQ(ISOloader::sLANDISONAME.size(), 3u);

    // Only the case of a code is ignored: nl finds NL, but a longer code or one with a leading
    // blank finds nothing.
    const std::vector<std::pair<std::string, std::string>> countries = { { "NL", "Nederland" }, { "nl", "Nederland" },
        { "be", "België" }, { "NLD", "" }, { " NL", "" }, { "", "" } };
    for (const auto& [code, name] : countries)
        EXPECT_EQ(ISOloader::sISOcountryNAME(code), name) << code;
    EXPECT_EQ(ISOloader::sISOcurNAME("eur"), "Euro");

    ISOloader::sLANDISOCODE.clear();
    ISOloader::sLANDISONAME.clear();
    ISOloader::sCURISOCODE.clear();
    ISOloader::sCURISONAME.clear();
}

TEST(ReferenceLookups, PayrollCodes)
{
    // Codes match as text, so 3 does not find 03. The leading blank in the label of 12 is part of
    // the expected answer.
    const std::vector<std::pair<std::string, std::string>> labels = { { "03", "Loon in geld" },
        { "12", " loon voor zorgverzek" }, { "99", "Overige" }, { "06", "" }, { "3", "" }, { "", "" } };
    for (const auto& [code, label] : labels)
        EXPECT_EQ(DeclaratiesADF::sXASlooncomponent(code), label) << code;

    TempDir dir;
    EXPECT_EQ(DeclaratiesADF::sXASinfo(dir.path(), "nat", "0001"), "");
    makeDatabase(dir.path() / "XASuitleg.sqlite",
        "CREATE TABLE XASnat (Code TEXT, Omschrijving TEXT);"
        "CREATE TABLE CAOcdLIJST (CaoNR TEXT, CAOnm TEXT);"
        "CREATE TABLE uitleg (Tag TEXT, Antwoord TEXT, Toelichting TEXT);"
        "INSERT INTO XASnat VALUES ('0001', 'Nederlandse');"
        "INSERT INTO CAOcdLIJST VALUES ('9999', 'Geen cao');"
        "INSERT INTO uitleg VALUES ('SrtInkCd', '**', 'Soort inkomstenverhouding'),"
        "('GebrAuto', 'N''ee', 'Met quote');");
    struct Case {
        std::string kind, value, answer;
    };
    // The kind nat has its own table and is also found as NAT. A kind such as SrtInkCd is looked
    // up as a Tag in uitleg with its exact case, so srtinkcd finds nothing. N'ee shows that a
    // quote in the value does not break the query.
    const std::vector<Case> cases
        = { { "nat", "0001", "Nederlandse" }, { "NAT", "0001", "Nederlandse" }, { "caocd", "9999", "Geen cao" },
              { "SrtInkCd", "**", "Soort inkomstenverhouding" }, { "GebrAuto", "N'ee", "Met quote" },
              { "srtinkcd", "**", "" }, { "nat", "0002", "" }, { "Onbekend", "**", "" } };
    for (const Case& c : cases)
        EXPECT_EQ(DeclaratiesADF::sXASinfo(dir.path(), c.kind, c.value), c.answer) << c.kind << "/" << c.value;
}

TEST(ReferenceLookups, BuiltReferenceDataLoads)
{
    // Made by the build from iso-codes and the SQL sources in resources/.
    const std::filesystem::path folder = std::filesystem::path(TALLYRIN_BINARY_DIR) / "resources";
    ASSERT_TRUE(ISOloader::OpenISOcountryList(folder).ok());
    ASSERT_TRUE(ISOloader::OpenISOcurrencyList(folder).ok());
    // Lower bounds instead of exact counts, so added countries or currencies do not fail the test.
    EXPECT_GE(ISOloader::sLANDISOCODE.size(), 240u);
    EXPECT_GE(ISOloader::sCURISOCODE.size(), 150u);
    EXPECT_TRUE(std::is_sorted(ISOloader::sLANDISOCODE.begin(), ISOloader::sLANDISOCODE.end()));
    const std::vector<std::pair<std::string, std::string>> countries
        = { { "NL", "Nederland" }, { "BE", "België" }, { "DE", "Duitsland" }, { "ZZ", "" } };
    for (const auto& [code, name] : countries)
        EXPECT_EQ(ISOloader::sISOcountryNAME(code), name) << code;
    EXPECT_EQ(ISOloader::sISOcurNAME("USD"), "Amerikaanse dollar");
    EXPECT_EQ(ISOloader::sISOcurNAME("eur"), "euro");

    EXPECT_EQ(DeclaratiesADF::sXASinfo(folder, "nat", "0001"), "Nederlandse");
    ISOloader::sLANDISOCODE.clear();
    ISOloader::sLANDISONAME.clear();
    ISOloader::sCURISOCODE.clear();
    ISOloader::sCURISONAME.clear();
}
