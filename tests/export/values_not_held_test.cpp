// What the writers write where the source holds no value: a line without an
// amount gets no number where the format allows an empty field, and 0 named
// in the report where it asks for one; never a sign or a text in a numeric
// column. The XAF 2.0 sample is read through its reader and then written.

#include "core/job_context.h"
#include "database/conversion_engine.h"
#include "export/csv_writer.h"
#include "export/fec_flat_writer.h"
#include "export/flat_writer.h"
#include "export/gdpdu_export.h"
#include "export/ods_export.h"
#include "export/xlsx_export.h"
#include "support/financial_import.h"
#include "support/office_convert.h"
#include "support/run_command.h"
#include "support/writer_fixture.h"
#include "support/xaf_targets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace tallyrin;
using namespace tallyrin::testing;

namespace {

using Fields = std::vector<std::string>;

Fields splitOn(const std::string& line, char separator)
{
    Fields out(1);
    for (const char c : line) {
        if (c == separator)
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

// The CSV line's fields without their quotes (no field of the sample holds one).
Fields csvFields(const std::string& line)
{
    Fields fields = splitOn(line, ',');
    Fields out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        std::string field = fields[i];
        // A quoted field with a comma inside it is joined again.
        while (field.size() >= 1 && field.front() == '"' && (field.size() == 1 || field.back() != '"')
            && i + 1 < fields.size())
            field += "," + fields[++i];
        if (field.size() >= 2 && field.front() == '"')
            field = field.substr(1, field.size() - 2);
        out.push_back(field);
    }
    return out;
}

class LinesWithoutAmount : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_source = importedFixture("xaf/xaf20_sample.xaf", "20");
        ASSERT_TRUE(m_source);
        const auto order = m_source->rows("SELECT amnt IS NULL FROM Transactieregels ORDER BY rowid");
        const auto at = std::find(order.begin(), order.end(), "1");
        ASSERT_NE(at, order.end());
        // One line of the sample has none, and it is the only one.
        ASSERT_EQ(std::count(order.begin(), order.end(), "1"), 1);
        m_line = static_cast<std::size_t>(at - order.begin());
        m_engine.fDatabase = m_source->database();
    }

    // Writes with `write` to `name` beside the source; the report's rows.
    template <typename Write> std::vector<std::string> written(const std::string& name, Write write)
    {
        m_engine.fAuditfileOUT = m_source->dir().path() / name;
        m_engine.errorRows.clear();
        JobContext job;
        const Status status = write(m_engine, job);
        EXPECT_TRUE(status.ok()) << status.error().message;
        return m_engine.errorRows;
    }

    static std::size_t reports(const std::vector<std::string>& report, const std::vector<std::string>& parts)
    {
        return static_cast<std::size_t>(std::count_if(report.begin(), report.end(), [&](const std::string& row) {
            return std::all_of(
                parts.begin(), parts.end(), [&](const std::string& p) { return row.find(p) != std::string::npos; });
        }));
    }

    // The fields of the spreadsheet's row of the line, by header name.
    void expectEmptyAmountCells(const std::filesystem::path& file)
    {
        if (officeProgram().empty())
            GTEST_SKIP() << "no office suite";
        auto sheet = officeCsv(file, m_source->dir().path());
        ASSERT_TRUE(sheet.has_value());
        ASSERT_GT(sheet->size(), m_line + 1);
        const Fields& header = sheet->front();
        const Fields& row = (*sheet)[m_line + 1];
        for (const char* name : { "Debet", "Credit", "Saldo" }) {
            const auto column = std::find(header.begin(), header.end(), name);
            ASSERT_NE(column, header.end()) << name;
            const auto index = static_cast<std::size_t>(column - header.begin());
            EXPECT_EQ(index < row.size() ? row[index] : std::string(), "") << name;
        }
    }

    std::unique_ptr<FinancialImport> m_source;
    std::size_t m_line = 0; // the line without an amount, in stored order
    ROZazude m_engine;
};

