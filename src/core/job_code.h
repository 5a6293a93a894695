#pragma once

// The jobs of the job runner. The numbers are the job codes callers set and
// messages show; they do not change.

#include <cstdint>

namespace tallyrin {

enum class JobCode : std::int64_t {
    FilterQuery = 1, // the Smart Filter's selection or pivot
    SpreadsheetExport = 2, // a result table to a spreadsheet file
    ReportRun = 43, // the report automation
    RelationCodeFillIn = 50,
    VatCodeFillIn = 51,
    PeriodRenumbering = 52,
    RiskClassification = 60,
    PayrollStatement = 70, // payroll details per employee and period
    ManualWorkbookRead = 80, // manual import: the rows of workbooks
    ManualCsvRead = 81, // manual import: the rows of CSV files
    ManualWrite = 82, // manual import: the mapped rows as transaction lines
    SearchTermCounts = 90,
    SearchTermLines = 91,
    RelationColumn = 92, // a relation attribute added to a result table
};

constexpr std::int64_t jobNumber(JobCode code)
{
    return static_cast<std::int64_t>(code);
}

} // namespace tallyrin
