/*
 * Pins down the text helpers and the lookups that turn free Dutch bookkeeping terms into short
 * codes, mostly as tables of input and expected output run through one shared helper. The tables
 * also fix what happens to unknown input, which differs per function: some return it unchanged,
 * others fall back to a default code.
 */
#include "core/code_lookups.h"
#include "core/shared_state.h"
#include "core/string_helpers.h"
#include "core/utilities.h"

#include <gtest/gtest.h>

using namespace tallyrin;
using namespace tallyrin::DeclaratiesADF;

namespace {

struct Pair {
    std::string in;
    std::string out;
};

// Takes any function that maps a string to a string; the label and input in the failure text tell
// which row went wrong.
template <typename F> void expectAll(F f, const std::vector<Pair>& cases, const char* what)
{
    for (const Pair& c : cases)
        EXPECT_EQ(f(c.in), c.out) << what << "('" << c.in << "')";
}

} // namespace

TEST(StringHelpers, RepeatAndClean)
{
    EXPECT_EQ(tallyrin::Repeat("ab", 0), "");
    EXPECT_EQ(tallyrin::Repeat("ab", -3), "");
    EXPECT_EQ(tallyrin::Repeat("ab", 1), "ab");
    EXPECT_EQ(tallyrin::Repeat("ab", 3), "ababab");
    EXPECT_EQ(tallyrin::Repeat("", 5), "");
    EXPECT_EQ(tallyrin::Repeat("é", 5), "ééééé");
    EXPECT_EQ(tallyrin::Repeat("0", 7).size(), 7u);

    // The NUL is added as a char, because a literal would end at it. It is dropped, as are the
    // form feed and both bytes of é, while tab, line feed, carriage return and 0x7F stay.
    const std::string mixed = std::string("aZ9~\x7F\t\n\r") + '\0' + "\f" + "café";
    EXPECT_EQ(tallyrin::sCleanUFT8(mixed), "aZ9~\x7F\t\n\rcaf");
    EXPECT_EQ(tallyrin::sCleanUFT8(""), "");
}

TEST(StringHelpers, LowerCaseCoversDutchAndOtherScripts)
{
    // The last row ends in a lone 0xC9 byte, which is not valid UTF-8 and must pass through
    // unchanged.
    expectAll(toLowerUtf8,
        { { "ÉÈËÏÖÜ Ĳ Ŝ", "éèëïöü ĳ ŝ" }, { "ABC xyz", "abc xyz" }, { "ΑΒΓ", "αβγ" }, { "ДЖ", "дж" }, { "Ÿ", "ÿ" },
            { "caf\xC9", "caf\xC9" } },
        "toLowerUtf8");
    EXPECT_TRUE(equalsNoCase("België", "BELGIË"));
    EXPECT_FALSE(equalsNoCase("Belgie", "België"));
}

TEST(CodeLookups, LedgerAndRelationKinds)
{
    // Case is ignored but a leading space is not: " Balans" comes back as it was, like other
    // unknown terms.
    expectAll(sGrootboeksoort,
        { { "Balans", "B" }, { "balans, passiva", "B" }, { "CREDITEUREN", "B" }, { "W&V", "P" }, { "i", "P" },
            { "I", "P" }, { "verli", "P" }, { "verlies", "verlies" }, { "M", "M" }, { "Kostenplaats", "Kostenplaats" },
            { " Balans", " Balans" }, { "", "" } },
        "sGrootboeksoort");
    // Input and output letters differ in meaning: a debtor gives C, while the input "C" is a
    // creditor and gives S. Whatever is not recognised becomes B, even the input "S".
    expectAll(sRelatiesoort,
        { { "Debiteur", "C" }, { "d", "C" }, { "CRED", "S" }, { "C", "S" }, { "S", "B" }, { "", "B" },
            { "klant", "B" } },
        "sRelatiesoort");
}

