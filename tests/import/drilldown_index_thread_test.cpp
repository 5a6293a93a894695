#include "analysis/risk_classification.h"
#include "app/readers_and_writers.h"
#include "core/dataset.h"
#include "core/dataset_cache.h"
#include "core/job_context.h"
#include "database/drilldown_indexes.h"
#include "database/maintenance_connection.h"
#include "database/staged_database.h"
#include "import/manual_csv_reader.h"
#include "import/manual_import_writers.h"
#include "import/status_job.h"
#include "platform/sqlite.h"
#include "reference/editor_store.h"
#include "reference/master_data_edits.h"
#include "support/drill_down.h"
#include "support/financial_import.h"
#include "support/writable_database.h"
#include "views/entity_year_choice.h"
#include "xaf_generator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace tallyrin;
using database::DrilldownIndexBuilder;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kLines = 20000;
constexpr auto kBound = std::chrono::seconds(120);

// The drill-down indexes built on a worker after a real import of a generated
// XAF 3.2 file, beside drill-downs, stops and a swap of the database.
class DrilldownIndexThread : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench::XafGeneratorOptions options;
        options.lineCount = kLines;
        const std::string file = (m_import.dir().path() / "groot.xaf").string();
        ASSERT_TRUE(bench::generateXafFile(options, file).ok());
        ASSERT_TRUE(m_import.read({ file }, "30").ok());
        m_account = m_import
                        .rows("SELECT accID FROM Transactieregels GROUP BY accID ORDER BY COUNT(*) DESC, accID "
                              "LIMIT 1")
                        .at(0);
        m_journal = m_import
                        .rows("SELECT jrnID FROM Transactieregels GROUP BY jrnID ORDER BY COUNT(*) DESC, jrnID "
                              "LIMIT 1")
                        .at(0);
    }

    std::vector<std::string> indexes() const
    {
        return m_import.rows("SELECT name FROM sqlite_master WHERE type = 'index' AND name IN "
                             "('Transactieregels_accID', 'Transactieregels_jrnID') ORDER BY name");
    }

    // The ledger card (kind 5) or journal list (kind 13), every cell.
    std::vector<std::string> drillDown(std::int64_t kind) const
    {
        return tallyrin::testing::drillDownRows(m_import.database(), kind, m_account, m_journal);
    }

    tallyrin::testing::FinancialImport m_import;
    std::string m_account;
    std::string m_journal;
};

TEST_F(DrilldownIndexThread, BuildsBothIndexesWhileDrillDownsAnswerAlike)
{
    ASSERT_TRUE(indexes().empty());
    DrilldownIndexBuilder builder;
    builder.start(m_import.database());
    // Drill-downs that come first, while the worker builds, wait or run without the index.
    const std::vector<std::string> cardDuring = drillDown(5);
    const std::vector<std::string> journalDuring = drillDown(13);
    ASSERT_TRUE(builder.waitFor(kBound));
    EXPECT_EQ(indexes(), (std::vector<std::string> { "Transactieregels_accID", "Transactieregels_jrnID" }));
    // The report automation's first period list finds its index made too.
    EXPECT_EQ(m_import.rows("SELECT name FROM sqlite_master WHERE type = 'index' AND name = "
                            "'Transactieregels_periodNumber'"),
        (std::vector<std::string> { "Transactieregels_periodNumber" }));
    EXPECT_FALSE(cardDuring.empty());
    EXPECT_FALSE(journalDuring.empty());
    EXPECT_EQ(drillDown(5), cardDuring);
    EXPECT_EQ(drillDown(13), journalDuring);
    EXPECT_EQ(m_import.rows("PRAGMA integrity_check"), (std::vector<std::string> { "ok" }));
}

