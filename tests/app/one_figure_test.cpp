// One awkward ledger read through the XAF reader (two entities, two years,
// sides D, d, C, c and X, negative amounts, accounts without a ledger row,
// line numbers that repeat) under a Dutch number locale, and the same
// quantity taken from every view that shows it: each gives the figure worked
// out from the source files by the amount rule, and every Debet - Credit is
// its Saldo.
//
// Two quantities, because two kinds of view exist:
// - the ledger views (trial balance, its drill-down, balances by period,
//   mapping overviews, RGS statement) count a line only where its own entity
//   and year have a ledger row for its account;
// - the line views (journal overview and its lines, risk lines, the
//   auditfile's info totals, the XAF export) count every line; the CSV
//   export lists the lines with their journal and ledger row, so it gives
//   the ledger figure.
// The subledger views count the subledger lines of known relations.

#include "analysis/analysis_engine.h"
#include "analysis/risk_classification.h"
#include "app/readers_and_writers.h"
#include "core/amount_rule.h"
#include "core/generic_facts.h"
#include "core/job_context.h"
#include "core/utilities.h"
#include "database/conversion_engine.h"
#include "export/csv_writer.h"
#include "export/xaf3_writer.h"
#include "import/status_job.h"
#include "platform/sqlite.h"
#include "support/dutch_numbers.h"
#include "support/financial_import.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"
#include "views/view_launchers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace tallyrin;
namespace fs = std::filesystem;

namespace {

// The figures the views must give, worked out by hand from the three files.
constexpr double kEveryLine = 1350.0;
constexpr double kLedgerLines = 1327.5;
constexpr double kSubledgerLines = 224.0;
constexpr double kTolerance = 1e-6;

double numberOf(std::string_view text)
{
    return readNumber(manualNumberText(text)).value;
}

std::int64_t columnOf(const Dataset& table, std::string_view name)
{
    const std::int64_t c = table.SearchCol(name) + 1;
    EXPECT_GT(c, 0) << "no column " << name;
    return c;
}

double cellNumber(const Dataset& table, std::int64_t row, std::string_view column)
{
    const std::int64_t c = columnOf(table, column);
    return c > 0 ? numberOf(table.cellView(row, c)) : std::nan("");
}

double columnSum(const Dataset& table, std::string_view column)
{
    double sum = 0;
    for (std::int64_t r = 1; r <= table.rowcount(); ++r)
        sum += cellNumber(table, r, column);
    return sum;
}

// Every row's Debet - Credit is its Saldo; the sums of the columns as well.
void expectDebitMinusCreditIsSaldo(const Dataset& table, const std::string& view, std::string_view debet = "Debet",
    std::string_view credit = "Credit", std::string_view saldo = "Saldo")
{
    for (std::int64_t r = 1; r <= table.rowcount(); ++r)
        EXPECT_NEAR(cellNumber(table, r, debet) - cellNumber(table, r, credit), cellNumber(table, r, saldo), kTolerance)
            << view << ", row " << r;
    EXPECT_NEAR(columnSum(table, debet) - columnSum(table, credit), columnSum(table, saldo), kTolerance) << view;
}

// The number between <name> and </name> after `from` in `text`.
double elementAfter(const std::string& text, const std::string& from, const std::string& name)
{
    const std::size_t start = text.find(from);
    if (start == std::string::npos)
        return 0;
    const std::size_t open = text.find("<" + name + ">", start);
    EXPECT_NE(open, std::string::npos) << name << " after " << from;
    if (open == std::string::npos)
        return std::nan("");
    const std::size_t value = open + name.size() + 2;
    return numberOf(text.substr(value, text.find('<', value) - value));
}

// The fields of one line of a CSV file separated by ",", double quotes
// enclosing a field.
std::vector<std::string> csvFields(std::string_view line)
{
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (char c : line) {
        if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            fields.emplace_back();
        else if (c != '\r')
            fields.back() += c;
    }
    return fields;
}

// The sum of the column headed `name` of a CSV file.
double csvColumnSum(const std::string& text, const std::string& name)
{
    std::size_t column = std::string::npos;
    double sum = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::vector<std::string> fields = csvFields(std::string_view(text).substr(at, end - at));
        at = end + 1;
        if (column == std::string::npos) {
            for (std::size_t i = 0; i < fields.size(); ++i)
                if (fields[i] == name)
                    column = i;
            EXPECT_NE(column, std::string::npos) << "no column " << name;
            if (column == std::string::npos)
                return std::nan("");
        } else if (column < fields.size()) {
            sum += numberOf(fields[column]);
        }
    }
    return sum;
}

