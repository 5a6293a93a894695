// Result tables whose rows are lines of the working database hold references
// to them. Each table is checked against the same query's table of copied
// cells, and so is every action of the result window on it.

#include "analysis/ledger_fixture.h"

#include "analysis/line_reader.h"
#include "core/dataset_lines.h"
#include "export/spreadsheet_writer.h"
#include "support/financial_import.h"
#include "views/column_enrichment.h"
#include "views/context_menu.h"
#include "views/derived_tables.h"
#include "views/result_rules.h"

#include <cstdio>
#include <filesystem>
#include <thread>

using namespace tallyrin;
using tallyrin::testing::LedgerFixture;
using tallyrin::testing::Rows;
using tallyrin::testing::rowsOf;
using tallyrin::testing::tagsOf;

namespace {

// Lines as real packages have them beside the fixture's: the sides d, c
// and X, negative and zero amounts, a NULL amount and date, accents, two
// administrations, enough of one account for many pages, and lines booked
// twice.
constexpr const char* kAwkwardLines = R"SQL(
INSERT INTO Transactieregels (companyIdent, fiscalYear, jrnID, periodNumber, trDt, Trnr, accID, amnt, amntTp,
  custSupID, docRef, Trdesc, desc, vatID, effDate, sourceID, userID) VALUES
 ('E1', '2023', 'MEM', '3', '2023-03-01', 'T9', '1000', -25.5, 'D', 'R1', 'DOC9', 'Café crème', 'kas € in', 'V21',
  '2023-03-01', 'S1', 'U1'),
 ('E1', '2023', 'MEM', '3', '2023-03-01', 'T9', '1000', 0.0, 'C', 'R1', 'DOC9', 'Café crème', 'nul', NULL, NULL, 'S1',
  'U1'),
 ('E2', '2023', 'MEM', '3', '2023-03-02', 'T10', '1000', 10, 'X', 'R2', 'DOC10', 'Zijde X', '', NULL, NULL, 'S1', 'U3'),
 ('E2', '2023', 'MEM', NULL, NULL, 'T11', '1000', NULL, 'D', NULL, NULL, NULL, 'geen bedrag', NULL, NULL, NULL, NULL);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2600)
INSERT INTO Transactieregels (companyIdent, fiscalYear, jrnID, periodNumber, trDt, Trnr, accID, amnt, amntTp,
  custSupID, docRef, Trdesc, desc, vatID, effDate, sourceID, userID)
SELECT CASE i % 2 WHEN 0 THEN 'E1' ELSE 'E2' END, '2023', CASE i % 4 WHEN 0 THEN 'MEM' WHEN 1 THEN 'KAS' ELSE 'BNK' END,
  CAST(1 + i % 12 AS TEXT), date('2023-01-01', '+' || (i % 300) || ' days'), 'G' || (i / 2), '1000',
  (i % 7 - 3) * 1.25, CASE i % 3 WHEN 0 THEN 'D' WHEN 1 THEN 'c' ELSE 'X' END, 'R' || (i % 3 + 1), 'D' || i,
  'Regel ' || i || CASE WHEN i % 5 = 0 THEN ' Ærø kas' ELSE '' END, 'omschrijving ' || (i % 11), NULL,
  date('2023-01-01', '+' || (i % 300) || ' days'), 'S9', 'U9'
FROM n;
INSERT INTO Transactieregels SELECT * FROM Transactieregels WHERE jrnID = 'BNK' AND companyIdent = 'E1'
  AND rowid % 7 = 0;
)SQL";

// Runs a query twice over the fixture's ledger, enlarged with the lines above: once keeping
// references to the lines and once copying their cells. The copied table serves as the expected
// result, so the tests need no list of expected cells.
class LineRows : public LedgerFixture {
protected:
    void SetUp() override
    {
        // The base creates the database that the lines are inserted into, so it has to go first.
        LedgerFixture::SetUp();
        // The recursive part makes 2600 lines on account 1000. Amounts are (i % 7 - 3) * 1.25,
        // thus seven values from -3.75 to 3.75; i = 2 gives -1.25 on side X for E1 in journal BNK.
        // The last INSERT repeats the BNK lines of E1 whose row id is divisible by 7, about 93 of
        // the generated ones.
        exec(kAwkwardLines);
    }

