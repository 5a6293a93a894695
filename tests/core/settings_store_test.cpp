/*
 * Checks the encrypted settings database and the key that opens it. A key comes from the
 * environment or from a private key file; together with a file path it forms the SettingsLocation
 * that each store call takes. prepareSettingsDatabase has to run first, since it makes the folder,
 * the file and the tables, while reads and writes on a file that is not there fail without
 * creating it. The tests also open the same file directly, to put in rows the store would not
 * write itself and to count what it left behind. Reads keep three results apart: a value, not set,
 * and an error.
 */
#include "core/settings_key.h"
#include "core/settings_store.h"
#include "support/setting_text.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>

using namespace tallyrin;
using namespace tallyrin::core;
using tallyrin::testing::settingText;
using tallyrin::testing::TempDir;
namespace fs = std::filesystem;

namespace {

// The data folder does not exist yet, so preparing has to make it. EXPECT is used because ASSERT
// returns without a value and cannot stand in a function that returns one.
SettingsLocation preparedSettings(const TempDir& dir, const std::string& key = "k-0123456789abcdef")
{
    SettingsLocation location { (dir.path() / "data" / kSettingsFileName).string(), key };
    auto prepared = prepareSettingsDatabase(location);
    EXPECT_TRUE(prepared.ok()) << (prepared.ok() ? "" : prepared.error().message);
    return location;
}

// The query must give one integer: the two stars unwrap the result and then the optional, and
// std::get throws if the value is of another type.
std::int64_t count(const SettingsLocation& location, const std::string& sql)
{
    auto db = tallyrin::testing::openSettingsAt(location);
    EXPECT_TRUE(db.ok());
    auto value = db->scalar(sql);
    EXPECT_TRUE(value.ok() && value->has_value()) << sql;
    return std::get<std::int64_t>(**value);
}

} // namespace

TEST(SettingsKey, EnvironmentValueWinsOverTheKeyFile)
{
    TempDir dir;
    auto key = resolveSettingsKey(std::string("from-environment"), dir.path() / "config");
    ASSERT_TRUE(key.ok());
    EXPECT_EQ(key.value(), "from-environment");
    // With a key from the environment no key file is made, so none is left to be picked up on a
    // later start.
    EXPECT_FALSE(fs::exists(dir.path() / "config" / kSettingsKeyFileName));
}

TEST(SettingsKey, KeyFileIsMadeOncePrivateAndRandom)
{
    TempDir dir;
    const fs::path config = dir.path() / "config" / "tallyrin";
    auto first = resolveSettingsKey(std::nullopt, config);
    ASSERT_TRUE(first.ok()) << first.error().message;
    // 64 lowercase hexadecimal digits, enough for 32 bytes.
    EXPECT_EQ(first->size(), 64u);
    EXPECT_EQ(first->find_first_not_of("0123456789abcdef"), std::string::npos);

    struct stat info { };
    ASSERT_EQ(::stat((config / kSettingsKeyFileName).c_str(), &info), 0);
    // The mask keeps just the permission bits: the owner may read and write, group and others may
    // do nothing.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // An empty environment value counts as not set; the second start reads the same key.
    auto second = resolveSettingsKey(std::string(), config);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second.value(), first.value());

    TempDir other;
    // Another folder gets another key, which shows that the key is not a fixed value.
    auto third = resolveSettingsKey(std::nullopt, other.path());
    ASSERT_TRUE(third.ok());
    EXPECT_NE(third.value(), first.value());
}

TEST(SettingsKey, EmptyKeyFileIsAnErrorThatDoesNotShowAKey)
{
    TempDir dir;
    // A file with nothing but a line break holds no key. That is reported with the path of the
    // file, and no fresh key is returned in its place: a fresh key could not open a database made
    // with the earlier one.
    tallyrin::testing::writeFile(dir.file(kSettingsKeyFileName), "\n");
    auto key = resolveSettingsKey(std::nullopt, dir.path());
    ASSERT_FALSE(key.ok());
    EXPECT_EQ(key.error().file, dir.file(kSettingsKeyFileName));
}

