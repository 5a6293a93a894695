#pragma once

// The saved-filter document of the Smart Filter window: one JSON object whose
// scalar values are strings, stored whole in column JSON of table Filters of
// the settings database.

#include "platform/result.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin::views {

// One row of the criteria list: field, operator caption, value.
struct SmartFilterCriterion {
    std::string field; // "Veld"
    std::string condition; // "Conditie"
    std::string value; // "Waarde"

    bool operator==(const SmartFilterCriterion&) const = default;
};

// The window's state as saved and titled: mode, the "amnt naar Saldo" box, the chosen texts of
// the table and pivot popups, the criteria and both field lists.
struct SmartFilterForm {
    bool filterMode = true;
    bool amountsAsBalance = true;
    std::string tableCaption;
    std::string pivotColumn;
    std::string pivotRow;
    std::string pivotValue;
    std::string pivotOperation;
    std::vector<SmartFilterCriterion> criteria;
    std::vector<std::string> selectedFields;
    std::vector<std::string> unselectedFields;
};

// The document as compact text: the ten keys in their fixed order, every value
// a string, an empty list as {}. Never throws; text that is no valid UTF-8 is
// written with replacement characters.
std::string savedFilterDocument(const SmartFilterForm& filter);

// A document read back: each key only when the document has it. Values are
// taken as they stand; nothing is checked against a table.
struct LoadedFilter {
    std::optional<bool> filterMode; // "FilterModes": "1" (any case) is filter mode
    std::optional<bool> amountsAsBalance; // "AmtAsSaldo": "true" (any case) ticks the box
    std::optional<std::string> tableCaption;
    std::optional<std::string> pivotColumn;
    std::optional<std::string> pivotRow;
    std::optional<std::string> pivotValue;
    std::optional<std::string> pivotOperation;
    std::optional<std::vector<SmartFilterCriterion>> criteria;
    std::optional<std::vector<std::string>> selectedFields;
    std::optional<std::vector<std::string>> unselectedFields;
};

// Reads a document. Blank text, {} and [] give a document without keys. Text
// that is no JSON, a top-level value that is no object, a scalar that is no
// string, a list that is neither an array nor {}, and a list element that is no
// object (or holds a value that is no string) are errors that say what is wrong;
// nothing is applied then.
Result<LoadedFilter> readSavedFilterDocument(std::string_view text);

} // namespace tallyrin::views