    // The table of a query as references to lines and as copied cells.
    struct Pair {
        std::shared_ptr<Dataset> lines, copied;
    };
    Pair both(const std::function<void(ADFanalyse&)>& set,
        const std::function<Result<AnalysisQuery>(analysis::QueryInput&)>& compose) const
    {
        return bothOn(path, set, compose);
    }
    // The same for the working database at `file`.
    static Pair bothOn(const std::filesystem::path& file, const std::function<void(ADFanalyse&)>& set,
        const std::function<Result<AnalysisQuery>(analysis::QueryInput&)>& compose)
    {
        auto e = std::make_unique<ADFanalyse>();
        e->fDatabase = file;
        set(*e);
        auto db = e->connect();
        EXPECT_TRUE(db.ok());
        AnalysisOutput out;
        analysis::QueryInput in { *e, *db, out };
        auto query = compose(in);
        EXPECT_TRUE(query.ok());
        // An empty list here would make both runs copy cells, and the comparison would then prove
        // nothing.
        EXPECT_FALSE(query->lines.empty());
        auto lines = e->execute(*db, *query);
        EXPECT_TRUE(lines.ok()) << lines.error().message;
        // The query is the same object in both runs; clearing lines is the one difference, which
        // makes execute copy the cells instead of keeping references.
        query->lines.clear();
        auto copied = e->execute(*db, *query);
        EXPECT_TRUE(copied.ok());
        EXPECT_TRUE((*lines)->holdsLines());
        EXPECT_FALSE((*copied)->holdsLines());
        // The engine and the connection end with this function, while the tests read the
        // referenced lines later, so the table must be able to reach the file by itself.
        return { *lines, *copied };
    }
    // Account 1000 holds the generated lines and gives a card of more than 2600 rows.
    Pair card(const std::string& account = "1000") const
    {
        return both([&](ADFanalyse& e) { e.accID = account; },
            [](analysis::QueryInput& in) { return analysis::ledgerOverviewQuery(5, in); });
    }
};

// Headings, types, rows in their order and tags have to agree. EXPECT lets one failing comparison
// report all parts that differ, each with the name of the case.
void expectSame(const Dataset& lines, const Dataset& copied, const std::string& what)
{
    EXPECT_EQ(lines.sHead(), copied.sHead()) << what;
    EXPECT_EQ(lines.stype(), copied.stype()) << what;
    EXPECT_EQ(lines.bRowtag, copied.bRowtag) << what;
    EXPECT_EQ(rowsOf(lines), rowsOf(copied)) << what;
    EXPECT_EQ(tagsOf(lines), tagsOf(copied)) << what;
}

void expectSame(const views::DerivedTable& lines, const views::DerivedTable& copied, const std::string& what)
{
    // ASSERT leaves just this helper, which is enough to keep a missing table from being
    // dereferenced below; the calling test goes on.
    ASSERT_TRUE(lines.table && copied.table) << what;
    EXPECT_EQ(lines.title, copied.title) << what;
    expectSame(*lines.table, *copied.table, what);
}

} // namespace

// A file read through its reader, twice as two administrations: the card of
// each account and the list of each journal as the table of copied cells.
TEST_F(LineRows, CardsAndJournalsOfAnImportedFileGiveTheTablesOfTheirCopiedCells)
{
    const std::string file = tallyrin::testing::fixtureText("xaf/awkward_e1_2023.xaf");
    tallyrin::testing::FinancialImport import;
    import::XmlImportOptions options;
    options.multipleFiles = true;
    options.partsOfOne = false;
    ASSERT_TRUE(import.read({ import.writeInput("e1.xaf", file) }, "30", options).ok());
    // The second input is the same text with E9 in place of E1, so an account or journal of the
    // file has lines of two entities.
    ASSERT_TRUE(import
                    .read({ import.writeInput("e9.xaf",
                              tallyrin::testing::replaced(
                                  file, "<companyIdent>E1</companyIdent>", "<companyIdent>E9</companyIdent>")) },
                        "30", options)
                    .ok());
    const std::filesystem::path database = import.database();
    using Compose = std::function<Result<AnalysisQuery>(analysis::QueryInput&)>;
    const auto compare = [&](const std::string& what, const std::function<void(ADFanalyse&)>& set, Compose compose) {
        const Pair pair = bothOn(database, set, compose);
        // Two empty tables would also be equal, so the case has to yield rows.
        EXPECT_GT(pair.copied->rowcount(), 0) << what;
        expectSame(*pair.lines, *pair.copied, what);
    };
    const Compose card = [](analysis::QueryInput& in) { return analysis::ledgerOverviewQuery(5, in); };
    const Compose journal = [](analysis::QueryInput& in) { return analysis::lineListQuery(13, in); };
    const auto accounts = import.rows("SELECT DISTINCT accID FROM Transactieregels ORDER BY accID");
    ASSERT_GT(accounts.size(), 1u);
    for (const std::string& account : accounts)
        compare(
            "card " + account, [&](ADFanalyse& e) { e.accID = account; }, card);
    const auto journals = import.rows("SELECT DISTINCT jrnID FROM Transactieregels ORDER BY jrnID");
    ASSERT_FALSE(journals.empty());
    for (const std::string& id : journals)
        compare(
            "journal " + id, [&](ADFanalyse& e) { e.jrnID = id; }, journal);
}

