// Lines with negative amounts on both sides, read from an auditfile, through
// every output and analysis that signs an amount: each must give the signed
// total of the file.

#include "analysis/analysis_engine.h"
#include "analysis/risk_classification.h"
#include "app/planning_sheet.h"
#include "core/amount_rule.h"
#include "core/job_context.h"
#include "core/utilities.h"
#include "database/conversion_engine.h"
#include "export/csv_writer.h"
#include "export/export_run.h"
#include "export/fec_flat_writer.h"
#include "export/flat_writer.h"
#include "export/gdpdu_tables.h"
#include "export/ods_export.h"
#include "export/xlsx_export.h"
#include "import/flat_reader.h"
#include "platform/sheet_reader.h"
#include "platform/sqlite.h"
#include "platform/xlsx_reader.h"
#include "support/financial_import.h"
#include "support/run_command.h"
#include "support/writable_database.h"
#include "views/balance_over_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace tallyrin;
using tallyrin::testing::runCommand;
using tallyrin::testing::shellQuote;
namespace fs = std::filesystem;

namespace {

// The signed lines of tests/fixtures/xaf/signed_amounts.xaf, by account:
// opening balance 1000 D, -150 C, -30 D, 820 C; transactions 121 D, -100 D,
// 21 C, -40 C and 0.00005 D.
const std::map<std::string, double> kSignedPerAccount { { "0100", 1000.0 }, { "0800", 150.0 }, { "0900", -820.0 },
    { "1300", 91.0 }, { "1500", -21.0 }, { "4000", 0.00005 }, { "8000", -60.0 } };
// The opening lines give 1000 + 150 - 30 - 820 = 300 and the transactions 121 - 100 - 21 + 40 +
// 0.00005 = 40.00005. An output that loses the sign of a negative amount, or turns it twice,
// misses this total.
constexpr double kSignedTotal = 340.00005;
// The signed total with every line rounded to cents, as the fixed-width files carry it.
constexpr double kSignedTotalInCents = 340.0;

// Reads both 150.00 and 150,00 by turning the comma into a point. The text must have no thousands
// separators, since 1.000,00 would become 1.000.00.
double numberOf(std::string text)
{
    for (char& c : text)
        if (c == ',')
            c = '.';
    return readNumber(text).value;
}

// Fields of a line separated by `separator`, double quotes enclosing a field.
std::vector<std::string> fieldsOf(const std::string& line, char separator)
{
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (char c : line) {
        // A quote only switches the state and is not kept, so a quoted 0,00005 stays in one piece
        // even where the comma is the separator. A doubled quote inside a field disappears.
        if (c == '"')
            quoted = !quoted;
        else if (c == separator && !quoted)
            fields.emplace_back();
        else if (c != '\r')
            fields.back() += c;
    }
    return fields;
}

// Lines are cut before quotes are looked at, so a field must not contain a line break. Blank lines
// are left out, and a last line without a line feed still counts.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

// The values of one column of a table of lines, the header line left out.
std::vector<std::string> columnOf(const std::string& text, char separator, const std::string& name)
{
    const std::vector<std::string> lines = linesOf(text);
    std::vector<std::string> values;
    if (lines.empty())
        return values;
    const std::vector<std::string> head = fieldsOf(lines[0], separator);
    // The heading must match exactly. A missing column fails through EXPECT and returns an empty
    // list, because ASSERT cannot be used in a function that returns a value.
    const auto at = std::find(head.begin(), head.end(), name);
    EXPECT_NE(at, head.end()) << name;
    if (at == head.end())
        return values;
    const auto index = static_cast<std::size_t>(at - head.begin());
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> fields = fieldsOf(lines[i], separator);
        // A short line adds an empty value instead of none, so that entry i of two columns belongs
        // to the same line. The GDPdU and FEC checks pair amounts with accounts and sides this
        // way.
        values.push_back(index < fields.size() ? fields[index] : std::string());
    }
    return values;
}

double sumOf(const std::vector<std::string>& values)
{
    double sum = 0;
    for (const std::string& v : values)
        sum += numberOf(v);
    return sum;
}

