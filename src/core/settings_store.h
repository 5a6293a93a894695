#pragma once

#include "platform/result.h"
#include "platform/sqlite.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tallyrin::core {

// The settings database "main.sqlite" and the key it is opened with.
struct SettingsLocation {
    std::string file;
    std::string key;
};

inline constexpr const char* kSettingsFileName = "main.sqlite";

// Opens the existing settings database of the shared state (settingsLocation())
// with its key, read-write (never creates it); no other file opens this way.
Result<sqlite::Database> openSettings();
// Opens the existing settings database at `location` read-only, for a job
// that was given the location.
Result<sqlite::Database> openSettingsToRead(const SettingsLocation& location);
// Attaches the settings database to `db` under `alias`.
Status attachSettings(sqlite::Database& db, const SettingsLocation& location, const std::string& alias);

// Settings in table Algemeen (Tag, Info): reading gives the Info of the one row
// with that tag, nothing when the tag has no row or more than one, and an error
// when the database cannot be read; writing replaces every row of the tag by
// one row, in one transaction.
// A write that would leave the table as it is (the tag has one row, with that
// Info as text) writes nothing.
Result<std::optional<std::string>> readSetting(const SettingsLocation& location, std::string_view tag);
Status writeSetting(const SettingsLocation& location, std::string_view tag, std::string_view info);

// Every setting of table Algemeen, read at once on one connection; value()
// answers as readSetting does.
class SettingsSnapshot {
public:
    std::optional<std::string> value(std::string_view tag) const;

private:
    friend Result<SettingsSnapshot> readAllSettings(const SettingsLocation& location);
    // Tag -> Info; a tag of more than one row maps to nothing.
    std::map<std::string, std::optional<std::string>, std::less<>> m_values;
};
Result<SettingsSnapshot> readAllSettings(const SettingsLocation& location);

// Form values in table Formdata (Key, Form, Value), with the same rules.
Result<std::optional<std::string>> readFormValue(
    const SettingsLocation& location, std::string_view key, std::string_view form);
Status writeFormValue(
    const SettingsLocation& location, std::string_view key, std::string_view form, std::string_view value);

struct SettingsPreparation {
    bool created = false; // the file did not exist before
    std::string setAsideFile; // an unreadable file moved out of the way, or empty
    // The Dutch text that tells the user about the file set aside; empty when none was.
    std::string notice() const;
};

// Makes sure the settings database exists, opens with its key and has its
// eight tables (and the column Soort of Swap). A file that cannot be opened
// with the key is renamed to "main.sqlite.onleesbaar-<date>-<time>" (never
// deleted) and a fresh database is made in its place. The data folder is
// created when missing.
Result<SettingsPreparation> prepareSettingsDatabase(const SettingsLocation& location);

// The settings database named by the shared state (DBfolderALG, sALGkey).
SettingsLocation settingsLocation();

} // namespace tallyrin::core

namespace tallyrin::DECLenFUNCTIES {

// The get and set routines on the settings database of the shared state. Each
// opens its own connection. A read tells a value that is not set (nothing)
// from a database that cannot be read (an error); a write that fails is
// swallowed.
Result<std::optional<std::string>> sGetALGEMEEN(std::string_view tag);
void SetALGEMEEN(std::string_view tag, std::string_view info);
Result<std::optional<std::string>> sGetFORM(std::string_view key, std::string_view form);
void SetFORM(std::string_view key, std::string_view form, std::string_view value);

} // namespace tallyrin::DECLenFUNCTIES