// Every line list, the ledger card and the journal list: the same rows,
// order, cells and tags as the table of copied cells.
TEST_F(LineRows, EveryLineListGivesTheTableOfItsCopiedCells)
{
    using Set = std::function<void(ADFanalyse&)>;
    const auto lineList = [](std::int64_t type) {
        // The inner function outlives this call, so it holds type by value; a reference would
        // dangle.
        return [type](analysis::QueryInput& in) { return analysis::lineListQuery(type, in); };
    };
    const auto ledger = [](std::int64_t type) {
        return [type](analysis::QueryInput& in) { return analysis::ledgerOverviewQuery(type, in); };
    };
    const auto risk = [](std::int64_t type) {
        return [type](analysis::QueryInput& in) { return analysis::reconciliationQuery(type, in); };
    };
    exec("INSERT OR REPLACE INTO RisicoclassificatieTR (trRowID, amnt, flag_weekend, flag_round, RiskScore) "
         "SELECT rowid, amnt, rowid % 2, rowid % 3 = 0, rowid % 4 FROM Transactieregels");
    // Each case sets just the fields its query selects on and leaves the rest of the engine at its
    // defaults. The values fit the lines present: -1.25, for one, occurs where i % 7 is 2, and
    // 1000|8000 names two accounts in one text.
    const struct {
        const char* what;
        Set set;
        std::function<Result<AnalysisQuery>(analysis::QueryInput&)> compose;
    } cases[] = {
        { "card", [](ADFanalyse& e) { e.accID = "1000"; }, ledger(5) },
        { "card of a period", [](ADFanalyse& e) { e.accID = "1000", e.period = "3"; }, ledger(5) },
        { "entry", [](ADFanalyse& e) { e.Trnr = "T9"; }, ledger(6) },
        { "document", [](ADFanalyse& e) { e.docRef = "DOC1"; }, ledger(6) },
        { "amount", [](ADFanalyse& e) { e.amnt = "-1.25"; }, lineList(9) },
        { "relation", [](ADFanalyse& e) { e.custSupID = "R2"; }, lineList(9) },
        { "rgs", [](ADFanalyse& e) { e.rgsCode = "BLimKasKas"; }, lineList(9) },
        { "mapping", [](ADFanalyse& e) { e.sMappingnr = "1.2"; }, lineList(9) },
        { "journal", [](ADFanalyse& e) { e.jrnID = "MEM"; }, lineList(13) },
        { "search term", [](ADFanalyse& e) { e.Zoekterm = "kas"; }, lineList(20) },
        { "accounts", [](ADFanalyse& e) { e.accID = "1000|8000"; }, lineList(25) },
        { "risk score", [](ADFanalyse& e) { e.iRiskScore = 2; }, risk(72) },
        { "risk flag", [](ADFanalyse& e) { e.sFlag = "flag_weekend"; }, risk(73) },
    };
    for (const auto& c : cases) {
        const Pair pair = both(c.set, c.compose);
        EXPECT_GT(pair.copied->rowcount(), 0) << c.what;
        expectSame(*pair.lines, *pair.copied, c.what);
    }
    // The filter of entity and year narrows both alike.
    EntityYearFilter filter;
    filter.companies = { "E2" };
    // both() takes no filter, so this pair is made by hand in the same two steps.
    auto e = engine(filter);
    e->accID = "1000";
    auto db = e->connect();
    ASSERT_TRUE(db.ok());
    AnalysisOutput out;
    analysis::QueryInput in { *e, *db, out };
    auto query = analysis::ledgerOverviewQuery(5, in);
    ASSERT_TRUE(query.ok());
    auto lines = e->execute(*db, *query);
    query->lines.clear();
    auto copied = e->execute(*db, *query);
    ASSERT_TRUE(lines.ok() && copied.ok());
    expectSame(**lines, **copied, "filtered card");
}

