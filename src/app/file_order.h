#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace tallyrin::app {

// Compares two file names (name only, no folder) without regard to letter case:
// negative, zero or positive.
int compareFileNames(const std::filesystem::path& a, const std::filesystem::path& b);

// Exchange sorts over the whole list by file name, ignoring case: for every
// pair i < j the entries are swapped when out of order; names that compare
// equal are never swapped.
void sortFilesAscending(std::vector<std::filesystem::path>& files);
void sortFilesDescending(std::vector<std::filesystem::path>& files);

// Moves the entry at row one up or down; returns the row the entry is on
// afterwards (row itself when nothing moved: no selection (-1), first row up,
// last row down).
int moveFileUp(std::vector<std::filesystem::path>& files, int row);
int moveFileDown(std::vector<std::filesystem::path>& files, int row);
// Removes the entry at row; false when row is not a row of the list.
bool removeFile(std::vector<std::filesystem::path>& files, int row);

} // namespace tallyrin::app
