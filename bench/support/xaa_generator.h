#pragma once

#include "platform/result.h"

#include <cstdint>
#include <string>

namespace tallyrin::bench {

struct XaaGeneratorOptions {
    std::int64_t lineCount = 1000; // cash-transaction lines, at least 1
    std::uint64_t seed = 1;
};

// What a generated file holds.
struct XaaGeneratorSummary {
    std::int64_t bytes = 0;
    std::int64_t relations = 0;
    std::int64_t accounts = 0;
    std::int64_t transactions = 0;
    std::int64_t lines = 0;
};

// A synthetic XAA cash-register auditfile (UTF-8): header, company with its
// addresses, customers, ledger accounts, VAT codes, periods, employees and
// articles, and one location whose two registers hold cash transactions of one
// to three lines, each line with a VAT block and accented descriptions. The
// same options give the same bytes; output is streamed through a small buffer.
Result<XaaGeneratorSummary> generateXaaFile(const XaaGeneratorOptions& options, const std::string& path);

} // namespace tallyrin::bench
