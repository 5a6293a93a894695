// Values that do not fit their column are reported by every XML reader: the
// cash-register, trip and payroll files hold a number "36x12,16" and dates of
// 30 February (also as "20240230") in each of their number and date fields.

#include "import/value_checks.h"
#include "support/financial_import.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <utility>

using namespace tallyrin;
using tallyrin::testing::FinancialImport;

namespace {

// The lines of the file holding one of the bad values, with their element.
std::set<std::pair<std::int64_t, std::string>> badLines(const std::string& text)
{
    std::set<std::pair<std::int64_t, std::string>> lines;
    std::istringstream in(text);
    std::string line;
    for (std::int64_t n = 1; std::getline(in, line); ++n) {
        if (line.find("36x12,16") == std::string::npos && line.find("2024-02-30") == std::string::npos
            && line.find(">20240230<") == std::string::npos)
            continue;
        const std::size_t open = line.find('<');
        const std::size_t close = line.find('>', open);
        lines.insert({ n, line.substr(open + 1, close - open - 1) });
    }
    return lines;
}

TEST(ValueWarnings, EveryNumberAndDateFieldOfEveryFamily)
{
    struct Case {
        const char* family;
        const char* typeCode;
        const char* fixture;
    };
    const Case cases[] = {
        { "POS", "XAA", "values/xaa_badval.xaa" },
        { "RIT", "XAR", "values/xar_badval.xar" },
        { "SAL", "XAS", "values/xas_badval.xas" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        FinancialImport import(c.family);
        const std::string text = tallyrin::testing::fixtureText(c.fixture);
        const std::string file = import.writeInput("invoer", text);
        const Status read = import.read({ file }, c.typeCode);
        ASSERT_TRUE(read.ok()) << read.error().message;
        std::set<std::pair<std::int64_t, std::string>> warned;
        for (const auto& f : import.warnings().files()) {
            for (const Error& w : f.kept) {
                warned.insert({ w.line, w.field });
                EXPECT_TRUE(w.excerpt == "36x12,16" || w.excerpt.starts_with("2024-02-30") || w.excerpt == "20240230")
                    << w.excerpt;
            }
        }
        const auto expected = badLines(text);
        ASSERT_GE(expected.size(), 3u);
        EXPECT_EQ(warned, expected);
    }
}

TEST(ValueWarnings, DateTimesAndCompactDates)
{
    struct Case {
        const char* text;
        bool dateTime;
        bool compact;
    };
    const Case cases[] = {
        { "2024-02-29T23:59:59", true, false },
        { "2024-02-29T08:00:00.250+01:00", true, false },
        { "2024-02-29T08:00:00Z", true, false },
        { "2024-02-29", true, false },
        { "2024-02-30T08:00:00", false, false },
        { "2024-02-29T24:00:00", false, false },
        { "2024-02-29T08:00", false, false },
        { "2024-02-29T08:00:00.", false, false },
        { "20240229", false, true },
        { "20240230", false, false },
        { "2024022", false, false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(import::isIsoDateTime(c.text), c.dateTime) << c.text;
        EXPECT_EQ(import::isCompactDate(c.text), c.compact) << c.text;
    }
}

} // namespace

namespace {

// An amount written with a decimal comma, thousands separators or an exponent
// is stored as the number the manual import reads in it; one that is no number
// even so is stored as written and listed.
TEST(ValueWarnings, AmountsInAnotherFormAreReadAsTheManualImportReadsThem)
{
    const struct {
        const char* amount;
        const char* stored; // quote(amnt)
        std::int64_t listed;
    } cases[] = {
        { "1,50", "1.5", 0 },
        { "1.234,56", "1234.56", 0 },
        { " 1,234.56 ", "1234.56", 0 },
        { "1.000.000,5", "1000000.5", 0 },
        { "1.5E2", "150.0", 0 },
        { "12abc", "'12abc'", 1 },
        { "1,2,3.4.5", "'1,2,3.4.5'", 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        FinancialImport import;
        const std::string file = import.writeInput("bedrag.xaf",
            std::string("<?xml version=\"1.0\"?>\n<auditfile xmlns=\"http://www.auditfiles.nl/XAF/3.2\"><header>"
                        "<fiscalYear>2023</fiscalYear></header><company><companyIdent>C</companyIdent><transactions>"
                        "<journal><jrnID>M</jrnID><transaction><nr>1</nr><trLine><nr>1</nr><accID>8000</accID><amnt>")
                + c.amount
                + "</amnt><amntTp>D</amntTp></trLine></transaction></journal></transactions></company>"
                  "</auditfile>");
        const Status read = import.read({ file }, "30");
        ASSERT_TRUE(read.ok()) << read.error().message;
        EXPECT_EQ(import.rows("SELECT quote(amnt) FROM Transactieregels"), (std::vector<std::string> { c.stored }));
        EXPECT_EQ(import.warnings().count(), c.listed);
    }
}

} // namespace
