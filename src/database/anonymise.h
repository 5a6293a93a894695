#pragma once

// Overwrites names, numbers, addresses, bank accounts and descriptions of the
// working database with neutral values, per chosen group, in one transaction.

#include "platform/result.h"

#include <filesystem>
#include <string_view>

namespace tallyrin::database {

inline constexpr std::string_view kAnonymousMail = "anoniem@example.com";
inline constexpr std::string_view kAnonymousWebsite = "www.example.com";

struct AnonymiseOptions {
    bool general = true; // company name, VAT number, own address
    bool relations = true; // relation names, numbers, contacts, addresses, bank accounts
    bool transactions = true; // transaction descriptions
    bool ledger = true; // ledger account descriptions
    bool journalBank = true; // bank accounts of journals
};

// Runs the statements of the chosen groups; a statement whose table or column
// the database lacks is passed over. Every bank account becomes a distinct
// plainly fake number, so the unique key of the bank accounts holds. The result
// cache goes in the same transaction; freed pages are wiped (secure_delete) and
// the file compacted after the commit. Any failure rolls everything back.
Status anonymiseWorkingDatabase(const std::filesystem::path& database, const AnonymiseOptions& options);

} // namespace tallyrin::database
