/*
 * Opens the shared input and choice dialogs, works their controls the way a user would and
 * compares answer() with the expected value. The table-driven tests build a new dialog for each
 * case and close it through finish(). An answer is empty until the dialog closes, and stays so
 * after the close box. The DatabaseDialogs fixture points the shared data folder at a temporary
 * one, where makeDatabase() writes the tables that the list dialogs read when they are built.
 */
#include "core/shared_state.h"
#include "core/ui/choice_windows.h"
#include "core/ui/database_choice_windows.h"
#include "core/ui/text_input_window.h"
#include "platform/sqlite.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tallyrin {
namespace {

// How a showing ends: OK, Return in the field, Annuleren or the close box.
enum class End { Ok, Return, Cancel, CloseBox };

// Return needs the field that takes the key, and Cancel needs a child button named PBannuleren;
// the other two ends use neither.
void finish(QDialog& dialog, QPushButton* ok, End end, QWidget* field = nullptr)
{
    switch (end) {
    case End::Ok:
        ok->click();
        break;
    case End::Return:
        QTest::keyClick(field, Qt::Key_Return);
        break;
    case End::Cancel:
        dialog.findChild<QPushButton*>("PBannuleren")->click();
        break;
    case End::CloseBox:
        dialog.close();
        break;
    }
}

TEST(TextInputWindow, AnswersByHowItCloses)
{
    struct Case {
        const char* what;
        const char* initial;
        bool oneDigit;
        const char* typed;
        End end;
        const char* expected;
    };
    // OK trims and Return does not, so three blanks give an empty answer by OK but three blanks by
    // Return. With oneDigit, "12" keeps the 1 because the field is full, and "\b5" first deletes
    // the 0 and then enters the 5.
    const Case cases[] = {
        { "OK trims", "  woord  ", false, "", End::Ok, "woord" },
        { "Return keeps the blanks", "  woord  ", false, "", End::Return, "  woord  " },
        { "OK on blanks is no answer", "   ", false, "", End::Ok, "" },
        { "Return on blanks answers them", "   ", false, "", End::Return, "   " },
        { "Annuleren", "tekst", false, "", End::Cancel, "" },
        { "close box", "tekst", false, "", End::CloseBox, "" },
        { "typed text added to the initial text", "ab", false, "c", End::Ok, "abc" },
        { "one digit only", "", true, "12", End::Ok, "1" },
        { "one digit: a letter is refused", "", true, "x7", End::Ok, "7" },
        { "one digit: a digit replaces the digit", "0", true, "\b5", End::Ok, "5" },
        { "a free field takes anything", "", false, "12x", End::Return, "12x" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ADFtextInputWindow dialog("Geef het nummer", QString::fromUtf8(c.initial), c.oneDigit);
        EXPECT_EQ(dialog.LBdialoog()->text(), "Geef het nummer");
        EXPECT_EQ(dialog.TFinput()->text(), QString::fromUtf8(c.initial));
        EXPECT_EQ(dialog.answer(), "");
        dialog.show();
        // Puts the cursor at the end and drops any selection, so typing adds to the initial text:
        // ab and c make abc.
        QTest::keyClick(dialog.TFinput(), Qt::Key_End);
        QTest::keyClicks(dialog.TFinput(), QString::fromUtf8(c.typed));
        finish(dialog, dialog.PBok(), c.end, dialog.TFinput());
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.answer(), c.expected);
    }
}

TEST(TextInputWindow, FrameAndFreshStart)
{
    {
        ADFtextInputWindow first({}, "eerste");
        EXPECT_EQ(first.windowTitle(), "Input dialoog");
        EXPECT_EQ(first.size(), QSize(365, 150));
        EXPECT_EQ(first.TFinput()->text(), "eerste");
        EXPECT_TRUE(first.LBdialoog()->wordWrap());
    }
    ADFtextInputWindow second;
    EXPECT_EQ(second.TFinput()->text(), "");
    // A new QLineEdit supplies Qt's default length, which shows that no one-digit limit is set.
    EXPECT_EQ(second.TFinput()->maxLength(), QLineEdit().maxLength());
}

TEST(ChoiceWindows, TwoOptions)
{
    struct Case {
        const char* request;
        bool second;
        End end;
        const char* expected;
    };
    // The request is title|first option|second option. A fourth part is ignored, and missing
    // options get empty captions while the dialog still answers.
    const Case cases[] = {
        { "Verrijken op basis van|Op basis TransID|Op basis TransID en docRef", false, End::Ok, "1" },
        { "Verrijken op basis van|Op basis TransID|Op basis TransID en docRef", true, End::Ok, "2" },
        { "Verrijken op basis van|Op basis TransID|Op basis TransID en docRef", true, End::CloseBox, "" },
        { "Vraag|een|twee|vier", false, End::Ok, "1" },
        { "Alleen een vraag", true, End::Ok, "2" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        WindowSoortkeuze dialog(c.request);
        EXPECT_EQ(dialog.answer(), "");
        // split() returns at least one part, so fields[0] exists; value() gives an empty string
        // for an index past the end.
        const QStringList fields = QString::fromUtf8(c.request).split('|');
        EXPECT_EQ(dialog.windowTitle(), fields[0]);
        EXPECT_EQ(dialog.GroupBox1()->title(), fields[0]);
        EXPECT_EQ(dialog.RBoptie1()->text(), fields.value(1));
        EXPECT_EQ(dialog.RBoptie2()->text(), fields.value(2));
        EXPECT_TRUE(dialog.RBoptie1()->isChecked());
        dialog.show();
        if (c.second)
            dialog.RBoptie2()->click();
        EXPECT_NE(dialog.RBoptie1()->isChecked(), dialog.RBoptie2()->isChecked());
        finish(dialog, dialog.PBok(), c.end);
        EXPECT_EQ(dialog.answer(), c.expected);
    }
}

TEST(ChoiceWindows, MultipleImportKindAnswersOnlyOnOk)
{
    struct Case {
        bool separate;
        End end;
        // Empty stands for closed without an answer, which a plain bool could not tell from false.
        std::optional<bool> expected;
        int result;
    };
    const Case cases[] = {
        { false, End::Ok, true, QDialog::Accepted },
        { true, End::Ok, false, QDialog::Accepted },
        { true, End::CloseBox, std::nullopt, QDialog::Rejected },
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected answer, so a dialog that wrote its answer to the
        // shared flag would be caught: with true expected, false is stored.
        DeclaratiesADF::bMultipleOpgedeeld.store(!c.expected.value_or(false));
        WindowSoortMultipleKeuze dialog;
        EXPECT_EQ(dialog.windowTitle(), "Soort multiple import");
        dialog.show();
        if (c.separate)
            dialog.RBsamenvoegen()->click();
        finish(dialog, dialog.PBok(), c.end);
        EXPECT_EQ(dialog.answer(), c.expected);
        EXPECT_EQ(dialog.result(), c.result);
        // The answer is returned; the shared flag is the open flow's to set.
        EXPECT_EQ(DeclaratiesADF::bMultipleOpgedeeld.load(), !c.expected.value_or(false));
    }
}

TEST(ChoiceWindows, PeriodKind)
{
    struct Case {
        bool trDt;
        bool week;
        End end;
        const char* expected;
    };
    // The first letter comes from the RBeffectief and RBtrdate group, the second from RBmaand and
    // RBweek: RBtrdate with RBweek gives TW.
    const Case cases[] = {
        { false, false, End::Ok, "EM" },
        { false, true, End::Ok, "EW" },
        { true, false, End::Ok, "TM" },
        { true, true, End::Ok, "TW" },
        { true, true, End::CloseBox, "" },
    };
    for (const Case& c : cases) {
        WindowSoortPeriode dialog;
        EXPECT_EQ(dialog.windowTitle(), "Soort periode");
        EXPECT_TRUE(dialog.RBeffectief()->isChecked());
        EXPECT_TRUE(dialog.RBmaand()->isChecked());
        dialog.show();
        if (c.trDt)
            dialog.RBtrdate()->click();
        if (c.week)
            dialog.RBweek()->click();
        // Choosing in one group leaves the other alone.
        EXPECT_EQ(dialog.RBtrdate()->isChecked(), c.trDt);
        EXPECT_EQ(dialog.RBweek()->isChecked(), c.week);
        // Neither key closes the dialog, so it is still open for finish().
        QTest::keyClick(&dialog, Qt::Key_Return);
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_TRUE(dialog.isVisible());
        finish(dialog, dialog.PBok(), c.end);
        EXPECT_EQ(dialog.answer(), c.expected);
    }
}

TEST(ChoiceWindows, MappingLevel)
{
    struct Case {
        const char* presses; // u = up, d = down
        End end;
        const char* shown;
        const char* expected;
    };
    // The level starts at 2 and stays within 1 to 5. Presses past an end are not remembered: ddu
    // goes 2, 1, 1, 2.
    const Case cases[] = {
        { "", End::Ok, "2", "2" },
        { "uuu", End::Ok, "5", "5" },
        { "uuuu", End::Ok, "5", "5" },
        { "d", End::Ok, "1", "1" },
        { "dd", End::Ok, "1", "1" },
        { "uuud", End::Ok, "4", "4" },
        { "ddu", End::Ok, "2", "2" },
        { "uu", End::CloseBox, "4", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.presses);
        WindowSoortNiveau dialog;
        EXPECT_EQ(dialog.windowTitle(), "Mappingsniveau");
        EXPECT_EQ(dialog.answer(), "");
        EXPECT_EQ(dialog.LBniveau()->text(), "2");
        dialog.show();
        for (const char* p = c.presses; *p; ++p)
            (*p == 'u' ? dialog.BBup() : dialog.BBdown())->click();
        EXPECT_EQ(dialog.LBniveau()->text(), c.shown);
        finish(dialog, dialog.PBok(), c.end);
        EXPECT_EQ(dialog.answer(), c.expected);
    }
}

TEST(ChoiceWindows, CentredOnTheMainScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    WindowSoortPeriode dialog;
    // 353 by 378 is the window's size. The half is cut before the screen's origin is added: on a
    // width of 1920, 783.5 becomes 783.
    EXPECT_EQ(dialog.x(), screen.x() + static_cast<int>((screen.width() - 353) / 2.0));
    EXPECT_EQ(dialog.y(), screen.y() + static_cast<int>((screen.height() - 378) / 2.0));
}

// A working database holding just what the two list dialogs read.
class DatabaseDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The data folder and the filter are shared by the whole program, so the old folder is
        // kept for TearDown() and the filter starts empty.
        saved = DECLenFUNCTIES::fappDATA;
        DECLenFUNCTIES::fappDATA = dir.path();
        DeclaratiesADF::clearEntityYearFilter();
    }
    void TearDown() override
    {
        DECLenFUNCTIES::fappDATA = saved;
        DeclaratiesADF::clearEntityYearFilter();
    }

