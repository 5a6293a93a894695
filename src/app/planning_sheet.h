#pragma once

#include "platform/result.h"

#include <filesystem>

namespace tallyrin::app {

// Writes the import sheet of the planning tool: one sheet "Mutaties" with the
// balance of every balance-sheet and profit-and-loss account of the working
// database (debit positive, credit negative), each part closed by a total
// row. The file is written beside target and renamed into place; every
// failure, the save included, is returned.
Status WriteVisionPlanner(const std::filesystem::path& workingDatabase, const std::filesystem::path& target);

} // namespace tallyrin::app
