#pragma once

// The menu items of the account, journal and RGS editors.

#include <functional>
#include <string>

namespace tallyrin::reference {

// Binds "MEMUrgsADD", "MIGRBsoortEDIT" and "MIJRNomschEDIT" to their editors,
// each shown modally on the working database. `setting` reads a setting of the
// settings database ("" when absent), for the mask dialogs' start folders.
void registerEditorMenuOpeners(std::function<std::string(const std::string& tag)> setting);

} // namespace tallyrin::reference
