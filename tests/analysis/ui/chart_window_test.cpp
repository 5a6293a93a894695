/*
 * Checks the chart from three sides: the drawn image, the window that shows, saves and copies it,
 * and the dialog that picks its options. The image tests turn rows of text into points, render
 * them and look up single pixels at places worked out by hand from margins and scale, so a change
 * in layout has to be carried into those numbers. The window tests replace settings, file dialog
 * and messages with fakes that read and fill the fixture's members; a paint has to come first,
 * since the window saves and copies the picture left by its last paint. The dialog tests follow
 * the choices into an answer string and back into options.
 */
#include "analysis/ui/chart_picture.h"
#include "analysis/ui/chart_window.h"
#include "analysis/ui/graph_options_dialog.h"

#include "core/dataset.h"
#include "core/shared_state.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFont>
#include <QFontMetricsF>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tallyrin {
namespace {

// The series rows as the launchers hand them over.
std::shared_ptr<Dataset> series(std::initializer_list<std::pair<const char*, const char*>> rows)
{
    auto table = std::make_shared<Dataset>();
    // The order of the heads fixes the order of the cells: the first string of a pair is the date,
    // the second the amount. Both go in as text, which lets a test pass values that are no date or
    // no number.
    table->AddHead("Date", Dataset::Date);
    table->AddHead("Data", Dataset::Amount);
    for (const auto& [date, value] : rows)
        table->appendRow({ date, value });
    return table;
}

std::vector<ChartPoint> points(std::initializer_list<std::pair<const char*, const char*>> rows)
{
    // The table is gone once this statement ends, so the points have to hold their own values.
    return chartPoints(*series(rows));
}

bool isColour(const QImage& image, int x, int y, QRgb colour)
{
    // The mask drops the alpha byte, so only red, green and blue count, whatever alpha the image
    // format reports.
    return (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
}

// True when a pixel of that colour lies within one pixel of (x, y) vertically.
bool colourNear(const QImage& image, int x, double y, QRgb colour)
{
    // The cast cuts off the fraction: y = 251.67 gives row 251, and rows 250 to 252 are searched.
    // The slack takes up rounding and antialiasing. Rows outside the image are skipped, but x is
    // not checked and must lie inside it.
    const int row = static_cast<int>(y);
    for (int r = row - 1; r <= row + 1; ++r)
        if (r >= 0 && r < image.height() && isColour(image, x, r, colour))
            return true;
    return false;
}

// Axis, ticks, zero line and grid are looked up in black, the series in blue, the trend in red and
// the bare canvas in white.
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kWhite = qRgb(255, 255, 255);

TEST(ChartPicture, AxisZeroLineAndTicksAtTheirPixels)
{
    // max 100, min -50 on 850 × 450: values from y = 45 to 355, 31 pixels per
    // tick step, zero two thirds down at 45 + 100 × 310 / 150.
    const QImage image = renderChart(
        points({ { "2024-01-01", "100" }, { "2024-01-11", "-50" } }), QSize(850, 450), false, true, QLatin1Char('.'));
    ASSERT_EQ(image.size(), QSize(850, 450));
    // The axis at x = 142.5 from y = 22.5 to 377.5.
    const auto axisAt = [&](int y) { return isColour(image, 142, y, kBlack) || isColour(image, 143, y, kBlack); };
    // Rows 24 and 376 lie just inside the ends of the axis, 15 and 385 a few pixels beyond them.
    EXPECT_TRUE(axisAt(24));
    EXPECT_TRUE(axisAt(200));
    EXPECT_TRUE(axisAt(376));
    EXPECT_FALSE(axisAt(15));
    EXPECT_FALSE(axisAt(385));
    // Eleven ticks from x0 - 5 to x0 + 5, nothing between them.
    for (int l = 0; l <= 10; ++l) {
        // Column 139 falls between the tick's left end at 137.5 and the axis at 142.5, so it meets
        // a tick without touching the axis. Fifteen pixels further down is about halfway to the
        // next tick, where the canvas must still be white.
        EXPECT_TRUE(colourNear(image, 139, 45 + 31.0 * l, kBlack)) << "tick " << l;
        EXPECT_TRUE(isColour(image, 139, static_cast<int>(45 + 31.0 * l + 15), kWhite)) << "after tick " << l;
    }
    // The zero line is at 45 + 206.67 = 251.67. Column 720 lies between the grid lines at 696.7
    // and 752.1, so a black pixel here cannot come from one of those.
    EXPECT_TRUE(colourNear(image, 720, 45 + 100 * 310.0 / 150, kBlack));
    // Grid lines at x0 + k × 665 / 12, the last one at the last date.
    EXPECT_TRUE(isColour(image, 253, 300, kBlack) || isColour(image, 254, 300, kBlack));
    // Blue counts too, because the series drops from 100 to -50 at the last date and its vertical
    // stroke shares this column with the grid line.
    EXPECT_TRUE(isColour(image, 807, 300, kBlack) || isColour(image, 808, 300, kBlack)
        || isColour(image, 807, 300, kBlue) || isColour(image, 808, 300, kBlue));
    // Value labels start at x = 42.5: dark pixels left of the ticks only there.
    int labelPixels = 0;
    // Looks only around the top label, next to the tick at y = 45. Counting dark pixels shows that
    // text was drawn without depending on the shape of the font's glyphs.
    for (int x = 40; x < 130; ++x)
        for (int y = 30; y < 60; ++y)
            labelPixels += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    EXPECT_GT(labelPixels, 10);
    // Column 30 lies left of the labels' start at 42.5 and has to stay empty over the whole
    // height.
    for (int y = 30; y < 360; ++y)
        ASSERT_TRUE(isColour(image, 30, y, kWhite)) << y;
}

TEST(ChartPicture, StepsHoldTheValueUntilTheNextDate)
{
    // (day 0, 100) and (day 10, 300): g = 300 / 310, y(100) = 45 + 200 / g.
    const QImage image = renderChart(
        points({ { "2024-03-01", "100" }, { "2024-03-11", "300" } }), QSize(850, 450), false, true, QLatin1Char('.'));
    // The span runs from 0 to 300 over 310 pixels, so 100 lands at 45 + 206.67 = 251.67. At x =
    // 500 the line must still be there, not yet at the 300 level on y = 45.
    const double y100 = 45 + 200 * 310.0 / 300;
    EXPECT_TRUE(colourNear(image, 500, y100, kBlue));
    EXPECT_FALSE(colourNear(image, 500, 45, kBlue));
    const auto blueColumnAt = [&](int y) { return isColour(image, 807, y, kBlue) || isColour(image, 808, y, kBlue); };
    // The jump at the last date goes from y = 251.67 up to 45: row 150 is on it, row 300 lies
    // below it.
    EXPECT_TRUE(blueColumnAt(150));
    EXPECT_FALSE(blueColumnAt(300));
    // All values positive: zero at the bottom of the value span.
    EXPECT_TRUE(colourNear(image, 720, 355, kBlack));
}

TEST(ChartPicture, TrendCentredOnTheMiddleOfTheRange)
{
    // Days 0, 1, 3 with values 0, 1, 3: from -8/57 to 160/57, not from 0 to 3.
    const auto three = points({ { "2024-05-01", "0" }, { "2024-05-02", "1" }, { "2024-05-04", "3" } });
    // The line passes through the mean value 4/3 at the middle of the range, day 1.5. Its slope is
    // the sum of (day - 1.5) × (value - 4/3), which is 14/3, over the sum of (day - 1.5)², which
    // is 19/4: 56/57. The ends are therefore 4/3 ± 1.5 × 56/57, or -8/57 and 160/57.
    const QImage image = renderChart(three, QSize(850, 450), true, true, QLatin1Char('.'));
    const auto y = [](double v) { return 45 + (3 - v) * 310.0 / 3; };
    // Column 400 is 0.387 of the way along. The expected trend is 1.001 there, at y = 251.6, while
    // a straight line from 0 to 3 would give 1.162 at y = 235.0. The gap of some 17 pixels is far
    // wider than the slack of colourNear, so the two cannot be confused.
    const double fraction = (400 - 142.5) / 665;
    const double expected = y(-8.0 / 57 + fraction * (168.0 / 57));
    EXPECT_TRUE(colourNear(image, 400, expected, kRed)) << expected;
    EXPECT_FALSE(colourNear(image, 400, y(fraction * 3), kRed));
    // Same points with the trend switched off: the red pixel found above must come from the trend
    // and from nothing else in the picture.
    const QImage without = renderChart(three, QSize(850, 450), false, true, QLatin1Char('.'));
    EXPECT_FALSE(colourNear(without, 400, expected, kRed));
}

TEST(ChartPicture, DegenerateSeriesAndCanvasesDrawWithoutDividingByZero)
{
    struct Case {
        const char* what;
        std::vector<ChartPoint> points;
        QSize size;
    };
    const Case cases[] = {
        { "no points", {}, QSize(850, 450) },
        { "one date", points({ { "2024-12-31", "250.5" } }), QSize(850, 450) },
        { "same first and last date", points({ { "2024-12-31", "1" }, { "2024-12-31", "-2" } }), QSize(850, 450) },
        { "all zero", points({ { "2024-01-01", "0" }, { "2024-02-01", "0" } }), QSize(850, 450) },
        { "tiny canvas", points({ { "2024-01-01", "5" }, { "2024-02-01", "7" } }), QSize(100, 60) },
        { "no height", points({ { "2024-01-01", "5" }, { "2024-02-01", "7" } }), QSize(24, 0) },
    };
    for (const Case& c : cases) {
        const QImage image = renderChart(c.points, c.size, true, true, QLatin1Char(','));
        // A QImage with a side of zero is null, so the 24 × 0 case passes only when renderChart
        // still makes an image that has pixels.
        EXPECT_FALSE(image.isNull()) << c.what;
    }
    // One date: its point on the axis, its value on the top line.
    const QImage one
        = renderChart(points({ { "2024-12-31", "250.5" } }), QSize(850, 450), true, true, QLatin1Char('.'));
    // The axis itself covers columns 142 and 143, so the marker of the point is looked for on
    // either side of it.
    EXPECT_TRUE(colourNear(one, 140, 45, kBlue) || colourNear(one, 145, 45, kBlue));
}

TEST(ChartPicture, DateLabelsThatWouldOverlapAreLeftOut)
{
    QFont font(QStringLiteral("Helvetica"));
    font.setPointSizeF(10);
    const QFontMetricsF metrics(font);
    // The range is cut into twelve equal parts, which gives at most thirteen labels, both ends
    // included.
    const auto year = points({ { "2023-01-01", "1" }, { "2023-12-31", "2" } });
    const struct {
        int width;
        bool all; // all thirteen fit
    } cases[] = { { 850, false }, { 600, false }, { 3000, true } };
    for (const auto& c : cases) {
        const auto labels = chartDateLabels(year, QSize(c.width, 450), metrics);
        ASSERT_FALSE(labels.empty()) << c.width;
        EXPECT_EQ(labels.front().text, QStringLiteral("2023-01-01")) << c.width;
        // Compares two truths: on the narrow canvases the test fails if all thirteen labels are
        // kept, on the wide one if any is dropped.
        EXPECT_EQ(labels.size() == 13, c.all) << c.width << " kept " << labels.size();
        EXPECT_GE(labels.size(), 3u) << c.width;
        // A label must start beyond the end of the one before it, measured with the same metrics
        // that chartDateLabels was given. Touching is not enough.
        for (std::size_t i = 1; i < labels.size(); ++i)
            EXPECT_GT(labels[i].left, labels[i - 1].left + metrics.horizontalAdvance(labels[i - 1].text))
                << c.width << " label " << i;
    }
    // A single date has no range to divide and gets one label instead of thirteen on the same
    // spot; without points there is none.
    EXPECT_EQ(chartDateLabels(points({ { "2024-12-31", "1" } }), QSize(850, 450), metrics).size(), 1u);
    EXPECT_TRUE(chartDateLabels({}, QSize(850, 450), metrics).empty());
}

TEST(ChartPicture, ValueLabelsAndSeriesReading)
{
    const struct {
        double value;
        QChar separator;
        const char* label;
    } labels[] = {
        { 100, '.', "100.00" },
        { -5, ',', "-5,00" },
        { 0, '.', "0.00" },
        { -0.001, '.', "0.00" },
        { 12345.678, ',', "12.345,68" },
        { -35, '.', "-35.00" },
        { 999.994, ',', "999,99" },
        { 1000, '.', "1,000.00" },
        { -474643395.5, ',', "-474.643.395,50" },
        { -100000, '.', "-100,000.00" },
    };
    // The separator is the decimal sign, and the other of comma and point groups the thousands.
    // Rounding to cents comes before the sign is settled: -0.001 becomes 0.00 without a minus.
    for (const auto& c : labels)
        EXPECT_EQ(chartValueLabel(c.value, c.separator).toStdString(), c.label) << c.value;

    const auto read = points(
        { { "2024-01-01", "12.5" }, { "2024-01-02", "abc" }, { "2024-13-01", "9" }, { "2024-01-03", "-7,5" } });
    // Three of the four rows remain. An amount that is no number counts as 0 and keeps its date,
    // but month 13 is no date and drops the row. "-7,5" is read up to the comma and gives -7.
    ASSERT_EQ(read.size(), 3u);
    EXPECT_DOUBLE_EQ(read[0].value, 12.5);
    EXPECT_DOUBLE_EQ(read[1].value, 0);
    EXPECT_DOUBLE_EQ(read[2].value, -7);
    // Times are in seconds, so two successive days are 86400 apart.
    EXPECT_DOUBLE_EQ(read[1].time - read[0].time, 86400);
}

class ChartWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_input.series = series({ { "2024-01-01", "100" }, { "2024-01-11", "-50" } });
        m_input.instruct = "1";
        m_input.windowName = "Verloop grootboekrekening #8000 over de tijd";
        m_input.trendLine = true;
    }

