#pragma once

// Corrections of master data in the working database: an account's
// description and identifier, and a journal deleted with everything booked in
// it. Each change is one transaction with every statement checked; a failure
// rolls back and leaves the file as it was. A change drops the result cache.

#include "platform/result.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tallyrin::reference {

inline constexpr const char* kAccountIdTakenText
    = "Het rekeningnummer bestaat al in deze administratie; er is niets gewijzigd.";
inline constexpr const char* kAccountIdDoneText = "Het accID is succesvol bijgewerkt.";
inline constexpr const char* kUpdateFailedText = "Er is een fout opgetreden bij het bijwerken: ";
inline constexpr const char* kJournalNothingFoundText = "Er zijn geen records gevonden voor dit dagboek.";
inline constexpr const char* kJournalDeletedText = "Het dagboek en de gerelateerde transacties zijn verwijderd.";
inline constexpr const char* kJournalDeleteFailedText = "Fout bij verwijderen: ";

// One administration of the working database.
struct Administration {
    std::string companyIdent;
    std::string fiscalYear;
};

// Sets the description of one account; true when a row was changed.
Result<bool> UpdateACCname(const std::filesystem::path& database, const Administration& administration,
    std::string_view accID, std::string_view description);

enum class AccountIdChange {
    Renamed, // the account, its journals' offset accounts and its lines
    Unchanged, // the new identifier is the old one
    Taken, // another account of the administration holds it; nothing written
};

// Renames one account through the journals that offset on it and the lines
// that book on it, within the administration.
Result<AccountIdChange> UpdateACCid(const std::filesystem::path& database, const Administration& administration,
    std::string_view oldId, std::string_view newId);

struct JournalCounts {
    std::int64_t journals = 0;
    std::int64_t transactions = 0;
    std::int64_t lines = 0;
    bool empty() const { return journals == 0 && transactions == 0 && lines == 0; }
};

// The rows a journal of an administration has in Dagboek, Transacties and
// Transactieregels (exact, case-sensitive match).
Result<JournalCounts> countJournal(const std::filesystem::path& database, std::string_view jrnID,
    std::string_view fiscalYear, std::string_view companyIdent);

// The explanation of the deletion question, lines joined by "\n".
std::string journalDeletionQuestion(
    std::string_view jrnID, std::string_view fiscalYear, std::string_view companyIdent, const JournalCounts& counts);

// Deletes the journal's lines, transactions and own row in one transaction.
Status deleteJournal(const std::filesystem::path& database, std::string_view jrnID, std::string_view fiscalYear,
    std::string_view companyIdent);

} // namespace tallyrin::reference