TEST_F(DrilldownIndexThread, LedgerCardAskedBeforeTheBuildHasReadTheTableScansAndLeavesTheIndexToTheBuild)
{
    // A writer holds the program's build off before it reads anything: a
    // ledger card asked meanwhile answers by a scan, without building the
    // index itself, and the build makes it once the writer is done.
    auto writer = tallyrin::testing::openWritable(m_import.database(), sqlite::OpenMode::ReadWrite);
    ASSERT_TRUE(writer.ok());
    ASSERT_TRUE(writer->exec("BEGIN IMMEDIATE").ok());
    DrilldownIndexBuilder& builder = database::drilldownIndexBuilder();
    EXPECT_FALSE(builder.scanIsSooner(m_import.database(), database::DrilldownIndex::Account));
    builder.start(m_import.database());
    EXPECT_TRUE(builder.scanIsSooner(m_import.database(), database::DrilldownIndex::Account));
    EXPECT_TRUE(builder.scanIsSooner(m_import.database(), database::DrilldownIndex::Journal));
    std::atomic<bool> answered { false };
    std::vector<std::string> card;
    std::vector<std::string> journal;
    std::thread asking([&] {
        card = drillDown(5);
        journal = drillDown(13);
        answered = true;
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!answered.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(answered.load()) << "the drill-downs waited for the build";
    EXPECT_TRUE(indexes().empty());
    ASSERT_TRUE(writer->exec("COMMIT").ok());
    asking.join();
    ASSERT_TRUE(builder.waitFor(kBound));
    EXPECT_FALSE(builder.scanIsSooner(m_import.database(), database::DrilldownIndex::Account));
    builder.stop();
    EXPECT_EQ(indexes(), (std::vector<std::string> { "Transactieregels_accID", "Transactieregels_jrnID" }));
    EXPECT_FALSE(card.empty());
    EXPECT_EQ(drillDown(5), card);
    EXPECT_EQ(drillDown(13), journal);
}

TEST_F(DrilldownIndexThread, OnceTheBuildHasReadTheTableALedgerCardWaitsForItsIndex)
{
    // The build has read the table and writes the account index, kept from
    // committing by a reader: a card would now wait for the index rather
    // than scan (the build holds the database until it commits).
    DrilldownIndexBuilder& builder = database::drilldownIndexBuilder();
    auto reader = tallyrin::testing::startBuildKeptFromCommitting(builder, m_import.database());
    ASSERT_TRUE(reader.ok()) << reader.error().message;
    // It holds its pages until the commit, so the card's answer turns from a
    // scan to a wait once the table is read, however long that takes here.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (builder.scanIsSooner(m_import.database(), database::DrilldownIndex::Account)
        && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(builder.scanIsSooner(m_import.database(), database::DrilldownIndex::Account));
    // The journal index is not begun: a journal list would scan.
    EXPECT_TRUE(builder.scanIsSooner(m_import.database(), database::DrilldownIndex::Journal));
    ASSERT_TRUE(reader->exec("COMMIT").ok());
    ASSERT_TRUE(builder.waitFor(kBound));
    builder.stop();
    EXPECT_EQ(indexes(), (std::vector<std::string> { "Transactieregels_accID", "Transactieregels_jrnID" }));
}

TEST_F(DrilldownIndexThread, AnImportThatAsksForItBuildsTheIndexesTheMomentItsDatabaseIsInPlace)
{
    app::registerReadersAndWriters();
    for (const bool build : { true, false }) {
        const fs::path folder = m_import.dir().path() / (build ? "built" : "plain");
        fs::create_directories(folder);
        import::StatusJobRequest request;
        request.direction = "READ";
        request.files = { m_import.dir().path() / "groot.xaf" };
        request.database = folder / "data.sqlite";
        request.buildIndexesWhenInPlace = build;
        import::StatusJobProgress progress;
        const import::StatusJobResult result = import::runStatusJob(request, progress);
        ASSERT_TRUE(result.databaseReplaced) << build;
        ASSERT_TRUE(database::drilldownIndexBuilder().waitFor(kBound));
        auto db = sqlite::Database::openReadOnly(request.database.string());
        ASSERT_TRUE(db.ok());
        auto made = db->scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name IN "
                               "('Transactieregels_accID', 'Transactieregels_jrnID', 'Transactieregels_periodNumber')");
        ASSERT_TRUE(made.ok());
        EXPECT_EQ(std::get<std::int64_t>(**made), build ? 3 : 0) << build;
    }
    database::drilldownIndexBuilder().stop();
}

TEST_F(DrilldownIndexThread, CancelWhileAnotherConnectionWritesLeavesTheDatabaseFree)
{
    auto writer = tallyrin::testing::openWritable(m_import.database(), sqlite::OpenMode::ReadWrite);
    ASSERT_TRUE(writer.ok());
    ASSERT_TRUE(writer->exec("BEGIN IMMEDIATE").ok());
    DrilldownIndexBuilder builder;
    builder.start(m_import.database());
    // The worker waits for the lock rather than giving up.
    EXPECT_FALSE(builder.waitFor(std::chrono::milliseconds(200)));
    builder.stop();
    EXPECT_TRUE(builder.waitFor(std::chrono::milliseconds(0)));
    ASSERT_TRUE(writer->exec("COMMIT").ok());
    EXPECT_TRUE(indexes().empty());
    EXPECT_EQ(m_import.rows("PRAGMA integrity_check"), (std::vector<std::string> { "ok" }));
}

TEST_F(DrilldownIndexThread, CancelAtEveryMomentOfTheBuild)
{
    // Stopped at once, after a while, or by its end: the worker is joined, and
    // an index exists whole or not at all.
    for (int delayMs : { 0, 1, 5, 20, 80 }) {
        {
            DrilldownIndexBuilder builder;
            builder.start(m_import.database());
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            builder.stop();
            EXPECT_TRUE(builder.waitFor(std::chrono::milliseconds(0))) << delayMs;
        }
        EXPECT_EQ(m_import.rows("PRAGMA integrity_check"), (std::vector<std::string> { "ok" })) << delayMs;
        auto db = tallyrin::testing::openWritable(m_import.database(), sqlite::OpenMode::ReadWrite);
        ASSERT_TRUE(db.ok());
        ASSERT_TRUE(db->exec("DROP INDEX IF EXISTS Transactieregels_accID").ok());
        ASSERT_TRUE(db->exec("DROP INDEX IF EXISTS Transactieregels_jrnID").ok());
    }
    // A builder that goes out of scope while it builds stops and joins too.
    {
        DrilldownIndexBuilder builder;
        builder.start(m_import.database());
    }
    EXPECT_EQ(m_import.rows("PRAGMA integrity_check"), (std::vector<std::string> { "ok" }));
}

TEST_F(DrilldownIndexThread, SwapOfTheWorkingDatabaseCancelsTheProgramsBuildFirst)
{
    // A reader keeps the worker from committing: it holds the database mid-build,
    // with its journal beside it, until it is stopped.
    const fs::path target = m_import.database();
    DrilldownIndexBuilder& builder = database::drilldownIndexBuilder();
    auto reader = tallyrin::testing::startBuildKeptFromCommitting(builder, target);
    ASSERT_TRUE(reader.ok()) << reader.error().message;
    const fs::path journal = target.string() + "-journal";
    EXPECT_FALSE(builder.waitFor(std::chrono::milliseconds(50)));

    auto staged = database::StagedDatabase::beside(target);
    ASSERT_TRUE(staged.ok());
    {
        auto fresh = tallyrin::testing::openWritable(staged->path().string());
        ASSERT_TRUE(fresh.ok());
        ASSERT_TRUE(fresh->exec("CREATE TABLE Nieuw (a TEXT)").ok());
    }
    const Status swapped = staged->commit();
    EXPECT_TRUE(swapped.ok()) << (swapped.ok() ? "" : swapped.error().message);
    EXPECT_TRUE(builder.waitFor(std::chrono::milliseconds(0)));
    EXPECT_FALSE(fs::exists(journal));
    reader->close();
    EXPECT_EQ(
        m_import.rows("SELECT name FROM sqlite_master WHERE type = 'table'"), (std::vector<std::string> { "Nieuw" }));
}

TEST_F(DrilldownIndexThread, RewritesHoldTheBuildOffUntilTheLastHasClosed)
{
    // A reader keeps the build from committing until a rewrite stops it.
    auto reader = sqlite::Database::openReadOnly(m_import.database());
    ASSERT_TRUE(reader.ok());
    ASSERT_TRUE(reader->exec("BEGIN").ok());
    ASSERT_TRUE(reader->scalar("SELECT COUNT(*) FROM Transactieregels").ok());
    DrilldownIndexBuilder& builder = database::drilldownIndexBuilder();
    std::atomic<int> closed { 0 };
    builder.setRewritesClosedHandler([&closed] { ++closed; });
    builder.start(m_import.database());
    EXPECT_FALSE(builder.waitFor(std::chrono::milliseconds(50)));
    {
        auto first = database::openWorking(m_import.database(), database::Access::Maintenance);
        ASSERT_TRUE(first.ok()) << first.error().message;
        EXPECT_TRUE(builder.waitFor(std::chrono::milliseconds(0)));
        reader->close();
        auto second = database::openWorking(m_import.database(), database::Access::Maintenance);
        ASSERT_TRUE(second.ok());
        EXPECT_FALSE(database::openWorking(m_import.database() + ".weg", database::Access::Maintenance).ok());
        // Neither a fresh start nor a resume builds while a rewrite is open.
        builder.start(m_import.database());
        EXPECT_TRUE(builder.waitFor(std::chrono::milliseconds(0)));
        second->close();
        EXPECT_EQ(closed, 0);
        builder.resume(m_import.database());
        EXPECT_TRUE(builder.waitFor(std::chrono::milliseconds(0)));
        EXPECT_TRUE(indexes().empty());
    }
    EXPECT_EQ(closed, 1);
    builder.resume(m_import.database());
    ASSERT_TRUE(builder.waitFor(kBound));
    builder.setRewritesClosedHandler({});
    EXPECT_EQ(indexes(), (std::vector<std::string> { "Transactieregels_accID", "Transactieregels_jrnID" }));
    EXPECT_EQ(m_import.rows("PRAGMA integrity_check"), (std::vector<std::string> { "ok" }));
}

TEST_F(DrilldownIndexThread, EditsAndTheRiskClassificationHoldTheBuildOff)
{
    const std::vector<std::string> administration
        = m_import.rows("SELECT companyIdent, fiscalYear FROM Algemeen LIMIT 1");
    ASSERT_EQ(administration.size(), 1u);
    const std::string company = administration[0].substr(0, administration[0].find('|'));
    const std::string year = administration[0].substr(administration[0].find('|') + 1);
    const reference::Administration admin { company, year };
    const std::string lines = m_import
                                  .rows("SELECT COUNT(*) FROM Transactieregels WHERE jrnID = '" + m_journal
                                      + "' AND companyIdent = '" + company + "' AND fiscalYear = '" + year + "'")
                                  .at(0);
    auto ledger = reference::LoadGrootboek(m_import.database(), admin);
    ASSERT_TRUE(ledger.ok());
    const std::string renamed = m_account + "N";
    // The trial balance "Importeer KOBA" reads through the manual import.
    JobContext readJob;
    auto trialBalance = import::ImportCSVdata(
        { { m_import.writeInput("kolommenbalans.csv", "1000;Kas;1.234,56\n2000;Bank;-3\n") } }, readJob);
    ASSERT_TRUE(trialBalance.ok()) << trialBalance.error().message;
    const std::vector<std::string> trialBalanceCodes = { "", "accID", "accDesc", "AmtCurrent" };
    Dataset cached;
    cached.AddHead("Rekening", 4);
    cached.appendRow({ m_account });

    struct Case {
        const char* what;
        std::function<Status()> run;
        std::string sql;
        std::vector<std::string> rows;
    };
    const fs::path file = m_import.database();
    const auto status = [](const auto& result) { return result.ok() ? Status::success() : Status(result.error()); };
    const Case cases[] = {
        { "journal count",
            [&] {
                auto counts = reference::countJournal(file, m_journal, year, company);
                if (counts && std::to_string(counts->lines) != lines)
                    return Status(Error::make(ErrorKind::Invalid, "counted " + std::to_string(counts->lines)));
                return status(counts);
            },
            "SELECT COUNT(*) FROM Transactieregels WHERE jrnID = '" + m_journal + "'", { lines } },
        { "risk classification",
            [&] {
                JobContext job;
                return analysis::BuildRiskClassification({ file, "z2|true|amnt|true|fct_amnt|1", {} }, job);
            },
            "SELECT COUNT(*) FROM RisicoclassificatieTR WHERE trRowID IN (SELECT rowid FROM Transactieregels WHERE "
            "amnt IS NOT NULL)",
            m_import.rows("SELECT COUNT(*) FROM Transactieregels WHERE amnt IS NOT NULL") },
        { "trial balance import",
            [&] {
                return status(import::SchrijfKolommenbalansTabel(
                    file, { trialBalance->table.get(), &trialBalanceCodes }, { company, year, "G" }));
            },
            "SELECT accID, accDesc, CAST(AmtCurrent AS TEXT), mappingGroup FROM Kolommenbalans WHERE companyIdent = '"
                + company + "' AND fiscalYear = '" + year + "' ORDER BY accID",
            { "1000|Kas|1234.56|G", "2000|Bank|-3.0|G" } },
        { "account description", [&] { return status(reference::UpdateACCname(file, admin, m_account, "Omschr")); },
            "SELECT accDesc FROM Grootboek WHERE accID = '" + m_account + "'", { "Omschr" } },
        { "account kinds", [&] { return reference::UpdateACCtp(file, admin, {}, { m_account }); },
            "SELECT accTp FROM Grootboek WHERE accID = '" + m_account + "'", { "P" } },
        { "journal description", [&] { return status(reference::UpdateJOURNALname(file, admin, m_journal, "Omschr")); },
            "SELECT desc FROM Dagboek WHERE jrnID = '" + m_journal + "'", { "Omschr" } },
        { "reporting codes", [&] { return reference::UpdateRGSADF(file, admin, "3.7", *ledger); },
            "SELECT RGSVersion FROM Algemeen", { "3.7" } },
        { "account id", [&] { return status(reference::UpdateACCid(file, admin, m_account, renamed)); },
            "SELECT COUNT(*) > 0 FROM Transactieregels WHERE accID = '" + renamed + "'", { "1" } },
        { "journal deletion", [&] { return reference::deleteJournal(file, m_journal, year, company); },
            "SELECT COUNT(*) FROM Transactieregels WHERE jrnID = '" + m_journal + "'", { "0" } },
        { "entity name", [&] { return views::renameEntityName(file, company, "Naam"); },
            "SELECT DISTINCT companyName FROM Algemeen", { "Naam" } },
        { "entity identifier", [&] { return views::renameEntityIdent(file, company, "E2"); },
            "SELECT DISTINCT companyIdent FROM Transactieregels", { "E2" } },
        // The result cache is written by the core, below the database area.
        { "result cache", [&] { return DatasetCACHE::save(file, cached, "PSB", "groot.xaf"); },
            "SELECT cacheName, sourceFile FROM DatasetCacheJSON", { "PSB|groot.xaf" } },
        { "result cache drop", [&] { return status(DatasetCACHE::drop(file)); },
            "SELECT COUNT(*) FROM sqlite_master WHERE name = 'DatasetCacheJSON'", { "0" } },
    };

    DrilldownIndexBuilder& builder = database::drilldownIndexBuilder();
    std::atomic<int> closed { 0 };
    builder.setRewritesClosedHandler([&closed] { ++closed; });
    const fs::path journal = file.string() + "-journal";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto opened = tallyrin::testing::startBuildKeptFromCommitting(builder, file);
        ASSERT_TRUE(opened.ok()) << opened.error().message;
        std::optional<sqlite::Database> reader(std::move(*opened));

        bool held = false;
        database::setMaintenanceConnectionHook([&](sqlite::Database&) {
            // The build has stopped before the command's first statement.
            held = held || (builder.waitFor(std::chrono::milliseconds(0)) && !fs::exists(journal));
            reader.reset();
        });
        const int closedBefore = closed;
        const Status done = c.run();
        database::setMaintenanceConnectionHook({});
        reader.reset();
        EXPECT_TRUE(done.ok()) << done.error().message;
        EXPECT_TRUE(held);
        // Closing the command's connections lets the program resume the build;
        // nothing restarts it by itself.
        EXPECT_GT(closed, closedBefore);
        EXPECT_TRUE(builder.waitFor(std::chrono::milliseconds(0)));
        EXPECT_EQ(m_import.rows(c.sql), c.rows);
    }
    builder.resume(file);
    ASSERT_TRUE(builder.waitFor(kBound));
    builder.setRewritesClosedHandler({});
    EXPECT_EQ(indexes(), (std::vector<std::string> { "Transactieregels_accID", "Transactieregels_jrnID" }));
    EXPECT_EQ(m_import.rows("PRAGMA integrity_check"), (std::vector<std::string> { "ok" }));
}

} // namespace
