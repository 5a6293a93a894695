/*
 * Checks the codes sUniekID makes from a name: up to four letters or digits in upper case, then a
 * number that fills the code to six characters. Each code is stored in a table, so later calls
 * have to count past it.
 */
#include "database/unique_code.h"

#include "support/temp_dir.h"
#include "support/writable_database.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace tallyrin::database {
namespace {

TEST(UniqueCode, CodesOfTheCodeRule)
{
    testing::TempDir dir;
    auto settings = tallyrin::testing::openWritable(dir.file("main.sqlite"));
    ASSERT_TRUE(settings.ok());
    ASSERT_TRUE(settings->exec("CREATE TABLE Filters (Code TEXT, Naam TEXT, JSON TEXT, Datum TEXT)").ok());
    const auto add = [&](const std::string& code) {
        ASSERT_TRUE(settings->insertRecord("Filters", { { "Code", code } }).ok());
    };
    // The order matters: the second "Crediteuren 2023" gets CRED02 because CRED01 is stored by
    // then. Literals are split where a hex escape would swallow the next characters.
    const std::pair<const char*, const char*> cases[] = {
        { "Crediteuren 2023", "CRED01" },
        { "Crediteuren 2023", "CRED02" },
        { "ab", "AB0001" },
        { "x.y_z", "XYZ001" },
        { "   ", "000001" },
        { "A&B'C-D", "ABCD01" },
        // Characters, not bytes: an accented first letter is one of the four.
        { "\xC3\xA9t\xC3\xA9 2024",
            "\xC3\x89T\xC3\x89"
            "201" },
        { "\xC3\xBC"
          "ber",
            "\xC3\x9C"
            "BER01" },
        { "d\xC3\xA9"
          "bit",
            "D\xC3\x89"
            "BI01" },
    };
    for (const auto& [name, code] : cases) {
        auto made = sUniekID(*settings, "Filters", name);
        ASSERT_TRUE(made.ok()) << name;
        EXPECT_EQ(*made, code) << name;
        add(*made);
    }
    // With 01 to 99 taken, the number grows to three digits.
    for (int n = 3; n <= 99; ++n) {
        char code[16];
        std::snprintf(code, sizeof code, "CRED%02d", n);
        add(code);
    }
    EXPECT_EQ(*sUniekID(*settings, "Filters", "Cred"), "CRED100");
    // A caller's own check skips a free code.
    EXPECT_EQ(*sUniekID(*settings, "Filters", "zz", [](const std::string& c) { return c == "ZZ0001"; }), "ZZ0002");
    // A missing table is an error, not a table without codes.
    EXPECT_FALSE(sUniekID(*settings, "Missing", "zz").ok());
}

} // namespace
} // namespace tallyrin::database
