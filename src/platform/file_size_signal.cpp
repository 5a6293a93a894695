/*
 * Sets SIGXFSZ to be ignored process-wide, with an empty mask and no flags.
 */
#include "platform/file_size_signal.h"

#include <csignal>

namespace tallyrin::filesize {

void ignoreLimitSignal()
{
    struct sigaction ignore { };
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

} // namespace tallyrin::filesize
