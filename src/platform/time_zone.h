#pragma once

namespace tallyrin::timezone {

// Fixes the process's time zone before any thread starts. With TZ unset,
// glibc reloads the zone and replaces its saved name on every localtime()
// and tzset(), under a lock of its own that ThreadSanitizer cannot see; a
// worker's localtime (the .xlsx writer's) beside the window thread's (Qt's)
// then reads as a race. TZ set to what unset means, ":/etc/localtime", makes
// every later call find the same name and change nothing. A TZ the user set
// stays. The zone is read once: a change of /etc/localtime while the program
// runs is not followed.
void settle();

} // namespace tallyrin::timezone
