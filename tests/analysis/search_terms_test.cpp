/*
 * Checks how search terms are looked for in the descriptions of transaction lines: the hits
 * counted per term, the detail lines listed per term, and the matcher underneath on its own.
 * Database tests fill a fresh file, run an analysis object over its path and compare the table it
 * returns with a second answer, worked out by SQL over the same rows or written out by hand. The
 * matcher tests need no database and compare with testing the terms singly, or with fixed folded
 * texts. Random data comes from fixed seeds, so a failing run can be repeated.
 */
#include "ledger_fixture.h"

#include "analysis/number_text.h"
#include "analysis/search_terms.h"
#include "core/amount_rule.h"
#include "core/guarded.h"
#include "core/job_context.h"
#include "support/writable_database.h"

#include <algorithm>
#include <random>

namespace tallyrin::testing {
namespace {

// Googletest builds a new fixture for each test, so rows inserted by one test are not seen by
// another. Tests put rows in with exec and then read them through an engine, both going by the
// path in data.
class SearchTerms : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The path must be set before exec or engine is called. A failed assertion here keeps the
        // test body from running at all.
        data = dir.path() / "data.sqlite";
        ASSERT_TRUE(database::createWorkingDatabase(data, database::financialTables()).ok());
    }
    // Gives a new analysis object per call, so terms or a cancel request set on one do not carry
    // over to the next. A test may still change the object's public fields before running it.
    std::unique_ptr<ADFanalyse> engine(std::vector<std::string> terms)
    {
        auto e = std::make_unique<ADFanalyse>();
        e->fDatabase = data;
        e->sZoektermen = std::move(terms);
        return e;
    }
    // Opens its own connection and drops it on return, before an engine reads the file. A failed
    // ASSERT leaves this helper only: the failure is recorded, but the calling test goes on.
    void exec(const std::string& sql)
    {
        auto db = tallyrin::testing::openWritable(data.string());
        ASSERT_TRUE(db.ok());
        Status s = db->exec(sql);
        ASSERT_TRUE(s.ok()) << s.error().message;
    }

    TempDir dir;
    std::filesystem::path data;
};

