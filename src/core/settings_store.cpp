/*
 * Keeps settings and form values in an SQLite database that is opened with a key. Reads of one
 * value go through readOne and writes through replaceRows, each on a fresh connection, while
 * readAllSettings fetches table Algemeen in one pass. prepareSettingsDatabase has to run first: it
 * opens in create mode, sets an unreadable file aside and adds missing tables, whereas the other
 * routines expect file and tables to be there. The routines in DECLenFUNCTIES take file and key
 * from the shared state through settingsLocation, so those globals must be set before they are
 * called.
 */
#include "core/settings_store.h"

#include "core/shared_state.h"
#include "core/string_helpers.h"
#include "core/write_access.h"

#include <array>
#include <cctype>
#include <chrono>
#include <ctime>

namespace tallyrin::core {

// The store's own connections, to the file a read or write names.
class SettingsConnection {
public:
    static Result<sqlite::Database> open(const SettingsLocation& location, sqlite::OpenMode mode)
    {
        return sqlite::Database::open(WriteAccessGrant::grant(), location.file, mode, location.key);
    }
};

namespace fs = std::filesystem;

namespace {

// `name` is looked up among the tables present and `create` runs when it is not found, so both
// must spell the same table.
struct TableDefinition {
    const char* name;
    const char* create;
};

// The eight tables, in the order they are created.
constexpr std::array<TableDefinition, 8> kTables { {
    { "Algemeen", "CREATE TABLE Algemeen (Tag TEXT,Info TEXT)" },
    { "Swap", "CREATE TABLE Swap (Code TEXT, Naam TEXT, Jaar TEXT, Datum TEXT, Soort TEXT)" },
    { "Filters", "CREATE TABLE Filters (Code TEXT, Naam TEXT, JSON TEXT, Datum TEXT)" },
    { "Zoektermen", "CREATE TABLE Zoektermen (Zoekterm TEXT, Zoekgroep TEXT)" },
    { "Zoekgroep", "CREATE TABLE Zoekgroep (Zoektgroep TEXT, GroepAanUit TEXT, versie TEXT)" },
    { "Mappinggroep", "CREATE TABLE Mappinggroep (Mappinggroep TEXT, Standaard TEXT, versie TEXT)" },
    { "Mappings",
        "CREATE TABLE Mappings (Mappingnr TEXT, BP TEXT, Omschrijving TEXT, Niveau TEXT, Mappinggroep TEXT)" },
    { "Formdata", "CREATE TABLE Formdata (Key TEXT, Form TEXT, Value TEXT)" },
} };

// SQLite's text for a file that is no database, which is also what a wrong key gives.
bool isNotADatabase(const Error& error)
{
    // Matched on the message text, so that other failures, such as a missing permission, do not
    // get the file renamed.
    return error.message.find("file is not a database") != std::string::npos;
}

// Local time as in "20250314-090507": it sorts by date and has no character that is awkward in a
// file name.
std::string timestamp()
{
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local {};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// Renames the file within its own folder and returns the new full path.
Result<std::string> setAside(const fs::path& file)
{
    const std::string base = file.string() + ".onleesbaar-" + timestamp();
    std::error_code ec;
    // Two files set aside in the same second get different names: the base name, then "-2", "-3"
    // and so on up to "-999".
    for (int n = 1; n < 1000; ++n) {
        fs::path target = n == 1 ? fs::path(base) : fs::path(base + "-" + std::to_string(n));
        // Checked first because a rename on POSIX replaces an existing target, which would destroy
        // a file set aside earlier.
        if (fs::exists(target, ec))
            continue;
        fs::rename(file, target, ec);
        if (ec)
            return Error::make(
                ErrorKind::Io, "Kan het onleesbare instellingenbestand niet hernoemen: " + ec.message(), file.string());
        return target.string();
    }
    return Error::make(ErrorKind::Io, "Geen vrije naam voor het onleesbare instellingenbestand", file.string());
}

// Adds what is missing and leaves existing tables and their rows alone, so it can run on a
// complete database as well. The column check follows the commit, so a Swap table made just now,
// which already has Soort, skips the upgrade.
Status createMissingTables(sqlite::Database& db)
{
    auto tables = db.tableNames();
    if (!tables)
        return tables.error();
    const std::vector<std::string>& present = *tables;
    sqlite::Transaction transaction(db);
    if (!transaction.active())
        return transaction.beginStatus();
    for (const auto& table : kTables) {
        bool found = false;
        // SQLite treats table names that differ in ASCII case as the same, so a table "algemeen"
        // must count as present or the CREATE would fail.
        for (const auto& name : present)
            found = found || equalsNoCase(name, table.name);
        if (found)
            continue;
        if (auto status = db.exec(table.create); !status)
            return status;
    }
    if (auto status = transaction.commit(); !status)
        return status;

    // Parked databases recorded before the column Soort existed are of unknown family.
    auto columns = db.columnNames("Swap");
    if (!columns)
        return columns.error();
    bool hasSoort = false;
    for (const auto& column : *columns)
        hasSoort = hasSoort || equalsNoCase(column, "Soort");
    if (!hasSoort) {
        // The new column and its fill belong in one transaction. If the column were committed
        // without the fill, the next run would find Soort present and the old rows would never get
        // 'ONB'.
        sqlite::Transaction upgrade(db);
        if (!upgrade.active())
            return upgrade.beginStatus();
        if (auto status = db.exec("ALTER TABLE Swap ADD COLUMN Soort TEXT;"); !status)
            return status;
        if (auto status = db.exec("UPDATE Swap SET Soort = 'ONB'"); !status)
            return status;
        return upgrade.commit();
    }
    return Status::success();
}

Result<sqlite::Database> openAt(const SettingsLocation& location)
{
    // Without create mode a missing file is an error here, not a new empty database.
    return SettingsConnection::open(location, sqlite::OpenMode::ReadWrite);
}

// The outcome has three forms: an error, success with an empty optional (no row, or several), and
// success with the text of the single row. The query must select the wanted value as its first
// column.
Result<std::optional<std::string>> readOne(
    const SettingsLocation& location, const std::string& sql, std::initializer_list<std::string_view> params)
{
    auto db = openAt(location);
    if (!db)
        return db.error();
    auto stmt = db->prepare(sql);
    if (!stmt)
        return stmt.error();
    // SQLite numbers its parameters from 1.
    int index = 1;
    for (auto param : params)
        stmt->bind(index++, param);
    // step gives false both at the end of the rows and on a failure; ok tells the two apart.
    if (!stmt->step()) {
        if (!stmt->ok())
            return stmt->error();
        return std::optional<std::string>();
    }
    // Copied into a string of its own before the next step, which ends the life of SQLite's column
    // data for this row.
    std::string value = stmt->text(0);
    // More than one row with the same key reads as not set.
    if (stmt->step())
        return std::optional<std::string>();
    // A failure while looking for a second row must not pass for "exactly one row".
    if (!stmt->ok())
        return stmt->error();
    return std::optional<std::string>(std::move(value));
}

// `unchangedSql` binds the keys from 1 and the value after them, and answers 1
// when the keys have one row and it holds the value as text.
Status replaceRows(const SettingsLocation& location, const std::string& unchangedSql, const std::string& deleteSql,
    const std::string& insertSql, std::initializer_list<std::string_view> keys, std::string_view value)
{
    auto db = openAt(location);
    if (!db)
        return db.error();
    {
        // The inner block ends this statement's life before the write transaction begins.
        auto unchanged = db->prepare(unchangedSql);
        if (!unchanged)
            return unchanged.error();
        int index = 1;
        for (auto key : keys)
            unchanged->bind(index++, key);
        // After the loop `index` is one past the keys: 2 for a setting, 3 for a form value, which
        // fits ?2 and ?3 in the callers' queries.
        unchanged->bind(index, value);
        // No row or several rows make the count test 0, so the code goes on to write, and
        // duplicates are brought back to one row.
        if (unchanged->step() && unchanged->int64(0) == 1)
            return Status::success();
        if (!unchanged->ok())
            return unchanged->error();
    }
    // Delete and insert are committed together; without that, a failure between them could lose
    // the old value without storing the new one.
    sqlite::Transaction transaction(*db, true);
    if (!transaction.active())
        return transaction.beginStatus();
    auto remove = db->prepare(deleteSql);
    if (!remove)
        return remove.error();
    auto insert = db->prepare(insertSql);
    if (!insert)
        return insert.error();
    // Both statements take the keys in the same positions, and the insert takes the value after
    // them. A form value binds key 1, form 2, value 3.
    int index = 1;
    for (auto key : keys) {
        remove->bind(index, key);
        insert->bind(index, key);
        ++index;
    }
    insert->bind(index, value);
    // The delete has to run first, since it would also match the row that the insert adds.
    if (auto status = remove->run(); !status)
        return status;
    if (auto status = insert->run(); !status)
        return status;
    return transaction.commit();
}

} // namespace

std::string SettingsPreparation::notice() const
{
    if (setAsideFile.empty())
        return {};
    // The message shows the bare file name, without its folder.
    return "Het instellingenbestand kon niet worden geopend en is bewaard als \""
        + fs::path(setAsideFile).filename().string()
        + "\". Er is een nieuw instellingenbestand aangemaakt; de instellingen staan weer op hun standaardwaarden.";
}

Result<sqlite::Database> openSettings()
{
    return openAt(settingsLocation());
}

Result<sqlite::Database> openSettingsToRead(const SettingsLocation& location)
{
    return SettingsConnection::open(location, sqlite::OpenMode::ReadOnly);
}

Status attachSettings(sqlite::Database& db, const SettingsLocation& location, const std::string& alias)
{
    return db.attach(location.file, alias, location.key);
}

Result<std::optional<std::string>> readSetting(const SettingsLocation& location, std::string_view tag)
{
    return readOne(location, "SELECT Info FROM Algemeen WHERE Tag = ?", { tag });
}

Status writeSetting(const SettingsLocation& location, std::string_view tag, std::string_view info)
{
    // The numbered parameters let replaceRows bind the tag before the info, although ?2 comes
    // first in the text. max turns the row test into an aggregate beside count(*); with one row it
    // is that row's own result. A NULL Info has type 'null', so the test gives 0 and the row is
    // rewritten.
    return replaceRows(location,
        "SELECT count(*) = 1 AND max(typeof(Info) = 'text' AND Info = ?2) FROM Algemeen WHERE Tag = ?1",
        "DELETE FROM Algemeen WHERE Tag = ?", "INSERT INTO Algemeen (Tag, Info) VALUES (?, ?)", { tag }, info);
}

std::optional<std::string> SettingsSnapshot::value(std::string_view tag) const
{
    // A tag without a row and a tag with several rows both answer nothing, as in readOne.
    const auto found = m_values.find(tag);
    return found == m_values.end() ? std::nullopt : found->second;
}

Result<SettingsSnapshot> readAllSettings(const SettingsLocation& location)
{
    auto db = openAt(location);
    if (!db)
        return db.error();
    // A Tag stored as a blob or NULL would not equal the text parameter of readSetting, so it is
    // left out here too.
    auto rows = db->prepare("SELECT Tag, Info FROM Algemeen WHERE typeof(Tag) = 'text'");
    if (!rows)
        return rows.error();
    SettingsSnapshot snapshot;
    while (rows->step()) {
        // Tags match as in readSetting's query: text, byte for byte.
        auto [entry, added] = snapshot.m_values.try_emplace(rows->text(0), rows->text(1));
        // The second row of a tag empties its entry, and a third finds the entry still there and
        // empties it again, so the tag cannot regain a value.
        if (!added)
            entry->second.reset();
    }
    // Without this check a read that broke off halfway would show the remaining tags as not set.
    if (!rows->ok())
        return rows->error();
    return snapshot;
}

Result<std::optional<std::string>> readFormValue(
    const SettingsLocation& location, std::string_view key, std::string_view form)
{
    return readOne(location, "SELECT Value FROM Formdata WHERE Key = ? AND Form = ?", { key, form });
}

Status writeFormValue(
    const SettingsLocation& location, std::string_view key, std::string_view form, std::string_view value)
{
    return replaceRows(location,
        "SELECT count(*) = 1 AND max(typeof(Value) = 'text' AND Value = ?3) FROM Formdata WHERE Key = ?1 AND Form = ?2",
        "DELETE FROM Formdata WHERE Key = ? AND Form = ?", "INSERT INTO Formdata (Key, Form, Value) VALUES (?, ?, ?)",
        { key, form }, value);
}

// The order matters: the folder must exist before SQLite can create a file in it, and the tables
// are checked once a connection with the right key is open. On a complete database this changes
// nothing and returns with `created` false.
Result<SettingsPreparation> prepareSettingsDatabase(const SettingsLocation& location)
{
    SettingsPreparation preparation;
    const fs::path file(location.file);
    std::error_code ec;
    if (file.has_parent_path() && !fs::exists(file.parent_path(), ec)) {
        fs::create_directories(file.parent_path(), ec);
        if (ec)
            return Error::make(
                ErrorKind::Io, "Fout met aanmaken database. Fout : " + ec.message(), file.parent_path().string());
    }
    // Asked before opening, because create mode may make the file and the answer would then be
    // lost.
    preparation.created = !fs::exists(file, ec);

    auto db = sqlite::Database::open(
        WriteAccessGrant::grant(), location.file, sqlite::OpenMode::ReadWriteCreate, location.key);
    // An existing file that is no database under this key is moved away, which frees its name for
    // the second open. Other errors leave the file where it is and are reported below.
    if (!db && !preparation.created && isNotADatabase(db.error())) {
        auto moved = setAside(file);
        if (!moved)
            return moved.error();
        preparation.setAsideFile = moved.value();
        // The file at this path is now a new one, although one existed at the start.
        preparation.created = true;
        db = sqlite::Database::open(
            WriteAccessGrant::grant(), location.file, sqlite::OpenMode::ReadWriteCreate, location.key);
    }
    // Covers a failure of the first open as well as of the second one after the rename.
    if (!db) {
        Error error = db.error();
        error.message = "Fout met aanmaken database. Fout : " + error.message;
        return error;
    }
    if (auto status = createMissingTables(*db); !status)
        return status.error();
    return preparation;
}

} // namespace tallyrin::core

namespace tallyrin::core {

SettingsLocation settingsLocation()
{
    // Read from the globals at each call, so the next call follows a change of file or key.
    return { DECLenFUNCTIES::DBfolderALG.string(), DECLenFUNCTIES::sALGkey };
}

} // namespace tallyrin::core

namespace tallyrin::DECLenFUNCTIES {

// A tag that is not set is a success with an empty optional, so a caller tests the Result first
// and the optional after it.
Result<std::optional<std::string>> sGetALGEMEEN(std::string_view tag)
{
    return core::readSetting(core::settingsLocation(), tag);
}

void SetALGEMEEN(std::string_view tag, std::string_view info)
{
    // The set routines report nothing by design; writeSetting tells a caller that must know.
    (void)core::writeSetting(core::settingsLocation(), tag, info);
}

Result<std::optional<std::string>> sGetFORM(std::string_view key, std::string_view form)
{
    return core::readFormValue(core::settingsLocation(), key, form);
}

void SetFORM(std::string_view key, std::string_view form, std::string_view value)
{
    // As SetALGEMEEN: by design nothing is reported.
    (void)core::writeFormValue(core::settingsLocation(), key, form, value);
}

} // namespace tallyrin::DECLenFUNCTIES
