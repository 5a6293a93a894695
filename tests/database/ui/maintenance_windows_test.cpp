/*
 * Drives the anonymise and country update windows by mouse and keyboard against a small financial
 * database in a temporary folder. Each test builds the file, opens a window on its path with a
 * message shower that records texts instead of showing them, clicks, and then looks at the
 * messages, the window's state and the rows in the file. Failures are provoked by triggers that
 * abort updates, after which the data has to equal a snapshot taken before the click.
 */
#include "database/ui/maintenance_windows.h"

#include "database/maintenance_fixture.h"
#include "support/temp_dir.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace tallyrin::database {
namespace {

using testing::makeFinancial;
using testing::rows;
using testing::snapshot;

// Stands in for the message boxes, which would otherwise wait for a user. The function from
// shower() keeps a pointer to this object, so the object has to be declared before the window that
// uses it and outlive it.
struct Messages {
    QStringList shown;
    MessageShower shower()
    {
        return [this](QWidget*, const QString& text) { shown << text; };
    }
};

// One relation with two bank accounts and two addresses. The two accounts show whether
// replacements stay distinct, and the addresses differ in ADRESsoort, S with ' NL ' and P with
// 'BE', so the country that ends up in the relation tells which address was read.
const std::vector<std::string> kFixture {
    "INSERT INTO Algemeen (companyName, companyIdent) VALUES ('Echte BV', 'A')",
    "INSERT INTO Relaties (custSupID, custSupName, companyIdent, fiscalYear) VALUES ('K1', 'Jansen', 'A', '2023')",
    "INSERT INTO Bankrekeningen (custSupID, BANKstatus, bankAccNr, companyIdent, fiscalYear) VALUES "
    "('K1', 'A', 'NL91BANK0417164300', 'A', '2023'), ('K1', 'A', 'NL20BANK0000000001', 'A', '2023')",
    "INSERT INTO Grootboek (accID, accDesc) VALUES ('1000', 'Lening Jansen')",
    "INSERT INTO Adressen (custSupID, companyIdent, fiscalYear, ADRESsoort, ADRESstatus, country) VALUES "
    "('K1', 'A', '2023', 'S', 'C', ' NL '), ('K1', 'A', '2023', 'P', 'C', 'BE')",
};

TEST(WindowANONIEM, RunsTheTickedGroupsAndStaysOpen)
{
    testing::TempDir dir;
    const auto file = dir.path() / "data.sqlite";
    makeFinancial(file, kFixture);
    Messages messages;
    WindowANONIEM window(file, nullptr, messages.shower());
    window.show();
    EXPECT_EQ(window.windowTitle(), "Anoniemiseren XAF/ADF");
    EXPECT_EQ(window.size(), QSize(540, 336));
    for (const char* name : { "CBalgemeen", "CBrelaties", "CBtransacties", "CBgrootboekNummer", "CBdagboekBank" }) {
        // Found by object name, so these names are part of what the test fixes. The assertion
        // guards the use of the pointer on the next check.
        auto* box = window.findChild<QCheckBox*>(name);
        ASSERT_TRUE(box) << name;
        EXPECT_TRUE(box->isChecked()) << name;
    }
    // With this box off, Grootboek must keep its description while the other groups still run.
    window.CBgrootboekNummer()->setChecked(false);
    QTest::mouseClick(window.PBuitvoeren(), Qt::LeftButton);
    ASSERT_EQ(messages.shown, QStringList { kAnonymiseDoneText });
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(rows(file, "SELECT companyName FROM Algemeen"), std::vector<std::string> { "Anoniem" });
    // Both accounts must get a value of their own. If they shared one replacement, the distinct
    // count would be 1.
    EXPECT_EQ(rows(file, "SELECT count(DISTINCT bankAccNr) FROM Bankrekeningen WHERE bankAccNr LIKE 'NL00ANON%'"),
        std::vector<std::string> { "2" });
    EXPECT_EQ(rows(file, "SELECT accDesc FROM Grootboek"), std::vector<std::string> { "Lening Jansen" });
    QTest::mouseClick(window.PBannuleren(), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
}

TEST(WindowANONIEM, FailureIsToldAndNothingChanges)
{
    testing::TempDir dir;
    const auto file = dir.path() / "data.sqlite";
    makeFinancial(file, kFixture);
    // All boxes are ticked at the start, so the run reaches Grootboek and is refused there.
    // RAISE(ABORT) undoes only the statement that fired it; changes made earlier to other tables
    // come back only if the whole run is one transaction.
    testing::run(
        file, { "CREATE TRIGGER refuse BEFORE UPDATE ON Grootboek BEGIN SELECT RAISE(ABORT, 'refused'); END" });
    // Taken after the trigger exists, so that the trigger itself cannot show up as a difference.
    const std::string before = snapshot(file);
    Messages messages;
    WindowANONIEM window(file, nullptr, messages.shower());
    window.show();
    QTest::mouseClick(window.PBuitvoeren(), Qt::LeftButton);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown.front().startsWith(kAnonymiseFailedText)) << messages.shown.front().toStdString();
    EXPECT_TRUE(messages.shown.front().contains("refused"));
    EXPECT_EQ(snapshot(file), before);
}

TEST(WindowCountryUpdate, FillsReportsAndCloses)
{
    // The kind is the index in the address list: 0 takes the S address and 1 the P address. The
    // stored ' NL ' is expected as "NL", so the spaces around it have to be removed.
    struct Case {
        int kind;
        bool overwrite;
        std::string expected;
    };
    for (const Case& c : { Case { 0, false, "NL" }, Case { 1, false, "BE" } }) {
        SCOPED_TRACE(c.kind);
        // A new folder and file for each round, because the round before has already filled the
        // country.
        testing::TempDir dir;
        const auto file = dir.path() / "data.sqlite";
        makeFinancial(file, kFixture);
        Messages messages;
        WindowCountryUpdate window(file, nullptr, messages.shower());
        window.show();
        EXPECT_EQ(window.windowTitle(), "taxRegistrationCountry update");
        EXPECT_EQ(window.PMsoortAdres()->currentText(), "Streetadres");
        EXPECT_FALSE(window.CBoverschrijven()->isChecked());
        window.PMsoortAdres()->setCurrentIndex(c.kind);
        window.CBoverschrijven()->setChecked(c.overwrite);
        QTest::mouseClick(window.PBuitvoeren(), Qt::LeftButton);
        // The number counts relations and not addresses: K1 has two addresses but is filled once.
        EXPECT_EQ(messages.shown, QStringList { QString(kCountFilledText) + "1" });
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(window.result(), QDialog::Accepted);
        EXPECT_EQ(rows(file, "SELECT taxRegistrationCountry FROM Relaties"), std::vector<std::string> { c.expected });
    }
}

TEST(WindowCountryUpdate, FailureKeepsTheWindowAndTheData)
{
    testing::TempDir dir;
    const auto file = dir.path() / "data.sqlite";
    makeFinancial(file, kFixture);
    testing::run(file, { "CREATE TRIGGER refuse BEFORE UPDATE ON Relaties BEGIN SELECT RAISE(ABORT, 'refused'); END" });
    const std::string before = snapshot(file);
    Messages messages;
    WindowCountryUpdate window(file, nullptr, messages.shower());
    window.show();
    QTest::mouseClick(window.PBuitvoeren(), Qt::LeftButton);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown.front().startsWith(kFillFailedText));
    // Unlike after a success, the window stays open here, and it takes the cancel button to close
    // it with Rejected.
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(snapshot(file), before);
    QTest::mouseClick(window.PBannuleren(), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), QDialog::Rejected);
}

TEST(MaintenanceWindows, EscapeLeavesTheWindowOpen)
{
    testing::TempDir dir;
    const auto file = dir.path() / "data.sqlite";
    makeFinancial(file, kFixture);
    Messages messages;
    WindowANONIEM anonymise(file, nullptr, messages.shower());
    WindowCountryUpdate country(file, nullptr, messages.shower());
    // The element type is spelled out because the two pointers have different types and the list
    // could not deduce a common one.
    for (QDialog* window : std::initializer_list<QDialog*> { &anonymise, &country }) {
        SCOPED_TRACE(window->windowTitle().toStdString());
        window->show();
        // Keys are sent only once the window is on screen. Without this wait, an ignored key could
        // simply be one that arrived too early.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        // A plain QDialog closes on Escape, and Return presses its default button. Both habits
        // have to be switched off in these windows.
        QTest::keyClick(window, Qt::Key_Escape);
        QTest::keyClick(window, Qt::Key_Return);
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(messages.shown.isEmpty()); // Return ran nothing either
    }
}

} // namespace
} // namespace tallyrin::database
