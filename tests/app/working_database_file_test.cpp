/*
 * Checks that a working database can be exported to and imported from another file without ever
 * leaving a half-replaced target in the tested failures. Small databases that differ in one
 * company name are built in a temporary folder, copied, and then recognised by reading that name
 * back. Refused and cancelled copies are judged by comparing the target's bytes with those from
 * before the call, and by looking for extra files left in the folders. The last test runs the same
 * copies with a job context, which carries progress out and the cancel request in.
 */
#include "app/working_database_file.h"
#include "core/job_context.h"
#include "database/working_schema.h"
#include "platform/sqlite.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace tallyrin;
using namespace tallyrin::app;
using tallyrin::testing::readFile;
using tallyrin::testing::TempDir;
using tallyrin::testing::writeFile;
namespace fs = std::filesystem;

namespace {

// The company name is the mark by which company() later tells one database from another. The
// ASSERT macros need a function returning void, and a failing one leaves this helper only, not the
// test that called it.
void makeWorkingDatabase(const fs::path& file, const std::string& company)
{
    ASSERT_TRUE(database::createWorkingDatabase(file, database::financialTables()).ok());
    auto db = tallyrin::testing::openWritable(file.string());
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(db->insertRecord("Generiek", { { "veld", std::string("Type") }, { "info", std::string("F") } }).ok());
    ASSERT_TRUE(db->insertRecord("Algemeen", { { "companyIdent", company } }).ok());
}

// EXPECT is used because ASSERT cannot return from a function that yields a value. The double
// dereference unwraps first the query result and then the optional cell.
std::string company(const fs::path& file)
{
    auto db = sqlite::Database::openReadOnly(file.string());
    EXPECT_TRUE(db.ok());
    auto value = db->scalar("SELECT companyIdent FROM Algemeen");
    EXPECT_TRUE(value.ok() && value->has_value());
    return std::get<std::string>(**value);
}

} // namespace

TEST(WorkingDatabaseFile, ExportCopiesAndReplacesTheTarget)
{
    TempDir dir;
    const fs::path data = dir.path() / "data.sqlite";
    makeWorkingDatabase(data, "ACME");
    // The target gets a folder of its own, so that the count of one entry below shows that no
    // staging file stays beside the export. It already holds text, so the export has to replace a
    // file and not merely create one.
    const fs::path target = dir.path() / "out" / "Export database.ADB";
    fs::create_directory(target.parent_path());
    writeFile(target.string(), "an older export");

    ASSERT_TRUE(exportWorkingDatabase(data, target).ok());
    EXPECT_EQ(readFile(target.string()), readFile(data.string()));
    EXPECT_EQ(company(target), "ACME");
    EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);

    // Exporting onto the working database itself is refused and changes nothing.
    EXPECT_FALSE(exportWorkingDatabase(data, data).ok());
    EXPECT_EQ(company(data), "ACME");
}

TEST(WorkingDatabaseFile, ImportChecksTheFileBeforeReplacingAnything)
{
    TempDir dir;
    const fs::path data = dir.path() / "data.sqlite";
    makeWorkingDatabase(data, "LOADED");
    // The bytes are kept, not just the company name, so that a change anywhere in the file would
    // show after a refused import.
    const std::string before = readFile(data.string());

    // The text is longer than the 16-byte signature that opens a SQLite file, so its content and
    // not a lack of bytes gives it away.
    writeFile(dir.file("text.ADB"), "not a database at all, but long enough to have a header");
    {
        // A sound SQLite file that has Algemeen but lacks Generiek, so it passes as a database and
        // is refused for its tables. The block closes the connection before the import reads the
        // file.
        auto other = tallyrin::testing::openWritable(dir.file("other.ADB"));
        ASSERT_TRUE(other.ok());
        ASSERT_TRUE(other->exec("CREATE TABLE Algemeen (Tag TEXT, Info TEXT)").ok());
    }
    {
        // This file does contain Generiek, but it is written with a key. Without that key it
        // cannot be recognised as SQLite, so the expected reason is the same as for plain text.
        auto encrypted
            = tallyrin::testing::openWritable(dir.file("settings.ADB"), sqlite::OpenMode::ReadWriteCreate, "key");
        ASSERT_TRUE(encrypted.ok());
        ASSERT_TRUE(encrypted->exec("CREATE TABLE Generiek (veld TEXT, info TEXT)").ok());
    }
    // SQLite itself opens a file of zero bytes as a new, empty database, so a successful open is
    // not enough to refuse this one.
    writeFile(dir.file("empty.ADB"), "");
    struct Case {
        const char* file;
        const char* reason;
    } cases[] = {
        { "text.ADB", "geen SQLite-bestand" },
        { "other.ADB", "de tabel Generiek ontbreekt" },
        { "settings.ADB", "geen SQLite-bestand" },
        { "empty.ADB", "geen SQLite-bestand" },
        { "missing.ADB", "bestaat niet" },
    };
    for (const auto& c : cases) {
        // The message must give both the reason and the file name, and the working database must
        // be untouched after each refusal, since the next row relies on the same starting bytes.
        Status status = importWorkingDatabase(dir.path() / c.file, data);
        ASSERT_FALSE(status.ok()) << c.file;
        EXPECT_NE(status.error().message.find(c.reason), std::string::npos) << status.error().message;
        EXPECT_NE(status.error().message.find(c.file), std::string::npos) << status.error().message;
        EXPECT_EQ(readFile(data.string()), before) << c.file;
    }

    const fs::path other = dir.path() / "kept.ADB";
    makeWorkingDatabase(other, "IMPORTED");
    ASSERT_TRUE(importWorkingDatabase(other, data).ok());
    EXPECT_EQ(company(data), "IMPORTED");
    EXPECT_TRUE(fs::exists(other));
    // Six entries: data.sqlite, the four refused files that exist (missing.ADB is never made) and
    // kept.ADB. A seventh would be a leftover of the import.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 6);
}

