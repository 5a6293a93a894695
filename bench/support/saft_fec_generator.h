#pragma once

#include "platform/result.h"

#include <cstdint>
#include <string>

namespace tallyrin::bench {

struct SaftFecGeneratorOptions {
    std::int64_t lineCount = 1000; // transaction lines, at least 2
    std::uint64_t seed = 1;
};

// What a generated file holds.
struct SaftFecGeneratorSummary {
    std::int64_t bytes = 0;
    std::int64_t relations = 0; // customers and suppliers (SAF-T), auxiliary accounts (FEC)
    std::int64_t accounts = 0;
    std::int64_t journals = 0;
    std::int64_t transactions = 0;
    std::int64_t lines = 0;
};

// A synthetic OECD SAF-T 2.0 auditfile (UTF-8, every name with the prefix
// "n1:"): header, master files with ledger accounts, customers, suppliers and
// tax codes, and balanced transactions of two to four lines in five journals,
// with accented descriptions, relation ids and tax information. The same
// options give the same bytes; output is streamed through a small buffer.
Result<SaftFecGeneratorSummary> generateSaftFile(const SaftFecGeneratorOptions& options, const std::string& path);

// A synthetic FEC file in XML form (UTF-8): one fiscal year, five journals,
// balanced entries of two to four lines with accounts, auxiliary accounts on
// part of the lines and amounts written with a decimal comma.
Result<SaftFecGeneratorSummary> generateFecXmlFile(const SaftFecGeneratorOptions& options, const std::string& path);

} // namespace tallyrin::bench
