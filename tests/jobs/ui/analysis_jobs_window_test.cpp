/*
 * Runs the analysis jobs end to end through runJob. The fixture writes a working and a settings
 * database to a temporary folder, points the process-wide settings at them and registers the jobs;
 * each test then starts a job and looks at what it left behind. The search-term jobs leave a table
 * in Dshare, whereas the risk job writes its rows into the working database, so that test opens
 * the file again. Window messages go to a vector instead of the screen.
 */
#include "jobs/analysis_jobs.h"
#include "jobs/ui/runner_window.h"

#include "analysis/risk_settings.h"
#include "core/dataset.h"
#include "core/shared_state.h"
#include "database/working_schema.h"
#include "platform/sqlite.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tallyrin::jobs {
namespace {

// Jobs 60, 90 and 91 behind the runner window, on a working database of four
// lines and a settings database with two active terms.
class AnalysisJobsWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto data = dir.path() / "data.sqlite";
        ASSERT_TRUE(database::createWorkingDatabase(data, database::financialTables()).ok());
        auto db = tallyrin::testing::openWritable(data.string());
        ASSERT_TRUE(db.ok());
        // T1 has Huur, T2 has kas in both text columns, T3 has only the switched-off term and T4
        // has kas in Trdesc alone. T4 also lacks an amount, which the risk test counts on.
        ASSERT_TRUE(db->exec("INSERT INTO Grootboek (accID, accDesc, companyIdent, fiscalYear) VALUES "
                             "('1000','Kas','E1','2023'),('4000','Huur','E1','2023');"
                             "INSERT INTO Transactieregels (jrnID, trDt, effDate, Trnr, accID, amnt, amntTp, "
                             "amntOriginalSign, Trdesc, desc, companyIdent, fiscalYear) VALUES "
                             "('M','2023-03-01','2023-03-01','T1','4000',1000,'C','P','Huur maart','','E1','2023'),"
                             "('B','2023-03-04','2023-03-04','T2','1000',55.5,'D','N','kasgeld','kas','E1','2023'),"
                             "('B','2023-03-06','2023-03-06','T3','1000',12,'D','P','diversen','','E1','2023'),"
                             "('B','2023-03-07','2023-03-07','T4','1000',NULL,'D','P','kas','','E1','2023');")
                        .ok());
        const auto settings = dir.path() / "main.sqlite";
        auto s = tallyrin::testing::openWritable(settings.string());
        ASSERT_TRUE(s.ok());
        ASSERT_TRUE(s->exec("CREATE TABLE Zoekgroep (Zoektgroep TEXT, GroepAanUit TEXT, versie TEXT);"
                            "CREATE TABLE Zoektermen (Zoekterm TEXT, Zoekgroep TEXT);"
                            "INSERT INTO Zoekgroep VALUES ('G1','aan','1'),('G2','uit','1');"
                            "INSERT INTO Zoektermen VALUES ('kas','G1'),('Huur','G1'),('diversen','G2');")
                        .ok());
        // fappDATA takes the folder that holds data.sqlite, but DBfolderALG takes the full path of
        // the settings file.
        DECLenFUNCTIES::fappDATA = dir.path();
        DECLenFUNCTIES::DBfolderALG = settings;
        DECLenFUNCTIES::sALGkey.clear();
        DeclaratiesADF::sADFmainType.set("FIN");
        registerAnalysisJobs();
    }

    // Dshare outlives the fixture, so the last result is let go here and a later test starts
    // without a table.
    void TearDown() override { DeclaratiesADF::Dshare.set(nullptr); }

    JobRunOutcome run(JobCode code, const std::string& parameter = {})
    {
        JobWindowOptions options;
        options.tickMs = 10;
        options.cancelPollMs = 5;
        // Messages are collected rather than shown, since a real message box would wait for a
        // click.
        options.showMessage = [this](QWidget*, const QString& text) { messages.push_back(text.toStdString()); };
        JobRunOutcome outcome = runJob(nullptr, code, parameter, options);
        QApplication::processEvents();
        return outcome;
    }

    // Dataset counts rows and columns from 1, hence the inclusive bounds.
    std::vector<std::vector<std::string>> rowsOf(const Dataset& t, std::int64_t columns)
    {
        std::vector<std::vector<std::string>> rows;
        for (std::int64_t r = 1; r <= t.rowcount(); ++r) {
            rows.emplace_back();
            for (std::int64_t c = 1; c <= columns; ++c)
                rows.back().push_back(t.GetCell(r, c));
        }
        return rows;
    }

    testing::TempDir dir;
    std::vector<std::string> messages;
};

TEST_F(AnalysisJobsWindow, SearchTermCountsAndLinesBecomeTheResultTable)
{
    ASSERT_EQ(run(JobCode::SearchTermCounts).outcome, JobOutcome::Done);
    auto counts = DeclaratiesADF::Dshare.get();
    ASSERT_NE(counts, nullptr);
    // A row is the term, its hits in Trdesc and its hits in desc. For kas, Trdesc matches in T2
    // (kasgeld) and T4 and desc matches in T2, which gives 2 and 1.
    EXPECT_EQ(
        rowsOf(*counts, 3), (std::vector<std::vector<std::string>> { { "Huur", "1", "0" }, { "kas", "2", "1" } }));

    ASSERT_EQ(run(JobCode::SearchTermLines).outcome, JobOutcome::Done);
    auto lines = DeclaratiesADF::Dshare.get();
    ASSERT_NE(lines, nullptr);
    // counts still holds the first table, so a different pointer proves that the second job
    // published a new one.
    EXPECT_NE(lines, counts);
    EXPECT_EQ(lines->colcount(), 21);
    EXPECT_EQ(lines->rowcount(), 3); // "diversen" is in a group switched off
    EXPECT_TRUE(messages.empty());
}

TEST_F(AnalysisJobsWindow, RiskClassificationRunsWithTheHandedOverSettings)
{
    analysis::RiskChoices choices;
    // T1's amount of 1000 lies above 500, so its flag_amnt is expected to be 1 below.
    choices.numbers[analysis::AmntSize] = "500";
    ASSERT_EQ(run(JobCode::RiskClassification, analysis::buildRiskSettings(choices)).outcome, JobOutcome::Done);
    EXPECT_TRUE(messages.empty());

    auto db = tallyrin::testing::openWritable((dir.path() / "data.sqlite").string());
    ASSERT_TRUE(db.ok());
    auto rows = db->scalar("SELECT COUNT(*) FROM RisicoclassificatieTR");
    ASSERT_TRUE(rows.ok());
    // The two stars unwrap two layers, the Result and the value inside it, so ok() has to be
    // asserted first. COUNT(*) gives a row even for an empty table.
    EXPECT_EQ(std::get<std::int64_t>(**rows), 3); // the line without an amount has none
    auto amnt = db->scalar("SELECT flag_amnt FROM RisicoclassificatieTR r JOIN Transactieregels t ON "
                           "t.rowid = r.trRowID WHERE t.Trnr = 'T1'");
    ASSERT_TRUE(amnt.ok());
    EXPECT_EQ(std::get<std::int64_t>(**amnt), 1);

    // A working database that cannot be opened fails the job and says why.
    DECLenFUNCTIES::fappDATA = dir.path() / "ontbreekt";
    EXPECT_EQ(run(JobCode::RiskClassification).outcome, JobOutcome::Failed);
    EXPECT_EQ(messages.size(), 1u);
}

} // namespace
} // namespace tallyrin::jobs