// The counts must equal what SQLite's own LIKE gives for the same 3000 rows, with the wildcards in
// a term left active.
TEST_F(SearchTerms, CountsMatchLike)
{
    // Random descriptions over a small alphabet, some NULL.
    std::mt19937 random(7);
    // No piece holds a quote, so the texts can be pasted into SQL literals without escaping.
    const std::vector<std::string> pieces { "a", "A", "b", "B", "%", "_", " ", "é", "É", "x", "kas", "KAS" };
    // Returns SQL text, not a plain value: the word NULL about one time in ten, otherwise a quoted
    // literal of 0 to 7 pieces. The empty literal matters, as the empty term matches '' but not
    // NULL.
    auto description = [&]() -> std::string {
        if (random() % 10 == 0)
            return "NULL";
        std::string text;
        const int n = static_cast<int>(random() % 8);
        for (int i = 0; i < n; ++i)
            text += pieces[random() % pieces.size()];
        return "'" + text + "'";
    };
    // One transaction around all inserts; otherwise SQLite would commit each of the 3000
    // separately, which is slow.
    std::string sql = "BEGIN;";
    for (int i = 0; i < 3000; ++i)
        sql += "INSERT INTO Transactieregels (Trdesc, desc) VALUES (" + description() + "," + description() + ");";
    exec(sql + "COMMIT;");

    // The expected rows are built by walking this list, so the result has to keep the order in
    // which the terms were given.
    const std::vector<std::string> terms { "", "%", "A", "AB", "Kas", "_", "a", "a b", "a%b", "a_b", "ab_", "b ", "kas",
        "zzz", "É", "é", "é%a" };
    auto e = engine(terms);
    JobContext context;
    Guarded<std::string> term;
    // The run reports through context and term, and both are read again after it has ended.
    TermProgress progress { context, term };
    auto result = e->DSzoektermenFIN(&progress);
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(typeLetters(*result->table), "SII");
    // The progress names a term, not how many there are.
    EXPECT_NE(std::find(terms.begin(), terms.end(), term.get()), terms.end()) << term.get();

    // SQLite's LIKE ignores the case of ASCII letters only: a term with "é"
    // is looked for in both cases of it.
    Rows expected;
    auto db = tallyrin::testing::openWritable(data.string());
    for (const std::string& t : terms) {
        // Holds the spellings to look for, starting with the term itself. They are all equally
        // long in bytes, so an offset found in t is valid in each of them.
        std::vector<std::string> variants { t };
        for (std::size_t at = 0; (at = t.find("\xc3", at)) != std::string::npos; ++at) {
            // The size is taken before the loop because the body appends to the same vector;
            // testing the growing size would never end. Each accented letter doubles the list, so
            // "é%a" ends with two spellings.
            for (std::size_t v = 0, n = variants.size(); v < n; ++v) {
                variants.push_back(variants[v]);
                // In UTF-8 É is C3 89 and é is C3 A9: the second bytes differ in the bit 0x20
                // alone, so flipping it turns either letter into the other.
                variants.back()[at + 1] ^= 0x20; // é and É
            }
        }
        // Starting from WHERE 0 lets each spelling be added as another OR. A row matching several
        // spellings is still counted once, which adding up separate counts would not ensure. A
        // NULL description makes LIKE yield NULL and is not counted.
        auto count = [&](const char* column) {
            std::string sql = "SELECT COUNT(*) FROM Transactieregels WHERE 0";
            std::vector<sqlite::Value> patterns;
            for (const std::string& v : variants) {
                sql += std::string(" OR ") + column + " LIKE ?";
                patterns.emplace_back("%" + v + "%");
            }
            return db->scalar(sql, patterns);
        };
        auto inTrdesc = count("Trdesc");
        auto inDesc = count("desc");
        const auto a = std::get<std::int64_t>(**inTrdesc), b = std::get<std::int64_t>(**inDesc);
        // A term found in neither column gets no row, while one found in a single column keeps its
        // row with a 0 for the other.
        if (a > 0 || b > 0)
            expected.push_back({ t, std::to_string(a), std::to_string(b) });
    }
    EXPECT_EQ(rowsOf(*result->table), expected);
    EXPECT_LT(expected.size(), terms.size()); // "zzz" has no row
    // Keeps the comparison above meaningful: two nearly empty tables would also be equal.
    EXPECT_GT(expected.size(), 10u);
    EXPECT_EQ(context.current.load(), context.total.load());

    // An empty term list is a success with a table that has its columns but no rows. The engine is
    // a temporary that is gone after this statement, so the result has to be usable without it.
    auto none = engine({})->DSzoektermenFIN();
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(none->table->colcount(), 3);
    EXPECT_EQ(none->table->rowcount(), 0);
    // A database that cannot be opened gives an error result. Just the start of the message is
    // compared, which leaves the rest free to hold the cause.
    auto missing = engine({ "a" });
    missing->fDatabase = dir.path() / "geen.sqlite";
    auto failed = missing->DSzoektermenFIN();
    ASSERT_FALSE(failed.ok());
    EXPECT_TRUE(failed.error().message.starts_with("Verbinding met database mislukt: "));
}

