#include "views/ui/smart_filter_dialogs.h"

#include "views/choice_answers.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace tallyrin::views {
namespace {

TEST(TopBottomDialog, AnswersAsTheDialogStands)
{
    using Setup = std::function<void(WindowTOPBOTTOMkeuze&)>;
    const std::pair<Setup, const char*> cases[] = {
        { [](WindowTOPBOTTOMkeuze&) {}, "1|0|10" },
        { [](WindowTOPBOTTOMkeuze& d) {
             d.RBbeide()->click();
             d.TFaantal()->setText("25");
         },
            "1|1|25" },
        { [](WindowTOPBOTTOMkeuze& d) {
             d.RBlaagste()->click();
             d.TFaantal()->clear();
         },
            "0|1|" },
        { [](WindowTOPBOTTOMkeuze& d) {
             d.TFaantal()->setText("0");
             d.PBdown()->click();
         },
            "1|0|0" },
        { [](WindowTOPBOTTOMkeuze& d) {
             d.TFaantal()->clear();
             d.PBdown()->click();
         },
            "1|0|0" },
        { [](WindowTOPBOTTOMkeuze& d) {
             d.TFaantal()->clear();
             d.PBup()->click();
         },
            "1|0|1" },
        { [](WindowTOPBOTTOMkeuze& d) {
             d.TFaantal()->setText("41");
             d.PBup()->click();
         },
            "1|0|42" },
        { [](WindowTOPBOTTOMkeuze& d) {
             d.TFaantal()->setText("99999");
             d.PBup()->click();
         },
            "1|0|99999" },
    };
    for (const auto& [setup, answer] : cases) {
        WindowTOPBOTTOMkeuze dialog;
        EXPECT_EQ(dialog.answer(), "");
        EXPECT_EQ(dialog.windowTitle().toStdString(), "Top 10 instellingen");
        EXPECT_EQ(dialog.size(), QSize(338, 260));
        setup(dialog);
        dialog.PBOK()->click();
        EXPECT_EQ(dialog.answer(), answer);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }

    // Only digits, five at most, reach the count; the close box leaves no answer.
    WindowTOPBOTTOMkeuze closed;
    closed.TFaantal()->clear();
    QTest::keyClicks(closed.TFaantal(), "1a2-3456");
    EXPECT_EQ(closed.TFaantal()->text().toStdString(), "12345");
    closed.RBlaagste()->click();
    EXPECT_FALSE(closed.UpDownArrows1()->focusPolicy() & Qt::TabFocus);
    closed.show();
    QTest::keyClick(&closed, Qt::Key_Escape);
    EXPECT_TRUE(closed.isVisible());
    closed.close();
    EXPECT_EQ(closed.answer(), "");
}

TEST(RangeDialog, AnswersAsTheDialogStands)
{
    using Setup = std::function<void(WindowFiLTERBEREIKkeuze&)>;
    const std::pair<Setup, const char*> cases[] = {
        { [](WindowFiLTERBEREIKkeuze&) {}, ">|0|0" },
        { [](WindowFiLTERBEREIKkeuze& d) {
             d.RBkleiner()->click();
             d.TFwaarde1()->setText("500");
         },
            "<|500|0" },
        { [](WindowFiLTERBEREIKkeuze& d) {
             d.RBtussen()->click();
             d.TFwaarde1()->setText("100");
             d.TFwaarde2()->setText("50");
         },
            "t|100|50" },
        { [](WindowFiLTERBEREIKkeuze& d) {
             d.RBniettussen()->click();
             d.TFwaarde1()->clear();
             d.TFwaarde2()->clear();
         },
            "n||" },
    };
    for (const auto& [setup, answer] : cases) {
        WindowFiLTERBEREIKkeuze dialog;
        EXPECT_EQ(dialog.answer(), "");
        EXPECT_EQ(dialog.windowTitle().toStdString(), "Getalbereik filter");
        EXPECT_EQ(dialog.size(), QSize(338, 329));
        setup(dialog);
        dialog.PBOK()->click();
        EXPECT_EQ(dialog.answer(), answer);
    }
}

TEST(RangeDialog, KeyFilterOfTheValueFields)
{
    struct Case {
        const char* start; // the field's text before typing
        int cursor; // insertion point before typing
        const char* typed;
        const char* result;
    };
    const Case cases[] = {
        { "12.5", 4, ".,", "12.5" },
        { "", 0, ",.5", ",5" },
        { "0", 0, "-", "-0" },
        { "0", 0, "--", "-0" },
        { "5", 1, "-", "5" },
        { "", 0, "a +1 b", "1" },
        { "7", 1, "3,25", "73,25" },
    };
    for (const Case& c : cases) {
        WindowFiLTERBEREIKkeuze dialog;
        QLineEdit* field = dialog.TFwaarde2();
        field->setText(c.start);
        field->setCursorPosition(c.cursor);
        QTest::keyClicks(field, c.typed);
        EXPECT_EQ(field->text().toStdString(), c.result) << c.start << " + " << c.typed;
    }
    WindowFiLTERBEREIKkeuze dialog;
    QLineEdit* field = dialog.TFwaarde1();
    field->setText("12");
    field->setCursorPosition(2);
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClick(field, Qt::Key_Left);
    QTest::keyClick(field, Qt::Key_Delete);
    EXPECT_EQ(field->text().toStdString(), "1");
    EXPECT_EQ(field->cursorPosition(), 1);
    // A selection from the start takes "-" although the text has digits.
    field->setText("45");
    field->selectAll();
    QTest::keyClicks(field, "-");
    EXPECT_EQ(field->text().toStdString(), "-");
}

TEST(ChoiceAnswers, RulesBehindTheFields)
{
    const std::tuple<const char*, std::int64_t, char32_t, bool> keys[] = {
        { "", 0, U'5', false },
        { "12.5", 4, U',', true },
        { "12", 2, U',', false },
        { "", 0, 8, false },
        { "0", 0, U'-', false },
        { "-0", 0, U'-', true },
        { "5", 1, U'-', true },
        { "", 0, U'a', true },
        { "", 0, U'+', true },
        { "", 0, U' ', true },
        { "", 0, 127, true },
        { "1", 0, 0, true },
    };
    for (const auto& [text, start, key, refused] : keys)
        EXPECT_EQ(rangeKeyRefused(text, start, key), refused) << text << " " << static_cast<int>(key);

    const std::tuple<const char*, bool, const char*> steps[]
        = { { "41", true, "42" }, { "", true, "1" }, { "", false, "0" }, { "0", false, "0" }, { "10", false, "9" },
              { "99999", true, "99999" }, { "007", true, "8" } };
    for (const auto& [text, up, stepped] : steps)
        EXPECT_EQ(steppedCount(text, up), stepped) << text << (up ? " up" : " down");

    const auto range = parseRange("t|2,5|-1.25");
    ASSERT_TRUE(range);
    EXPECT_DOUBLE_EQ(range->value1, 2.5);
    EXPECT_DOUBLE_EQ(range->value2, -1.25);
    EXPECT_EQ(parseTopBottom("0|1|")->count, 0);
}

} // namespace
} // namespace tallyrin::views
