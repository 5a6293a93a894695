/*
 * Opens ADFWindowDetails on small hand-made tables and checks what the list, labels, title,
 * tooltips and pixels show. A test builds a Dataset, wraps it in a ResultWindowInput, and passes
 * it with the callbacks of FakeServices::make() to the window; afterwards it reads the window's
 * accessors or what the callbacks recorded. Settings, questions, the file choice and, unless
 * realExport is set, the export stay in memory. Timers drive some results, so those tests wait
 * with QTRY macros instead of checking at once. The last test calls exportDialogSetup directly,
 * without a window.
 */
#include "views/ui/result_window.h"

#include "core/dataset.h"
#include "core/shared_state.h"
#include "jobs/spreadsheet_job.h"
#include "support/office_convert.h"
#include "support/run_command.h"
#include "support/temp_dir.h"
#include "views/ui/result_table_model.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemModelTester>
#include <QFrame>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>

namespace tallyrin::views {
// This file's names, apart from those of the files built with it.
namespace result_window_test {
namespace {

// Converts to UTF-8, so expectations compare with plain literals and a failure prints readable
// text.
std::string text(const QString& s)
{
    return s.toStdString();
}

// Settings kept in memory, with every write recorded.
struct FakeSettings {
    // Filled before the window is built when a test needs remembered settings, since the size is
    // checked right after construction.
    std::map<std::string, std::string> values;
    // Kept in order and with repeats, so a test can tell "nothing was written" from "the same
    // value was written again", which the map alone can't show.
    std::vector<std::pair<std::string, std::string>> writes;
};

// The state sits behind shared pointers because the callbacks copy the pointers, not the
// FakeServices. A test can therefore change an answer after the window is built, as the export
// test does with chosenFile, and still see what the callbacks recorded.
struct FakeServices {
    std::shared_ptr<FakeSettings> settings = std::make_shared<FakeSettings>();
    std::shared_ptr<bool> answerSave = std::make_shared<bool>(false);
    std::shared_ptr<int> questions = std::make_shared<int>(0);
    // An empty optional stands for a cancelled file dialog, which is the default.
    std::shared_ptr<std::optional<std::filesystem::path>> chosenFile
        = std::make_shared<std::optional<std::filesystem::path>>();
    // Holds the table pointer itself, so a test can check that the very table of the input was
    // exported and not a copy.
    std::shared_ptr<std::vector<std::pair<std::shared_ptr<const Dataset>, std::filesystem::path>>> exports
        = std::make_shared<std::vector<std::pair<std::shared_ptr<const Dataset>, std::filesystem::path>>>();
    std::shared_ptr<ExportDialogSetup> lastSetup = std::make_shared<ExportDialogSetup>();
    // Read once, inside make(). Unlike the shared members it has to be set before make() is
    // called; a later change has no effect on services already made.
    bool realExport = false;

