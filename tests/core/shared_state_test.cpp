/*
 * Checks the state that the parts of the program share: the company and year filter, the options
 * read from settings, and the JobContext between a worker and whoever watches it. The filter turns
 * two lists into SQL with placeholders plus the values to bind, and a shared copy of it is set and
 * cleared through functions. Options and filter are globals, so a value set by one test would
 * reach the next; SharedStatePerTest puts them back, and two tests here check that it does so for
 * each global in the header. The job tests cover the rule that the first outcome stays, and
 * reading progress while a thread writes it.
 */
#include "core/dataset.h"
#include "core/job_context.h"
#include "core/shared_state.h"
#include "platform/sqlite.h"
#include "support/dutch_numbers.h"
#include "support/shared_state_per_test.h"
#include "support/writable_database.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>

using namespace tallyrin;
using Clause = EntityYearFilter::Clause;

TEST(EntityYearFilter, BuildsEachClauseFromTheLists)
{
    struct Case {
        std::vector<std::string> companies;
        std::vector<std::string> years;
        Clause clause;
        std::string table;
        std::string sql;
        std::vector<std::string> values;
    };
    // Entity and Year give a bare condition, Where and And put their keyword in front. An empty
    // list adds no condition, and two empty lists give no keyword either, so the result can be
    // appended to a query as it is. Without a table name the columns stay unqualified. Values come
    // companies first, then years, in the order of the question marks.
    const std::vector<Case> cases = {
        { {}, {}, Clause::Where, "Transactieregels", "", {} },
        { {}, {}, Clause::Entity, "", "", {} },
        { { "A", "B" }, {}, Clause::Entity, "", "companyIdent IN (?, ?)", { "A", "B" } },
        { { "A", "B" }, { "2023" }, Clause::Year, "", "fiscalYear IN (?)", { "2023" } },
        { {}, { "2023" }, Clause::Entity, "", "", {} },
        { { "A" }, { "2022", "2023" }, Clause::Where, "Transactieregels",
            " WHERE Transactieregels.companyIdent IN (?) AND Transactieregels.fiscalYear IN (?, ?)",
            { "A", "2022", "2023" } },
        { {}, { "2023" }, Clause::Where, "Transactieregels", " WHERE Transactieregels.fiscalYear IN (?)", { "2023" } },
        { { "A" }, { "2023" }, Clause::And, "Transactieregels",
            " AND Transactieregels.companyIdent IN (?) AND Transactieregels.fiscalYear IN (?)", { "A", "2023" } },
        { { "A" }, {}, Clause::And, "", " AND companyIdent IN (?)", { "A" } },
    };
    for (const Case& c : cases) {
        const EntityYearFilter filter { c.companies, c.years };
        const SqlFilter built = filter.clause(c.clause, c.table);
        EXPECT_EQ(built.sql, c.sql);
        EXPECT_EQ(built.values, c.values) << c.sql;
    }
}

TEST(EntityYearFilter, ValuesAreBoundNotPastedIntoTheSql)
{
    auto opened = tallyrin::testing::openWritable(":memory:");
    ASSERT_TRUE(opened.ok());
    sqlite::Database& db = opened.value();
    // The amounts are powers of two, so a sum tells which rows were counted: 1 + 4 = 5 means
    // O'Brien and X in 2023, without 2022 and without Y.
    ASSERT_TRUE(db.exec("CREATE TABLE Transactieregels (companyIdent TEXT, fiscalYear TEXT, amnt REAL);"
                        "INSERT INTO Transactieregels VALUES ('O''Brien', '2023', 1), ('O''Brien', '2022', 2),"
                        "('X', '2023', 4), ('Y', '2023', 8);")
                    .ok());

    const EntityYearFilter filter { { "O'Brien", "X" }, { "2023" } };
    const SqlFilter where = filter.clause(Clause::Where, "Transactieregels");
    auto statement = db.prepare("SELECT SUM(amnt) FROM Transactieregels" + where.sql);
    ASSERT_TRUE(statement.ok());
    // Binding starts at position 1 and returns the next free position: two companies and one year
    // take 1 to 3, which leaves 4.
    EXPECT_EQ(where.bind(statement.value(), 1), 4);
    ASSERT_TRUE(statement->step());
    EXPECT_EQ(statement->real(0), 5.0);

    // A company id that looks like SQL matches nothing and changes nothing.
    const EntityYearFilter hostile { { "X') OR 1=1 --" }, {} };
    const SqlFilter clause = hostile.clause(Clause::Where);
    auto count = db.prepare("SELECT COUNT(*) FROM Transactieregels" + clause.sql);
    ASSERT_TRUE(count.ok());
    clause.bind(count.value(), 1);
    ASSERT_TRUE(count->step());
    // Pasted into the query, the text would close the list and OR 1=1 would count all four rows.
    // Bound, it is merely a company name that no row has.
    EXPECT_EQ(count->int64(0), 0);
}

