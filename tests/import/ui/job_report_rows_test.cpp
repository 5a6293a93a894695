// The worker of an import or export adds nothing to the error report itself:
// its rows come back in the job's result, in the order they were found, and
// the GUI thread adds them after the join.

#include "core/error_report.h"
#include "export/ods_export.h"
#include "export/xaf4_writer.h"
#include "import/financial_xml_reader.h"
#include "import/flat_reader.h"
#include "import/ui/status_window.h"
#include "support/gui_wait.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace tallyrin;
using namespace tallyrin::import;
namespace fs = std::filesystem;

namespace {

class JobReportRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerFinancialXmlReaders();
        registerFlatAuditfileReader();
        exports::registerXaf4Writer();
        exports::registerOdsWriter();
    }

    fs::path database() const { return m_dir.path() / "data.sqlite"; }

    fs::path input(const std::string& name, const std::string& content) const
    {
        const fs::path file = m_dir.path() / name;
        tallyrin::testing::writeFile(file.string(), content);
        return file;
    }

    static std::string fixture(const std::string& name)
    {
        return tallyrin::testing::readFile(std::string(TALLYRIN_FIXTURES_DIR) + "/" + name);
    }

    // The flat sample with its last line cut short.
    fs::path shortLinesFile() const
    {
        std::string content = fixture("flat/round_trip.adf");
        const std::size_t last = content.rfind('\n', content.size() - 2) + 1;
        content.erase(last + 300, content.find('\n', last) - last - 300);
        return input("kort.adf", content);
    }

    // Runs the job behind the status window as runStatusWindow does, up to the
    // GUI step; the worker has been joined when this returns.
    StatusWindowOutcome runToJoin(const StatusJobRequest& request)
    {
        StatusWindowOptions options;
        options.tickMs = 20;
        options.doneWaitMs = 10;
        options.notRecognisedWaitMs = 10;
        options.cancelPollMs = 5;
        StatusADF window(request, options);
        bool closed = false;
        QObject::connect(&window, &QDialog::finished, &window, [&closed] { closed = true; });
        window.open();
        EXPECT_TRUE(tallyrin::testing::waitFor([&] { return closed; }));
        EXPECT_FALSE(window.workerRunning());
        return window.outcome();
    }

    StatusJobRequest importOf(const std::vector<fs::path>& files) const
    {
        StatusJobRequest request;
        request.direction = "READ";
        request.files = files;
        request.database = database();
        request.read.partsOfOne = false;
        return request;
    }

    StatusJobRequest exportTo(const std::string& code, const std::string& name) const
    {
        StatusJobRequest request;
        request.direction = "WRITE";
        request.outputCode = code;
        request.files = { m_dir.path() / name };
        request.database = database();
        return request;
    }

    tallyrin::testing::TempDir m_dir;
};

// Index of the first row holding `part`, or the row count.
std::size_t rowHolding(const std::vector<std::string>& rows, const std::string& part)
{
    return static_cast<std::size_t>(std::find_if(rows.begin(), rows.end(), [&](const std::string& row) {
        return row.find(part) != std::string::npos;
    }) - rows.begin());
}

} // namespace

TEST_F(JobReportRows, AreAddedToTheErrorReportOnlyByTheGuiStep)
{
    // The database the exports read: a line whose description no spreadsheet
    // cell holds and whose document reference the XAF 4 schema does not allow.
    std::string longText = fixture("xaf/xaf32_sample.xaf");
    const auto replace = [&longText](const std::string& from, const std::string& to) {
        const std::size_t at = longText.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        longText.replace(at, from.size(), to);
    };
    replace("<desc>Omzet café</desc>", "<desc>" + std::string(40'000, 'x') + "</desc>");
    replace("<docRef>F-1</docRef>", "<docRef>" + std::string(300, 'F') + "</docRef>");
    const fs::path longFile = input("lang.xaf", longText);

    struct Case {
        const char* name;
        std::vector<fs::path> imports; // read first, as the working database
        StatusJobRequest request;
        JobOutcome outcome;
        std::vector<std::string> inOrder; // a row of each block, in the order of the blocks
    };
    const fs::path cut = input("afgebroken.xaf", fixture("xaf/xaf40_sample.xaf").substr(0, 900));
    const Case cases[] = {
        { "import: reader rows, then the job's refusal and value warnings", {},
            importOf({ shortLinesFile(), input("waarden.xaf", fixture("xaf/bad_values.xaf")),
                input("loon.xas", fixture("xas/xas_sample.xas")) }),
            JobOutcome::Done, { std::string(ErrorModule::rows::kShortLines1), "ander soort auditfile", "36x12,16" } },
        { "import: reader rows, then the job's failure", {}, importOf({ shortLinesFile(), cut }), JobOutcome::Failed,
            { std::string(ErrorModule::rows::kShortLines1), "afgebroken.xaf", "De import is niet voltooid." } },
        { "export to XAF 4", { longFile }, exportTo("40", "uit.xaf"), JobOutcome::Done,
            { "WRITE, ADFTYPE : 40", "langer dan" } },
        { "export to a spreadsheet", { longFile }, exportTo("95", "uit.xlsx"), JobOutcome::Done,
            { "WRITE, EXCEL", "32767" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const fs::path& file : c.imports)
            ASSERT_EQ(runToJoin(importOf({ file })).outcome, JobOutcome::Done);
        ErrorModule::ResetERROR();
        const std::vector<std::string> header = ErrorModule::sErrorData();

        const StatusWindowOutcome outcome = runToJoin(c.request);
        EXPECT_EQ(outcome.outcome, c.outcome) << outcome.reason.message;
        EXPECT_EQ(ErrorModule::sErrorData(), header);
        EXPECT_FALSE(ErrorModule::bIsError.load());
        const std::vector<std::string>& rows = outcome.result.errorRows;
        std::size_t previous = 0;
        for (const std::string& part : c.inOrder) {
            const std::size_t at = rowHolding(rows, part);
            ASSERT_LT(at, rows.size()) << part << "\n" << ::testing::PrintToString(rows);
            EXPECT_GE(at, previous) << part;
            previous = at;
        }

        applyStatusJobResult(c.request, outcome);
        // The report keeps each row without its line breaks.
        std::vector<std::string> expected = header;
        for (std::string row : rows) {
            std::erase(row, '\n');
            std::erase(row, '\r');
            expected.push_back(row);
        }
        EXPECT_EQ(ErrorModule::sErrorData(), expected);
        EXPECT_TRUE(ErrorModule::bIsError.load());
    }
}
