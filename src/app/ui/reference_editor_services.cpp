/*
 * Connects the reference editors to this installation through three callbacks; the settings
 * connection, the database path and the mapping refresh are each fetched when called, not when the
 * struct is built.
 */
#include "app/ui/reference_editor_services.h"

#include "app/builtin_mapping.h"
#include "core/settings_store.h"
#include "core/shared_state.h"
#include "platform/folders.h"

namespace tallyrin::app {

reference::ReferenceEditorServices referenceEditorServices()
{
    reference::ReferenceEditorServices services;
    services.connectSettings = [] { return core::openSettings(); };
    services.workingDatabase = [] { return workingDatabasePath(); };
    services.refreshBuiltInMapping
        = [] { return DECLenFUNCTIES::RefreshCasewareWPMapping(folders::resourcesFolder()); };
    return services;
}

} // namespace tallyrin::app