TEST(CodeLookups, JournalTypes)
{
    // Names can hold several known words, so precedence matters: "Goederen memoriaal" is G, not M.
    // Unknown and empty names give Z.
    expectAll(sDagboektype,
        { { "Beginbalans 2023", "O" }, { "Kas", "C" }, { "Bankboek ING", "B" }, { "Betalingen ING", "Z" },
            { "ING bank", "B" }, { "Inkoopboek 2", "P" }, { "Correctie journaalposten", "M" }, { "Diversen", "Z" },
            { "", "Z" }, { "verkoop/debiteuren", "S" }, { "Goederen memoriaal", "G" }, { "LOON", "Y" },
            { "ABN AMRO rekening", "B" }, { "Postgiro", "B" }, { "Kasverschillen", "C" },
            { "Inkoopfacturen 2023", "P" }, { "Afboeken", "M" }, { "begin balans", "O" } },
        "sDagboektype");
}

TEST(CodeLookups, Countries)
{
    // A cut-off name such as "verenigd konink" is still found, but extra text after a country name
    // is not, and then the input is returned untouched.
    expectAll(sLand,
        { { "nl", "nl" }, { "Nederland", "NL" }, { " Duitsland ", "DE" }, { "België", "BE" }, { "Belgi?", "BE" },
            { "BELGIË", "BE" }, { "Unie van Arabis", "AE" }, { "verenigd konink", "GB" },
            { "Frankrijk (Parijs)", "Frankrijk (Parijs)" }, { "", "" } },
        "sLand");
    // Replacement works per byte: ë leaves two spaces and € three.
    expectAll(NonASCIIReplace, { { "Zoë", "Zo  " }, { "€", "   " }, { "", "" } }, "NonASCIIReplace");
    // Apostrophes vanish without a gap, other punctuation and non-ASCII characters become a space,
    // and runs of spaces shrink to one.
    expectAll(sNormalizeCountryKey,
        { { " Côte d'Ivoire ", "c te divoire" }, { "U.S.A.", "u s a" }, { "Bosnia-Herzegovina", "bosnia herzegovina" },
            { "Korea, Republic of", "korea republic of" }, { "Belgi?", "belgi" } },
        "sNormalizeCountryKey");
}

TEST(CodeLookups, Periods)
{
    // A leading P is dropped in either case and short numbers are padded to two digits; "P123"
    // keeps all three.
    expectAll(sPeriode,
        { { "P1", "01" }, { "p07", "07" }, { "3", "03" }, { "", "00" }, { "P123", "123" }, { "12", "12" } },
        "sPeriode");
}

TEST(Utilities, NumbersAndWeekdays)
{
    // With both separators present, the last one is the decimal sign. A lone separator is
    // ambiguous: "-0,50" is converted, but "12,5" and "1.234" stay as they are.
    expectAll(NormaliseerGetalString,
        { { "1.234,56", "1234.56" }, { "1,234.56", "1234.56" }, { "1.234.567,00", "1234567.00" }, { "-0,50", "-0.50" },
            { " 1234 ", "1234" }, { "12,5", "12,5" }, { "1.234", "1.234" }, { "12", "12" }, { "", "" },
            { "1,234.5", "1234.5" }, { "1,234,567", "1,234,567" } },
        "NormaliseerGetalString");
    // Two kinds of failure are kept apart: a well-formed date that does not exist gives "Ongeldige
    // datum", while text not shaped like yyyy-mm-dd gives an empty string.
    expectAll(sDagVanDeWeekFromIso,
        { { "2024-02-29", "Donderdag" }, { "2023-05-17", "Woensdag" }, { "2000-01-01", "Zaterdag" },
            { "2023-05-21", "Zondag" }, { "2023-02-29", "Ongeldige datum" }, { "2023-13-01", "Ongeldige datum" },
            { "2023-04-31", "Ongeldige datum" }, { "17-05-2023", "" }, { "2023-5-17", "" }, { "2023-05-17 10:00", "" },
            { "2023-05-1x", "" }, { "", "" } },
        "sDagVanDeWeekFromIso");
}
