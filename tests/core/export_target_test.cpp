/*
 * Checks checkExportTarget, which gets the path an export would be written to and a ProtectedFiles
 * description, and refuses a target that would hit the program's own files. The fixture builds a
 * real folder layout, because links and alternative spellings of a path have to be resolved on
 * disk. One test fills ProtectedFiles by hand; the last one lets protectedFiles() derive it from
 * the application globals.
 */
#include "core/export_target.h"
#include "core/shared_state.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace tallyrin;
using tallyrin::testing::TempDir;
using tallyrin::testing::writeFile;
namespace fs = std::filesystem;

namespace {

// A data folder with its databases, a parked copy, a program folder and a
// reference-data folder, laid out as the program has them.
class ExportTarget : public ::testing::Test {
protected:
    // Runs before each test on a new fixture object, so a test may delete or link files without
    // affecting the others.
    void SetUp() override
    {
        data = dir.path() / "data";
        program = dir.path() / "bin";
        fs::create_directories(data);
        fs::create_directories(program);
        fs::create_directories(dir.path() / "share" / "RGS");
        fs::create_directories(dir.path() / "out");
        // The content doesn't matter, but the files must exist: a hard link can only be made to an
        // existing file.
        for (const fs::path& file :
            { data / "data.sqlite", data / "main.sqlite", data / "ABC1.swap", dir.path() / "settings.key",
                program / "tallyrin", program / "lokatie.ini", dir.path() / "share" / "RGS" / "RGS37.sqlite" })
            writeFile(file.string(), "x");
        // The parked folder is the data folder itself. A .swap file there falls under two rules,
        // and the table below expects the message about the parked database.
        files.dataFolder = data;
        files.workingDatabase = data / "data.sqlite";
        files.settingsDatabase = data / "main.sqlite";
        files.settingsKey = dir.path() / "settings.key";
        files.parkedFolder = data;
        files.program = program / "tallyrin";
        files.programFolder = program;
        files.resourcesFolder = dir.path() / "share";
    }

    TempDir dir;
    fs::path data, program;
    ProtectedFiles files;
};

} // namespace

TEST_F(ExportTarget, RefusesEveryFileOfTheProgramHoweverItIsNamed)
{
    // Two other routes to the same files. The path of the hard link says nothing about
    // data.sqlite, so comparing path texts can't find it; the files themselves have to be
    // compared.
    fs::create_symlink(data, dir.path() / "link");
    fs::create_hard_link(data / "data.sqlite", dir.path() / "out" / "hard.xaf");
    // The most specific description wins: main.sqlite also lies in the data folder but is reported
    // as the settings database. The -journal and -wal names count as their database, while
    // data.sqlite.xaf is just a file in the data folder. The resources folder is closed to new
    // names too, but in the program folder output.csv is allowed. The folder data-2 shares only
    // the start of its name with data, so it is free.
    struct Case {
        fs::path target;
        const char* what; // in the message; empty when allowed
    } cases[] = {
        { data / "data.sqlite", "de werkdatabase" },
        { dir.path() / "out" / ".." / "data" / "data.sqlite", "de werkdatabase" },
        { dir.path() / "link" / "data.sqlite", "de werkdatabase" },
        { dir.path() / "out" / "hard.xaf", "de werkdatabase" },
        { data / "data.sqlite-journal", "de werkdatabase" },
        { data / "data.sqlite-wal", "de werkdatabase" },
        { data / "main.sqlite", "de database met de instellingen" },
        { data / "main.sqlite-journal", "de database met de instellingen" },
        { dir.path() / "settings.key", "de sleutel van de instellingen" },
        { data / "ABC1.swap", "een geparkeerde database" },
        { data / "NIEUW.swap", "een geparkeerde database" },
        { program / "tallyrin", "het programma zelf" },
        { program / "lokatie.ini", "een bestand van het programma" },
        { program / "tallyrin-xls-cells", "een bestand van het programma" },
        { dir.path() / "share" / "RGS" / "RGS37.sqlite", "een bestand van het programma" },
        { dir.path() / "share" / "nieuw.xlsx", "een bestand van het programma" },
        // Every other file of the data folder, and the folder itself.
        { data / "tallyrin.lock", "een bestand in de datamap" },
        { data / "export.xaf", "een bestand in de datamap" },
        { data / "data.sqlite.xaf", "een bestand in de datamap" },
        { data / "run-1" / "tabel.xml", "een bestand in de datamap" },
        { dir.path() / "link" / "tallyrin.lock", "een bestand in de datamap" },
        { data, "de datamap van het programma" },
        { dir.path() / "link", "de datamap van het programma" },
        { dir.path() / "out" / ".." / "data" / ".", "de datamap van het programma" },
        // Beside them, other names are free.
        { dir.path() / "data-2" / "export.xaf", "" },
        { dir.path() / "out" / "ABC1.swap", "" },
        { program / "output.csv", "" },
        { dir.path() / "out" / "data.sqlite", "" },
    };
    for (const Case& c : cases) {
        const Status status = checkExportTarget(c.target, files);
        if (!*c.what) {
            // The streamed text is evaluated only when the expectation fails, so error() isn't
            // called on an ok status.
            EXPECT_TRUE(status.ok()) << c.target << ": " << status.error().message;
            continue;
        }
        // Stops the test here, because the checks below read error(), which needs a failed status.
        ASSERT_FALSE(status.ok()) << c.target;
        EXPECT_EQ(status.error().kind, ErrorKind::Invalid);
        // The error carries the target as the caller wrote it, not the resolved path: for
        // out/../data/data.sqlite the ".." is still in it.
        EXPECT_EQ(status.error().file, c.target.string());
        EXPECT_NE(status.error().message.find(c.target.string()), std::string::npos) << status.error().message;
        EXPECT_NE(status.error().message.find(c.what), std::string::npos) << status.error().message;
    }
}

