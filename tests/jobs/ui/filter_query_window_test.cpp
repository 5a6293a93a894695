/*
 * Runs the filter job through runJobWindow on a table that exists and on one that does not, and
 * compares the shared table before and after. The filter settings are global and are read when the
 * request is built, so they are set before the loop; only the table name is written into the
 * request itself. Dshare is emptied at the end because it outlives the test.
 */
#include "jobs/filter_query.h"
#include "jobs/ui/runner_window.h"
#include "jobs/ui/shared_job_inputs.h"

#include "core/dataset.h"
#include "core/shared_state.h"
#include "support/database_file.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace tallyrin::jobs {
namespace {

// The Smart Filter's job behind the runner window: the choices are copied from
// the shared state before the worker starts, and the result table becomes the
// current one only when the job is done.
TEST(FilterQueryWindow, ResultReplacesTheCurrentTableOnlyWhenDone)
{
    testing::TempDir dir;
    testing::createDatabaseFile(dir.file("data.sqlite"),
        { "CREATE TABLE Transactieregels (accID TEXT, amnt REAL, amntTp TEXT)",
            "INSERT INTO Transactieregels VALUES ('8000', 10, 'D'), ('8010', 4, 'C')" });
    DECLenFUNCTIES::fappDATA = dir.path();
    DeclaratiesADF::sADFmainType.set("FIN");
    DECLenFUNCTIES::filterveldenAAN = { "accID", "amnt" };
    DECLenFUNCTIES::filterVELD = { "accID" };
    DECLenFUNCTIES::filterOPERATOR = { "gelijk aan" };
    DECLenFUNCTIES::filterWAARDE = { "8010" };
    DECLenFUNCTIES::filterBamt2saldo = true;
    DECLenFUNCTIES::filterBaccIDdetails = false;
    DECLenFUNCTIES::filterDRAAIaan = false;
    registerFilterQueryJob();

    struct Case {
        const char* table;
        JobOutcome outcome;
        std::vector<std::string> messages;
        bool replaced;
    };
    const Case cases[] = {
        { "Transactieregels", JobOutcome::Done, {}, true },
        { "Onbekend", JobOutcome::Failed, { "De tabel \"Onbekend\" bestaat niet in de werkdatabase." }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        // A fresh empty table for each case, so that comparing pointers is enough to see whether
        // the job replaced it.
        auto before = std::make_shared<Dataset>();
        DeclaratiesADF::Dshare.set(before);
        auto request = jobRequestFromSharedState<JobCode::FilterQuery>();
        request.own().table = c.table;
        std::vector<std::string> messages;
        JobWindowOptions options;
        options.tickMs = 10;
        options.showMessage = [&messages](QWidget*, const QString& text) { messages.push_back(text.toStdString()); };
        const JobRunOutcome outcome = runJobWindow(nullptr, request, options);

        EXPECT_EQ(outcome.outcome, c.outcome);
        // This must stop the test on a mismatch, because the loop below uses an index into
        // messages for c.messages too.
        ASSERT_EQ(messages.size(), c.messages.size());
        for (std::size_t i = 0; i < messages.size(); ++i)
            EXPECT_NE(messages[i].find(c.messages[i]), std::string::npos) << messages[i];
        auto now = DeclaratiesADF::Dshare.get();
        EXPECT_EQ(now != before, c.replaced);
        if (c.replaced) {
            ASSERT_TRUE(now);
            EXPECT_EQ(now->sHead(), (std::vector<std::string> { "accID", "Saldo" }));
            EXPECT_EQ(now->rowcount(), 1);
            // The filter leaves only account 8010. Its amount of 4 is a credit (C), and with
            // filterBamt2saldo on, amount and type merge into one Saldo column where that becomes
            // -4.0.
            EXPECT_EQ(now->GetCell(1, 2), "-4.0");
            // The row tag is the number of the line in the source table, where 8010 was inserted
            // second, not its place in the result.
            EXPECT_EQ(now->sRowtag(1), "2");
        }
    }
    DeclaratiesADF::Dshare.set(nullptr);
}

} // namespace
} // namespace tallyrin::jobs