TEST(TermMatcher, FindsWhatTheTermsFindOneByOne)
{
    // Overlapping, nested and repeated terms, wildcards, case and bytes
    // beyond ASCII; texts from the same pieces. Each term is reported once per
    // set, exactly when testing it alone finds it.
    const std::vector<std::string> terms { "he", "she", "his", "hers", "HERS", "e", "", "%", "_", "%_%", "h%s", "s_e",
        "_he", "he_", "h", "kas", "Kas", "kasopname", "opname", "é", "É", "é_", "a%", "%%s", "s%", "zz", "he", "ŝ",
        "\xff", "\x89", "Ŝe", "σ", "ſ" };
    const std::vector<std::string> pieces { "h", "H", "e", "E", "s", "S", "r", "i", "kas", "KAS", "opname", "é", "É",
        "ŝ", "Ŝ", "%", "_", " ", "a", "z", "\xff", "\xc3", "Σ", "ς" };
    // folded and like run parallel to terms: index t means the same term in all three, and is also
    // the index the matcher reports.
    std::vector<std::string> folded;
    std::vector<analysis::ContainsLike> like;
    for (const std::string& term : terms) {
        folded.emplace_back();
        analysis::foldCaseInto(folded.back(), term);
        like.emplace_back(term);
    }
    std::mt19937 random(11);
    for (const auto mode : { analysis::TermMatcher::Mode::Literal, analysis::TermMatcher::Mode::Like }) {
        // Both table limits must give the same hits. With 0 there is no room for a table, so this
        // also covers the slower path.
        for (const std::size_t maxTable : { std::size_t { 4u << 20 }, std::size_t { 0 } }) { // automaton, one by one
            analysis::TermMatcher matcher(terms, mode, maxTable);
            // One matcher serves all rounds, so anything left over from the previous set would
            // appear as a difference here.
            for (int round = 0; round < 2000; ++round) {
                std::string texts[2];
                std::vector<int> expected(terms.size(), 0), found(terms.size(), 0);
                for (std::string& text : texts) {
                    const int n = static_cast<int>(random() % 10);
                    for (int i = 0; i < n; ++i)
                        text += pieces[random() % pieces.size()];
                    // Must start empty for each text, since foldCaseInto appends to what the
                    // string already holds.
                    std::string f;
                    analysis::foldCaseInto(f, text);
                    for (std::size_t t = 0; t < terms.size(); ++t) {
                        // In Like mode % and _ are wildcards; in Literal mode they are ordinary
                        // characters, so "h%s" is then found only where those three characters
                        // stand together.
                        const bool hit = mode == analysis::TermMatcher::Mode::Like
                            ? like[t](f)
                            : f.find(folded[t]) != std::string::npos;
                        // Stays at 1 when both texts hold the term, whereas found is incremented
                        // per report. A term reported for each text would give 2 against 1 and
                        // fail.
                        expected[t] |= hit ? 1 : 0;
                    }
                }
                matcher.newSet();
                // The matcher gets the raw text and has to fold it itself; the comparison above
                // was made on the folded copy.
                for (const std::string& text : texts)
                    matcher.scan(text, [&](std::size_t t) { ++found[t]; });
                ASSERT_EQ(found, expected) << "texts '" << texts[0] << "' and '" << texts[1] << "', mode "
                                           << static_cast<int>(mode) << ", table " << maxTable;
            }
        }
    }
}

TEST(TermMatcher, FoldsCaseBeyondAscii)
{
    // Full Unicode case folding: the sharp s in both cases folds to "ss", the
    // letters with comma below, final sigma, Kelvin sign and long s fold as
    // their lower case; bytes that are not UTF-8 stay.
    struct Case {
        const char* text;
        const char* folded;
    };
    // Folding can change the length: the Kelvin sign shrinks from three bytes to one, and U+0130
    // becomes an i followed by a combining dot. The case with C3 as its last byte has a lead byte
    // with nothing after it, which must be kept as it is.
    const Case cases[] = {
        { "CAFÉ De Kroon", "café de kroon" },
        { "ÀÖØÞ×ßÿŸ", "àöøþ×ssÿÿ" },
        { "ĀāĲĳĸĹĺŁŃŊŽžſ", "āāĳĳĸĺĺłńŋžžs" },
        { "ΆΈΊΌΎΏΑΣΩΫςσ", "άέίόύώασωϋσσ" },
        { "ЁЂЏАЯяё", "ёђџаяяё" },
        { "ẞ STRAẞE Straße", "ss strasse strasse" },
        { "ȘȚ și ț", "șț și ț" },
        { "\u212A\u0130", "ki\u0307" },
        { "€\xc3\xff\xc3", "€\xc3\xff\xc3" },
        { "", "" },
        { "ABC", "abc" },
    };
    for (const Case& c : cases) {
        // The leading "x" proves that folding appends to the output and does not overwrite it.
        std::string out = "x";
        analysis::foldCaseInto(out, c.text);
        EXPECT_EQ(out, std::string("x") + c.folded) << c.text;
    }
    // The risk test's literal terms and the LIKE terms fold alike.
    for (const auto mode : { analysis::TermMatcher::Mode::Literal, analysis::TermMatcher::Mode::Like }) {
        analysis::TermMatcher matcher({ "café", "ŁÓDŹ", "москва", "KAS", "straße", "ŞTI", "Ș", "ΣΟΦΟΣ" }, mode);
        std::vector<std::size_t> found;
        matcher.newSet();
        for (const char* text :
            { "CAFÉ De Kroon", "łódź", "МОСКВА", "kasboek", "STRASSE 1", "Bucureşti", "ș", "σοφος" })
            matcher.scan(text, [&](std::size_t t) { found.push_back(t); });
        // Sorted because the order of the reports is not what is tested. All eight texts form one
        // set, so a term reported twice would make the list too long.
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, (std::vector<std::size_t> { 0, 1, 2, 3, 4, 5, 6, 7 })) << static_cast<int>(mode);
    }
}

