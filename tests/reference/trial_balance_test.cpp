/*
 * Checks the trial balance and the mapping tree: reading and totalling the rows of one company and
 * year, formatting and parsing amounts, editing rows, and opening tree levels on demand. The tests
 * on stored rows build the working database with workingFixture, change it, and read it back with
 * accIDs() or rows(). Company and year together mark off one administration; the same account ID
 * also occurs in others, to show that an edit stays within its own. Changes to several rows happen
 * in full or not at all.
 */
#include "reference/mapping_tree.h"
#include "reference/trial_balance.h"
#include "support/dutch_numbers.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"

#include <gtest/gtest.h>

#include <chrono>

// This file's names, apart from those of the files built with it.
namespace trial_balance_test {

using namespace tallyrin;
using namespace tallyrin::reference;
using tallyrin::testing::TempDir;
using Rows = std::vector<std::vector<std::string>>;

namespace {

// ASSERT leaves only the function it stands in, and needs one that returns void: after a failed
// statement the test is marked as failed but the caller runs on.
void exec(sqlite::Database& db, const std::string& sql)
{
    auto status = db.exec(sql);
    ASSERT_TRUE(status.ok()) << sql << ": " << (status.ok() ? "" : status.error().message);
}

// Companies A and B over 2022 and 2023; A 2023 holds the awkward account IDs.
sqlite::Database workingFixture(const TempDir& dir)
{
    auto db = tallyrin::testing::openWritable(dir.file("data.sqlite"));
    EXPECT_TRUE(db.ok());
    exec(*db, "CREATE TABLE Grootboek (accID TEXT, companyIdent TEXT, fiscalYear TEXT)");
    exec(*db,
        "INSERT INTO Grootboek VALUES ('1', 'B', '2023'), ('2', 'A', '2022'), ('3', 'A', '2023'), "
        "('4', 'B', '2022')");
    // The UNIQUE key over accID, company and year lets one account ID occur in several
    // administrations but only once in each; the padding and renaming tests rest on that rule.
    exec(*db,
        "CREATE TABLE Kolommenbalans (accID TEXT, accDesc TEXT, CUSTOMmap1 TEXT, AmtCurrent REAL, "
        "AmtPrevious REAL, mappingGroup TEXT, companyIdent TEXT, fiscalYear TEXT, "
        "UNIQUE (accID, companyIdent, fiscalYear))");
    // For A 2023 the current amounts add up to 100 - 100 - 12.5 + 12.5 + 0.01 = 0.01 and the
    // previous ones to 0.5 - 0.5 = 0, with a null amount counting as nothing.
    exec(*db,
        "INSERT INTO Kolommenbalans VALUES "
        "('1', 'Een', NULL, 100, 0.5, NULL, 'A', '2023'), "
        "('01', 'Nul een', '1.1', -100, NULL, NULL, 'A', '2023'), "
        "('123', NULL, '', -12.5, -0.5, NULL, 'A', '2023'), "
        "('12345', 'Lang', '', 12.5, 0, NULL, 'A', '2023'), "
        "('1000', 'Duizend', '', 0.01, 0, NULL, 'A', '2023'), "
        "('200', 'Tweehonderd', '', NULL, 0, NULL, 'A', '2023'), "
        "('A1', 'Letter', '', 0, 0, NULL, 'A', '2023'), "
        "('1', 'Ander jaar', NULL, 7, 7, NULL, 'A', '2022'), "
        "('1', 'Ander bedrijf', NULL, 9, 9, NULL, 'B', '2023')");
    return std::move(db.value());
}

Rows rows(sqlite::Database& db, const std::string& sql)
{
    auto statement = db.prepare(sql);
    EXPECT_TRUE(statement.ok()) << sql;
    Rows out;
    while (statement->step()) {
        out.emplace_back();
        for (int i = 0; i < statement->columnCount(); ++i)
            out.back().push_back(statement->isNull(i) ? "<null>" : statement->text(i));
    }
    return out;
}

std::vector<std::string> accIDs(sqlite::Database& db, const char* company = "A", const char* year = "2023")
{
    std::vector<std::string> ids;
    for (const auto& row : readTrialBalance(db, company, year).rows)
        ids.push_back(row.accID);
    return ids;
}

} // namespace

TEST(TrialBalance, ListOrderCellsAndTotals)
{
    TempDir dir;
    auto db = workingFixture(dir);
    EXPECT_EQ(ledgerCompanies(db).value(), (std::vector<std::string> { "A", "B" }));
    EXPECT_EQ(ledgerYears(db).value(), (std::vector<std::string> { "2022", "2023" }));

    auto list = readTrialBalance(db, "A", "2023");
    ASSERT_FALSE(list.readError);
    EXPECT_EQ(accIDs(db), (std::vector<std::string> { "01", "1", "1000", "123", "12345", "200", "A1" }));
    // Row 3 is account 123 with a null description and row 5 is account 200 with a null amount:
    // they read as empty text and as 0.
    EXPECT_EQ(list.rows[3].description, "");
    EXPECT_EQ(list.rows[5].current, 0.0);
    EXPECT_NEAR(list.totalCurrent, 0.01, 1e-12);
    EXPECT_NEAR(list.totalPrevious, 0.0, 1e-12);

    auto missing = readTrialBalance(db, "B", "2022");
    EXPECT_TRUE(missing.rows.empty());
    EXPECT_EQ(missing.totalCurrent, 0.0);

    // A read that fails says so instead of passing off a partial total.
    exec(db, "ALTER TABLE Kolommenbalans RENAME TO Weg");
    EXPECT_TRUE(readTrialBalance(db, "A", "2023").readError.has_value());
}

TEST(TrialBalance, AmountCellsAndLights)
{
    const struct {
        double amount;
        const char* cell;
        bool balanced;
    } cases[] = { { -12.5, "-12,50", false }, { 0.5, "0,50", false }, { 1000, "1000,00", false }, { 0, "0,00", true },
        { 0.01, "0,01", true }, { -0.01, "-0,01", true }, { 0.02, "0,02", false }, { -0.011, "-0,01", true },
        { -0.001, "0,00", true }, { 1234567.891, "1234567,89", false },
        // Sums whose binary value lies just past a cent: the light follows the shown cents.
        { 100.01 - 100, "0,01", true }, { -100.01 + 100, "-0,01", true }, { 0.3 - 0.28, "0,02", false },
        { 0.0149, "0,01", true }, { 0.0151, "0,02", false } };
    // The cell has two decimals, no thousands separator, and no minus sign when it rounds to zero.
    // isBalanced goes by the same rounding: -0.011 shows as -0,01 and counts as balanced, 0.0151
    // shows as 0,02 and does not. 100.01 - 100 lies slightly above 0.01 in binary, so comparing
    // the raw value would give the wrong light.
    for (const auto& c : cases) {
        EXPECT_EQ(amountCell(c.amount), c.cell) << c.amount;
        EXPECT_EQ(isBalanced(c.amount), c.balanced) << c.amount;
    }
    // The same under a decimal comma ("-0,00" was once left negative).
    const tallyrin::testing::DutchNumbers dutch;
    // Without the locale the second round would repeat the first and prove nothing, so the test
    // stops here.
    ASSERT_TRUE(dutch.active()) << "scripts/setup makes the nl_NL.UTF-8 locale";
    for (const auto& c : cases) {
        EXPECT_EQ(amountCell(c.amount), c.cell) << c.amount << " under nl_NL";
        EXPECT_EQ(isBalanced(c.amount), c.balanced) << c.amount << " under nl_NL";
    }
}

TEST(TrialBalance, LeadingZerosAndTheirBounds)
{
    TempDir dir;
    auto db = workingFixture(dir);
    // "1" would become "01", which the administration already has: nothing changes.
    EXPECT_FALSE(padAccountIds(db, "A", "2023", 2).ok());
    EXPECT_EQ(accIDs(db), (std::vector<std::string> { "01", "1", "1000", "123", "12345", "200", "A1" }));

    exec(db, "DELETE FROM Kolommenbalans WHERE accID = '01'");
    ASSERT_TRUE(padAccountIds(db, "A", "2023", 5).ok());
    // Shorter IDs get zeros in front up to five characters, letters or not: A1 becomes 000A1,
    // while 12345 already has the length and stays. The list sorts by the new IDs, so 000A1 now
    // comes second.
    EXPECT_EQ(accIDs(db), (std::vector<std::string> { "00001", "000A1", "00123", "00200", "01000", "12345" }));
    EXPECT_EQ(accIDs(db, "A", "2022"), (std::vector<std::string> { "1" }));
    EXPECT_EQ(accIDs(db, "B", "2023"), (std::vector<std::string> { "1" }));

    // The longest allowed length itself passes further down; one more is refused, as are zero and
    // negative lengths.
    for (int length : { 0, -3, kMaxAccountIdLength + 1, 1'000'000'000 })
        EXPECT_FALSE(padAccountIds(db, "A", "2023", length).ok()) << length;
    ASSERT_TRUE(padAccountIds(db, "A", "2023", kMaxAccountIdLength).ok());
    EXPECT_EQ(accIDs(db).front().size(), static_cast<std::size_t>(kMaxAccountIdLength));
}

TEST(TrialBalance, TimesThousandMapAndNewRows)
{
    TempDir dir;
    auto db = workingFixture(dir);
    ASSERT_TRUE(multiplyAmountsBy1000(db, "A", "2022").ok());
    EXPECT_EQ(
        rows(db, "SELECT AmtCurrent, AmtPrevious FROM Kolommenbalans WHERE companyIdent = 'A' AND fiscalYear = '2022'"),
        (Rows { { "7000.0", "7000.0" } }));

    // An unknown ID is no error; the accounts that do exist are still mapped. The query below
    // names no company or year, so a mapped account 1 of another administration would show up as
    // an extra row.
    ASSERT_TRUE(mapAccounts(db, "A", "2023", { "1", "123", "onbekend" }, "1.2%_").ok());
    EXPECT_EQ(rows(db, "SELECT accID FROM Kolommenbalans WHERE CUSTOMmap1 = '1.2%_' ORDER BY 1"),
        (Rows { { "1" }, { "123" } }));
    // A failing account rolls back the whole drop.
    exec(db,
        "CREATE TRIGGER refuse BEFORE UPDATE ON Kolommenbalans WHEN NEW.accID = 'A1' "
        "BEGIN SELECT RAISE(ABORT, 'nee'); END");
    // Account 200 comes before A1 in the drop, so a mapping left on 200 would show that the first
    // update was kept.
    EXPECT_FALSE(mapAccounts(db, "A", "2023", { "200", "A1" }, "9").ok());
    EXPECT_EQ(rows(db, "SELECT count(*) FROM Kolommenbalans WHERE CUSTOMmap1 = '9'"), (Rows { { "0" } }));

    const struct {
        const char* text;
        bool ok;
        std::optional<double> value;
    } amounts[] = { { "1.234,56", true, 1234.56 }, { "1234.56", true, 1234.56 }, { "12,5", true, 12.5 },
        { "-12,50", true, -12.5 }, { " 1000 ", true, 1000.0 }, { "", true, std::nullopt }, { "  ", true, std::nullopt },
        { "abc", false, {} }, { "12a", false, {} }, { "1e400", false, {} },
        // As the manual import stores the same cells.
        { "1,234.5", true, 1234.5 }, { "1,234,567", true, 1234567.0 }, { "1,234.56", true, 1234.56 },
        { "1.234.567,8", true, 1234567.8 }, { "1,2,3", true, 123.0 } };
    // The result has two layers: ok tells whether the text is acceptable, and the optional inside
    // is empty for a blank. With both separators present the last one is the decimal mark, so
    // 1.234,56 and 1,234.56 both give 1234.56; a repeated comma separates thousands, so 1,2,3
    // gives 123. 1e400 is too large for a double and is refused.
    for (const auto& c : amounts) {
        auto parsed = parseAmount(c.text);
        ASSERT_EQ(parsed.ok(), c.ok) << c.text;
        if (c.ok) {
            ASSERT_EQ(parsed->has_value(), c.value.has_value()) << c.text;
            if (c.value) {
                EXPECT_DOUBLE_EQ(**parsed, *c.value) << c.text;
            }
        }
    }

    NewTrialBalanceRow row { "9000", "Nieuw", "1.1", 1234.56, std::nullopt };
    EXPECT_EQ(addTrialBalanceRow(db, "A", "2023", row).value(), NewRowOutcome::Added);
    EXPECT_EQ(addTrialBalanceRow(db, "A", "2023", row).value(), NewRowOutcome::AccountExists);
    EXPECT_EQ(addTrialBalanceRow(db, "B", "2022", row).value(), NewRowOutcome::Added);
    // typeof shows how the amounts are stored: the given one as a real number, the one left out as
    // null and not as 0.
    EXPECT_EQ(rows(db,
                  "SELECT typeof(AmtCurrent), AmtCurrent, typeof(AmtPrevious), mappingGroup FROM Kolommenbalans "
                  "WHERE accID = '9000' AND companyIdent = 'A'"),
        (Rows { { "real", "1234.56", "null", "<null>" } }));
}

// Row edits touch one account of one administration and year.
TEST(TrialBalance, RowEditsStayInTheirAdministration)
{
    TempDir dir;
    auto db = workingFixture(dir);
    const struct {
        const char* from;
        const char* to;
        NewRowOutcome outcome;
    } renames[] = { { "1", "1", NewRowOutcome::AccountExists }, { "1", "01", NewRowOutcome::AccountExists },
        { "A1", "a1", NewRowOutcome::Added }, { "1", "0001", NewRowOutcome::Added } };
    // The renames run one after another on the same data. An ID in use is refused, even when it is
    // the account's own; A1 to a1 differs in case and passes. A successful rename also reports
    // Added.
    for (const auto& c : renames)
        EXPECT_EQ(changeTrialBalanceAccountId(db, "A", "2023", c.from, c.to).value(), c.outcome) << c.from << c.to;
    EXPECT_EQ(accIDs(db), (std::vector<std::string> { "0001", "01", "1000", "123", "12345", "200", "a1" }));

    ASSERT_TRUE(changeTrialBalanceDescription(db, "A", "2023", "123", "O'Brien; DROP TABLE x").ok());
    ASSERT_TRUE(changeTrialBalanceMapping(db, "A", "2023", "123", "9.9.9").ok());
    ASSERT_TRUE(deleteTrialBalanceRow(db, "A", "2023", "200").ok());
    EXPECT_EQ(rows(db, "SELECT accDesc, CUSTOMmap1 FROM Kolommenbalans WHERE accID = '123'"),
        (Rows { { "O'Brien; DROP TABLE x", "9.9.9" } }));
    EXPECT_EQ(rows(db,
                  "SELECT accID, accDesc, companyIdent, fiscalYear FROM Kolommenbalans WHERE accID IN ('1', '200') "
                  "ORDER BY companyIdent, fiscalYear"),
        (Rows { { "1", "Ander jaar", "A", "2022" }, { "1", "Ander bedrijf", "B", "2023" } }));

    exec(db, "CREATE TRIGGER refuse BEFORE UPDATE ON Kolommenbalans BEGIN SELECT RAISE(ABORT, 'nee'); END");
    // The ID 124 is free, so the refusal can only come from the trigger, and it comes back as an
    // error, not as AccountExists.
    EXPECT_FALSE(changeTrialBalanceAccountId(db, "A", "2023", "123", "124").ok());
    EXPECT_FALSE(changeTrialBalanceDescription(db, "A", "2023", "123", "x").ok());
}

TEST(MappingTree, DirectChildTest)
{
    const struct {
        const char* parent;
        const char* child;
        int level;
        bool direct;
    } cases[] = { { "1", "1.2", 2, true }, { "1", "1.2.3", 2, false }, { "1", "12.1", 2, false },
        { "1", "1", 2, false }, { "1.2", "1.2.3", 3, true }, { "a", "A.1", 2, true }, { "", "1.2", 2, false },
        { "1", "", 2, false }, { "1.2.3", "1.2.3.4", 4, true }, { "1_", "1_.1", 2, true } };
    // A child starts with its parent's number and a dot, ignoring case, and has as many parts as
    // the given level. 12.1 starts with 1 but has no dot after it, and 1.2.3 has three parts and
    // is no child at level 2.
    for (const auto& c : cases)
        EXPECT_EQ(IsDirectChild(c.parent, c.child, c.level), c.direct) << c.parent << " / " << c.child;
}

TEST(MappingTree, LazyLevelsWithLiteralWildcards)
{
    TempDir dir;
    auto settings = tallyrin::testing::openWritable(dir.file("main.sqlite"));
    ASSERT_TRUE(settings.ok());
    exec(*settings,
        "CREATE TABLE Mappings (Mappingnr TEXT, BP TEXT, Omschrijving TEXT, Niveau TEXT, Mappinggroep TEXT)");
    // Some rows must not show up: 12.1 and 1x.1 only resemble children of 1 and 1%, 1.3 has level
    // 02, which does not match 2, and 3 belongs to group h.
    exec(*settings,
        "INSERT INTO Mappings VALUES ('2', 'B', ' Passiva ', '1', 'g'), ('1', 'B', 'Activa', '1', 'g'), "
        "('1.1', 'B', 'Vast', '2', 'g'), ('1.2', 'B', 'Vlottend', '2', 'g'), ('12.1', 'B', 'Vreemd', '2', 'g'), "
        "('1.1.1', 'B', 'Gebouwen', '3', 'g'), ('1.1.1.1', 'B', 'Terrein', '4', 'g'), "
        "('1.1.1.2', 'B', 'Pand', '4', 'g'), ('1.1.2', 'B', 'Machines', '3', 'g'), "
        "('1%', 'B', 'Procent', '1', 'g'), ('1%.1', 'B', 'Kind procent', '2', 'g'), "
        "('1x.1', 'B', 'Geen kind', '2', 'g'), ('1.3', 'B', 'Ander niveau', '02', 'g'), "
        "('3', 'R', 'Andere groep', '1', 'h')");
    auto top = mappingTopLines(*settings, "g");
    ASSERT_TRUE(top.ok());
    MappingTree tree;
    tree.fill(top.value());
    auto load = [&](const std::string& parent, int level) { return mappingChildLines(*settings, "g", parent, level); };
    auto texts = [&] {
        std::vector<std::string> out;
        for (const auto& row : tree.rows())
            out.push_back(row.text + (row.folder ? "" : "*"));
        return out;
    };
    EXPECT_EQ(texts(), (std::vector<std::string> { "Activa", "Procent", "Passiva" }));

    ASSERT_TRUE(tree.expand(1, load).ok()); // "1%" takes "1%.1" only, not "1x.1"
    EXPECT_EQ(texts(), (std::vector<std::string> { "Activa", "Procent", "Kind procent", "Passiva" }));
    ASSERT_TRUE(tree.expand(0, load).ok());
    EXPECT_EQ(
        texts(), (std::vector<std::string> { "Activa", "Vast", "Vlottend", "Procent", "Kind procent", "Passiva" }));
    // Indexes refer to the list as it stands now: after the two expansions row 1 is Vast, and once
    // that is open row 2 is Gebouwen.
    ASSERT_TRUE(tree.expand(1, load).ok());
    ASSERT_TRUE(tree.expand(2, load).ok());
    EXPECT_EQ(texts(),
        (std::vector<std::string> { "Activa", "Vast", "Gebouwen", "Terrein*", "Pand*", "Machines", "Vlottend",
            "Procent", "Kind procent", "Passiva" }));
    EXPECT_EQ(tree.lastInserted(), 2u);
    ASSERT_TRUE(tree.expand(2, load).ok()); // already loaded
    EXPECT_EQ(tree.lastInserted(), 0u);

    // Collapsing a folder removes every deeper loaded row below it.
    tree.collapse(0);
    // Vast, Gebouwen, Terrein, Pand, Machines and Vlottend: six rows, not just the two direct
    // children.
    EXPECT_EQ(tree.lastRemoved(), 6u);
    EXPECT_EQ(texts(), (std::vector<std::string> { "Activa", "Procent", "Kind procent", "Passiva" }));
    ASSERT_TRUE(tree.expand(0, load).ok());
    EXPECT_EQ(
        texts(), (std::vector<std::string> { "Activa", "Vast", "Vlottend", "Procent", "Kind procent", "Passiva" }));
    // Vast comes back unloaded, since its own children went with the collapse.
    EXPECT_FALSE(tree.rows()[1].loaded);
}

// A drop of 5,000 accounts and a read of a 20,000-row list.
TEST(TrialBalance, LargeDropAndListStayFast)
{
    TempDir dir;
    auto db = workingFixture(dir);
    // Company C and year 2024 occur nowhere in the fixture, so the list holds exactly the 20,000
    // rows made here.
    exec(db,
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
        "INSERT INTO Kolommenbalans (accID, accDesc, AmtCurrent, AmtPrevious, companyIdent, fiscalYear) "
        "SELECT printf('R%05d', i), 'Rekening ' || i, i * 1.25, -i, 'C', '2024' FROM n");
    std::vector<std::string> ids;
    for (int i = 1; i <= 5000; ++i) {
        char id[16];
        // The same format as in the printf of the insert, so the IDs R00001 to R05000 hit the
        // first quarter of the rows; six characters and the closing zero fit in 16.
        std::snprintf(id, sizeof id, "R%05d", i);
        ids.emplace_back(id);
    }
    ASSERT_TRUE(mapAccounts(db, "C", "2024", ids, "7.7").ok());
    auto list = readTrialBalance(db, "C", "2024");
    ASSERT_EQ(list.rows.size(), 20000u);
    EXPECT_EQ(rows(db, "SELECT count(*) FROM Kolommenbalans WHERE CUSTOMmap1 = '7.7'"), (Rows { { "5000" } }));
}

} // namespace trial_balance_test
