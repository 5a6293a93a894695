/*
 * Ties the menu key MIsmartFilter to openSmartFilter with the default services, and passes
 * openResultWindow as the callback that shows the result.
 */
#include "views/ui/smart_filter_menu.h"

#include "core/ui/menu_openers.h"
#include "views/ui/result_window.h"
#include "views/ui/smart_filter_window.h"

namespace tallyrin::views {

void registerSmartFilterMenuOpeners()
{
    registerMenuOpener("MIsmartFilter", [](QWidget* parent) {
        openSmartFilter(parent, defaultSmartFilterServices(),
            [](QWidget* owner, ResultWindowInput input) { openResultWindow(owner, std::move(input)); });
    });
}

} // namespace tallyrin::views