// The cells of each data row of an ODS content document: office:value of a
// number cell, the text of a text cell, empty for an empty cell.
std::vector<std::vector<std::string>> odsRows(const std::string& doc)
{
    std::vector<std::vector<std::string>> rows;
    const std::string rowStart = "<table:table-row table:style-name=\"ro1\">";
    for (std::size_t at = doc.find(rowStart); at != std::string::npos; at = doc.find(rowStart, at + 1)) {
        const std::size_t end = doc.find("</table:table-row>", at);
        const std::string row = doc.substr(at, end - at);
        if (row.find("table:style-name=\"ce2\"") != std::string::npos)
            continue; // the header row
        std::vector<std::string> cells;
        for (std::size_t c = row.find("<table:table-cell"); c != std::string::npos;
             c = row.find("<table:table-cell", c + 1)) {
            const std::string cell = row.substr(c, row.find('>', c) - c);
            // A repeated cell is taken as the filler at the end of the row, so reading stops
            // there.
            if (cell.find("number-columns-repeated") != std::string::npos)
                break;
            const std::size_t value = cell.find("office:value=\"");
            if (value != std::string::npos) {
                // 14 is the length of the attribute name with its equals sign and opening quote.
                // The search does not hit office:value-type, because there a hyphen follows value.
                const std::size_t from = value + 14;
                cells.push_back(cell.substr(from, cell.find('"', from) - from));
            } else if (cell.find("office:value-type=\"string\"") != std::string::npos) {
                const std::size_t p = row.find("<text:p>", c) + 8;
                cells.push_back(row.substr(p, row.find("</text:p>", p) - p));
            } else {
                // An empty cell still takes its place, which keeps the fixed column positions used
                // by the test right.
                cells.emplace_back();
            }
        }
        rows.push_back(std::move(cells));
    }
    return rows;
}

// Reads the fixture auditfile into a database before each test and supplies what the tests share:
// output paths in the import's folder, engines set to that database, and sums over result tables.
// Each output gets its own engine and target, so the exports have only the source database in
// common.
class SignedAmounts : public ::testing::Test {
protected:
    void SetUp() override
    {
        const Status read = m_import.read(
            { m_import.writeInput("signed.xaf", tallyrin::testing::fixtureText("xaf/signed_amounts.xaf")) }, "30");
        // A failed ASSERT in SetUp keeps the test body from running on a database that was not
        // fully read.
        ASSERT_TRUE(read.ok()) << read.error().message;
        m_database = m_import.database();
    }

    fs::path out(const std::string& name) const { return m_import.dir().path() / name; }

    ROZazude engineFor(const fs::path& target) const
    {
        ROZazude engine;
        engine.fDatabase = m_database;
        engine.fAuditfileOUT = target;
        return engine;
    }

    // Sums of a result table's column per value of its key column.
    static std::map<std::string, double> perKey(const Dataset& table, const std::string& key, const std::string& column)
    {
        std::map<std::string, double> sums;
        // The +1 turns the position from SearchCol into the one GetCell takes, which starts at 1.
        // A column that is not found ends at 0 or below and is caught before a cell is read.
        const std::int64_t k = table.SearchCol(key) + 1;
        const std::int64_t c = table.SearchCol(column) + 1;
        EXPECT_GT(k, 0) << key;
        EXPECT_GT(c, 0) << column;
        if (k <= 0 || c <= 0)
            return sums;
        for (std::int64_t r = 1; r <= table.rowcount(); ++r)
            sums[table.GetCell(r, k)] += numberOf(table.GetCell(r, c));
        return sums;
    }

    static double columnSum(const Dataset& table, const std::string& column)
    {
        const std::int64_t c = table.SearchCol(column) + 1;
        EXPECT_GT(c, 0) << column;
        double sum = 0;
        for (std::int64_t r = 1; c > 0 && r <= table.rowcount(); ++r)
            sum += numberOf(table.GetCell(r, c));
        return sum;
    }

    std::shared_ptr<Dataset> analyse(std::int64_t type) const
    {
        ADFanalyse e;
        e.fDatabase = m_database;
        auto result = e.DSanalyse(type);
        EXPECT_TRUE(result.ok()) << type << ": " << result.error().message;

        // An empty table instead of a null pointer lets callers dereference the result at once;
        // the failure has already been recorded.
        return result.ok() ? result->table : std::make_shared<Dataset>();
    }

    tallyrin::testing::FinancialImport m_import;
    fs::path m_database;
};

} // namespace

