/*
 * Checks the error report, a list of text rows plus a flag. Both are reached through ErrorModule
 * itself, not through an object, so what one test leaves behind is still there for the next. That
 * is why each test starts with ResetERROR, which replaces the list by six header rows; rows added
 * later start at index 6. The last test appends from several threads while another thread reads.
 */
#include "core/error_report.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace tallyrin {
namespace {

// Fixed facts, so that the expected header rows don't depend on the machine running the test.
ErrorModule::HeaderFacts facts()
{
    ErrorModule::HeaderFacts f;
    f.programName = "Tallyrin";
    f.programVersion = "2.15";
    f.osVersion = "Debian GNU/Linux 12.0 (6.1.0-18-amd64)";
    f.darkMode = true;
    return f;
}

TEST(ErrorReport, ResetWritesTheSixHeaderRowsAndClearsTheFlag)
{
    // Fill the report and set the flag first; otherwise the second reset would have nothing to
    // clear and the test would prove little.
    ErrorModule::ResetERROR(facts());
    ErrorModule::AddERRORrow("READ, ADFTYPE : 30");
    ErrorModule::bIsError = true;

    ErrorModule::ResetERROR(facts());

    const std::string indent(32, ' ');
    const std::vector<std::string> expected = {
        indent + "--- FOUTMELDING(EN) / ERROR(S) ---",
        indent + "Tallyrin 2.15",
        indent + "Debian GNU/Linux 12.0 (6.1.0-18-amd64)",
        indent + "Darkmode aan",
        "",
        std::string(78, '-'),
    };
    EXPECT_EQ(ErrorModule::sErrorData(), expected);
    // 32 blanks of indent plus 34 characters of title.
    EXPECT_EQ(ErrorModule::sErrorData()[0].size(), 66u);
    EXPECT_FALSE(ErrorModule::bIsError);

    ErrorModule::HeaderFacts light = facts();
    light.darkMode = false;
    ErrorModule::ResetERROR(light);
    EXPECT_EQ(ErrorModule::sErrorData()[3], indent + "Darkmode uit");
}

TEST(ErrorReport, DefaultHeaderNamesProgramAndSystem)
{
    // Without facts the header describes the running system, so only the shape of the third row
    // can be checked.
    ErrorModule::ResetERROR();
    const std::vector<std::string> rows = ErrorModule::sErrorData();
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[1], std::string(32, ' ') + "Tallyrin 2.15");
    // "<system> <major>.<minor> (<build>)"
    const std::string os = rows[2].substr(32);
    EXPECT_NE(os.find(" ("), std::string::npos) << os;
    EXPECT_EQ(os.back(), ')') << os;
}

TEST(ErrorReport, RowsLoseTheirLineBreaksAndEmptyRowsCount)
{
    ErrorModule::ResetERROR(facts());
    ErrorModule::AddERRORrow("ab\r\ncd");
    ErrorModule::AddERRORrow("");
    // A row of nothing but line breaks becomes an empty row and still counts: 6 header rows plus 4
    // added ones make 10.
    ErrorModule::AddERRORrow("\n\r");
    ErrorModule::AddERRORrow("x\ny\rz");
    const std::vector<std::string> rows = ErrorModule::sErrorData();
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[6], "abcd");
    EXPECT_EQ(rows[7], "");
    EXPECT_EQ(rows[8], "");
    EXPECT_EQ(rows[9], "xyz");
    EXPECT_FALSE(ErrorModule::bIsError); // adding rows leaves the flag to the caller
}

TEST(ErrorReport, ExportRowsFollowImportRowsUntilTheNextReset)
{
    ErrorModule::ResetERROR(facts());
    ErrorModule::AddERRORrow("READ, ADFTYPE : 30");
    ErrorModule::bIsError = true;
    // The flag is already set here; that neither blocks new rows nor clears the earlier ones.
    ErrorModule::AddERRORrow("WRITE, ADFTYPE : 40");
    ErrorModule::bIsError = true;
    const std::vector<std::string> rows = ErrorModule::sErrorData();
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[6], "READ, ADFTYPE : 30");
    EXPECT_EQ(rows[7], "WRITE, ADFTYPE : 40");

    ErrorModule::ResetERROR(facts());
    EXPECT_EQ(ErrorModule::rowCount(), 6u);
    EXPECT_FALSE(ErrorModule::bIsError);
}

TEST(ErrorReport, WorkersAppendWhileTheGuiReads)
{
    ErrorModule::ResetERROR(facts());
    constexpr int kWriters = 4;
    constexpr int kRowsEach = 2000;
    // Stays true until the writers have been joined, so the reader keeps taking copies during all
    // the appending.
    std::atomic<bool> writing { true };
    std::thread reader([&] {
        std::size_t last = 0;
        while (writing) {
            const std::vector<std::string> rows = ErrorModule::sErrorData();
            // The report only grows while a job runs and every row is whole.
            EXPECT_GE(rows.size(), last);
            last = rows.size();
            // ASSERT_EQ returns from the lambda only. A bad row ends the reader, while the writers
            // and the joins below still finish.
            for (std::size_t i = 6; i < rows.size(); ++i)
                ASSERT_EQ(rows[i].rfind("worker ", 0), 0u) << rows[i];
        }
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([w] {
            for (int i = 0; i < kRowsEach; ++i)
                ErrorModule::AddERRORrow("worker " + std::to_string(w) + " row " + std::to_string(i));
            ErrorModule::bIsError = true;
        });
    }
    for (std::thread& t : writers)
        t.join();
    // Must come after the writers' joins, to keep the reader busy until the last row, and before
    // reader.join(), which would otherwise wait forever.
    writing = false;
    reader.join();

    const std::vector<std::string> rows = ErrorModule::sErrorData();
    // 6 + 4 * 2000 = 8006: no append may get lost between threads.
    EXPECT_EQ(rows.size(), 6u + kWriters * kRowsEach);
    EXPECT_TRUE(ErrorModule::bIsError);
    // Each worker's rows keep their order.
    std::vector<int> next(kWriters, 0);
    for (std::size_t i = 6; i < rows.size(); ++i) {
        // "worker " takes 7 characters, so index 7 holds the worker's number. This works for one
        // digit only, so kWriters can't go above 10.
        const int w = rows[i][7] - '0';
        EXPECT_EQ(rows[i], "worker " + std::to_string(w) + " row " + std::to_string(next[w]));
        ++next[w];
    }
}

} // namespace
} // namespace tallyrin
