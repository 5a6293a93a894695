// What an XAF file announces of its lines against what was read from it,
// reported after the import.

#include "support/financial_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tallyrin::testing {
namespace {

std::string reportText(const FinancialImport& import)
{
    std::string text;
    for (const std::string& row : import.report())
        text += row + "\n";
    return text;
}

TEST(AnnouncedTotals, AFileReadShortSaysSoAfterTheImport)
{
    const std::string file = fixtureText("xaf/awkward_e1_2023.xaf");
    const std::size_t open = file.find("\t\t<transactions>");
    const std::size_t close = file.find("</transactions>") + std::string("</transactions>\n").size();
    ASSERT_NE(open, std::string::npos);
    std::string block = file.substr(open, close - open);
    block = replaced(block, "<transactions>",
        "<transactions>\n<linesCount>20000</linesCount><totalDebit>5000.00</totalDebit><totalCredit>5000.00"
        "</totalCredit>");
    // The transactions after "company", as one package writes them.
    std::string outside = file.substr(0, open) + file.substr(close);
    outside = replaced(outside, "\t</company>\n", "\t</company>\n" + block);

    FinancialImport import;
    const Status read = import.read({ import.writeInput("buiten.xaf", outside) }, "30");
    ASSERT_TRUE(read.ok()) << read.error().message;
    // Only the opening balance is read.
    EXPECT_EQ(import.rows("SELECT COUNT(*) FROM Transactieregels WHERE jrnID <> 'BEGINBALANS' AND jrnID <> '*BB*'"),
        (std::vector<std::string> { "0" }));
    const std::string report = reportText(import);
    EXPECT_NE(
        report.find("Het bestand kondigt in transactions andere regels aan dan er zijn ingelezen:"), std::string::npos)
        << report;
    EXPECT_NE(report.find("  Regels (linesCount) : aangekondigd 20000, ingelezen 0"), std::string::npos) << report;
    EXPECT_NE(report.find("staat transactions buiten company?"), std::string::npos) << report;
    EXPECT_NE(report.find("buiten.xaf"), std::string::npos) << report;
    // The balance 0.00 was announced and read: no difference there.
    EXPECT_EQ(report.find("Saldo (totalDebit"), std::string::npos) << report;
}

TEST(AnnouncedTotals, EachDifferenceOfCountAndBalanceIsReported)
{
    struct Case {
        const char* what;
        std::string from, to; // a change of the file
        std::vector<std::string> opening; // report rows of the opening balance; none: no block
    };
    // signed_amounts.xaf announces its opening balance right, negative amounts
    // on both sides included (970 - 670 is the lines' 300). Its transactions
    // announce 121.00005 - 21.00 where the lines give 40.00005: the reader
    // stores -100 D and -40 C on their other sides, so the stored sides show.
    const std::string transactions = "  Saldo (totalDebit - totalCredit) : aangekondigd 100.00 (121.00 - 21.00), "
                                     "ingelezen 40.00 (161.00 - 121.00)";
    const std::string opening = "Het bestand kondigt in openingBalance andere regels aan dan er zijn ingelezen:";
    const std::vector<Case> cases {
        { "as written", "", "", {} },
        { "a count too high", "<linesCount>4</linesCount>", "<linesCount>40</linesCount>",
            { opening, "  Regels (linesCount) : aangekondigd 40, ingelezen 4" } },
        { "totals that do not balance as the lines", "<totalCredit>670.00</totalCredit>",
            "<totalCredit>600.00</totalCredit>",
            { opening,
                "  Saldo (totalDebit - totalCredit) : aangekondigd 370.00 (970.00 - 600.00), ingelezen 300.00 "
                "(970.00 - 670.00)" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = fixtureText("xaf/signed_amounts.xaf");
        if (!c.from.empty())
            text = replaced(text, c.from, c.to);
        FinancialImport import;
        ASSERT_TRUE(import.read({ import.writeInput("l.xaf", text) }, "30").ok());
        const std::string report = reportText(import);
        EXPECT_NE(report.find("kondigt in transactions andere regels aan dan er zijn ingelezen:\n" + transactions
                      + "\n\nBestand               : l.xaf\n"),
            std::string::npos)
            << report;
        if (c.opening.empty()) {
            EXPECT_EQ(report.find(opening), std::string::npos) << report;
        }
        for (const std::string& row : c.opening)
            EXPECT_NE(report.find(row + "\n"), std::string::npos) << row << "\n" << report;
    }
}

} // namespace
} // namespace tallyrin::testing