// The rule in C++ and in SQL give the same value for every side, and a
// negative amount written unsigned keeps its signed value.
TEST(AmountRule, SignedAndUnsignedFormsAgreeWithTheSqlForm)
{
    struct Case {
        double amount;
        const char* side;
        double signedValue;
        double magnitude;
        bool debit;
    };
    // Only D and d count as debit; an empty side, a space before the D or an unknown letter turns
    // the amount as C does. The unsigned form takes its side from the signed value: -150 C becomes
    // 150 debit, -25.5 D becomes 25.5 credit, and zero is not debit.
    const Case cases[] = {
        { 150, "D", 150, 150, true },
        { 150, "d", 150, 150, true },
        { 150, "C", -150, 150, false },
        { 150, "c", -150, 150, false },
        { -150, "C", 150, 150, true },
        { -150, "c", 150, 150, true },
        { -25.5, "D", -25.5, 25.5, false },
        { -25.5, "d", -25.5, 25.5, false },
        { 10, "", -10, 10, false },
        { 10, " D", -10, 10, false },
        { -10, "X", 10, 10, true },
        { 0, "C", 0, 0, false },
        { 0.00005, "D", 0.00005, 0.00005, true },
    };
    auto db = tallyrin::testing::openWritable(":memory:", sqlite::OpenMode::ReadWriteCreate);
    ASSERT_TRUE(db.ok());
    // Numbered parameters let one bound amount serve both branches of the CASE, and the statement
    // is prepared once for all the cases.
    auto statement = db->prepare("SELECT " + core::signedAmountSql("?1", "?2"));
    ASSERT_TRUE(statement.ok());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.amount) + " " + c.side);
        EXPECT_EQ(core::signedAmount(c.amount, c.side), c.signedValue);
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so the
        // reset has to come first.
        statement->reset();
        statement->bind(1, c.amount).bind(2, std::string_view(c.side));
        ASSERT_TRUE(statement->step());
        EXPECT_EQ(statement->real(0), c.signedValue);
        const core::SidedAmount sided = core::unsignedAmount(c.amount, c.side);
        EXPECT_EQ(sided.amount, c.magnitude);
        EXPECT_EQ(sided.debit, c.debit);
        // Putting the side back on the magnitude must return the signed value. For zero this gives
        // -0.0, which compares equal to 0.
        EXPECT_EQ(sided.debit ? sided.amount : -sided.amount, c.signedValue);
    }
    // The outer brackets matter: queries in these tests put SUM directly before the expression and
    // use its brackets as those of the call.
    EXPECT_EQ(core::signedAmountSql("t"), "(CASE WHEN t.amntTp IN ('D','d') THEN t.amnt ELSE -t.amnt END)");
}

TEST_F(SignedAmounts, TheFileKeepsItsNegativeOpeningLines)
{
    // Opening-balance lines keep the sign the file gives them.
    EXPECT_EQ(m_import.rows("SELECT accID, amnt, amntTp FROM Transactieregels WHERE jrnID = '*BB*' AND amnt < 0 "
                            "ORDER BY accID"),
        (std::vector<std::string> { "0800|-150.0|C", "1300|-30.0|D" }));
    // Rounding to five decimals removes binary noise but keeps the 0.00005 line, which must
    // survive the import.
    EXPECT_EQ(m_import.rows("SELECT round(SUM" + core::signedAmountSql() + ", 5) FROM Transactieregels"),
        (std::vector<std::string> { "340.00005" }));
}

