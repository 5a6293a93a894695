#pragma once

#include <string>

namespace tallyrin {

// Why the system refused to create or write a file, in Dutch, from its error
// number (errno): "de map bestaat niet", "geen rechten om in die map te
// schrijven", "de schijf is vol" and the like, the system's own text after it
// in parentheses. Empty for 0.
std::string writeFailureReason(int errorNumber);

// Whether a write failed for want of room: a full disk, a used-up quota or a
// file grown past what the system allows.
bool isOutOfRoom(int errorNumber);

} // namespace tallyrin
