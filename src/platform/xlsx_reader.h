#pragma once

// The two workbook formats behind sheet_reader.h.

#include "platform/sheet_reader.h"

namespace tallyrin::sheet {

Result<std::unique_ptr<FirstSheet>> openXlsxFirstSheet(const std::filesystem::path& file);
Result<std::unique_ptr<FirstSheet>> openXlsFirstSheet(const std::filesystem::path& file);

} // namespace tallyrin::sheet