TEST_F(SearchTerms, DetailLines)
{
    // Account 1000 exists in two years and 9999 has no ledger row, to test the lookup by account
    // and year. The lines are inserted in another order than the one expected in the result.
    exec("INSERT INTO Grootboek (accID, accDesc, companyIdent, fiscalYear) VALUES ('1000','Kas','E1','2023'),"
         "('1000','Kas oud','E1','2022'),('4000','Huur','E1','2023');"
         "INSERT INTO Transactieregels (jrnID, periodNumber, trDt, Trnr, accID, amnt, amntTp, Trdesc, desc, "
         "companyIdent, fiscalYear) VALUES "
         "('M','01','2023-02-01','T1','4000',100,'C','betaling huur','Huur feb','E1','2023'),"
         "('B','','2023-01-05','T2','1000',50,'d','kasgeld','',  'E1','2023'),"
         "('A','3','2023-01-05','T3','1000',7.5,'X',NULL,'in de kas','E1','2023'),"
         "('A','3','2023-01-04','T4','9999',1,'D','kas','kas','E1','2023');");
    auto e = engine({ "kasgeld", "HUUR", "kas" });
    auto result = e->DSzoektermdetailsFIN();
    ASSERT_TRUE(result.ok()) << result.error().message;
    const Dataset& t = *result->table;
    ASSERT_EQ(t.colcount(), 21);
    EXPECT_EQ(typeLetters(t), "SCCCDCCSRRRCSDCCSCCCC");
    Rows rows;
    // Picks the columns worth comparing, counted from 0: term, place found, journal, period, Trnr,
    // ledger description, debit, credit and saldo. T3 has side "X" and amount 7.5, giving debit 0,
    // credit 7.5 and saldo -7.5.
    for (const auto& row : rowsOf(t))
        rows.push_back({ row[0], row[1], row[2], row[3], row[5], row[7], row[8], row[9], row[10] });
    // The account without a ledger row is listed with an empty description;
    // the account of two years once, with its own year's description. Debet
    // and Credit follow the amount rule: "d" is debit, any other side credit.
    EXPECT_EQ(rows,
        (Rows { { "HUUR", "BEIDE", "M", "1", "T1", "Huur", "0", "100", "-100" },
            { "kas", "BEIDE", "A", "3", "T4", "", "1", "0", "1" },
            { "kas", "desc", "A", "3", "T3", "Kas", "0", "7.5", "-7.5" },
            { "kas", "Trdesc", "B", "0", "T2", "Kas", "50", "0", "50" },
            { "kasgeld", "Trdesc", "B", "0", "T2", "Kas", "50", "0", "50" } }));

    // Rows repeat cells of earlier rows (the term, the ledger description,
    // the line's cells for its second term): each changes alone.
    Dataset changed = t;
    // AddCell and GetCell count rows and columns from 1, unlike the row vectors above. Row 4 is T2
    // under "kas" and row 5 the same line under "kasgeld", so changing the Trnr in row 4 must
    // leave row 5 alone.
    ASSERT_TRUE(changed.AddCell("T", 4, 6));
    ASSERT_TRUE(changed.AddCell("k", 3, 1));
    ASSERT_TRUE(changed.AddCell("Kasboek", 5, 8));
    ASSERT_TRUE(changed.AddCell("", 4, 2));
    const std::pair<std::int64_t, std::int64_t> kept[] = { { 5, 6 }, { 2, 1 }, { 4, 1 }, { 4, 8 }, { 3, 8 }, { 5, 2 } };
    for (const auto& [row, column] : kept)
        EXPECT_EQ(changed.GetCell(row, column), t.GetCell(row, column)) << row << "," << column;
    EXPECT_EQ(changed.GetCell(4, 6), "T");
    EXPECT_EQ(changed.GetCell(5, 8), "Kasboek");
    // The table that was copied from must not change along with its copy.
    EXPECT_EQ(t.GetCell(5, 8), "Kas");

    // The count moves line by line; the term shown is the last one listed.
    {
        JobContext context;
        Guarded<std::string> shown;
        TermProgress progress { context, shown };
        auto counted = engine({ "zzz", "kasgeld", "HUUR", "kas" })->DSzoektermdetailsFIN(&progress);
        ASSERT_TRUE(counted.ok()) << counted.error().message;
        EXPECT_EQ(counted->table->rowcount(), 5);
        EXPECT_EQ(context.total.load(), 4); // the last row id
        EXPECT_EQ(context.current.load(), 4);
        // "zzz" sorts after "kasgeld" but has no line, so it is not the term left showing.
        EXPECT_EQ(shown.get(), "kasgeld");
    }

    // More terms than one statement binds.
    std::vector<std::string> many;
    for (int i = 0; i < 1200; ++i)
        many.push_back("a" + std::to_string(1000 + i)); // before "kas": it lands in the last statement
    many.push_back("kas");
    auto big = engine(many)->DSzoektermdetailsFIN();
    ASSERT_TRUE(big.ok()) << big.error().message;
    // T2, T3 and T4 hold "kas"; none of the 1200 other terms occurs in a description.
    ASSERT_EQ(big->table->rowcount(), 3);
    EXPECT_EQ(big->table->GetCell(1, 1), "kas");

    auto none = engine({})->DSzoektermdetailsFIN();
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(none->table->colcount(), 21);
    EXPECT_EQ(none->table->rowcount(), 0);
}

