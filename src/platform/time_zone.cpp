/*
 * Gives an unset TZ an explicit value before tzset() loads it.
 */
#include "platform/time_zone.h"

#include <cstdlib>
#include <ctime>

namespace tallyrin::timezone {

void settle()
{
    if (std::getenv("TZ") == nullptr)
        ::setenv("TZ", ":/etc/localtime", 0);
    ::tzset();
}

} // namespace tallyrin::timezone
