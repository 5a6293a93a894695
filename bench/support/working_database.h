#pragma once

// The generated working database the export and query benchmarks run on.

#include <cstdint>
#include <string>

namespace tallyrin::bench {

// Creates the financial working database at `path` and returns its path: one
// administration with 50 journals, 500 accounts, 2,000 relations with a street
// address and a bank account, and `lines` transaction lines, four per
// transaction, with VAT and currency filled and one in ten with accented
// descriptions; transaction numbers unique through the file, or counted per
// journal with TALLYRIN_BENCH_NUMBERS_PER_JOURNAL set. Deterministic. A
// failure stops the run.
std::string makeWorkingDatabase(const std::string& path, std::int64_t lines);

// Creates the financial working database at `path` with `lines` lines, all of
// account "1000" of one administration, over 20 journals and 365 days, for a
// ledger card of as many lines. A failure stops the run.
void makeOneAccountDatabase(const std::string& path, std::int64_t lines);

} // namespace tallyrin::bench