TEST(WorkingDatabaseFile, ImportWithoutAWorkingDatabaseYet)
{
    TempDir dir;
    // No data.sqlite exists here, so the import has to create its target instead of replacing one.
    makeWorkingDatabase(dir.path() / "source.ADB", "FIRST");
    ASSERT_TRUE(importWorkingDatabase(dir.path() / "source.ADB", dir.path() / "data.sqlite").ok());
    EXPECT_EQ(company(dir.path() / "data.sqlite"), "FIRST");
}

TEST(WorkingDatabaseFile, ADamagedDatabaseIsRefusedAndTheWorkingOneStays)
{
    // A working database with one damaged page: its header and tables are
    // there, but analyses and exports on it fail.
    TempDir dir;
    const fs::path data = dir.path() / "data.sqlite";
    makeWorkingDatabase(data, "SOUND");
    const std::string before = readFile(data.string());
    const fs::path damaged = dir.path() / "beschadigd.ADB";
    writeFile(damaged.string(),
        tallyrin::testing::readGzipFile(
            std::string(TALLYRIN_FIXTURES_DIR) + "/database/working_db_damaged_page.ADB.gz"));
    ASSERT_GT(fs::file_size(damaged), 100'000u);
    // The lighter check accepts this file, so the refusal below has to come from a deeper
    // inspection during the import.
    ASSERT_TRUE(checkWorkingDatabase(damaged).ok());

    Status status = importWorkingDatabase(damaged, data);
    ASSERT_FALSE(status.ok());
    EXPECT_NE(status.error().message.find("beschadigd.ADB"), std::string::npos) << status.error().message;
    EXPECT_NE(status.error().message.find("is beschadigd ("), std::string::npos) << status.error().message;
    // The page number in the message shows that the damage itself was found, and not some other
    // reason to refuse.
    EXPECT_NE(status.error().message.find("page 51"), std::string::npos) << status.error().message;
    EXPECT_EQ(readFile(data.string()), before);
    EXPECT_EQ(company(data), "SOUND");
    // No staged copy is left beside the working database.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

// With a job: the bytes copied are its progress, and a cancel stops the export
// or the import with the target and the working database as they were and no
// partial copy left behind.
TEST(WorkingDatabaseFile, CopiesCountTheirBytesAndStopOnCancel)
{
    TempDir dir;
    const fs::path data = dir.path() / "data.sqlite";
    makeWorkingDatabase(data, "ACME");
    {
        auto db = tallyrin::testing::openWritable(data.string());
        ASSERT_TRUE(db.ok());
        // Some megabytes, so the copy takes several chunks.
        ASSERT_TRUE(db->exec("CREATE TABLE Opvulling (b BLOB); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i "
                             "+ 1 FROM n WHERE i < 48) INSERT INTO Opvulling SELECT randomblob(100000) FROM n;")
                        .ok());
    }
    // Measured after the block above has closed the connection. The 48 blobs of 100,000 bytes
    // alone make 4.8 million bytes, and the job's total and current must both end at exactly the
    // file size.
    const auto size = static_cast<std::int64_t>(fs::file_size(data));
    const fs::path target = dir.path() / "out" / "kopie.ADB";
    fs::create_directory(target.parent_path());

    JobContext copied;
    ASSERT_TRUE(exportWorkingDatabaseAsJob(data, target, copied).ok());
    EXPECT_EQ(copied.total.load(), size);
    EXPECT_EQ(copied.current.load(), size);
    EXPECT_EQ(readFile(target.string()), readFile(data.string()));

    // Searches all subfolders, so it covers both the data folder and the target's folder. The
    // comparison adds 1 for each name containing ".part".
    auto partials = [&] {
        int count = 0;
        for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
            count += entry.path().filename().string().find(".part") != std::string::npos;
        return count;
    };
    writeFile(target.string(), "an older export");
    JobContext cancelledExport;
    // Cancelling before the call makes the outcome independent of how fast the copy runs.
    cancelledExport.requestCancel();
    const Status exported = exportWorkingDatabaseAsJob(data, target, cancelledExport);
    ASSERT_FALSE(exported.ok());
    // The kind sets a cancel apart from a real failure, so a caller need not read the message.
    EXPECT_EQ(exported.error().kind, ErrorKind::Cancelled);
    EXPECT_EQ(readFile(target.string()), "an older export");
    EXPECT_EQ(partials(), 0);

    const fs::path other = dir.path() / "ander.ADB";
    makeWorkingDatabase(other, "OTHER");
    const std::string before = readFile(data.string());
    JobContext cancelledImport;
    cancelledImport.requestCancel();
    const Status imported = importWorkingDatabaseAsJob(other, data, cancelledImport);
    ASSERT_FALSE(imported.ok());
    EXPECT_EQ(imported.error().kind, ErrorKind::Cancelled);
    EXPECT_EQ(readFile(data.string()), before);
    std::vector<std::string> beside;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("tmp-")) // this process's folder of temporary files
            beside.push_back(name);
    }
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared with the fixed list.
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string> { "ander.ADB", "data.sqlite", "out" }));
}
