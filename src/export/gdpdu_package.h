#pragma once

// The GDPdU package: one ZIP file holding, in this order and without folder
// entries, the document type definition "gdpdu-01-08-2002.dtd",
// "generalinfo.csv", the six table files and "index.xml". The package is
// written beside its target and renamed onto it only when complete.

#include "export/gdpdu_tables.h"
#include "platform/result.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin::exports {

// The document type definition every package carries, lines ended by CR LF.
std::string GDPDUmaakDTDfile();

// "generalinfo.csv" from the first row of Algemeen of `database`: a header
// line and one data line without line end (eleven empty fields when Algemeen
// has no row). Appends the table's description to `tables`. A database that
// cannot be read, or lacks a column, is an error.
Result<std::string> GDPDUmaalGeneralTable(const std::filesystem::path& database, std::vector<GdpduTable>& tables);

// "index.xml": the data supplier (the first company name of Algemeen, empty
// when it has no row) and every table of `tables` with its layout and columns.
// `now` is the time stamp "yyyy-mm-dd hh:mm:ss". A database that cannot be
// read is an error.
Result<std::string> GDPDUmaakIndexXML(
    const std::filesystem::path& database, const std::vector<GdpduTable>& tables, std::string_view now);

// What the package is made of: the six table files in package order, with
// their descriptions in the same order.
struct GdpduPackage {
    std::filesystem::path target;
    std::filesystem::path database;
    std::vector<std::filesystem::path> files;
    std::vector<GdpduTable> tables;
    std::function<bool()> cancelled;
    // Where the archive is written before it is placed onto the target
    // (beside the target when empty).
    std::filesystem::path workFolder;
};

// Writes the package onto its target; every failure is returned and leaves
// the target as it was.
Status maakGDPU(GdpduPackage package);

// The local date and time as "yyyy-mm-dd hh:mm:ss".
std::string gdpduTimeStamp();

} // namespace tallyrin::exports
