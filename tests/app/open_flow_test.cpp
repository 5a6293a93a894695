#include "app/open_flow.h"
#include "core/job_context.h"
#include "core/shared_state.h"
#include "database/conversion_engine.h"
#include "database/working_schema.h"
#include "platform/sqlite.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace tallyrin;
using namespace tallyrin::app;
using tallyrin::testing::readFile;
using tallyrin::testing::TempDir;
using tallyrin::testing::writeFile;
namespace fs = std::filesystem;

namespace {

const std::string kXaf3 = "<?xml version=\"1.0\"?><auditfile xmlns=\"http://www.auditfiles.nl/XAF/3.2\">";
const std::string kXas = "<?xml version=\"1.0\"?><auditfile xmlns=\"http://www.auditfiles.nl/XAS/2023\">";

// A reader that stores the file's name as a company, and fails on a file named "kapot".
void registerTestReader()
{
    ROZazude::registerReader("30", [](ROZazude& engine, const ROZazude::ReadRequest&, JobContext&) -> Status {
        const std::string name = engine.fAuditfileIN.front().stem().string();
        if (name == "kapot")
            return Error::make(ErrorKind::Parse, "kapot bestand", engine.fAuditfileIN.front().string());
        auto db = sqlite::Database::open(engine.fDatabase.string(), sqlite::OpenMode::ReadWrite);
        if (!db)
            return db.error();
        return db->insertRecord("Algemeen", { { "companyIdent", name }, { "fiscalYear", std::string("2023") } });
    });
}

std::vector<std::string> companies(const fs::path& file)
{
    std::vector<std::string> result;
    auto db = sqlite::Database::open(file.string(), sqlite::OpenMode::ReadOnly);
    EXPECT_TRUE(db.ok());
    auto stmt = db->prepare("SELECT companyIdent FROM Algemeen ORDER BY rowid");
    while (stmt->step())
        result.push_back(stmt->text(0));
    return result;
}

std::size_t filesIn(const fs::path& folder)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

struct Loaded {
    TempDir dir;
    fs::path data = dir.path() / "data.sqlite";
    std::string before;
    Loaded()
    {
        EXPECT_TRUE(database::createWorkingDatabase(data, database::financialTables()).ok());
        auto db = sqlite::Database::open(data.string());
        EXPECT_TRUE(db->insertRecord("Algemeen", { { "companyIdent", std::string("OUD") } }).ok());
        db->close();
        before = readFile(data.string());
        fs::create_directory(dir.path() / "in");
    }
    fs::path input(const std::string& name, const std::string& content)
    {
        fs::path file = dir.path() / "in" / name;
        writeFile(file.string(), content);
        return file;
    }
};

} // namespace

TEST(OpenFlow, ReadingOrder)
{
    std::vector<fs::path> files { "b.xaf", "A.xaf", "c.xaf" };
    applyReadingOrder(files, false, false);
    EXPECT_EQ(files, (std::vector<fs::path> { "b.xaf", "A.xaf", "c.xaf" }));
    applyReadingOrder(files, true, true);
    EXPECT_EQ(files, (std::vector<fs::path> { "b.xaf", "A.xaf", "c.xaf" }));
    applyReadingOrder(files, true, false);
    EXPECT_EQ(files, (std::vector<fs::path> { "A.xaf", "b.xaf", "c.xaf" }));
}

TEST(OpenFlow, DialogStartFolder)
{
    TempDir dir;
    writeFile(dir.file("file.txt"), "x");
    const fs::path fallback = "/fallback";
    EXPECT_EQ(dialogStartFolder(dir.path().string(), fallback), dir.path());
    EXPECT_EQ(dialogStartFolder(dir.file("file.txt"), fallback), fallback);
    EXPECT_EQ(dialogStartFolder(dir.file("gone"), fallback), fallback);
    EXPECT_EQ(dialogStartFolder("", fallback), fallback);
}

TEST(OpenFlow, ImportReplacesTheWorkingDatabaseOnlyOnSuccess)
{
    registerTestReader();
    Loaded loaded;
    const fs::path first = loaded.input("deel1.xaf", kXaf3);
    const fs::path second = loaded.input("deel2.xaf", kXaf3);
    JobContext job;
    Status status = importAuditfiles({ { first, second }, false, loaded.data }, job);
    ASSERT_TRUE(status.ok()) << status.error().message;
    EXPECT_EQ(companies(loaded.data), (std::vector<std::string> { "deel1", "deel2" }));
    EXPECT_EQ(DeclaratiesADF::iImportFileCount.load(), 2);
    EXPECT_EQ(DeclaratiesADF::sADFmainType.get(), "FIN");
    EXPECT_EQ(DeclaratiesADF::sADFtype.get(), "30");
    EXPECT_EQ(filesIn(loaded.dir.path()), 2u); // data.sqlite and the input folder
}

TEST(OpenFlow, FailedOrCancelledImportLeavesThePreviousDatabase)
{
    registerTestReader();
    Loaded loaded;
    const fs::path good = loaded.input("goed.xaf", kXaf3);
    struct Case {
        const char* name;
        std::vector<fs::path> files;
        bool cancel;
        const char* expected;
    } cases[] = {
        { "not an auditfile first", { loaded.input("brief.xaf", "Beste klant,"), good }, false, "brief.xaf" },
        { "missing file", { loaded.dir.path() / "in" / "weg.xaf" }, false, "weg.xaf" },
        { "reader fails on the second file", { good, loaded.input("kapot.xaf", kXaf3) }, false, "kapot bestand" },
        { "unrecognised second file", { good, loaded.input("leeg.xaf", "") }, false, "leeg.xaf" },
        { "other family", { good, loaded.input("salaris.xas", kXas) }, false, "salaris.xas" },
        { "cancelled", { good }, true, "Geannuleerd" },
        { "no files", {}, false, "geen auditfile" },
    };
    for (const auto& c : cases) {
        JobContext job;
        if (c.cancel)
            job.requestCancel();
        Status status = importAuditfiles({ c.files, false, loaded.data }, job);
        ASSERT_FALSE(status.ok()) << c.name;
        EXPECT_NE(status.error().message.find(c.expected), std::string::npos)
            << c.name << ": " << status.error().message;
        EXPECT_EQ(readFile(loaded.data.string()), loaded.before) << c.name;
        EXPECT_EQ(filesIn(loaded.dir.path()), 2u) << c.name; // no staged file left behind
    }
}
