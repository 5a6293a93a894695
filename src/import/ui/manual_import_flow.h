#pragma once

// The manual import driver on the GUI thread.
//
// ImportLOOP: the wizard; then a new financial working database built beside
// the current one with the company data; the chosen chart of accounts,
// relations and mutation files each read on the job runner and mapped in the
// column-mapping window; the import facts; and the new database swapped in.
// A failure (or a cancelled job) leaves the current working database as it was.
//
// importTrialBalanceFile: a trial balance file read and mapped into
// Kolommenbalans of the working database for the scope given.

#include "import/ui/manual_import_module.h"

#include <functional>

class QWidget;

namespace tallyrin::import {

// True when a new working database was swapped in: the caller refreshes the
// main window from it.
bool ImportLOOP(QWidget* parent, const ManualImportServices& services = {});

// Reads the files of ModuleManualImport::fManualFiles (kind sIMPtype) and shows
// the mapping window over them; false when the import is to stop (a reader or
// writer failed, or a job was cancelled).
bool ImportLoopHulp(QWidget* parent, const MappingTarget& target, const ManualImportServices& services);

// The trial balance of `scope` replaced by the rows of `file` that the user
// maps; false when reading or writing failed.
bool importTrialBalanceFile(QWidget* parent, const std::filesystem::path& file, const TrialBalanceScope& scope,
    const ManualImportServices& services = {});

// Runs `action`, which may replace the working database, and refreshes the
// window that asked for it.
using DatabaseChange = std::function<void(QWidget* parent, const std::function<void()>& action)>;

// Binds the menu item "MImanualImport" to ImportLOOP, run inside `change`
// (the action alone when it is empty).
void registerManualImportMenuOpeners(DatabaseChange change);

} // namespace tallyrin::import
