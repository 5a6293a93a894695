/*
 * Registers readers and writers under made-up codes and checks that the engine finds them by code,
 * hands them its own paths and request, and turns what goes wrong in them into a failed Status.
 * Registration is done on the class, before an engine exists, while paths such as fDatabase and
 * fAuditfileIN are fields set on one engine before the call. The last test strings the calls
 * together as one import: the engine works on a staged path beside the working database, and only
 * a commit puts the result in its place.
 */
#include "core/job_context.h"
#include "core/shared_state.h"
#include "database/conversion_engine.h"
#include "database/staged_database.h"
#include "platform/sqlite.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tallyrin;
using tallyrin::sqlite::Database;
using tallyrin::testing::TempDir;
using tallyrin::testing::writeFile;

TEST(ConversionEngine, RunsTheRegisteredReaderOrWriterOfACode)
{
    std::vector<std::string> calls;
    ROZazude::registerReader("t-read", [&](ROZazude& engine, const ROZazude::ReadRequest& request, JobContext& job) {
        calls.push_back("read " + request.typeCode + (request.options.addRelationType ? " +rel " : " ")
            + engine.fAuditfileIN.front().string());
        // Written through the caller's context, so the later check on job.current shows that the
        // reader got that very object.
        job.current = 7;
        return Status::success();
    });
    ROZazude::registerWriter("t-31", [&](ROZazude& engine, const ROZazude::WriteRequest& request, JobContext&) {
        calls.push_back("write " + request.outputCode + " " + std::to_string(request.options.splitRows) + " "
            + engine.fAuditfileOUT.string());
        return Status(Error::make(ErrorKind::Io, "schijf vol"));
    });
    // An exception must not escape the engine: writeOutput has to return a failed Status that
    // still holds the exception's text.
    ROZazude::registerWriter("t-throw",
        [](ROZazude&, const ROZazude::WriteRequest&, JobContext&) -> Status { throw std::runtime_error("kapot"); });

    ROZazude engine;
    JobContext job;
    engine.fAuditfileIN = { "/in/a.adf" };
    engine.fAuditfileOUT = "/uit/b.xaf";
    EXPECT_TRUE(ROZazude::hasReader("t-read"));
    // Readers and writers are looked up separately, so a code known as a reader is not thereby
    // known as a writer.
    EXPECT_FALSE(ROZazude::hasWriter("t-read"));
    ROZazude::ReadRequest read { "t-read", {} };
    read.options.addRelationType = true;
    EXPECT_TRUE(engine.readInput(read, job).ok());
    EXPECT_EQ(engine.typeCode, "t-read");
    EXPECT_EQ(job.current.load(), 7);
    Status written = engine.writeOutput({ "t-31", { 250, false } }, job);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().message, "schijf vol");
    EXPECT_EQ(calls, (std::vector<std::string> { "read t-read +rel /in/a.adf", "write t-31 250 /uit/b.xaf" }));

    Status thrown = engine.writeOutput({ "t-throw", {} }, job);
    ASSERT_FALSE(thrown.ok());
    EXPECT_NE(thrown.error().message.find("kapot"), std::string::npos);
    Status none = engine.readInput({ "t-none" }, job);
    ASSERT_FALSE(none.ok());
    EXPECT_NE(none.error().message.find("t-none"), std::string::npos);
}

TEST(ConversionEngine, DeleteDatabase)
{
    TempDir dir;
    ROZazude engine;
    Status unset = engine.Deletedatabase();
    ASSERT_FALSE(unset.ok());
    EXPECT_EQ(unset.error().message,
        "De database kon niet verwijderd worden. Sluit het programma af en probeer opnieuw in te lezen!");

    engine.fDatabase = dir.path() / "data.sqlite";
    EXPECT_TRUE(engine.Deletedatabase().ok()); // a missing file is no failure

    writeFile(engine.fDatabase.string(), "x");
    // The journal has to go with its database: SQLite could take one left behind as belonging to a
    // new file of the same name and try to roll it back.
    writeFile(engine.fDatabase.string() + "-journal", "j");
    EXPECT_TRUE(engine.Deletedatabase().ok());
    EXPECT_FALSE(std::filesystem::exists(engine.fDatabase));
    EXPECT_FALSE(std::filesystem::exists(engine.fDatabase.string() + "-journal"));
}

