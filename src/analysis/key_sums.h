#pragma once

// The sums of the trial balance and the relation overview made in one pass
// over the lines, with a hash table instead of SQL's sort of every line.
// Each key (account or relation number) collects the lines whose key, entity
// and year have a row in the master table; the sums follow SQL's SUM (NULL
// until a value, whole while only whole numbers come, compensated summation)
// so the texts are those of the grouped query.
//
// Result: temp.KeySums (key, companyIdent, fiscalYear, n, debet, credit,
// saldo), one row per key, with the entity and year of one of its joined
// master rows.

#include "analysis/analysis_engine.h"

#include <string>
#include <string_view>
#include <vector>

namespace tallyrin::analysis {

// `keyColumn` names the key in Transactieregels and in `masterTable` (names
// from the caller's code, never from data). The lines are those of the
// engine's filter.
Status buildKeySums(ADFanalyse& engine, sqlite::Database& db, std::string_view keyColumn, std::string_view masterTable);
// As buildKeySums over the accounts, with the signed sums of each account
// spread over the values of `spreadColumn` into temp.KeyCells (key, col, v):
// col counts the values from 1, v is what SUM(CASE WHEN spread = value THEN
// signed ELSE 0 END) gives. The values are `values`, or, when null, the
// distinct values of the filtered lines in ascending order (a NULL first, as
// the empty text). Returns the values used.
Result<std::vector<std::string>> buildAccountSpread(
    ADFanalyse& engine, sqlite::Database& db, std::string_view spreadColumn, const std::vector<std::string>* values);
// As buildKeySums, for a left join: every line counts, a NULL key under
// `nullKey`; companyIdent and fiscalYear are those of one line of the key
// (NULL when that line has none).
Status buildKeySumsOfAllLines(
    ADFanalyse& engine, sqlite::Database& db, std::string_view keyColumn, std::string_view nullKey);

} // namespace tallyrin::analysis
