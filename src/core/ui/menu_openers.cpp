/*
 * Keeps the openers in one map, read and changed here only under the registry's mutex.
 */
#include "core/ui/menu_openers.h"

#include "core/registry_in_use.h"

namespace tallyrin {

namespace {

using Registry = MenuOpeners;

Registry& registry()
{
    return InUse<Registry>::current();
}

} // namespace

void registerMenuOpener(std::string item, MenuOpener open)
{
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    if (open)
        r.openers[std::move(item)] = std::move(open);
    else
        r.openers.erase(item);
}

MenuOpener menuOpener(std::string_view item)
{
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    const auto found = r.openers.find(item);
    // Hands out a copy, so the caller runs it after the lock is released and it may use the
    // registry itself.
    return found == r.openers.end() ? MenuOpener() : found->second;
}

} // namespace tallyrin
