#include "app/save_flow.h"

namespace tallyrin::app {

std::optional<OutputChoice> outputChoice(std::string_view code, bool ods)
{
    if (code == "10")
        return OutputChoice { "10", "auditfiles", "adf", "ADF" };
    if (code == "20" || code == "31" || code == "32" || code == "40")
        return OutputChoice { std::string(code), "auditfiles", "xaf", "XAF" };
    if (code == "95")
        return ods ? OutputChoice { "95", "ODS", "ods", "ODS" } : OutputChoice { "95", "XLSX/Excel", "xlsx", "XLSX" };
    if (code == "97")
        return OutputChoice { "97", "CSV/TEXT", "csv", "CSV" };
    if (code == "99")
        return OutputChoice { "99", "", "", "" };
    return std::nullopt;
}

std::string dialogFilter(const OutputChoice& choice)
{
    return choice.fileTypeName + " (*." + choice.extension + ")";
}

} // namespace tallyrin::app
