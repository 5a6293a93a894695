// What the XAF writers make of values at the edges of their formats: fixtures
// read through the real readers, written, checked against the public schema,
// read back and compared, with the export's report.

#include "core/error_report.h"
#include "core/job_context.h"
#include "database/conversion_engine.h"
#include "database/upgrade.h"
#include "export/xaf2_writer.h"
#include "export/xaf3_writer.h"
#include "export/xaf4_writer.h"
#include "platform/sqlite.h"
#include "support/financial_import.h"
#include "support/run_command.h"
#include "support/writable_database.h"
#include "support/xaf_targets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

using namespace tallyrin;
using tallyrin::testing::FinancialImport;
using namespace tallyrin::testing;

namespace {

// `source` written in the format of `code`, checked and read back.
XafWritten writeAndReadBack(const FinancialImport& source, const std::string& code)
{
    // The result gathers what the tests look at: the schema check's exit code and output in
    // `verdict`, the written file in `text`, the database read back from it in `again`, and the
    // rows of the export's report. The source is not rebuilt between calls, so one import can be
    // written in several formats in turn.
    return writeXafTarget(source, xafTarget(code), "carried");
}

// ---- XAF 2.0: the VAT amount of a line ----

TEST(Xaf2VatAmountTest, TheLinesVatAmountComesBackAndARowLeftOutIsReported)
{
    // One VAT row on a line: it comes back whole, with the line's side.
    {
        auto source = importedFixture("conversion/xaf321_subledgers.xaf", "30");
        const XafWritten out = writeAndReadBack(*source, "20");
        EXPECT_EQ(out.verdict.exitCode, 0) << out.verdict.output;
        EXPECT_NE(out.text.find("<vatAmount>21.00</vatAmount>"), std::string::npos);
        // Amounts are formatted to two decimals in SQL, so the comparison is one of text and does
        // not depend on how a number was stored. The ORDER BY makes the row order fixed, which a
        // comparison of whole vectors needs.
        const std::string rows
            = "SELECT jrnID, Trnr, vatID, printf('%.2f', vatAmnt), vatAmntTp FROM BTWdetails ORDER BY 1, 2";
        // The literal row comes first because the comparison with the source on the next line
        // would also hold if both sides were empty.
        EXPECT_EQ(out.again->rows(rows), std::vector<std::string> { "VK|V24-1|H|21.00|C" });
        EXPECT_EQ(out.again->rows(rows), source->rows(rows));
        // The percentage is the other half of the block's choice.
        EXPECT_TRUE(out.reports({ "vatPerc", "21" })) << out.reportText();
    }
    // A webshop line with two VAT rows: the format holds one block, so the
    // other is named in the report; the VAT of the file comes back as far as it goes.
    {
        auto source = importedFixture("conversion/xaf32.xaf", "30");
        // Both VAT rows must have been imported. With one row there would be nothing to leave out,
        // and the choice between H and L below would mean nothing.
        ASSERT_EQ(source->rows("SELECT count(*) FROM BTWdetails"), std::vector<std::string> { "2" });
        const XafWritten out = writeAndReadBack(*source, "20");
        EXPECT_EQ(out.verdict.exitCode, 0) << out.verdict.output;
        const std::vector<std::string> back
            = out.again->rows("SELECT vatID, printf('%.2f', vatAmnt), vatAmntTp FROM BTWdetails ORDER BY 1");
        // This is an assertion that stops the test, since `back[0]` is read below.
        ASSERT_EQ(back.size(), 1u);
        const std::vector<std::string> before
            = source->rows("SELECT vatID, printf('%.2f', vatAmnt), vatAmntTp FROM BTWdetails ORDER BY 1");
        // The test does not fix which of the two rows the writer keeps. It asks only that the row
        // read back is one of the source's own, with code, amount and side together, and not a mix
        // of both.
        EXPECT_NE(std::find(before.begin(), before.end(), back[0]), before.end()) << back[0];
        // The expected loss is worked out from the row that survived. `rfind("H|", 0) == 0` tests
        // for a prefix: if H came back, the report must name "L 4.50", and otherwise it must name
        // "H 21.00".
        const std::string left = back[0].rfind("H|", 0) == 0 ? "L 4.50" : "H 21.00";
        EXPECT_TRUE(out.reports({ "BTWdetails", "vat", left })) << out.reportText();
    }
}

// ---- XAF 3.x: line fields, subledgers and the change log ----

TEST(Xaf3CarriedTest, LineFieldsSubledgersAndChangeLogComeBack)
{
    auto source = importedFixture("conversion/xaf321_subledgers.xaf", "30");
    // These counts are the ground for the rest of the test: the 2 subledger lines and 3 log rows
    // return below as "2 rijen" and "3 rijen" in the reports of the formats that leave them out.
    ASSERT_EQ(source->rows("SELECT count(*) FROM Subadmregel"), std::vector<std::string> { "2" });
    ASSERT_EQ(source->rows("SELECT count(*) FROM Logboek"), std::vector<std::string> { "3" });
    // Each query lists the columns that must survive a round trip. Optional columns go through
    // coalesce, so a NULL in the source and an empty value read back count as equal. Columns
    // without it must match as they are. "desc" is quoted because it is an SQL keyword.
    const char* const queries[] = {
        "SELECT jrnID, Trnr, nr, coalesce(workCostArrRef, ''), coalesce(qntityID, ''), coalesce(qntity, ''), "
        "coalesce(bankAccNr, ''), coalesce(bankIdCd, '') FROM Transactieregels ORDER BY 1, 2, 3",
        "SELECT sbType, sbDesc, linesCount, printf('%.2f', totalDebit), printf('%.2f', totalCredit) "
        "FROM Subadministratie ORDER BY 1",
        "SELECT sbType, nr, jrnID, Trnr, trLineNr, \"desc\", printf('%.2f', amnt), amntTp, docRef, custSupID, invRef, "
        "invPurSalTp, invTp, invDt, coalesce(invDueDt, ''), mutTp, coalesce(qntityID, ''), coalesce(qntity, ''), "
        "coalesce(vatID, ''), printf('%.2f', coalesce(vatPerc, 0)), printf('%.2f', coalesce(vatAmnt, 0)), "
        "coalesce(vatAmntTp, '') FROM Subadmregel ORDER BY 1, 2",
        "SELECT ID, LOGsoort, userID, changeDateTime, changeDescription FROM Logboek ORDER BY 1",
        "SELECT custSupID, bankAccNr, bankIdCd FROM Bankrekeningen ORDER BY 1",
    };
    for (const char* code : { "31", "32" }) {
        SCOPED_TRACE(code);
        const XafWritten out = writeAndReadBack(*source, code);
        EXPECT_EQ(out.verdict.exitCode, 0) << out.verdict.output;
        for (const char* query : queries) {
            SCOPED_TRACE(query);
            // Two empty results would compare as equal, so the source must have rows for each
            // query before the comparison says anything.
            EXPECT_FALSE(source->rows(query).empty());
            EXPECT_EQ(out.again->rows(query), source->rows(query));
        }
        EXPECT_FALSE(out.reports({ "--->" })) << out.reportText();
    }
    // XAF 4.0 has no place for them: the report names what is left out.
    const XafWritten out = writeAndReadBack(*source, "40");
    EXPECT_EQ(out.verdict.exitCode, 0) << out.verdict.output;
    EXPECT_TRUE(out.reports({ "Subadmregel", "2 rijen" })) << out.reportText();
    EXPECT_TRUE(out.reports({ "Logboek", "3 rijen" })) << out.reportText();
    // The four strings must tell the reader which table, which column, how many rows and which
    // format, so a loss on a line field is reported per column and not only per table.
    EXPECT_TRUE(out.reports({ "Transactieregels", "qntity", "2 rijen", "XAF 4.0" })) << out.reportText();
    EXPECT_TRUE(out.reports({ "Transactieregels", "bankIdCd", "1 rijen" })) << out.reportText();
    EXPECT_TRUE(out.reports({ "Bankrekeningen", "bankAccNr", "1 rijen" })) << out.reportText();
    // Nor does XAF 2.0.
    const XafWritten flat = writeAndReadBack(*source, "20");
    EXPECT_EQ(flat.verdict.exitCode, 0) << flat.verdict.output;
    EXPECT_TRUE(flat.reports({ "Transactieregels", "workCostArrRef", "1 rijen", "XAF 2.0" })) << flat.reportText();
    EXPECT_TRUE(flat.reports({ "Subadmregel", "2 rijen" })) << flat.reportText();
}

TEST(Xaf3CarriedTest, SeveralSubledgersOfOneTypeKeepTheirOwnLines)
{
    // One customers' subledger per sales transaction (one of them with two
    // lines), and one suppliers' subledger: six lines in all.
    auto source = importedFixture("conversion/xaf321_subledger_per_transaction.xaf", "30");
    // Lines are joined to their subledger by `subledgerRowID` and not by type. Four subledgers
    // here share the type CU, so a join on sbType would give each of the five customer lines four
    // times, 21 rows in all with the supplier's line, and would not show which subledger a line
    // belongs to.
    const std::string own = "SELECT s.sbType, s.sbDesc, s.linesCount, l.nr, l.jrnID, l.trNr, l.\"desc\", "
                            "printf('%.2f', l.amnt), l.invDueDt FROM Subadmregel AS l JOIN Subadministratie AS s ON "
                            "s.rowid = l.subledgerRowID ORDER BY s.sbDesc, l.nr";
    const std::vector<std::string> lines = source->rows(own);
    // Sorted by description, "Crediteuren" comes first and "Debiteuren V24-1" second, so the two
    // lines of V24-2 stand at indexes 2 and 3. The size is asserted first because those indexes
    // are read next.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[2], "CU|Debiteuren V24-2|2|1|VK|V24-2|Factuur F24-2 termijn 1|121.00|2024-04-10");
    EXPECT_EQ(lines[3], "CU|Debiteuren V24-2|2|2|VK|V24-2|Factuur F24-2 termijn 2|121.00|2024-05-10");
    // The inner join in `own` silently drops a line that has no subledger, so the untied lines are
    // counted separately and must be none.
    EXPECT_EQ(source->rows("SELECT count(*) FROM Subadmregel WHERE subledgerRowID IS NULL"),
        std::vector<std::string> { "0" });
    for (const char* code : { "31", "32" }) {
        SCOPED_TRACE(code);
        const XafWritten out = writeAndReadBack(*source, code);
        EXPECT_EQ(out.verdict.exitCode, 0) << out.verdict.output;
        std::size_t written = 0;
        // The tags are counted in the written text itself, apart from what the reader makes of
        // them. Writing every CU line under every CU subledger would give 5 × 4 + 1 = 21 tags
        // where 6 are expected.
        for (std::size_t at = out.text.find("<sbLine>"); at != std::string::npos;
             at = out.text.find("<sbLine>", at + 1))
            ++written;
        EXPECT_EQ(written, 6u);
        EXPECT_EQ(out.again->rows(own), lines);
        // Four customers' subledgers and one suppliers' subledger: those of the same type must not
        // be merged into one.
        EXPECT_EQ(out.again->rows("SELECT count(*) FROM Subadministratie"), std::vector<std::string> { "5" });
    }
    // XAF 4.0 has no subledgers: the report counts each line once.
    const XafWritten out = writeAndReadBack(*source, "40");
    EXPECT_EQ(out.verdict.exitCode, 0) << out.verdict.output;
    EXPECT_TRUE(out.reports({ "Subadmregel", "6 rijen" })) << out.reportText();
    // A type the format lacks, stored on each of the four: one report line.
    FinancialImport kinds;
    std::string text = tallyrin::testing::fixtureText("conversion/xaf321_subledger_per_transaction.xaf");
    // There is one pass for each of the four customers' subledgers, so that all of them carry "C"
    // and the suppliers' one keeps its own type. The "4 subadministraties" expected in the report
    // rests on this.
    for (int i = 0; i < 4; ++i)
        text = tallyrin::testing::replaced(text, "<sbType>CU</sbType>", "<sbType>C</sbType>");
    const std::string file = kinds.writeInput("soort_c.xaf", text);
    ASSERT_TRUE(kinds.read({ file }, "30").ok());
    const XafWritten typed = writeAndReadBack(kinds, "32");
    EXPECT_EQ(typed.verdict.exitCode, 0) << typed.verdict.output;
    EXPECT_TRUE(typed.reports({ "Subadministratie", "4 subadministraties", "sbType", "\"C\"", "als CU geschreven" }))
        << typed.reportText();
    // The rows are counted as well as matched: the four equal deviations must be gathered into a
    // single row, and no other row may speak of sbType.
    EXPECT_EQ(std::count_if(typed.report.begin(), typed.report.end(),
                  [](const std::string& row) { return row.find("sbType") != std::string::npos; }),
        1);
}

TEST(Xaf3CarriedTest, AnOlderWorkingDatabaseWritesEachSubledgerLineOnce)
{
    // Read before the import tied subledger lines to their subledger: the
    // column is not there, and a line's type has no subledger of its own.
    auto source = importedFixture("conversion/xaf321_subledger_per_transaction.xaf", "30");
    {
        // The writable handle lives only in this block, so it is gone before the upgrade below
        // starts on the same database.
        auto db = tallyrin::testing::openWritable(source->database(), sqlite::OpenMode::ReadWrite);
        ASSERT_TRUE(db.ok());
        // Without this column nothing but sbType links a line to a subledger, and four of the five
        // subledgers share one type. The original division of the lines is lost from here on.
        ASSERT_TRUE(db->exec("ALTER TABLE Subadmregel DROP COLUMN subledgerRowID").ok());
        // The new line has type ZZ, for which Subadministratie has no row. Company and fiscal year
        // are copied from an existing line, so the new one belongs to the same administration. Its
        // amount of 100 on side C gives the credit total expected further down.
        ASSERT_TRUE(db->exec("INSERT INTO Subadmregel (sbType, nr, jrnID, trNr, trLineNr, amnt, amntTp, companyIdent, "
                             "fiscalYear) SELECT 'ZZ', '1', 'VK', 'V24-1', '2', 100, 'C', companyIdent, fiscalYear "
                             "FROM Subadmregel LIMIT 1")
                        .ok());
    }
    // The upgrade has to run after the column is dropped and before anything is written: it brings
    // `subledgerRowID` back and fills it by type, and the query below already joins on it.
    auto upgraded = database::UPDATEadfDB(source->database(), "FIN");
    ASSERT_TRUE(upgraded.ok()) << upgraded.error().message;
    // The lines of a type go to its first subledger; the other type's line stays untied.
    EXPECT_EQ(source->rows("SELECT s.sbDesc, count(*) FROM Subadmregel AS l LEFT JOIN Subadministratie AS s ON "
                           "s.rowid = l.subledgerRowID GROUP BY 1 ORDER BY 1"),
        (std::vector<std::string> { "NULL|1", "Crediteuren|1", "Debiteuren V24-1|5" }));
    const XafWritten out = writeAndReadBack(*source, "32");
    EXPECT_EQ(out.verdict.exitCode, 0) << out.verdict.output;
    std::size_t written = 0;
    for (std::size_t at = out.text.find("<sbLine>"); at != std::string::npos; at = out.text.find("<sbLine>", at + 1))
        ++written;
    // The six lines of the fixture and the added ZZ line, each written once. Leaving out the
    // untied line would give 6, and repeating the customer lines per CU subledger would give far
    // more.
    EXPECT_EQ(written, 7u);
    // The untied line in a subledger of its type, with its count and totals.
    EXPECT_EQ(out.again->rows("SELECT sbType, coalesce(sbDesc, ''), linesCount, printf('%.2f', totalDebit), "
                              "printf('%.2f', totalCredit) FROM Subadministratie WHERE sbType = 'ZZ'"),
        std::vector<std::string> { "ZZ||1|0.00|100.00" });
    EXPECT_EQ(out.again->rows("SELECT count(*) FROM Subadmregel"), std::vector<std::string> { "7" });
}

TEST(Xaf3CarriedTest, TransactionAmountsAndPeriodTimesWithAZoneComeBack)
{
    // Transactions with their own amount (one number in two journals, one
    // without a side, one without an amount), periods with times in a zone.
    const auto transaction = [](const std::string& nr, const std::string& amount) {
        // Each transaction gets two lines of 30.00 that balance, whatever its own amount is.
        // `amount` is a piece of XML placed before the lines and may be empty, which makes a
        // transaction without an amount.
        return "<transaction><nr>" + nr + "</nr><periodNumber>3</periodNumber><trDt>2023-03-04</trDt>" + amount
            + "<trLine><nr>1</nr><accID>1300</accID><effDate>2023-03-04</effDate><amnt>30.00</amnt>"
              "<amntTp>D</amntTp></trLine><trLine><nr>2</nr><accID>8000</accID><effDate>2023-03-04</effDate>"
              "<amnt>30.00</amnt><amntTp>C</amntTp></trLine></transaction>";
    };
    // Four transactions of two lines give linesCount 8, and 4 × 30.00 gives 120.00 on each side.
    // The transactions' own amounts, such as 99.00, play no part in these totals. T1 stands in
    // both journals, so a number identifies a transaction only together with its journal.
    const std::string journals = "<linesCount>8</linesCount><totalDebit>120.00</totalDebit>"
                                 "<totalCredit>120.00</totalCredit><journal><jrnID>V</jrnID><desc>Verkoop</desc>"
        + transaction("T1", "<amnt>30.00</amnt><amntTp>D</amntTp>") + transaction("T2", "<amnt>12.50</amnt>")
        + transaction("T3", "") + "</journal><journal><jrnID>M</jrnID><desc>Memoriaal</desc>"
        + transaction("T1", "<amnt>99.00</amnt><amntTp>C</amntTp>") + "</journal>";
    std::string text = tallyrin::testing::smallXaf32({ "1300|Debiteuren|B", "8000|Omzet|P" }, journals);
    // The periods go in directly before the transactions element. If the helper's text did not
    // have that tag, `find` would return npos and `insert` would throw, so the test cannot go on
    // unnoticed without its periods.
    text.insert(text.find("<transactions>"),
        "<periods><period><periodNumber>3</periodNumber><startDatePeriod>2023-03-01</startDatePeriod>"
        "<startTimePeriod>00:00:00+01:00</startTimePeriod><endDatePeriod>2023-03-31</endDatePeriod>"
        "<endTimePeriod>23:59:59Z</endTimePeriod></period><period><periodNumber>4</periodNumber>"
        "<startDatePeriod>2023-04-01</startDatePeriod><startTimePeriod>08:30:00</startTimePeriod>"
        "<endDatePeriod>2023-04-30</endDatePeriod><endTimePeriod>17:00:00.5-05:00</endTimePeriod></period>"
        "</periods>\n");
    FinancialImport source;
    ASSERT_TRUE(source.read({ source.writeInput("bedragen.xaf", text) }, "30").ok());
    // SQLite's printf turns a NULL into 0.00, so the CASE keeps a missing amount apart from a real
    // zero. The journal *BB* holds the opening balance and is left out of the comparison.
    const std::string amounts = "SELECT jrnID, nr, CASE WHEN coalesce(amnt, '') = '' THEN '' ELSE printf('%.2f', "
                                "amnt) END, coalesce(amntTp, '') FROM Transacties WHERE jrnID <> '*BB*' ORDER BY 1, 2";
    ASSERT_EQ(
        source.rows(amounts), (std::vector<std::string> { "M|T1|99.00|C", "V|T1|30.00|D", "V|T2|12.50|", "V|T3||" }));
    const std::string times = "SELECT periodNumber, startTimePeriod, endTimePeriod FROM Perioden ORDER BY 1";
    // The period number 3 is stored as "03". The times are compared as text: zone, "Z" and the
    // fraction of a second must stay exactly as they were, and a time without a zone must not gain
    // one.
    ASSERT_EQ(source.rows(times),
        (std::vector<std::string> { "03|00:00:00+01:00|23:59:59Z", "04|08:30:00|17:00:00.5-05:00" }));
    for (const char* code : { "31", "32" }) {
        SCOPED_TRACE(code);
        const XafWritten out = writeAndReadBack(source, code);
        EXPECT_EQ(out.verdict.exitCode, 0) << out.verdict.output;
        EXPECT_EQ(out.again->rows(amounts), source.rows(amounts));
        EXPECT_EQ(out.again->rows(times), source.rows(times));
        // Since amounts and times come back whole, the report must not name either table. That
        // includes T2, whose amount has no side, and T3, which has no amount at all.
        EXPECT_FALSE(out.reports({ "Transacties" })) << out.reportText();
        EXPECT_FALSE(out.reports({ "Perioden" })) << out.reportText();
    }
    // XAF 4.0 has neither: the report names the amounts.
    const XafWritten out = writeAndReadBack(source, "40");
    EXPECT_EQ(out.verdict.exitCode, 0) << out.verdict.output;
    // Three of the four transactions have an amount: 30.00, 12.50 and 99.00. T3 has none and so
    // loses nothing.
    EXPECT_TRUE(out.reports({ "Transacties", "amnt", "3 rijen" })) << out.reportText();
    // A number twice in a journal: one transaction with the lines of both,
    // the first amount, and the other named.
    FinancialImport twice;
    std::string repeated = text;
    // The second T1 is placed at the end of journal V, after the first one with 30.00, so "the
    // first amount" is well defined. T1 in journal M is a different transaction and must not be
    // drawn into this.
    repeated.insert(repeated.find("</journal><journal><jrnID>M</jrnID>"), transaction("T1", "<amnt>5.00</amnt>"));
    ASSERT_TRUE(twice.read({ twice.writeInput("dubbel.xaf", repeated) }, "30").ok());
    const XafWritten back = writeAndReadBack(twice, "32");
    EXPECT_EQ(back.verdict.exitCode, 0) << back.verdict.output;
    // The comparison is with `source`, which has T1 once, and not with `twice`: after writing,
    // journal V must look as if the amount 5.00 had never been there, with 30.00 and side D on T1.
    EXPECT_EQ(back.again->rows(amounts), source.rows(amounts));
    EXPECT_TRUE(back.reports({ "Transacties", "1 transacties", "amnt", "alleen het eerste bedrag geschreven" }))
        << back.reportText();
}

TEST(Xaf3CarriedTest, QuantitiesOutsideTheSchemaAreLeftOutAndReported)
{
    auto source = importedFixture("conversion/xaf321_subledgers.xaf", "30");
    {
        // The values are changed in the database after the import, so the writer meets them
        // directly. One fails for being a fraction, the other for being one above the upper bound
        // of 9999.
        auto db = tallyrin::testing::openWritable(source->database());
        ASSERT_TRUE(db->exec("UPDATE Transactieregels SET qntity = 2.5 WHERE jrnID = 'VK' AND nr = '2';").ok());
        ASSERT_TRUE(db->exec("UPDATE Transactieregels SET qntity = 10000 WHERE jrnID = 'IK' AND nr = '1';").ok());
    }
    const XafWritten out = writeAndReadBack(*source, "32");
    EXPECT_EQ(out.verdict.exitCode, 0) << out.verdict.output;
    // The report must give both the refused value and the range, so a reader can see why the
    // quantity is not in the file.
    EXPECT_TRUE(out.reports({ "qntity", "2.5", "1 tot 9999" })) << out.reportText();
    EXPECT_TRUE(out.reports({ "qntity", "10000" })) << out.reportText();
    // XAF 3.1 counts every whole number.
    const XafWritten older = writeAndReadBack(*source, "31");
    // The same database is written again in the other version, which shows that the limit belongs
    // to XAF 3.2 and not to the value: 10000 is written there and not reported.
    EXPECT_EQ(older.verdict.exitCode, 0) << older.verdict.output;
    EXPECT_NE(older.text.find("<qntity>10000</qntity>"), std::string::npos);
    EXPECT_FALSE(older.reports({ "qntity", "10000" })) << older.reportText();
}

// ---- Values outside the target's sets ----

TEST(XafValueSetTest, SidesAreWrittenDOrCAndEveryLineCountsInTheTotalItIsWrittenIn)
{
    // Sides "d" and "c" and a side "X", which the amount rule reads as credit.
    auto source = importedFixture("conversion/odd_values.xaf", "30");
    ASSERT_EQ(source->rows("SELECT group_concat(amntTp, '') FROM (SELECT amntTp FROM Transactieregels ORDER BY nr)"),
        std::vector<std::string> { "dcX" });
    // Everything that is not D or d counts as negative here, the same rule that makes "X" a
    // credit. The query therefore gives the same sum before writing, with d, c and X, as after it,
    // with the sides normalized.
    const std::string signedTotal = "SELECT printf('%.2f', total(CASE WHEN amntTp IN ('D', 'd') THEN amnt ELSE "
                                    "-amnt END)) FROM Transactieregels";
    for (const XafTarget& format : xafTargets()) {
        SCOPED_TRACE(format.code);
        const XafWritten out = writeAndReadBack(*source, format.code);
        EXPECT_EQ(out.verdict.exitCode, 0) << out.verdict.output;
        // The credit total has to include the line with side "X". If the header left out a line
        // that is written as credit, the total and the lines of the file would disagree.
        EXPECT_NE(out.text.find("<totalCredit>100.00</totalCredit>"), std::string::npos);
        EXPECT_TRUE(out.reports({ "amntTp", "\"X\"" })) << out.reportText();
        // Only the unknown side is reported. Writing "d" as "D" changes no meaning and is not
        // listed as a deviation.
        EXPECT_FALSE(out.reports({ "amntTp", "\"d\"" })) << out.reportText();
        EXPECT_EQ(out.again->rows(signedTotal), source->rows(signedTotal));
        // These checks look for elements by name in the 3.x and 4.0 files. For XAF 2.0 the schema
        // check, the total, the report and the signed sum above have to do.
        if (std::string(format.code) != "20") {
            EXPECT_EQ(out.text.find("<amntTp>d</amntTp>"), std::string::npos);
            EXPECT_EQ(out.text.find("<amntTp>X</amntTp>"), std::string::npos);
            EXPECT_NE(out.text.find("<jrnTp>C</jrnTp>"), std::string::npos);
        }
    }
}

TEST(XafValueSetTest, AJournalTypeTheFormatLacksIsWrittenAsZWithAWarning)
{
    // A Norwegian SAF-T file: journal type "A", a company in Norway. Its
    // account type "GL" is none of the format's either; with no RGS code or
    // opening balance to derive a kind from, the three accounts are written
    // with the format's mixed kind M (B in XAF 4.0, which has none), reported
    // once with their number, and the file validates.
    auto source = importedFixture("conversion/saft_no.xml", "saft");
    ASSERT_EQ(source->rows("SELECT jrnTp FROM Dagboek WHERE jrnID = 'GL'"), std::vector<std::string> { "A" });
    for (const char* code : { "31", "32", "40" }) {
        SCOPED_TRACE(code);
        const XafWritten out = writeAndReadBack(*source, code);
        EXPECT_EQ(out.verdict.exitCode, 0) << out.verdict.output;
        const std::string kind = std::string(code) == "40" ? "B" : "M";
        EXPECT_TRUE(out.reports({ "Grootboek / 3 rekeningen / accTp", "\"GL\"", "als " + kind + " geschreven" }))
            << out.reportText();
        // DISTINCT with exactly one expected row covers all accounts at once: one account written
        // with another kind would add a second row.
        EXPECT_EQ(out.again->rows("SELECT DISTINCT accTp FROM Grootboek"), std::vector<std::string> { kind });
        EXPECT_NE(out.text.find("<jrnTp>Z</jrnTp>"), std::string::npos);
        EXPECT_TRUE(out.reports({ "Dagboek", "GL", "jrnTp", "\"A\"" })) << out.reportText();
        EXPECT_TRUE(out.reports({ "taxRegistrationCountry", "NO" })) << out.reportText();
        // The replacement is not undone on reading: "A" is gone after the round trip, and the
        // report is the place where the original type can still be found.
        EXPECT_EQ(out.again->rows("SELECT jrnTp FROM Dagboek WHERE jrnID = 'GL'"), std::vector<std::string> { "Z" });
    }
    const XafWritten out = writeAndReadBack(*source, "20");
    EXPECT_EQ(out.verdict.exitCode, 0) << out.verdict.output;
}

TEST(XafValueSetTest, ASaft10FileWritesCodesAndDatesTheSchemaAsksForAndReportsEachOnce)
{
    // The SAF-T 1.0 shape: English account kinds, country names (one no
    // code stands for), lines without ValueDate and one without RecordID.
    auto source = importedFixture("conversion/saft10.xml", "saft");
    for (const char* code : { "31", "32", "40" }) {
        SCOPED_TRACE(code);
        const XafWritten out = writeAndReadBack(*source, code);
        EXPECT_EQ(out.verdict.exitCode, 0) << out.verdict.output;
        // Accounts are grouped by the original kind, each with its own count: two with "Liability"
        // go to B and one with "Revenue" to P.
        EXPECT_TRUE(
            out.reports({ "Grootboek / 2 rekeningen / accTp", "\"Liability\"", "als B geschreven (naar de soort)" }))
            << out.reportText();
        EXPECT_TRUE(out.reports({ "Grootboek / 1 rekeningen / accTp", "\"Revenue\"", "als P geschreven" }))
            << out.reportText();
        EXPECT_EQ(out.again->rows("SELECT accID || accTp FROM Grootboek ORDER BY accID"),
            (std::vector<std::string> { "1300B", "1510B", "1600B", "8000P" }));
        EXPECT_NE(out.text.find("<country>BE</country>"), std::string::npos);
        EXPECT_NE(out.text.find("<country>NL</country>"), std::string::npos);
        // A country name that cannot be turned into a code is left out entirely and not shortened
        // or passed on as it is, while "België" is written as BE. Both are reported, with
        // different endings.
        EXPECT_EQ(out.text.find("Atlantis"), std::string::npos);
        EXPECT_TRUE(out.reports({ "Adressen / 1 adressen / country", "\"België\"", "als BE geschreven" }))
            << out.reportText();
        EXPECT_TRUE(out.reports({ "Adressen / 1 adressen / country", "\"Atlantis\"", "niet geschreven" }))
            << out.reportText();
        EXPECT_TRUE(out.reports({ "Transactieregels / 3 regels / effDate", "datum van de transactie" }))
            << out.reportText();
        // One distinct date over all lines shows that the lines without a date of their own took
        // that of the transaction, 2023-05-12.
        EXPECT_EQ(out.again->rows("SELECT DISTINCT effDate FROM Transactieregels"),
            std::vector<std::string> { "2023-05-12" });
        // The line without RecordID is numbered above the transaction's 1 and 2.
        EXPECT_TRUE(out.reports({ "Transactieregels / 1 regels / nr" })) << out.reportText();
        EXPECT_EQ(out.again->rows("SELECT nr || ':' || accID FROM Transactieregels ORDER BY nr"),
            (std::vector<std::string> { "1:1300", "2:1510", "3:8000" }));
    }
}

// ---- Smaller losses and invalid files ----

TEST(XafSmallLossTest, Xaf32WritesEveryLinePastTheNineThousandNineHundredNinetyNineItsSchemaCounts)
{
    // 3334 transactions of three lines: 10002 lines, three more than the
    // 3.2.1 schema's linesCount allows, and one subledger of 10001 lines.
    // Every version writes them all; XAF 3.2 reports once per count that a
    // strict check may refuse it.
    std::string journal = "<linesCount>10002</linesCount><totalDebit>100040.00</totalDebit>"
                          "<totalCredit>100040.00</totalCredit><journal><jrnID>V</jrnID><desc>Verkoop</desc>"
                          "<jrnTp>S</jrnTp>";
    for (int t = 1; t <= 3334; ++t) {
        // Five characters and the closing zero fit in the buffer: the numbers run from T0001 to
        // T3334, padded to a fixed width.
        char number[8];
        std::snprintf(number, sizeof number, "T%04d", t);
        journal += std::string("<transaction><nr>") + number
            + "</nr><periodNumber>3</periodNumber><trDt>2023-03-04</trDt>"
              "<trLine><nr>1</nr><accID>1300</accID><effDate>2023-03-04</effDate><amnt>30.00</amnt>"
              "<amntTp>D</amntTp></trLine>"
              "<trLine><nr>2</nr><accID>8000</accID><effDate>2023-03-04</effDate><amnt>20.00</amnt>"
              "<amntTp>C</amntTp></trLine>"
              "<trLine><nr>3</nr><accID>8100</accID><effDate>2023-03-04</effDate><amnt>10.00</amnt>"
              "<amntTp>C</amntTp></trLine></transaction>";
    }
    journal += "</journal><subledgers><subledger><sbType>CU</sbType><linesCount>10001</linesCount>"
               "<totalDebit>300030.00</totalDebit><totalCredit>0.00</totalCredit>";
    for (int l = 1; l <= 10001; ++l) {
        // Each line names a transaction of the journal and its debit line.
        char transaction[8];
        std::snprintf(transaction, sizeof transaction, "T%04d", 1 + (l - 1) % 3334);
        journal += "<sbLine><nr>" + std::to_string(l) + "</nr><jrnID>V</jrnID><trNr>" + transaction
            + "</trNr><trLineNr>1</trLineNr><amnt>30.00</amnt><amntTp>D</amntTp></sbLine>";
    }
    journal += "</subledger></subledgers>";
    FinancialImport source;
    const std::string file = source.writeInput("groot.xaf",
        tallyrin::testing::smallXaf32({ "1300|Debiteuren|B", "8000|Omzet|P", "8100|Omzet laag|P" }, journal));
    ASSERT_TRUE(source.read({ file }, "30").ok());
    ASSERT_EQ(source.rows("SELECT count(*) FROM Transactieregels"), std::vector<std::string> { "10002" });
    // The file has one subledger, so its row has rowid 1 and all 10001 lines must be tied to it.
    ASSERT_EQ(
        source.rows("SELECT count(*) FROM Subadmregel WHERE subledgerRowID = 1"), std::vector<std::string> { "10001" });
    // Every subledger line names a line that exists (a set difference: the
    // correlated form scans the lines once per subledger line).
    ASSERT_EQ(source.rows("SELECT count(*) FROM (SELECT jrnID, trNr, trLineNr FROM Subadmregel "
                          "EXCEPT SELECT jrnID, Trnr, nr FROM Transactieregels)"),
        std::vector<std::string> { "0" });
    // Four figures stand in for comparing 10002 rows: the number of lines, the number of
    // transactions, and the sum per side. A CASE without ELSE gives NULL for the other side, which
    // total() skips.
    const std::string totals = "SELECT count(*), count(DISTINCT Trnr), printf('%.2f', total(CASE amntTp WHEN 'D' "
                               "THEN amnt END)), printf('%.2f', total(CASE amntTp WHEN 'C' THEN amnt END)) FROM "
                               "Transactieregels";
    const std::string subledger = "SELECT count(*), count(DISTINCT nr), printf('%.2f', total(amnt)) FROM Subadmregel";
    for (const char* code : { "32", "31" }) {
        SCOPED_TRACE(code);
        const XafWritten out = writeAndReadBack(source, code);
        // Both counts must stand in the file as they are, not capped at 9999, and the last
        // transaction must be there too, so nothing was cut off at the limit.
        EXPECT_NE(out.text.find("<linesCount>10002</linesCount>"), std::string::npos);
        EXPECT_NE(out.text.find("<linesCount>10001</linesCount>"), std::string::npos);
        EXPECT_NE(out.text.find("<nr>T3334</nr>"), std::string::npos);
        EXPECT_EQ(out.again->rows(totals), source.rows(totals));
        EXPECT_EQ(out.again->rows(subledger), source.rows(subledger));
        if (std::string(code) == "32") {
            // The strict schema refuses the two counts, and nothing else.
            EXPECT_NE(out.verdict.exitCode, 0);
            const std::string& said = out.verdict.output;
            const std::string mark = "validity error : Element '";
            int refused = 0;
            // Each message names the element as a namespace in braces followed by the local name.
            // The comparison starts just after the closing brace and takes 11 characters,
            // "linesCount" with its closing quote, so a longer element name that starts the same
            // way would not pass.
            for (std::size_t at = said.find(mark); at != std::string::npos; at = said.find(mark, at + 1)) {
                ++refused;
                EXPECT_EQ(said.compare(said.find('}', at) + 1, 11, "linesCount'"), 0) << said.substr(at, 200);
            }
            // One refusal is for the 10002 lines of the transactions and one for the 10001 lines
            // of the subledger.
            EXPECT_EQ(refused, 2) << said;
            EXPECT_TRUE(out.reports({ "Transactieregels", "linesCount", "\"10002 regels\"",
                "hoger dan 9999; alle regels geschreven, maar een strikte controle tegen het XAF 3.2.1-schema, dat ten "
                "hoogste 9999 telt, kan dit aantal weigeren" }))
                << out.reportText();
            EXPECT_TRUE(out.reports({ "Subadministratie", "linesCount", "\"1 subadministraties\"", "hoger dan 9999" }))
                << out.reportText();
            // The report has one row per count that is too high, not one per line beyond the
            // limit.
            EXPECT_EQ(std::count_if(out.report.begin(), out.report.end(),
                          [](const std::string& row) { return row.find("hoger dan 9999") != std::string::npos; }),
                2);
        } else {
            EXPECT_EQ(out.verdict.exitCode, 0) << out.verdict.output;
            EXPECT_FALSE(out.reports({ "linesCount" })) << out.reportText();
        }
    }
    const XafWritten out = writeAndReadBack(source, "40");
    EXPECT_EQ(out.verdict.exitCode, 0) << out.verdict.output;
    EXPECT_FALSE(out.reports({ "linesCount" })) << out.reportText();
    // Only the transaction lines are compared here, because XAF 4.0 has no subledgers to read
    // back.
    EXPECT_EQ(out.again->rows(totals), source.rows(totals));
}

TEST(XafSmallLossTest, AnOpeningBalanceWithoutADateIsWrittenOnTheFirstDayOfTheFiscalYear)
{
    // A package that writes a zero date for the opening balance.
    FinancialImport source;
    std::string text = tallyrin::testing::smallXaf32({ "1300|Debiteuren|B", "0800|Eigen vermogen|B" },
        "<linesCount>0</linesCount><totalDebit>0.00</totalDebit><totalCredit>0.00</totalCredit>");
    // The balance is built apart from the transactions, whose totals are zero: two lines of
    // 500.00, one on each side, with a date that is no calendar date.
    text.insert(text.find("<transactions>"),
        "<openingBalance><opBalDate>0000-00-00</opBalDate><linesCount>2</linesCount><totalDebit>500.00</totalDebit>"
        "<totalCredit>500.00</totalCredit><obLine><nr>1</nr><accID>1300</accID><amnt>500.00</amnt><amntTp>D</amntTp>"
        "</obLine><obLine><nr>2</nr><accID>0800</accID><amnt>500.00</amnt><amntTp>C</amntTp></obLine>"
        "</openingBalance>\n");
    ASSERT_TRUE(source.read({ source.writeInput("beginbalans.xaf", text) }, "30").ok());
    // The import keeps the zero date as it is and puts the lines in journal *BB*, so replacing the
    // date is the work of the writers.
    ASSERT_EQ(source.rows("SELECT DISTINCT trDt FROM Transactieregels WHERE jrnID = '*BB*'"),
        std::vector<std::string> { "0000-00-00" });
    for (const char* code : { "20", "31", "32", "40" }) {
        SCOPED_TRACE(code);
        const XafWritten out = writeAndReadBack(source, code);
        EXPECT_EQ(out.verdict.exitCode, 0) << out.verdict.output;
        // A fixed date far in the past would pass the schema too, so the test rules it out by name
        // and asks for the start date of the fiscal year.
        EXPECT_EQ(out.text.find("1900-01-01"), std::string::npos);
        EXPECT_EQ(out.again->rows("SELECT DISTINCT trDt FROM Transactieregels WHERE jrnID = '*BB*'"),
            std::vector<std::string> { "2023-01-01" });
        // The report counts the opening balance as one transaction although it has two lines, and
        // names the date that was used.
        EXPECT_TRUE(out.reports({ "Transactieregels", "1 transacties", "trDt",
            "beginbalans (dagboek *BB*) zonder datum; geschreven met de eerste dag van het boekjaar (startDate "
            "2023-01-01)" }))
            << out.reportText();
    }
}

TEST(XafSmallLossTest, ADatabaseWithoutLinesWritesNoTransactions)
{
    FinancialImport source;
    // The file has a ledger account but no transactions element at all, so the database has master
    // data and not a single line.
    const std::string file = source.writeInput("zonder_regels.xaf",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<auditfile xmlns=\"http://www.auditfiles.nl/XAF/3.2\">"
        "<header><fiscalYear>2024</fiscalYear><startDate>2024-01-01</startDate><endDate>2024-12-31</endDate>"
        "<curCode>EUR</curCode><dateCreated>2025-01-15</dateCreated><softwareDesc>Pakket</softwareDesc>"
        "<softwareVersion>1</softwareVersion></header><company><companyIdent>55</companyIdent>"
        "<companyName>Leeg</companyName><taxRegistrationCountry>NL</taxRegistrationCountry>"
        "<taxRegIdent>NL1</taxRegIdent><generalLedger><ledgerAccount><accID>1000</accID><accDesc>Kas</accDesc>"
        "<accTp>B</accTp></ledgerAccount></generalLedger></company></auditfile>\n");
    ASSERT_TRUE(source.read({ file }, "30").ok());
    ASSERT_EQ(source.rows("SELECT count(*) FROM Transactieregels"), std::vector<std::string> { "0" });
    for (const XafTarget& format : xafTargets()) {
        SCOPED_TRACE(format.code);
        const XafWritten out = writeAndReadBack(source, format.code);
        EXPECT_EQ(out.verdict.exitCode, 0) << out.verdict.output;
    }
    // A valid file could still hold an empty transactions element. For XAF 3.2 the element must be
    // absent, as it was in the input.
    EXPECT_EQ(writeAndReadBack(source, "32").text.find("<transactions>"), std::string::npos);
}

TEST(XafSmallLossTest, Xaf2AddressesKeepTheirValuesInTheFormsTheSchemaAllows)
{
    auto source = importedFixture("conversion/odd_values.xaf", "30");
    const XafWritten out = writeAndReadBack(*source, "20");
    EXPECT_EQ(out.verdict.exitCode, 0) << out.verdict.output;
    // The street address without a number has its extension in `address`; the
    // postal address has its extension with the number and its property with the street.
    EXPECT_EQ(out.again->rows("SELECT ADRESsoort, streetname, coalesce(number, ''), coalesce(numberExtension, ''), "
                              "coalesce(property, ''), region FROM Adressen WHERE custSupID = 'P1' ORDER BY 1"),
        (std::vector<std::string> { "P|Postbus 12 A, Kantoor||||Gelderland", "S|Laan bis|||Het Hof|Gelderland" }));
    // Values that moved to another element are still in the file, so the report must not list them
    // as lost.
    EXPECT_FALSE(out.reports({ "region" })) << out.reportText();
    EXPECT_FALSE(out.reports({ "numberExtension" })) << out.reportText();
    EXPECT_FALSE(out.reports({ "property" })) << out.reportText();
}

TEST(XafSmallLossTest, Xaf4WritesNoCommerceNumberWithoutOneAndNamesTheCompanysIdentifier)
{
    auto source = importedFixture("conversion/xaf321_subledgers.xaf", "30");
    // The fixture has no commerce number but does have an identifier, so the test can tell whether
    // the writer puts the one in the place of the other.
    ASSERT_EQ(source->rows("SELECT coalesce(Commercenr, ''), companyIdent FROM Algemeen"),
        std::vector<std::string> { "|ID123456" });
    const XafWritten out = writeAndReadBack(*source, "40");
    EXPECT_EQ(out.verdict.exitCode, 0) << out.verdict.output;
    EXPECT_EQ(out.text.find("<Commercenr>"), std::string::npos);
    // `reports` gives a number of matches. Here it has to be exactly one, so the identifier is
    // neither passed over nor reported twice.
    EXPECT_EQ(out.reports({ "Algemeen /  / companyIdent", "\"1 rijen\"", "XAF 4.0 heeft er geen element voor" }), 1u)
        << out.reportText();
    EXPECT_EQ(out.again->rows("SELECT coalesce(Commercenr, '') FROM Algemeen"), std::vector<std::string> { "" });
}

} // namespace