TEST(EntityYearFilter, SharedFilterIsClearedWithItsOptions)
{
    DeclaratiesADF::setEntityYearFilter({ { "A" }, { "2023" } });
    // The option lists are what can be chosen from, the filter what is applied. They are set
    // separately here, but clearing the filter must empty both.
    DECLenFUNCTIES::sFILTERoptionsENTITY = { { true, "A", "Alfa" } };
    DECLenFUNCTIES::sFILTERoptionsYEAR = { { true, "2023", "" } };
    EXPECT_EQ(DeclaratiesADF::sFILTERentity().sql, "companyIdent IN (?)");
    EXPECT_EQ(DeclaratiesADF::sMAINFilterAND().values, (std::vector<std::string> { "A", "2023" }));
    EXPECT_EQ(DeclaratiesADF::entityYearFilter().displayText(), "Entiteit: A; Boekjaar: 2023");

    DeclaratiesADF::clearEntityYearFilter();
    EXPECT_TRUE(DeclaratiesADF::entityYearFilter().empty());
    EXPECT_EQ(DeclaratiesADF::sMainFilter().sql, "");
    EXPECT_EQ(DeclaratiesADF::sMAINFilterAND().sql, "");
    EXPECT_EQ(DECLenFUNCTIES::sFILTERoptionsENTITY.size(), 0u);
    EXPECT_EQ(DECLenFUNCTIES::sFILTERoptionsYEAR.size(), 0u);
    EXPECT_EQ(DeclaratiesADF::entityYearFilter().displayText(), "");
}

TEST(SharedState, OptionsFollowTheSettingsRules)
{
    struct Expect {
        bool checkRelaties, uniekeCompanyID, periode, onlyFirstOB, ods, sortFiles, comprimeren;
        std::int64_t split;
    };
    const std::vector<std::pair<std::map<std::string, std::string>, Expect>> cases = {
        { {}, { true, false, true, true, false, false, true, 1000000 } },
        { { { "CheckRelations", "false" }, { "UniekeCompanyID", "TRUE" }, { "PrefixPeriode", "False" },
              { "OnlyFirstOB", "nee" }, { "ODS", "ja" }, { "SortADFfiles", "true" }, { "DBcompress", "FALSE" },
              { "EXCELSPLIT", "250000.9" } },
            { false, true, false, false, true, true, false, 250000 } },
        { { { "CheckRelations", "TRUE" }, { "PrefixPeriode", "x" }, { "ODS", "FALSE" }, { "EXCELSPLIT", "500000" } },
            { true, false, true, true, false, false, true, 500000 } },
        // A split size that is no positive number keeps the current one.
        { { { "EXCELSPLIT", "abc" } }, { true, false, true, true, false, false, true, 1000000 } },
        { { { "EXCELSPLIT", "0" } }, { true, false, true, true, false, false, true, 1000000 } },
    };
    for (const auto& [settings, expect] : cases) {
        // A bad split size keeps the current one, so each case must start from the same number;
        // otherwise the abc case would find the 500000 of the case before it.
        DeclaratiesADF::ISplitSET = 1000000;
        loadOptionsFromSettings([&given = settings](const std::string& tag) {
            auto it = given.find(tag);
            return it == given.end() ? std::string() : it->second;
        });
        const std::string label = settings.empty() ? "no settings" : settings.begin()->first;
        EXPECT_EQ(DeclaratiesADF::bCheckRelaties.load(), expect.checkRelaties) << label;
        EXPECT_EQ(DeclaratiesADF::bUniekeCompanyID.load(), expect.uniekeCompanyID) << label;
        EXPECT_EQ(DeclaratiesADF::bPeriode.load(), expect.periode) << label;
        EXPECT_EQ(DeclaratiesADF::bOBonlyFirstxaf.load(), expect.onlyFirstOB) << label;
        EXPECT_EQ(DeclaratiesADF::bODS.load(), expect.ods) << label;
        EXPECT_EQ(DECLenFUNCTIES::bSortADFfiles.load(), expect.sortFiles) << label;
        EXPECT_EQ(DECLenFUNCTIES::bComprimeren.load(), expect.comprimeren) << label;
        EXPECT_EQ(DeclaratiesADF::ISplitSET.load(), expect.split) << label;
    }
    // A split size is read with a decimal point whatever the process locale.
    const tallyrin::testing::DutchNumbers dutch;
    ASSERT_TRUE(dutch.active()) << "scripts/setup makes the nl_NL.UTF-8 locale";
    DeclaratiesADF::ISplitSET = 1000000;
    // In the Dutch locale the decimal sign is a comma, and a parser that follows the locale would
    // stop at the point and read 2. Read properly, 2.5e5 is 250000.
    loadOptionsFromSettings([](const std::string& tag) { return tag == "EXCELSPLIT" ? "2.5e5" : std::string(); });
    EXPECT_EQ(DeclaratiesADF::ISplitSET.load(), 250000);
}