    // Each lambda captures copies of the pointers and never `this`, so the services may outlive
    // this object. Two windows made from one FakeServices share its settings and counters.
    ResultWindowServices make() const
    {
        ResultWindowServices s;
        auto st = settings;
        s.readSetting = [st](const std::string& tag) {
            auto it = st->values.find(tag);
            // An absent tag reads as an empty string, the same as a setting stored empty.
            return it == st->values.end() ? std::string() : it->second;
        };
        s.writeSetting = [st](const std::string& tag, const std::string& value) {
            st->values[tag] = value;
            st->writes.emplace_back(tag, value);
        };
        // No decoder by default; the tooltip test puts its own factory here.
        s.makeDecoder = nullptr;
        auto answer = answerSave;
        auto asked = questions;
        s.askExportTooWide = [answer, asked](QWidget*) {
            ++*asked;
            return *answer;
        };
        auto chosen = chosenFile;
        auto setup = lastSetup;
        s.chooseExportFile = [chosen, setup](QWidget*, const ExportDialogSetup& given) {
            *setup = given;
            return *chosen;
        };
        if (realExport) {
            // Only the export callback comes from the real services. The file choice and the
            // settings stay fake, so no dialog opens and no user setting changes.
            s.exportTable = defaultResultWindowServices().exportTable;
        } else {
            auto done = exports;
            // Records the call and writes nothing, so paths such as /tmp/out/wide.xlsx never need
            // to exist.
            s.exportTable = [done](QWidget*, std::shared_ptr<const Dataset> table, const std::filesystem::path& file,
                                bool) { done->emplace_back(std::move(table), file); };
        }
        s.odsFormat = [] { return false; };
        s.documentsFolder = [] { return std::filesystem::path("/docs"); };
        return s;
    }
};

// Sets the fields by hand and reads no shared state, unlike resultWindowInput, which the first
// test uses to check the family and the filter.
ResultWindowInput inputFor(std::shared_ptr<Dataset> table, std::string name = "Overzicht")
{
    ResultWindowInput input;
    input.table = std::move(table);
    input.instruct = "1";
    input.windowName = std::move(name);
    input.family = "FIN";
    return input;
}

// A table of `rows` rows: a code column and a whole-number column.
std::shared_ptr<Dataset> numbered(std::int64_t rows, bool tags = false)
{
    auto table = std::make_shared<Dataset>();
    table->AddHead("accID", 4);
    table->AddHead("n", 5);
    // Two cells a row. The longest row made here, "A69999" with "69999", has 11 characters, so 12
    // a row is enough for the tables of these tests.
    table->reserve(static_cast<std::size_t>(rows) * 2, static_cast<std::size_t>(rows) * 12);
    for (std::int64_t r = 0; r < rows; ++r) {
        const std::string id = "A" + std::to_string(r);
        const std::string n = std::to_string(r);
        table->appendRow({ id, n });
        // The "T" makes a tag differ from the plain row number that rowTag gives for a table
        // without tags, so the two can't be mistaken for each other.
        if (tags)
            table->appendRowTag("T" + n);
    }
    table->bRowtag = tags;
    return table;
}

// Expected texts such as "1.234,50" need the Dutch number format whatever machine runs the tests.
// The default locale is global to the process, so it is set before each test and put to the C
// locale after it, also when a test changed it in between.
class ResultWindowTest : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_F(ResultWindowTest, OpensOnItsInputWithTheFamilyAndFilterOfTheMoment)
{
    auto table = numbered(3);
    auto source = numbered(1);
    DeclaratiesADF::sADFmainType.set("FIN");
    EntityYearFilter filter;
    filter.years = { "2024" };
    // The filter is in force only while resultWindowInput runs and is cleared before the window is
    // built. The title must still name 2024, which proves that the input carries the filter of its
    // own moment. The second window, whose input is made after the clearing, has no filter in its
    // title.
    DeclaratiesADF::setEntityYearFilter(filter);
    ResultWindowInput input = resultWindowInput(table, "Journaalposten", "2");
    DeclaratiesADF::clearEntityYearFilter();
    // Comes back unchanged from sShareStore(); an input without a value gives an empty string
    // there.
    input.value = "CU|all";
    input.source = source;
    input.extraInfo = "Verklaring";

    FakeServices fake;
    ADFWindowDetails window(input, fake.make());
    EXPECT_EQ(text(window.windowTitle()), "Details - Journaalposten <Filter actief: fiscalYear('2024')>");
    EXPECT_EQ(window.sTitle(), "Journaalposten");
    EXPECT_EQ(window.family(), "FIN");
    EXPECT_EQ(window.DataSetAdd().get(), table.get());
    EXPECT_TRUE(window.bDSbron());
    EXPECT_EQ(window.DSbron().get(), source.get());
    EXPECT_EQ(window.sShareStore(), "CU|all");
    EXPECT_EQ(text(window.LBextra()->text()), "Verklaring");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(window.RoundRecEXTRA()->isVisible());
    // QRect::bottom() is the last pixel row inside the rectangle, hence the extra 1: in a window
    // 400 high, a list ending at row 224 leaves 400 - 224 - 1 = 175 pixels below it.
    EXPECT_EQ(window.height() - window.LBdetails()->geometry().bottom() - 1, 175);

    // The next window, without an explanation and with instruction "1".
    ADFWindowDetails next(resultWindowInput(table, "Journaalposten"), fake.make());
    next.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&next));
    EXPECT_FALSE(next.RoundRecEXTRA()->isVisible());
    EXPECT_FALSE(next.LBextra()->isVisible());
    // The space below the list shrinks from 175 to 94 pixels once the explanation and its frame
    // are hidden.
    EXPECT_EQ(next.height() - next.LBdetails()->geometry().bottom() - 1, 94);
    EXPECT_FALSE(next.bDSbron());
    EXPECT_EQ(next.DSbron(), nullptr);
    EXPECT_EQ(next.sShareStore(), "");
    EXPECT_EQ(text(next.windowTitle()), "Details - Journaalposten");
}

// A null table is valid input: the window opens, counts " 0 / 0" and has no rows. The loop runs it
// with two instructions because the title depends on them.
TEST_F(ResultWindowTest, WithoutATableTheListIsEmpty)
{
    FakeServices fake;
    for (const char* instruct : { "1", "3" }) {
        ResultWindowInput input = inputFor(nullptr);
        input.instruct = instruct;
        ADFWindowDetails window(input, fake.make());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(window.model()->rowCount(), 0);
        EXPECT_EQ(text(window.LBnrShows()->text()), " 0 / 0");
        // Instruction "1" puts the window name after "Details - "; with "3" the title is the bare
        // word, although the input has a name.
        EXPECT_EQ(text(window.windowTitle()), std::string(instruct) == "1" ? "Details - Overzicht" : "Details");
        window.LBdetails_Change(); // a selection change on an empty list
    }
}

// The table has no rows, so these are the starting widths by type, before any value can widen a
// column. Types 2 and 5 start at 100 and types 3, 4, 6 and 7 at 90.
TEST_F(ResultWindowTest, ColumnsTakeHeadingAlignmentAndWidthByType)
{
    auto table = std::make_shared<Dataset>();
    // Type 9 gets the same 250 as text type 1.
    const std::int64_t types[] = { 1, 2, 3, 4, 5, 6, 7, 9 };
    for (std::int64_t type : types)
        table->AddHead("c" + std::to_string(type), type);
    FakeServices fake;
    ADFWindowDetails window(inputFor(table), fake.make());
    const int widths[] = { 250, 100, 90, 90, 100, 90, 90, 250 };
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(window.LBdetails()->columnWidth(c), widths[c]) << c;
        EXPECT_EQ(text(window.model()->headerData(c, Qt::Horizontal).toString()), "c" + std::to_string(types[c]));
    }
    EXPECT_EQ(window.model()->rowCount(), 0);
    EXPECT_EQ(text(window.LBnrShows()->text()), " 0 / 0");
}