TEST_F(SignedAmounts, SpreadsheetsGdpduCsvAndFecCarryTheSignedTotal)
{
    // ODS: Saldo (24), GrootboekNR (11), ProductQT (20) and RelLIMdb (50).
    {
        ROZazude engine = engineFor(out("uit.ods"));
        JobContext job;
        ROZazude::WriteOptions options;
        options.openDocument = true;
        ASSERT_TRUE(exports::WriteODS(engine, options, job).ok());
        const auto rows
            = odsRows(runCommand("unzip -p " + shellQuote(engine.fAuditfileOUT.string()) + " content.xml").output);
        ASSERT_EQ(rows.size(), 9u);
        std::map<std::string, double> perAccount;
        double total = 0;
        for (const auto& row : rows) {
            ASSERT_EQ(row.size(), 53u);
            // Vector positions are one below the column numbers named above: row[10] is column 11
            // and row[23] is column 24.
            perAccount[row[10]] += numberOf(row[23]);
            total += numberOf(row[23]);
            if (row[10] == "4000") {
                EXPECT_EQ(row[19], "0.00"); // 0.00002, not 2
                EXPECT_EQ(row[21], "0.00"); // 0.00005, not 5
            }
            if (row[10] == "1300" && !row[31].empty()) {
                EXPECT_EQ(row[49], "0.00"); // the credit limit 0.00003, not 3
            }
        }
        // The ODS amounts have two decimals, so the 0.00005 line adds nothing to the total. Per
        // account, the tolerance of half a cent covers that same loss on account 4000.
        EXPECT_NEAR(total, kSignedTotalInCents, 1e-9);
        for (const auto& [account, value] : kSignedPerAccount)
            EXPECT_NEAR(perAccount[account], value, 0.005) << "ods " << account;
    }
    // XLSX: the numbers themselves.
    {
        ROZazude engine = engineFor(out("uit.xlsx"));
        JobContext job;
        ASSERT_TRUE(exports::WriteXLSX(engine, {}, job, std::chrono::milliseconds(0)).ok());
        auto sheet = sheet::openXlsxFirstSheet(engine.fAuditfileOUT);
        ASSERT_TRUE(sheet.ok());
        std::map<std::string, double> perAccount;
        double total = 0;
        int lines = 0;
        double quantity = 0, limit = 0;
        // Row 0 is the header. Within a row the account must arrive before the amount, since the
        // sum is filed under it. Columns count from 0, and while the account is at 10 as in the
        // ODS rows, amount, quantity and limit stand one place further: 24, 20 and 50 against 23,
        // 19 and 49.
        Status read = (*sheet)->readRows([&](std::int64_t row, std::span<const sheet::Cell> cells) {
            if (row == 0)
                return Status::success();
            ++lines;
            std::string account;
            for (const sheet::Cell& cell : cells) {
                if (cell.column == 10)
                    account = std::string(cell.text);
                if (cell.column == 24) {
                    perAccount[account] += cell.number;
                    total += cell.number;
                }
                if (cell.column == 20 && account == "4000")
                    quantity = cell.number;
                if (cell.column == 50 && account == "1300")
                    limit = cell.number;
            }
            return Status::success();
        });
        ASSERT_TRUE(read.ok()) << read.error().message;
        EXPECT_EQ(lines, 9);
        // The number cells are not rounded to cents, so the full total applies, with a tolerance
        // far below the 0.00005 line.
        EXPECT_NEAR(total, kSignedTotal, 1e-9);
        for (const auto& [account, value] : kSignedPerAccount)
            EXPECT_NEAR(perAccount[account], value, 1e-9) << "xlsx " << account;
        EXPECT_EQ(quantity, 0.00002);
        EXPECT_EQ(limit, 0.00003);
    }
    // GDPdU: Amnt is the signed amount, in plain decimals.
    {
        ROZazude engine = engineFor(out("gdpdu"));
        fs::create_directories(out("gdpdu"));
        JobContext job;
        exports::ExportRun run(engine, "98", job);
        ASSERT_TRUE(run.openDatabase().ok());
        auto tables = exports::writeGdpduTables(run, out("gdpdu"), std::chrono::milliseconds(0));
        ASSERT_TRUE(tables.ok()) << tables.error().message;
        const std::string text = tallyrin::testing::readFile((out("gdpdu") / "transactions.csv").string());
        const std::vector<std::string> amounts = columnOf(text, ';', "Amnt");
        ASSERT_EQ(amounts.size(), 9u);
        EXPECT_NEAR(sumOf(amounts), kSignedTotal, 1e-9);
        const std::vector<std::string> accounts = columnOf(text, ';', "accID");
        for (std::size_t i = 0; i < amounts.size(); ++i) {
            // A minus put before an already negative amount would give --150,0, and scientific
            // notation would turn 0.00005 into 5e-05. Neither is a plain decimal.
            EXPECT_EQ(amounts[i].find("--"), std::string::npos) << amounts[i];
            EXPECT_EQ(amounts[i].find('e'), std::string::npos) << amounts[i];
            if (accounts[i] == "0800") {
                EXPECT_EQ(amounts[i], "150,0");
            }
        }
        EXPECT_NE(text.find("\"0,00005\""), std::string::npos);
        EXPECT_NE(text.find("\"0,00002\""), std::string::npos);
    }
    // CSV: Saldo.
    {
        ROZazude engine = engineFor(out("uit.csv"));
        JobContext job;
        ASSERT_TRUE(exports::WriteCSV(engine, {}, job).ok());
        const std::vector<std::string> balances
            = columnOf(tallyrin::testing::readFile(engine.fAuditfileOUT.string()), ',', "Saldo");
        ASSERT_EQ(balances.size(), 9u);
        EXPECT_NEAR(sumOf(balances), kSignedTotal, 1e-9);
    }
    // FEC: Montant unsigned beside its Sens.
    {
        ROZazude engine = engineFor(out("uit.fec"));
        JobContext job;
        ASSERT_TRUE(exports::WriteFECflat(engine, job).ok());
        const std::string text = tallyrin::testing::readFile(engine.fAuditfileOUT.string());
        const std::vector<std::string> amounts = columnOf(text, '|', "Montant");
        const std::vector<std::string> sides = columnOf(text, '|', "Sens");
        ASSERT_EQ(amounts.size(), 9u);
        double total = 0;
        for (std::size_t i = 0; i < amounts.size(); ++i) {
            // The sign lives in Sens alone. The -150 C line must appear as 150 on the debit side,
            // and signedAmount turns that pair back into +150, so the sum is again the signed
            // total, here in cents.
            EXPECT_GE(numberOf(amounts[i]), 0) << i;
            total += core::signedAmount(numberOf(amounts[i]), sides[i]);
        }
        EXPECT_NEAR(total, kSignedTotalInCents, 1e-9);
    }
}

