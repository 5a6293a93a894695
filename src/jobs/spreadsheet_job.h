#pragma once

// JobCode::SpreadsheetExport of the job runner: the current result table written to the chosen
// file, as an OpenDocument spreadsheet or as .xlsx workbooks cut into parts.

namespace tallyrin::jobs {

// Registers the work of JobCode::SpreadsheetExport; `decimalSeparator` is the user's, for the
// shown text of amounts in OpenDocument.
void registerSpreadsheetJob(char decimalSeparator);

} // namespace tallyrin::jobs
