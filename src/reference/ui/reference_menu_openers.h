#pragma once

// The menu items of the mapping editor and the external trial balance editor.

#include "platform/result.h"
#include "platform/sqlite.h"
#include "reference/ui/trial_balance_window.h"

#include <QWidget>

#include <filesystem>
#include <functional>

namespace tallyrin::reference {

// What the editors need of the layers above them.
struct ReferenceEditorServices {
    // A fresh connection to the settings database.
    std::function<Result<sqlite::Database>()> connectSettings;
    // "data.sqlite" of the data folder.
    std::function<std::filesystem::path()> workingDatabase;
    // Replaces the built-in mapping group by the resource's scheme.
    std::function<Status()> refreshBuiltInMapping;
    // Reads a trial balance file for "Importeer KOBA"; empty while the manual
    // import is not there (the button then says so).
    std::function<void(QWidget* parent, const TrialBalanceImport& request)> importTrialBalance;
};

// Binds "MImappingEDIT" and "MIkobaExternEDITOR" to their windows.
void registerReferenceMenuOpeners(ReferenceEditorServices services);

} // namespace tallyrin::reference
