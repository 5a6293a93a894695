// The benchmark's XAA generator, read back by the import: every generated line
// arrives with its transaction and VAT detail, the master data is complete and
// the same options give the same bytes.

#include "support/financial_import.h"
#include "xaa_generator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tallyrin;
using tallyrin::testing::FinancialImport;

namespace {

TEST(XaaGenerator, ItsFilesImportComplete)
{
    FinancialImport import("POS");
    const std::string file = import.dir().file("generated.xaa");
    auto generated = bench::generateXaaFile({ 1003, 7 }, file);
    ASSERT_TRUE(generated.ok()) << generated.error().message;
    const bench::XaaGeneratorSummary& summary = generated.value();
    EXPECT_EQ(summary.lines, 1003);
    import::XmlImportOptions options;
    options.chunkSize = 4096;
    const Status read = import.read({ file }, "XAA", options);
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(import.rows("SELECT count(*), count(DISTINCT Trnr), sum(typeof(lineAmntIn) = 'real') "
                          "FROM Kassatransactieregels"),
        (std::vector<std::string> { "1003|" + std::to_string(summary.transactions) + "|1003" }));
    EXPECT_EQ(import.rows("SELECT count(*) FROM BTWdetails"), (std::vector<std::string> { "1003" }));
    // The transaction totals are the sums of their lines.
    EXPECT_EQ(import.rows("SELECT count(*) FROM Kassatransacties t WHERE round(t.transAmntIn, 2) <> "
                          "(SELECT round(sum(l.lineAmntIn), 2) FROM Kassatransactieregels l WHERE l.Trnr = t.nr)"),
        (std::vector<std::string> { "0" }));
    EXPECT_EQ(import.rows("SELECT (SELECT count(*) FROM Relaties), (SELECT count(*) FROM Grootboek)"),
        (std::vector<std::string> { std::to_string(summary.relations) + "|" + std::to_string(summary.accounts) }));

    const std::string again = import.dir().file("again.xaa");
    ASSERT_TRUE(bench::generateXaaFile({ 1003, 7 }, again).ok());
    EXPECT_EQ(tallyrin::testing::readFile(file), tallyrin::testing::readFile(again));
}

} // namespace
