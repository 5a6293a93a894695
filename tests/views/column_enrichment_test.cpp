/*
 * Checks the functions that give back a copy of a shown table with a column added or removed,
 * mostly against small SQLite files seeded for the test. table() builds the shown table, its row
 * tags name row ids in the database, and column() and tagsOf() read the result back for
 * comparison. The enrichment functions open the database through an opener passed to them; the
 * traced one logs the SQL that runs, so tests can also count statements and keys. A result has
 * three forms: an error, success holding nothing (the shown table stays as it is), or success
 * holding a new Dataset.
 */
#include "views/column_enrichment.h"

#include "core/dataset.h"
#include "database/working_schema.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>

namespace tallyrin::views {
namespace {

using Strings = std::vector<std::string>;
using sqlite::Value;

// A heading spelled exactly "Saldo" gets type 2 and the others get type 1, which the type checks
// below count on. The number of tags need not equal the number of rows, and without tags the row
// tag flag stays off.
Dataset table(const Strings& heads, const std::vector<Strings>& rows, const Strings& tags = {})
{
    Dataset t;
    for (const std::string& h : heads)
        t.AddHead(h, h == "Saldo" ? 2 : 1);
    for (const Strings& row : rows)
        t.appendRow(std::span<const std::string>(row));
    for (const std::string& tag : tags)
        t.appendRowTag(tag);
    t.bRowtag = !tags.empty();
    return t;
}

// Both c and the rows count from 1, so the loop includes rowcount() itself.
Strings column(const Dataset& t, std::int64_t c)
{
    Strings cells;
    for (std::int64_t r = 1; r <= t.rowcount(); ++r)
        cells.push_back(t.GetCell(r, c));
    return cells;
}

// Runs to rowtagCount(), not rowcount(), so a result with too few or too many tags differs in
// length from the expected list.
Strings tagsOf(const Dataset& t)
{
    Strings out;
    for (std::int64_t r = 1; r <= t.rowtagCount(); ++r)
        out.emplace_back(t.sRowtag(r));
    return out;
}

// A working database with two administrations: entity A has its journal,
// accounts and mapping, entity B lacks them.
class Enrichment : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tables have to exist before the first record goes in, since insert() only adds
        // records.
        ASSERT_TRUE(database::createWorkingDatabase(m_file, database::financialTables()).ok());
        auto db = tallyrin::testing::openWritable(m_file.string());
        ASSERT_TRUE(db.ok());
        m_db = std::move(*db);
        ASSERT_TRUE(m_db.exec("PRAGMA synchronous = OFF").ok()); // a fixture needs no fsync
        // Row ids 1..4.
        line({ { "jrnID", "MEM" }, { "accID", "1000" }, { "costID", "K1" }, { "amnt", 12.5 }, { "companyIdent", "A" },
            { "fiscalYear", "2023" } });
        // Same journal and account codes as row 1, but in entity B, which has no journal record. A
        // join on the code alone would wrongly give "Memoriaal" here. The null costID must come
        // out as an empty text.
        line({ { "jrnID", "MEM" }, { "accID", "1000" }, { "costID", nullptr }, { "amnt", 3.0 }, { "companyIdent", "B" },
            { "fiscalYear", "2023" } });
        // This journal has a record whose description is null, and account 2000 has no record at
        // all. Both must end as an empty cell.
        line({ { "jrnID", "BNK" }, { "accID", "2000" }, { "costID", "K3" }, { "amnt", 1.0 }, { "companyIdent", "A" },
            { "fiscalYear", "2023" } });
        // Repeats the codes of row 1 in another year. Only Dagboek has a 2024 record, so this row
        // gets a journal name but no account name and no mapping.
        line({ { "jrnID", "MEM" }, { "accID", "1000" }, { "costID", "K4" }, { "amnt", 2.0 }, { "companyIdent", "A" },
            { "fiscalYear", "2024" } });
        insert("Dagboek",
            { { "jrnID", "MEM" }, { "desc", "Memoriaal" }, { "companyIdent", "A" }, { "fiscalYear", "2023" } });
        insert(
            "Dagboek", { { "jrnID", "BNK" }, { "desc", nullptr }, { "companyIdent", "A" }, { "fiscalYear", "2023" } });
        // Differs from the first MEM record only in year and description, so the year has to take
        // part in the join.
        insert("Dagboek",
            { { "jrnID", "MEM" }, { "desc", "Memo 2024" }, { "companyIdent", "A" }, { "fiscalYear", "2024" } });
        insert("Grootboek",
            { { "accID", "1000" }, { "accDesc", "Kas" }, { "companyIdent", "A" }, { "fiscalYear", "2023" } });
        insert("Grootboek",
            { { "accID", "1000" }, { "accDesc", "Kas B" }, { "companyIdent", "B" }, { "fiscalYear", "2023" } });
        insert("Kolommenbalans",
            { { "accID", "1000" }, { "CUSTOMmap1", "M-KAS" }, { "companyIdent", "A" }, { "fiscalYear", "2023" } });
    }

