// The benchmark's SAF-T and FEC generators, read back by the import: every
// generated line arrives, the lines balance, the master data is complete and
// the same options give the same bytes.

#include "saft_fec_generator.h"
#include "support/financial_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tallyrin;
using tallyrin::testing::FinancialImport;

namespace {

struct GeneratorCase {
    const char* typeCode;
    Result<bench::SaftFecGeneratorSummary> (*generate)(const bench::SaftFecGeneratorOptions&, const std::string&);
};

class SaftFecGenerator : public ::testing::TestWithParam<GeneratorCase> { };

TEST_P(SaftFecGenerator, ItsFilesImportCompleteAndBalanced)
{
    FinancialImport import;
    const std::string file = import.dir().file("generated.xml");
    auto generated = GetParam().generate({ 1003, 7 }, file);
    ASSERT_TRUE(generated.ok()) << generated.error().message;
    const bench::SaftFecGeneratorSummary& summary = generated.value();
    EXPECT_EQ(summary.lines, 1003);
    import::XmlImportOptions options;
    options.chunkSize = 4096;
    const Status read = import.read({ file }, GetParam().typeCode, options);
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(import.job().current.load(), 1003);
    EXPECT_TRUE(import.report().empty()) << import.report().front();
    EXPECT_EQ(import.rows("SELECT count(*), count(DISTINCT Trnr), sum(typeof(amnt) = 'real'), "
                          "round(sum(CASE amntTp WHEN 'D' THEN amnt ELSE -amnt END), 2) FROM Transactieregels"),
        (std::vector<std::string> { "1003|" + std::to_string(summary.transactions) + "|1003|0.0" }));
    EXPECT_EQ(
        import.rows("SELECT count(*) FROM Dagboek"), (std::vector<std::string> { std::to_string(summary.journals) }));
    // No line names an account or relation that the file does not hold.
    EXPECT_EQ(import.rows("SELECT count(*) FROM Grootboek WHERE accDesc LIKE '%MISSING%'"),
        (std::vector<std::string> { "0" }));

    const std::string again = import.dir().file("again.xml");
    ASSERT_TRUE(GetParam().generate({ 1003, 7 }, again).ok());
    EXPECT_EQ(tallyrin::testing::readFile(file), tallyrin::testing::readFile(again));
}

INSTANTIATE_TEST_SUITE_P(Formats, SaftFecGenerator,
    ::testing::Values(
        GeneratorCase { "saft", bench::generateSaftFile }, GeneratorCase { "fecxml", bench::generateFecXmlFile }),
    [](const ::testing::TestParamInfo<GeneratorCase>& info) { return std::string(info.param.typeCode); });

} // namespace