// The import road through the engine's frame: detect, build beside the old
// database, read, summarise, swap in.
TEST(ConversionEngine, ImportBuildsBesideTheOldDatabaseAndSwapsIn)
{
    TempDir dir;
    const auto working = dir.path() / "data.sqlite";
    {
        // This database has a table Ritten and the imported one has not, so that table tells which
        // of the two stands at the working path.
        ROZazude old;
        old.fDatabase = working;
        ASSERT_TRUE(old.CreateDatabaseXAR().ok());
    }
    const auto input = dir.path() / "boekhouding.xaf";
    // The reader registered below does not open this file, so the opening tag only has to be
    // enough for GetTypeADF to give "30".
    writeFile(input.string(), "<?xml version=\"1.0\"?>\n<auditfile xmlns=\"http://www.auditfiles.nl/XAF/3.2\">");
    ROZazude::registerReader("30", [](ROZazude& engine, const ROZazude::ReadRequest&, JobContext&) {
        auto db = tallyrin::testing::openWritable(engine.fDatabase.string(), sqlite::OpenMode::ReadWrite);
        if (!db)
            return Status(db.error());
        // R1 is used on a line but has no row in Relaties, so the import has to add a placeholder
        // relation for it.
        return db->exec("INSERT INTO Transactieregels (amnt, amntTp, custSupID, companyIdent, fiscalYear) "
                        "VALUES (10, 'D', 'R1', 'A', '2023'), (10, 'C', NULL, 'A', '2023')");
    });

    // The failing pass goes first, so that the second pass can check what it left behind.
    for (bool succeed : { false, true }) {
        SCOPED_TRACE(succeed);
        if (succeed) { // the failed run before left the old database as it was
            auto old = Database::openReadOnly(working.string());
            ASSERT_TRUE(old.ok());
            auto ritten = old->tableExists("Ritten");
            ASSERT_TRUE(ritten.ok());
            EXPECT_TRUE(*ritten);
        }
        auto staged = database::StagedDatabase::beside(working);
        ASSERT_TRUE(staged.ok());
        ROZazude engine;
        JobContext job;
        // From here the engine and its reader write to the staged path; the working database is
        // untouched until commit.
        engine.fDatabase = staged->path();
        engine.fAuditfileIN = { input };
        // Detection comes first: the code it returns picks the reader, and detectedFamily is read
        // only afterwards.
        const std::string code = engine.GetTypeADF();
        ASSERT_EQ(code, "30");
        ASSERT_TRUE(engine.Deletedatabase().ok());
        ASSERT_TRUE(engine.createDatabaseOfFamily(engine.detectedFamily).ok());
        ASSERT_TRUE(engine.readInput({ code }, job).ok());
        ASSERT_TRUE(engine.Checks().ok());
        engine.filesRead = { input };
        engine.importFileCount = 1;
        ASSERT_TRUE(engine.AddGenerikData().ok());
        if (succeed) {
            ASSERT_TRUE(staged->commit().ok());
        } // else: a failed import drops the staged file and keeps the old database
    }

    auto db = Database::openReadOnly(working.string());
    ASSERT_TRUE(db.ok());
    auto ritten = db->tableExists("Ritten");
    ASSERT_TRUE(ritten.ok());
    EXPECT_FALSE(*ritten);
    auto type = db->scalar("SELECT info FROM Generiek WHERE veld = 'Type'");
    // The outer value says whether the query ran, the inner one whether it found a value; hence
    // the two stars below.
    ASSERT_TRUE(type.ok() && type->has_value());
    EXPECT_EQ(std::get<std::string>(**type), "A");
    auto placeholder = db->scalar("SELECT custSupName FROM Relaties WHERE custSupID = 'R1'");
    ASSERT_TRUE(placeholder.ok() && placeholder->has_value());
    EXPECT_EQ(std::get<std::string>(**placeholder), "** RELATION NUMBER: R1 MISSING IN RELATION TABLE");
    // Only the working database is left in the folder.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++files;
    // A staged file left by the uncommitted pass would make this three.
    EXPECT_EQ(files, 2u); // data.sqlite and the input
}
