#pragma once

// The information table of the auditfile information window: per
// administration (entity and year) of the working database the general data
// of its auditfile, and the general group "****" with the facts of the import.
// Also the two corrections the window offers: a value of the general data and
// the rename of an entity.

#include "core/dataset.h"
#include "database/import_facts.h"
#include "platform/result.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tallyrin::views {

// The general group's entity key and year.
inline constexpr std::string_view kGeneralGroup = "****";

struct InformationTable {
    // Columns "companyID", "year", "veld", "omschr" (text), one row per fact,
    // each administration's rows together and headed by its "companyName" row.
    std::shared_ptr<Dataset> table;
    // A family step that failed: the table holds the rows written before it.
    std::optional<Error> error;
};

// Reads `database` for the family ("FIN", "POS", "SAL"; case ignored; any other
// family has no administration rows). A database that cannot be opened gives
// the four columns without rows and no error. The ledger totals and the
// payroll's wage total are shown as amounts with `marks`.
InformationTable Laadgegevens(const std::filesystem::path& database, std::string_view family,
    database::AmountMarks marks = database::systemAmountMarks());

// The label's field when its value can be edited: "companyName",
// "fiscalYear", "taxRegIdent", "companyIdent", "softwareDesc" or "Commercenr"
// as written here (the label compares without regard to case).
std::optional<std::string> editableField(std::string_view label);
// The labels whose value cells are shaded as editable (all but "Commercenr").
bool isShadedField(std::string_view label);

// Sets the field of the administration's Algemeen record to `value` in one
// checked transaction and drops the result cache. Refused for the payroll
// family (its Algemeen has no such columns) and for a field that is not
// editable; an error when no record of that entity and year exists.
Status updateGeneralValue(const std::filesystem::path& database, std::string_view family, std::string_view label,
    std::string_view entity, std::string_view year, std::string_view value);

// Replaces the entity key in every table that has a companyIdent column, in one
// transaction, and drops the result cache. Refused before any change when the
// new key is empty or already used in any table, or when no row holds the old
// key; any failing update rolls every table back.
Status renameEntity(const std::filesystem::path& database, std::string_view oldKey, std::string_view newKey);

} // namespace tallyrin::views