TEST(SettingsStore, FreshStartCreatesFolderAndEncryptedDatabaseThatKeepsValues)
{
    TempDir dir;
    // Two folder levels are absent here, so preparing has to create the whole path.
    SettingsLocation location { (dir.path() / "new" / "folder" / kSettingsFileName).string(), "key-one" };
    auto prepared = prepareSettingsDatabase(location);
    ASSERT_TRUE(prepared.ok()) << prepared.error().message;
    EXPECT_TRUE(prepared->created);
    EXPECT_EQ(prepared->notice(), "");
    ASSERT_TRUE(writeSetting(location, "ODS", "true").ok());

    // Encrypted: not readable as a plain database, nor with another key.
    EXPECT_NE(tallyrin::testing::readFile(location.file).substr(0, 15), "SQLite format 3");
    EXPECT_EQ(settingText(readSetting({ location.file, "other" }, "ODS")), "<error>");

    // A restart: the same tables, nothing made twice, the value still there.
    auto again = prepareSettingsDatabase(location);
    ASSERT_TRUE(again.ok());
    EXPECT_FALSE(again->created);
    EXPECT_EQ(settingText(readSetting(location, "ODS")), "true");
    // Preparing has run twice by now. Eight tables and a single Soort column show that the second
    // run added nothing.
    EXPECT_EQ(count(location, "SELECT count(*) FROM sqlite_master WHERE type = 'table'"), 8);
    EXPECT_EQ(count(location, "SELECT count(*) FROM pragma_table_info('Swap') WHERE name = 'Soort'"), 1);
}

TEST(SettingsStore, ReadAndWriteRules)
{
    TempDir dir;
    SettingsLocation location = preparedSettings(dir);

    // settingText shows a tag without a row as <unset> and a failed read as <error>, so neither
    // can be taken for an empty value.
    EXPECT_EQ(settingText(readSetting(location, "NeverWritten")), "<unset>");

    // Quotes in both tag and value have to come back unchanged, which fails if either is put into
    // the SQL text unescaped.
    ASSERT_TRUE(writeSetting(location, "Quote's", "it's \"quoted\"").ok());
    EXPECT_EQ(settingText(readSetting(location, "Quote's")), "it's \"quoted\"");
    EXPECT_EQ(settingText(readSetting(location, "quote's")), "<unset>"); // exact match only

    // An empty value is stored as a row of its own and reads back as empty, not as unset.
    ASSERT_TRUE(writeSetting(location, "Empty", "").ok());
    EXPECT_EQ(settingText(readSetting(location, "Empty")), "");
    EXPECT_EQ(count(location, "SELECT count(*) FROM Algemeen WHERE Tag = 'Empty'"), 1);

    // Two rows of one tag read as not set; the next write leaves one.
    {
        auto db = tallyrin::testing::openSettingsAt(location);
        ASSERT_TRUE(db.ok());
        // Put in by SQL, because writeSetting leaves one row for a tag and so cannot make this
        // state.
        ASSERT_TRUE(db->exec("INSERT INTO Algemeen VALUES ('Twice', 'a'), ('Twice', 'b')").ok());
    }
    EXPECT_EQ(settingText(readSetting(location, "Twice")), "<unset>");
    ASSERT_TRUE(writeSetting(location, "Twice", "c").ok());
    EXPECT_EQ(settingText(readSetting(location, "Twice")), "c");
    EXPECT_EQ(count(location, "SELECT count(*) FROM Algemeen WHERE Tag = 'Twice'"), 1);

    // A form value is found by both names together: the same first name with ADFF01 and OTHER
    // keeps two separate values.
    ASSERT_TRUE(writeFormValue(location, "CBsaldi", "ADFF01", "true").ok());
    ASSERT_TRUE(writeFormValue(location, "CBsaldi", "OTHER", "false").ok());
    EXPECT_EQ(settingText(readFormValue(location, "CBsaldi", "ADFF01")), "true");
    EXPECT_EQ(settingText(readFormValue(location, "CBsaldi", "OTHER")), "false");
    EXPECT_EQ(settingText(readFormValue(location, "CBsaldi", "NONE")), "<unset>");
}

