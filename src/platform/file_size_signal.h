#pragma once

namespace tallyrin::filesize {

// Ignores SIGXFSZ for the process and what it starts. A write past the
// file-size limit (ulimit -f) then fails with EFBIG, which every writer
// reports as a file grown too large, instead of the system ending the process
// without a word.
void ignoreLimitSignal();

} // namespace tallyrin::filesize
