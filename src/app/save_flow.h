#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tallyrin::app {

// What the save flow offers for an output type code.
struct OutputChoice {
    std::string code; // "10", "20", "31", "32", "40", "95", "97" or "99"
    std::string fileTypeName; // "auditfiles", "ODS", "XLSX/Excel", "CSV/TEXT"; empty for "99"
    std::string extension; // "adf", "xaf", "ods", "xlsx", "csv"; empty for "99"
    std::string namePart; // "ADF", "XAF", "ODS", "XLSX", "CSV": the file is suggested as "output." + namePart
};

// The choice of an output code of the main window's export buttons, from the
// table of output formats; "95" is OpenDocument when ods is on, else .xlsx.
// Nothing for another code.
std::optional<OutputChoice> outputChoice(std::string_view code, bool ods);

// The dialog filter of a choice, "auditfiles (*.xaf)".
std::string dialogFilter(const OutputChoice& choice);

} // namespace tallyrin::app