    // The functions hold on to the fixture, not to copies of its members, so a test can change
    // m_answer or m_settings after the window was made and the next click sees it.
    ChartWindowServices services()
    {
        ChartWindowServices s;
        // A setting that was not stored reads as an empty string, the same as one stored empty.
        s.setting = [this](std::string_view tag) {
            const auto found = m_settings.find(std::string(tag));
            return found == m_settings.end() ? std::string() : found->second;
        };
        s.setSetting = [this](std::string_view tag, std::string_view value) {
            m_settings[std::string(tag)] = std::string(value);
        };
        // Stands in for the file dialog: notes what was asked, joined by bars, and returns
        // m_answer at once. An empty answer means that the user cancelled.
        s.saveFile
            = [this](QWidget*, const QString& title, const QString& start, const QString& name, const QString& filter) {
                  m_asked.push_back((title + "|" + start + "|" + name + "|" + filter).toStdString());
                  return m_answer;
              };
        s.showMessage = [this](QWidget*, const QString& text) { m_messages.push_back(text.toStdString()); };
        return s;
    }

    ChartInput m_input;
    std::map<std::string, std::string> m_settings;
    std::vector<std::string> m_asked;
    std::vector<std::string> m_messages;
    QString m_answer;
};

TEST_F(ChartWindowTest, OpensAtTheStoredSizeWithItsTitle)
{
    const struct {
        const char* width;
        const char* height;
        QSize size;
    } cases[] = {
        { "1000", "700", QSize(1000, 700) },
        { "1000.9", "700.2", QSize(1000, 700) },
        { "", "700", QSize(890, 538) },
        { "0", "700", QSize(890, 538) },
        { "1000", "-5", QSize(890, 538) },
        { "breed", "700", QSize(890, 538) },
    };
    for (const auto& c : cases) {
        // Fractions are cut off, so 1000.9 opens at 1000. Width and height stand or fall together:
        // if one is empty, zero, negative or no number, the other is ignored as well and the
        // window opens at 890 × 538.
        m_settings = { { "WDETwidth", c.width }, { "WDETheight", c.height } };
        ADFWindowGrafisch window(m_input, services(), nullptr);
        EXPECT_EQ(window.size(), c.size) << c.width << " x " << c.height;
        EXPECT_EQ(window.windowTitle().toStdString(), "Details - Verloop grootboekrekening #8000 over de tijd");
        EXPECT_TRUE(window.bTrend());
    }
}

