/*
 * Tests the store that sets working databases aside as numbered .swap files, with a row for each
 * copy in the Swap table of a settings database. A Folder puts settings, working database and swap
 * files in one temporary directory, so a test can compare rows with files. Parking picks a free
 * code, copies the file out and then records the row; restoring and deleting start from that code.
 * The tests walk this path, then make a copy or the insert fail to see that rows and files stay in
 * step. Code building, filter texts and name proposals are also checked by themselves.
 */
#include "database/parked_store.h"

#include "app/working_database_file.h"
#include "core/string_helpers.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace tallyrin;
using namespace tallyrin::database;
using namespace tallyrin::testing;
namespace fs = std::filesystem;

namespace {

// The directory is declared first, so it is destroyed last, after the settings database that lives
// in it.
struct Folder {
    TempDir dir;
    sqlite::Database settings;
    ParkedFiles files;

    // EXPECT is used here because the ASSERT macros of GoogleTest return from the function, which
    // a constructor does not allow.
    Folder()
    {
        auto db = tallyrin::testing::openWritable(dir.file("main.sqlite"));
        EXPECT_TRUE(db.ok());
        settings = std::move(*db);
        EXPECT_TRUE(settings.exec("CREATE TABLE Swap (Code TEXT, Naam TEXT, Jaar TEXT, Datum TEXT, Soort TEXT)").ok());
        // This sets a path, not a file: data.sqlite does not exist until makeWorking creates it,
        // and the park test relies on that for its first case.
        files.workingDatabase = dir.path() / "data.sqlite";
        files.swapFolder = dir.path();
        // The copy steps are plain function members, so a test can copy this struct and put in a
        // step that returns an error.
        files.copyOut = [](const fs::path& w, const fs::path& t) { return app::exportWorkingDatabase(w, t); };
        files.copyIn = [](const fs::path& s, const fs::path& w) { return app::importWorkingDatabase(s, w); };
    }

    // Creates the tables, so the file must not hold them yet; a test that wants another company
    // removes the old file first. The name is pasted into the SQL, so it must not contain a single
    // quote.
    void makeWorking(const std::string& name, const fs::path& file)
    {
        auto db = tallyrin::testing::openWritable(file.string());
        ASSERT_TRUE(db.ok());
        ASSERT_TRUE(db->exec("CREATE TABLE Generiek (a TEXT); CREATE TABLE Algemeen (companyName TEXT);"
                             "INSERT INTO Algemeen VALUES ('"
                          + name + "')")
                        .ok());
    }

    // Gives the empty text when there is no row or the value is NULL. The company name is what
    // tells one working database from another in these tests.
    std::string companyOf(const fs::path& file)
    {
        auto db = tallyrin::testing::openWritable(file.string());
        EXPECT_TRUE(db.ok());
        auto v = db->scalar("SELECT companyName FROM Algemeen");
        EXPECT_TRUE(v.ok());
        return v.ok() && v->has_value() ? std::get<std::string>(**v) : std::string();
    }

    // Codes in the order the listing returns them; the default filter sets no condition. A failed
    // listing is reported and gives an empty list.
    std::vector<std::string> codes(const SqlFilter& filter = {})
    {
        std::vector<std::string> out;
        auto rows = listParkedCopies(settings, filter);
        EXPECT_TRUE(rows.ok());
        if (rows.ok())
            for (const auto& row : *rows)
                out.push_back(row.code);
        return out;
    }