// The text of the first <name> element of `xml`; empty when there is none.
std::string elementText(std::string_view xml, const std::string& name)
{
    const std::string open = "<" + name + ">";
    const std::size_t start = xml.find(open);
    if (start == std::string_view::npos)
        return {};
    const std::size_t from = start + open.size();
    return std::string(xml.substr(from, xml.find("</" + name + ">", from) - from));
}

// The inner texts of every <name> element of `xml`.
std::vector<std::string> blocksOf(std::string_view xml, const std::string& name)
{
    std::vector<std::string> blocks;
    const std::string open = "<" + name + ">";
    const std::string close = "</" + name + ">";
    for (std::size_t at = xml.find(open); at != std::string_view::npos; at = xml.find(open, at + 1)) {
        const std::size_t end = xml.find(close, at);
        if (end == std::string_view::npos)
            break;
        blocks.emplace_back(xml.substr(at + open.size(), end - at - open.size()));
    }
    return blocks;
}

// A file's amount as written (sign included), read with a decimal point and
// signed by the amount rule: debit ("D" or "d") plus, any other side minus.
double signedBySide(const std::string& amount, const std::string& side)
{
    const double value = readNumber(amount).value;
    return side == "D" || side == "d" ? value : -value;
}

class OneFigure : public ::testing::Test {
protected:
    void SetUp() override
    {
        // On a Dutch desktop: the process locale has a decimal comma.
        ASSERT_TRUE(m_dutch.active()) << "scripts/setup makes the nl_NL.UTF-8 locale";
        // Imported as the program imports three chosen files: one after the
        // other into one working database, then the summary facts.
        app::registerReadersAndWriters();
        import::StatusJobRequest request;
        request.direction = "READ";
        for (const char* name : { "awkward_e1_2023", "awkward_e2_2024", "awkward_e1_2024" }) {
            const fs::path file = out(std::string(name) + ".xaf");
            std::ofstream(file, std::ios::binary)
                << tallyrin::testing::fixtureText(std::string("xaf/") + name + ".xaf");
            request.files.push_back(file);
        }
        m_database = out("data.sqlite");
        request.database = m_database;
        request.programVersion = "2.15";
        // Three administrations, not the parts of one.
        request.read.partsOfOne = false;
        request.read.multipleFiles = true;
        import::StatusJobProgress progress;
        const import::StatusJobResult result = import::runStatusJob(request, progress);
        ASSERT_EQ(progress.context.outcome(), JobOutcome::Done) << progress.context.reason().message;
        ASSERT_EQ(result.filesRead, 3);

        auto db = tallyrin::testing::openWritable(m_database.string());
        ASSERT_TRUE(db.ok());
        // The reader gave the accounts the files left out (1500, 4000 in E2,
        // 9999) a ledger row of their own administration. A working database
        // can also hold lines without one (the manual import of mutations
        // leaves them so): 9999 loses its row, and 4000 its row in E2 while
        // E1 keeps its own.
        ASSERT_TRUE(
            db->exec("DELETE FROM Grootboek WHERE accID = '9999' OR (accID = '4000' AND companyIdent = 'E2')").ok());
        // The external trial balance as the editor fills it from the ledger,
        // with mapping codes: one account unmapped.
        const Status mapped = db->exec(
            "INSERT INTO Kolommenbalans (accID, accDesc, CUSTOMmap1, companyIdent, fiscalYear) "
            "SELECT accID, accDesc, CASE accID WHEN '1000' THEN '1.1' WHEN '1300' THEN '1.2' WHEN '1600' THEN '2.1' "
            "WHEN '4000' THEN '3.1' WHEN '8000' THEN '4' ELSE '' END, companyIdent, fiscalYear FROM Grootboek");
        ASSERT_TRUE(mapped.ok()) << mapped.error().message;

        // The figures from the three source files, not from what the import
        // stored: every opening-balance and transaction line signed by its
        // side (signedBySide); the ledger figure
        // leaves out the lines whose administration has no ledger row for the
        // account (9999, and 4000 in E2, as deleted above); the subledger
        // figure counts the subledger lines of the relations the file gives.
        std::set<std::string> sides;
        for (const char* name : { "awkward_e1_2023", "awkward_e2_2024", "awkward_e1_2024" }) {
            const std::string text = tallyrin::testing::fixtureText(std::string("xaf/") + name + ".xaf");
            const std::string company = elementText(text, "companyIdent");
            ASSERT_FALSE(company.empty()) << name;
            for (const char* line : { "obLine", "trLine" }) {
                for (const std::string& block : blocksOf(text, line)) {
                    const std::string side = elementText(block, "amntTp");
                    const double value = signedBySide(elementText(block, "amnt"), side);
                    const std::string account = elementText(block, "accID");
                    sides.insert(side);
                    m_everyLine += value;
                    if (account != "9999" && !(account == "4000" && company == "E2")) {
                        m_ledgerLines += value;
                        m_perAccount[account] += value;
                    }
                }
            }
            std::set<std::string> relations;
            for (const std::string& block : blocksOf(text, "customerSupplier"))
                relations.insert(elementText(block, "custSupID"));
            for (const std::string& block : blocksOf(text, "sbLine"))
                if (relations.count(elementText(block, "custSupID")))
                    m_subledgerLines += signedBySide(elementText(block, "amnt"), elementText(block, "amntTp"));
        }
        // The ledger is as awkward as it is meant to be.
        EXPECT_EQ(sides, (std::set<std::string> { "C", "D", "X", "c", "d" }));
        EXPECT_NEAR(m_everyLine, kEveryLine, kTolerance);
        EXPECT_NEAR(m_ledgerLines, kLedgerLines, kTolerance);
        EXPECT_NEAR(m_subledgerLines, kSubledgerLines, kTolerance);
    }

