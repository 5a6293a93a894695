#pragma once

#include "reference/ui/reference_menu_openers.h"

namespace tallyrin::app {

// The settings database, the working database and the built-in mapping of
// this installation, for the reference editors' menu items.
reference::ReferenceEditorServices referenceEditorServices();

} // namespace tallyrin::app
