/*
 * Sets up a small working database, makes import and export jobs that point at it, and tells
 * afterwards what became of it. SetUp() keeps the file's bytes, and oldDatabaseUntouched()
 * compares the file with them after a job has run.
 */
#include "support/previous_database.h"

#include "core/error_report.h"
#include "platform/sqlite.h"
#include "support/fake_conversion.h"
#include "support/writable_database.h"

#include <utility>
#include <variant>

namespace tallyrin::testing {

void PreviousDatabaseFixture::SetUp()
{
    ErrorModule::ResetERROR();
    auto db = tallyrin::testing::openWritable(database().string());
    // A fatal failure in SetUp() makes GoogleTest skip the test body.
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(db->exec("CREATE TABLE Generiek (veld TEXT, info TEXT); "
                         "INSERT INTO Generiek VALUES ('Type', 'vorige');")
                    .ok());
    // Closed before the bytes are read, so that they are those of the finished file and no
    // connection of the fixture stays open during the job.
    db->close();
    m_oldBytes = readFile(database().string());
}

std::filesystem::path PreviousDatabaseFixture::auditfile(const std::string& name, const std::string& code) const
{
    const std::filesystem::path file = m_dir.path() / name;
    writeFile(file.string(), auditfileHead(code));
    return file;
}

import::StatusJobRequest PreviousDatabaseFixture::importOf(
    std::vector<std::filesystem::path> files, bool partsOfOne) const { import::StatusJobRequest request;
request.direction = "READ";
request.files = std::move(files);
request.database = database();
request.read.partsOfOne = partsOfOne;
return request;
} // namespace tallyrin::testing

import::StatusJobRequest PreviousDatabaseFixture::exportTo(const std::string& code) const {
    import::StatusJobRequest request;
request.direction = "WRITE";
request.files = { m_dir.path() / "uit.xaf" };
request.database = database();
request.outputCode = code;
return request;
}

bool PreviousDatabaseFixture::oldDatabaseUntouched() const
{
    // Compares bytes, not contents: a rewrite that leaves the same rows can count as a change too.
    return readFile(database().string()) == m_oldBytes;
}

std::string PreviousDatabaseFixture::fact(const std::string& key) const
{
    auto db = sqlite::Database::openReadOnly(database().string());
    if (!db)
        return "<geen database>";
    auto value = db->scalar("SELECT info FROM Generiek WHERE veld = ?", { key });
    // A failed query, a missing result and a value that is not text all give the same marker.
    if (!value.ok() || !value.value() || !std::holds_alternative<std::string>(**value))
        return "<geen>";
    return std::get<std::string>(**value);
}

} // namespace tallyrin::testing