    fs::path out(const std::string& name) const { return m_dir.path() / name; }

    std::shared_ptr<Dataset> analyse(std::int64_t type, const std::function<void(ADFanalyse&)>& set = {}) const
    {
        ADFanalyse e;
        e.fDatabase = m_database;
        if (set)
            set(e);
        auto result = e.DSanalyse(type);
        EXPECT_TRUE(result.ok()) << type << ": " << result.error().message;
        return result.ok() ? result->table : std::make_shared<Dataset>();
    }

    tallyrin::testing::DutchNumbers m_dutch;
    tallyrin::testing::TempDir m_dir;
    fs::path m_database;
    double m_everyLine = 0;
    double m_ledgerLines = 0;
    double m_subledgerLines = 0;
    std::map<std::string, double> m_perAccount;
};

} // namespace

TEST_F(OneFigure, LedgerViewsGiveTheLedgerFigure)
{
    // Trial balance: per account and in total, Debet - Credit is Saldo.
    const auto balance = analyse(1);
    expectDebitMinusCreditIsSaldo(*balance, "trial balance");
    EXPECT_NEAR(columnSum(*balance, "Saldo"), m_ledgerLines, kTolerance);
    ASSERT_EQ(balance->rowcount(), static_cast<std::int64_t>(m_perAccount.size()));
    for (std::int64_t r = 1; r <= balance->rowcount(); ++r) {
        const std::string account = balance->GetCell(r, columnOf(*balance, "accID"));
        EXPECT_NEAR(cellNumber(*balance, r, "Saldo"), m_perAccount[account], kTolerance) << account;
        // Its drill-down lists exactly the lines the row counts.
        const auto lines = analyse(25, [&](ADFanalyse& e) { e.accID = account; });
        EXPECT_EQ(lines->rowcount(), static_cast<std::int64_t>(cellNumber(*balance, r, "LinesCount"))) << account;
        EXPECT_NEAR(columnSum(*lines, "Saldo"), cellNumber(*balance, r, "Saldo"), kTolerance) << account;
        expectDebitMinusCreditIsSaldo(*lines, "ledger card " + account);
    }

    // Balances by period: the spread and the trial balance per period.
    EXPECT_NEAR(columnSum(*analyse(7), "Saldo"), m_ledgerLines, kTolerance);
    const auto perPeriod = analyse(12);
    expectDebitMinusCreditIsSaldo(*perPeriod, "trial balance per period");
    EXPECT_NEAR(columnSum(*perPeriod, "Saldo"), m_ledgerLines, kTolerance);

    // Mapping overviews 1 to 3: per mapping, per entity and per journal.
    const fs::path settings = out("main.sqlite");
    {
        auto s = tallyrin::testing::openWritable(settings.string(), sqlite::OpenMode::ReadWriteCreate);
        ASSERT_TRUE(s.ok());
        ASSERT_TRUE(s->exec("CREATE TABLE Mappings (Mappingnr TEXT, BP TEXT, Omschrijving TEXT, Niveau TEXT, "
                            "Mappinggroep TEXT); INSERT INTO Mappings VALUES ('1', 'B', 'Activa', '1', 'CasewareWP')")
                        .ok());
    }
    for (std::int64_t type : { 1, 2, 3 }) {
        ADFanalyse e;
        e.fDatabase = m_database;
        e.settingsLocation.file = settings.string();
        e.iMappingLevel = 1;
        auto mapping = e.DSanalyseMapping(type);
        ASSERT_TRUE(mapping.ok()) << type << ": " << mapping.error().message;
        EXPECT_NEAR(columnSum(*mapping->table, "Saldo"), m_ledgerLines, kTolerance) << "mapping overview " << type;
        if (type == 1)
            expectDebitMinusCreditIsSaldo(*mapping->table, "mapping overview 1");
    }

    // RGS statement.
    ASSERT_TRUE(tallyrin::testing::writeRgsReference(out("resources")).ok());
    ADFanalyse rgs;
    rgs.fDatabase = m_database;
    rgs.resourcesFolder = out("resources");
    rgs.rgsVersion = "37";
    auto statement = rgs.DSrgsFS();
    ASSERT_TRUE(statement.ok()) << statement.error().message;
    const Dataset& rows = *statement->table;
    EXPECT_NEAR(columnSum(rows, "Totaalsaldo"), m_ledgerLines, kTolerance);
    // Each row's double-click lists exactly the lines of its figure, the
    // accounts without a code ("[Leeg]": 0900, and 1500 that the reader gave
    // a ledger row) included. Every line of an account of its own
    // administration is listed by one row.
    std::set<std::string> codes;
    std::int64_t listed = 0;
    for (std::int64_t r = 1; r <= rows.rowcount(); ++r) {
        const std::string code = rows.GetCell(r, columnOf(rows, "RGScode"));
        EXPECT_TRUE(codes.insert(code).second) << code << " has two rows";
        ADFanalyse drill;
        drill.fDatabase = m_database;
        const views::ViewPlan plan = views::planRgsCode(drill, code);
        auto lines = views::runViewCall(drill, plan.call);
        ASSERT_TRUE(lines.ok()) << code << ": " << lines.error().message;
        EXPECT_GT(lines->table->rowcount(), 0) << code;
        EXPECT_NEAR(columnSum(*lines->table, "Saldo"), cellNumber(rows, r, "Totaalsaldo"), kTolerance) << code;
        expectDebitMinusCreditIsSaldo(*lines->table, "RGS lines " + code);
        listed += lines->table->rowcount();
    }
    EXPECT_TRUE(codes.count("[Leeg]"));
    auto db = sqlite::Database::openReadOnly(m_database.string());
    ASSERT_TRUE(db.ok());
    auto ledgerLines = db->scalar("SELECT COUNT(*) FROM Transactieregels t JOIN Grootboek g ON g.accID = t.accID "
                                  "AND g.companyIdent = t.companyIdent AND g.fiscalYear = t.fiscalYear");
    ASSERT_TRUE(ledgerLines.ok() && ledgerLines->has_value());
    EXPECT_EQ(listed, std::get<std::int64_t>(**ledgerLines));

    // Under an entity and year filter the rows and their lists keep agreeing.
    ADFanalyse filtered;
    filtered.fDatabase = m_database;
    filtered.resourcesFolder = out("resources");
    filtered.rgsVersion = "37";
    filtered.filter.companies = { "E1" };
    filtered.filter.years = { "2024" };
    auto inE1 = filtered.DSrgsFS();
    ASSERT_TRUE(inE1.ok()) << inE1.error().message;
    for (std::int64_t r = 1; r <= inE1->table->rowcount(); ++r) {
        const std::string code = inE1->table->GetCell(r, 1);
        ADFanalyse drill;
        drill.fDatabase = m_database;
        drill.filter = filtered.filter;
        auto lines = views::runViewCall(drill, views::planRgsCode(drill, code).call);
        ASSERT_TRUE(lines.ok()) << code;
        EXPECT_NEAR(columnSum(*lines->table, "Saldo"), cellNumber(*inE1->table, r, "Totaalsaldo"), kTolerance)
            << "E1 2024 " << code;
    }
}

