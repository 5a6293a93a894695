/*
 * Checks which screens a double-click on a table cell opens, and with which arguments. A DrillCell
 * describes the cell (family, title, headings, row and column), and doubleClick turns it into
 * calls on a DrillTargets object. The rule tests pass a Recorder, which writes the calls down as
 * text to be compared whole. The database tests first import two administrations, then query a
 * table, build cells from its rows and pass a CashLines, which runs the plan behind the call and
 * keeps the resulting lines. Those lines are then compared with the clicked row and with direct
 * SQL counts.
 */
#include "views/drill_down.h"

#include "core/utilities.h"
#include "platform/sqlite.h"
#include "support/financial_import.h"
#include "views/view_launchers.h"

#include <gtest/gtest.h>

namespace tallyrin::views {
namespace {

// Records every call as one line.
class Recorder : public DrillTargets {
public:
    // In order of arrival. The tests compare the whole vector, so an extra call, a missing call or
    // a changed order fails a case.
    std::vector<std::string> calls;
    void add(std::string line) { calls.push_back(std::move(line)); }

    // Arguments are joined with commas and empty ones stay visible: an account without a further
    // selection reads "ShowLedger(1000,,)".
    void ShowLedger(const std::string& a, const std::string& k, const std::string& v) override
    {
        add("ShowLedger(" + a + "," + k + "," + v + ")");
    }
    void ShowJournal(const std::string& v) override { add("ShowJournal(" + v + ")"); }
    void ShowURLnow(const std::string& v) override { add("ShowURLnow(" + v + ")"); }
    void checkVat(const std::string& v) override { add("checkVat(" + v + ")"); }
    // Two registers share this method, so the prefix tells them apart. Any value other than Dutch
    // is written as BE.
    void openCompanyRegister(CompanyRegister which, const std::string& v) override
    {
        add(std::string(which == CompanyRegister::Dutch ? "NL(" : "BE(") + v + ")");
    }
    void ShowBankAccNr(const std::string& v) override { add("ShowBankAccNr(" + v + ")"); }
    void ShowRelation(const std::string& v) override { add("ShowRelation(" + v + ")"); }
    void ShowZoekterm(const std::string& v) override { add("ShowZoekterm(" + v + ")"); }
    // No administration adds nothing, while one with an empty company still leaves a trace:
    // "ShowTransaction(T1)" against "ShowTransaction(T1@/2023)". The expected strings rely on that
    // difference.
    static std::string of(const std::optional<Administration>& a)
    {
        return a ? "@" + a->companyIdent + "/" + a->fiscalYear : "";
    }
    void ShowTransaction(const std::string& v, const std::optional<Administration>& a) override
    {
        add("ShowTransaction(" + v + of(a) + ")");
    }
    void ShowDocRef(const std::string& v, const std::optional<Administration>& a) override
    {
        add("ShowDocRef(" + v + of(a) + ")");
    }
    void ShowGetalfreqentie(std::int64_t d, bool source) override
    {
        add("ShowGetalfreqentie(" + std::to_string(d) + "," + (source ? "bron" : "db") + ")");
    }
    void ShowAMNT(const std::string& v) override { add("ShowAMNT(" + v + ")"); }
    void ShowMAPPING(const std::string& v) override { add("ShowMAPPING(" + v + ")"); }
    void ShowRGStransactions(const std::string& v) override { add("ShowRGStransactions(" + v + ")"); }
    void ShowRELATIONsubadmin(const std::string& v, const std::string& choice) override
    {
        add("ShowRELATIONsubadmin(" + v + "," + choice + ")");
    }
    void ShowRELATIONmutation(const std::string& v) override { add("ShowRELATIONmutation(" + v + ")"); }
    void Showweekdaytransactions(const std::string& d, const std::string& c) override
    {
        add("Showweekdaytransactions(" + d + "," + c + ")");
    }
    void ShowFeestdagTransactions(const std::string& d, const std::string& c, const std::string& h) override
    {
        add("ShowFeestdagTransactions(" + d + "," + c + "," + h + ")");
    }
    void ShowGENTransactionDTL(const std::string& c, const std::string& v) override
    {
        add("ShowGENTransactionDTL(" + c + "," + v + ")");
    }
    void ShowXASdetails(const std::string& v, const std::string& c, const std::string& e) override
    {
        add("ShowXASdetails(" + v + "," + c + "," + e + ")");
    }
    void ShowXAAdetails(const std::string& v, const std::string& c, const std::optional<Administration>& a) override
    {
        add("ShowXAAdetails(" + v + "," + c + of(a) + ")");
    }
    void ShowKentekenDetails(const std::string& v) override { add("ShowKentekenDetails(" + v + ")"); }
};

// One double-click and the complete list of calls it must cause; an empty list means that nothing
// may open. The headings and the row run parallel, and the column counts from 0 in both.
struct Case {
    const char* name;
    const char* family;
    const char* title;
    std::vector<std::string> headings;
    std::vector<std::string> row;
    std::int64_t column;
    std::vector<std::string> calls;
    // Last and with a default, so that a table row names it only where the source matters, as in
    // the "Getal from source" case.
    bool hasSource = false;
};

// Builds the cell from the case, double-clicks it on a fresh Recorder and returns what was
// recorded. The row number is only passed on: the reader below returns the same cells for whatever
// row is given, so -1 tests the row check alone.
std::vector<std::string> run(const Case& c, std::int64_t row = 0)
{
    DrillCell cell;
    cell.family = c.family;
    cell.title = c.title;
    cell.headings = c.headings;
    cell.row = row;
    cell.column = c.column;
    const std::vector<std::string> cells = c.row;
    // The function holds its own copy of the cells. It does not check its index, so it may be
    // asked only for columns from 0 to the end of the row.
    cell.cell = [cells](std::int64_t col) { return cells[static_cast<std::size_t>(col)]; };
    cell.hasSource = c.hasSource;
    // Comes back as the second argument of ShowRELATIONsubadmin, which the "subledger balance"
    // case expects as "CU|all".
    cell.shareStore = "CU|all";
    Recorder recorder;
    doubleClick(cell, recorder);
    return recorder.calls;
}

// Several cases fix that case is ignored: "ACCID" acts like "accID", and "periodebalans" like
// "Periodebalans 2024", which also shows that the title may go on after the word. Arguments can be
// cut from a heading or a cell: "P10" gives period 10, and "2 Dinsdag" gives weekday 2.
TEST(DrillDown, RulesActInOrderByFamilyHeadingTitleAndCells)
{
    // Shared by the ledger versus journal loop further down; the journal columns are at 3 to 6,
    // between the account type and the balance.
    const std::vector<std::string> eight = { "accID", "accDesc", "accTp", "j1", "j2", "j3", "j4", "Saldo" };
    const std::vector<std::string> eightCells = { "1000", "Kas", "B", "1", "2", "3", "4", "10" };
    // The commerce cases show two rules that can both act. Eight characters go to the Dutch
    // register with "0000" added, and a BE prefix in either case goes to the Belgian one without
    // it. "BE123456" is eight characters long and so gives NL first, then BE. The case with
    // \xC3\xA9 has nine bytes but eight characters, so lengths must be counted in characters. Its
    // literal is split because a hex escape takes in all hex digits that follow it.
    const Case cases[] = {
        { "account in capitals", "FIN", "x", { "ACCID" }, { "1000" }, 0, { "ShowLedger(1000,,)" } },
        { "empty account", "FIN", "x", { "accID" }, { "" }, 0, {} },
        { "account outside FIN", "SAL", "x", { "accID" }, { "1000" }, 0, {} },
        { "custSupID in POS", "POS", "x", { "custSupID" }, { "R1" }, 0, {} },
        { "commerce 7 digits", "FIN", "x", { "commerceNr" }, { "1234567" }, 0, {} },
        { "commerce 8 digits", "FIN", "x", { "commerceNr" }, { "12345678" }, 0, { "NL(123456780000)" } },
        { "commerce be + 10", "FIN", "x", { "commerceNr" }, { "be0123456789" }, 0, { "BE(0123456789)" } },
        { "commerce BE + 6", "FIN", "x", { "commerceNr" }, { "BE123456" }, 0, { "NL(BE1234560000)", "BE(123456)" } },
        { "commerce 8 characters", "FIN", "x", { "commerceNr" },
            { "\xC3\xA9"
              "1234567" },
            0,
            { "NL(\xC3\xA9"
              "12345670000)" } },
        { "VAT number", "FIN", "x", { "taxRegIdent" }, { "NL001" }, 0, { "checkVat(NL001)" } },
        { "website", "FIN", "x", { "website" }, { "www.x.nl" }, 0, { "ShowURLnow(www.x.nl)" } },
        { "Getal from source", "FIN", "x", { "Getal" }, { "3" }, 0, { "ShowGetalfreqentie(3,bron)" }, true },
        { "Getal from database", "FIN", "x", { "Getal" }, { "3" }, 0, { "ShowGetalfreqentie(3,db)" } },
        { "period balance P10", "FIN", "Periodebalans 2024", { "accID", "desc", "accTp", "P10", "Saldo" },
            { "A", "d", "B", "5", "9" }, 3, { "ShowLedger(A,P,10)" } },
        { "period balance empty first cell", "FIN", "Periodebalans", { "accID", "P10" }, { "", "5" }, 1, {} },
        { "period balance empty period cell", "FIN", "periodebalans", { "accID", "P10" }, { "A", "" }, 1,
            { "ShowLedger(A,P,10)" } },
        { "period balance account column", "FIN", "Periodebalans", { "accID", "P10" }, { "A", "" }, 0,
            { "ShowLedger(A,,)" } },
        { "subledger balance", "FIN", "Subadministratie (saldo) - CU", { "custSupID", "Saldo" }, { "R1", "5" }, 1,
            { "ShowRELATIONsubadmin(R1,CU|all)" } },
        { "other title with custSupID and Saldo", "FIN", "Relaties", { "custSupID", "Saldo" }, { "R1", "5" }, 1,
            { "ShowRELATIONmutation(R1)" } },
        { "weekday", "FIN", "x", { "Weekdag", "trDt", "effDate" }, { "2 Dinsdag", "4", "5" }, 2,
            { "Showweekdaytransactions(2,effDate)" } },
        { "holiday", "FIN", "x", { "Feestdag", "Datum", "trDt" }, { "Pasen", "2024-03-31", "2" }, 2,
            { "ShowFeestdagTransactions(2024-03-31,trDt,Pasen)" } },
        { "risk score", "FIN", "Samenvatting risicoscore", { "RiskScore" }, { "7" }, 0,
            { "ShowGENTransactionDTL(RISKSC,7)" } },
        { "risk flag", "FIN", "SAMENVATTING PER FLAG", { "flag" }, { "Z2" }, 0,
            { "ShowGENTransactionDTL(RISKFL,Z2)" } },
        { "payroll Persnr not first", "SAL", "x", { "Naam", "Persnr" }, { "Jan", "" }, 1,
            { "ShowXASdetails(,WKNRD,)" } },
        { "payroll net pay other title", "SAL", "Nettoloon", { "Persnr", "Nettoloon" }, { "", "5" }, 1, {} },
        { "payroll net pay per period", "SAL", "Nettoloon per periode", { "Prdnr", "Nettoloon" }, { "3", "5" }, 1,
            { "ShowXASdetails(3,NP,)" } },
        { "pay component", "SAL", "x", { "IdLncmp", "Saldo" }, { "LC1", "5" }, 1, { "ShowXASdetails(LC1,LC,)" } },
        { "cash register hour", "POS", "x", { "uur" }, { "10" }, 0, { "ShowXAAdetails(10,uur)" } },
        { "cash register transaction", "POS", "x", { "Trnr" }, { "T1" }, 0, { "ShowTransaction(T1)" } },
        // A row of one administration drills to its lines alone; a table
        // without both columns (the hours) to the lines of all.
        { "cash register employee of a row", "POS", "x", { "empID", "companyIdent", "fiscalYear" },
            { "M1", "E2", "2024" }, 0, { "ShowXAAdetails(M1,empID@E2/2024)" } },
        { "cash register line of a row", "POS", "x", { "Trnr", "registerID", "FiscalYear", "COMPANYIDENT" },
            { "T1", "K1", "2023", "" }, 0, { "ShowTransaction(T1@/2023)" } },
        { "cash register hour without year", "POS", "x", { "uur", "companyIdent" }, { "09", "E1" }, 0,
            { "ShowXAAdetails(09,uur)" } },
        { "financial transaction of a row", "FIN", "x", { "Trnr", "companyIdent", "fiscalYear" },
            { "T1", "E1", "2023" }, 0, { "ShowTransaction(T1@E1/2023)" } },
        { "trip plate", "RIT", "x", { "vehicleRegistrationNr" }, { "AB-12-CD" }, 0,
            { "ShowKentekenDetails(AB-12-CD)" } },
        { "unknown family", "XYZ", "x", { "accID" }, { "1" }, 0, {} },
    };
    // EXPECT rather than ASSERT, so one failing case does not hide the later ones; the name tells
    // which case it was.
    for (const Case& c : cases)
        EXPECT_EQ(run(c), c.calls) << c.name;

    // Ledger versus journal with 8 columns: columns 3 to 6 act.
    for (std::int64_t k = 0; k < 8; ++k) {
        // The calls stay empty here because the expected list depends on the column and is built
        // beside the case.
        const Case c { "ledger versus journal", "FIN", "Grootboek versus Dagboek", eight, eightCells, k, {} };
        std::vector<std::string> expected;
        if (k == 0)
            expected.push_back("ShowLedger(1000,,)");
        // The journal is taken from the heading and the account from the first cell: column 4 has
        // heading "j2" and gives "ShowLedger(1000,D,j2)". Column 7, the balance, opens nothing.
        if (k > 2 && k < 7)
            expected.push_back("ShowLedger(1000,D," + eight[std::size_t(k)] + ")");
        EXPECT_EQ(run(c), expected) << k;
    }
    // Pay sheet with 8 columns: columns 3 to 7 act, the last included.
    const std::vector<std::string> sheet = { "Persnr", "Naam", "Vl", "03 Loon", "04", "05", "06", "07 Totaal" };
    for (std::int64_t k = 0; k < 8; ++k) {
        const Case c { "pay sheet", "SAL", "Loonstaat", sheet, eightCells, k, {} };
        std::vector<std::string> expected;
        if (k == 0)
            expected.push_back("ShowXASdetails(1000,WKNRD,)");
        // No upper bound, unlike the ledger loop: column 7, "07 Totaal", must give
        // "ShowXASdetails(07,W,1000)".
        if (k > 2)
            expected.push_back("ShowXASdetails(" + sheet[std::size_t(k)].substr(0, 2) + ",W,1000)");
        EXPECT_EQ(run(c), expected) << k;
    }
    // No row or no column: nothing.
    const Case account { "no row", "FIN", "x", { "accID" }, { "1000" }, 0, {} };
    EXPECT_TRUE(run(account, -1).empty());
    Case noColumn = account;
    // The column must be refused before the cell is read, because the reader in run would turn -1
    // into a huge index.
    noColumn.column = -1;
    EXPECT_TRUE(run(noColumn).empty());
}

// Start and length are counted in characters, not bytes: "BE\xC3\xA9" is four bytes and three
// characters, and skipping two of them must not cut the last one in half. A start at the end gives
// an empty text, and npos as length means up to the end.
TEST(DrillDown, CharactersCountUtf8Characters)
{
    EXPECT_EQ(characterCount("BE\xC3\xA9"), 3U);
    EXPECT_EQ(characters("BE\xC3\xA9x", 2, 10), "\xC3\xA9x");
    EXPECT_EQ(characters("BE", 2, 10), "");
    EXPECT_EQ(characters("P10", 1, std::string::npos), "10");
    EXPECT_EQ(characters("", 0, 1), "");
}

// The double-click on row `r` (from 1) of `t` in `column` (from 0).
DrillCell rowCell(const Dataset& t, std::int64_t r, std::int64_t column, std::string family)
{
    DrillCell cell;
    cell.family = std::move(family);
    cell.headings = t.sHead();
    cell.row = r - 1;
    cell.column = column;
    // Holds a reference to the table, not a copy, so the Dataset must outlive the returned cell.
    cell.cell = [&t, r](std::int64_t k) { return t.GetCell(r, k + 1); };
    return cell;
}

// Runs the line lists a double-click opens, as the launchers do.
class CashLines : public Recorder {
public:
    // The family matters only to planTransaction; the financial test passes "FIN" in place of the
    // default.
    explicit CashLines(std::string database, std::string family = "POS")
        : m_database(std::move(database))
        , m_family(std::move(family))
    {
    }
    // Null until a list has been run with success. The tests check it before use, which also
    // catches a click that opened something else or nothing.
    std::shared_ptr<Dataset> lines;

