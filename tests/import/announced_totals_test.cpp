// What an XAF file announces of its lines against what was read from it,
// reported after the import.

#include "saft_fec_generator.h"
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

// Three administrations of a real package's shape read by the XAF 3 reader
// and written as XAF 2.0 by the writer: read back, what its transactions
// announce (numberEntries, totalDebit and totalCredit) is what is read; each
// change of the announcement is reported, and transactions where the reader
// does not look read nothing and say so.
TEST(AnnouncedTotals, Xaf2ReportsWhatItsTransactionsAnnounceAndNothingMore)
{
    FinancialImport source;
    import::XmlImportOptions options;
    options.multipleFiles = true;
    options.partsOfOne = false;
    for (const char* name : { "awkward_e1_2023.xaf", "awkward_e1_2024.xaf", "awkward_e2_2024.xaf" }) {
        const Status read
            = source.read({ source.writeInput(name, fixtureText(std::string("xaf/") + name)) }, "30", options);
        ASSERT_TRUE(read.ok()) << read.error().message;
    }
    FinancialImport written;
    const Status readBack = writeXafAndReadBack(source, "20", written);
    ASSERT_TRUE(readBack.ok()) << readBack.error().message;
    EXPECT_EQ(reportText(written).find("kondigt"), std::string::npos) << reportText(written);
    const std::string file = readFile(source.dir().file("out20.xaf"));
    const std::vector<std::string> lines = written.rows("SELECT COUNT(*) FROM Transactieregels");
    ASSERT_EQ(lines.size(), 1u);
    const std::size_t count = file.find("<numberEntries>") + std::string("<numberEntries>").size();
    ASSERT_EQ(file.substr(count, lines[0].size() + 1), lines[0] + "<") << "numberEntries counts every line";
    const std::size_t credit = file.find("<totalCredit>") + std::string("<totalCredit>").size();
    const std::string totalCredit = file.substr(credit, file.find('<', credit) - credit);

    struct Case {
        const char* what;
        std::string from, to; // a change of the file
        std::vector<std::string> report; // rows of the report's block; none: no block
    };
    const std::string heading = "Het bestand kondigt in transactions andere regels aan dan er zijn ingelezen:";
    const std::vector<Case> cases {
        { "a count too high", "<numberEntries>" + lines[0] + "<",
            "<numberEntries>" + std::to_string(std::stoll(lines[0]) + 20000) + "<",
            { heading,
                "  Regels (numberEntries) : aangekondigd " + std::to_string(std::stoll(lines[0]) + 20000)
                    + ", ingelezen " + lines[0] } },
        { "a credit total 10.00 higher", "<totalCredit>" + totalCredit + "<",
            "<totalCredit>" + std::to_string(std::stoll(totalCredit) + 10) + totalCredit.substr(totalCredit.find('.'))
                + "<",
            { heading, "  Saldo (totalDebit - totalCredit) : aangekondigd " } },
        { "the transactions inside the header", "</header>",
            "<transactions><numberEntries>12</numberEntries><journal><transaction><line><debitAmount>5.00"
            "</debitAmount></line></transaction></journal></transactions></header>",
            { heading, "  Regels (numberEntries) : aangekondigd 12, ingelezen 0",
                "  Geen van de regels is ingelezen: staat transactions niet direct in auditfile?" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(file.find(c.from), std::string::npos);
        FinancialImport import;
        ASSERT_TRUE(import.read({ import.writeInput("x.xaf", replaced(file, c.from, c.to)) }, "20").ok());
        const std::string report = reportText(import);
        for (const std::string& row : c.report)
            EXPECT_NE(report.find(row), std::string::npos) << row << "\n" << report;
    }
}

// A SAF-T file of the generator (several journals, a debit and a credit side
// per transaction, tax information) announces its transactions as
// NumberOfEntries and each side's sum as TotalDebit and TotalCredit: read as
// written it reports nothing, and each change is reported.
TEST(AnnouncedTotals, SaftCountsTransactionsAndSumsEachSide)
{
    FinancialImport generated;
    const std::string path = generated.dir().file("saft.xml");
    auto summary = bench::generateSaftFile({ 10'003, 3 }, path);
    ASSERT_TRUE(summary.ok()) << summary.error().message;
    const std::string file = readFile(path);
    const std::string entries = std::to_string(summary->transactions);
    ASSERT_NE(file.find("<n1:NumberOfEntries>" + entries + "<"), std::string::npos);
    const auto element = [&file](const std::string& name) {
        const std::size_t at = file.find("<n1:" + name + ">") + name.size() + 5;
        return file.substr(at, file.find('<', at) - at);
    };
    const std::string debit = element("TotalDebit");
    const std::string credit = element("TotalCredit");
    EXPECT_EQ(debit, credit);

    struct Case {
        const char* what;
        std::string from, to;
        std::vector<std::string> report; // rows of the report; none: no report at all
    };
    const std::string heading = "Het bestand kondigt in GeneralLedgerEntries andere regels aan dan er zijn ingelezen:";
    const std::vector<Case> cases {
        { "as written", "", "", {} },
        { "the lines counted as entries", "<n1:NumberOfEntries>" + entries + "<", "<n1:NumberOfEntries>10003<",
            { heading, "  Boekingen (NumberOfEntries) : aangekondigd 10003, ingelezen " + entries + "\n" } },
        { "a credit total that is not the lines'", "<n1:TotalCredit>" + credit + "<",
            "<n1:TotalCredit>1" + credit + "<",
            { heading, "  Credit (TotalCredit) : aangekondigd 1" + credit + ", ingelezen " + credit + "\n" } },
        { "the entries inside the master files", "</n1:MasterFiles>\n<n1:GeneralLedgerEntries>",
            "<n1:GeneralLedgerEntries>",
            { heading, "  Boekingen (NumberOfEntries) : aangekondigd " + entries + ", ingelezen 0",
                "  Debet (TotalDebit) : aangekondigd " + debit + ", ingelezen 0.00",
                "  Geen van de regels is ingelezen: staat GeneralLedgerEntries niet direct in AuditFile?" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = file;
        if (!c.from.empty()) {
            ASSERT_NE(text.find(c.from), std::string::npos);
            text = replaced(text, c.from, c.to);
        }
        if (std::string_view(c.what) == "the entries inside the master files")
            text = replaced(text, "</n1:GeneralLedgerEntries>", "</n1:GeneralLedgerEntries>\n</n1:MasterFiles>");
        FinancialImport import;
        const Status read = import.read({ import.writeInput("s.xml", text) }, "saft");
        ASSERT_TRUE(read.ok()) << read.error().message;
        const std::string report = reportText(import);
        if (c.report.empty()) {
            EXPECT_EQ(report, "");
        }
        for (const std::string& row : c.report)
            EXPECT_NE(report.find(row), std::string::npos) << row << "\n" << report;
    }
}

} // namespace
} // namespace tallyrin::testing
