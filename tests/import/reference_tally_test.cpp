// The tally tells when the integrity checks may have something to repair: only
// then does the import run them.

#include "import/reference_tally.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

using namespace tallyrin::import;

namespace {

// One row as plain data. Only the columns listed are set on the record, so a case can leave one
// out.
struct Row {
    Table table;
    std::vector<std::pair<Col, std::string>> columns;
};

// Feeds the rows in order to a fresh tally and asks once, after the last, because a master row may
// come later than the line that names it.
bool mayHaveDangling(const std::vector<Row>& rows)
{
    ReferenceTally tally;
    for (const Row& row : rows) {
        Record record(row.table);
        for (const auto& [column, value] : row.columns)
            record.set(column, value);
        tally.row(record);
    }
    return tally.mayHaveDanglingReferences();
}

// The defaults match the company and year that line() adds; a case overrides one of them to make
// the keys differ. The id stays the first column, which the erase in the last test relies on.
Row account(const std::string& id, const std::string& company = "C1", const std::string& year = "2023")
{
    return { Table::Grootboek, { { Col::accID, id }, { Col::companyIdent, company }, { Col::fiscalYear, year } } };
}

Row journal(const std::string& id)
{
    return { Table::Dagboek, { { Col::jrnID, id }, { Col::companyIdent, "C1" }, { Col::fiscalYear, "2023" } } };
}
Row relation(const std::string& id)
{
    return { Table::Relaties, { { Col::custSupID, id }, { Col::companyIdent, "C1" }, { Col::fiscalYear, "2023" } } };
}

// Adds the fixed company and year to the caller's columns. The case without a company therefore
// builds its Row by hand.
Row line(std::vector<std::pair<Col, std::string>> columns, Table table = Table::Transactieregels)
{
    columns.emplace_back(Col::companyIdent, "C1");
    columns.emplace_back(Col::fiscalYear, "2023");
    return { table, std::move(columns) };
}

TEST(ReferenceTally, SaysWhenALineMayNameAMissingMasterRow)
{
    struct Case {
        const char* what;
        std::vector<Row> rows;
        bool dangling;
    };
    // An id counts as found only together with its company and year: account 0100 of 2022 does not
    // serve a line of 2023. The subledger case with D9 supplies journal M1, so the relation alone
    // can cause the result.
    const std::vector<Case> cases = {
        { "nothing written", {}, false },
        { "every id has its master row",
            { account("0100"), journal("M1"), relation("D1"),
                line({ { Col::accID, "0100" }, { Col::jrnID, "M1" }, { Col::custSupID, "D1" } }) },
            false },
        { "the master row may come after the line", { line({ { Col::accID, "0100" } }), account("0100") }, false },
        { "a missing account", { account("0100"), line({ { Col::accID, "0200" } }) }, true },
        { "an account of another year", { account("0100", "C1", "2022"), line({ { Col::accID, "0100" } }) }, true },
        { "an account of another company", { account("0100", "C2"), line({ { Col::accID, "0100" } }) }, true },
        { "empty account and relation ids are left alone", { line({ { Col::accID, "" }, { Col::custSupID, "" } }) },
            false },
        { "an empty journal id needs its journal", { line({ { Col::jrnID, "" } }) }, true },
        { "an empty journal id with its journal", { journal(""), line({ { Col::jrnID, "" } }) }, false },
        { "a missing relation of a subledger line",
            { line({ { Col::custSupID, "D9" }, { Col::jrnID, "M1" } }, Table::Subadmregel), journal("M1") }, true },
        { "a subledger line's account is not checked", { line({ { Col::accID, "X" } }, Table::Subadmregel) }, false },
        { "a line without company cannot be told",
            { { Table::Transactieregels, { { Col::accID, "0100" }, { Col::fiscalYear, "2023" } } }, account("0100") },
            true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(mayHaveDangling(c.rows), c.dangling);
    }
}

// Thousands of identifiers, named in an order other than their rows', with ids
// that are prefixes of others and an empty one: one missing is found wherever it is.
TEST(ReferenceTally, FindsTheOneMissingAmongManyIdentifiers)
{
    constexpr int kCount = 3000;
    std::vector<Row> masters;
    std::vector<Row> lines;
    for (int i = 0; i < kCount; ++i) {
        masters.push_back(account(std::to_string(i)));
        masters.push_back(relation("R" + std::to_string(i)));
        // 7919 and 3000 share no factor, so each id is named exactly once, in scattered order: i =
        // 1 names 1919, i = 2 names 838. The largest product, about 23.7 million, fits an int.
        const int named = (i * 7919) % kCount;
        lines.push_back(line({ { Col::accID, std::to_string(named) }, { Col::custSupID, "R" + std::to_string(named) },
            { Col::jrnID, "" } }));
    }
    // This single journal answers the empty jrnID of all the lines.
    masters.push_back(journal(""));
    // Lines go first, so each reference is met before its master row.
    std::vector<Row> all = lines;
    all.insert(all.end(), masters.begin(), masters.end());
    // The complete set must come out clean, or the hits below would prove nothing.
    EXPECT_FALSE(mayHaveDangling(all));
    for (const int missing : { 0, 1, 1234, kCount - 1 }) {
        SCOPED_TRACE(missing);
        std::vector<Row> without = all;
        // Removes just the ledger row; relation rows stay, so one account is all that is missing.
        std::erase_if(without, [&](const Row& row) {
            return row.table == Table::Grootboek && row.columns.front().second == std::to_string(missing);
        });
        EXPECT_TRUE(mayHaveDangling(without));
    }
}

} // namespace
