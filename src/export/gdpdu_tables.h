#pragma once

// The six table files of a GDPdU data set and their descriptions: chart of
// accounts, relations, postal and street addresses, journals and transaction
// lines of the working database, each a ";"-separated file whose fields are
// cleaned and enclosed in double quotes, line 1 the column names, every line
// ended by CR LF.

#include "platform/result.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin::exports {

class ExportRun;

// Every field text before it is enclosed: double quotes removed, then each
// ";" replaced by "," and each CR and LF by a blank (a record ends at a line
// break). Nothing else changes.
std::string sCSVcleanDATA(std::string_view value);

// One column of a table description: "S" text, "N" number, "D" date.
struct GdpduColumn {
    std::string Name;
    std::string Description;
    std::string ColumnType;
};

// One table of the index description.
struct GdpduTable {
    std::string TableFileName;
    std::string Name;
    std::int64_t StartDATA = 2;
    std::vector<GdpduColumn> Columns;
};

// The decimal mark of the numeric columns and the line end of every table file.
inline constexpr char kGdpduDecimalSymbol = ',';
inline constexpr std::string_view kGdpduLineEnd = "\r\n";

// Writes the six table files into `folder` (replacing files of the same names)
// on the run's open database and returns their descriptions in package order.
// Phase words "HEAD", "RELA", "DAGB", "SQL" (then `pause`) and "TRAN" with the
// line total; the counter counts the transaction lines written. Every failure
// is returned; a cancel as an error of kind Cancelled.
Result<std::vector<GdpduTable>> writeGdpduTables(
    ExportRun& run, const std::filesystem::path& folder, std::chrono::milliseconds pause);

// The statement the transactions table steps, for the benchmark's floor.
std::string gdpduLineStatement();

} // namespace tallyrin::exports
