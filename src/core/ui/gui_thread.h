#pragma once

// Windows are touched from the GUI thread alone. The entry points that a
// worker's queued call reaches check it: a call from any other thread stops
// the program with the entry point's name, rather than touch a widget there.

namespace tallyrin {

void requireGuiThread(const char* entryPoint);

} // namespace tallyrin
