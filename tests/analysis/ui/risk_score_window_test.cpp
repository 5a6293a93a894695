/*
 * Drives the risk score window through its controls and checks what reaches the services behind
 * it. Each test makes a Calls record, hands it to fakeServices and reads it after a click, so
 * nothing touches a database. Settings travel as one string of names and values separated by bars:
 * loaded when the window opens, built again from the controls, then stored by OK or passed to a
 * run by the other button. Expected strings come from buildRiskSettings or are read back with
 * parseRiskChoices, so window and parser have to agree.
 */
#include "analysis/ui/risk_score_window.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tallyrin::analysis {
namespace {

// What the window asked of its services. The log holds table and run calls in one list, so their
// order can be checked as well as their number. A Calls must outlive the window that uses it and
// is therefore declared first.
struct Calls {
    std::string stored;
    std::vector<std::string> log; // "recreate", "run <settings>"
    std::vector<QString> messages;
    bool storeFails = false;
};

// The loaded settings are copied into their function, while the others refer to the caller's
// record. Without loaded settings the window gets an empty string and shows its initial states.
RiskScoreServices fakeServices(Calls& calls, std::string loaded = {})
{
    RiskScoreServices services;
    services.loadSettings = [loaded] { return loaded; };
    services.storeSettings = [&calls](const std::string& settings) -> Status {
        // Looked up at each call, and before anything is written: a failing store leaves the
        // stored text as it was.
        if (calls.storeFails)
            return Error::make(ErrorKind::Database, "database is locked");
        calls.stored = settings;
        return Status::success();
    };
    services.recreateRiskTable = [&calls](QWidget*) { calls.log.push_back("recreate"); };
    services.runClassification
        = [&calls](QWidget*, const std::string& settings) { calls.log.push_back("run " + settings); };
    services.showMessage = [&calls](QWidget*, const QString& text) { calls.messages.push_back(text); };
    return services;
}

TEST(WindowRiskScoreTest, OpensWithTheInitialStatesAndTabsInCreationOrder)
{
    Calls calls;
    WindowRiskScore window(fakeServices(calls));
    window.show();
    EXPECT_EQ(WindowRiskScore::accessor(), &window);
    EXPECT_EQ(window.size(), QSize(848, 482));
    EXPECT_FALSE(window.CBforceerDB()->isChecked());
    EXPECT_TRUE(window.RBeffdate()->isChecked());
    // Buttons in a QDialog are autoDefault unless told otherwise, and Enter in a text field would
    // then press one.
    EXPECT_FALSE(window.PBok()->autoDefault());

    window.PBok_Action();
    // The controls left untouched must give the same string as default RiskChoices, so initial
    // states in the window and in the struct have to be changed together.
    EXPECT_EQ(calls.stored, buildRiskSettings(RiskChoices {}));
    EXPECT_TRUE(calls.stored.starts_with("feestdag|true|"));
    EXPECT_TRUE(calls.stored.ends_with("|amntsize|100000"));

    const std::vector<QString> expected { "CBzscore", "CBround", "CBzoektermen", "CBnegatief", "CBweekend",
        "CBfeestdag", "TFround", "PBok", "TFzoekterm", "TFnegatief", "TFweekend", "TFfeestdag", "RBtrdt", "RBeffdate",
        "RBbeidedates", "PBuitvoeren", "CBdagb", "TFdagboek", "CBdagbTpM", "CBdagbTpZ", "CBamount", "TFamount",
        "TFamnthigher", "CBzeldzaam", "TFzeldzaam", "TFzscore1", "TFzscore2", "TFzscore3", "CBforceerDB" };
    std::vector<QString> chain;
    // The focus chain is a ring that also holds widgets Tab does not stop at. The walk goes round
    // once from CBzscore and keeps those that take focus by Tab.
    QWidget* widget = window.CBzscore();
    do {
        if (widget->focusPolicy() & Qt::TabFocus)
            chain.push_back(widget->objectName());
        widget = widget->nextInFocusChain();
    } while (widget != window.CBzscore());
    EXPECT_EQ(chain, expected);
}

TEST(WindowRiskScoreTest, FieldsTakeOnlyTheDigitsTheyAllow)
{
    Calls calls;
    WindowRiskScore window(fakeServices(calls));
    window.show();
    struct Case {
        QLineEdit* field;
        const char* typed;
        QString kept;
    };
    // A refused character is dropped and typing goes on: "12.345,6" leaves 123456. Length is
    // limited too, to one digit in TFround, where the 8 is lost, and to fifteen in TFamnthigher.
    const Case cases[] = {
        { window.TFround(), "7x8", "7" },
        { window.TFzscore3(), "-2", "2" },
        { window.TFamnthigher(), "12.345,6", "123456" },
        { window.TFamnthigher(), "12345678901234567", "123456789012345" },
    };
    for (const Case& c : cases) {
        // The fields open with a value, which would otherwise take up the room for the typed
        // digits.
        c.field->clear();
        QTest::keyClicks(c.field, QString::fromLatin1(c.typed));
        EXPECT_EQ(c.field->text(), c.kept) << c.typed;
    }
}

TEST(WindowRiskScoreTest, LoadsTheStoredSettingsAndOkStoresWhatTheControlsShow)
{
    Calls calls;
    // The string names only some settings and ends in an empty value. That empty amount has to
    // stay empty, and not fall back to the initial 100000.
    WindowRiskScore window(fakeServices(calls, "ROUND|false|date|B|fct_zscore2|7|dagbTpZ|false|amntsize|"));
    window.show();
    EXPECT_FALSE(window.CBround()->isChecked());
    EXPECT_TRUE(window.RBbeidedates()->isChecked());
    EXPECT_EQ(window.TFzscore2()->text(), "7");
    EXPECT_FALSE(window.CBdagbTpZ()->isChecked());
    EXPECT_EQ(window.TFamnthigher()->text(), "");
    EXPECT_TRUE(window.CBzscore()->isChecked()); // not named: initial state

    window.RBtrdt()->setChecked(true);
    QTest::mouseClick(window.PBok(), Qt::LeftButton);
    // Reading the string back checks single choices without fixing the order in which they are
    // written.
    const RiskChoices stored = parseRiskChoices(calls.stored);
    EXPECT_EQ(stored.date, 'T');
    EXPECT_FALSE(stored.flags[Round]);
    EXPECT_EQ(stored.numbers[FctZscore2], "7");
    EXPECT_EQ(stored.numbers[AmntSize], "");
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_FALSE(window.isVisible());
    // OK only stores; it neither recreates the table nor starts a run.
    EXPECT_TRUE(calls.log.empty());
}

TEST(WindowRiskScoreTest, OkThatCannotStoreSaysSoAndStaysOpen)
{
    Calls calls;
    calls.storeFails = true;
    WindowRiskScore window(fakeServices(calls));
    window.show();
    QTest::mouseClick(window.PBok(), Qt::LeftButton);
    ASSERT_EQ(calls.messages.size(), 1u);
    EXPECT_TRUE(calls.messages[0].contains("database is locked"));
    EXPECT_TRUE(window.isVisible());
}

TEST(WindowRiskScoreTest, RunRecreatesTheTableOnlyWhenAskedAndStoresNothing)
{
    Calls calls;
    WindowRiskScore window(fakeServices(calls));
    window.show();
    window.CBweekend()->setChecked(false);
    // Ticked once for two runs. The window clears the box after the first, so the second must not
    // recreate the table again.
    window.CBforceerDB()->setChecked(true);
    QTest::mouseClick(window.PBuitvoeren(), Qt::LeftButton);
    QTest::mouseClick(window.PBuitvoeren(), Qt::LeftButton);

    RiskChoices choices;
    choices.flags[Weekend] = false;
    const std::string settings = buildRiskSettings(choices);
    // The table has to be recreated before the run that uses it, and both runs get the settings as
    // shown, with the weekend off.
    EXPECT_EQ(calls.log, (std::vector<std::string> { "recreate", "run " + settings, "run " + settings }));
    EXPECT_FALSE(window.CBforceerDB()->isChecked());
    EXPECT_TRUE(calls.stored.empty());
    EXPECT_TRUE(window.isVisible());
}

} // namespace
} // namespace tallyrin::analysis
