#pragma once

// The report blocks of the writers that do not end the export, as rows for
// the error report. Every block starts with the failure head; a failure that
// ends an export is the job's failure block (ErrorModule::failureBlock).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin::exports {

using ReportRows = std::vector<std::string>;

// "WRITE, ADFTYPE : " + code, "Software pakket. : " + software, an empty row,
// "Foutcode / naam        : " + number + "  --->  " + message.
ReportRows failureHead(
    std::string_view outputCode, std::string_view software, std::int64_t errorNumber, std::string_view message);

// The report of an unreadable header date: the head, then
// "Regel … : In header: startDate" (or endDate) and an empty row.
ReportRows headerDateReport(std::string_view outputCode, std::string_view software, std::int64_t errorNumber,
    std::string_view message, std::string_view column);

// The report of an unreadable date of a transaction or line: the head, the
// position, the date as stored, the transaction number and journal, the kind
// of date ("trDt", "effDate") and an empty row.
struct DateFailure {
    std::string outputCode;
    std::string software;
    std::int64_t errorNumber = 0;
    std::string errorMessage;
    std::int64_t position = 0;
    std::string storedDate;
    std::string transaction;
    std::string journal;
    std::string dateKind;
};
ReportRows dateReport(const DateFailure& failure);

// A stored value that the format's schema does not allow, written as stored.
struct ValueWarning {
    std::string table;
    std::string key;
    std::string column;
    std::string value;
    std::string reason;
};
// The head, one row per warning ("Tabel / sleutel / kolom : …"), a count of
// the ones left out, an empty row and the row of 78 hyphens.
ReportRows valueWarningBlock(std::string_view outputCode, std::string_view software,
    const std::vector<ValueWarning>& warnings, std::int64_t more);

} // namespace tallyrin::exports