    // Writes the row without a .swap file beside it, which is how the tests get a listed copy
    // whose file is gone.
    void addRow(const std::string& code, const std::string& naam, const std::string& datum = "2026-01-02",
        const std::string& soort = "FIN")
    {
        ASSERT_TRUE(
            settings
                .insertRecord("Swap",
                    { { "Code", code }, { "Naam", naam }, { "Jaar", "2025" }, { "Datum", datum }, { "Soort", soort } })
                .ok());
    }
};

TEST(ParkedStore, CodeRuleTable)
{
    // One Folder serves the whole table, so the cases build on each other and their order matters:
    // the second Jansen gets 02 because the first was recorded.
    Folder f;
    struct Case {
        const char* name;
        const char* code;
    };
    // A code is the first four letters or digits in upper case, filled up with zeros to four, then
    // a number of at least two digits. "A-B" leaves AB, becomes AB00 and gets 01; "a/b" leaves the
    // same AB00 and therefore gets 02. An empty name and ".." both leave 0000. The accented case
    // shows that four characters are taken, not four bytes.
    const Case cases[] = {
        { "Jansen & Zn. B.V.", "JANS01" },
        { "Jansen & Zn. B.V.", "JANS02" },
        { "de Vries", "DEVR01" },
        { "A-B", "AB0001" },
        { "O'Neil", "ONEI01" },
        { "", "000001" },
        // No separator, drive colon or control character reaches a file name.
        { "/abc", "ABC001" },
        { "a/b", "AB0002" },
        { "..", "000002" },
        { "C:x", "CX0001" },
        { "\xC3\xA9lise \xC3\xA9t\xC3\xA9", "\xC3\x89LIS01" },
    };
    for (const auto& c : cases) {
        auto code = newParkedCode(f.settings, f.files.swapFolder, c.name);
        ASSERT_TRUE(code.ok()) << c.name;
        EXPECT_EQ(*code, c.code) << c.name;
        EXPECT_TRUE(isPlainParkedCode(*code));
        // Recording the code is what makes it taken for the cases after this one.
        f.addRow(*code, c.name);
    }
    // Takes KLAA01 up to KLAA99, so the next number needs a third digit: the code grows to KLAA100
    // instead of wrapping round or failing.
    for (int n = 1; n <= 99; ++n) {
        char code[16];
        std::snprintf(code, sizeof code, "KLAA%02d", n);
        f.addRow(code, "Klaassen");
    }
    EXPECT_EQ(*newParkedCode(f.settings, f.files.swapFolder, "Klaassen"), "KLAA100");
    // A leftover file without its row is not overwritten.
    writeFile(f.dir.file("VRIE01.swap"), "leftover");
    EXPECT_EQ(*newParkedCode(f.settings, f.files.swapFolder, "vries"), "VRIE02");
    // A count of zero or below gives the empty text.
    EXPECT_EQ(Repeat("0", 3), "000");
    EXPECT_EQ(Repeat("0", 0), "");
    EXPECT_EQ(Repeat("0", -2), "");
}

TEST(ParkedStore, PlainCodes)
{
    // "." and ".." are refused as whole names only; "..a" below passes because leading dots alone
    // do not make it a path.
    for (const char* bad : { "", ".", "..", "/abc", "a/b", "a\\b", "C:x", "a\nb" })
        EXPECT_FALSE(isPlainParkedCode(bad)) << bad;
    for (const char* good : { "JANS01", "KLAA100", "NIL", "..a" })
        EXPECT_TRUE(isPlainParkedCode(good)) << good;
}

TEST(ParkedStore, FilterBindsTextsPerColumn)
{
    // The rows are added in date order too, so the unfiltered case gives the same list whether
    // read by insertion or by date.
    Folder f;
    f.addRow("JANS01", "Jansen B.V.", "2025-03-14", "FIN");
    f.addRow("DEVR01", "de Vries", "2026-03-01", "SAL");
    f.addRow("ONEI01", "O'Neil", "2026-05-01", "ONB");
    f.addRow("JANS02", "jansen twee", "2026-07-01", "SAL");
    struct Case {
        std::array<std::string, 5> cells;
        std::vector<std::string> codes;
    };
    // The cells stand for Code, Naam, Jaar, Datum and Soort, in that order. A filled cell matches
    // anywhere in its column without regard to case, and filled cells must all match: "jans" alone
    // finds two rows, "jans" with "sal" only JANS02. The last case would match every row if its
    // text became part of the SQL; bound as a value it matches none.
    const Case cases[] = {
        { { "", "", "", "", "" }, { "JANS01", "DEVR01", "ONEI01", "JANS02" } },
        { { "", "jans", "", "", "" }, { "JANS01", "JANS02" } },
        { { "", "jans", "", "", "sal" }, { "JANS02" } },
        { { "", "'", "", "", "" }, { "ONEI01" } },
        { { "", "", "", "-03-", "" }, { "JANS01", "DEVR01" } },
        { { "01", "", "", "", "" }, { "JANS01", "DEVR01", "ONEI01" } },
        { { "x' OR '1'='1", "", "", "", "" }, {} },
    };
    for (const auto& c : cases) {
        auto filter = buildParkedFilter(c.cells);
        EXPECT_EQ(f.codes(filter), c.codes) << filter.sql;
        // No quote in the SQL means no cell text was pasted into it, also for the cells that
        // contain one.
        EXPECT_EQ(filter.sql.find('\''), std::string::npos);
    }
    // Empty cells add no condition, so the placeholders match the filled cells in number and
    // order.
    EXPECT_EQ(buildParkedFilter({ "a", "", "", "", "b" }).sql, "WHERE Code LIKE ? AND Soort LIKE ?");
}

TEST(ParkedStore, ParkRestoreAndDelete)
{
    Folder f;
    // No working database: nothing happens.
    auto none = parkWorkingDatabase(f.settings, f.files, "Jansen", "2025", "FIN", "2026-12-17");
    // Nothing to park counts as success with an empty code, so a caller must look at the code and
    // not just at ok().
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(*none, "");
    EXPECT_TRUE(f.codes().empty());

    f.makeWorking("Jansen", f.files.workingDatabase);
    auto code = parkWorkingDatabase(f.settings, f.files, "Jansen", "2025", "FIN", "2026-12-17");
    ASSERT_TRUE(code.ok()) << code.error().message;
    EXPECT_EQ(*code, "JANS01");
    // The parked file is compared byte for byte with its source.
    EXPECT_EQ(readFile(f.dir.file("JANS01.swap")), readFile(f.files.workingDatabase.string()));
    auto rows = listParkedCopies(f.settings, {});
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ((*rows)[0].naam, "Jansen");
    EXPECT_EQ((*rows)[0].datum, "2026-12-17");
    EXPECT_EQ((*rows)[0].soort, "FIN");

    // Replace the working database, then restore the parked copy.
    fs::remove(f.files.workingDatabase);
    f.makeWorking("Ander", f.files.workingDatabase);
    auto restored = restoreParkedCopy(f.settings, f.files, "JANS01", "FIN");
    ASSERT_TRUE(restored.ok()) << restored.error().message;
    EXPECT_FALSE(restored->missing);
    EXPECT_EQ(restored->shareCode, "");
    // The name shows that the contents came back; the check below shows that restoring copies the
    // parked file and does not move it.
    EXPECT_EQ(f.companyOf(f.files.workingDatabase), "Jansen");
    EXPECT_TRUE(fs::exists(f.dir.file("JANS01.swap")));
    // The share code is filled for the kind ONB, in either case, and stays empty for FIN.
    EXPECT_EQ(restoreParkedCopy(f.settings, f.files, "JANS01", "onb")->shareCode, "JANS01");

    // A copy removed by hand: its rows go, the working database stays.
    f.addRow("GONE01", "weg");
    // ONB would normally yield a share code, but a missing file leaves it empty.
    auto missing = restoreParkedCopy(f.settings, f.files, "GONE01", "ONB");
    ASSERT_TRUE(missing.ok());
    EXPECT_TRUE(missing->missing);
    EXPECT_EQ(missing->shareCode, "");
    EXPECT_EQ(f.codes(), std::vector<std::string> { "JANS01" });
    EXPECT_EQ(f.companyOf(f.files.workingDatabase), "Jansen");

    // Codes that are no plain file name are refused before any path is built.
    for (const char* bad : { "", "..", "/abc", "a/b", "C:x" }) {
        EXPECT_FALSE(restoreParkedCopy(f.settings, f.files, bad, "FIN").ok()) << bad;
        EXPECT_FALSE(deleteParkedCopy(f.settings, f.files, bad).ok()) << bad;
    }
    // With the swap folder and the working database in one directory, a bad code that got through
    // could have hit this file.
    EXPECT_TRUE(fs::exists(f.files.workingDatabase));

    ASSERT_TRUE(deleteParkedCopy(f.settings, f.files, "JANS01").ok());
    EXPECT_FALSE(fs::exists(f.dir.file("JANS01.swap")));
    EXPECT_TRUE(f.codes().empty());
    // Deleting a code without a file removes its rows all the same.
    f.addRow("LOST01", "x");
    ASSERT_TRUE(deleteParkedCopy(f.settings, f.files, "LOST01").ok());
    EXPECT_TRUE(f.codes().empty());
}

TEST(ParkedStore, FailedCopiesKeepBothFilesAndTheList)
{
    Folder f;
    f.makeWorking("Jansen", f.files.workingDatabase);
    // The bytes are kept, so a partly written working database would show up below.
    const std::string working = readFile(f.files.workingDatabase.string());

    // Park into a folder that cannot be written: no row, no file.
    ParkedFiles unwritable = f.files;
    // The folder is named but never created, so the copy has no place to go.
    unwritable.swapFolder = f.dir.path() / "absent";
    auto parked = parkWorkingDatabase(f.settings, unwritable, "Jansen", "2025", "FIN", "2026-12-17");
    EXPECT_FALSE(parked.ok());
    EXPECT_TRUE(f.codes().empty());
    EXPECT_EQ(readFile(f.files.workingDatabase.string()), working);

    // A failing copy: no row, and the next park takes the same code.
    ParkedFiles failing = f.files;
    failing.copyOut = [](const fs::path&, const fs::path& t) -> Status {
        return Error::make(ErrorKind::Io, "schijf vol", t.string());
    };
    EXPECT_FALSE(parkWorkingDatabase(f.settings, failing, "Jansen", "2025", "FIN", "2026-12-17").ok());
    EXPECT_TRUE(f.codes().empty());
    // JANS01 shows that the failed attempts left neither a row nor a file behind, as either would
    // have pushed the number to 02.
    EXPECT_EQ(*parkWorkingDatabase(f.settings, f.files, "Jansen", "2025", "FIN", "2026-12-17"), "JANS01");

    // A failed insert removes the copy it made.
    sqlite::Database broken = std::move(*tallyrin::testing::openWritable(f.dir.file("other.sqlite")));
    ASSERT_TRUE(broken
                    .exec("CREATE TABLE Swap (Code TEXT CHECK (Code <> 'JANS02'), Naam TEXT, Jaar TEXT, "
                          "Datum TEXT, Soort TEXT)")
                    .ok());
    EXPECT_FALSE(parkWorkingDatabase(broken, f.files, "Jansen", "2025", "FIN", "2026-12-17").ok());
    EXPECT_FALSE(fs::exists(f.dir.file("JANS02.swap")));

    // Restoring a damaged parked file is refused; both files stay as they were.
    writeFile(f.dir.file("JANS01.swap"), "not a database");
    auto restored = restoreParkedCopy(f.settings, f.files, "JANS01", "FIN");
    EXPECT_FALSE(restored.ok());
    EXPECT_EQ(readFile(f.files.workingDatabase.string()), working);
    EXPECT_EQ(readFile(f.dir.file("JANS01.swap")), "not a database");
    EXPECT_EQ(f.codes(), std::vector<std::string> { "JANS01" });

    // A copy error on restore keeps the working database.
    ParkedFiles failingIn = f.files;
    // This step fails without touching its target, so any change in the working database would
    // come from the restore itself.
    failingIn.copyIn = [](const fs::path&, const fs::path& w) -> Status {
        return Error::make(ErrorKind::Io, "schijf vol", w.string());
    };
    EXPECT_FALSE(restoreParkedCopy(f.settings, failingIn, "JANS01", "FIN").ok());
    EXPECT_EQ(readFile(f.files.workingDatabase.string()), working);
}

TEST(ParkedStore, ProposalPerFamily)
{
    TempDir dir;
    struct Case {
        const char* family;
        const char* sql;
        const char* naam;
        const char* jaar;
        const char* soort;
    };
    // The name is followed by the identification in brackets. NULL drops the brackets, while a
    // NULL name still leaves " (7)" with its space. Only the first row of Algemeen counts. An
    // unknown family keeps its kind with empty texts, but a known family whose table is absent, as
    // in the last case, gives nothing at all, not even the kind.
    const Case cases[] = {
        { "FIN",
            "CREATE TABLE Algemeen (fiscalYear, companyIdent, companyName);"
            "INSERT INTO Algemeen VALUES ('2025', '0042', 'Jansen'), ('2024', 'X', 'Tweede');",
            "Jansen (0042)", "2025", "FIN" },
        { "FIN",
            "CREATE TABLE Algemeen (fiscalYear, companyIdent, companyName);"
            "INSERT INTO Algemeen VALUES ('2025', NULL, 'Jansen');",
            "Jansen", "2025", "FIN" },
        { "POS",
            "CREATE TABLE Algemeen (fiscalYear, companyIdent, companyName);"
            "INSERT INTO Algemeen VALUES ('2025', '7', NULL);",
            " (7)", "2025", "POS" },
        { "SAL",
            "CREATE TABLE Algemeen (Bljr); CREATE TABLE Inhoudingsplichtige (Nm, TwDlNm);"
            "INSERT INTO Algemeen VALUES ('2024'); INSERT INTO Inhoudingsplichtige VALUES ('Bakkerij ', 'de Wit');",
            "Bakkerij de Wit", "2024", "SAL" },
        { "RIT",
            "CREATE TABLE Algemeen (reportingStartDateTime, employerName, registrationNr);"
            "INSERT INTO Algemeen VALUES ('2025-01-01T00:00:00', 'Vervoer', 'R1');",
            "Vervoer (R1)", "2025-01-01T00:00:00", "RIT" },
        { "XYZ", "CREATE TABLE Algemeen (fiscalYear);", "", "", "XYZ" },
        { "SAL", "CREATE TABLE Algemeen (Bljr);", "", "", "" },
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case creates its own Algemeen, so each needs a new file; the number also marks the
        // failing case.
        const auto file = dir.path() / ("w" + std::to_string(++n) + ".sqlite");
        ASSERT_TRUE(tallyrin::testing::openWritable(file.string())->exec(c.sql).ok());
        auto proposal = parkProposal(file, c.family);
        EXPECT_EQ(proposal.naam, c.naam) << n;
        EXPECT_EQ(proposal.jaar, c.jaar) << n;
        EXPECT_EQ(proposal.soort, c.soort) << n;
    }
    // An absent file is no error here: the name field carries a message for the user.
    EXPECT_EQ(parkProposal(dir.path() / "absent.sqlite", "FIN").naam, "geen auditfile geopend");
}

} // namespace