// The values a test leaves in the shared state are gone before the next one.
TEST(SharedState, EachTestStartsFromTheStateItWasKeptIn)
{
    tallyrin::testing::SharedStatePerTest perTest;
    DeclaratiesADF::sADFmainType.set("SAL");
    DeclaratiesADF::bMultipleOpgedeeld = false;
    DeclaratiesADF::setEntityYearFilter({ { "A" }, { "2023" } });
    DeclaratiesADF::Dshare.set(std::make_shared<Dataset>());
    DECLenFUNCTIES::filterVELD = { "accID" };
    DECLenFUNCTIES::fappDATA = "/elders";
    // Calls by hand the hook that GoogleTest runs on a listener before a test, so that its effect
    // can be checked inside this one.
    perTest.OnTestStart(*::testing::UnitTest::GetInstance()->current_test_info());
    EXPECT_EQ(DeclaratiesADF::sADFmainType.get(), "FIN");
    EXPECT_TRUE(DeclaratiesADF::bMultipleOpgedeeld);
    EXPECT_TRUE(DeclaratiesADF::sMainFilter().empty());
    EXPECT_EQ(DeclaratiesADF::Dshare.get(), nullptr);
    EXPECT_TRUE(DECLenFUNCTIES::filterVELD.empty());
    EXPECT_TRUE(DECLenFUNCTIES::fappDATA.empty());
}

// The reset puts back every global the header declares: one added there and
// not to the reset fails here.
TEST(SharedState, ThePerTestResetCoversEveryGlobalOfTheHeader)
{
    std::ifstream header(std::string(TALLYRIN_SOURCE_DIR) + "/src/core/shared_state.h");
    ASSERT_TRUE(header);
    // Takes the last word before the semicolon on a line that starts with extern: a line such as
    // "extern Type name;" gives name. The header is read line by line, so a declaration spread
    // over more lines is not seen, and a function is not matched because a bracket stands before
    // its semicolon.
    const std::regex declaration(R"(^\s*extern\b[^;]*\b(\w+)\s*;)");
    std::set<std::string> declared { "entityYearFilter" }; // held behind its functions
    std::smatch match;
    for (std::string line; std::getline(header, line);) {
        if (std::regex_search(line, match, declaration))
            declared.insert(match[1].str());
    }
    const std::vector<std::string> kept = tallyrin::testing::SharedStatePerTest().names();
    // As sets, the names compare without regard to order, but a set also hides a name that occurs
    // twice; the comparison of sizes catches that.
    EXPECT_EQ(std::set<std::string>(kept.begin(), kept.end()), declared);
    EXPECT_EQ(kept.size(), declared.size()) << "a global kept twice";
}

TEST(JobContext, OutcomeIsSetOnceAndCancelInterrupts)
{
    JobContext job;
    EXPECT_EQ(job.outcome(), JobOutcome::Running);
    int interrupts = 0;
    job.setInterrupter([&] { ++interrupts; });
    job.requestCancel();
    EXPECT_TRUE(job.cancelRequested());
    EXPECT_EQ(interrupts, 1);
    // After this a cancel no longer calls the interrupter, whose lambda refers to a local of the
    // test.
    job.clearInterrupter();
    job.requestCancel();
    EXPECT_EQ(interrupts, 1);

    // A cancel request alone does not end the job, so this first finish still succeeds. The later
    // ones return false and change neither outcome nor reason.
    EXPECT_TRUE(job.finishFailed(Error::make(ErrorKind::Io, "schijf vol", "out.xaf")));
    EXPECT_FALSE(job.finishDone());
    EXPECT_FALSE(job.finishWith(Status::success()));
    EXPECT_EQ(job.outcome(), JobOutcome::Failed);
    EXPECT_EQ(job.reason().message, "schijf vol");

    JobContext cancelled;
    // An error of kind Cancelled ends the job as cancelled, not as failed.
    EXPECT_TRUE(cancelled.finishWith(Error::make(ErrorKind::Cancelled, "gestopt")));
    EXPECT_EQ(cancelled.outcome(), JobOutcome::Cancelled);
}

TEST(JobContext, ProgressWrittenByAWorkerIsSeenWhole)
{
    JobContext job;
    job.total = 100000;
    std::thread worker([&] {
        for (int i = 1; i <= 100000; ++i) {
            job.current.fetch_add(1);
            // One text for every 1000 steps gives 100 writes, the last of them at 100000, which is
            // the status expected at the end.
            if (i % 1000 == 0)
                job.status.set("Regel " + std::to_string(i));
        }
        // Comes after the last progress write, so whoever sees the job finished also has the final
        // numbers to read.
        job.finishDone();
    });
    while (!job.finished()) {
        const std::string status = job.status.get();
        // Before the first write the status is empty; after it each text read must start with
        // Regel. A text read halfway through a write could break this.
        EXPECT_TRUE(status.empty() || status.rfind("Regel ", 0) == 0) << status;
        std::this_thread::yield();
    }
    worker.join();
    EXPECT_EQ(job.current.load(), 100000);
    EXPECT_EQ(job.status.get(), "Regel 100000");
    EXPECT_EQ(job.outcome(), JobOutcome::Done);
}
