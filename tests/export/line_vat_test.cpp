#include "core/job_context.h"
#include "database/conversion_engine.h"
#include "export/xaf3_writer.h"
#include "export/xaf4_writer.h"
#include "support/financial_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tallyrin;
using tallyrin::testing::FinancialImport;

namespace {

TEST(LineVatTest, EveryVatBlockOfALineIsWrittenWhereTheFormatHoldsSeveral)
{
    // A webshop invoice line with 21.00 high-rate and 4.50 low-rate VAT.
    FinancialImport source;
    const Status read = source.read({ std::string(TALLYRIN_FIXTURES_DIR) + "/conversion/xaf32.xaf" }, "30");
    ASSERT_TRUE(read.ok()) << read.error().message;
    const std::string details = "SELECT jrnID, Trnr, nr, vatID, printf('%.2f', vatPerc), printf('%.2f', vatAmnt), "
                                "vatAmntTp "
                                "FROM BTWdetails ORDER BY jrnID, Trnr, nr, vatID";
    ASSERT_EQ(source.rows(details), (std::vector<std::string> { "V|V1|2|H|21.00|21.00|C", "V|V1|2|L|9.00|4.50|C" }));

    const struct {
        const char* code;
        const char* readAs;
    } formats[] = { { "31", "30" }, { "32", "30" }, { "40", "40" } };
    for (const auto& format : formats) {
        SCOPED_TRACE(format.code);
        ROZazude engine;
        engine.fDatabase = source.database();
        engine.fAuditfileOUT = source.dir().path() / (std::string("out") + format.code + ".xaf");
        JobContext job;
        const Status written = std::string(format.code) == "40" ? exports::WriteXAF4(engine, job)
                                                                : exports::WriteXAF3(engine, format.code, job);
        ASSERT_TRUE(written.ok()) << written.error().message;
        FinancialImport again;
        const Status readBack = again.read({ engine.fAuditfileOUT.string() }, format.readAs);
        ASSERT_TRUE(readBack.ok()) << readBack.error().message;
        EXPECT_EQ(again.rows(details), source.rows(details));
    }
}

} // namespace