// The possible doubles (type 19): a row per group, its first line's cells
// beside the journal's description and the count the row keeps.
TEST_F(LineRows, PossibleDoublesKeepTheirCountsBesideTheirLines)
{
    auto e = engine();
    auto db = e->connect();
    ASSERT_TRUE(db.ok());
    AnalysisOutput out;
    analysis::QueryInput in { *e, *db, out };
    auto query = analysis::controlViewQuery(19, in);
    ASSERT_TRUE(query.ok());
    auto lines = e->execute(*db, *query);
    ASSERT_TRUE(lines.ok()) << lines.error().message;
    EXPECT_TRUE((*lines)->holdsLines());
    EXPECT_FALSE((*lines)->bRowtag);
    query->lines.clear();
    query->rowTag = true; // the row id as a tag, not a column
    auto copied = e->execute(*db, *query);
    ASSERT_TRUE(copied.ok());
    // The last INSERT of the awkward lines repeats some 93 lines, so a group for each leaves ample
    // room above 50.
    EXPECT_GT((*copied)->rowcount(), 50);
    // expectSame does not fit here: the copied table was given tags and the other has none, so
    // only headings, types and rows are compared.
    EXPECT_EQ((*lines)->sHead(), (*copied)->sHead());
    EXPECT_EQ((*lines)->stype(), (*copied)->stype());
    EXPECT_EQ(rowsOf(**lines), rowsOf(**copied));
}

