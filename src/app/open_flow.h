#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tallyrin::app {

// The order in which the files of an import are read: ascending by file name
// (ignoring case) when they are parts of one administration and the user does
// not order them; otherwise as given.
void applyReadingOrder(std::vector<std::filesystem::path>& files, bool partsOfOneAdministration, bool userOrders);

// The folder a file dialog starts in: the remembered folder (a native path from
// a setting) when it names an existing folder, else the fallback.
std::filesystem::path dialogStartFolder(const std::string& remembered, const std::filesystem::path& fallback);

// A default folder for file dialogs: the documents folder, else the home
// folder, else the root of the file system.
std::filesystem::path defaultDialogFolder(const std::filesystem::path& documents, const std::filesystem::path& home);

} // namespace tallyrin::app

namespace tallyrin::DECLenFUNCTIES {

// The documents folder, else the home folder, else the root.
std::filesystem::path fSpecialFolder();

} // namespace tallyrin::DECLenFUNCTIES
