#pragma once

#include <string_view>

namespace tallyrin::app {

// The environment variable that names the file of start-up marks.
inline constexpr const char* kStartupMarkVariable = "TALLYRIN_STARTUP_MARK";

// Appends `step` as a line to the file that TALLYRIN_STARTUP_MARK names, so that
// a measurement from outside sees when start-up reaches it. Without the
// variable nothing happens; a file that cannot be written is passed over.
void markStartupStep(std::string_view step);

} // namespace tallyrin::app
