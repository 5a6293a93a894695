#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tallyrin::testing {

// The office suite's command line program, or empty when it is not installed.
std::string officeProgram();

// The first sheet of a spreadsheet (.ods, .xlsx) as the office suite converts
// it to CSV (comma, double quotes, UTF-8, raw values rather than as shown):
// one list of fields per line. Nothing when the conversion fails.
std::optional<std::vector<std::vector<std::string>>> officeCsv(
    const std::filesystem::path& spreadsheet, const std::filesystem::path& workFolder);

// Every sheet of a spreadsheet converted as officeCsv converts the first, by
// sheet name. Nothing when the conversion fails.
std::optional<std::map<std::string, std::vector<std::vector<std::string>>>> officeSheetsCsv(
    const std::filesystem::path& spreadsheet, const std::filesystem::path& workFolder);

// The spreadsheet converted by the office suite to `format` ("xlsx" or
// "xls") in the work folder. Nothing when the conversion fails.
std::optional<std::filesystem::path> officeConvert(
    const std::filesystem::path& spreadsheet, const std::string& format, const std::filesystem::path& workFolder);

} // namespace tallyrin::testing
