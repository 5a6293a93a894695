#pragma once

#include "core/job_context.h"
#include "database/conversion_engine.h"
#include "platform/result.h"
#include "support/financial_import.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tallyrin::testing {

// The lines of a text written with CR LF line ends, without them; a last line
// without CR LF fails the current test.
std::vector<std::string> crlfLines(const std::string& text);

// The records of a text read as RFC 4180 has them: every value quoted (a
// doubled quote one quote, a line break inside the quotes part of the value),
// values separated by `separator`, each record ended by CR LF. A text that
// breaks this fails the current test.
std::vector<std::vector<std::string>> quotedRecords(const std::string& text, char separator);

// Today in local time as yyyy-mm-dd: the date of an export made now.
std::string todayText();

using WriteRun = std::function<Status(ROZazude& engine, JobContext& job)>;

// A round trip through a writer: `file` read into imports[0], what `write`
// makes of it read into imports[1], and what it makes of that into imports[2].
// Every read and write must succeed and each write end in "TRAN" with all it
// counted; `quiet` also wants no error reported by the writes.
void readWrittenTwice(
    FinancialImport (&imports)[3], std::string file, const std::string& typeCode, const WriteRun& write, bool quiet);

// A writer's test: a fresh working database in a temporary folder, the engine
// pointed at it and at the output file beside it, software "Boekhoud", and the
// error report cleared.
class WriterFixture : public ::testing::Test {
public:
    explicit WriterFixture(std::string output)
        : m_output(std::move(output))
    {
    }

    void SetUp() override;

    // Runs statements on the working database; a failure fails the test.
    void sql(const std::string& statements);

    // What the job adds when the writer has returned: the writer's rows,
    // then the one failure block of a failure.
    Status reported(Status status, const std::string& code);

    // The report rows added since m_reportStart, the writer's rows first
    // added as the GUI thread adds them.
    std::vector<std::string> report();

    // The output's lines, from the first line holding `from` up to and
    // including the first later line holding `to`.
    std::vector<std::string> lines(const std::string& from = {}, const std::string& to = {}) const;

    // Points the engine at broken.sqlite: a copy of `database` that the
    // statement `broken` has been run on, or no file for "missing database".
    void useBrokenCopy(const std::filesystem::path& database, const std::string& broken);

    // The status of `write` run with the output, holding "vorige export", in
    // the new folder alleen-lezen that it may not write in; the folder is
    // writable again afterwards and the engine keeps pointing there.
    Status writeInReadOnlyFolder(const std::function<Status()>& write);

    // The names in the temporary folder, sorted.
    std::vector<std::string> folderEntries() const;

    TempDir m_dir;
    ROZazude m_engine;
    std::size_t m_reportStart = 0;

private:
    std::string m_output;
};

} // namespace tallyrin::testing