TEST_F(OneFigure, LineViewsGiveTheFigureOfEveryLine)
{
    // Journal overview and, per journal, its lines.
    const auto journals = analyse(2);
    expectDebitMinusCreditIsSaldo(*journals, "journal overview");
    EXPECT_NEAR(columnSum(*journals, "Saldo"), m_everyLine, kTolerance);
    for (std::int64_t r = 1; r <= journals->rowcount(); ++r) {
        const std::string journal = journals->GetCell(r, columnOf(*journals, "jrnID"));
        const auto lines = analyse(13, [&](ADFanalyse& e) { e.jrnID = journal; });
        EXPECT_EQ(lines->rowcount(), static_cast<std::int64_t>(cellNumber(*journals, r, "LinesCount"))) << journal;
        EXPECT_NEAR(columnSum(*lines, "Saldo"), cellNumber(*journals, r, "Saldo"), kTolerance) << journal;
        expectDebitMinusCreditIsSaldo(*lines, "journal lines " + journal);
    }

    // Risk lines: each score lists the lines its summary counts.
    JobContext context;
    const Status risk = analysis::BuildRiskClassification(
        { m_database, "zterm|false", { out("risk-settings.sqlite").string(), "" } }, context);
    ASSERT_TRUE(risk.ok()) << risk.error().message;
    const auto scores = analyse(70);
    double riskTotal = 0;
    std::int64_t riskLines = 0;
    for (std::int64_t r = 1; r <= scores->rowcount(); ++r) {
        const auto score = static_cast<std::int64_t>(cellNumber(*scores, r, "RiskScore"));
        const auto lines = analyse(72, [&](ADFanalyse& e) { e.iRiskScore = score; });
        EXPECT_EQ(lines->rowcount(), static_cast<std::int64_t>(cellNumber(*scores, r, "LinesCount")))
            << "score " << score;
        expectDebitMinusCreditIsSaldo(*lines, "risk lines " + std::to_string(score));
        riskTotal += columnSum(*lines, "Saldo");
        riskLines += lines->rowcount();
    }
    EXPECT_NEAR(riskTotal, m_everyLine, kTolerance);
    auto db = sqlite::Database::openReadOnly(m_database.string());
    ASSERT_TRUE(db.ok());
    auto count = db->scalar("SELECT COUNT(*) FROM Transactieregels");
    ASSERT_TRUE(count.ok() && count->has_value());
    EXPECT_EQ(riskLines, std::get<std::int64_t>(**count));

    // The auditfile's info totals.
    EXPECT_NEAR(numberOf(DeclaratiesADF::getFact(m_database, "totaldebit"))
            - numberOf(DeclaratiesADF::getFact(m_database, "totalcredit")),
        m_everyLine, kTolerance);

    // Exports: the XAF 3.2 totals and the CSV Saldo column.
    {
        ROZazude writer;
        writer.fDatabase = m_database;
        writer.fAuditfileOUT = out("uit.xaf");
        JobContext job;
        const Status written = exports::WriteXAF3(writer, "32", job);
        ASSERT_TRUE(written.ok()) << written.error().message;
        const std::string text = tallyrin::testing::readFile(writer.fAuditfileOUT.string());
        double total = 0;
        for (std::size_t at = text.find("<transactions>"); at != std::string::npos;
             at = text.find("<transactions>", at + 1)) {
            const std::string part = text.substr(at);
            total += elementAfter(part, "<transactions>", "totalDebit")
                - elementAfter(part, "<transactions>", "totalCredit");
        }
        for (std::size_t at = text.find("<openingBalance>"); at != std::string::npos;
             at = text.find("<openingBalance>", at + 1)) {
            const std::string part = text.substr(at);
            total += elementAfter(part, "<openingBalance>", "totalDebit")
                - elementAfter(part, "<openingBalance>", "totalCredit");
        }
        EXPECT_NEAR(total, m_everyLine, kTolerance) << "XAF export";
    }
    {
        ROZazude writer;
        writer.fDatabase = m_database;
        writer.fAuditfileOUT = out("uit.csv");
        JobContext job;
        ASSERT_TRUE(exports::WriteCSV(writer, {}, job).ok());
        const std::string text = tallyrin::testing::readFile(writer.fAuditfileOUT.string());
        // The CSV export lists every line, as the XAF export does, also the
        // lines of an account without a ledger row.
        EXPECT_NEAR(csvColumnSum(text, "Saldo"), m_everyLine, kTolerance) << "CSV export";
    }
}

