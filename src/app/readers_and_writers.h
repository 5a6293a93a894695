#pragma once

// The readers and writers that imports and exports run through ROZazude.

namespace tallyrin::app {

// Registers the reader of every input type code and the writer of every
// output code, as the program does at start-up.
void registerReadersAndWriters();

} // namespace tallyrin::app