TEST_F(SignedAmounts, FlatRoundTripKeepsTheSignedTotal)
{
    ROZazude engine = engineFor(out("uit.adf"));
    JobContext job;
    ASSERT_TRUE(exports::WriteADF(engine, job).ok());
    // Every amount field unsigned: a negative amount is written on the other side.
    const std::string written = tallyrin::testing::readFile(engine.fAuditfileOUT.string());
    // These are the four negative amounts of the input, written with a decimal comma. Finding one
    // would mean that the sign was kept and the side not turned.
    for (const char* negative : { "-150,00", "-30,00", "-100,00", "-40,00" })
        EXPECT_EQ(written.find(negative), std::string::npos) << negative;

    // A second engine reads the written file into a new database of its own, so no line of the
    // first import can stand in for a lost one.
    ROZazude reader;
    reader.fDatabase = out("terug.sqlite");
    ASSERT_TRUE(reader.CreateDatabase(false).ok());
    reader.fAuditfileIN = { engine.fAuditfileOUT };
    JobContext readJob;
    const Status read = import::ReadADF(reader, {}, readJob);
    ASSERT_TRUE(read.ok()) << read.error().message;

    auto db = sqlite::Database::openReadOnly(reader.fDatabase.string());
    ASSERT_TRUE(db.ok());
    auto total = db->prepare("SELECT round(SUM" + core::signedAmountSql() + ", 2), MIN(amnt) FROM Transactieregels");
    ASSERT_TRUE(total.ok());
    ASSERT_TRUE(total->step());
    EXPECT_EQ(total->real(0), kSignedTotalInCents);
    EXPECT_GE(total->real(1), 0); // every amount unsigned, on its side
    // The line -150 C went out as 150 debit and comes back that way: amount and side have both
    // changed, the signed value has not.
    auto turned = db->prepare("SELECT amnt, amntTp FROM Transactieregels WHERE accID = '0800'");
    ASSERT_TRUE(turned.ok());
    ASSERT_TRUE(turned->step());
    EXPECT_EQ(turned->real(0), 150.0);
    EXPECT_EQ(turned->text(1), "D");
}