    // Runs the given SQL on the working database, so a second call can add rows to the tables of
    // the first. A failed ASSERT here leaves this helper but not the calling test.
    void makeDatabase(const std::string& sql)
    {
        auto db = tallyrin::testing::openWritable(workingDatabasePath().string());
        ASSERT_TRUE(db.ok());
        ASSERT_TRUE(db->exec(sql).ok());
    }

    static QStringList rows(const QComboBox* box)
    {
        QStringList list;
        for (int i = 0; i < box->count(); ++i)
            list << box->itemText(i);
        return list;
    }

    // A new fixture object is made for each test, so each one starts with a new folder.
    testing::TempDir dir;
    std::filesystem::path saved;
};

TEST_F(DatabaseDialogs, OpeningBalancePeriods)
{
    // Period 2 occurs at two companies but is listed once. The order is that of text, so 10 comes
    // before 2, and 01 and 1 remain separate entries.
    makeDatabase("CREATE TABLE Transactieregels (companyIdent TEXT, fiscalYear TEXT, periodNumber TEXT);"
                 "INSERT INTO Transactieregels VALUES ('A','2023','2'),('A','2023','10'),('A','2023','0'),"
                 "('B','2024','2'),('A','2023','1'),('A','2023','01');");
    // If the filter counted, period 2 would be the one entry left.
    DeclaratiesADF::setEntityYearFilter({ { "B" }, {} }); // does not narrow the list
    {
        WindowPeriodeBB dialog;
        EXPECT_EQ(dialog.windowTitle(), "Beginperiode");
        EXPECT_EQ(dialog.answer(), "");
        EXPECT_EQ(rows(dialog.PMperiode()), QStringList({ "0", "01", "1", "10", "2" }));
        EXPECT_EQ(dialog.PMperiode()->currentIndex(), 0);
        dialog.show();
        dialog.PBok()->click();
        EXPECT_EQ(dialog.answer(), "0");
    }
    {
        WindowPeriodeBB dialog;
        dialog.show();
        dialog.PMperiode()->setCurrentIndex(3);
        dialog.PBok()->click();
        EXPECT_EQ(dialog.answer(), "10");
    }
    {
        WindowPeriodeBB dialog;
        dialog.show();
        dialog.close();
        EXPECT_EQ(dialog.answer(), "");
    }
    makeDatabase("INSERT INTO Transactieregels VALUES ('A','2023',NULL);");
    WindowPeriodeBB dialog;
    // A NULL period sorts first and shows as empty text, so choosing it gives the same answer as
    // choosing nothing.
    EXPECT_EQ(dialog.PMperiode()->itemText(0), "");
    dialog.PBok()->click();
    EXPECT_EQ(dialog.answer(), "");
}

