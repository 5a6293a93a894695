/*
 * Works the two choice dialogs, one for top and bottom counts and one for a number range, by
 * clicking and typing as a user would, and compares the text that answer() gives afterwards. That
 * text joins its parts with "|"; it stays empty until PBOK accepts the dialog, and parseRange and
 * parseTopBottom turn it back into values. The last test calls the plain functions for key
 * filtering, number reading and count stepping directly, with more edge cases than the dialogs
 * try.
 */
#include "views/ui/smart_filter_dialogs.h"

#include "views/choice_answers.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace tallyrin::views {
namespace {

// The answer is two flags, for the highest and the lowest values, and the count as typed. An
// untouched dialog gives "1|0|10": the highest ten.
TEST(TopBottomDialog, AnswersAsTheDialogStands)
{
    using Setup = std::function<void(WindowTOPBOTTOMkeuze&)>;
    const std::pair<Setup, const char*> cases[] = {
        { [](WindowTOPBOTTOMkeuze&) {}, "1|0|10" },
        { [](WindowTOPBOTTOMkeuze& d) {
             // Choosing both sets both flags; the lowest alone, in the next case, gives "0|1".
             d.RBbeide()->click();
             d.TFaantal()->setText("25");
         },
            "1|1|25" },
        { [](WindowTOPBOTTOMkeuze& d) {
             d.RBlaagste()->click();
             // An empty count is accepted and stays empty in the answer; parseTopBottom later
             // reads it as 0.
             d.TFaantal()->clear();
         },
            "0|1|" },
        { [](WindowTOPBOTTOMkeuze& d) {
             d.TFaantal()->setText("0");
             // Stepping stops at 0, so the count never turns negative.
             d.PBdown()->click();
         },
            "1|0|0" },
        { [](WindowTOPBOTTOMkeuze& d) {
             // An empty field counts as 0 for the arrows: down leaves 0 and, in the next case, up
             // gives 1.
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
             // The highest count the five digits of the field can hold; up leaves it as it is
             // instead of reaching a sixth digit.
             d.TFaantal()->setText("99999");
             d.PBup()->click();
         },
            "1|0|99999" },
    };
    for (const auto& [setup, answer] : cases) {
        // A new dialog for each case, so no choice carries over to the next.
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
    // The letter and the dash are dropped, which leaves 1, 2, 3, 4 and 5; the 6 would be a sixth
    // digit and is dropped too.
    QTest::keyClicks(closed.TFaantal(), "1a2-3456");
    EXPECT_EQ(closed.TFaantal()->text().toStdString(), "12345");
    closed.RBlaagste()->click();
    EXPECT_FALSE(closed.UpDownArrows1()->focusPolicy() & Qt::TabFocus);
    closed.show();
    // A QDialog normally closes on Escape. This one stays open, so it is left by OK or by the
    // close box.
    QTest::keyClick(&closed, Qt::Key_Escape);
    EXPECT_TRUE(closed.isVisible());
    closed.close();
    // The choice made above is not reported, because only OK fills in the answer.
    EXPECT_EQ(closed.answer(), "");
}

// The answer is a sign and both values: ">" greater, "<" smaller, "t" between, "n" not between.
// Both values are always there, so a choice that needs only one still ends in "|0".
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
             // The bounds are passed on as typed; the dialog does not put 50 before 100.
             d.TFwaarde2()->setText("50");
         },
            "t|100|50" },
        { [](WindowFiLTERBEREIKkeuze& d) {
             d.RBniettussen()->click();
             // Empty fields are accepted and stay empty in the answer, as an empty value reads as
             // the number 0.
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
    // Once a mark follows one of the other kind, no further mark is taken: "1,5" accepts "." and
    // then refuses ",". A minus is taken only at the start and only once, so "--" before "0" gives
    // "-0". Letters, spaces and plus signs are dropped while the digits around them stay, so "a +1
    // b" leaves "1".
    const Case cases[] = {
        // Group marks of one kind, then one decimal mark of the other.
        { "", 0, "1.000.000,5", "1.000.000,5" },
        { "", 0, "1,000,000.5", "1,000,000.5" },
        { "1,5", 3, ".,", "1,5." },
        { "1.000,5", 7, ".,", "1.000,5" },
        { "1000,5", 1, ".", "1.000,5" },
        { "1.000,5", 1, ",", "1.000,5" },
        { "", 0, ",.5", ",.5" },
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
        // Set after setText, which moves the cursor to the end.
        field->setCursorPosition(c.cursor);
        QTest::keyClicks(field, c.typed);
        EXPECT_EQ(field->text().toStdString(), c.result) << c.start << " + " << c.typed;
    }
    WindowFiLTERBEREIKkeuze dialog;
    QLineEdit* field = dialog.TFwaarde1();
    field->setText("12");
    field->setCursorPosition(2);
    // Backspace passes the filter and turns "12" into "1". Left and Delete are held back, so the
    // cursor stays at 1 and the digit remains. The key table of the last test has the same rule: 8
    // is let through, 127 and 0 are refused.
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

// A Dutch user types the value; the filter reads the number meant, and a
// value it cannot read is refused with a word while the dialog stays open.
TEST(RangeDialog, TakesTheNumberADutchUserTypes)
{
    const std::tuple<const char*, const char*, double> cases[]
        = { { "1.000.000,5", ">|1.000.000,5|0", 1000000.5 }, { "-12.345,67", ">|-12.345,67|0", -12345.67 },
              { "1.000.000", ">|1.000.000|0", 1000000 }, { "2.5", ">|2.5|0", 2.5 }, { "1.000", ">|1.000|0", 1000 } };
    for (const auto& [typed, answer, value] : cases) {
        WindowFiLTERBEREIKkeuze dialog;
        QLineEdit* field = dialog.TFwaarde1();
        field->setFocus();
        // The field starts with a value, so it is selected and the first key replaces it.
        field->selectAll();
        QTest::keyClicks(field, typed);
        EXPECT_EQ(field->text().toStdString(), typed);
        QTest::mouseClick(dialog.PBOK(), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << typed;
        EXPECT_EQ(dialog.answer(), answer);
        // Goes through the finished answer, so the text the dialog writes and the reading of it
        // are checked together: "1.000" must arrive as 1000 and "2.5" as 2.5.
        const auto range = parseRange(dialog.answer());
        ASSERT_TRUE(range);
        EXPECT_DOUBLE_EQ(range->value1, value) << typed;
    }

    WindowFiLTERBEREIKkeuze dialog;
    dialog.RBtussen()->click();
    QLineEdit* field = dialog.TFwaarde2();
    field->selectAll();
    QTest::keyClicks(field, "-");
    QTest::mouseClick(dialog.PBOK(), Qt::LeftButton);
    EXPECT_EQ(dialog.answer(), "");
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.LBmelding()->text().toStdString(), "Waarde 2 is geen getal: -");
    // OK was refused, so the "-" is still in the field and typing goes on behind it to make
    // "-7,5". The first value was never touched and stays 0.
    QTest::keyClicks(field, "7,5");
    QTest::mouseClick(dialog.PBOK(), Qt::LeftButton);
    EXPECT_EQ(dialog.answer(), "t|0|-7,5");

    // "1,000" may be one or a thousand: refused, never read as either.
    WindowFiLTERBEREIKkeuze ambiguous;
    QLineEdit* first = ambiguous.TFwaarde1();
    first->setFocus();
    first->selectAll();
    QTest::keyClicks(first, "1,000");
    QTest::mouseClick(ambiguous.PBOK(), Qt::LeftButton);
    EXPECT_EQ(ambiguous.answer(), "");
    EXPECT_NE(ambiguous.result(), QDialog::Accepted);
    EXPECT_EQ(ambiguous.LBmelding()->text().toStdString(), "Waarde 1 is niet eenduidig: 1,000 (1 of 1000?)");
}

TEST(ChoiceAnswers, RulesBehindTheFields)
{
    // Each row gives the text, the insertion point, the key and whether it is refused. "12.5"
    // still takes a ",", but "1.000,5" already has both kinds of mark and takes neither, wherever
    // the cursor is.
    const std::tuple<const char*, std::int64_t, char32_t, bool> keys[] = {
        { "", 0, U'5', false },
        { "12.5", 4, U',', false },
        { "12", 2, U',', false },
        { "1.000,5", 7, U'.', true },
        { "1.000,5", 7, U',', true },
        { "1.000,5", 0, U',', true },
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
    // A selection is replaced by the key.
    EXPECT_FALSE(rangeKeyRefused("1.000,5", 5, U'.', 2));
    EXPECT_TRUE(rangeKeyRefused("1.000,5", 0, U',', 1));

    // In the Dutch form "." before three digits groups the thousands; a lone
    // "," before three digits may be either mark and is refused.
    using Reading = DialogNumber::Reading;
    // A single "." groups only where a group can stand: "1.0000" has four digits behind it,
    // "1234.567" four before it and "0.500" a leading zero, so there it is a decimal mark. A
    // second kind of mark settles the matter, which makes "1.000,000" exactly 1000. Groups of the
    // wrong size, as in "1.00.000", are no number.
    const std::tuple<const char*, Reading, double> values[] = { { "", Reading::Number, 0 },
        { "1.000.000,5", Reading::Number, 1000000.5 }, { "1,000,000.5", Reading::Number, 1000000.5 },
        { "1.000.000", Reading::Number, 1000000 }, { "1,000,000", Reading::Number, 1000000 },
        { "-2,5", Reading::Number, -2.5 }, { "1.000", Reading::Number, 1000 }, { "-12.345", Reading::Number, -12345 },
        { " 999.999 ", Reading::Number, 999999 }, { "2.5", Reading::Number, 2.5 }, { "1.0000", Reading::Number, 1 },
        { "1234.567", Reading::Number, 1234.567 }, { "0.500", Reading::Number, 0.5 }, { ",5", Reading::Number, 0.5 },
        { "12,50", Reading::Number, 12.5 }, { "1.000,000", Reading::Number, 1000 }, { "1,000", Reading::Ambiguous, 0 },
        { "-12,345", Reading::Ambiguous, 0 }, { "1.00.000", Reading::NoNumber, 0 }, { "1.000.5", Reading::NoNumber, 0 },
        { "12.34,5", Reading::NoNumber, 0 }, { "1,5.000", Reading::NoNumber, 0 }, { "1.5,2.3", Reading::NoNumber, 0 },
        { "-", Reading::NoNumber, 0 }, { ",", Reading::NoNumber, 0 }, { ".", Reading::NoNumber, 0 } };
    for (const auto& [text, reading, value] : values) {
        const DialogNumber read = readDialogValue(text);
        EXPECT_EQ(read.reading, reading) << text;
        // Readings that are refused carry the value 0, so the reading has to be checked before the
        // value is used.
        EXPECT_DOUBLE_EQ(read.value, value) << text;
        // The message is empty exactly when the text reads as a number, which is what lets OK
        // through.
        EXPECT_EQ(rangeValueProblem(text).empty(), reading == Reading::Number) << text;
    }
    EXPECT_EQ(rangeValueProblem("1,000"), "is niet eenduidig: 1,000 (1 of 1000?)");
    // The message spells out both readings, first with "," as the decimal mark and then as a group
    // mark.
    EXPECT_EQ(rangeValueProblem("12,345"), "is niet eenduidig: 12,345 (12,345 of 12345?)");

    // Empty counts as 0, the result stays within 0 and 99999, and leading zeros go: "007" up gives
    // "8".
    const std::tuple<const char*, bool, const char*> steps[]
        = { { "41", true, "42" }, { "", true, "1" }, { "", false, "0" }, { "0", false, "0" }, { "10", false, "9" },
              { "99999", true, "99999" }, { "007", true, "8" } };
    for (const auto& [text, up, stepped] : steps)
        EXPECT_EQ(steppedCount(text, up), stepped) << text << (up ? " up" : " down");

    // Either decimal mark is read, also when the two values of one answer use different ones.
    const auto range = parseRange("t|2,5|-1.25");
    ASSERT_TRUE(range);
    EXPECT_DOUBLE_EQ(range->value1, 2.5);
    EXPECT_DOUBLE_EQ(range->value2, -1.25);
    EXPECT_EQ(parseTopBottom("0|1|")->count, 0);
}

} // namespace
} // namespace tallyrin::views
