/*
 * Builds report blocks as vectors of text rows and returns them by value; nothing here writes to
 * the report itself. The date reports and the warning block start from failureHead and append
 * their own rows to it, so a change to the head changes them too.
 */
#include "export/export_reports.h"

#include "core/error_report.h"

namespace tallyrin::exports {

namespace rows = ErrorModule::rows;

// The head fills four rows, the third of them empty. The reserve leaves room for the callers'
// rows: headerDateReport ends at six and dateReport at nine.
ReportRows failureHead(
    std::string_view outputCode, std::string_view software, std::int64_t errorNumber, std::string_view message)
{
    ReportRows out;
    out.reserve(12);
    out.push_back(std::string(rows::kWriteType) + std::string(outputCode));
    out.push_back(std::string(rows::kSoftware) + std::string(software));
    out.emplace_back();
    out.push_back(std::string(rows::kErrorCode) + std::to_string(errorNumber) + std::string(rows::kErrorArrow)
        + std::string(message));
    return out;
}

ReportRows headerDateReport(std::string_view outputCode, std::string_view software, std::int64_t errorNumber,
    std::string_view message, std::string_view column)
{
    ReportRows out = failureHead(outputCode, software, errorNumber, message);
    out.push_back(std::string(rows::kLine) + "In header: " + std::string(column));
    out.emplace_back();
    return out;
}

ReportRows dateReport(const DateFailure& f)
{
    ReportRows out = failureHead(f.outputCode, f.software, f.errorNumber, f.errorMessage);
    out.push_back(std::string(rows::kLine) + std::to_string(f.position));
    out.push_back(std::string(rows::kWrongDate) + f.storedDate);
    out.push_back(std::string(rows::kTransactionJournal) + f.transaction + " / " + f.journal);
    out.push_back(std::string(rows::kDateKind) + f.dateKind);
    out.emplace_back();
    return out;
}

ReportRows valueWarningBlock(std::string_view outputCode, std::string_view software,
    const std::vector<ValueWarning>& warnings, std::int64_t more)
{
    // A warning has no error number, so the head shows 0 before the arrow.
    ReportRows out = failureHead(outputCode, software, 0,
        "Waarschuwing: waarden die het schema van het formaat niet toestaat, geschreven zoals ze zijn opgeslagen");
    for (const ValueWarning& w : warnings)
        out.push_back("Tabel / sleutel / kolom : " + w.table + " / " + w.key + " / " + w.column + "  --->  \"" + w.value
            + "\": " + w.reason);
    // Counts the warnings that were left out of the list; at 0 the row is omitted.
    if (more > 0)
        out.push_back("En nog " + std::to_string(more) + " waarde(n) die het schema niet toestaat.");
    out.emplace_back();
    out.push_back(std::string(rows::kDashes));
    return out;
}

} // namespace tallyrin::exports