    void line(const std::vector<std::pair<std::string, Value>>& record) { insert("Transactieregels", record); }
    // A failed ASSERT returns from this function only. The calling SetUp or test is marked as
    // failed but runs on to its next line.
    void insert(const std::string& name, const std::vector<std::pair<std::string, Value>>& record)
    {
        ASSERT_TRUE(m_db.insertRecord(name, record).ok());
    }

    // Opens the database read-only and records every statement it runs.
    DatabaseOpener tracedOpener()
    {
        // The lambda holds the fixture's address, so an opener must not outlive the test. Calls
        // open a new connection, while the log in m_statements keeps growing until a test clears
        // it.
        return [this]() -> Result<sqlite::Database> {
            auto db = sqlite::Database::openReadOnly(m_file.string());
            // The trace needs a live handle. A failed open skips it and goes back to the caller as
            // the error it is.
            if (db.ok())
                sqlite3_trace_v2(
                    db->handle(), SQLITE_TRACE_STMT,
                    [](unsigned, void* context, void* statement, void*) {
                        // The text belongs to the statement, so it is copied before the statement
                        // goes away. sqlite3_sql leaves the ? marks unexpanded, which is what lets
                        // the tests count the bound keys.
                        static_cast<Strings*>(context)->emplace_back(
                            sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
                        return 0;
                    },
                    &m_statements);
            return db;
        };
    }

    // Members are set up in this order and destroyed in reverse: m_file reads m_dir, and m_db is
    // gone before the directory object is.
    testing::TempDir m_dir;
    std::filesystem::path m_file = m_dir.path() / "data.sqlite";
    sqlite::Database m_db;
    Strings m_statements;
};

TEST_F(Enrichment, NameColumnsJoinOnTheFullKeyAndLookUpByTagText)
{
    // The tags cover a blank-padded repeat (" 1 "), a number with leading zeros, an empty tag, and
    // ids 7 and 99 that no row has. Rows 3 and 4 come last.
    const Dataset shown = table({ "Omschrijving", "Saldo" },
        { { "a", "1" }, { "b", "2" }, { "c", "3" }, { "d", "4" }, { "e", "5" }, { "f", "6" }, { "g", "7" },
            { "h", "8" } },
        { "1", "2", " 1 ", "007", "", "99", "3", "4" });
    struct Case {
        // The three functions share one signature, so a member pointer in the case lets one loop
        // run them all.
        Enriched (*member)(const Dataset&, std::int64_t, const DatabaseOpener&);
        const char* heading;
        Strings values;
    };
    // Values stand in tag order. The seventh belongs to row id 3, with its null or absent names,
    // and the eighth to row id 4, where only the journal has a 2024 name.
    const Case cases[] = {
        { ADDdagboeknaam, "JrnDesc", { "Memoriaal", "", "Memoriaal", "", "", "", "", "Memo 2024" } },
        { ADDgrootboeknaam, "AccDesc", { "Kas", "Kas B", "Kas", "", "", "", "", "" } },
        { ADDcustomMapping, "Mapping", { "M-KAS", "", "M-KAS", "", "", "", "", "" } },
    };
    for (const Case& c : cases) {
        auto copy = c.member(shown, 1, tracedOpener());
        ASSERT_TRUE(copy.ok()) << copy.error().message;
        ASSERT_TRUE(*copy);
        const Dataset& t = **copy;
        EXPECT_EQ(t.sHead(), (Strings { "Omschrijving", c.heading, "Saldo" }));
        EXPECT_EQ(t.stype(), (std::vector<std::int64_t> { 1, 1, 2 }));
        EXPECT_EQ(column(t, 2), c.values) << c.heading;
        // The column that stood second moves to third place with its cells unchanged.
        EXPECT_EQ(column(t, 3), column(shown, 2));
        // Tags come back trimmed, so " 1 " is now "1", but they stay text: "007" keeps its zeros.
        EXPECT_EQ(tagsOf(t), (Strings { "1", "2", "1", "007", "", "99", "3", "4" }));
        EXPECT_TRUE(t.bRowtag);
    }
    // Each distinct tag is sent once, as a number, in one statement.
    ASSERT_EQ(m_statements.size(), 3u);
    // Eight tags give six marks: " 1 " repeats 1 once trimmed and the empty tag is left out, which
    // leaves 1, 2, 007, 99, 3 and 4.
    EXPECT_EQ(std::count(m_statements[0].begin(), m_statements[0].end(), '?'), 6);

    // Where the column goes: after the clicked column, last when out of range, nowhere for 0.
    const std::pair<std::int64_t, Strings> places[]
        = { { 2, { "Omschrijving", "Saldo", "JrnDesc" } }, { 9, { "Omschrijving", "Saldo", "JrnDesc" } },
              { -1, { "Omschrijving", "Saldo", "JrnDesc" } }, { 0, { "Omschrijving", "Saldo" } } };
    for (const auto& [place, heads] : places) {
        auto copy = ADDdagboeknaam(shown, place, tracedOpener());
        ASSERT_TRUE(copy.ok());
        // Place 0 still gives a copy, which is why it can be dereferenced here. It is not the same
        // outcome as success holding nothing.
        EXPECT_EQ((*copy)->sHead(), heads) << place;
        EXPECT_EQ((*copy)->rowcount(), shown.rowcount());
    }
}

TEST_F(Enrichment, QuietEndsGiveTheShownTableAndFailuresAMessage)
{
    const Dataset noTags = table({ "A" }, { { "x" } });
    const Dataset blankTags = table({ "A" }, { { "x" }, { "y" } }, { " ", "" });
    const Dataset noRows = table({ "A" }, {}, {});
    // No tags, only blank tags, and no rows: in each case there is no key to look up.
    for (const Dataset* shown : { &noTags, &blankTags, &noRows }) {
        auto result = ADDgrootboeknaam(*shown, 1, tracedOpener());
        ASSERT_TRUE(result.ok());
        // The ok() check above looks at the outcome, this one at the pointer inside it. Success
        // with a null pointer means that the shown table stays.
        EXPECT_FALSE(*result);
    }
    // An empty log shows that these cases end before any query runs.
    EXPECT_TRUE(m_statements.empty());

    const Dataset shown = table({ "A" }, { { "x" } }, { "1" });
    auto unopenable = ADDdagboeknaam(shown, 1, readOnlyOpener(m_dir.path() / "missing.sqlite"));
    ASSERT_FALSE(unopenable.ok());
    EXPECT_NE(unopenable.error().message.find("kan niet worden geopend"), std::string::npos);
    // Dropped through the writable connection, so the file still opens and the error comes from
    // the query. The fixture is built anew per test, so other tests keep their table, and the
    // Dagboek lookup further down does not need it.
    ASSERT_TRUE(m_db.exec("DROP TABLE Kolommenbalans").ok());
    auto failing = ADDcustomMapping(shown, 1, tracedOpener());
    ASSERT_FALSE(failing.ok());
    EXPECT_NE(failing.error().message.find("Mapping"), std::string::npos);

    // Fewer tags than rows: the rows without a tag get an empty value and tag.
    const Dataset short_ = table({ "A" }, { { "x" }, { "y" }, { "z" } }, { "1", "3" });
    auto copy = ADDdagboeknaam(short_, 1, tracedOpener());
    ASSERT_TRUE(copy.ok());
    // The two empty values have different causes: tag 3 is the BNK line, whose journal has a null
    // description, while the third row has no tag at all.
    EXPECT_EQ(column(**copy, 2), (Strings { "Memoriaal", "", "" }));
    EXPECT_EQ(tagsOf(**copy), (Strings { "1", "3", "" }));
}

TEST_F(Enrichment, LineFieldsPassOnlyByTheList)
{
    // The tags skip row id 3, so the values show that rows are found by tag and not by position.
    const Dataset shown = table({ "A", "B" }, { { "a", "1" }, { "b", "2" }, { "c", "3" } }, { "1", "2", "4" });
    struct Case {
        const char* field;
        const char* heading;
        const char* name; // empty: the shown table comes back
        Strings values;
    };
    // The field name is trimmed and matched without regard to case, and the listed spelling
    // becomes the heading: "costid" gives "costID". A heading of only blanks counts as none, but "
    // Kosten " is kept with its blanks. Names not on the list give the shown table back.
    const Case cases[] = {
        { "costID", "", "costID", { "K1", "", "K4" } },
        { " costID ", "  ", "costID", { "K1", "", "K4" } },
        { "costid", "", "costID", { "K1", "", "K4" } },
        { "amnt", "Bedrag", "Bedrag", { "12.5", "3.0", "2.0" } },
        { "costID", " Kosten ", " Kosten ", { "K1", "", "K4" } },
        { "Saldo", "", "", {} },
        { "costID FROM Grootboek --", "", "", {} },
        { "", "", "", {} },
    };
    for (const Case& c : cases) {
        // Cleared per case, so that the check for an empty log sees the statements of this case
        // alone.
        m_statements.clear();
        auto copy = ADDtransactieregelsGEN(shown, 1, c.field, c.heading, tracedOpener());
        ASSERT_TRUE(copy.ok()) << c.field;
        if (std::string(c.name).empty()) {
            EXPECT_FALSE(*copy) << c.field;
            EXPECT_TRUE(m_statements.empty()) << c.field;
            continue;
        }
        ASSERT_TRUE(*copy);
        EXPECT_EQ((*copy)->sHead(), (Strings { "A", c.name, "B" })) << c.field;
        // The new column has type 1 for "amnt" as well, even though its values are numbers.
        EXPECT_EQ((*copy)->GetType(2), 1);
        EXPECT_EQ(column(**copy, 2), c.values) << c.field;
    }
    // The counts pin both lists, so adding or removing a field has to be matched here.
    EXPECT_EQ(transactionLineFields().size(), 41u);
    EXPECT_EQ(riskFields().size(), 16u);
}

TEST_F(Enrichment, RiskColumnsAndTheirExplanation)
{
    ASSERT_TRUE(
        m_db.exec("INSERT INTO RisicoclassificatieTR (trRowID, RiskScore, Words, flag_Z2, flag_weekend, "
                  "flag_holiday, flag_error, flag_amnt) VALUES "
                  "(1, 7, 'fraude', 1, 1, 0, 0, 1), (2, 3, NULL, 0, 0, 1, 1, 0), (3, 1, 'x', 0, 0, 1, 0, NULL), "
                  "(4, 0, '', 0, 0, 0, 0, 0)")
            .ok());
    // Tag 9 has no classification row. Its empty cells can be compared with those of rows 2 and 3,
    // which exist but hold a NULL.
    const Dataset shown = table({ "A" }, { { "a" }, { "b" }, { "c" }, { "d" }, { "e" } }, { "1", "2", "3", "4", "9" });

    auto score = ADDriskclassificatieGEN(shown, 1, "RiskScore", "", tracedOpener());
    ASSERT_TRUE(score.ok());
    ASSERT_TRUE(*score);
    // One request adds two columns here: RiskScore brings its explanation along, while Words and
    // flag_amnt below come alone.
    EXPECT_EQ((*score)->sHead(), (Strings { "A", "RiskScore", "RiskExplanation" }));
    EXPECT_EQ(column(**score, 2), (Strings { "7", "3", "1", "0", "" }));
    // Row 1 has the Z2, weekend and amnt flags set, which gives three labels. Row 2 reads "Error,
    // Holiday" although flag_holiday stands before flag_error in the insert, so the label order
    // does not follow that column order.
    EXPECT_EQ(column(**score, 3), (Strings { "Z-score, Weekend, Amnt size", "Error, Holiday", "Holiday", "", "" }));

    auto words = ADDriskclassificatieGEN(shown, 1, "Words", "Zoektermen", tracedOpener());
    ASSERT_TRUE(words.ok());
    EXPECT_EQ((*words)->sHead(), (Strings { "A", "Zoektermen" }));
    EXPECT_EQ(column(**words, 2), (Strings { "fraude", "", "x", "", "" }));

    auto flag = ADDriskclassificatieGEN(shown, 1, "flag_amnt", "", tracedOpener());
    ASSERT_TRUE(flag.ok());
    // A flag of 0 is shown as "0", while a NULL flag (row 3) and a missing record (row 5) are both
    // empty.
    EXPECT_EQ(column(**flag, 2), (Strings { "1", "0", "", "0", "" }));

    auto none = ADDriskclassificatieGEN(shown, 0, "RiskScore", "", tracedOpener());
    ASSERT_TRUE(none.ok());
    // Place 0 leaves out the explanation together with the score.
    EXPECT_EQ((*none)->sHead(), (Strings { "A" }));

    m_statements.clear();
    // A column name cannot be bound to a ? mark, so it has to be on the list before it becomes
    // part of a statement. "accID" is a real column of the lines but no risk field.
    for (const char* refused : { "accID", "Saldo", "RiskScore) OR (1=1", " " }) {
        auto result = ADDriskclassificatieGEN(shown, 1, refused, "", tracedOpener());
        ASSERT_TRUE(result.ok());
        EXPECT_FALSE(*result) << refused;
    }
    EXPECT_TRUE(m_statements.empty());

    ASSERT_TRUE(m_db.exec("DROP TABLE RisicoclassificatieTR").ok());
    auto missing = ADDriskclassificatieGEN(shown, 1, "RiskScore", "", tracedOpener());
    ASSERT_FALSE(missing.ok());
    // The user gets this fixed text and not the one from SQLite.
    EXPECT_EQ(missing.error().message, kRiskErrorMessage);
}

TEST_F(Enrichment, TagsGoInBatchesOfFiveHundred)
{
    struct Case {
        int tags;
        std::vector<long> sizes;
    };
    // The sizes are the numbers of keys per statement. 1001 tags split into 500, 500 and 1, and
    // 500 must not lead to a second, empty batch.
    const Case cases[] = { { 500, { 500 } }, { 501, { 500, 1 } }, { 1001, { 500, 500, 1 } } };
    for (const Case& c : cases) {
        Dataset shown;
        shown.AddHead("A", 1);
        for (int i = 1; i <= c.tags; ++i) {
            // The table has one column, so each cell appended is a whole row and takes one tag.
            shown.appendCell("r");
            shown.appendRowTag(std::to_string(i));
        }
        shown.appendCell("again"); // a tag that repeats is one key
        // The blank makes this a repeat only after trimming. Counted as a new key, it would turn
        // the 500 case into batches of 500 and 1.
        shown.appendRowTag(" 1");
        shown.bRowtag = true;
        m_statements.clear();
        auto copy = ADDgrootboeknaam(shown, 1, tracedOpener());
        ASSERT_TRUE(copy.ok());
        std::vector<long> sizes;
        for (const std::string& sql : m_statements)
            sizes.push_back(std::count(sql.begin(), sql.end(), '?'));
        EXPECT_EQ(sizes, c.sizes) << c.tags;
        EXPECT_EQ((*copy)->GetCell(1, 2), "Kas");
        // The repeated tag sits in the row after the numbered ones and must get the same name as
        // row 1, although its key was sent once.
        EXPECT_EQ((*copy)->GetCell(c.tags + 1, 2), "Kas");
    }
}

TEST_F(Enrichment, RowIdsNearAndFarApart)
{
    // One id is too large for 32 bits, one is negative, and one is the largest that a signed
    // 64-bit integer holds.
    ASSERT_TRUE(m_db.exec("INSERT INTO Transactieregels (rowid, costID) VALUES (5000000000, 'K5'), (-7, 'K7'), "
                          "(9223372036854775807, 'KMAX')")
                    .ok());
    struct Case {
        Strings tags;
        Strings values;
    };
    // The first case has ids close together, out of order and repeated. In the second, "-07" stays
    // empty although row -7 exists, since the lookup goes by tag text. The third spans the whole
    // signed 64-bit range, where the largest id less the smallest does not fit in 64 bits.
    const Case cases[] = {
        { { "1", "4", "3", "1", "2" }, { "K1", "K4", "K3", "K1", "" } },
        { { "5000000000", " -7", "4", "-07", "x", "9223372036854775807", "1" },
            { "K5", "K7", "K4", "", "", "KMAX", "K1" } },
        { { "-7", "-9223372036854775808", "9223372036854775807" }, { "K7", "", "KMAX" } },
    };
    for (const Case& c : cases) {
        Dataset shown;
        shown.AddHead("A", 1);
        for (const std::string& tag : c.tags) {
            shown.appendCell(tag);
            shown.appendRowTag(tag);
        }
        shown.bRowtag = true;
        auto copy = ADDtransactieregelsGEN(shown, 1, "costID", "", tracedOpener());
        ASSERT_TRUE(copy.ok()) << copy.error().message;
        EXPECT_EQ(column(**copy, 2), c.values) << c.tags.front();
        EXPECT_EQ(column(**copy, 1), column(shown, 1));
    }
}

TEST(ColumnRemoval, CopiesEveryOtherColumn)
{
    const Dataset shown = table({ "A", "B", "Saldo" }, { { "a1", "b1", "1" }, { "a2", "b2", "2" } }, { " t1 ", "t2" });
    struct Case {
        std::int64_t position;
        Strings heads; // empty: the shown table comes back
    };
    // Positions count from 1. In a table of three columns 0, -1 and 4 point at nothing, so no copy
    // is made.
    const Case cases[] = { { 1, { "B", "Saldo" } }, { 3, { "A", "B" } }, { 0, {} }, { -1, {} }, { 4, {} } };
    for (const Case& c : cases) {
        auto copy = DELkolom(shown, c.position, true);
        ASSERT_TRUE(copy.ok());
        if (c.heads.empty()) {
            EXPECT_FALSE(*copy) << c.position;
            continue;
        }
        EXPECT_EQ((*copy)->sHead(), c.heads);
        EXPECT_EQ((*copy)->rowcount(), 2);
        EXPECT_EQ(tagsOf(**copy), (Strings { "t1", "t2" }));
    }
    // With B gone, Saldo moves to second place and, as the next check shows, takes its type along.
    EXPECT_EQ(column(**DELkolom(shown, 2, true), 2), (Strings { "1", "2" }));
    EXPECT_EQ((*DELkolom(shown, 2, true))->GetType(2), 2);
    // The last argument decides whether the row tags are copied.
    EXPECT_EQ((*DELkolom(shown, 2, false))->rowtagCount(), 0);

    const Dataset single = table({ "A" }, { { "x" }, { "y" } }, { " t1 ", "t2" });
    auto empty = DELkolom(single, 1, true);
    ASSERT_TRUE(empty.ok());
    // Removing the only column leaves a table without cells that still counts two rows. The tags
    // keep their blanks here, unlike the trimmed ones above.
    EXPECT_EQ((*empty)->colcount(), 0);
    EXPECT_EQ((*empty)->rowcount(), 2);
    EXPECT_EQ(tagsOf(**empty), (Strings { " t1 ", "t2" }));
}

TEST_F(Enrichment, RelationCountryByCodeOrByFullKey)
{
    insert("Relaties",
        { { "custSupID", "R1" }, { "taxRegistrationCountry", " NL " }, { "companyIdent", "A" },
            { "fiscalYear", "2023" } });
    insert("Relaties",
        { { "custSupID", "R1" }, { "taxRegistrationCountry", "BE" }, { "companyIdent", "B" },
            { "fiscalYear", "2023" } });
    // The blanks are part of the stored code. The shown code "R2" does not match it, whereas
    // blanks around a shown code are trimmed away.
    insert("Relaties",
        { { "custSupID", " R2 " }, { "taxRegistrationCountry", "DE" }, { "companyIdent", "A" },
            { "fiscalYear", "2023" } });
    insert("Relaties",
        { { "custSupID", "R3" }, { "taxRegistrationCountry", nullptr }, { "companyIdent", "A" },
            { "fiscalYear", "2023" } });

    const Dataset keyed = table({ "custSupID", "companyIdent", "fiscalYear" },
        { { "R1", "A", "2023" }, { " R1", "B", "2023" }, { "R1", "C", "2023" }, { "R2", "A", "2023" },
            { "R3", "A", "2023" }, { "", "A", "2023" } },
        { " 1", "2", "3", "4", "5", "6" });
    auto full = ADDcountry(keyed, 1, tracedOpener());
    ASSERT_TRUE(full.ok()) << full.error().message;
    EXPECT_EQ((*full)->sHead(), (Strings { "custSupID", "Country", "companyIdent", "fiscalYear" }));
    EXPECT_EQ((*full)->GetType(2), 4);
    // " NL " loses its blanks, " R1" finds entity B, and entity C has no record. R2 is stored with
    // blanks, R3 has a null country and the last code is empty, so these stay empty too.
    EXPECT_EQ(column(**full, 2), (Strings { "NL", "BE", "", "", "", "" }));
    EXPECT_EQ(tagsOf(**full), (Strings { "1", "2", "3", "4", "5", "6" }));

    // By code alone the first relation row counts; the rightmost custSupID column holds the codes.
    const Dataset byCode = table({ "CUSTSUPID", "Naam", "custSupID" }, { { "x", "n", "R1" }, { "R1", "m", "R3" } });
    auto coded = ADDcountry(byCode, 3, tracedOpener());
    ASSERT_TRUE(coded.ok());
    // The codes read are R1 and R3. Had the left column been used, with x and R1, the two values
    // would be swapped. R1 gives NL because that record was inserted before the one with BE.
    EXPECT_EQ(column(**coded, 4), (Strings { "NL", "" }));
    EXPECT_EQ((*coded)->rowtagCount(), 0);
    auto nowhere = ADDcountry(byCode, 0, tracedOpener());
    ASSERT_TRUE(nowhere.ok());
    EXPECT_EQ((*nowhere)->sHead(), byCode.sHead());

    const Dataset noCode = table({ "A" }, { { "R1" } });
    // A table without a code column is an error here, not the quiet empty result that missing tags
    // give.
    EXPECT_FALSE(ADDcountry(noCode, 1, tracedOpener()).ok());
}

// Reference files as the program ships them: CPIindex and "ISO landen".
class CountryReference : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The connection is local to SetUp, so it is closed before a test opens the file
        // read-only.
        auto db = tallyrin::testing::openWritable(m_file.string());
        ASSERT_TRUE(db.ok());
        ASSERT_TRUE(db->exec("CREATE TABLE CPIindex (ISO2 TEXT, CPIscore INTEGER, YEAR INTEGER);"
                             "INSERT INTO CPIindex VALUES ('NL', 80, 2023), ('BE', 70, 2023), (' de ', 78, 2023), "
                             "('', 10, 2023), ('FR', 'n/a', 2023), ('BE', 73, 2023), ('NL', 79, 2024);"
                             "CREATE TABLE \"ISO landen\" (countryname TEXT, ISO TEXT, englishname TEXT);"
                             "INSERT INTO \"ISO landen\" VALUES ('Nederland ', 'NL', 'Netherlands'), "
                             "('België', 'be', 'Belgium')")
                        .ok());
    }
    testing::TempDir m_dir;
    std::filesystem::path m_file = m_dir.path() / "reference.db";
};

