#pragma once

// Parked copies of the working database: one file per code, Code + ".swap",
// in the data folder, registered in the table Swap of the settings database
// (Code, Naam, Jaar, Datum, Soort). The caller opens the settings connection;
// the file copies are handed in, so the store keeps to whole-file copies that
// are written beside and renamed into place.

#include "core/entity_year_filter.h"
#include "platform/result.h"
#include "platform/sqlite.h"

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin::database {

struct ParkedCopy {
    std::string code;
    std::string naam;
    std::string jaar;
    std::string datum;
    std::string soort;
};

// The filter of the list from the five filter cells in column order (Code,
// Naam, Jaar, Datum, Soort): empty, or "WHERE" and one "<column> LIKE ?" per
// non-empty cell joined by AND; the values are the patterns to bind, in order.
SqlFilter buildParkedFilter(const std::array<std::string, 5>& cells);

// The Swap rows that meet the filter, in the table's order.
Result<std::vector<ParkedCopy>> listParkedCopies(sqlite::Database& settings, const SqlFilter& filter);

// Whether a code can name a file in the data folder: not empty, not "." or
// "..", and without separators, a drive colon or control characters.
bool isPlainParkedCode(std::string_view code);

// A new code for a name (sUniekID on Swap) that no file in swapFolder uses.
Result<std::string> newParkedCode(
    sqlite::Database& settings, const std::filesystem::path& swapFolder, std::string_view name);

// Where the files lie and how a whole file is copied. copyOut writes the
// working database to a parked file, copyIn replaces the working database by a
// parked file after checking it; both leave their target as it was on failure.
struct ParkedFiles {
    std::filesystem::path workingDatabase; // data.sqlite
    std::filesystem::path swapFolder;
    std::function<Status(const std::filesystem::path& working, const std::filesystem::path& target)> copyOut;
    std::function<Status(const std::filesystem::path& source, const std::filesystem::path& working)> copyIn;
};

std::filesystem::path parkedFile(const ParkedFiles& files, std::string_view code);

// What parking would store for the loaded working database: name, year and
// family. A missing file proposes the name "geen auditfile geopend"; a read
// failure keeps what was filled before it.
struct ParkProposal {
    std::string naam;
    std::string jaar;
    std::string soort;
};
ParkProposal parkProposal(const std::filesystem::path& workingDatabase, std::string_view family);

// Today's local date as yyyy-mm-dd.
std::string todaySqlDate();

// Parks the working database under a new code and registers it; the row is
// only added once the copy is complete. Returns the code, or the empty text
// when there is no working database (nothing done).
Result<std::string> parkWorkingDatabase(sqlite::Database& settings, const ParkedFiles& files, std::string_view naam,
    std::string_view jaar, std::string_view soort, std::string_view datum);

struct RestoreOutcome {
    bool missing = false; // the parked file was gone; its rows were removed
    std::string shareCode; // the code when the row's kind reads "ONB"
};

// Puts the parked copy in place of the working database. `soort` is the kind
// shown for the row. A failed copy leaves the working database as it was.
Result<RestoreOutcome> restoreParkedCopy(
    sqlite::Database& settings, const ParkedFiles& files, std::string_view code, std::string_view soort);

// Removes the parked file (when present) and the rows of the code.
Status deleteParkedCopy(sqlite::Database& settings, const ParkedFiles& files, std::string_view code);

} // namespace tallyrin::database
