#pragma once

#include "platform/result.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tallyrin {
class JobContext;
}

namespace tallyrin::app {

// The order in which the files of an import are read: ascending by file name
// (ignoring case) when they are parts of one administration and the user does
// not order them; otherwise as given.
void applyReadingOrder(std::vector<std::filesystem::path>& files, bool partsOfOneAdministration, bool userOrders);

// The folder a file dialog starts in: the remembered folder (a native path from
// a setting) when it names an existing folder, else the fallback.
std::filesystem::path dialogStartFolder(const std::string& remembered, const std::filesystem::path& fallback);

// What an import reads, copied before it starts.
struct ImportRequest {
    std::vector<std::filesystem::path> files; // in reading order
    bool addRelationType = false; // flat auditfiles: add the debtor/creditor kind
    std::filesystem::path workingDatabase; // "data.sqlite" in the data folder
};

// Imports the files into a fresh working database that replaces the working
// database only when every file was recognised and read; a failure or cancel
// leaves it as it was. The first file is recognised before anything else
// happens. Sets DeclaratiesADF::sADFtype and sADFmainType per file and
// iImportFileCount at the end, and writes the summary facts of the family.
Status importAuditfiles(const ImportRequest& request, JobContext& job);

} // namespace tallyrin::app

namespace tallyrin::DECLenFUNCTIES {

// The documents folder, else the home folder, else the root.
std::filesystem::path fSpecialFolder();

} // namespace tallyrin::DECLenFUNCTIES