TEST_F(OneFigure, SubledgerViewsGiveTheSubledgerFigure)
{
    const auto balance = analyse(50, [](ADFanalyse& e) { e.sSHARE = "C"; });
    expectDebitMinusCreditIsSaldo(*balance, "subledger balance");
    EXPECT_NEAR(columnSum(*balance, "Saldo"), m_subledgerLines, kTolerance);
    const auto lines = analyse(51, [](ADFanalyse& e) { e.sSHARE = "C"; });
    expectDebitMinusCreditIsSaldo(*lines, "subledger lines");
    EXPECT_NEAR(columnSum(*lines, "Saldo"), m_subledgerLines, kTolerance);
}

// The figure of every line worked out from the source files themselves, each
// line's amount as written (sign included) with its side by the amount rule:
// what the reader stores and the views show is the files' figure.
TEST_F(OneFigure, TheFigureOfEveryLineIsTheSourceFilesFigure)
{
    double fromFiles = 0;
    int lines = 0;
    for (const char* name : { "awkward_e1_2023", "awkward_e2_2024", "awkward_e1_2024" }) {
        const std::string text = tallyrin::testing::fixtureText(std::string("xaf/") + name + ".xaf");
        for (const std::string element : { "obLine", "trLine" }) {
            for (std::size_t at = text.find("<" + element + ">"); at != std::string::npos;
                 at = text.find("<" + element + ">", at + 1)) {
                const std::string line = text.substr(at, text.find("</" + element + ">", at) - at);
                const std::size_t side = line.find("<amntTp>");
                ASSERT_NE(side, std::string::npos) << name;
                const std::string sideText = line.substr(side + 8, line.find('<', side + 8) - side - 8);
                fromFiles += core::signedAmount(elementAfter(line, "", "amnt"), sideText);
                ++lines;
            }
        }
    }
    auto db = sqlite::Database::openReadOnly(m_database.string());
    ASSERT_TRUE(db.ok());
    auto count = db->scalar("SELECT COUNT(*) FROM Transactieregels");
    ASSERT_TRUE(count.ok() && count->has_value());
    ASSERT_EQ(lines, std::get<std::int64_t>(**count));
    EXPECT_NEAR(fromFiles, kEveryLine, kTolerance);
    EXPECT_NEAR(m_everyLine, fromFiles, kTolerance) << "stored lines";
    EXPECT_NEAR(columnSum(*analyse(2), "Saldo"), fromFiles, kTolerance) << "journal overview";
    EXPECT_NEAR(numberOf(DeclaratiesADF::getFact(m_database, "totaldebit"))
            - numberOf(DeclaratiesADF::getFact(m_database, "totalcredit")),
        fromFiles, kTolerance)
        << "info totals";
}

