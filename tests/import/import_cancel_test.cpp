/*
 * Lets import jobs run over one generated file and asks them to cancel at points spread from
 * before the start to after the last line. A point is a predicate that the test's thread polls
 * while a worker thread runs the job, so where a cancel lands depends on timing, and a job that
 * ends as Done is accepted as well as a Cancelled one. After Cancelled the old database bytes must
 * still be there; after Done the new rows are counted and the old bytes written back, so that the
 * next point starts from the same state.
 */
#include "core/error_report.h"
#include "database/conversion_engine.h"
#include "import/financial_xml_reader.h"
#include "import/status_job.h"
#include "platform/sqlite.h"
#include "support/previous_database.h"
#include "support/temp_dir.h"
#include "xaf_generator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// This file's names, apart from those of the files built with it.
namespace import_cancel_test {

using namespace tallyrin;
using namespace tallyrin::import;
namespace fs = std::filesystem;

namespace {

// Both the size of the generated file and the number of rows a complete import must store.
constexpr std::int64_t kLines = 6000;

// A cancel of a real import of a generated XAF 3.2 file, at many points while
// it runs: the previous working database stays byte for byte and nothing is
// left beside it.
class ImportCancel : public tallyrin::testing::PreviousDatabaseFixture {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new tallyrin::testing::TempDir;
        bench::XafGeneratorOptions options;
        options.lineCount = kLines;
        auto generated = bench::generateXafFile(options, (s_dir->path() / "groot.xaf").string());
        ASSERT_TRUE(generated.ok());
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }

    void SetUp() override
    {
        // The real reader, with chunks small enough that the parse checks for a
        // cancel many times.
        for (const char* code : { "20", "30", "40" }) {
            ROZazude::registerReader(code, [](ROZazude& engine, const ROZazude::ReadRequest& request, JobContext& job) {
                XmlImportOptions options = XmlImportOptions::of(request.options);
                options.chunkSize = 16 * 1024;
                return ReadXAF3bf(engine, request, job, options);
            });
        }
        PreviousDatabaseFixture::SetUp();
    }

    StatusJobRequest request() const
    {
        StatusJobRequest request;
        request.direction = "READ";
        request.files = { s_dir->path() / "groot.xaf" };
        request.database = database();
        return request;
    }

    std::vector<std::string> leftovers() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir.path())) {
            const std::string name = entry.path().filename().string();
            if (name != "data.sqlite")
                names.push_back(name);
        }
        return names;
    }

    // A failure gives -1: no database, a failing query, a null or a value that is not an integer.
    // As that never equals kLines, the caller's comparison fails instead of passing by chance.
    std::int64_t importedLines() const
    {
        auto db = sqlite::Database::openReadOnly(database().string());
        if (!db)
            return -1;
        auto count = db->scalar("SELECT count(*) FROM Transactieregels");
        if (!count || !count->has_value() || !std::holds_alternative<std::int64_t>(**count))
            return -1;
        return std::get<std::int64_t>(**count);
    }

    static tallyrin::testing::TempDir* s_dir;
};

tallyrin::testing::TempDir* ImportCancel::s_dir = nullptr;

// The moment the test asks the job to cancel.
struct CancelPoint {
    std::string name;
    // Null stands for a cancel before the worker exists and must not be called. Otherwise it is
    // called over and over on the test's thread while the job changes the same progress.
    std::function<bool(const StatusJobProgress&)> reached;
};