TEST_F(CountryReference, ScoresAndNamesByNormalisedCode)
{
    const Dataset shown = table({ "Naam", "country", "Country" },
        { { "a", " nl ", "BE" }, { "b", "BE", "x" }, { "c", "De", "" }, { "d", "FR", "" }, { "e", "  ", "" } },
        { "1 ", "2", "3", "4", "5" });
    auto scores = ADDcpiindex(shown, "2023", 1, readOnlyOpener(m_file));
    ASSERT_TRUE(scores.ok()) << scores.error().message;
    EXPECT_EQ((*scores)->sHead(), (Strings { "Naam", "CPIscore_2023", "country", "Country" }));
    EXPECT_EQ((*scores)->GetType(2), 5);
    // The codes come from "country" and not from "Country". BE has two scores for 2023 and the
    // later one, 73, counts. "n/a" is not shown as a score, and a blank country stays empty
    // although a record with an empty code exists.
    EXPECT_EQ(column(**scores, 2), (Strings { "80", "73", "78", "", "" }));
    EXPECT_EQ(tagsOf(**scores), (Strings { "1", "2", "3", "4", "5" }));
    // Only NL has a 2024 record, so a code with a score for another year alone stays empty.
    EXPECT_EQ(column(**ADDcpiindex(shown, "2024", 3, readOnlyOpener(m_file)), 4), (Strings { "79", "", "", "", "" }));

    auto names = ADDcountryname(shown, 3, readOnlyOpener(m_file));
    ASSERT_TRUE(names.ok());
    EXPECT_EQ((*names)->sHead(), (Strings { "Naam", "country", "Country", "countryname" }));
    EXPECT_EQ((*names)->GetType(4), 4);
    // Codes are compared without regard to case, so the stored "be" serves BE. The name itself is
    // passed on as stored, with its trailing blank.
    EXPECT_EQ(column(**names, 4), (Strings { "Nederland ", "België", "", "", "" }));
    EXPECT_EQ((*ADDcountryname(shown, 0, readOnlyOpener(m_file)))->sHead(), shown.sHead());

    EXPECT_FALSE(ADDcountryname(shown, 1, readOnlyOpener(m_dir.path() / "missing.db")).ok());
    const Dataset noCountry = table({ "A" }, { { "NL" } });
    EXPECT_FALSE(ADDcpiindex(noCountry, "2023", 1, readOnlyOpener(m_file)).ok());
}

TEST(ShippedReference, ScoreFileHoldsTheOfferedYears)
{
    // Reads the score file from the build tree, not a seeded one, so a change in its data shows up
    // in this test.
    const std::filesystem::path file = std::filesystem::path(TALLYRIN_BINARY_DIR) / "resources" / "cpiindex.db";
    // "cn " needs both trimming and upper case to be found, while "ZZ" and the empty code must
    // stay without a score.
    const Dataset shown = table({ "Country" }, { { "NL" }, { "cn " }, { "ZZ" }, { "" } });
    // The three years the context menu offers, as published.
    const std::vector<std::pair<const char*, Strings>> years {
        { "2023", { "79", "42", "", "" } },
        { "2024", { "78", "43", "", "" } },
        { "2025", { "78", "43", "", "" } },
    };
    for (const auto& [year, scores] : years) {
        auto enriched = ADDcpiindex(shown, year, 1, readOnlyOpener(file));
        ASSERT_TRUE(enriched.ok()) << enriched.error().message;
        EXPECT_EQ(column(**enriched, 2), scores) << year;
    }
}

} // namespace
} // namespace tallyrin::views
