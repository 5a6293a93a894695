#pragma once

// The result window's derived tables and column enrichment, bound to the
// window: each reads the window's table, and opens the new table over it or
// gives it back.

namespace tallyrin::views {

struct ResultTargets;

// Fills the derived-table and enrichment members of `targets`.
void registerDerivedTableTargets(ResultTargets& targets);
// The same for the program's table, at start-up.
void registerDerivedTableTargets();

} // namespace tallyrin::views