TEST_F(ChartWindowTest, PaintsAtTheCanvasSizeAndFollowsResizing)
{
    ADFWindowGrafisch window(m_input, services(), nullptr);
    window.show();
    EXPECT_EQ(window.CanvasMAIN()->size(), QSize(850, 450));
    // grab() renders the widget at once, without waiting for the event loop, so the picture can be
    // read on the next line.
    window.CanvasMAIN()->grab();
    ASSERT_EQ(window.pGrafiek().size(), QSize(850, 450));
    EXPECT_TRUE(colourNear(window.pGrafiek(), 720, 45 + 100 * 310.0 / 150, kBlack));
    // The window keeps the series it was opened with; a new one changes nothing.
    m_input.series = series({ { "2024-01-01", "1" } });
    window.resize(1090, 738);
    // The canvas stays 40 narrower and 88 lower than the window: 890 × 538 gives 850 × 450, and
    // 1090 × 738 gives 1050 × 650.
    EXPECT_EQ(window.CanvasMAIN()->size(), QSize(1050, 650));
    EXPECT_EQ(window.PBsavePIC()->geometry().topLeft(), QPoint(921, 696));
    EXPECT_EQ(window.PBok()->geometry().topLeft(), QPoint(45, 696));
    window.CanvasMAIN()->grab();
    ASSERT_EQ(window.pGrafiek().size(), QSize(1050, 650));
    // The first series holds 100 on the top line, a tenth of the height down at y = 65, until its
    // second date. The single date of the new series would draw no line at x = 200.
    EXPECT_TRUE(colourNear(window.pGrafiek(), 200, 0.1 * 650, kBlue));
}

