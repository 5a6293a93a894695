/*
 * Tests adding a column of relation data to a result table whose row tags are rowids of
 * transaction lines. For each tag the code looks up the line's relation, by the line's own code or
 * by the single relation of its transaction, and puts the wanted field in a new column. The tests
 * build a small financial database and a Dataset, run ADDrelatiesGEN with a JobContext, and
 * compare cells, headings, tags and progress. They also check where the column lands, when the
 * input table is returned as it is, and that a stopped run leaves the data alone.
 */
#include "database/relation_column.h"

#include "core/job_context.h"
#include "core/string_helpers.h"
#include "maintenance_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <thread>

// This file's names, apart from those of the files built with it.
namespace relation_column_test {

using namespace tallyrin;
using namespace tallyrin::database;
using namespace tallyrin::testing;

namespace {

// Relations are found by code, company and year together: K1 is "Klant een" in 2023 and "Andere
// jaar" in 2024. The relation with the empty code is there on purpose, since lines that end up
// without a code of their own or a single one from their transaction match it.
const std::vector<std::string> kFixture {
    "INSERT INTO Relaties (custSupID, custSupName, opBalDesc, companyIdent, fiscalYear) VALUES "
    "('K1', 'Klant een', 12.5, 'A', '2023'), ('K2', 'Klant twee', NULL, 'A', '2023'), "
    "('K1', 'Andere jaar', NULL, 'A', '2024'), ('', 'Lege code', NULL, 'A', '2023')",
    // rowid 1: own code; 2: no code, transaction has K1 once; 3: no code, transaction with K1 and K2;
    // 4: code without a relation; 5: no code, only line; 6: NULL code in 2024 transaction with K1.
    "INSERT INTO Transactieregels (rowid, jrnID, Trnr, companyIdent, fiscalYear, custSupID) VALUES "
    "(1, 'M', '1', 'A', '2023', 'K1'), (2, 'M', '1', 'A', '2023', ''), (3, 'M', '2', 'A', '2023', NULL), "
    "(10, 'M', '2', 'A', '2023', 'K1'), (11, 'M', '2', 'A', '2023', 'K2'), (4, 'M', '3', 'A', '2023', 'K9'), "
    "(5, 'M', '4', 'A', '2023', NULL), (6, 'M', '5', 'A', '2024', NULL), (12, 'M', '5', 'A', '2024', 'K1')",
};

// Each cell names its place, such as r2c4, so a shifted column shows at once. Column 2 is an
// amount, so that not all types are alike. The flag is set apart from the tags, as a table can
// carry tags while bRowtag is false.
std::shared_ptr<const Dataset> table(const std::vector<std::string>& tags, bool flag = true, std::int64_t columns = 5)
{
    auto t = std::make_shared<Dataset>();
    for (std::int64_t c = 1; c <= columns; ++c)
        t->AddHead("c" + std::to_string(c), c == 2 ? Dataset::Amount : Dataset::Text);
    for (std::size_t r = 0; r < tags.size(); ++r) {
        for (std::int64_t c = 1; c <= columns; ++c)
            t->appendCell("r" + std::to_string(r + 1) + "c" + std::to_string(c));
        t->appendRowTag(tags[r]);
    }
    t->bRowtag = flag;
    return t;
}

// Rows and columns count from 1.
std::vector<std::string> column(const Dataset& t, std::int64_t c)
{
    std::vector<std::string> out;
    for (std::int64_t r = 1; r <= t.rowcount(); ++r)
        out.push_back(t.GetCell(r, c));
    return out;
}

TEST(RelationColumn, ValuesThroughOwnOrSingleTransactionRelation)
{
    TempDir dir;
    const auto file = dir.path() / "data.sqlite";
    makeFinancial(file, kFixture);
    const std::string before = rows(file, "SELECT count(*) FROM Transactieregels").front();
    struct Case {
        std::string field;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases {
        { " custsupname ",
            { "Klant een", "Klant een", "Lege code", "", "Lege code", "Andere jaar", "", "Klant een", "" } },
        { "opBalDesc", { "12.5", "12.5", "", "", "", "", "", "12.5", "" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        JobContext job;
        RelationColumnRequest request { file, table({ "1", " 2 ", "3", "4", "5", "6", "999", "1", "" }), 3, c.field,
            "" };
        auto out = ADDrelatiesGEN(request, job);
        ASSERT_TRUE(out.ok()) << out.error().message;
        const Dataset& t = **out;
        // Position 3 means after the third column: the new one is number 4 and the old fourth
        // moves to 5 with its cells. The heading is the trimmed field as typed, and the type is
        // text even for the numeric opBalDesc.
        EXPECT_EQ(t.colcount(), 6);
        EXPECT_EQ(t.GetHead(4), std::string(trimmed(c.field)));
        EXPECT_EQ(t.GetType(4), Dataset::Text);
        EXPECT_EQ(t.GetHead(5), "c4");
        EXPECT_EQ(column(t, 4), c.expected);
        EXPECT_EQ(t.GetCell(2, 5), "r2c4");
        EXPECT_EQ(std::string(t.sRowtag(2)), "2");
        EXPECT_TRUE(t.bRowtag);
    }
    EXPECT_EQ(rows(file, "SELECT count(*) FROM Transactieregels").front(), before);
    // The run adds two indexes to the working database and leaves them there; the line count above
    // shows that it adds no data.
    EXPECT_EQ(rows(file, "SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%' ORDER BY name"),
        (std::vector<std::string> { "idx_rel_key", "idx_tr_txkey_cust" }));
}

TEST(RelationColumn, PositionsHeadingAndNothingToDo)
{
    TempDir dir;
    const auto file = dir.path() / "data.sqlite";
    makeFinancial(file, kFixture);
    // The table has five columns. Zero puts the new one in front, and a negative position or one
    // past the end puts it last.
    const std::vector<std::pair<std::int64_t, std::int64_t>> positions { { -1, 6 }, { 0, 1 }, { 3, 4 }, { 5, 6 },
        { 99, 6 } };
    for (const auto& [position, landsAt] : positions) {
        SCOPED_TRACE(position);
        JobContext job;
        auto out = ADDrelatiesGEN({ file, table({ "1" }, false), position, "custSupID", "Relatie " }, job);
        ASSERT_TRUE(out.ok());
        // A given heading is used as it is, with its trailing space. The tags still serve for the
        // lookup when bRowtag is false, but the result then carries none.
        EXPECT_EQ((*out)->GetHead(landsAt), "Relatie ");
        EXPECT_EQ((*out)->GetCell(1, landsAt), "K1");
        EXPECT_EQ((*out)->rowtagCount(), 0);
        EXPECT_FALSE((*out)->bRowtag);
    }
    // Nothing to do gives the very same table back.
    JobContext job;
    // The checks compare pointers, so an equal copy would not pass.
    const auto same = table({ "1" });
    for (const std::string& field : { std::string("accID"), std::string("   ") }) {
        auto out = ADDrelatiesGEN({ file, same, 1, field, "" }, job);
        ASSERT_TRUE(out.ok());
        EXPECT_EQ(out->get(), same.get());
    }
    const auto untagged = table({ "", " " });
    auto out = ADDrelatiesGEN({ file, untagged, 1, "custSupID", "" }, job);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out->get(), untagged.get());
    // Rows without a tag of their own get the empty text.
    auto shortTags = std::make_shared<Dataset>(*table({ "1", "1" }));
    shortTags->appendRow({ "x", "x", "x", "x", "x" });
    out = ADDrelatiesGEN({ file, shortTags, 5, "custSupID", "" }, job);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(column(**out, 6), (std::vector<std::string> { "K1", "K1", "" }));
    // A missing database is an error, not a silent copy.
    EXPECT_FALSE(ADDrelatiesGEN({ dir.path() / "missing.sqlite", same, 1, "custSupID", "" }, job).ok());
    // The number before the bar is raised by one, so 2 becomes position 3.
    EXPECT_EQ(relationColumnRequest("2|custSupTp").position, 3);
    EXPECT_EQ(relationColumnRequest("2|custSupTp").field, "custSupTp");
}

TEST(RelationColumn, TwelveThousandTagsInThreeBatches)
{
    TempDir dir;
    const auto file = dir.path() / "data.sqlite";
    makeFinancial(file,
        { "INSERT INTO Relaties (custSupID, custSupName, companyIdent, fiscalYear) VALUES "
          "('K1', 'Klant een', 'A', '2023')",
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12000) "
            "INSERT INTO Transactieregels (rowid, jrnID, Trnr, companyIdent, fiscalYear, custSupID) "
            "SELECT i * 3, 'M', i / 2, 'A', '2023', CASE WHEN i % 2 = 0 THEN 'K1' END FROM n" });
    std::vector<std::string> tags;
    for (int i = 1; i <= 12000; ++i)
        tags.push_back(std::to_string(i * 3));
    JobContext job;
    auto out = ADDrelatiesGEN({ file, table(tags, true, 2), 2, "custSupName", "" }, job);
    ASSERT_TRUE(out.ok());
    const auto values = column(**out, 3);
    EXPECT_EQ(std::count(values.begin(), values.end(), "Klant een"), 12000 - 1); // line 1 is alone in transaction 0
    EXPECT_EQ(values.front(), "");
    EXPECT_EQ(job.total.load(), 12000);
    // The progress count ends one below the total.
    EXPECT_EQ(job.current.load(), 11999);
    EXPECT_EQ(job.status.get(), std::string(kRelationBuildPhase) + "custSupName");

    // Stopped anywhere, the database keeps its data (only the indexes may stay).
    run(file, { "DROP INDEX idx_rel_key", "DROP INDEX idx_tr_txkey_cust" });
    const std::string before = rows(file, "SELECT count(*), sum(rowid) FROM Transactieregels").front();
    auto fault = ConnectionFault::afterSteps(20000);
    JobContext stopped;
    EXPECT_FALSE(ADDrelatiesGEN({ file, table(tags, true, 2), 2, "custSupName", "" }, stopped).ok());
    EXPECT_EQ(rows(file, "SELECT count(*), sum(rowid) FROM Transactieregels").front(), before);
    JobContext cancelled;
    cancelled.requestCancel();
    // The fault must be lifted first, or the last run could fail on it and not on the cancel
    // request.
    fault.reset();
    auto c = ADDrelatiesGEN({ file, table(tags, true, 2), 2, "custSupName", "" }, cancelled);
    ASSERT_FALSE(c.ok());
    EXPECT_EQ(c.error().kind, ErrorKind::Cancelled);
}

} // namespace

} // namespace relation_column_test
