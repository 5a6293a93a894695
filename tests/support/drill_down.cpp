#include "support/drill_down.h"

#include "analysis/analysis_engine.h"
#include "core/dataset.h"

#include <gtest/gtest.h>

namespace tallyrin::testing {

std::vector<std::string> drillDownRows(
    const std::string& database, std::int64_t kind, const std::string& accID, const std::string& jrnID)
{
    ADFanalyse engine;
    engine.fDatabase = database;
    engine.accID = accID;
    engine.jrnID = jrnID;
    auto result = engine.DSanalyse(kind);
    EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().message);
    std::vector<std::string> rows;
    if (!result.ok())
        return rows;
    const Dataset& table = *result->table;
    for (std::int64_t r = 1; r <= table.rowcount(); ++r) {
        std::string row;
        for (std::int64_t c = 1; c <= table.colcount(); ++c)
            row += table.GetCell(r, c) + "|";
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace tallyrin::testing
