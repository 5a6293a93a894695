#pragma once

// What the account, journal and RGS editors read and write in the working
// database. Loads return what they can read; every write is one transaction
// with each statement checked, rolled back on failure, and drops the result
// cache before it commits.

#include "core/dataset.h"
#include "platform/result.h"
#include "reference/master_data_edits.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin::reference {

// The table whose administrations an editor offers.
enum class EditedTable { Grootboek, Dagboek };

// The distinct companies and years of the table, each in ascending order and
// independent of the other. A list that cannot be read stays empty.
struct AdministrationChoices {
    std::vector<std::string> companies;
    std::vector<std::string> years;
};
AdministrationChoices administrationChoices(const std::filesystem::path& database, EditedTable table);

// ---- Account kinds ----

struct LedgerAccount {
    std::string accID;
    std::string accDesc;
    std::string accTp; // as stored; NULL reads as ""
};

// The accounts of the administration in stored order.
Result<std::vector<LedgerAccount>> loadLedgerAccounts(
    const std::filesystem::path& database, const Administration& administration);

// The two lists of the kind editor: kind "B" and kinds other than "B"/"P" in
// the balance list, "P" in the result list (without regard to case). Without
// showAll only the accounts of neither kind are listed.
struct AccountKindLists {
    std::vector<LedgerAccount> balance;
    std::vector<LedgerAccount> result;
};
AccountKindLists splitByKind(const std::vector<LedgerAccount>& accounts, bool showAll);

// Writes kind "B" for every balance account and "P" for every result account.
Status UpdateACCtp(const std::filesystem::path& database, const Administration& administration,
    const std::vector<std::string>& balanceIds, const std::vector<std::string>& resultIds);

// ---- Journals ----

struct Journal {
    std::string jrnID;
    std::string desc;
    std::string jrnTp;
};

// The journals of the administration in stored order.
Result<std::vector<Journal>> loadJournals(const std::filesystem::path& database, const Administration& administration);

// Sets the description of one journal; true when a row was changed.
Result<bool> UpdateJOURNALname(const std::filesystem::path& database, const Administration& administration,
    std::string_view jrnID, std::string_view description);

// The explanation of a journal type code ("M" Memoriaal …, any case); empty
// for other codes.
std::string_view journalTypeTooltip(std::string_view code);

// ---- RGS links ----

// The account table of the RGS editor: columns "grbnr", "grbnm", "BR",
// "RGScd", "RGSom", one row per account in stored order, "RGSom" empty.
Result<Dataset> LoadGrootboek(const std::filesystem::path& database, const Administration& administration);

// Writes `version` as the administration's RGSVersion and column 4 of every
// row as the leadReference of the account named in column 1.
Status UpdateRGSADF(const std::filesystem::path& database, const Administration& administration,
    std::string_view version, const Dataset& accounts);

} // namespace tallyrin::reference