TEST_F(ExportTarget, WorkingDatabaseIsRefusedBeforeItExists)
{
    // With the file gone there is nothing on disk to compare with, so the refusal has to come from
    // the path alone.
    fs::remove(data / "data.sqlite");
    EXPECT_FALSE(checkExportTarget(data / "data.sqlite", files).ok());
}

TEST_F(ExportTarget, TheRunningProgramsOwnFilesComeFromTheApplicationGlobals)
{
    // protectedFiles() reads these globals, which outlive this test. They are put back right after
    // the call, before the checks, so the result must not depend on their later values.
    const fs::path savedData = DECLenFUNCTIES::fappDATA;
    const fs::path savedSettings = DECLenFUNCTIES::DBfolderALG;
    const fs::path savedParked = DeclaratiesADF::fSWAPfolder;
    DECLenFUNCTIES::fappDATA = data;
    DECLenFUNCTIES::DBfolderALG = data / "main.sqlite";
    // With no parked folder set, ABC1.swap in the data folder must still be refused; which message
    // it gets is not checked here.
    DeclaratiesADF::fSWAPfolder.clear();
    const ProtectedFiles own = protectedFiles();
    DECLenFUNCTIES::fappDATA = savedData;
    DECLenFUNCTIES::DBfolderALG = savedSettings;
    DeclaratiesADF::fSWAPfolder = savedParked;

    EXPECT_FALSE(checkExportTarget(data / "data.sqlite", own).ok());
    EXPECT_FALSE(checkExportTarget(data / "main.sqlite", own).ok());
    EXPECT_FALSE(checkExportTarget(data / "ABC1.swap", own).ok());
    EXPECT_FALSE(checkExportTarget(data / "tallyrin.lock", own).ok());
    // On Linux this link leads to the running executable, here the test binary, so the program's
    // path has to come from the process and not from the globals set above.
    EXPECT_FALSE(checkExportTarget("/proc/self/exe", own).ok());
    // The counterpart of the refusals: a check that refused everything would fail here.
    EXPECT_TRUE(checkExportTarget(dir.path() / "out" / "adm.xaf", own).ok());
}
