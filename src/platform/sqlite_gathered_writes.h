#pragma once

// A file layer beneath SQLite for a connection that writes many pages in a row
// (an import building a new database). Page writes that follow one another in
// the file are gathered and reach it as one write, which costs the system far
// less than a write per page. Measured against the plain file layer: -3.7 %
// wall, -4.3 % CPU for a whole import of 1 M lines of XAF 3.2 on two cores.

namespace tallyrin::sqlite {

// Bytes gathered at most before they go to the file (the plain file layer
// writes less than 128 KiB at a time).
inline constexpr unsigned kGatheredWriteSize = 1u << 16;

// The name of the layer over the plain file layer, registered on first use;
// null when it cannot be registered.
const char* gatheredWritesLayer();

} // namespace tallyrin::sqlite