// The window's actions on a card of many pages: derived tables, the
// selection sum, copying, ticked rows left out, enrichment and the saved
// workbooks give what they give on the copied cells.
TEST_F(LineRows, WindowActionsGiveWhatTheyGiveOnCopiedCells)
{
    const Pair pair = card();
    ASSERT_GT(pair.copied->rowcount(), 2600);
    const Dataset& lines = *pair.lines;
    const Dataset& copied = *pair.copied;
    const std::int64_t saldo = views::findColumn(copied, "Saldo");
    const std::int64_t journal = views::findColumn(copied, "jrnID");
    ASSERT_GE(saldo, 0);
    ASSERT_GE(journal, 0);

    const auto& types = copied.stype();
    expectSame(views::sumCols(lines, types), views::sumCols(copied, types), "sums");
    // The lines spell the word as Ærø, on every fifth generated one, so folding of letters beyond
    // ASCII has to work alike on both tables.
    expectSame(views::SearchINdataSet(lines, "ærø"), views::SearchINdataSet(copied, "ærø"), "search");
    expectSame(views::QuickFilterdataSet(lines, "KAS", journal), views::QuickFilterdataSet(copied, "KAS", journal),
        "quick filter");
    // Both bounds are multiples of 1.25, as the generated amounts are, so rows exactly on a bound
    // have to be treated alike too.
    expectSame(views::FilterOpBereik(lines, saldo, "tussen", -2.5, 1.25, false, "Saldo"),
        views::FilterOpBereik(copied, saldo, "tussen", -2.5, 1.25, false, "Saldo"), "range");
    expectSame(views::FilterOpBereik(lines, saldo, "<", 0, 0, true, "Saldo"),
        views::FilterOpBereik(copied, saldo, "<", 0, 0, true, "Saldo"), "range negated");
    // The generated lines have seven different amounts, so 300 rows from either end include many
    // ties; the order among equals has to match as well.
    expectSame(views::ZoekTopBottom(lines, saldo, 300, true, true, "Saldo"),
        views::ZoekTopBottom(copied, saldo, 300, true, true, "Saldo"), "top and bottom");
    expectSame(views::MaakDraaitabel(lines, journal), views::MaakDraaitabel(copied, journal), "pivot");
    expectSame(views::ZoekWegvallers(lines, saldo, journal + 1), views::ZoekWegvallers(copied, saldo, journal + 1),
        "cancelling pairs");
    auto chartLines = views::chartInput(lines, {});
    auto chartCopied = views::chartInput(copied, {});
    ASSERT_TRUE(chartLines.ok() && chartCopied.ok());
    expectSame(**chartLines, **chartCopied, "chart");
    auto digitsLines = views::firstDigitInput(lines);
    auto digitsCopied = views::firstDigitInput(copied);
    ASSERT_TRUE(digitsLines.ok() && digitsCopied.ok());
    expectSame(**digitsLines, **digitsCopied, "first digits");

    // A derived table of a derived one: the rows of rows stay the same lines.
    const views::DerivedTable searched = views::SearchINdataSet(lines, "kas");
    EXPECT_TRUE(searched.table->holdsLines());
    expectSame(views::QuickFilterdataSet(*searched.table, "E2", views::findColumn(copied, "companyIdent")),
        views::QuickFilterdataSet(
            *views::SearchINdataSet(copied, "kas").table, "E2", views::findColumn(copied, "companyIdent")),
        "filter of a search");

    // The spans lie at the start, across the middle and after row 2600, so the sum has to gather
    // cells from distant places in the table.
    const std::vector<std::pair<std::int64_t, std::int64_t>> selected { { 0, 3 }, { 700, 1900 }, { 2600, 2603 } };
    EXPECT_EQ(views::sumStoredRows(lines, saldo, selected), views::sumStoredRows(copied, saldo, selected));
    const auto copyText = [](const Dataset& table) {
        // allRowsCopyText counts rows and columns from 0, GetCell from 1.
        return views::allRowsCopyText(table.sHead(), table.rowcount(),
            [&table](std::int64_t r, std::int64_t c) { return table.GetCell(r + 1, c + 1); });
    };
    EXPECT_EQ(copyText(lines), copyText(copied));
    const auto ticked = [](std::int64_t row) { return row % 3 == 1; };
    expectSame(*views::withoutTickedRows(lines, ticked), *views::withoutTickedRows(copied, ticked), "unticked");

    // The enrichment looks up its added column in the database, so it needs an opener besides the
    // table.
    const views::DatabaseOpener opener = views::readOnlyOpener(path);
    auto countryLines = views::ADDcountry(lines, 3, opener);
    auto countryCopied = views::ADDcountry(copied, 3, opener);
    ASSERT_TRUE(countryLines.ok() && countryCopied.ok());
    expectSame(**countryLines, **countryCopied, "country");
    auto nameLines = views::ADDdagboeknaam(lines, 1, opener);
    auto nameCopied = views::ADDdagboeknaam(copied, 1, opener);
    ASSERT_TRUE(nameLines.ok() && nameCopied.ok());
    expectSame(**nameLines, **nameCopied, "journal name");

    // Saved as .ods and as .xlsx: the same documents.
    const auto content = [](std::shared_ptr<const Dataset> table) {
        // Builds the document in memory. A failure is recorded by EXPECT, so the empty text
        // returned then cannot pass unnoticed.
        exports::ODSwrite writer;
        writer.datasetIN = std::move(table);
        auto doc = writer.ODSmaakContent();
        EXPECT_TRUE(doc.ok());
        return doc.ok() ? *doc : std::string();
    };
    EXPECT_EQ(content(pair.lines), content(pair.copied));
    const auto sheet = [this](std::shared_ptr<const Dataset> table, const char* name) {
        exports::ODSwrite writer;
        writer.datasetIN = std::move(table);
        writer.fODSfileOUT = dir.path() / name;
        EXPECT_TRUE(writer.XLSXcreate().ok());
        // The worksheet is taken out of the archive with the unzip program, which has to be
        // installed. The archives themselves are not compared, as zip entries also store a
        // modification time.
        const std::string command = "unzip -p '" + writer.fODSfileOUT.string() + "' xl/worksheets/sheet1.xml";
        std::string text;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char block[4096];
            std::size_t n = 0;
            // fread may return less than a full block, so n bytes are appended and reading goes on
            // until it returns 0.
            while ((n = std::fread(block, 1, sizeof block, pipe)) > 0)
                text.append(block, n);
            ::pclose(pipe);
        }
        return text;
    };
    const std::string fromLines = sheet(pair.lines, "lines.xlsx");
    // If unzip fails, both texts are empty and equal; the size makes sure that a real worksheet
    // was read.
    EXPECT_GT(fromLines.size(), 100000u);
    EXPECT_EQ(fromLines, sheet(pair.copied, "copied.xlsx"));
}

