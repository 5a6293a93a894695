/*
 * Runs the engine's analyses 60, 61 and 70 to 73 on the ledger of LedgerFixture and compares
 * heads, column letters and cells as text. Each test takes a new object from engine(), sets what
 * the analysis needs (period, iRiskScore or sFlag) and only then calls DSanalyse, whose result is
 * checked for an error before its table is used. Where rowsOf is compared, the order of the rows
 * counts as much as their values. On Linux one more test watches the temporary folder while
 * analysis 61 sorts a large group.
 */
#include "ledger_fixture.h"

#include "platform/sqlite.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#ifdef __linux__
#include <sys/inotify.h>
#include <unistd.h>
#endif

namespace tallyrin::testing {
namespace {

using Heads = std::vector<std::string>;

TEST_F(LedgerFixture, TrialBalanceAgainstMovements)
{
    struct Case {
        const char* name;
        EntityYearFilter filter;
        Rows rows; // in the query's order
    };
    // verschil is saldoKoBa minus saldoMut, with an empty side counted as zero: 500.0 - 47.66 =
    // 452.34, and account 8000 of 2024 gives 0 - (-300.0) = 300.0. Rows go by entity, then year,
    // then account, so the movements without an entity come first.
    const std::vector<Case> cases {
        { "none", {},
            {
                { "1100", "", "", "", "", "5.0", "-5.0", "", "" }, // movements without an account row
                { "1000", "Kas KoBa", "Kas", "B", "500.0", "47.66", "452.34", "E1", "2023" },
                { "1100", "Bank KoBa", "Bank", "B", "250.5", "250.5", "0.0", "E1", "2023" },
                { "4000", "Kosten KoBa", "Kosten", "P", "40.0", "40.0", "0.0", "E1", "2023" }, // side "d" as debit
                { "7000", "Geen mutaties", "", "", "12.0", "", "12.0", "E1", "2023" },
                { "8000", "Omzet KoBa", "Omzet", "P", "-350.5", "-350.5", "0.0", "E1", "2023" },
                { "9'9", "", "Tussenrekening", "B", "", "12.34", "-12.34", "E1", "2023" },
                { "1000", "Kas KoBa", "Kas", "B", "300.0", "300.0", "0.0", "E1", "2024" },
                { "8000", "", "Omzet", "P", "", "-300.0", "300.0", "E1", "2024" },
                { "1000", "", "Kas", "B", "", "70.0", "-70.0", "E2", "2023" },
                { "8000", "", "Omzet", "P", "", "-70.0", "70.0", "E2", "2023" },
            } },
        { "both", { { "E1" }, { "2024" } },
            {
                { "1000", "Kas KoBa", "Kas", "B", "300.0", "300.0", "0.0", "E1", "2024" },
                { "8000", "", "Omzet", "P", "", "-300.0", "300.0", "E1", "2024" },
            } },
    };
    for (const Case& c : cases) {
        auto result = engine(c.filter)->DSanalyse(60);
        ASSERT_TRUE(result.ok()) << result.error().message;
        EXPECT_EQ(result->table->sHead(),
            (Heads { "accID", "omschrijvingKoBa", "omschrijvingGB", "accTp", "saldoKoBa", "saldoMut", "verschil",
                "companyIdent", "fiscalYear" }));
        EXPECT_EQ(typeLetters(*result->table), "CSSCRRRCC");
        EXPECT_EQ(rowsOf(*result->table), c.rows) << c.name;
    }
}

TEST_F(LedgerFixture, OpeningBalanceAgainstPreviousYear)
{
    auto e = engine();
    e->period = "1";
    auto result = e->DSanalyse(61);
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(result->table->sHead(),
        (Heads { "accID", "omschrijvingKoBa", "omschrijvingGB", "accTp", "saldoKoBaPrev", "Begin", "Verschil",
            "companyIdent", "fiscalYear" }));
    // Verschil is saldoKoBaPrev minus Begin, again with an empty cell as zero: 0.0 - 100.0 =
    // -100.0. The 47.66 of account 1000 in 2024 is the saldoMut that the trial balance above shows
    // for the same account in 2023.
    EXPECT_EQ(rowsOf(*result->table),
        (Rows {
            { "1000", "Kas KoBa", "Kas", "B", "0.0", "100.0", "-100.0", "E1", "2023" },
            { "1100", "Bank KoBa", "Bank", "B", "0.0", "", "0.0", "E1", "2023" },
            { "4000", "Kosten KoBa", "Kosten", "P", "", "", "0.0", "E1", "2023" },
            { "7000", "Geen mutaties", "", "", "15.0", "", "15.0", "E1", "2023" },
            { "8000", "Omzet KoBa", "Omzet", "P", "0.0", "-100.0", "100.0", "E1", "2023" },
            { "1000", "Kas KoBa", "Kas", "B", "47.66", "", "47.66", "E1", "2024" },
            { "1000", "", "Kas", "B", "", "70.0", "-70.0", "E2", "2023" },
            { "8000", "", "Omzet", "P", "", "-70.0", "70.0", "E2", "2023" },
        }));
    // An entity without a year keeps the two E2 rows of the eight above and drops the six of E1.
    auto filtered = engine({ { "E2" }, {} });
    filtered->period = "1";
    auto onlyE2 = filtered->DSanalyse(61);
    ASSERT_TRUE(onlyE2.ok());
    EXPECT_EQ(onlyE2->table->rowcount(), 2);
}

#ifdef __linux__
// The names of the files created in `folder` while `work` runs.
std::vector<std::string> filesCreatedDuring(const std::filesystem::path& folder, const std::function<void()>& work)
{
    // Non-blocking, so that the read loop below ends with -1 once the queue is empty instead of
    // waiting for another event. The checks here are EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    const int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(watcher, 0);
    // The watch must be in place before the work starts. SQLite unlinks its temporary files on
    // Unix as soon as they are open, so listing the folder afterwards would not find them; the
    // queued events still hold their names.
    EXPECT_GE(inotify_add_watch(watcher, folder.c_str(), IN_CREATE), 0);
    work();
    std::vector<std::string> names;
    alignas(inotify_event) char buffer[4096];
    ssize_t n;
    while ((n = read(watcher, buffer, sizeof buffer)) > 0) {
        for (char* p = buffer; p < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            if (event->len > 0)
                names.emplace_back(event->name);
            // Events have no fixed size: len is the space of the name with its padding, and it
            // must be added to reach the next event.
            p += sizeof(inotify_event) + event->len;
        }
    }
    close(watcher);
    return names;
}

// A group of more lines than the page cache holds sorts in a file of the
// temporary folder (the data folder), not in memory, and gives the same sums.
TEST_F(LedgerFixture, LargeGroupOfLinesSortsInFilesOfTheTemporaryFolder)
{
    // i % 100 makes 100 accounts of 200 lines each. The zero-padded accID is 200 characters long,
    // so the keys alone take 20000 * 200 = 4,000,000 bytes.
    exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
         "INSERT INTO Transactieregels (companyIdent, fiscalYear, periodNumber, accID, amnt, amntTp) "
         "SELECT 'E9', '2023', '0', printf('%0200d', i % 100), 1.5, 'D' FROM n");
    const std::filesystem::path temporary = dir.path() / "temp";
    std::filesystem::create_directories(temporary);
    // A destructor does this so that a failing ASSERT, which returns from the test at once, does
    // not leave the folder set for later tests.
    struct Reset {
        ~Reset() { sqlite::setTemporaryFolder(""); }
    } reset;
    sqlite::setTemporaryFolder(temporary.string());
    auto e = engine({ { "E9" }, {} });
    e->period = "0";
    // Starts as an error, so that the ASSERT below fails if the lambda never assigns a result.
    AnalysisResult result = Error::make(ErrorKind::Invalid, "not run");
    const std::vector<std::string> created = filesCreatedDuring(temporary, [&] { result = e->DSanalyse(61); });
    ASSERT_TRUE(result.ok()) << result.error().message;
    ASSERT_EQ(result->table->rowcount(), 100);
    EXPECT_EQ(result->table->GetCell(1, 6), "300.0"); // Begin: 200 lines of 1.5
    EXPECT_EQ(result->table->GetCell(100, 6), "300.0");
    EXPECT_TRUE(std::any_of(
        created.begin(), created.end(), [](const std::string& name) { return name.starts_with("etilqs_"); }))
        << "no sort file in " << temporary;
}
#endif

TEST_F(LedgerFixture, RiskSummaries)
{
    auto scores = engine()->DSanalyse(70);
    ASSERT_TRUE(scores.ok()) << scores.error().message;
    EXPECT_EQ(scores->table->sHead(), (Heads { "RiskScore", "LinesCount", "TotalABSamnt" }));
    EXPECT_EQ(typeLetters(*scores->table), "CIR");
    // Highest score first. Each line counts once here: 3 + 1 + 1 = 5 lines.
    EXPECT_EQ(rowsOf(*scores->table), (Rows { { "5", "3", "200.0" }, { "2", "1", "300.0" }, { "0", "1", "70.0" } }));

    auto flags = engine()->DSanalyse(71);
    ASSERT_TRUE(flags.ok()) << flags.error().message;
    EXPECT_EQ(typeLetters(*flags->table), "CSIR");
    EXPECT_EQ(rowsOf(*flags->table),
        (Rows { { "flag_Round", "Round amount", "2", "200.0" }, { "flag_weekend", "Weekend", "2", "370.0" },
            { "flag_Z2", "Z-score", "1", "70.0" }, { "flag_holiday", "Holiday", "1", "100.0" } }));
}

TEST_F(LedgerFixture, RiskLinesSpellTheirFlags)
{
    auto byScore = engine();
    byScore->iRiskScore = 5;
    auto scored = byScore->DSanalyse(72);
    ASSERT_TRUE(scored.ok()) << scored.error().message;
    const Dataset& s = *scored->table;
    EXPECT_EQ(typeLetters(s), "CCCDCSRRRCSDCCSCCCSCC");
    EXPECT_EQ(sortedTagsOf(s), (std::vector<std::string> { "1", "2", "3" }));
    auto explanation = [](const Dataset& t, const char* tag) {
        for (std::int64_t r = 1; r <= t.rowcount(); ++r)
            if (t.sRowtag(r) == tag)
                return t.GetCell(r, t.SearchCol("Explanation") + 1);
        return std::string("?");
    };
    EXPECT_EQ(explanation(s, "1"), "Round amount, Holiday");
    EXPECT_EQ(explanation(s, "2"), "Round amount");
    EXPECT_EQ(explanation(s, "3"), "");
    EXPECT_EQ(s.GetCell(1, s.SearchCol("RiskScore") + 1), "5");

    auto byFlag = engine();
    byFlag->sFlag = "flag_weekend";
    auto flagged = byFlag->DSanalyse(73);
    ASSERT_TRUE(flagged.ok());
    EXPECT_EQ(tagsOf(*flagged->table), (std::vector<std::string> { "11", "9" })); // oldest date first
    EXPECT_EQ(explanation(*flagged->table, "11"), "Z-score, Weekend");

    auto inEntity = engine({ { "E1" }, {} });
    inEntity->sFlag = "flag_weekend";
    auto e1 = inEntity->DSanalyse(73);
    ASSERT_TRUE(e1.ok());
    EXPECT_EQ(tagsOf(*e1->table), (std::vector<std::string> { "9" }));

    // A name that is not exactly a flag gives a successful result without columns, not an error.
    // That holds for an existing column such as RiskScore and for a flag name with more text
    // behind it.
    for (const char* bad : { "flag_x", "RiskScore", "flag_Round = 1 OR 1", "" }) {
        auto e = engine();
        e->sFlag = bad;
        auto none = e->DSanalyse(73);
        ASSERT_TRUE(none.ok()) << bad;
        EXPECT_EQ(none->table->colcount(), 0) << bad;
    }
}

} // namespace
} // namespace tallyrin::testing
