#include "core/ui/menu_openers.h"

#include <map>
#include <mutex>

namespace tallyrin {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, MenuOpener, std::less<>> openers;
};

Registry& registry()
{
    static Registry instance;
    return instance;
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
    return found == r.openers.end() ? MenuOpener() : found->second;
}

} // namespace tallyrin
