#pragma once

// The generated lines and search terms of the search-term benchmarks.

#include <cstdint>
#include <filesystem>

namespace tallyrin::bench {

// Creates the financial working database at `path` with `lines` lines of one
// administration over 500 accounts and 20 journals; each line's descriptions
// hold three of 16 common words and "regel N" (N the line's number modulo
// 977). Deterministic. A failure stops the run.
void makeSearchTermLines(const std::filesystem::path& path, std::int64_t lines);

// Which terms a case takes first: the words of the lines (every line holds
// three), "regel 900" to "regel 976" (each in one line of 977), or three words
// and then those (ten give about 0.55 rows a line, the rows per line that ten
// common words of a 10 M-line ledger were measured to give).
enum class TermKind { Words, Rare, Mixed };

// A settings database at `path` with one active group of `terms` terms of
// `kind`, then made-up ones that match nothing.
void makeSearchTermSettings(const std::filesystem::path& path, int terms, TermKind kind);

} // namespace tallyrin::bench