TEST_F(ResultWindowTest, CellsAreFormattedInTheUsersLocale)
{
    auto table = std::make_shared<Dataset>();
    table->AddHead("Text", 1);
    table->AddHead("Amount", 2);
    table->AddHead("Whole", 5);
    table->AddHead("Mixed", 6);
    table->AddHead("Flag", 7);
    // A mixed cell carries its kind in its first letter: "R-12.5" is shown as an amount, "-12,50",
    // "I42" as the whole number 42, and "Shallo" as the text "hallo". A whole-number column
    // rounds, so 12.7 becomes 13.
    table->appendRow({ "a", "1234.5", "12.7", "R-12.5", "true" });
    table->appendRow({ "b", "-12.347", "", "I42", "TRUE" });
    // Text that is no number shows as 0,00 in an amount column, and a mixed cell with an unknown
    // first letter, "X5", shows nothing.
    table->appendRow({ "c", "abc", "1234", "X5", "1" });
    // Negative values that round to zero lose their sign: -0.001 shows as "0,00" and -0.4 as "0",
    // never "-0".
    table->appendRow({ "d", "-0.001", "-0.4", "Shallo", "" });
    table->appendRow({ "e", "", "5", "", "false" });
    FakeServices fake;
    ADFWindowDetails window(inputFor(table), fake.make());
    ResultTableModel& model = *window.model();
    // In Warning mode the tester logs a broken model rule instead of ending the run. It stays
    // attached during the reads and ticks below.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);

    const char* expected[5][4] = {
        { "a", "1.234,50", "13", "-12,50" },
        { "b", "-12,35", "0", "42" },
        { "c", "0,00", "1.234", "" },
        { "d", "0,00", "0", "hallo" },
        { "e", "0,00", "5", "" },
    };
    // Only the word "true", in either case, ticks a flag; "1", an empty cell and "false" leave it
    // clear.
    const bool ticked[5] = { true, true, false, false, false };
    for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(text(model.data(model.index(r, c)).toString()), expected[r][c]) << r << "," << c;
        EXPECT_EQ(model.data(model.index(r, 4), Qt::CheckStateRole).toInt(), ticked[r] ? Qt::Checked : Qt::Unchecked);
        // A flag cell has a check state but no display text, otherwise the list would print "true"
        // beside the box.
        EXPECT_FALSE(model.data(model.index(r, 4)).isValid());
    }
    // Masked with the horizontal flag because the alignment may hold a vertical one as well.
    EXPECT_EQ(
        model.data(model.index(0, 1), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight, Qt::AlignRight);
    EXPECT_EQ(
        model.data(model.index(0, 0), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignLeft, Qt::AlignLeft);

    // Ticking lives in the list; the table keeps its text.
    EXPECT_TRUE(model.setData(model.index(2, 4), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(model.setData(model.index(0, 4), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_TRUE(model.isTicked(2, 4));
    EXPECT_FALSE(model.isTicked(0, 4));
    // GetCell counts rows and columns from 1 and the model from 0, so model cell (2, 4) is table
    // cell (3, 5).
    EXPECT_EQ(table->GetCell(3, 5), "1");
    EXPECT_EQ(table->GetCell(1, 5), "true");
    EXPECT_TRUE(model.flags(model.index(0, 4)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsUserCheckable);
}

// The lengths the column fitting reads without formatting are the lengths of
// the texts shown, at the edges where rounding adds a digit or drops the sign.
TEST_F(ResultWindowTest, TextLengthsAreThoseOfTheShownTexts)
{
    // Values around the places where the length changes: -0.004 rounds to zero and loses its sign,
    // while 999.994 stays at six characters and 999.995 lies on the edge of gaining a digit and a
    // group mark. Exponents, stray spaces, leading zeros and plain text test the reading of the
    // number itself.
    const char* amounts[] = { "0", "-0.004", "-0.005", "0.995", "9.995", "-9.996", "999.994", "999.995", "-999999.999",
        "1234567.891", "99999999999.99", "9999999999999.99", "-123456789012345678", "1e5", "abc", "", " -42.1",
        "00012.5", "+7" };
    // Lengths are counted in QString units, not bytes. A two-byte UTF-8 sequence gives one unit
    // and a four-byte one gives two, while a byte that is not valid UTF-8 still yields a shown
    // character.
    const char* texts[] = { "", "plain", "\xc3\xa9t\xc3\xa9", "\xf0\x9f\x98\x80 smile", "\xff broken" };
    auto table = std::make_shared<Dataset>();
    table->AddHead("Text", 1);
    table->AddHead("Amount", 2);
    table->AddHead("Whole", 5);
    table->AddHead("Mixed", 6);
    table->AddHead("Flag", 7);
    // Three passes over the 19 amounts, 57 rows, one pass for each mixed kind.
    const std::size_t rows = std::size(amounts) * 3;
    for (std::size_t r = 0; r < rows; ++r) {
        const std::string amount = amounts[r % std::size(amounts)];
        // Integer division picks the kind by pass: rows 0 to 18 get "R", 19 to 37 "I" and 38 to 56
        // "S", so each amount is tried under each kind.
        const char mixedKind = "RIS"[r / std::size(amounts)];
        table->appendRow({ texts[r % std::size(texts)], amount, amount, mixedKind + amount, "true" });
    }
    for (const QLocale& locale : { QLocale(QLocale::Dutch, QLocale::Netherlands), QLocale::c(),
             QLocale(QLocale::German, QLocale::Switzerland) }) {
        // Set before the window is built, so that the model and the texts it is compared with use
        // the same number format. TearDown puts the default back.
        QLocale::setDefault(locale);
        FakeServices fake;
        ADFWindowDetails window(inputFor(table), fake.make());
        const ResultTableModel& model = *window.model();
        // Guards the loops below: with no rows loaded they would compare nothing and pass.
        ASSERT_EQ(model.rowCount(), static_cast<int>(rows));
        for (int r = 0; r < model.rowCount(); ++r)
            for (int c = 0; c < model.columnCount(); ++c)
                EXPECT_EQ(model.textLength(r, c), model.data(model.index(r, c)).toString().size()) << text(
                    locale.name()) << " " << r << "," << c << ": " << text(model.data(model.index(r, c)).toString());
    }
}

// An amount column takes the width of its widest value, wherever in the batch it is.
TEST_F(ResultWindowTest, AmountColumnsWidenToTheirWidestValue)
{
    auto table = std::make_shared<Dataset>();
    table->AddHead("Amount", 2);
    table->AddHead("Whole", 5);
    // The wide values sit deep in the table, at rows 17321 and 9999, so a fit that samples only
    // the first rows would miss them. All 20000 rows fall within the first batch of 30000.
    for (int r = 0; r < 20000; ++r)
        table->appendRow({ r == 17321 ? "-123456789012.5" : "1.5", r == 9999 ? "98765432109876" : "3" });
    FakeServices fake;
    ADFWindowDetails window(inputFor(table), fake.make());
    QTableView& list = *window.LBdetails();
    // Rebuilds the style option from the list's own font and viewport, so that sizeHint measures
    // the cell as the list would.
    QStyleOptionViewItem option;
    option.initFrom(list.viewport());
    option.font = list.font();
    option.fontMetrics = list.fontMetrics();
    const ResultTableModel& model = *window.model();
    const int amount = list.itemDelegate()->sizeHint(option, model.index(17321, 0)).width();
    const int whole = list.itemDelegate()->sizeHint(option, model.index(9999, 1)).width();
    // 100 is the starting width of both columns. If the values fitted in it, the checks below
    // would pass without any widening.
    EXPECT_GT(amount, 100);
    EXPECT_GT(whole, 100);
    EXPECT_GE(list.columnWidth(0), amount);
    EXPECT_GE(list.columnWidth(1), whole);
    // One pixel of slack at most, so a fit that guesses too wide fails as well.
    EXPECT_LE(list.columnWidth(0), amount + 1);
    EXPECT_LE(list.columnWidth(1), whole + 1);
}

TEST_F(ResultWindowTest, RowsArriveInBatchesAsTheListScrolls)
{
    struct Case {
        std::int64_t rows;
        bool tags;
        std::vector<std::string> labels; // after opening, then after each scroll to the end
    };
    // Rows load 30000 at a time. The cases are exactly one batch, one row more, and 70000, which
    // takes three batches: 30000, 60000, 70000. The last label of the first and third case
    // repeats, since a scroll with nothing left to load must change nothing.
    const Case cases[] = {
        { 30000, false, { "30000 / 30000", "30000 / 30000" } },
        { 30001, true, { "30000 / 30001", "30001 / 30001" } },
        { 70000, false, { "30000 / 70000", "60000 / 70000", "70000 / 70000", "70000 / 70000" } },
    };
    FakeServices fake;
    for (const Case& c : cases) {
        auto table = numbered(c.rows, c.tags);
        ADFWindowDetails window(inputFor(table), fake.make());
        QAbstractItemModelTester tester(window.model(), QAbstractItemModelTester::FailureReportingMode::Warning);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(window.bRowtag(), c.tags);
        EXPECT_EQ(text(window.LBnrShows()->text()), c.labels[0]) << c.rows;
        for (std::size_t step = 1; step < c.labels.size(); ++step) {
            // No event loop runs between the scroll and the check, so the new rows and the label
            // must be ready when these calls return. Each pass may add one batch only.
            window.LBdetails()->scrollToBottom();
            QScrollBar* bar = window.LBdetails()->verticalScrollBar();
            bar->setValue(bar->maximum());
            EXPECT_EQ(text(window.LBnrShows()->text()), c.labels[step]) << c.rows << " step " << step;
        }
        ResultTableModel& model = *window.model();
        const int last = model.rowCount() - 1;
        EXPECT_EQ(last + 1, c.rows);
        if (c.tags) {
            EXPECT_EQ(text(model.rowTag(last).toString()), "T" + std::to_string(last));
        } else {
            // Without tags a row is known by its number, through rowTag and through the UserRole
            // of its first cell. The last row is checked because it arrived in the latest batch,
            // where an offset counted per batch would show.
            EXPECT_EQ(model.rowTag(last).toLongLong(), last);
            EXPECT_EQ(model.data(model.index(last, 0), Qt::UserRole).toLongLong(), last);
        }
        EXPECT_EQ(text(model.data(model.index(last, 0)).toString()), "A" + std::to_string(last));
    }
}

TEST_F(ResultWindowTest, ATableOfMoreThan255ColumnsIsOfferedForExportAndTheWindowCloses)
{
    // The window closes whatever the answer is; the answer decides only whether the export runs
    // first.
    for (const bool save : { false, true }) {
        auto table = std::make_shared<Dataset>();
        for (int c = 1; c <= 256; ++c)
            table->AddHead("k" + std::to_string(c), 1);
        std::vector<std::string> row(256, "x");
        // Passed as a span, as a row of 256 cells can't be written out as a braced list like the
        // others.
        table->appendRow(std::span<const std::string>(row));
        table->bRowtag = true;
        FakeServices fake;
        *fake.answerSave = save;
        *fake.chosenFile = std::filesystem::path("/tmp/out/wide.xlsx");
        ADFWindowDetails window(inputFor(table), fake.make());
        // A table that is too wide is not loaded at all: the model has no columns, and the window
        // reports no row tags although the table has them.
        EXPECT_EQ(window.model()->columnCount(), 0);
        EXPECT_FALSE(window.bRowtag());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The question must wait until the window is on screen, so it is still unasked here. The
        // wait below gives it time to come and the window time to close.
        EXPECT_EQ(*fake.questions, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 4000);
        EXPECT_EQ(*fake.questions, 1);
        ASSERT_EQ(fake.exports->size(), save ? 1U : 0U);
        if (save) {
            EXPECT_EQ(fake.exports->front().first.get(), table.get());
            EXPECT_EQ(fake.exports->front().second, std::filesystem::path("/tmp/out/wide.xlsx"));
        }
    }
    // 255 columns are shown.
    auto table = std::make_shared<Dataset>();
    for (int c = 1; c <= 255; ++c)
        table->AddHead("k" + std::to_string(c), 1);
    FakeServices fake;
    ADFWindowDetails window(inputFor(table), fake.make());
    EXPECT_EQ(window.model()->columnCount(), 255);
    // 255 columns is still within the limit, so the timer TimerMelding is idle.
    EXPECT_FALSE(window.TimerMelding()->isActive());
}

TEST_F(ResultWindowTest, RememberedSizeIsUsedWhenBothSidesArePositive)
{
    struct Case {
        const char* width;
        const char* height;
        QSize size;
    };
    // A side that is zero, negative, empty or no number discards both sides: "0" by "500" gives
    // 754 by 400, not a height of 500. Fractions are cut off, not rounded, so 900.9 becomes 900. A
    // width above 32000 is brought down to it, while the height of 600 is kept.
    const Case cases[] = {
        { "900", "500", QSize(900, 500) },
        { "0", "500", QSize(754, 400) },
        { "-900", "500", QSize(754, 400) },
        { "900.9", "500.2", QSize(900, 500) },
        { "", "", QSize(754, 400) },
        { "abc", "500", QSize(754, 400) },
        { "100", "100", QSize(754, 400) }, // the smallest size applies
        { "40000", "600", QSize(32000, 600) },
    };
    for (const Case& c : cases) {
        FakeServices fake;
        fake.settings->values = { { "WDETwidth", c.width }, { "WDETheight", c.height } };
        ADFWindowDetails window(inputFor(numbered(1)), fake.make());
        EXPECT_EQ(window.size(), c.size) << c.width << " x " << c.height;
    }
}

TEST_F(ResultWindowTest, SizeIsStoredWhenAResizeEnds)
{
    FakeServices fake;
    ADFWindowDetails window(inputFor(numbered(1)), fake.make());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.resize(800, 450);
    window.resize(820, 460);
    window.resize(830, 470);
    // Showing the window and three quick resizes have stored nothing yet; writing waits until the
    // size has settled.
    EXPECT_TRUE(fake.settings->writes.empty());
    // Two writes in all, one for the width and one for the height, so the three resizes ended in a
    // single store of the last size.
    QTRY_COMPARE_WITH_TIMEOUT(fake.settings->writes.size(), 2U, 3000);
    EXPECT_EQ(fake.settings->values["WDETwidth"], "830");
    EXPECT_EQ(fake.settings->values["WDETheight"], "470");

    // A resize still settling when the window closes is stored too.
    window.resize(840, 480);
    window.close();
    // Read without waiting: close() itself has to store the pending size, as no timer gets another
    // chance here.
    EXPECT_EQ(fake.settings->values["WDETwidth"], "840");
    EXPECT_EQ(fake.settings->values["WDETheight"], "480");
}

// The total appears as the tooltip of the selected cells in the summed column. The steps build on
// each other, each starting from the selection the previous click left.
TEST_F(ResultWindowTest, SelectionSumFollowsTheClickedColumn)
{
    auto table = std::make_shared<Dataset>();
    table->AddHead("desc", 1);
    table->AddHead("aantal", 5);
    table->AddHead("amnt", 2);
    table->appendRow({ "a", "1234", "12.50" });
    table->appendRow({ "b", "1000", "-1000.25" });
    table->appendRow({ "c", "5", "0" });
    FakeServices fake;
    ADFWindowDetails window(inputFor(table), fake.make());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ResultTableModel& model = *window.model();
    QTableView& list = *window.LBdetails();

    // visualRect gives a usable position only for a cell that is laid out in the list, so the
    // window must be shown before any click.
    const auto click = [&](int row, int column, Qt::KeyboardModifiers keys = {}) {
        QTest::mouseClick(list.viewport(), Qt::LeftButton, keys, list.visualRect(model.index(row, column)).center());
    };
    const auto tip
        = [&](int row, int column) { return text(model.data(model.index(row, column), Qt::ToolTipRole).toString()); };

    // The first click on an amount sums that amount.
    click(0, 2);
    EXPECT_EQ(window.iColClick(), 2);
    EXPECT_EQ(window.iRowClick(), 0);
    EXPECT_EQ(tip(0, 2), "Som : 12,50");

    // Three rows, then one deselected.
    click(2, 2, Qt::ShiftModifier);
    // Rows 0 to 2 are selected: 12.50 - 1000.25 + 0 = -987.75, shown on each selected cell of the
    // column.
    EXPECT_EQ(tip(0, 2), "Som : -987,75");
    EXPECT_EQ(tip(2, 2), "Som : -987,75");
    // Control takes row 1 out, which leaves 12.50 + 0. The deselected cell must lose its tooltip
    // as well.
    click(1, 2, Qt::ControlModifier);
    EXPECT_EQ(tip(0, 2), "Som : 12,50");
    EXPECT_EQ(tip(2, 2), "Som : 12,50");
    EXPECT_FALSE(model.data(model.index(1, 2), Qt::ToolTipRole).isValid());

    // Another summed column: its own cells are summed, not the last column's.
    click(0, 1);
    // A plain click reduces the selection to row 0 and moves the sum to the whole-number column.
    // Totals have two decimals there too; with row 1 added it is 1234 + 1000 = 2234.
    EXPECT_EQ(tip(0, 1), "Som : 1.234,00");
    click(1, 1, Qt::ControlModifier);
    EXPECT_EQ(tip(0, 1), "Som : 2.234,00");
    EXPECT_EQ(tip(1, 1), "Som : 2.234,00");
    EXPECT_FALSE(model.data(model.index(2, 1), Qt::ToolTipRole).isValid());

    // A text column pressed: the sum of the whole-number column stays.
    click(1, 0);
    EXPECT_EQ(window.iColClick(), 0);
    // The plain click leaves only row 1 selected, yet the cell of row 0 keeps its total: a press
    // on a column that is not summed does not work out a new one.
    EXPECT_EQ(tip(0, 1), "Som : 2.234,00");
    EXPECT_FALSE(model.data(model.index(1, 0), Qt::ToolTipRole).isValid());

    // The only selected row deselected: no cell shows a total.
    click(1, 2, Qt::ControlModifier);
    EXPECT_TRUE(list.selectionModel()->selectedRows().isEmpty());
    EXPECT_FALSE(model.data(model.index(1, 2), Qt::ToolTipRole).isValid());
    EXPECT_FALSE(model.data(model.index(0, 2), Qt::ToolTipRole).isValid());
}

// Answers without any database. rgsDescription repeats the code it was given, so a tooltip shows
// which cell was looked up; the names these tests don't need come back empty.
class FixedDecoder : public CodeDecoder {
public:
    int opened = 0;
    std::string countryName(std::string_view) override { return {}; }
    std::string currencyName(std::string_view) override { return {}; }
    std::string rgsDescription(std::string_view code) override { return "RGS " + std::string(code); }
    std::string weekday(std::string_view) override { return "Vrijdag"; }
    std::string xasInfo(std::string_view, std::string_view) override { return {}; }
};

TEST_F(ResultWindowTest, TooltipsDecodeCodesWithOneDecoderPerWindow)
{
    auto table = std::make_shared<Dataset>();
    table->AddHead("accTp", 4);
    table->AddHead("RGScode", 4);
    table->AddHead("trDt", 3);
    table->appendRow({ "b", "BIva", "2024-03-01" });
    table->appendRow({ "X", "WAfs", "2024-03-01" });
    FakeServices fake;
    ResultWindowServices services = fake.make();
    auto made = std::make_shared<int>(0);
    // Counts the decoders made, to show that the tooltips of one window share a single one.
    services.makeDecoder = [made]() -> std::unique_ptr<CodeDecoder> {
        ++*made;
        return std::make_unique<FixedDecoder>();
    };
    ADFWindowDetails window(inputFor(table), services);
    ResultTableModel& model = *window.model();
    // The text for account type "b" comes from none of the decoder's answers. An unknown type,
    // "X", gives no tooltip at all.
    EXPECT_EQ(text(model.data(model.index(0, 0), Qt::ToolTipRole).toString()), "Balansrekening");
    EXPECT_FALSE(model.data(model.index(1, 0), Qt::ToolTipRole).isValid());
    EXPECT_EQ(text(model.data(model.index(1, 1), Qt::ToolTipRole).toString()), "RGS WAfs");
    EXPECT_EQ(text(model.data(model.index(0, 2), Qt::ToolTipRole).toString()), "Vrijdag");
    EXPECT_EQ(*made, 1);

    ResultWindowInput pos = inputFor(table);
    // The same table and services with another family: the account type is no longer explained, so
    // the meaning of a column depends on the family as well as its heading.
    pos.family = "POS";
    ADFWindowDetails cash(pos, services);
    EXPECT_FALSE(cash.model()->data(cash.model()->index(0, 0), Qt::ToolTipRole).isValid());
}

TEST_F(ResultWindowTest, DrillDownColumnsArePaintedPaleBlue)
{
    auto table = std::make_shared<Dataset>();
    table->AddHead("accID", 4);
    table->AddHead("desc", 1);
    // Empty cells, so that the pixel at the centre of a cell is background and not part of a
    // letter.
    table->appendRow({ "", "" });
    table->appendRow({ "", "" });
    FakeServices fake;
    ADFWindowDetails window(inputFor(table), fake.make());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(window.isDrillDownColumn(0));
    EXPECT_FALSE(window.isDrillDownColumn(1));
    EXPECT_FALSE(window.darkAppearance());
    QTableView& list = *window.LBdetails();
    const QImage image = list.viewport()->grab().toImage();
    list.clearSelection();
    // Cell positions are in viewport coordinates and index the grabbed image directly, which holds
    // at a device pixel ratio of 1.
    const QPoint marked = list.visualRect(window.model()->index(1, 0)).center();
    const QPoint plain = list.visualRect(window.model()->index(1, 1)).center();
    EXPECT_EQ(QColor(image.pixel(marked)), QColor(0xF0, 0xFB, 0xFE));
    EXPECT_NE(QColor(image.pixel(plain)), QColor(0xF0, 0xFB, 0xFE));
    // Below the last row nothing is shaded.
    const QPoint below(marked.x(), list.visualRect(window.model()->index(1, 0)).bottom() + 20);
    EXPECT_NE(QColor(image.pixel(below)), QColor(0xF0, 0xFB, 0xFE));

    // The dark appearance: yellow text, no background.
    QPalette dark = window.palette();
    dark.setColor(QPalette::Window, Qt::black);
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, Qt::black);
    dark.setColor(QPalette::Text, Qt::white);
    window.setPalette(dark);
    EXPECT_TRUE(window.darkAppearance());
    const QImage darkImage = list.viewport()->grab().toImage();
    EXPECT_NE(QColor(darkImage.pixel(marked)), QColor(0xF0, 0xFB, 0xFE));
}

TEST_F(ResultWindowTest, ExportAsksForAFileRemembersItsFolderAndWritesTheWholeTable)
{
    testing::TempDir dir;
    // Registered before the export, because the real export callback is used here.
    jobs::registerSpreadsheetJob(',');
    // One row more than a batch, so an export that took its rows from the list would come out a
    // row short.
    auto table = numbered(30001);
    FakeServices fake;
    fake.realExport = true;
    fake.settings->values["SaveFolder"] = "/remembered";
    ADFWindowDetails window(inputFor(table), fake.make());

    // Cancelled: nothing stored, nothing written.
    window.ExportToExcel();
    // The folder stored under SaveFolder goes before the documents folder "/docs" of the fake.
    EXPECT_EQ(fake.lastSetup->startFolder, std::filesystem::path("/remembered"));
    EXPECT_EQ(text(fake.lastSetup->suggestedName), "ExportDetails.xlsx");
    EXPECT_EQ(text(fake.lastSetup->typeName), "XLSX/Excel");
    EXPECT_TRUE(fake.settings->writes.empty());

    const std::filesystem::path file = dir.path() / "uit.xlsx";
    *fake.chosenFile = file;
    window.ExportToExcel();
    // The folder of the chosen file is stored, not the file, and only once a file has been chosen.
    EXPECT_EQ(fake.settings->values["SaveFolder"], dir.path().string());
    // Checked right after the call, so ExportToExcel must not return before the file is written.
    ASSERT_TRUE(std::filesystem::exists(file));
    const auto check = testing::runCommand("unzip -t " + testing::shellQuote(file.string()));
    EXPECT_EQ(check.exitCode, 0) << check.output;
    // Every row of the table, not only the 30,000 in the list, plus the heading row.
    const auto sheet = testing::runCommand(
        "unzip -p " + testing::shellQuote(file.string()) + " xl/worksheets/sheet1.xml | grep -o '<row ' | wc -l");
    // 30001 rows of data and one heading row.
    EXPECT_EQ(std::stoll(sheet.output), 30002);
}

TEST_F(ResultWindowTest, ExportAsOpenDocumentIsReadByTheOfficeSuite)
{
    testing::TempDir dir;
    jobs::registerSpreadsheetJob(',');
    auto table = std::make_shared<Dataset>();
    table->AddHead("accID", 4);
    table->AddHead("amnt", 2);
    table->AddHead("Match", 7);
    table->appendRow({ "1000", "1234.5", "true" });
    table->appendRow({ "1300", "-12.35", "false" });
    FakeServices fake;
    fake.realExport = true;
    *fake.chosenFile = dir.path() / "uit.ods";
    ResultWindowServices services = fake.make();
    // Replaced in the copy made for this window, before the window gets it; the fake itself would
    // still answer XLSX.
    services.odsFormat = [] { return true; };
    ADFWindowDetails window(inputFor(table), services);
    window.ExportToExcel();
    EXPECT_EQ(text(fake.lastSetup->suggestedName), "ExportDetails.ods");
    const auto file = dir.path() / "uit.ods";
    const auto check = testing::runCommand("unzip -t " + testing::shellQuote(file.string()));
    ASSERT_EQ(check.exitCode, 0) << check.output;
    // Skips only after the archive test, so a machine without an office suite still checks that
    // the file is a sound zip.
    if (testing::officeProgram().empty())
        GTEST_SKIP() << "no office suite to read the file back";
    const auto rows = testing::officeCsv(file, dir.path());
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 3U);
    EXPECT_EQ((*rows)[0], (std::vector<std::string> { "accID", "amnt", "Match" }));
    EXPECT_EQ((*rows)[1][0], "1000");
    // The amount comes back as 1234.5, not as the "1.234,50" of the list: the file holds the value
    // and not the shown text.
    EXPECT_EQ((*rows)[1][1], "1234.5");
    EXPECT_EQ((*rows)[2][1], "-12.35");
}

TEST(ResultWindowExportSpec, FollowsTheFormatSwitch)
{
    // An empty remembered folder falls back to the documents folder; the second setup shows that a
    // remembered one wins.
    const ExportDialogSetup ods = exportDialogSetup(true, "", "/home/u/Documenten");
    EXPECT_EQ(text(ods.typeName), "ODS/Excel");
    EXPECT_EQ(text(ods.extension), "ods");
    EXPECT_EQ(text(ods.title), "Opslaan als ODS/Excel");
    EXPECT_EQ(text(ods.suggestedName), "ExportDetails.ods");
    EXPECT_EQ(ods.startFolder, std::filesystem::path("/home/u/Documenten"));
    const ExportDialogSetup xlsx = exportDialogSetup(false, "/data/uit", "/home/u/Documenten");
    EXPECT_EQ(text(xlsx.title), "Opslaan als XLSX/Excel");
    EXPECT_EQ(xlsx.startFolder, std::filesystem::path("/data/uit"));
}

} // namespace
} // namespace result_window_test
} // namespace tallyrin::views
