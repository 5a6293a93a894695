#pragma once

// Copies of a shown result table with a column added from a database: the
// journal, account or mapping of each transaction line, one of its fields,
// its risk classification, a relation's country, a country's name or score;
// and the copy without one column. The shown table is never changed and the
// databases are only read. Columns count from 1.

#include "platform/result.h"
#include "platform/sqlite.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace tallyrin {

class Dataset;

namespace views {

// A new table; nullptr when the shown table is given back as it is. An error
// carries the message for the user.
using Enriched = Result<std::shared_ptr<Dataset>>;

// Opens the database a look-up reads, when it needs it.
using DatabaseOpener = std::function<Result<sqlite::Database>()>;
// Opens `file` read-only.
DatabaseOpener readOnlyOpener(std::filesystem::path file);

inline constexpr std::size_t kEnrichmentBatch = 500; // keys per statement
// Told instead of opening the shown table again when an enrichment gives it back.
inline constexpr std::string_view kNothingToAddMessage = "Er is niets om toe te voegen aan deze tabel.";
inline constexpr std::string_view kRiskErrorMessage
    = "Fout opgetreden. Voer risicocalculatie opnieuw uit en zet vinkje forceer database update aan!";

// The fields of a transaction line and of its risk row that may be added.
std::span<const std::string_view> transactionLineFields();
std::span<const std::string_view> riskFields();

// After column `insertColumn` (below 0 or past the end: last; 0: no new
// column) the description of each line's journal ("JrnDesc"), account
// ("AccDesc") or the trial balance's mapping of its account ("Mapping"),
// found by the row tags (row ids of Transactieregels).
Enriched ADDdagboeknaam(const Dataset& shown, std::int64_t insertColumn, const DatabaseOpener& workingDatabase);
Enriched ADDgrootboeknaam(const Dataset& shown, std::int64_t insertColumn, const DatabaseOpener& workingDatabase);
Enriched ADDcustomMapping(const Dataset& shown, std::int64_t insertColumn, const DatabaseOpener& workingDatabase);
// A field of the line; the shown table when the field is no line field.
// The column is named `heading`, or the field when the heading is blank.
Enriched ADDtransactieregelsGEN(const Dataset& shown, std::int64_t insertColumn, std::string_view field,
    std::string_view heading, const DatabaseOpener& workingDatabase);
// A field of the line's risk row; for "RiskScore" also "RiskExplanation",
// the fired tests in words. Failures carry kRiskErrorMessage.
Enriched ADDriskclassificatieGEN(const Dataset& shown, std::int64_t insertColumn, std::string_view field,
    std::string_view heading, const DatabaseOpener& workingDatabase);

// Without column `position`; the shown table for a position outside the
// table. Tags go with it when the window shows them (`windowRowtag`).
Enriched DELkolom(const Dataset& shown, std::int64_t position, bool windowRowtag);

// "Country" (type 4) after column `insertColumn` (outside the table: no new
// column): the tax-registration country of the relation in the rightmost
// "custSupID" column, of the row's own entity and year when the table has
// "companyIdent" and "fiscalYear" columns.
Enriched ADDcountry(const Dataset& shown, std::int64_t insertColumn, const DatabaseOpener& workingDatabase);
// By the first "Country" column: the country's score of `year`
// ("CPIscore_<year>", type 5) from "cpiindex.db", or its name ("countryname",
// type 4) from "countryiso.db". Codes compare upper-cased and trimmed.
Enriched ADDcpiindex(
    const Dataset& shown, std::string_view year, std::int64_t insertColumn, const DatabaseOpener& scores);
Enriched ADDcountryname(const Dataset& shown, std::int64_t insertColumn, const DatabaseOpener& countries);

} // namespace views
} // namespace tallyrin