TEST_F(ChartWindowTest, OtherInstructionLeavesItWhiteAndUntitled)
{
    m_input.instruct = "2";
    ADFWindowGrafisch window(m_input, services(), nullptr);
    EXPECT_EQ(window.windowTitle().toStdString(), "Untitled");
    // Paints directly, so the window need not be shown. The picture still gets the size of the
    // canvas, only with nothing drawn on it.
    window.CanvasMAIN_Paint();
    const QImage& image = window.pGrafiek();
    ASSERT_EQ(image.size(), QSize(850, 450));
    // Every seventh pixel in both directions is enough to meet text or a filled area and keeps the
    // number of checks small.
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            ASSERT_TRUE(isColour(image, x, y, kWhite)) << x << "," << y;
}

TEST_F(ChartWindowTest, SavesPngThatReadsBackAndRemembersTheFolder)
{
    testing::TempDir dir;
    m_settings["SaveFolder"] = dir.path().string();
    m_answer = QString::fromStdString(dir.file("grafiek.png"));
    ADFWindowGrafisch window(m_input, services(), nullptr);
    window.CanvasMAIN_Paint();
    window.PBsavePIC()->click();
    ASSERT_EQ(m_asked.size(), 1u);
    EXPECT_EQ(m_asked[0], "Opslaan als PNG plaatje|" + dir.path().string() + "|grafiek.png|PNG/Picture (*.png)");
    QImage back(m_answer, "PNG");
    ASSERT_FALSE(back.isNull());
    // QImage also compares formats, and a PNG may be read back in another one than it was drawn
    // in. Converting both sides leaves only the pixels to differ.
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), window.pGrafiek().convertToFormat(QImage::Format_RGB32));
    EXPECT_TRUE(m_messages.empty());

    // A cancelled dialog changes nothing; a chosen file elsewhere moves the folder.
    m_answer.clear();
    // A folder that no chosen file lies in, so any write to the setting would show.
    m_settings["SaveFolder"] = "/nowhere";
    window.PBsavePIC()->click();
    EXPECT_EQ(m_settings["SaveFolder"], "/nowhere");
    std::filesystem::create_directories(dir.path() / "sub");
    m_answer = QString::fromStdString((dir.path() / "sub" / "b.png").string());
    window.PBsavePIC()->click();
    // The folder of the chosen file is stored, not the file's own path.
    EXPECT_EQ(m_settings["SaveFolder"], (dir.path() / "sub").string());
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "sub" / "b.png"));

    // A file that cannot be written is reported, not passed over.
    m_answer = QString::fromStdString((dir.path() / "missing" / "c.png").string());
    // The folder "missing" was never made, so writing fails. This is also the first message of the
    // test: the saves that worked gave none.
    window.PBsavePIC()->click();
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].find("kon niet worden opgeslagen"), std::string::npos);
}

