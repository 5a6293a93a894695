/*
 * Runs a writer on a fresh working database and collects what it leaves: the output text, the rows
 * of the error report and the names in the folder. SetUp creates the database and notes the length
 * of the report; a test then fills the database with sql(), runs a writer on m_engine and hands
 * its status to reported(). The engine gathers its rows in errorRows, and reported() and report()
 * move them to the global report that ErrorModule holds. The free functions take the written text
 * apart or send it through the readers again.
 */
#include "support/writer_fixture.h"

#include "core/error_report.h"
#include "export/export_values.h"
#include "platform/run_folder.h"
#include "platform/sqlite.h"
#include "support/writable_database.h"

#include <algorithm>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace tallyrin::testing {

// Each turn of the inner loop starts with `at` on the opening quote of a value. With ';' as
// separator, the text "a";"b""c" followed by CR LF gives one record of two values: a and b"c. On a
// fault the records completed so far are returned, without the one in progress.
std::vector<std::vector<std::string>> quotedRecords(const std::string& text, char separator)
{
    std::vector<std::vector<std::string>> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::vector<std::string> record;
        for (;;) {
            if (text[at] != '"') {
                ADD_FAILURE() << "an unquoted value at " << at;
                return out;
            }
            std::string value;
            for (++at; at < text.size(); ++at) {
                if (text[at] != '"') {
                    value += text[at];
                } else if (at + 1 < text.size() && text[at + 1] == '"') {
                    // The loop steps over the first quote of the pair and this step over the
                    // second, so one quote is kept.
                    value += '"';
                    ++at;
                } else {
                    break;
                }
            }
            if (at >= text.size()) {
                ADD_FAILURE() << "a value without its closing quote";
                return out;
            }
            record.push_back(std::move(value));
            ++at;
            // `at` may equal the size of the text here, which compare allows; a text that stops
            // right after a closing quote thus reaches the failure below.
            if (text.compare(at, 2, "\r\n") == 0) {
                at += 2;
                break;
            }
            if (at >= text.size() || text[at] != separator) {
                ADD_FAILURE() << "no separator or CR LF after a value at " << at;
                return out;
            }
            // After a separator another value must follow. At the end of the text text[at] is the
            // terminating null, so a trailing separator fails as an unquoted value.
            ++at;
        }
        out.push_back(std::move(record));
    }
    return out;
}

std::string todayText()
{
    return exports::localTimeText("%Y-%m-%d");
}

// "a\r\nb\r\n" gives "a" and "b": after the last CR LF start equals the size, so no empty line is
// added. An empty text gives no lines.
std::vector<std::string> crlfLines(const std::string& text)
{
    std::vector<std::string> all;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "every line ends in CR LF";
        if (end == std::string::npos)
            break;
        all.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return all;
}

void readWrittenTwice(
    FinancialImport (&imports)[3], std::string file, const std::string& typeCode, const WriteRun& write, bool quiet)
{
    // Three reads with two writes between them: the third turn only reads. A failed ASSERT leaves
    // the function, so later imports are then not filled.
    for (int i = 0; i < 3; ++i) {
        const Status read = imports[i].read({ file }, typeCode);
        ASSERT_TRUE(read.ok()) << read.error().message;
        if (i == 2)
            break;
        ROZazude engine;
        engine.fDatabase = imports[i].database();
        engine.fAuditfileOUT = imports[i].dir().path() / "written.xaf";
        JobContext job;
        // Cleared after the read, so that bIsError tells of this write alone.
        ErrorModule::ResetERROR();
        const Status written = write(engine, job);
        ASSERT_TRUE(written.ok()) << written.error().message;
        if (quiet)
            EXPECT_FALSE(ErrorModule::bIsError.load());
        EXPECT_EQ(job.status.get(), "TRAN");
        EXPECT_EQ(job.current.load(), job.total.load());
        // The next turn reads what this one wrote.
        file = engine.fAuditfileOUT.string();
    }
}

void WriterFixture::SetUp()
{
    ErrorModule::ResetERROR();
    m_engine.fDatabase = m_dir.path() / "data.sqlite";
    m_engine.fAuditfileOUT = m_dir.path() / m_output;
    m_engine.software = "Boekhoud";
    ASSERT_TRUE(m_engine.CreateDatabase(false).ok());
    // Taken after CreateDatabase, so rows added while the database is made stay out of report().
    m_reportStart = ErrorModule::rowCount();
}