// A text read stays valid while the thread reads other pages, up to the
// pages it keeps; two threads read one table at once.
TEST_F(LineRows, TextsStayValidAcrossPagesAndThreads)
{
    const Pair pair = card();
    const Dataset& lines = *pair.lines;
    const std::int64_t rows = lines.rowcount();
    // The table must have more pages than a thread keeps, or reading it through would never
    // replace one.
    ASSERT_GT(rows, static_cast<std::int64_t>(LineCells::kPageRows * (LineCells::kPinnedPages + 2)));
    const std::string_view first = lines.cellView(1, 8);
    // Row page * kPageRows + 1 is the first row of the next page, as rows count from 1. Together
    // with the page of row 1 this reads exactly kPinnedPages pages; one more could release the
    // first page and leave the view dangling.
    for (std::size_t page = 1; page < LineCells::kPinnedPages; ++page)
        (void)lines.cellView(static_cast<std::int64_t>(page * LineCells::kPageRows + 1), 8);
    EXPECT_EQ(first, pair.copied->cellView(1, 8));

    const Rows expected = rowsOf(*pair.copied);
    // The vector has its full size before the threads start, so each writes an element of its own
    // without a lock. Growing it meanwhile would move the elements.
    std::vector<Rows> seen(2);
    std::vector<std::thread> readers;
    // t is captured by value because the loop changes it while the threads run.
    for (std::size_t t = 0; t < seen.size(); ++t)
        readers.emplace_back([&lines, &seen, t] { seen[t] = rowsOf(lines); });
    // The results may be read only after both threads have ended, and a thread that is still
    // joinable when destroyed ends the program.
    for (std::thread& reader : readers)
        reader.join();
    for (const Rows& read : seen)
        EXPECT_EQ(read, expected);
}

// The working database changed under the table: an index made leaves the
// lines as they were; lines gone or a file put in its place make the table
// say so, and no cell of another line is read.
TEST_F(LineRows, ATableSaysWhenItsLinesAreNoLongerThere)
{
    {
        const Pair pair = card();
        // An index changes the file and its schema but no line, so a check that reacts to any
        // change of the file would be too strict.
        exec("CREATE INDEX Transactieregels_test ON Transactieregels (docRef)");
        EXPECT_TRUE(pair.lines->checkLines());
        EXPECT_EQ(rowsOf(*pair.lines), rowsOf(*pair.copied));
    }
    {
        // Lines gone from the middle: a read that asks for one fails.
        auto reader = analysis::SqlLineReader::open(
            path, "SELECT rowid, jrnID FROM Transactieregels WHERE rowid IN (SELECT value FROM json_each(?1))");
        // json_each unfolds the wanted row ids from one JSON array bound to ?1.
        ASSERT_TRUE(reader.ok());
        std::vector<std::int64_t> ids;
        {
            // The connection closes with this block, before the lines are deleted.
            auto db = sqlite::Database::openReadOnly(path.string());
            ASSERT_TRUE(db.ok());
            auto found = db->prepare("SELECT rowid FROM Transactieregels WHERE jrnID = 'KAS' LIMIT 3");
            while (found->step())
                ids.push_back(found->int64(0));
        }
        ASSERT_EQ(ids.size(), 3u);
        TextArena before;
        ASSERT_TRUE((*reader)->read(ids, 1, before).ok());
        EXPECT_EQ(before.at(2), "KAS");
        // The highest row ids belong to repeated BNK lines, so they stay after this delete. The
        // check therefore still passes, and the loss shows when a deleted id is asked for.
        exec("DELETE FROM Transactieregels WHERE jrnID = 'KAS'");
        EXPECT_TRUE((*reader)->check().ok()); // the other lines are as they were
        TextArena after;
        const Status read = (*reader)->read(ids, 1, after);
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().message, "De database is gewijzigd nadat dit overzicht is gemaakt");
        EXPECT_EQ(after.size(), 0u);
    }
    {
        // The last lines gone: new ones would take their row ids.
        const Pair pair = card();
        exec("DELETE FROM Transactieregels WHERE rowid > (SELECT MAX(rowid) - 10 FROM Transactieregels)");
        EXPECT_FALSE(pair.lines->checkLines());
        // Once the check has failed, cells read as empty text instead of whatever now has that row
        // id.
        EXPECT_EQ(pair.lines->cellView(2, 1), "");
    }
    {
        const Pair pair = card("8000");
        ASSERT_GT(pair.lines->rowcount(), 0);
        const std::filesystem::path other = dir.path() / "other.sqlite";
        // The copy has the same content, so comparing rows would find no difference; what gives it
        // away is that the path now leads to another file.
        std::filesystem::copy_file(path, other);
        std::filesystem::rename(other, path);
        EXPECT_FALSE(pair.lines->checkLines());
        EXPECT_EQ(pair.lines->cellView(1, 1), "");
    }
}
