#pragma once

#include "platform/result.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace tallyrin::bench {

struct XafGeneratorOptions {
    std::int64_t lineCount = 1000; // transaction lines (trLine), at least 2
    std::uint64_t seed = 1;
    std::int64_t relationCount = 0; // customers and suppliers; 0: one per 200 lines, 10 to 20,000
    bool accentedNames = false; // relation names made mostly of accented letters
};

// What a generated file holds.
struct XafGeneratorSummary {
    std::int64_t bytes = 0;
    std::int64_t customersSuppliers = 0;
    std::int64_t ledgerAccounts = 0;
    std::int64_t vatCodes = 0;
    std::int64_t periods = 0;
    std::int64_t journals = 0;
    std::int64_t transactions = 0;
    std::int64_t transactionLines = 0;
    std::int64_t linesWithCustSup = 0;
    std::int64_t linesWithVat = 0;
    std::int64_t linesWithCurrency = 0;
    std::int64_t totalDebitCents = 0;
    std::int64_t totalCreditCents = 0;
};

// Writes a synthetic XAF 3.2 auditfile (UTF-8): header, company with relations,
// ledger accounts, VAT codes, twelve periods and balanced transactions in five
// journals. The same options give the same bytes. Output is streamed through a
// small buffer, so the file's size does not matter.
Result<XafGeneratorSummary> generateXaf(const XafGeneratorOptions& options, std::ostream& out);
Result<XafGeneratorSummary> generateXafFile(const XafGeneratorOptions& options, const std::string& path);

} // namespace tallyrin::bench