TEST_F(ChartWindowTest, NeverSavesOntoTheWorkingDatabase)
{
    testing::TempDir dir;
    // fappDATA is shared by the whole process. It is pointed at the temporary folder before
    // workingDatabasePath() is first called here.
    const std::filesystem::path saved = DECLenFUNCTIES::fappDATA;
    DECLenFUNCTIES::fappDATA = dir.path();
    testing::writeFile(workingDatabasePath().string(), "database");
    m_answer = QString::fromStdString(workingDatabasePath().string());
    ADFWindowGrafisch window(m_input, services(), nullptr);
    // With a picture painted, a lack of something to save cannot be the reason that the file stays
    // as it was.
    window.CanvasMAIN_Paint();
    window.PBsavePIC()->click();
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].find("Kies een ander bestand"), std::string::npos) << m_messages[0];
    // The message alone would not show that the refusal came before the write; the unchanged
    // contents do.
    EXPECT_EQ(testing::readFile(workingDatabasePath().string()), "database");
    DECLenFUNCTIES::fappDATA = saved;
}

TEST_F(ChartWindowTest, CopiesThePictureToTheClipboard)
{
    ADFWindowGrafisch window(m_input, services(), nullptr);
    window.PBpictoCLIPBORD()->click();
    EXPECT_TRUE(m_messages.empty()); // nothing painted yet
    window.CanvasMAIN_Paint();
    window.PBpictoCLIPBORD()->click();
    window.PBpictoCLIPBORD()->click();
    // Both clicks after the paint report success: copying does not use up the picture.
    EXPECT_EQ(m_messages, std::vector<std::string>(2, "Afbeelding is naar klembord gekopieerd!"));
    EXPECT_EQ(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
        window.pGrafiek().convertToFormat(QImage::Format_RGB32));
}