TEST_F(SearchTerms, DetailAmountsAsTheAmountRuleGivesThem)
{
    // Debet, Credit and Saldo of each line are the amount rule's SQL forms
    // read as numbers: zeros on either side, NULL amounts and sides, a side
    // that is no text, and amounts that are text.
    exec("INSERT INTO Transactieregels (Trnr, amnt, amntTp, Trdesc) VALUES "
         "('1', 0, 'C', 'kas'), ('2', -0.0, 'X', 'kas'), ('3', 0, 'D', 'kas'), ('4', NULL, 'D', 'kas'),"
         "('5', NULL, 'C', 'kas'), ('6', 12.5, NULL, 'kas'), ('7', -3.25, 'c', 'kas'), ('8', -3.25, 'd', 'kas'),"
         "('9', 7, X'44', 'kas'), ('10', 'abc', 'C', 'kas'), ('11', '12abc', 'C', 'kas'), ('12', '12abc', 'D', 'kas'),"
         "('13', 1e300, 'C', 'kas'), ('14', 0.1, '', 'kas'), ('15', 5, 'D ', 'kas');");
    auto result = engine({ "kas" })->DSzoektermdetailsFIN();
    ASSERT_TRUE(result.ok()) << result.error().message;
    Rows rows;
    // Every line has the same term and neither date nor journal, so the rows stay in the order
    // read. That is why they can be compared with a query ordered by rowid.
    for (const auto& row : rowsOf(*result->table))
        rows.push_back({ row[5], row[8], row[9], row[10] });

    Rows expected;
    auto db = tallyrin::testing::openWritable(data.string());
    ASSERT_TRUE(db.ok());
    auto lines = db->prepare("SELECT Trnr, " + core::debitAmountSql() + ", " + core::creditAmountSql() + ", "
        + core::signedAmountSql() + " FROM Transactieregels ORDER BY rowid");
    ASSERT_TRUE(lines.ok());
    while (lines->step()) {
        std::vector<std::string> row { std::string(lines->textView(0)) };
        // A NULL amount is expected as an empty cell, distinct from "0".
        for (int c = 1; c <= 3; ++c)
            row.push_back(lines->isNull(c) ? std::string() : analysis::plainNumber(lines->real(c)));
        expected.push_back(row);
    }
    // Also shows that the loop above read through to the last line and did not stop early.
    ASSERT_EQ(expected.size(), 15u);
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(expected[0], (std::vector<std::string> { "1", "0", "0", "0" })); // never "-0"
}

