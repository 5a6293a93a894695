#pragma once

// The insert floor of an XML import: the rows an import wrote, read back into
// memory, then inserted into a fresh working database through the import's own
// row writer on a connection with the import's settings, on one thread, in one
// transaction. No parsing: the least database work that gives the same tables.

#include "support/measure.h"

#include <cstdint>
#include <string>

namespace tallyrin::bench {

// The families of tables an import fills.
enum class ImportFamily { Financial, CashRegister };

// The rows of the family's tables of the working database at `database`,
// packed into the file `rowsFile` (kept on disk, so they do not count in an
// import's peak memory); returns the number of rows.
std::int64_t captureImportedRows(
    const std::string& database, const std::string& rowsFile, ImportFamily family = ImportFamily::Financial);

// Loads `rowsFile` (not timed) and inserts its rows into a fresh working
// database of the family at `database`, removed afterwards; the wall-clock and
// CPU time of the inserts and the commit.
Timing insertFromMemory(
    const std::string& rowsFile, const std::string& database, ImportFamily family = ImportFamily::Financial);

} // namespace tallyrin::bench
