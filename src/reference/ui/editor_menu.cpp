/*
 * Ties three menu tags to functions that each build a fresh editor window with the default
 * services and run it modally.
 */
#include "reference/ui/editor_menu.h"

#include "core/ui/menu_openers.h"
#include "reference/ui/account_kind_window.h"
#include "reference/ui/journal_window.h"
#include "reference/ui/rgs_editor_window.h"

namespace tallyrin::reference {

namespace {

template <typename Window> MenuOpener opener(std::function<std::string(const std::string&)> setting)
{
    // The lambda keeps its own copy of the setting reader, because it runs long after registration
    // has returned. The services are made anew per opening.
    return [setting = std::move(setting)](QWidget* parent) {
        Window window(defaultEditorServices(setting), parent);
        window.exec();
    };
}

} // namespace

void registerEditorMenuOpeners(std::function<std::string(const std::string& tag)> setting)
{
    registerMenuOpener("MEMUrgsADD", opener<WindowRGSadd>(setting));
    registerMenuOpener("MIGRBsoortEDIT", opener<WindowACCTP>(setting));
    registerMenuOpener("MIJRNomschEDIT", opener<WindowJOURNAL>(setting));
}

} // namespace tallyrin::reference
