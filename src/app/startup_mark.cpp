/*
 * Appends one line per call and closes the file again, so no state is kept between marks.
 */
#include "app/startup_mark.h"

#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace tallyrin::app {

void markStartupStep(std::string_view step)
{
    const char* file = std::getenv(kStartupMarkVariable);
    if (!file || !*file)
        return;
    const int fd = ::open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // One write carries text and newline together.
    const std::string line = std::string(step) + "\n";
    (void)!::write(fd, line.data(), line.size());
    ::close(fd);
}

} // namespace tallyrin::app