void WriterFixture::sql(const std::string& statements)
{
    auto db = tallyrin::testing::openWritable(m_engine.fDatabase.string());
    ASSERT_TRUE(db.ok());
    const Status status = db->exec(statements);
    ASSERT_TRUE(status.ok()) << status.error().message;
}

// The writer's own rows go in first and are cleared, so that a later report() does not add them
// twice. A cancelled run gets no failure block. The status comes back unchanged for the test to
// check.
Status WriterFixture::reported(Status status, const std::string& code)
{
    ErrorModule::AddERRORblock(m_engine.errorRows);
    m_engine.errorRows.clear();
    if (!status.ok() && status.error().kind != ErrorKind::Cancelled)
        ErrorModule::AddERRORblock(ErrorModule::failureBlock(status.error(), { false, code, m_engine.software }));
    return status;
}

// Moves rows still waiting in the engine, then cuts off the first m_reportStart rows. A reset of
// the report after SetUp would make that offset wrong.
std::vector<std::string> WriterFixture::report()
{
    ErrorModule::AddERRORblock(m_engine.errorRows);
    m_engine.errorRows.clear();
    const std::vector<std::string> all = ErrorModule::sErrorData();
    return { all.begin() + static_cast<std::ptrdiff_t>(m_reportStart), all.end() };
}

std::vector<std::string> WriterFixture::lines(const std::string& from, const std::string& to) const
{
    const std::vector<std::string> all = crlfLines(readFile(m_engine.fAuditfileOUT.string()));
    if (from.empty())
        return all;
    std::vector<std::string> out;
    bool in = false;
    for (const std::string& line : all) {
        if (!in && line.find(from) != std::string::npos)
            in = true;
        if (in) {
            out.push_back(line);
            // The size check keeps the opening line from ending the range as well. With `from` and
            // `to` both "x", the result runs from the first line holding x through the second. An
            // empty `to`, or one that is not found, takes all lines to the end.
            if (!to.empty() && out.size() > 1 && line.find(to) != std::string::npos)
                break;
        }
    }
    return out;
}

void WriterFixture::useBrokenCopy(const std::filesystem::path& database, const std::string& broken)
{
    // The statement runs on a copy, so `database` stays whole for other tests.
    const std::filesystem::path copy = m_dir.path() / "broken.sqlite";
    std::filesystem::copy_file(database, copy, std::filesystem::copy_options::overwrite_existing);
    m_engine.fDatabase = copy;
    if (broken == "missing database") {
        std::filesystem::remove(copy);
    } else {
        auto db = tallyrin::testing::openWritable(copy.string());
        ASSERT_TRUE(db->exec(broken).ok());
    }
}

Status WriterFixture::writeInReadOnlyFolder(const std::function<Status()>& write)
{
    const std::filesystem::path folder = m_dir.path() / "alleen-lezen";
    std::filesystem::create_directory(folder);
    // Written before the folder loses its write permission, as no new file can be made in it
    // afterwards.
    writeFile((folder / m_output).string(), "vorige export");
    ::chmod(folder.c_str(), 0555);
    m_engine.fAuditfileOUT = folder / m_output;
    // The status is held until the permission is back, which TempDir needs to remove the file in
    // the folder.
    const Status status = write();
    ::chmod(folder.c_str(), 0755);
    return status;
}

std::vector<std::string> WriterFixture::folderEntries() const
{
    // The run folder of this process is there while it runs; only what lies
    // in it besides its lock counts, as "tmp/<name>".
    const std::string ownRunFolder = std::string(files::kRunFolderPrefix) + std::to_string(::getpid()) + "-";
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.path())) {
        const std::string name = entry.path().filename().string();
        // The prefix ends in a dash after the process id, so process 12 does not take the folder
        // of process 123 for its own.
        if (!name.starts_with(ownRunFolder)) {
            names.push_back(name);
            continue;
        }
        for (const auto& inner : std::filesystem::directory_iterator(entry.path())) {
            if (inner.path().filename() != "lock")
                names.push_back("tmp/" + inner.path().filename().string());
        }
    }
    // A directory iterator has no set order, so the names are sorted to compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace tallyrin::testing
