#pragma once

// The writers of a manual import: the company data, and the rows of the
// imported table mapped onto the columns of Grootboek (kind "GRB"), Relaties
// ("REL"), Kolommenbalans ("KOB") and Transactieregels with the accounts,
// journals and relations the lines name ("MUT").
//
// Every table writer opens its own connection to the database it is given,
// writes in one transaction with one statement prepared per column set, and
// rolls everything back when a statement fails (or the job is cancelled).
// Column names come only from the fixed sets below, never from the file.
// Rows whose "X" cell is "1" are left out.

#include "platform/result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin {
class Dataset;
class JobContext;
} // namespace tallyrin

namespace tallyrin::sqlite {
class Database;
}

namespace tallyrin::import {

// The company data of the wizard.
struct ManualCompany {
    std::string sMICompanyName;
    std::string sMICompanyID;
    std::string sMICompanyKvK;
    std::string sMIFiscalYear;
    std::string sMIStartDate;
    std::string sMIEndDate;
    std::string sMICurrency;
    std::string sMIfiscalID;
    std::string sMIstreetname;
    std::string sMIpc;
    std::string sMIcity;
    std::string sMIcountry;
    std::string sMIsoftware;
    // The user chose the year in the list; otherwise the lines' dates give it.
    bool bMIFiscalYearChosen = false;
};

// Company and year of the rows a writer stores.
struct Administration {
    std::string companyIdent;
    std::string fiscalYear;
};

// The header row of Algemeen and the company's own street address in
// Adressen, on an open connection; `today` is "yyyy-mm-dd".
Status MISchrijfBedrijfsgegevens(sqlite::Database& db, const ManualCompany& company, std::string_view today);

// The year of most of the administration's transaction dates ("yyyy-mm-dd"),
// the earliest of years with as many; nothing when no line has such a date.
Result<std::optional<std::string>> yearOfLineDates(sqlite::Database& db, const Administration& administration);

// Moves every row of the administration to fiscal year `year`, in one
// transaction; with `wholeYear` its Algemeen period becomes that whole year.
Status settleFiscalYear(
    sqlite::Database& db, const Administration& administration, std::string_view year, bool wholeYear);

// The imported table with the field code of each list column (entry c belongs
// to table column c + 1; entry 0 to "X").
struct MappedTable {
    const Dataset* table = nullptr;
    const std::vector<std::string>* fieldCodes = nullptr;
};

// The trial balance a "KOB" import replaces.
struct TrialBalanceScope {
    std::string companyIdent;
    std::string fiscalYear;
    std::string mappingGroup;
};

struct WriteReport {
    std::int64_t rowsWritten = 0;
    // Number cells that are no number, stored as read: "rij 3, kolom DATA002: abc".
    std::vector<std::string> unreadable;
    std::int64_t unreadableCount = 0; // all of them; the list holds the first ones
    // Date cells in no known form, stored as read, listed the same way.
    std::vector<std::string> unreadableDates;
    std::int64_t unreadableDateCount = 0;

    // The notice for the user; empty when nothing is to be told.
    std::string notice() const;
};

// The journal of mutation lines that name none.
inline constexpr std::string_view kManualJournalID = "IMPORT";
inline constexpr std::string_view kManualJournalDesc = "Handmatige import zonder dagboek";

// A date cell as "yyyy-mm-dd": "dd-mm-yyyy", "yyyy-mm-dd" (separators "-",
// "/" or ".", one or two digits for day and month), "yyyymmdd", a time after
// it dropped; nothing when it is no calendar date.
std::optional<std::string> manualDateText(std::string_view cell);

// "GRB": Grootboek, INSERT OR IGNORE of each row with an accID.
Result<WriteReport> SchrijfGrootboekTabel(
    const std::filesystem::path& database, const MappedTable& rows, const Administration& administration);
// "REL": Relaties, each row with a custSupID, CUSTstatus "C".
Result<WriteReport> SchrijfRelatietabel(
    const std::filesystem::path& database, const MappedTable& rows, const Administration& administration);
// "KOB": the trial balance of the scope's company and year is replaced by the
// rows with an accID; when no row has one, the stored trial balance stays.
// `database` is the working database: no index build runs while the writer's
// connection is open.
Result<WriteReport> SchrijfKolommenbalansTabel(
    const std::filesystem::path& database, const MappedTable& rows, const TrialBalanceScope& scope);
// "MUT" (JobCode::ManualWrite): a transaction line per row, and the account, journal and
// relation it names when the administration has none with that key yet.
// Progress per row; a cancel rolls everything back.
Result<WriteReport> SchrijfTransactieData(const std::filesystem::path& database, const MappedTable& rows,
    const Administration& administration, JobContext& job);

// The required field codes of a kind are all among the codes ("amntPlus" and
// "amntMinus" count as "amnt").
bool bCheckVerplichteKolommen(std::string_view kind, const std::vector<std::string>& fieldCodes);
// The text of the message when they are not ("Grootboeknummer" for "GRB").
std::string requiredColumnsText(std::string_view kind);

} // namespace tallyrin::import
