/*
 * Runs the flat FEC writer on a working database filled by SQL and compares the file it writes
 * byte for byte. The first test also follows the progress counters and the warnings for values
 * that had to be changed. The others cover a database without rows and two failures, a missing
 * database and a read-only folder, after which the earlier target file must still hold its old
 * text.
 */
#include "export/fec_flat_writer.h"

#include "core/error_report.h"
#include "core/job_context.h"
#include "database/conversion_engine.h"
#include "platform/sqlite.h"
#include "support/temp_dir.h"
#include "support/writer_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

// This file's names, apart from those of the files built with it.
namespace fec_flat_writer_test {

using namespace tallyrin;
using tallyrin::testing::readFile;
namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

class FecFlatWriterTest : public tallyrin::testing::WriterFixture {
protected:
    FecFlatWriterTest()
        : WriterFixture("output.FEC")
    {
    }
};

// Eighteen columns, with one amount and a side (Montant, Sens) in place of separate debit and
// credit columns; a row therefore holds seventeen separators even when its last fields are empty.
constexpr const char* kHeader = "JournalCode|JournalLib|EcritureNum|EcritureDate|CompteNum|CompteLib|CompAuxNum|"
                                "CompAuxLib|PieceRef|PieceDate|EcritureLib|Montant|Sens|EcritureLet|DateLet|"
                                "ValidDate|Montantdevise|Idevise\r\n";

TEST_F(FecFlatWriterTest, GoldenLines)
{
    // Both companies use journal VT and account 706 under different names, so a lookup by code
    // alone could give E3 the wrong ones. The second line is a debit of -3.005: the side turns to
    // C, the amount becomes 3,00 because the double lies just below 3.005, and the currency amount
    // of 100 turns to -100,00 with it.
    sql("INSERT INTO Dagboek (jrnID, \"desc\", companyIdent, fiscalYear) VALUES ('VT', 'Ventes|A', 'C1', '2023'),"
        "('VT', 'Autre', 'C2', '2023');"
        "INSERT INTO Grootboek (accID, accDesc, companyIdent, fiscalYear) VALUES ('706', 'Produits', 'C1', '2023'),"
        "('706', 'Autres', 'C2', '2023');"
        "INSERT INTO Transactieregels (jrnID, Trnr, trDt, accID, custSupID, docRef, effDate, \"desc\", amnt, amntTp, "
        "curAmnt, curCode, companyIdent, fiscalYear) VALUES "
        "('VT', 'E1', '2023-03-31', '706', 'C9', 'F1', '2023-04-01', 'a|b\r\nc\nd', 12.5, 'C', NULL, NULL, 'C1', "
        "'2023'),"
        "('VT', '', '20230401', '706', '', '', '', '\xC3\xA9t\xC3\xA9', -3.005, 'D', 100, 'USD', 'C1', '2023'),"
        "('VT', 'E3', '', '706', '', '', '', '', NULL, 'X', 0, '', 'C2', '2023'),"
        "('VT', 'E4', '', '999', '', '', '', '', 1, 'D', 0, '', 'C1', '2023');");
    JobContext job;
    ASSERT_TRUE(exports::WriteFECflat(m_engine, job).ok());
    EXPECT_EQ(readFile(m_engine.fAuditfileOUT.string()),
        std::string(kHeader)
            // No currency amount: Montantdevise empty.
            + "VT|Ventes A|E1|20230331|706|Produits|C9||F1|20230401|a b  c d|12,50|C|||20230331||\r\n"
              "VT|Ventes A||20230401|706|Produits|||||\xC3\xA9t\xC3\xA9|3,00|C|||20230401|-100,00|USD\r\n"
              // A side other than D or C is credit by the amount rule.
              "VT|Autre|E3||706|Autres||||||0,00|C||||0,00|\r\n"
              // No ledger row: the account's name is empty.
              "VT|Ventes A|E4||999|||||||1,00|D||||0,00|\r\n");
    // Progress counts transaction lines: four were inserted, so total and current both end at 4.
    EXPECT_EQ(job.status.get(), "TRAN");
    EXPECT_EQ(job.total.load(), 4);
    EXPECT_EQ(job.current.load(), 4);
    std::vector<std::string> warnings;
    for (const std::string& row : report()) {
        if (row.starts_with("Tabel / sleutel / kolom"))
            warnings.push_back(row);
    }
    // Dagboek has one name with a "|", yet the count is 3, as it counts the written lines that use
    // the name: E1, the one without a number and E4.
    EXPECT_EQ(warnings,
        (std::vector<std::string> { "Tabel / sleutel / kolom : Dagboek / 3 regels / desc  --->  \"\": bevat \"|\", CR "
                                    "of LF; als spatie geschreven",
            "Tabel / sleutel / kolom : Transactieregels / 1 regels / desc  --->  \"\": bevat \"|\", CR of LF; als "
            "spatie geschreven",
            "Tabel / sleutel / kolom : Transactieregels / 1 regels / amnt  --->  \"\": leeg; FEC vraagt een bedrag "
            "(Montant), als 0,00 geschreven",
            "Tabel / sleutel / kolom : Transactieregels / 1 regels / amntTp  --->  \"X\": "
            "geen D of C; als credit gelezen en als Sens C geschreven (D bij een negatief "
            "bedrag)" }));
}

TEST_F(FecFlatWriterTest, EmptyDatabaseGivesTheHeaderOnly)
{
    JobContext job;
    ASSERT_TRUE(exports::WriteFECflat(m_engine, job).ok());
    EXPECT_EQ(readFile(m_engine.fAuditfileOUT.string()), kHeader);
}

TEST_F(FecFlatWriterTest, FailuresLeaveTheTargetAsItWas)
{
    tallyrin::testing::writeFile(m_engine.fAuditfileOUT.string(), "vorige export");
    {
        const fs::path database = m_engine.fDatabase;
        m_engine.fDatabase = m_dir.path() / "ontbreekt.sqlite";
        JobContext job;
        const Status status = exports::WriteFECflat(m_engine, job);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().kind, ErrorKind::Database);
        // Put back so that the next failure comes from the folder and not from the missing
        // database.
        m_engine.fDatabase = database;
    }
    EXPECT_EQ(readFile(m_engine.fAuditfileOUT.string()), "vorige export");
    // Root is not held back by a folder's permission bits, so the write would not fail for that
    // user.
    if (::geteuid() != 0) {
        const Status status = writeInReadOnlyFolder([this] {
            JobContext job;
            return reported(exports::WriteFECflat(m_engine, job), "96");
        });
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().kind, ErrorKind::Io);
        EXPECT_EQ(readFile(m_engine.fAuditfileOUT.string()), "vorige export");
        const Lines rows = report();
        // Stops the test on another count, since the checks below index up to row 6.
        ASSERT_EQ(rows.size(), 9u);
        EXPECT_EQ(rows[0], "WRITE, ADFTYPE : 96");
        EXPECT_EQ(rows[4], "Regel                             : 0");
        EXPECT_EQ(rows[5], "");
        EXPECT_EQ(rows[6], ErrorModule::rows::kWriteFailed);
    }
}

} // namespace

} // namespace fec_flat_writer_test