TEST_F(LinesWithoutAmount, CsvAndGdpduWriteEmptyFieldsAndNoSign)
{
    written("regels.csv", [](ROZazude& e, JobContext& j) { return exports::WriteCSV(e, {}, j); });
    const std::vector<std::string> csv = crlfLines(readFile(m_engine.fAuditfileOUT.string()));
    ASSERT_GT(csv.size(), m_line + 1);
    const Fields fields = csvFields(csv[m_line + 1]);
    ASSERT_GT(fields.size(), 24u) << csv[m_line + 1];
    EXPECT_EQ(Fields(fields.begin() + 22, fields.begin() + 25), (Fields { "", "", "" })) << csv[m_line + 1];

    written("gdpdu.zip", [](ROZazude& e, JobContext& j) { return exports::WriteGDPdU(e, j, {}); });
    const CommandResult table
        = runCommand("unzip -p " + shellQuote(m_engine.fAuditfileOUT.string()) + " transactions.csv");
    ASSERT_EQ(table.exitCode, 0) << table.output;
    const std::vector<std::string> gdpdu = crlfLines(table.output);
    ASSERT_GT(gdpdu.size(), m_line + 1);
    Fields columns = splitOn(gdpdu[m_line + 1], ';');
    ASSERT_GT(columns.size(), 24u) << gdpdu[m_line + 1];
    for (std::string& column : columns)
        column = column.size() >= 2 && column.front() == '"' ? column.substr(1, column.size() - 2) : column;
    EXPECT_EQ(Fields(columns.begin() + 22, columns.begin() + 25), (Fields { "", "", "" })) << gdpdu[m_line + 1];
}

TEST_F(LinesWithoutAmount, SpreadsheetsLeaveTheAmountCellsEmpty)
{
    written("regels.ods", [](ROZazude& e, JobContext& j) { return exports::WriteODS(e, {}, j); });
    expectEmptyAmountCells(m_engine.fAuditfileOUT);
    written("regels.xlsx", [](ROZazude& e, JobContext& j) { return exports::WriteXLSX(e, {}, j, {}); });
    expectEmptyAmountCells(m_engine.fAuditfileOUT);
}

TEST_F(LinesWithoutAmount, FormatsThatAskForANumberWriteZeroAndSaySo)
{
    {
        SCOPED_TRACE("FEC");
        const auto report = written("regels.txt", exports::WriteFECflat);
        const std::vector<std::string> lines = crlfLines(readFile(m_engine.fAuditfileOUT.string()));
        ASSERT_GT(lines.size(), m_line + 1);
        const Fields fields = splitOn(lines[m_line + 1], '|');
        ASSERT_EQ(fields.size(), 18u) << lines[m_line + 1];
        EXPECT_EQ(fields[11], "0,00");
        EXPECT_EQ(fields[16], ""); // Montantdevise: the line has no currency amount either
        EXPECT_EQ(reports(report, { "Transactieregels / 1 regels / amnt", "FEC vraagt een bedrag", "0,00" }), 1u);
    }
    {
        SCOPED_TRACE("flat");
        const auto report = written("regels.adf", exports::WriteADF);
        const std::vector<std::string> lines = crlfLines(readFile(m_engine.fAuditfileOUT.string()));
        ASSERT_GT(lines.size(), m_line + 1);
        const std::string& line = lines[m_line + 1];
        ASSERT_GE(line.size(), 317u);
        EXPECT_EQ(line.substr(285, 32), "0,00            0,00            ");
        EXPECT_EQ(reports(report, { "Transactieregels / 1 regels / amnt", "vraagt een bedrag", "0,00" }), 1u);
    }
    {
        SCOPED_TRACE("XAF 2.0"); // XAF 3.x and 4.0 in the shapes test of their targets
        const XafWritten out = writeXafTarget(*m_source, xafTarget("20"), "amount");
        EXPECT_EQ(out.verdict.exitCode, 0) << out.verdict.output;
        EXPECT_EQ(out.reports({ "Transactieregels / 1 regels / amnt", "XAF 2.0 vraagt een bedrag", "0.00" }), 1u)
            << out.reportText();
    }
}

} // namespace
