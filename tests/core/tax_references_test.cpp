/*
 * Checks BelastingdienstCHECKS, which takes apart the payment references and assessment numbers of
 * the Dutch tax authority. A caller puts a number in a field of the object, calls a decoding
 * method and reads the parts from other fields; the search method fills the number fields from
 * free text. Decoding does not touch every field, so an old value can stay behind. The tests
 * therefore use a fresh object for each case and often preset a field to "(vorige)" to show that
 * it was left alone. The last test covers belastingnummerDetails, which goes from text to a ready
 * description.
 */
#include "core/tax_references.h"

#include <gtest/gtest.h>

#include <string>

namespace tallyrin {
namespace {

TEST(TaxReferences, PaymentReferenceCheckDigit)
{
    const BelastingdienstCHECKS checks;
    // The check digit goes in front of the 15 digits and is 11 minus the remainder after division
    // by 11: remainder 2 gives 9 and 5 gives 6. Remainder 1 would give 10, which has two digits
    // and is written as 1, the same as for remainder 10. Remainder 0 gives 0. Input that is not
    // exactly 15 digits gives ERR.
    const std::pair<const char*, const char*> cases[] = {
        { "000000000000123", "0000000000000123" }, // remainder 0
        { "000000000015961", "1000000000015961" }, // remainder 1
        { "000000000023880", "1000000000023880" }, // remainder 10
        { "000000000031799", "9000000000031799" }, // remainder 2
        { "000000000008042", "6000000000008042" }, // remainder 5
        { "123456781300210", "2123456781300210" },
        { "12345678130021", "ERR" }, // 14 characters
        { "1234567813002100", "ERR" }, // 16 characters
        { "12345678130021A", "ERR" },
        { "1234567 1300210", "ERR" },
        { "-23456781300210", "ERR" },
        { "", "ERR" },
    };
    for (const auto& [digits, expected] : cases)
        EXPECT_EQ(checks.CalculateBetaalkenmerk(digits), expected) << digits;
}

TEST(TaxReferences, PaymentReferenceValidity)
{
    // This check takes the reference as it is: full stops and blanks make it invalid here,
    // although decoding accepts them.
    const std::pair<const char*, bool> cases[] = {
        { "2123456781300210", true },
        { "0000000000000123", true },
        { "9000000000031799", true },
        { "3123456781300210", false }, // first digit changed
        { "2123456781300211", false }, // last digit changed
        { "2123 456781300210", false }, // a blank
        { "2123.4567.8130.0210", false },
        { "212345678130021", false }, // 15 digits
        { "21234567813002100", false }, // 17 digits
        { "212345678130021A", false },
        { "", false },
    };
    for (const auto& [reference, valid] : cases) {
        BelastingdienstCHECKS checks;
        checks.sBELDbetaalkenmerk = reference;
        EXPECT_EQ(checks.bCHECKbetaalkenmerkGELDIG(), valid) << reference;
    }
}

TEST(TaxReferences, FiscalNumberControlDigit)
{
    // The expected values fit weights that start at 2 for the last digit and rise to the left,
    // with the remainder of the sum by 11 as control digit. For 12345678 the sum is 156, and 156 -
    // 154 = 2. For 10000006 it is 9 + 12 = 21, remainder 10, which is no single digit, so the
    // answer is -1. No digits give a sum of 0.
    const std::pair<const char*, int> cases[] = {
        { "12345678", 2 },
        { "11111111", 0 },
        { "10000000", 9 },
        { "10000006", -1 },
        { "17123456", -1 },
        { "", 0 },
    };
    for (const auto& [digits, expected] : cases)
        EXPECT_EQ(BelastingdienstCHECKS::CalculateControlDigit(digits), expected) << digits;
}

// One reference and the fields expected after decoding it; cleaned is the reference as the decoder
// writes it back, without full stops and blanks.
struct PaymentCase {
    const char* reference;
    const char* cleaned;
    const char* letter;
    const char* name;
    const char* bsn;
    const char* belNR;
    const char* year;
    const char* periodType;
    const char* period;
    const char* periodName;
    const char* assessment;
    const char* sequence;
    bool error;
};

TEST(TaxReferences, DecodesPaymentReferencesByKind)
{
    // In 2123456781300210 the first digit is the check digit and 12345678 gets control digit 2,
    // which makes 123456782. The next 1 means turnover tax, 3 the year, 00 goes after the letter
    // and 210 is the period. One year digit does not tell the decade, so both are shown, 2023
    // (2013); without a digit just 202 (201) is left. In the short reference 2123 the digits 123
    // give 3*2 + 2*3 + 1*4 = 16, remainder 5, so 1235.
    const PaymentCase cases[] = {
        // Turnover tax, quarter 1 of 2023; written with full stops or blanks.
        { "2123456781300210", "2123456781300210", "B", "Omzetbelasting", "123456782", "123456782B00", "2023 (2013)",
            "K", "01", "Kwartaal", "", "", false },
        { "2123.4567.8130.0210", "2123456781300210", "B", "Omzetbelasting", "123456782", "123456782B00", "2023 (2013)",
            "K", "01", "Kwartaal", "", "", false },
        { "2123 4567 8130 0210", "2123456781300210", "B", "Omzetbelasting", "123456782", "123456782B00", "2023 (2013)",
            "K", "01", "Kwartaal", "", "", false },
        // Income tax: status from character 16, no period.
        { "3123456787020003", "3123456787020003", "H", "Inkomstenbelasting", "123456782", "123456782H3", "2022 (2012)",
            "", "00", "voorlopige", "123456782H2003", "3", false },
        { "1123456787020005", "1123456787020005", "H", "Inkomstenbelasting", "123456782", "123456782H5", "2022 (2012)",
            "", "00", "voorlopige", "123456782H2005", "5", false },
        { "9123456787020000", "9123456787020000", "H", "Inkomstenbelasting", "123456782", "123456782H0", "2022 (2012)",
            "", "00", "definitieve", "123456782H2000", "0", false },
        { "8123456787020006", "8123456787020006", "H", "Inkomstenbelasting", "123456782", "123456782H6", "2022 (2012)",
            "", "00", "definitieve", "123456782H2006", "6", false },
        { "312345678702000", "312345678702000", "H", "Inkomstenbelasting", "123456782", "123456782H", "2022 (2012)", "",
            "00", "definitieve", "123456782H2000", "", false },
        // Corporation tax: masked fiscal number, year from character 8.
        { "2123456788040001", "2123456788040001", "V", "Vennootschapsbelasting", "**123456*", "**123456*V1",
            "2027 (2017)", "Y", "01", "Jaar", "**123456*V704000", "", false },
        { "6123456789040001", "6123456789040001", "V", "Vennootschapsbelasting", "**123456*", "**123456*V1",
            "2027 (2017)", "Y", "01", "Jaar", "**123456*V704000", "", false },
        // Motor vehicle and dividend taxes: no year digit and no period.
        { "0123456782055000", "0123456782055000", "M", "Motorrijtuigenbelasting", "123456782", "123456782M55",
            "202 (201)", "", "00", "", "", "", false },
        { "8123456784055000", "8123456784055000", "E", "????????Dividendbelasting", "123456782", "123456782E55",
            "202 (201)", "", "00", "", "", "", false },
        // Fiscal number digits that no check digit completes.
        { "6100000061300210", "6100000061300210", "B", "Omzetbelasting", "10000006", "10000006B00", "2023 (2013)", "K",
            "01", "Kwartaal", "", "", true },
        // Kind character not a digit: letter and name stay as they were.
        { "212345678X300210", "212345678X300210", "", "", "123456782", "12345678200", "202 (201)", "", "00", "", "", "",
            false },
        // Too short: missing positions read as empty.
        { "2123", "2123", "", "", "1235", "1235", "202 (201)", "", "00", "", "", "", false },
    };
    for (const PaymentCase& c : cases) {
        SCOPED_TRACE(c.reference);
        // A fresh object for each case, because fields that a decode leaves alone would otherwise
        // show the case before.
        BelastingdienstCHECKS checks;
        checks.sBELDbetaalkenmerk = c.reference;
        checks.BELASTINGvanBetaalkenmerk();
        EXPECT_EQ(checks.sBELDbetaalkenmerk, c.cleaned);
        EXPECT_EQ(checks.sBELDsoortBEL, c.letter);
        EXPECT_EQ(checks.sBELDsoortBELnaam, c.name);
        EXPECT_EQ(checks.sBELDbsn, c.bsn);
        EXPECT_EQ(checks.sBELDbelNR, c.belNR);
        EXPECT_EQ(checks.sBELDbelJaar, c.year);
        EXPECT_EQ(checks.sBELDperiodeType, c.periodType);
        EXPECT_EQ(checks.sBELDperiode, c.period);
        EXPECT_EQ(checks.sBELDperiodeNaam, c.periodName);
        EXPECT_EQ(checks.sBELDaanslagnummer, c.assessment);
        EXPECT_EQ(checks.sBELDvolgnr, c.sequence);
        EXPECT_EQ(checks.bBELDerror, c.error);
    }
}

TEST(TaxReferences, PeriodCodes)
{
    struct PeriodCase {
        const char* code;
        const char* type;
        const char* number;
        const char* name;
    };
    // The first two digits of the code decide. 01 and 12 are months. Quarters start at 21 and go
    // up by three: 24 is quarter 2, 30 is quarter 4. 40 and 49 both mean the whole year. For weeks
    // 70 is taken off, so 75 is week 05 and 81 is week 11. The codes 500, 600 and 900, and no code
    // at all, give no type and period 00, and the name keeps its old text.
    const PeriodCase cases[] = {
        { "120", "M", "12", "Maand" },
        { "010", "M", "01", "Maand" },
        { "210", "K", "01", "Kwartaal" },
        { "240", "K", "02", "Kwartaal" },
        { "270", "K", "03", "Kwartaal" },
        { "300", "K", "04", "Kwartaal" },
        { "400", "Y", "01", "Jaar" },
        { "499", "Y", "01", "Jaar" },
        { "750", "W", "05", "Week" },
        { "810", "W", "11", "Week" },
        { "500", "", "00", "(vorige)" },
        { "600", "", "00", "(vorige)" },
        { "900", "", "00", "(vorige)" },
        { "", "", "00", "(vorige)" },
    };
    for (const PeriodCase& c : cases) {
        SCOPED_TRACE(c.code);
        BelastingdienstCHECKS checks;
        checks.sBELDperiodeNaam = "(vorige)";
        // After the letter B come the year digit 3 and the number 01; the code under test takes
        // the last three places.
        checks.sBELDaanslagnummer = std::string("123456782B301") + c.code;
        checks.BELASTINGvanAanslagnummer();
        EXPECT_EQ(checks.sBELDperiodeType, c.type);
        EXPECT_EQ(checks.sBELDperiode, c.number);
        EXPECT_EQ(checks.sBELDperiodeNaam, c.name);
    }
}

TEST(TaxReferences, DecodesAssessmentNumbers)
{
    struct AssessmentCase {
        const char* number;
        const char* cleaned;
        const char* letter;
        const char* name;
        const char* belNR;
    };
    // Full stops are removed, but the case of the letter stays in the cleaned number. A known
    // letter is raised to a capital in the other fields, so b gives B and w gives W; the unknown c
    // stays as written and leaves the name alone. In 301120 the 3 is the year, 01 follows the
    // letter in the short number and 120 is month 12. The name for H is longer here than when a
    // payment reference is decoded.
    const AssessmentCase cases[] = {
        { "123456782B301120", "123456782B301120", "B", "Omzetbelasting", "123456782B01" },
        { "123.456.782.B.30.1120", "123456782B301120", "B", "Omzetbelasting", "123456782B01" },
        { "123456782b301120", "123456782b301120", "B", "Omzetbelasting", "123456782B01" },
        { "123456782H301120", "123456782H301120", "H", "Inkomstenbelasting / premie volksverzekering", "123456782H01" },
        { "123456782w301120", "123456782w301120", "W", "Zorgverzekeringswet (ZVW)", "123456782W01" },
        { "123456782c301120", "123456782c301120", "c", "(vorige)", "123456782c01" },
    };
    for (const AssessmentCase& c : cases) {
        SCOPED_TRACE(c.number);
        BelastingdienstCHECKS checks;
        checks.sBELDsoortBELnaam = "(vorige)";
        checks.sBELDvolgnr = "(vorige)";
        checks.sBELDaanslagnummer = c.number;
        checks.BELASTINGvanAanslagnummer();
        EXPECT_EQ(checks.sBELDaanslagnummer, c.cleaned);
        EXPECT_EQ(checks.sBELDsoortBEL, c.letter);
        EXPECT_EQ(checks.sBELDsoortBELnaam, c.name);
        EXPECT_EQ(checks.sBELDbsn, "123456782");
        EXPECT_EQ(checks.sBELDbelNR, c.belNR);
        EXPECT_EQ(checks.sBELDbelJaar, "2023 (2013)");
        EXPECT_EQ(checks.sBELDperiodeType, "M");
        EXPECT_EQ(checks.sBELDperiode, "12");
        // An assessment number with a period sets no sequence number, so the old text remains.
        EXPECT_EQ(checks.sBELDvolgnr, "(vorige)");
    }
}

TEST(TaxReferences, FindsNumbersInText)
{
    struct SearchCase {
        const char* text;
        bool payment;
        bool assessment;
        const char* found;
    };
    // A payment reference goes before an assessment number when the text has both. Full stops are
    // taken out of the result, blanks and tabs stay in. Sixteen digits in a row are also found
    // inside a longer run, but groups with blanks must stand on their own, one blank apart. After
    // the letter six digits are taken, or else two, so 3011 gives 30 and a single 3 gives no
    // match. Up to two leading zeros that were lost are put back to make nine digits.
    const SearchCase cases[] = {
        { "Betaling 2123456781300210 btw", true, false, "2123456781300210" },
        { "kenmerk 2123.4567.8130.0210", true, false, "2123456781300210" },
        { "kenmerk 2123 4567 8130 0210.", true, false, "2123 4567 8130 0210" },
        { "2123\t4567\t8130\t0210", true, false, "2123\t4567\t8130\t0210" },
        { "x21234567813002109", true, false, "2123456781300210" }, // seventeen digits: the first sixteen
        { "ref 2123456781300210 en 123456782B301120", true, false, "2123456781300210" },
        { "aanslag 123456782B301120", false, true, "123456782B301120" },
        { "aanslag 123456782B30", false, true, "123456782B30" },
        { "aanslag 123456782B3011", false, true, "123456782B30" }, // four digits after the letter
        { "aanslag 123456782B3011203", false, true, "123456782B301120" },
        { "aanslag 123456782v30", false, true, "123456782v30" },
        { "aanslag 23456782H301120", false, true, "023456782H301120" }, // one leading zero lost
        { "aanslag 3456782H30", false, true, "003456782H30" }, // two lost
        { "aanslag 0123456782B30", false, true, "123456782B30" }, // ten digits: the last nine
        { "aanslag 123456782B3", false, false, "" },
        { "a2123 4567 8130 0210", false, false, "" }, // not standing as a word
        { "2123 4567 8130 02101", false, false, "" },
        { "2123  4567 8130 0210", false, false, "" },
        { "geen nummer", false, false, "" },
        { "", false, false, "" },
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.text);
        BelastingdienstCHECKS checks;
        // Both flags start as true, so the search itself has to reset them when it finds nothing.
        checks.bFoundBetaalkenmerk = true;
        checks.bFoundAanslagnummer = true;
        checks.sBELDbetaalkenmerk = "(vorige)";
        checks.sBELDaanslagnummer = "(vorige)";
        checks.ZoekBelastingNummerInSTRING(c.text);
        EXPECT_EQ(checks.bFoundBetaalkenmerk, c.payment);
        EXPECT_EQ(checks.bFoundAanslagnummer, c.assessment);
        // A number that is not found leaves its field as it was, so the flag, not the field, tells
        // whether there is a result.
        EXPECT_EQ(checks.sBELDbetaalkenmerk, c.payment ? c.found : "(vorige)");
        EXPECT_EQ(checks.sBELDaanslagnummer, c.assessment ? c.found : "(vorige)");
    }
}

TEST(TaxReferences, DetailsForTheResultWindowCommand)
{
    // The parts are separated by bars. In 301210 the 3 is the year and 210 is quarter 1. The
    // corporation tax number below has no period and gets a status and a sequence number instead,
    // both empty here.
    EXPECT_EQ(belastingnummerDetails("Aanslag 123456782B301210"),
        "Omzetbelasting|Fiscaalnummer : 123456782|jaar : 2023 (2013)|Aanslagnummer: 123456782B301210"
        "|Periode: 01 K (Kwartaal)");
    EXPECT_EQ(belastingnummerDetails("VPB 123456782V30"),
        "Vennootschapsbelasting|Fiscaalnummer : 123456782|jaar : 2023 (2013)|Aanslagnummer: 123456782V30"
        "|Status: |Volgnummer :");
    // A payment reference alone gives no details, the same answer as a text without a number.
    EXPECT_EQ(belastingnummerDetails("kenmerk 2123456781300210"), std::nullopt);
    EXPECT_EQ(belastingnummerDetails("geen nummer"), std::nullopt);
}

} // namespace
} // namespace tallyrin