TEST_F(SearchTerms, DetailLinesInTheOrderOfOrderBy)
{
    // Lines of few dates and journals, NULL and empty among them, in random
    // order: the rows come by term, then as "ORDER BY trDt, jrnID" puts the
    // lines (NULL before the empty text), equal ones in the order read.
    std::mt19937 random(11);
    // The entries are SQL literals with their own quotes. Six dates and six journals over 3000
    // lines give many ties, and the date with a trailing space is a different text from the one
    // without.
    const char* dates[] = { "NULL", "''", "'2023-01-02'", "'2023-01-01'", "'2022-12-31'", "'2023-01-01 '" };
    const char* journals[] = { "NULL", "''", "'B'", "'A'", "'a'", "'AB'" };
    const std::vector<std::string> pieces { "kas", "geld", "huur", " ", "x" };
    auto description = [&]() -> std::string {
        if (random() % 8 == 0)
            return "NULL";
        std::string text;
        for (int i = static_cast<int>(random() % 4); i > 0; --i)
            text += pieces[random() % pieces.size()];
        return "'" + text + "'";
    };
    std::string sql = "BEGIN;";
    // Trnr holds the insertion number, so the comparison can tell lines with equal date and
    // journal apart.
    for (int i = 1; i <= 3000; ++i)
        sql += "INSERT INTO Transactieregels (trDt, jrnID, Trnr, Trdesc, desc) VALUES ("
            + std::string(dates[random() % 6]) + "," + journals[random() % 6] + ",'" + std::to_string(i) + "',"
            + description() + "," + description() + ");";
    exec(sql + "COMMIT;");

    const std::vector<std::string> terms { "kas", "huur", "geld", "kasgeld", "x x" };
    // Run twice, over different row ids. The ASSERTs inside return from the lambda only.
    const auto check = [&] {
        auto result = engine(terms)->DSzoektermdetailsFIN();
        ASSERT_TRUE(result.ok()) << result.error().message;
        Rows rows;
        for (const auto& row : rowsOf(*result->table))
            rows.push_back({ row[0], row[1], row[2], row[4], row[5] });

        Rows expected;
        auto db = tallyrin::testing::openWritable(data.string());
        ASSERT_TRUE(db.ok());
        // The engine lists terms in byte order whatever order they were given in, so the expected
        // rows are built from a sorted copy.
        std::vector<std::string> sorted = terms;
        std::sort(sorted.begin(), sorted.end());
        for (const std::string& term : sorted) {
            // The CASE tests for both columns first, or a line with two hits would be labelled
            // Trdesc. The rowid as last sort key fixes the order of ties, and ?1 is bound once for
            // all its uses.
            auto lines = db->prepare("SELECT CASE WHEN Trdesc LIKE ?1 AND desc LIKE ?1 THEN 'BEIDE' WHEN Trdesc LIKE "
                                     "?1 THEN 'Trdesc' ELSE 'desc' END, jrnID, trDt, Trnr FROM Transactieregels "
                                     "WHERE Trdesc LIKE ?1 OR desc LIKE ?1 ORDER BY trDt, jrnID, rowid");
            ASSERT_TRUE(lines.ok());
            lines->bind(1, "%" + term + "%");
            while (lines->step())
                expected.push_back({ term, std::string(lines->textView(0)), std::string(lines->textView(1)),
                    std::string(lines->textView(2)), std::string(lines->textView(3)) });
        }
        EXPECT_GT(expected.size(), 3000u); // lines with more than one term
        EXPECT_EQ(rows, expected);
    };
    check();
    // Row ids too large to pack beside the term and the date: the same order.
    exec("INSERT INTO Transactieregels (rowid, trDt, jrnID, Trnr, Trdesc, desc) VALUES "
         "(4611686018427387904, '2023-01-01', 'A', 'big', 'kas', 'x x'), "
         "(4611686018427387905, NULL, 'A', 'big2', 'huur', NULL);");
    // The first of the new ids is 2 to the power 62. Line "big" shares its date and journal with
    // earlier lines and must come after them.
    check();
}