TEST_F(OneFigure, SearchTermListShowsTheLinesItsOverviewCounts)
{
    // In E1 2024: transaction V20 "Boeking CAFÉ V20" (two lines), lines
    // "Café Noord" and "Cafe zonder accent" of V21. Case is folded by ICU,
    // so "café" is in "CAFÉ"; "_" is any one character.
    struct Case {
        std::string term;
        std::int64_t inTrdesc, inDesc, lines;
    };
    const std::vector<Case> cases { { "café", 2, 1, 3 }, { "caf_", 2, 2, 4 }, { "CAFÉ N", 0, 1, 1 },
        { "c%noord", 0, 1, 1 } };
    // The risk engine reads the terms from the settings: one group, switched on.
    const fs::path settings = out("terms.sqlite");
    {
        auto s = tallyrin::testing::openWritable(settings.string(), sqlite::OpenMode::ReadWriteCreate);
        ASSERT_TRUE(s.ok());
        ASSERT_TRUE(s->exec("CREATE TABLE Zoekgroep (Zoektgroep TEXT, GroepAanUit TEXT, versie TEXT);"
                            "CREATE TABLE Zoektermen (Zoekterm TEXT, Zoekgroep TEXT);"
                            "INSERT INTO Zoekgroep VALUES ('G', 'aan', '1')")
                        .ok());
        auto insert = s->prepare("INSERT INTO Zoektermen VALUES (?, 'G')");
        ASSERT_TRUE(insert.ok());
        for (const Case& c : cases) {
            insert->bind(1, c.term);
            ASSERT_TRUE(insert->run().ok());
        }
    }
    JobContext context;
    const Status risk = analysis::BuildRiskClassification(
        { m_database, "zterm|true|fct_zterm|1", { settings.string(), "" } }, context);
    ASSERT_TRUE(risk.ok()) << risk.error().message;
    // Per term, the lines whose risk row names it.
    std::map<std::string, std::set<std::string>> flagged;
    {
        auto db = sqlite::Database::openReadOnly(m_database.string());
        ASSERT_TRUE(db.ok());
        auto words = db->prepare("SELECT trRowID, Words FROM RisicoclassificatieTR WHERE Words <> ''");
        ASSERT_TRUE(words.ok());
        while (words->step()) {
            const std::string list = words->text(1);
            for (std::size_t at = 0; at <= list.size();) {
                const std::size_t bar = std::min(list.find('|', at), list.size());
                flagged[list.substr(at, bar - at)].insert(words->text(0));
                at = bar + 1;
            }
        }
        ASSERT_TRUE(words->ok());
    }
    ADFanalyse overview;
    overview.fDatabase = m_database;
    for (const Case& c : cases)
        overview.sZoektermen.push_back(c.term);
    auto counted = overview.DSzoektermenFIN();
    ASSERT_TRUE(counted.ok()) << counted.error().message;
    const Dataset& table = *counted->table;
    ASSERT_EQ(table.rowcount(), std::ssize(cases));
    for (std::int64_t r = 1; r <= table.rowcount(); ++r) {
        const std::string term = table.GetCell(r, columnOf(table, "Zoekterm"));
        const auto c = std::find_if(cases.begin(), cases.end(), [&](const Case& k) { return k.term == term; });
        ASSERT_NE(c, cases.end()) << term;
        EXPECT_EQ(cellNumber(table, r, "CountInTrdesc"), c->inTrdesc) << term;
        EXPECT_EQ(cellNumber(table, r, "CountInDesc"), c->inDesc) << term;
        // The list it opens: each line that holds the term once.
        const auto lines = analyse(20, [&](ADFanalyse& e) { e.Zoekterm = term; });
        EXPECT_EQ(lines->rowcount(), c->lines) << term;
        expectDebitMinusCreditIsSaldo(*lines, "search-term lines " + term);
        // The risk engine flags those very lines with the term.
        std::set<std::string> listed;
        for (std::int64_t l = 1; l <= lines->rowcount(); ++l)
            listed.insert(std::string(lines->sRowtag(l)));
        EXPECT_EQ(flagged[term], listed) << term;
    }
}