// A write that would leave the table as it is writes nothing: another
// connection sees no change. Every other write replaces the rows, and the same
// write after it writes nothing.
TEST(SettingsStore, AWriteThatChangesNothingWritesNothing)
{
    TempDir dir;
    SettingsLocation location = preparedSettings(dir);
    {
        auto db = tallyrin::testing::openSettingsAt(location);
        ASSERT_TRUE(db.ok());
        ASSERT_TRUE(db->exec("INSERT INTO Algemeen VALUES ('Same', 'x'), ('Twice', 'x'), ('Twice', 'x'), "
                             "('Blob', X'35'), ('Null', NULL)")
                        .ok());
        ASSERT_TRUE(db->exec("INSERT INTO Formdata VALUES ('K', 'F', 'v')").ok());
    }
    auto watcher = tallyrin::testing::openSettingsAt(location);
    ASSERT_TRUE(watcher.ok());
    const auto version = [&] {
        auto value = watcher->scalar("PRAGMA data_version");
        EXPECT_TRUE(value.ok() && value->has_value());
        return std::get<std::int64_t>(**value);
    };

    // X'35' is the byte of the character 5, so the Blob case has the same content as the text but
    // another type, and still counts as a change. NULL against an empty text is a change for the
    // same reason, and so is a tag that has no row yet.
    const struct {
        const char* tag;
        const char* info;
        bool written;
    } cases[] = {
        { "Same", "x", false },
        { "Same", "X", true }, // compared as it is, case too
        { "Twice", "x", true }, // two rows become one
        { "Blob", "5", true }, // the blob becomes text
        { "Null", "", true },
        { "New", "", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + "=" + c.info);
        std::int64_t before = version();
        ASSERT_TRUE(writeSetting(location, c.tag, c.info).ok());
        EXPECT_EQ(version() != before, c.written);
        EXPECT_EQ(settingText(readSetting(location, c.tag)), c.info);
        // Counting only rows of type text proves that the blob and the NULL were replaced, and the
        // count of 1 that no second row was added beside them.
        EXPECT_EQ(
            count(location,
                std::string("SELECT count(*) FROM Algemeen WHERE typeof(Info) = 'text' AND Tag = '") + c.tag + "'"),
            1);
        // The row is now exactly what would be written, so the same write must leave the version
        // as it is.
        before = version();
        ASSERT_TRUE(writeSetting(location, c.tag, c.info).ok());
        EXPECT_EQ(version(), before);
    }

    std::int64_t before = version();
    ASSERT_TRUE(writeFormValue(location, "K", "F", "v").ok());
    EXPECT_EQ(version(), before);
    // The row of form F does not count as a match for G, so this adds a row and leaves the value
    // of F alone.
    ASSERT_TRUE(writeFormValue(location, "K", "G", "v").ok()); // another form
    EXPECT_NE(version(), before);
    EXPECT_EQ(settingText(readFormValue(location, "K", "F")), "v");
    EXPECT_EQ(settingText(readFormValue(location, "K", "G")), "v");
}

// Every setting read at once answers as each read on its own does.
TEST(SettingsStore, AllSettingsReadAtOnceAnswerAsSingleReads)
{
    TempDir dir;
    SettingsLocation location = preparedSettings(dir);
    {
        auto db = tallyrin::testing::openSettingsAt(location);
        ASSERT_TRUE(db.ok());
        // These rows are ones where two ways of reading could differ: tags that differ in case or
        // by a trailing blank, a doubled tag, values that are no text, a NULL tag, and a blob tag
        // whose bytes spell ODS. SQLite does not treat a blob as equal to a text.
        ASSERT_TRUE(
            db->exec("INSERT INTO Algemeen VALUES ('ODS', 'true'), ('ods', 'false'), ('Twice', 'a'), "
                     "('Twice', 'b'), ('Number', 5), ('Blob', X'35'), ('Null', NULL), (NULL, 'no tag'), ('Empty', ''), "
                     "('Spaced ', 'x'), (X'4F4453', 'blob tag')")
                .ok());
    }
    auto all = readAllSettings(location);
    ASSERT_TRUE(all.ok()) << all.error().message;
    // Ods, Spaced, None and the empty tag have no text row of their own. They check that the full
    // read does not trim, ignore case or let the NULL tag answer for the empty one where a single
    // read does not.
    for (const char* tag :
        { "ODS", "ods", "Ods", "Twice", "Number", "Blob", "Null", "Empty", "Spaced ", "Spaced", "", "None" }) {
        SCOPED_TRACE(tag);
        const auto single = readSetting(location, tag);
        ASSERT_TRUE(single.ok());
        // Compares the optionals themselves, so unset and empty must agree as well.
        EXPECT_EQ(all->value(tag), single.value());
    }

    SettingsLocation absent { dir.file("absent.sqlite"), "key" };
    EXPECT_FALSE(readAllSettings(absent).ok());
    EXPECT_FALSE(fs::exists(absent.file));
}