TEST_F(SearchTerms, CountsAndDetailLinesFoldCaseFully)
{
    // The sharp s in any case is found by "ss", the letters with comma below
    // in either case; the counts and the detail lines agree.
    exec("INSERT INTO Transactieregels (jrnID, trDt, Trnr, accID, amnt, amntTp, Trdesc, desc) VALUES "
         "('M','2023-01-02','T1','1000',1,'D','Hauptstraße 5','Pago ÎN BUCUREȘTI'),"
         "('M','2023-01-01','T2','1000',2,'C','HAUPTSTRASSE','STRAẞE'),"
         "('M','2023-01-03','T3','1000',3,'D','straat','bucuresti');");
    // "straße" folds to "strasse", which T1 and T2 hold in Trdesc and T2 also in desc: counts 2
    // and 1. "bucuresti" in T3 is not found by "București", as folding changes case but does not
    // strip marks from letters.
    auto e = engine({ "hauptstrasse", "straße", "București" });
    auto counts = e->DSzoektermenFIN();
    ASSERT_TRUE(counts.ok()) << counts.error().message;
    EXPECT_EQ(rowsOf(*counts->table),
        (Rows { { "hauptstrasse", "2", "0" }, { "straße", "2", "1" }, { "București", "0", "1" } }));
    // The same engine is used for a second query. Unlike the counts, these rows are sorted by
    // term, so "București" moves to the front, and T2 precedes T1 by its earlier date.
    auto details = e->DSzoektermdetailsFIN();
    ASSERT_TRUE(details.ok()) << details.error().message;
    Rows rows;
    for (const auto& row : rowsOf(*details->table))
        rows.push_back({ row[0], row[1], row[5] });
    EXPECT_EQ(rows,
        (Rows { { "București", "desc", "T1" }, { "hauptstrasse", "Trdesc", "T2" }, { "hauptstrasse", "Trdesc", "T1" },
            { "straße", "BEIDE", "T2" }, { "straße", "Trdesc", "T1" } }));
}

TEST_F(SearchTerms, ActiveTermsAndCancel)
{
    const auto settings = dir.path() / "main.sqlite";
    {
        auto s = tallyrin::testing::openWritable(settings.string());
        ASSERT_TRUE(s.ok());
        ASSERT_TRUE(s->exec("CREATE TABLE Zoekgroep (Zoektgroep TEXT, GroepAanUit TEXT, versie TEXT);"
                            "CREATE TABLE Zoektermen (Zoekterm TEXT, Zoekgroep TEXT);"
                            "INSERT INTO Zoekgroep VALUES ('G1','aan','1'),('G2','uit','1'),('G3','aan','1');"
                            "INSERT INTO Zoektermen VALUES ('fraude','G1'),('Fraude','G3'),('fraude','G3'),"
                            "('uit','G2'),('beide','G2'),('beide','G1'),('wees','G9'),('kas ','G1');")
                        .ok());
    }
    // The term "oud" is there to show that loading replaces the list and does not add to it.
    auto e = engine({ "oud" });
    e->settingsLocation.file = settings;
    e->settingsLocation.key = "";
    ASSERT_TRUE(e->LaadZoektermenFraude().ok());
    // A term counts as active if at least one of its groups is on: "beide" is in G1 (on) and G2
    // (off) and stays, "uit" is in G2 alone and drops out, and "wees" names a group that does not
    // exist. Repeats merge only when identical, so "Fraude" and "fraude" both remain, and the
    // space in "kas " is kept.
    EXPECT_EQ(e->sZoektermen, (std::vector<std::string> { "Fraude", "beide", "fraude", "kas " }));
    e->settingsLocation.file = dir.path() / "geen.sqlite";
    EXPECT_FALSE(e->LaadZoektermenFraude().ok());
    // A failed load leaves no terms behind, so a later search cannot run on the previous list.
    EXPECT_TRUE(e->sZoektermen.empty());

    exec("INSERT INTO Transactieregels (Trdesc) VALUES ('fraude');");
    auto cancelled = engine({ "fraude" });
    // The request is made before the run starts, so starting a run must not clear it. The inserted
    // line would match, which rules out an empty search as the reason for stopping.
    cancelled->cancel();
    auto result = cancelled->DSzoektermdetailsFIN();
    ASSERT_FALSE(result.ok());
    // Cancelling has its own error kind, which lets a caller tell it from a real failure.
    EXPECT_EQ(result.error().kind, ErrorKind::Cancelled);
}

} // namespace
} // namespace tallyrin::testing
