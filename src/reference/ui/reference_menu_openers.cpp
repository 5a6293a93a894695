/*
 * Registers two menu openers that build their editor window when the menu item is chosen, run it
 * until it is closed and then destroy it. Both start from the editor's default services and fill
 * in the connections and callbacks handed over here.
 */
#include "reference/ui/reference_menu_openers.h"

#include "core/dataset_cache.h"
#include "core/ui/menu_openers.h"
#include "reference/ui/mapping_editor_window.h"

namespace tallyrin::reference {

void registerReferenceMenuOpeners(ReferenceEditorServices services)
{
    // Captures services by value, because the opener runs after this function has returned and its
    // parameter is gone.
    registerMenuOpener("MImappingEDIT", [services](QWidget* parent) {
        auto editor = defaultMappingEditorServices();
        editor.connect = services.connectSettings;
        editor.refreshBuiltInGroup = services.refreshBuiltInMapping;
        editor.dropResultCache = [] { return DatasetCACHE::DatasetCacheDelete(); };
        WindowSETUPeigenMapping dialog(std::move(editor), parent);
        dialog.exec();
    });
    registerMenuOpener("MIkobaExternEDITOR", [services](QWidget* parent) {
        auto editor = defaultTrialBalanceWindowServices();
        editor.workingDatabase = services.workingDatabase;
        editor.connectSettings = services.connectSettings;
        editor.importTrialBalance = services.importTrialBalance;
        editor.dropResultCache = [] { return DatasetCACHE::DatasetCacheDelete(); };
        WindowKOBAeditor dialog(std::move(editor), parent);
        dialog.exec();
    });
}

} // namespace tallyrin::reference