std::vector<CancelPoint> cancelPoints()
{
    using Clock = std::chrono::steady_clock;
    std::vector<CancelPoint> points;
    points.push_back({ "before the worker starts", nullptr });
    for (int micros : { 0, 500, 5000, 20000, 60000 }) {
        // The time starts at the first poll, not when the list is built, so earlier points do not
        // use it up. The pointer lets the lambda, whose captures are const, store that time, and
        // copies of the std::function share it. With 0 us the first poll already cancels.
        auto start = std::make_shared<Clock::time_point>();
        points.push_back({ "after " + std::to_string(micros) + " us", [micros, start](const StatusJobProgress&) {
                              if (*start == Clock::time_point {})
                                  *start = Clock::now();
                              return Clock::now() - *start >= std::chrono::microseconds(micros);
                          } });
    }
    points.push_back(
        { "at the first phase", [](const StatusJobProgress& p) { return !p.context.status.get().empty(); } });
    for (int percent : { 0, 10, 30, 50, 70, 90, 99 }) {
        points.push_back({ "at " + std::to_string(percent) + " % of the lines", [percent](const StatusJobProgress& p) {
                              const JobContext& job = p.context;
                              const std::int64_t total = job.total.load();
                              // Without the check on total, 0 * 100 >= 0 would hold before any
                              // line was counted. With a total of 6000, 30 % is reached once
                              // current is 1800, as 1800 * 100 = 6000 * 30.
                              return job.status.get() == "TRAN" && total > 0
                                  && job.current.load() * 100 >= total * percent;
                          } });
    }
    points.push_back({ "after the last line", [](const StatusJobProgress& p) {
                          const JobContext& job = p.context;
                          return job.total.load() > 0 && job.current.load() >= job.total.load();
                      } });
    return points;
}

} // namespace

TEST_F(ImportCancel, UncancelledImportReadsTheWholeFile)
{
    StatusJobProgress progress;
    const StatusJobResult result = runStatusJob(request(), progress);
    ASSERT_EQ(progress.context.outcome(), JobOutcome::Done) << progress.context.reason().message;
    EXPECT_EQ(result.databaseReplaced, true);
    EXPECT_EQ(importedLines(), kLines);
    EXPECT_EQ(leftovers(), std::vector<std::string> {});
}

TEST_F(ImportCancel, CancelAtAnyPointKeepsThePreviousDatabase)
{
    // The list holds 15 points and at least 13 must end as Cancelled, so the test cannot pass with
    // every cancel arriving too late.
    int cancelled = 0;
    for (const CancelPoint& point : cancelPoints()) {
        SCOPED_TRACE(point.name);
        StatusJobProgress progress;
        const StatusJobRequest job = request();
        StatusJobResult result;
        if (!point.reached)
            progress.context.requestCancel();
        std::thread worker([&] { result = runStatusJob(job, progress); });
        if (point.reached) {
            // finished() ends the loop when the job is done before the point is reached, for
            // example a fast import at 60000 us; otherwise it could spin forever.
            while (!progress.context.finished() && !point.reached(progress))
                std::this_thread::yield();
            progress.context.requestCancel();
        }
        worker.join();

        const JobOutcome outcome = progress.context.outcome();
        if (outcome == JobOutcome::Done) {
            // The cancel came after the job's last check: the whole import stands.
            EXPECT_EQ(result.databaseReplaced, true);
            EXPECT_EQ(importedLines(), kLines);
            ASSERT_TRUE(tallyrin::testing::readFile(database().string()) != m_oldBytes);
            // SetUp ran only once for the whole loop, so the bytes are put back here; the next
            // point compares against m_oldBytes again.
            tallyrin::testing::writeFile(database().string(), m_oldBytes);
        } else {
            EXPECT_EQ(outcome, JobOutcome::Cancelled) << progress.context.reason().message;
            EXPECT_EQ(result.databaseReplaced, false);
            EXPECT_TRUE(tallyrin::testing::readFile(database().string()) == m_oldBytes);
            ++cancelled;
        }
        EXPECT_EQ(leftovers(), std::vector<std::string> {});
        ErrorModule::AddERRORblock(result.errorRows);
        EXPECT_EQ(ErrorModule::bIsError.load(), false);
    }
    // All but the latest points fall inside the import.
    EXPECT_GE(cancelled, static_cast<int>(cancelPoints().size()) - 2);
}

} // namespace import_cancel_test
