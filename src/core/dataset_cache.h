#pragma once

// Finished result tables kept as JSON in the working database, table
// DatasetCacheJSON, under a short cache name ("PSB", "DGB", "REL", "RGSFS",
// "ZOEKT"). Callers use the cache only while the entity and year filter is empty,
// and drop it after every change of the working database.

#include "core/dataset.h"
#include "platform/result.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace tallyrin::sqlite {
class Database;
}

namespace tallyrin::DatasetCACHE {

// On "data.sqlite" in the data folder. None of them creates that file.
bool DatasetCacheJSONExists(std::string_view cacheName);
// The stored table, or nullptr when absent or unreadable.
std::shared_ptr<Dataset> LoadDatasetFromCacheAsJSON(std::string_view cacheName);
bool SaveDatasetToCacheAsJSON(const Dataset* table, std::string_view cacheName, std::string_view sourceFile = {},
    std::string_view companyIdent = {}, std::string_view fiscalYear = {});
// Drops the cache table: true when it existed and was dropped, false when
// there was none, an error when it could not be dropped.
Result<bool> DatasetCacheDelete();

// The same on a given database file.
bool exists(const std::filesystem::path& database, std::string_view cacheName);
std::shared_ptr<Dataset> load(const std::filesystem::path& database, std::string_view cacheName);
// The stored table only when it was saved with this sourceFile.
std::shared_ptr<Dataset> loadStoredFrom(
    const std::filesystem::path& database, std::string_view cacheName, std::string_view sourceFile);
Status save(const std::filesystem::path& database, const Dataset& table, std::string_view cacheName,
    std::string_view sourceFile = {}, std::string_view companyIdent = {}, std::string_view fiscalYear = {});
Result<bool> drop(const std::filesystem::path& database);
// Drops the cache table on the caller's connection, inside its transaction, so
// that a change and the drop are committed together or not at all.
Status dropWithin(sqlite::Database& db);

// The JSON document of a table: compact, UTF-8, keys rowcount, colcount,
// bRowtag, columns, data, rowtags. A cell or name that is not valid UTF-8 gives
// an error.
Result<std::string> toJson(const Dataset& table);
// A table from its document; rowcount is taken as stored.
Result<Dataset> fromJson(std::string_view json);

} // namespace tallyrin::DatasetCACHE