TEST(GraphOptions, AnswerOfTheChoices)
{
    const struct {
        const char* what;
        bool trdt;
        bool sign;
        bool trend;
        bool cumulative;
        const char* answer;
    } cases[] = {
        { "untouched", false, false, false, true, "effDate|false|false|true" },
        { "all on", true, true, true, true, "trDt|true|true|true" },
        { "cumulation off", false, false, false, false, "effDate|false|false|false" },
    };
    for (const auto& c : cases) {
        WindowGraphKeuze dialog;
        // The answer stays empty until OK is pressed, which is how a dialog that was closed can be
        // told from one that was accepted with its initial choices.
        EXPECT_EQ(dialog.answer(), "");
        EXPECT_EQ(dialog.windowTitle().toStdString(), "Grafiek instellingen");
        EXPECT_TRUE(dialog.RBeffdate()->isChecked());
        EXPECT_TRUE(dialog.CBcumulatief()->isChecked());
        // Only the switch to trDt needs a click, since effDate is chosen from the start.
        if (c.trdt)
            dialog.RBtrdt()->click();
        dialog.CBsignAmnt()->setChecked(c.sign);
        dialog.CBtrendlijn()->setChecked(c.trend);
        dialog.CBcumulatief()->setChecked(c.cumulative);
        dialog.PBok()->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.what;
        EXPECT_EQ(dialog.answer(), c.answer) << c.what;
        // Ties the two ends together: what the dialog writes, in the order date, sign, trend,
        // cumulative, must be accepted by the parser.
        EXPECT_TRUE(parseChartOptionsAnswer(dialog.answer()).has_value()) << c.what;
    }
}

TEST(GraphOptions, ClosedWithoutOkIsCancelled)
{
    // Starts as a text that the dialog cannot give. If the lambda finds no dialog, the text stays
    // and the check below fails, instead of passing on an empty string.
    std::string closedAnswer = "niet gelezen";
    // askChartOptions blocks in its own event loop, so the closing has to be queued beforehand;
    // the timer fires once that loop runs.
    QTimer::singleShot(0, [&closedAnswer] {
        if (auto* dialog = qobject_cast<WindowGraphKeuze*>(QApplication::activeModalWidget())) {
            dialog->close();
            closedAnswer = dialog->answer();
        }
    });
    EXPECT_FALSE(askChartOptions(nullptr).has_value());
    EXPECT_EQ(closedAnswer, "");

    // OK in a later showing starts from the initial choices again.
    std::string answer;
    QTimer::singleShot(0, [&answer] {
        if (auto* dialog = qobject_cast<WindowGraphKeuze*>(QApplication::activeModalWidget())) {
            EXPECT_FALSE(dialog->RBtrdt()->isChecked());
            dialog->CBtrendlijn()->setChecked(true);
            dialog->PBok()->click();
            answer = dialog->answer();
        }
    });
    const auto options = askChartOptions(nullptr);
    ASSERT_TRUE(options.has_value());
    // The fields stand in the order of the answer: date, sign, trend, cumulative. Only the trend
    // differs from the initial choices.
    EXPECT_EQ(*options, (ChartOptions { "effDate", false, true, true }));
    EXPECT_EQ(answer, "effDate|false|true|true");
}

TEST(GraphOptions, OnlyWholeAnswersAreRead)
{
    const struct {
        const char* text;
        bool read;
    } cases[] = {
        { "effDate|false|false|true", true },
        { "trDt|true|true|false", true },
        { "CU|all", false },
        { "", false },
        { "effDate|false|false", false },
        { "effDate|false|false|true|x", false },
        { "effDate|yes|false|true", false },
        { "trdt|true|true|true", false },
    };
    // An answer needs exactly four parts, with the date spelled effDate or trDt, capitals
    // included, and the other three written as true or false. Anything else is refused as a whole,
    // with no part filled in from the initial choices.
    for (const auto& c : cases)
        EXPECT_EQ(parseChartOptionsAnswer(c.text).has_value(), c.read) << c.text;
}

} // namespace
} // namespace tallyrin
