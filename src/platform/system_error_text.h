#pragma once

#include <string>

namespace tallyrin {

// Why the system refused to create or write a file, in Dutch, from its error
// number (errno): "de map bestaat niet", "geen rechten om in die map te
// schrijven", "de schijf is vol" and the like, the system's own text after it
// in parentheses. Empty for 0.
std::string writeFailureReason(int errorNumber);

} // namespace tallyrin