    void ShowXAAdetails(const std::string& v, const std::string& c, const std::optional<Administration>& a) override
    {
        ADFanalyse e;
        e.fDatabase = m_database;
        // The administration reaches the plan through the analysis object, not as an argument, so
        // it has to be set before the plan is made.
        e.administration = a;
        run(e, planCashRegister(e, v, c));
    }
    void ShowTransaction(const std::string& v, const std::optional<Administration>& a) override
    {
        ADFanalyse e;
        e.fDatabase = m_database;
        e.administration = a;
        run(e, planTransaction(e, v, m_family));
    }
    void ShowDocRef(const std::string& v, const std::optional<Administration>& a) override
    {
        ADFanalyse e;
        e.fDatabase = m_database;
        e.administration = a;
        run(e, planDocRef(e, v));
    }

private:
    // A failing ASSERT in a helper leaves only that helper, not the test. The lines then stay null
    // and the caller's own ASSERT stops the test.
    void run(ADFanalyse& e, const std::optional<ViewPlan>& plan)
    {
        ASSERT_TRUE(plan);
        auto result = runViewCall(e, plan->call);
        ASSERT_TRUE(result.ok()) << result.error().message;
        // Shares the table, which must live on after the local result is gone.
        lines = result->table;
    }
    std::string m_database;
    std::string m_family;
};

// Two cash-register administrations read by their reader, with the same
// employees, register, article and transaction numbers: a row of one lists
// the lines of that administration only, the lines its figures count.
TEST(DrillDown, CashRegisterRowsListTheLinesOfTheirAdministration)
{
    const std::string file = testing::fixtureText("xaa/xaa_sample.xaa");
    std::string other
        = testing::replaced(file, "<companyIdent>12345678</companyIdent>", "<companyIdent>87654321</companyIdent>");
    other = testing::replaced(other, "<fiscalYear> 2023 </fiscalYear>", "<fiscalYear>2024</fiscalYear>");
    // Different quantities make the two administrations differ in their sums, so a list that mixed
    // them would not add up to the figure in the clicked row.
    other = testing::replaced(other, "<qnt>2</qnt>", "<qnt>5</qnt>");
    testing::FinancialImport import("POS");
    import::XmlImportOptions options;
    options.multipleFiles = true;
    options.partsOfOne = false;
    ASSERT_TRUE(import.read({ import.writeInput("kassa_1.xaa", file) }, "XAA", options).ok());
    ASSERT_TRUE(import.read({ import.writeInput("kassa_2.xaa", other) }, "XAA", options).ok());
    // With a single administration in the table the checks below would prove nothing about keeping
    // them apart. The slash keeps company and year from running together, so that "1" with "12"
    // differs from "11" with "2".
    ASSERT_EQ(import.rows("SELECT COUNT(DISTINCT companyIdent || '/' || fiscalYear) FROM Kassatransactieregels"),
        (std::vector<std::string> { "2" }));

    // A separate connection for counting the lines directly in the table, independent of the plans
    // under test.
    auto db = sqlite::Database::openReadOnly(import.database());
    ASSERT_TRUE(db.ok());
    std::int64_t checked = 0;
    // Employees, registers and articles: each row's items are its lines' items.
    for (const auto& [type, key] : { std::pair { 1, "empID" }, { 2, "registerID" }, { 4, "artID" } }) {
        ADFanalyse e;
        e.fDatabase = import.database();
        auto overview = e.DSanalyseXAA(type);
        ASSERT_TRUE(overview.ok()) << overview.error().message;
        const Dataset& t = *overview->table;
        // SearchCol counts from 0 and is negative when the heading is missing, while GetCell
        // counts from 1. Hence the + 1 wherever a found column is read.
        const std::int64_t column = t.SearchCol(key);
        ASSERT_GE(column, 0) << type;
        for (std::int64_t r = 1; r <= t.rowcount(); ++r) {
            const DrillCell cell = rowCell(t, r, column, "POS");
            CashLines lines(import.database());
            doubleClick(cell, lines);
            ASSERT_TRUE(lines.lines) << type << " row " << r;
            const Dataset& l = *lines.lines;
            const std::string company = t.GetCell(r, t.SearchCol("companyIdent") + 1);
            const std::string year = t.GetCell(r, t.SearchCol("fiscalYear") + 1);
            // Items of employees and registers, turnover of articles.
            const std::string figure = type == 4 ? "omzetInclBTW" : "aantalItems";
            // The column of the lines that must add up to the figure: quantities to "aantalItems",
            // amounts to "omzetInclBTW".
            const std::string part = type == 4 ? "lineAmntIn" : "qnt";
            double sum = 0;
            for (std::int64_t k = 1; k <= l.rowcount(); ++k) {
                EXPECT_EQ(l.GetCell(k, l.SearchCol("companyIdent") + 1), company);
                EXPECT_EQ(l.GetCell(k, l.SearchCol("fiscalYear") + 1), year);
                sum += readNumber(l.GetCell(k, l.SearchCol(part) + 1)).value;
            }
            // Both sides are floating point numbers read from text, so they are compared with a
            // small tolerance.
            EXPECT_NEAR(sum, readNumber(t.GetCell(r, t.SearchCol(figure) + 1)).value, 1e-9)
                << type << " " << t.GetCell(r, column + 1) << " in " << company;
            // A column name cannot be bound as a parameter, so the key from the fixed list above
            // becomes part of the SQL text, while the values are bound.
            auto counted = db->prepare("SELECT COUNT(*) FROM Kassatransactieregels WHERE " + std::string(key)
                + " = ? AND companyIdent = ? AND fiscalYear = ?");
            ASSERT_TRUE(counted.ok());
            counted->bind(1, t.GetCell(r, column + 1));
            counted->bind(2, company);
            counted->bind(3, year);
            ASSERT_TRUE(counted->step());
            // The sum alone would miss a lost line with amount zero, or errors that cancel out;
            // the number of lines catches those.
            EXPECT_EQ(l.rowcount(), counted->int64(0)) << type << " " << t.GetCell(r, column + 1);
            checked += l.rowcount();
        }
    }
    // The loops would also pass without running once, for instance on an empty overview, so at
    // least one line must have been compared.
    EXPECT_GT(checked, 0);

    // A transaction number of a line row lists that transaction's lines of
    // the row's administration: half of those of the number.
    ADFanalyse all;
    all.fDatabase = import.database();
    auto every = all.DSanalyseXAA(10);
    ASSERT_TRUE(every.ok());
    const Dataset& t = *every->table;
    for (std::int64_t r = 1; r <= t.rowcount(); ++r) {
        const DrillCell cell = rowCell(t, r, t.SearchCol("Trnr"), "POS");
        // Rows without a transaction number have nothing to look up.
        if (t.GetCell(r, cell.column + 1).empty())
            continue;
        CashLines lines(import.database());
        doubleClick(cell, lines);
        ASSERT_TRUE(lines.lines);
        const std::string company = t.GetCell(r, t.SearchCol("companyIdent") + 1);
        for (std::int64_t k = 1; k <= lines.lines->rowcount(); ++k)
            EXPECT_EQ(lines.lines->GetCell(k, lines.lines->SearchCol("companyIdent") + 1), company);
        // Both files hold the same transactions, so a number occurs equally often in each. If it
        // has 6 lines in the table, the list must have 3, and 3 * 2 = 6; a list over both
        // administrations would give 12. The query returns one row for each line, so its size is
        // the count.
        EXPECT_EQ(lines.lines->rowcount() * 2,
            static_cast<std::int64_t>(
                import.rows("SELECT 1 FROM Kassatransactieregels WHERE Trnr = '" + t.GetCell(r, cell.column + 1) + "'")
                    .size()));
    }
}

// Two financial administrations read by their reader with the same journals
// and transaction numbers: a transaction number of a row of one lists the
// lines of that transaction in that administration alone.
TEST(DrillDown, TransactionNumbersAndDocumentsListTheLinesOfTheRowsAdministration)
{
    const std::string file = testing::fixtureText("xaf/awkward_e1_2023.xaf");
    // Only the company is changed. The fiscal year stays equal in both files, so the company alone
    // has to keep the lines apart.
    const std::string other
        = testing::replaced(file, "<companyIdent>E1</companyIdent>", "<companyIdent>E9</companyIdent>");
    testing::FinancialImport import;
    import::XmlImportOptions options;
    options.multipleFiles = true;
    options.partsOfOne = false;
    ASSERT_TRUE(import.read({ import.writeInput("e1.xaf", file) }, "30", options).ok());
    ASSERT_TRUE(import.read({ import.writeInput("e9.xaf", other) }, "30", options).ok());

    auto db = sqlite::Database::openReadOnly(import.database());
    ASSERT_TRUE(db.ok());
    // The same name serves as the column in the SQL and as the heading of the table that is
    // clicked.
    for (const std::string column : { "Trnr", "docRef" }) {
        // Numbers that both administrations use.
        ASSERT_NE(import.rows("SELECT COUNT(*) FROM (SELECT " + column + " FROM Transactieregels WHERE " + column
                      + " <> '' GROUP BY " + column + " HAVING COUNT(DISTINCT companyIdent) = 2)"),
            (std::vector<std::string> { "0" }))
            << column;
        std::int64_t checked = 0;
        // The table to click on is listed for one journal at a time. The journal is not passed to
        // CashLines, and the count below does not name it either, so both cover the whole
        // administration.
        for (const std::string& journal : import.rows("SELECT DISTINCT jrnID FROM Transactieregels")) {
            ADFanalyse e;
            e.fDatabase = import.database();
            e.jrnID = journal;
            auto listed = e.DSanalyse(13);
            ASSERT_TRUE(listed.ok()) << listed.error().message;
            const Dataset& t = *listed->table;
            const std::int64_t key = t.SearchCol(column);
            ASSERT_GE(key, 0) << column;
            for (std::int64_t r = 1; r <= t.rowcount(); ++r) {
                const std::string value = t.GetCell(r, key + 1);
                if (value.empty())
                    continue;
                // The key counts from 0, as rowCell expects; the value above was read with key +
                // 1.
                const DrillCell cell = rowCell(t, r, key, "FIN");
                CashLines lines(import.database(), "FIN");
                doubleClick(cell, lines);
                ASSERT_TRUE(lines.lines) << column << " " << journal << " row " << r;
                const Dataset& l = *lines.lines;
                const std::string company = t.GetCell(r, t.SearchCol("companyIdent") + 1);
                const std::string year = t.GetCell(r, t.SearchCol("fiscalYear") + 1);
                for (std::int64_t k = 1; k <= l.rowcount(); ++k) {
                    EXPECT_EQ(l.GetCell(k, l.SearchCol("companyIdent") + 1), company);
                    EXPECT_EQ(l.GetCell(k, l.SearchCol("fiscalYear") + 1), year);
                }
                auto counted = db->prepare("SELECT COUNT(*) FROM Transactieregels WHERE " + column
                    + " = ? AND companyIdent = ? AND fiscalYear = ?");
                ASSERT_TRUE(counted.ok());
                counted->bind(1, value);
                counted->bind(2, company);
                counted->bind(3, year);
                ASSERT_TRUE(counted->step());
                // Both directions count: a missing line makes the list too short, and a line of
                // another transaction makes it too long even when company and year are right.
                EXPECT_EQ(l.rowcount(), counted->int64(0)) << column << " " << value << " in " << company;
                checked += l.rowcount();
            }
        }
        // Checked for each column separately, so that lines found through "Trnr" cannot hide a
        // "docRef" for which nothing was compared.
        EXPECT_GT(checked, 0) << column;
    }
}

} // namespace
} // namespace tallyrin::views
