/*
 * Checks which warnings the XAF 4.0 writer leaves for document references that are too long and
 * for a line without a number. A small XAF 3.2 text is read into a working database, the engine is
 * pointed at that database and writes out.xaf, and the table warnings among its errorRows are
 * compared as one list, order included.
 */
#include "core/job_context.h"
#include "database/conversion_engine.h"
#include "export/xaf4_writer.h"
#include "support/financial_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tallyrin;
using tallyrin::testing::FinancialImport;

namespace {

TEST(ExportWarningsTest, ALineWarningNamesTheLineAndShowsALongValueCutWithItsSize)
{
    // A line without a number and a document reference of 47000
    // characters, far over the 255 that XAF 4.0 allows.
    const std::string longReference(47000, 'r');
    FinancialImport source;
    // The first line bears number 7 and a reference of 300 characters, the second no number and
    // one of 47000, so both exceed the limit but only one has to be given a number.
    const std::string file = source.writeInput("lang.xaf",
        tallyrin::testing::smallXaf32({ "1300|Debiteuren|B", "8000|Omzet|P" },
            R"(
<linesCount>3</linesCount><totalDebit>10.00</totalDebit><totalCredit>10.00</totalCredit>
<journal><jrnID>V</jrnID><desc>Verkoop</desc><jrnTp>S</jrnTp>
<transaction><nr>T1</nr><periodNumber>3</periodNumber><trDt>2023-03-04</trDt>
<trLine><nr>7</nr><accID>1300</accID><docRef>)"
                + std::string(300, 'a')
                + R"(</docRef><effDate>2023-03-04</effDate><desc>Factuur</desc><amnt>10.00</amnt>
<amntTp>D</amntTp></trLine>
<trLine><accID>8000</accID><docRef>)"
                + longReference + R"(</docRef><effDate>2023-03-04</effDate><desc>Omzet</desc><amnt>10.00</amnt>
<amntTp>C</amntTp></trLine>
</transaction></journal>)"));
    const Status read = source.read({ file }, "30");
    ASSERT_TRUE(read.ok()) << read.error().message;

    ROZazude engine;
    engine.fDatabase = source.database();
    engine.fAuditfileOUT = source.dir().path() / "out.xaf";
    JobContext job;
    const Status written = exports::WriteXAF4(engine, job);
    ASSERT_TRUE(written.ok()) << written.error().message;
    std::vector<std::string> warnings;
    // Only rows with the prefix of a table warning count here; whatever else the engine reports
    // does not affect the comparison.
    for (const std::string& row : engine.errorRows) {
        if (row.starts_with("Tabel / sleutel / kolom"))
            warnings.push_back(row);
    }
    // The first 80 characters stay, and the size in brackets is that of the whole value, not of
    // the part cut off: 47000, not 46920.
    const std::string shown = std::string(80, 'r') + "... (47000 tekens)";
    EXPECT_EQ(warnings,
        (std::vector<std::string> { "Tabel / sleutel / kolom : Transactieregels / T1, regel 7 / docRef  --->  \""
                + std::string(80, 'a') + "... (300 tekens)\": langer dan 255 tekens",
            // The line without a number comes last and is written as line 8,
            // above the transaction's highest number.
            "Tabel / sleutel / kolom : Transactieregels / T1, regel 8 / docRef  --->  \"" + shown
                + "\": langer dan 255 tekens",
            "Tabel / sleutel / kolom : Transactieregels / 1 regels / nr  --->  \"\": leeg; genummerd boven het "
            "hoogste nummer van hun transactie",
            // No Commercenr: the company's identifier has no element.
            "Tabel / sleutel / kolom : Algemeen /  / companyIdent  --->  \"1 rijen\": XAF 4.0 heeft er geen element "
            "voor; niet geschreven" }));
}

} // namespace
