/*
 * Two tests that run whole jobs on flat audit files through the status window. A request goes into
 * runStatusWindow, and the checks then read its outcome, the SQLite database it left behind, the
 * written file and the shared error state. In the first test the export reads the database that
 * the import wrote, so the import has to come first. The message and report callbacks only count,
 * which lets both tests check how often the user would have been interrupted.
 */
#include "import/ui/status_window.h"

#include "core/error_report.h"
#include "core/shared_state.h"
#include "export/flat_writer.h"
#include "import/flat_reader.h"
#include "platform/sqlite.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace tallyrin;
using namespace tallyrin::import;
namespace fs = std::filesystem;

namespace {

// Both callbacks hold references to the caller's counters, so the two ints must outlive the run
// that uses these options.
StatusWindowOptions quietOptions(int& messages, int& reports)
{
    StatusWindowOptions options;
    options.tickMs = 20;
    options.doneWaitMs = 10;
    options.notRecognisedWaitMs = 10;
    options.cancelPollMs = 5;
    options.showMessage = [&messages](QWidget*, const QString&) { ++messages; };
    options.showErrorReport = [&reports](QWidget*) { ++reports; };
    return options;
}

// Opens its own read-only connection per call and turns the first value into text, so a count of 9
// compares as "9". A missing database, a missing value or another type gives a marker in angle
// brackets, which makes a failing comparison readable.
std::string scalar(const fs::path& db, const std::string& sql)
{
    auto connection = sqlite::Database::openReadOnly(db.string());
    if (!connection)
        return "<geen database>";
    auto value = connection->scalar(sql);
    if (!value.ok() || !value.value())
        return "<geen>";
    const sqlite::Value& v = **value;
    if (std::holds_alternative<std::int64_t>(v))
        return std::to_string(std::get<std::int64_t>(v));
    if (std::holds_alternative<std::string>(v))
        return std::get<std::string>(v);
    return "<anders>";
}

} // namespace

TEST(FlatStatusWindow, FlatFilesImportAndExportThroughTheStatusWindow)
{
    registerFlatAuditfileReader();
    exports::registerFlatAuditfileWriter();
    tallyrin::testing::TempDir dir;
    const fs::path database = dir.path() / "data.sqlite";
    const fs::path fixtures = fs::path(TALLYRIN_FIXTURES_DIR) / "flat";
    int messages = 0;
    int reports = 0;

    StatusJobRequest import;
    import.direction = "READ";
    import.files = { fixtures / "round_trip.adf", fixtures / "month_first.adf" };
    import.database = database;
    import.read.partsOfOne = false;
    const StatusWindowOutcome read = runStatusWindow(nullptr, import, quietOptions(messages, reports));
    EXPECT_EQ(read.outcome, JobOutcome::Done);
    EXPECT_EQ(read.result.databaseReplaced, true);
    EXPECT_EQ(read.result.filesRead, 2);
    EXPECT_EQ(read.last.fileCurrent, 2);
    EXPECT_EQ(scalar(database, "SELECT count(*) FROM Transactieregels"), "9");
    EXPECT_EQ(scalar(database, "SELECT group_concat(companyIdent, ',') FROM Algemeen"), "RTB,ZOE");
    EXPECT_EQ(scalar(database, "SELECT info FROM Generiek WHERE veld = 'filecount'"), "2");
    // Put into the shared state on the GUI thread after the join.
    EXPECT_EQ(DeclaratiesADF::sADFmainType.get(), "FIN");
    EXPECT_EQ(read.result.usaDates, true); // the last file is written month first

    StatusJobRequest output;
    output.direction = "WRITE";
    output.files = { dir.path() / "uit.adf" };
    output.database = database;
    output.outputCode = "10";
    const StatusWindowOutcome written = runStatusWindow(nullptr, output, quietOptions(messages, reports));
    EXPECT_EQ(written.outcome, JobOutcome::Done);
    EXPECT_EQ(written.last.status, "TRAN");
    EXPECT_EQ(written.last.current, 9);
    const std::string content = tallyrin::testing::readFile(output.files[0].string());
    EXPECT_EQ(content.rfind("CLAIR1.00.00", 0), 0u);
    std::size_t lines = 0;
    // Searching on from at + 2 steps over the pair just found, so one line end is counted once.
    for (std::size_t at = content.find("\r\n"); at != std::string::npos; at = content.find("\r\n", at + 2))
        ++lines;
    // One more than the nine rows counted in Transactieregels after the import.
    EXPECT_EQ(lines, 10u);

    EXPECT_EQ(messages, 0);
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(ErrorModule::bIsError.load(), false);
}

// Values that cannot be read do not fail the job: it ends as Done with the database replaced and
// two warnings, and the report is shown once without a message.
TEST(FlatStatusWindow, ValuesThatDoNotFitLeaveTheImportDoneAndShowTheReport)
{
    registerFlatAuditfileReader();
    tallyrin::testing::TempDir dir;
    const fs::path database = dir.path() / "data.sqlite";
    int messages = 0;
    int reports = 0;

    StatusJobRequest import;
    import.direction = "READ";
    import.files = { fs::path(TALLYRIN_FIXTURES_DIR) / "flat" / "bad_values.adf" };
    import.database = database;
    const StatusWindowOutcome read = runStatusWindow(nullptr, import, quietOptions(messages, reports));
    EXPECT_EQ(read.outcome, JobOutcome::Done);
    EXPECT_EQ(read.result.databaseReplaced, true);
    EXPECT_EQ(scalar(database, "SELECT count(*) FROM Transactieregels"), "2");
    EXPECT_EQ(read.result.warnings.count(), 2);
    EXPECT_EQ(messages, 0);
    EXPECT_EQ(reports, 1);
    std::string text;
    // The rows are joined so that a failed search prints the whole report.
    for (const std::string& row : ErrorModule::sErrorData())
        text += row + "\n";
    EXPECT_NE(text.find("Bestand               : bad_values.adf"), std::string::npos) << text;
    EXPECT_NE(text.find("debet \"36x12,16\""), std::string::npos) << text;
}