TEST_F(SignedAmounts, AnalysesSumTheSignedAmounts)
{
    // Trial balance, balances per period and per entity, and the line list.
    const std::map<std::string, double> trialBalance = perKey(*analyse(1), "accID", "Saldo");
    // An account missing from the table makes at throw, where [] would pass it off as 0. Because
    // account 4000 holds only 0.00005, the tight tolerance also shows that the trial balance is
    // not rounded to cents.
    for (const auto& [account, value] : kSignedPerAccount)
        EXPECT_NEAR(trialBalance.at(account), value, 1e-9) << "trial balance " << account;
    for (std::int64_t type : { 7, 11 })
        EXPECT_NEAR(columnSum(*analyse(type), "Saldo"), kSignedTotal, 1e-9) << type;

    // RGS statement: the signed balance per code; amounts under half a cent leave no row.
    ASSERT_TRUE(tallyrin::testing::writeRgsReference(out("resources")).ok());
    // This engine needs the reference folder written just above and a version besides the
    // database; the ratios below reuse it.
    ADFanalyse rgs;
    rgs.fDatabase = m_database;
    rgs.resourcesFolder = out("resources");
    rgs.rgsVersion = "37";
    auto statement = rgs.DSrgsFS();
    ASSERT_TRUE(statement.ok()) << statement.error().message;
    EXPECT_NEAR(columnSum(*statement->table, "Totaalsaldo"), kSignedTotalInCents, 1e-9);
    // The 91 is 121 - 30 and the -60 is -100 + 40, equal to the balances of accounts 1300 and
    // 8000.
    const std::map<std::string, double> perCode = perKey(*statement->table, "RGScode", "Totaalsaldo");
    EXPECT_NEAR(perCode.at("BVrz"), 150.0, 1e-9);
    EXPECT_NEAR(perCode.at("BVorDeb"), 91.0, 1e-9);
    EXPECT_NEAR(perCode.at("WOmzNop"), -60.0, 1e-9);

    // Ratios: row 7 is the result, the profit and loss codes' balance turned over, up to each period.
    auto ratios = rgs.DSrgsRATIO();
    ASSERT_TRUE(ratios.ok()) << ratios.error().message;
    const Dataset& r = *ratios->table;
    ASSERT_EQ(r.GetHead(r.colcount()), "P02");
    // The last column is P02 and the one before it an earlier period. The values are cumulative: a
    // balance of -100 gives a result of 100, and the later +40 brings it down to 60. The 0.00005
    // on account 4000 falls within the tolerance.
    EXPECT_NEAR(numberOf(r.GetCell(7, r.colcount())), 60.0, 0.005);
    EXPECT_NEAR(numberOf(r.GetCell(7, r.colcount() - 1)), 100.0, 0.005);

    // Risk totals add the lines' sizes.
    JobContext context;
    // The classification is built before analysis 70 is asked for its totals. Direction plays no
    // part in them: 1000 + 150 + 30 + 820 + 121 + 100 + 21 + 40 + 0.00005 = 2282.00005.
    const Status risk = analysis::BuildRiskClassification(
        { m_database, "zterm|false", { out("main.sqlite").string(), "" } }, context);
    ASSERT_TRUE(risk.ok()) << risk.error().message;
    EXPECT_NEAR(columnSum(*analyse(70), "TotalABSamnt"), 2282.00005, 1e-9);

    // Balance over time of the account with the negative credit line.
    auto db = views::openChartDatabase(m_database);
    ASSERT_TRUE(db.ok());
    views::BalanceChartChoice choice;
    choice.dateColumn = "trDt";
    auto chart = views::balanceOverTime(*db, "8000", {}, choice);
    ASSERT_TRUE(chart.ok()) << chart.error().message;
    const Dataset& over = **chart;
    // The last row holds the closing balance, -100 + 40 = -60, as text with two decimals. For
    // account 0800 the first row already shows the opening line of -150 C as 150.00.
    EXPECT_EQ(over.GetCell(over.rowcount(), 2), "-60.00");
    auto opening = views::balanceOverTime(*db, "0800", {}, choice);
    ASSERT_TRUE(opening.ok()) << opening.error().message;
    EXPECT_EQ((*opening)->GetCell(1, 2), "150.00");
}

TEST_F(SignedAmounts, PlanningSheetBalancesAreSigned)
{
    const fs::path target = out("planning.xlsx");
    const Status written = app::WriteVisionPlanner(m_database, target);
    ASSERT_TRUE(written.ok()) << written.error().message;
    auto sheet = sheet::openXlsxFirstSheet(target);
    ASSERT_TRUE(sheet.ok());
    std::map<std::string, double> balances;
    // The account is declared inside the callback, so it starts empty for each row and a total row
    // cannot inherit the one above. Numbers count only in rows that begin with a known account,
    // and they overwrite each other, so the last number of the row remains.
    Status read = (*sheet)->readRows([&](std::int64_t, std::span<const sheet::Cell> cells) {
        std::string account;
        for (const sheet::Cell& cell : cells) {
            if (cell.column == 0 && cell.kind == sheet::CellKind::Text)
                account = std::string(cell.text);
            else if (cell.kind == sheet::CellKind::Number && kSignedPerAccount.count(account))
                balances[account] = cell.number;
        }
        return Status::success();
    });
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(balances["0800"], 150.0);
    EXPECT_EQ(balances["8000"], -60.0);
}