TEST(SettingsStore, UnreadableDatabaseIsAnErrorNotAnUnsetValue)
{
    TempDir dir;
    SettingsLocation location { dir.file("absent.sqlite"), "key" };
    EXPECT_EQ(settingText(readSetting(location, "ODS")), "<error>");
    EXPECT_EQ(settingText(readFormValue(location, "CBsaldi", "ADFF01")), "<error>");
    EXPECT_FALSE(writeSetting(location, "ODS", "true").ok());
    EXPECT_FALSE(fs::exists(location.file)); // reading or writing never creates it

    // A database without the settings tables cannot be read either.
    SettingsLocation bare { dir.file("bare.sqlite"), "key" };
    {
        // Made with the right key, so the error below comes from the absent tables and not from
        // decryption.
        auto db = tallyrin::testing::openWritable(bare.file, sqlite::OpenMode::ReadWriteCreate, bare.key);
        ASSERT_TRUE(db.ok());
        ASSERT_TRUE(db->exec("CREATE TABLE Other (a)").ok());
    }
    EXPECT_EQ(settingText(readSetting(bare, "ODS")), "<error>");
    EXPECT_EQ(settingText(readFormValue(bare, "CBsaldi", "ADFF01")), "<error>");
}

TEST(SettingsStore, OlderDatabaseGetsExactlyItsMissingTables)
{
    TempDir dir;
    SettingsLocation location { dir.file(kSettingsFileName), "key" };
    {
        auto db = tallyrin::testing::openWritable(location.file, sqlite::OpenMode::ReadWriteCreate, location.key);
        ASSERT_TRUE(db.ok());
        // The name is in lower case on purpose of the check: SQLite ignores case in table names,
        // so this table must count as Algemeen and its row must stay readable.
        ASSERT_TRUE(db->exec("CREATE TABLE algemeen (Tag TEXT, Info TEXT)").ok());
        ASSERT_TRUE(db->exec("INSERT INTO algemeen VALUES ('LASTEXPORT', '40')").ok());
        // This Swap table has no Soort column yet.
        ASSERT_TRUE(db->exec("CREATE TABLE Swap (Code TEXT, Naam TEXT, Jaar TEXT, Datum TEXT)").ok());
        ASSERT_TRUE(db->exec("INSERT INTO Swap VALUES ('P1', 'Park', '2023', '2024-01-01')").ok());
    }
    auto prepared = prepareSettingsDatabase(location);
    ASSERT_TRUE(prepared.ok()) << prepared.error().message;
    EXPECT_FALSE(prepared->created);
    EXPECT_EQ(settingText(readSetting(location, "LASTEXPORT")), "40");
    // The two tables made above and the six that were added; a second Algemeen would have made it
    // nine.
    EXPECT_EQ(count(location, "SELECT count(*) FROM sqlite_master WHERE type = 'table'"), 8);
    // The added column is filled for the row that was already there, with ONB.
    EXPECT_EQ(count(location, "SELECT count(*) FROM Swap WHERE Soort = 'ONB'"), 1);
}

TEST(SettingsStore, FileThatTheKeyCannotOpenIsSetAsideNeverDeleted)
{
    TempDir dir;
    SettingsLocation old { dir.file(kSettingsFileName), "old-key" };
    ASSERT_TRUE(prepareSettingsDatabase(old).ok());
    ASSERT_TRUE(writeSetting(old, "ODS", "true").ok());
    // Kept to prove that setting the file aside leaves its bytes as they were.
    const std::string oldBytes = tallyrin::testing::readFile(old.file);

    SettingsLocation current { old.file, "new-key" };
    auto prepared = prepareSettingsDatabase(current);
    ASSERT_TRUE(prepared.ok()) << prepared.error().message;
    ASSERT_FALSE(prepared->setAsideFile.empty());
    EXPECT_EQ(tallyrin::testing::readFile(prepared->setAsideFile), oldBytes);
    // The notice has to name the file that was set aside, or the user could not find it, but must
    // not contain the key.
    EXPECT_NE(prepared->notice().find(fs::path(prepared->setAsideFile).filename().string()), std::string::npos);
    EXPECT_EQ(prepared->notice().find("new-key"), std::string::npos);

    EXPECT_EQ(settingText(readSetting(current, "ODS")), "<unset>");
    ASSERT_TRUE(writeSetting(current, "ODS", "false").ok());
    EXPECT_EQ(settingText(readSetting(current, "ODS")), "false");
    // The old values can still be read from the set-aside file with the old key.
    EXPECT_EQ(settingText(readSetting({ prepared->setAsideFile, "old-key" }, "ODS")), "true");

    // A second set-aside on the same second gets a name of its own.
    auto again = prepareSettingsDatabase(old);
    ASSERT_TRUE(again.ok());
    // The file in use was made with new-key, so preparing it with old-key sets it aside in turn. A
    // reused name would overwrite the first file.
    EXPECT_NE(again->setAsideFile, prepared->setAsideFile);
    EXPECT_TRUE(fs::exists(prepared->setAsideFile));
}