TEST_F(DatabaseDialogs, NoDatabaseOrTableListsNothing)
{
    {
        // With no file to open, the dialogs still build, show empty lists and answer with empty
        // text.
        WindowPeriodeBB periods;
        EXPECT_EQ(periods.PMperiode()->count(), 0);
        periods.PBok()->click();
        EXPECT_EQ(periods.answer(), "");
        WindowSoortSubledger kinds;
        EXPECT_EQ(kinds.PMsoortSUPadm()->count(), 0);
        kinds.PBok()->click();
        EXPECT_EQ(kinds.answer(), "");
    }
    EXPECT_FALSE(std::filesystem::exists(workingDatabasePath())); // not created by looking
    makeDatabase("CREATE TABLE Algemeen (companyIdent TEXT);");
    WindowPeriodeBB periods;
    EXPECT_EQ(periods.PMperiode()->count(), 0);
    WindowSoortSubledger kinds;
    EXPECT_EQ(kinds.PMsoortSUPadm()->count(), 0);
}

TEST_F(DatabaseDialogs, SubledgerKinds)
{
    // The doubled quote is SQL for the company B's. The last row repeats the first, yet CU is
    // listed once.
    makeDatabase("CREATE TABLE Subadministratie (companyIdent TEXT, fiscalYear TEXT, sbType TEXT, sbDesc TEXT);"
                 "INSERT INTO Subadministratie VALUES ('A','2023','CU','Debiteuren'),('A','2023','SU','Crediteuren'),"
                 "('B''s','2024','cu','klanten'),('B''s','2024','C','Kas'),('A','2024','PRJ','Projecten'),"
                 "('A','2023','CU','Debiteuren');");
    struct Case {
        const char* what;
        EntityYearFilter filter;
        QStringList listed;
    };
    // The name follows the code in either case, not sbDesc: SU shows Leveranciers although its row
    // says Crediteuren, cu shows Debiteuren, and C and PRJ show none. CU and cu are separate
    // kinds. An empty filter list restricts nothing; A with 2024 leaves PRJ.
    const Case cases[] = {
        { "no filter", {}, { "CU | Debiteuren", "SU | Leveranciers", "cu | Debiteuren", "C | ", "PRJ | " } },
        { "entity with a quote", { { "B's" }, {} }, { "cu | Debiteuren", "C | " } },
        { "year", { {}, { "2024" } }, { "cu | Debiteuren", "C | ", "PRJ | " } },
        { "both", { { "A" }, { "2024" } }, { "PRJ | " } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeclaratiesADF::setEntityYearFilter(c.filter);
        WindowSoortSubledger dialog;
        QStringList listed = rows(dialog.PMsoortSUPadm());
        listed.sort();
        QStringList expected = c.listed;
        expected.sort();
        EXPECT_EQ(listed, expected);
        // Nothing is preselected, unlike in the period list, which starts at its first row.
        EXPECT_EQ(dialog.PMsoortSUPadm()->currentIndex(), -1);
    }

    // The last filter case would otherwise still hide every kind but PRJ.
    DeclaratiesADF::clearEntityYearFilter();
    struct Answer {
        const char* row; // nullptr: no kind chosen
        // A getter of the dialog that returns the scope button, so each row can name its button
        // before a dialog exists.
        QRadioButton* (WindowSoortSubledger::*scope)() const;
        End end;
        const char* expected;
    };
    // The answer is the code, a bar and the scope: all, bb or year. Without a chosen kind, OK
    // answers with empty text.
    const Answer answers[] = {
        { "CU | Debiteuren", &WindowSoortSubledger::RBalles, End::Ok, "CU|all" },
        { "CU | Debiteuren", &WindowSoortSubledger::RBbeginbalans, End::Ok, "CU|bb" },
        { "cu | Debiteuren", &WindowSoortSubledger::RBjaartransacties, End::Ok, "cu|year" },
        { "C | ", &WindowSoortSubledger::RBalles, End::Ok, "C|all" }, // the code, not "C "
        { "PRJ | ", &WindowSoortSubledger::RBbeginbalans, End::Ok, "PRJ|bb" },
        { nullptr, &WindowSoortSubledger::RBbeginbalans, End::Ok, "" },
        { "SU | Leveranciers", &WindowSoortSubledger::RBalles, End::CloseBox, "" },
    };
    for (const Answer& a : answers) {
        SCOPED_TRACE(a.expected);
        WindowSoortSubledger dialog;
        EXPECT_EQ(dialog.windowTitle(), "Soort Subadministratie");
        EXPECT_TRUE(dialog.RBalles()->isChecked());
        dialog.show();
        // findText() compares the whole text with its case, so CU and cu pick different rows;
        // without a row the index stays at -1.
        if (a.row)
            dialog.PMsoortSUPadm()->setCurrentIndex(dialog.PMsoortSUPadm()->findText(a.row));
        (dialog.*a.scope)()->click();
        finish(dialog, dialog.PBok(), a.end);
        EXPECT_EQ(dialog.answer(), a.expected);
    }
}

} // namespace
} // namespace tallyrin
