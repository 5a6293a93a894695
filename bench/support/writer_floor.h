#pragma once

// The floor of a writer: the least work that gives the same output file,
// leaving out the formatting of the values and the text around them.

#include <filesystem>
#include <string>
#include <vector>

namespace tallyrin::bench {

// The bytes of `written`, written again in blocks of 64 KiB through the staged
// output file as `target`, committed.
void writeBytesAgain(const std::filesystem::path& written, const std::filesystem::path& target);

// The writer's `statements` stepped on a read-only connection to `database`
// with the export's settings, every column read once as the writers read it.
// A statement whose ORDER BY makes SQLite sort is stepped without it, in the
// order SQLite reads it, and only its order keys (result columns, and the row
// id read as one more column) are sorted, in memory, with the row numbers. With
// `asWritten` every statement is stepped as it is, SQLite sorting where it
// must (for comparison).
void stepWriterStatements(
    const std::string& database, const std::vector<std::string>& statements, bool asWritten = false);

} // namespace tallyrin::bench
