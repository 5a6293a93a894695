/*
 * Tests the editor for external trial balances on two database files: a working one with the
 * ledger and the trial balance, and a settings one with the mapping schemes. The window reaches
 * files, dialogs, the import and the drag loop through callbacks that the harness records or
 * scripts. Tests change the company, year or group boxes, give commands by mouse or by action
 * method, and then compare the list, the stored rows, the messages and the count of cache drops. A
 * modal dialog or a drag holds up the calling code, so the steps inside it are prepared before it
 * starts.
 */
#include "reference/ui/new_row_dialog.h"
#include "reference/ui/trial_balance_views.h"
#include "reference/ui/trial_balance_window.h"
#include "support/gui_file_dialog.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QDrag>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>

// This file's names, apart from those of the files built with it.
namespace trial_balance_window_test {

using namespace tallyrin;
using namespace tallyrin::reference;
using tallyrin::testing::TempDir;
using Rows = std::vector<std::string>;

namespace {

// The fatal checks leave this helper and not the test that called it. The connection is closed on
// return, so no handle on the file stays open here.
void exec(const std::string& file, const std::string& sql)
{
    auto db = tallyrin::testing::openWritable(file);
    ASSERT_TRUE(db.ok());
    auto status = db->exec(sql);
    ASSERT_TRUE(status.ok()) << sql << ": " << (status.ok() ? "" : status.error().message);
}

// Reads through a connection of its own, so it sees what the window has committed and not what it
// merely shows. Cells are joined with |, and NULL reads as <null>.
Rows query(const std::string& file, const std::string& sql)
{
    auto db = sqlite::Database::openReadOnly(file);
    auto statement = db->prepare(sql);
    EXPECT_TRUE(statement.ok()) << sql;
    Rows out;
    while (statement->step()) {
        std::string row;
        for (int i = 0; i < statement->columnCount(); ++i)
            row += (i ? "|" : "") + (statement->isNull(i) ? std::string("<null>") : statement->text(i));
        out.push_back(row);
    }
    return out;
}

// A ledger of administrations "A" and "X|Y" over 2022 and 2023, a trial
// balance of A 2023, and two mapping schemes.
struct Harness {
    // Declared first, because the two paths below are made from it as the members are initialised
    // in order.
    TempDir dir;
    std::string working = dir.file("data.sqlite");
    std::string settings = dir.file("main.sqlite");
    QStringList answers; // the text dialog's answers, in turn
    // Each prompt is kept as prompt[initial text], with # added when the dialog takes digits
    // alone.
    QStringList asked;
    bool confirmAnswer = true;
    QStringList messages;
    int cacheDrops = 0;
    int beeps = 0;
    QString importFile;
    std::vector<TrialBalanceImport> imports;
    // What happens during a drag. It is called where the drag would run, while the window is still
    // inside its own drag handling; when it is empty the drag ends without a drop.
    std::function<void(QDrag*)> runDrag;

    Harness()
    {
        exec(working, "CREATE TABLE Grootboek (accID TEXT, companyIdent TEXT, fiscalYear TEXT)");
        // Inserted out of order, so the boxes show whether they sort. The bar in X|Y would split
        // the name if company and year were ever joined into one text.
        exec(working, "INSERT INTO Grootboek VALUES ('1', 'X|Y', '2023'), ('2', 'A', '2023'), ('3', 'A', '2022')");
        exec(working,
            "CREATE TABLE Kolommenbalans (accID TEXT, accDesc TEXT, CUSTOMmap1 TEXT, AmtCurrent REAL, "
            "AmtPrevious REAL, mappingGroup TEXT, companyIdent TEXT, fiscalYear TEXT, "
            "UNIQUE (accID, companyIdent, fiscalYear))");
        // For A 2022 the current year adds up to 12.51 - 12.5 = 0.01 and the previous year to
        // 0.02, with NULL as 0. A 2023 has both 1 and 01, which clash once zeros are put in front.
        // Account 200 occurs in two administrations, to show that edits stay within one.
        exec(working,
            "INSERT INTO Kolommenbalans VALUES "
            "('200', 'Kas', NULL, -12.5, 0.02, NULL, 'A', '2022'), "
            "('1000', 'Bank', '1.1', 12.51, NULL, NULL, 'A', '2022'), "
            "('A1', NULL, '', 0, 0, NULL, 'A', '2022'), "
            "('1', 'Een', '', 1000, -0.011, NULL, 'A', '2023'), "
            "('01', 'Nul een', '', -1000, 0, NULL, 'A', '2023'), "
            "('200', 'Ander bedrijf', '', 5, 5, NULL, 'X|Y', '2023')");
        exec(settings, "CREATE TABLE Mappinggroep (Mappinggroep TEXT, Standaard TEXT, versie TEXT)");
        exec(settings,
            "CREATE TABLE Mappings (Mappingnr TEXT, BP TEXT, Omschrijving TEXT, Niveau TEXT, Mappinggroep TEXT)");
        exec(settings, "INSERT INTO Mappinggroep VALUES ('eigen', 'false', '1'), ('CasewareWP', '', '1.00')");
        // The numbers are chosen for the tree: 1.10 and 1.2 tell text order from number order,
        // 12.1 starts with the same digit as 1 but is not below it, one row has no number, and
        // Activa has blanks around it.
        exec(settings,
            "INSERT INTO Mappings VALUES ('1', 'B', ' Activa ', '1', 'CasewareWP'), "
            "('1.2', 'B', 'Vlottend', '2', 'CasewareWP'), ('1.10', 'B', 'Vast', '2', 'CasewareWP'), "
            "('12.1', 'B', 'Vreemd', '2', 'CasewareWP'), ('1.2.1', 'B', 'Voorraad', '3', 'CasewareWP'), "
            "('1.2.1.1', 'B', 'Grondstof', '4', 'CasewareWP'), ('2', 'B', 'Passiva', '1', 'CasewareWP'), "
            "('', 'B', 'Zonder nummer', '1', 'CasewareWP'), ('9', 'R', 'Eigen', '1', 'eigen')");
    }

    TrialBalanceWindowServices services()
    {
        TrialBalanceWindowServices s;
        s.workingDatabase = [this] { return std::filesystem::path(working); };
        s.connectSettings = [this] { return tallyrin::testing::openWritable(settings, sqlite::OpenMode::ReadWrite); };
        s.dropResultCache = [this]() -> Result<bool> {
            ++cacheDrops;
            return true;
        };
        s.importTrialBalance = [this](QWidget*, const TrialBalanceImport& request) { imports.push_back(request); };
        s.chooseImportFile = [this](QWidget*) { return importFile; };
        // With no answers left the text is empty, which the window treats as nothing entered.
        s.askText = [this](QWidget*, const QString& prompt, const QString& initial, bool digitsOnly) {
            asked << prompt + "[" + initial + "]" + (digitsOnly ? "#" : "");
            return answers.isEmpty() ? QString() : answers.takeFirst();
        };
        s.confirm = [this](QWidget*, const QString& question, const QString&) {
            messages << question;
            return confirmAnswer;
        };
        s.showMessage = [this](QWidget*, const QString& text) { messages << text; };
        s.runDrag = [this](QDrag* drag) {
            if (runDrag)
                runDrag(drag);
        };
        s.beep = [this] { ++beeps; };
        return s;
    }

    // Description and mapping read NULL as empty, but the amounts keep it, so a test can see that
    // a NULL amount was not turned into 0.
    Rows stored(const char* company = "A", const char* year = "2022")
    {
        return query(working,
            std::string("SELECT accID, ifnull(accDesc, ''), ifnull(CUSTOMmap1, ''), AmtCurrent, "
                        "AmtPrevious FROM Kolommenbalans WHERE companyIdent = '")
                + company + "' AND fiscalYear = '" + year + "' ORDER BY accID");
    }
};

// Each row as shown, cells joined with a space. An empty cell therefore leaves two spaces in a
// row, as in "200 Kas  -12,50 0,02".
QStringList cells(const WindowKOBAeditor& window)
{
    QStringList out;
    const auto* model = window.kobaModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column)
            cells << model->index(row, column).data().toString();
        out << cells.join(' ');
    }
    return out;
}

QStringList items(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// The tree is a flat list: opened children are top-level rows right after their parent, so the row
// numbers shift with each opening and closing.
QStringList treeTexts(const WindowKOBAeditor& window)
{
    QStringList out;
    for (int i = 0; i < window.LBmapgroup()->topLevelItemCount(); ++i)
        out << window.LBmapgroup()->topLevelItem(i)->text(0);
    return out;
}

// The totals follow the system's locale, so the expected text is made with it too, without group
// separators. The cells of the list have a fixed decimal comma instead.
QString total(double value)
{
    QLocale locale = QLocale::system();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', 2);
}

// Selects whole rows through the model's first column, replacing what was selected before.
void selectRows(WindowKOBAeditor& window, std::initializer_list<int> rows)
{
    window.LBkoba()->clearSelection();
    for (int row : rows)
        window.LBkoba()->selectionModel()->select(
            window.kobaModel()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

const QColor kGreen(0, 180, 0);
const QColor kRed(255, 0, 0);
// Grey stands for no verdict, when there is nothing to choose from or the list cannot be read.
const QColor kGrey(160, 160, 160);

} // namespace

TEST(WindowKOBAeditor, ListTotalsAndLightsPerAdministration)
{
    Harness h;
    WindowKOBAeditor window(h.services());
    // The tester watches the model for the rest of the test and aborts on a broken model rule, so
    // each later change of administration is checked as well.
    QAbstractItemModelTester tester(window.kobaModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(window.windowTitle(), "Externe kolommenbalans editor");
    EXPECT_EQ(window.size(), QSize(1158, 684));
    EXPECT_EQ(items(window.PMcompanyID()), (QStringList { "A", "X|Y" }));
    EXPECT_EQ(items(window.PMyear()), (QStringList { "2022", "2023" }));
    EXPECT_EQ(items(window.PMgroup()), (QStringList { "CasewareWP", "eigen" }));
    EXPECT_TRUE(window.canEdit());
    EXPECT_TRUE(window.PBgetallen1000()->isEnabled());

    // Text order of the IDs, cells without the locale, NULL as empty and 0.
    EXPECT_EQ(cells(window), (QStringList { "1000 Bank 1.1 12,51 0,00", "200 Kas  -12,50 0,02", "A1   0,00 0,00" }));
    EXPECT_EQ(window.kobaModel()->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), "Bedrag BJ");
    EXPECT_EQ(window.LBCY()->text(), "Som huidig jaar: " + total(0.01));
    EXPECT_EQ(window.LBPY()->text(), "Som vorig jaar: " + total(0.02));
    // A sum of 0.01 is still green and 0.02 is red. Below, -0.011 is green too, since it counts as
    // the -0,01 that is shown.
    EXPECT_EQ(window.OvalCY()->fill(), kGreen);
    EXPECT_EQ(window.OvalPY()->fill(), kRed);

    window.PMyear()->setCurrentIndex(1);
    EXPECT_EQ(cells(window), (QStringList { "01 Nul een  -1000,00 0,00", "1 Een  1000,00 -0,01" }));
    EXPECT_EQ(window.OvalCY()->fill(), kGreen);
    EXPECT_EQ(window.OvalPY()->fill(), kGreen); // -0.011, shown as -0,01
    window.PMcompanyID()->setCurrentIndex(1);
    EXPECT_EQ(cells(window), (QStringList { "200 Ander bedrijf  5,00 5,00" }));

    // An administration without rows: an empty list and green lights.
    window.PMyear()->setCurrentIndex(0);
    EXPECT_TRUE(cells(window).isEmpty());
    EXPECT_EQ(window.LBCY()->text(), "Som huidig jaar: " + total(0));
    EXPECT_EQ(window.OvalCY()->fill(), kGreen);
    EXPECT_TRUE(h.messages.isEmpty());

    // A list that cannot be read says so and shows no verdict.
    exec(h.working, "ALTER TABLE Kolommenbalans RENAME TO Weg");
    window.SHOWkobaInLB();
    EXPECT_TRUE(h.messages.takeLast().startsWith("Fout bij ophalen van de kolommenbalans: "));
    EXPECT_EQ(window.OvalCY()->fill(), kGrey);
    EXPECT_EQ(window.OvalPY()->fill(), kGrey);
}

// Without a ledger to choose from, nothing is read or written.
TEST(WindowKOBAeditor, PlaceholdersWriteNothing)
{
    // The ledger table is absent in the first round and the whole file in the second.
    for (bool missingFile : { false, true }) {
        Harness h;
        if (missingFile)
            std::filesystem::remove(h.working);
        else
            exec(h.working, "DROP TABLE Grootboek");
        // Answers and a file are ready, so a command that got past its check would do something
        // visible.
        h.answers = { "5", "x" };
        h.importFile = "kb.csv";
        WindowKOBAeditor window(h.services());
        EXPECT_EQ(items(window.PMcompanyID()), (QStringList { "Alles", "Niet gemapt" }));
        EXPECT_FALSE(window.canEdit());
        for (QPushButton* command : { window.PBimporteerKOBA(), window.PBaanvullenNUL(), window.PBgetallen1000() })
            EXPECT_FALSE(command->isEnabled()) << command->objectName().toStdString();
        // The buttons are off, so the actions are called directly: each must refuse by itself,
        // without a question or a message.
        window.PBaanvullenNUL_Action();
        window.PBgetallen1000_Action();
        window.PBimporteerKOBA_Action();
        window.LBkoba_ContextualMenuAction("Regel toevoegen");
        window.LBkoba_DoubleClick(0, 1);
        EXPECT_TRUE(h.asked.isEmpty());
        EXPECT_TRUE(h.imports.empty());
        EXPECT_TRUE(h.messages.isEmpty());
        EXPECT_EQ(window.OvalCY()->fill(), kGrey);
        // In the other round the file is gone and there is no table to count in.
        if (!missingFile) {
            EXPECT_EQ(
                query(h.working, "SELECT count(*) FROM Kolommenbalans WHERE companyIdent = 'Alles'"), Rows { "0" });
        }
    }
}

TEST(WindowKOBAeditor, WithoutTheSettingsTheGroupPlaceholderIsNeverImportedInto)
{
    Harness h;
    TrialBalanceWindowServices s = h.services();
    // Replaces the harness's connection with one that fails, while the ledger stays readable.
    s.connectSettings = [] { return Result<sqlite::Database>(Error::make(ErrorKind::Io, "niet bereikbaar")); };
    h.importFile = "kb.csv";
    WindowKOBAeditor window(std::move(s));
    ASSERT_FALSE(h.messages.isEmpty());
    EXPECT_EQ(h.messages.front(), "Kan geen verbinding maken met de database.");
    EXPECT_EQ(items(window.PMgroup()), (QStringList { "Alles", "Niet gemapt" }));
    EXPECT_TRUE(window.canEdit());
    // An import needs a mapping group and the box holds just placeholders, so it is off. Adding
    // zeros needs no group and stays available.
    EXPECT_FALSE(window.PBimporteerKOBA()->isEnabled());
    EXPECT_TRUE(window.PBaanvullenNUL()->isEnabled());
    // A click on a disabled button does nothing, so the direct call after it tests the check
    // inside the action.
    QTest::mouseClick(window.PBimporteerKOBA(), Qt::LeftButton);
    window.PBimporteerKOBA_Action();
    EXPECT_TRUE(h.imports.empty());
}

TEST(WindowKOBAeditor, TheImportFileDialogPromptsForASpreadsheet)
{
    // Starts with a text so that the empty result at the end proves the dialog's answer was
    // assigned.
    QString chosen = "niet gevraagd";
    const auto seen = tallyrin::testing::answerFileDialog(
        [&] { chosen = defaultTrialBalanceWindowServices().chooseImportFile(nullptr); });
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, "Selecteer kolommenbalans (mapping) bestand");
    EXPECT_EQ(seen.prompt, "Kies een CSV, XLS of XLSX bestand.");
    EXPECT_EQ(seen.mode, QFileDialog::ExistingFile);
    EXPECT_TRUE(chosen.isEmpty()); // cancelled
}

TEST(WindowKOBAeditor, RowEditsAndNewRows)
{
    Harness h;
    WindowKOBAeditor window(h.services());
    window.show();
    QWidget* cellsViewport = window.LBkoba()->viewport();
    auto cellCentre = [&](int row, int column) {
        return window.LBkoba()->visualRect(window.kobaModel()->index(row, column)).center();
    };
    // A plain click goes before the double one, as it does with a real mouse. Points are in
    // viewport coordinates, like those of visualRect.
    auto doubleClick = [&](QPoint at) {
        QTest::mouseClick(cellsViewport, Qt::LeftButton, {}, at);
        QTest::mouseDClick(cellsViewport, Qt::LeftButton, {}, at);
    };

    // A double-click on an amount or below the last row asks nothing.
    doubleClick(cellCentre(0, 3));
    doubleClick(QPoint(20, 440));
    EXPECT_TRUE(h.asked.isEmpty());

    // One answer for each double-click that asks. A1 is in use in this administration and is
    // refused, then come the description of row 0 and the mapping of row 1.
    h.answers = { "A1", "Bank en giro", "2.1" };
    doubleClick(cellCentre(0, 0));
    EXPECT_EQ(h.asked.takeLast(), "Pas rekeningnummer aan:[1000]");
    EXPECT_EQ(h.messages.takeLast(), "Nieuwe accID mag nog niet voorkomen!");
    doubleClick(cellCentre(0, 1));
    doubleClick(cellCentre(1, 2));
    EXPECT_EQ(h.stored(), (Rows { "1000|Bank en giro|1.1|12.51|<null>", "200|Kas|2.1|-12.5|0.02", "A1|||0.0|0.0" }));
    // The other administration also has an account 200, and the change of mapping above must not
    // reach it.
    EXPECT_EQ(h.stored("X|Y", "2023"), (Rows { "200|Ander bedrijf||5.0|5.0" }));
    // The description and the mapping were written; the refused ID does not count.
    EXPECT_EQ(h.cacheDrops, 2);

    // Only the first of the selected rows is deleted.
    selectRows(window, { 1, 2 });
    window.LBkoba_ContextualMenuAction("regel VERWIJDEREN");
    EXPECT_EQ(cells(window), (QStringList { "1000 Bank en giro 1.1 12,51 0,00", "A1   0,00 0,00" }));
    EXPECT_TRUE(window.LBkoba()->selectionModel()->selectedRows().isEmpty());

    // The new row dialog refuses a bad amount and a used ID, staying open with
    // what was typed; then stores the row for this administration and year.
    int rounds = 0;
    // Runs inside the dialog's event loop: the menu action does not return until the dialog
    // closes, so this is put on a timer before the action is called.
    std::function<void()> fill = [&] {
        auto* dialog = qobject_cast<WindowKOBAeditNWregel*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowTitle(), "Untitled");
        dialog->TFaccID()->setText(" A1 ");
        dialog->TFaccDESC()->setText(" Debiteuren ");
        dialog->TFhuidig()->setText("1.234,56");
        dialog->TFvorig()->setText("twaalf");
        dialog->PBtoevoegen()->click();
        // The ID is in use as well, but the amount is what gets reported first.
        EXPECT_EQ(h.messages.takeLast(), "\"twaalf\" is geen geldig bedrag.");
        dialog->TFvorig()->setText("1,234,567"); // as the manual import reads it
        dialog->PBtoevoegen()->click();
        // A1 was typed with blanks around it and still counts as the existing A1, so IDs are
        // trimmed before they are compared.
        EXPECT_EQ(h.messages.takeLast(), "Nieuwe accID mag nog niet voorkomen!");
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->TFaccDESC()->text(), " Debiteuren ");
        dialog->TFaccID()->setText(" 1300 ");
        dialog->PBtoevoegen()->click();
        ++rounds;
    };
    QTimer::singleShot(0, fill);
    window.LBkoba_ContextualMenuAction("Regel toevoegen");
    EXPECT_EQ(rounds, 1);
    // 1.234,56 was read as 1234.56, with the last separator as the decimal one, and 1,234,567 as
    // 1234567, where the repeated comma can only separate groups. The description is stored
    // trimmed, although the field kept its blanks.
    EXPECT_EQ(h.stored(),
        (Rows { "1000|Bank en giro|1.1|12.51|<null>", "1300|Debiteuren||1234.56|1234567.0", "A1|||0.0|0.0" }));
    EXPECT_EQ(
        query(h.working, "SELECT typeof(AmtCurrent), typeof(mappingGroup) FROM Kolommenbalans WHERE accID = '1300'"),
        Rows { "real|null" });
    EXPECT_EQ(cells(window).size(), 3);
    // Four writes so far: two edits, one deletion and one new row. The refused attempts in the
    // dialog add nothing.
    EXPECT_EQ(h.cacheDrops, 4);

    // Cancelling adds nothing and still rebuilds the list.
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<WindowKOBAeditNWregel*>(QApplication::activeModalWidget()))
            dialog->PBannuleren()->click();
    });
    window.LBkoba_ContextualMenuAction("Regel toevoegen");
    EXPECT_EQ(h.stored().size(), 3u);
    EXPECT_EQ(h.cacheDrops, 4);
}

TEST(WindowKOBAeditor, ImportAndBulkCorrections)
{
    Harness h;
    WindowKOBAeditor window(h.services());
    window.PMcompanyID()->setCurrentIndex(1); // "X|Y"
    window.PMyear()->setCurrentIndex(1);
    window.PMgroup()->setCurrentIndex(1);

    // The import gets the file and the scope as separate values.
    window.PBimporteerKOBA_Action();
    EXPECT_EQ(h.messages.takeLast(), "Geen bestand geselecteerd.");
    h.importFile = "/tmp/kolommenbalans.csv";
    window.PBimporteerKOBA_Action();
    ASSERT_EQ(h.imports.size(), 1u);
    EXPECT_EQ(h.imports[0].file, std::filesystem::path("/tmp/kolommenbalans.csv"));
    EXPECT_EQ(h.imports[0].company, "X|Y");
    EXPECT_EQ(h.imports[0].year, "2023");
    EXPECT_EQ(h.imports[0].group, "eigen");

    // Leading zeros: "1" and "01" would collide, so nothing changes.
    window.PMcompanyID()->setCurrentIndex(0);
    // Length 3 would turn both 1 and 01 into 001, which the table's unique key refuses; neither
    // row changes. The empty answer and 0 then do nothing and give no message, and 5 is for the
    // last try.
    h.answers = { "3", "", "0", "5" };
    window.PBaanvullenNUL_Action();
    EXPECT_EQ(h.asked.takeFirst(), "Wat is de lengte van AccID?[0]#");
    EXPECT_TRUE(h.messages.takeLast().startsWith("SQL fout: "));
    EXPECT_EQ(h.stored("A", "2023"), (Rows { "01|Nul een||-1000.0|0.0", "1|Een||1000.0|-0.011" }));
    window.PBaanvullenNUL_Action();
    window.PBaanvullenNUL_Action();
    EXPECT_TRUE(h.messages.isEmpty());
    // With 01 gone the same command succeeds and makes 1 into 00001. Account 200 of X|Y keeps its
    // length.
    exec(h.working, "DELETE FROM Kolommenbalans WHERE accID = '01'");
    window.PBaanvullenNUL_Action();
    EXPECT_EQ(h.stored("A", "2023"), (Rows { "00001|Een||1000.0|-0.011" }));
    EXPECT_EQ(h.stored("X|Y", "2023"), (Rows { "200|Ander bedrijf||5.0|5.0" }));

    // Times 1000: "Nee" changes nothing; "Ja" twice multiplies twice; NULL stays NULL.
    window.PMyear()->setCurrentIndex(0);
    h.confirmAnswer = false;
    window.PBgetallen1000_Action();
    EXPECT_EQ(h.messages.takeLast(), "Wilt u de bedragen vermenigvuldigen met 1000?");
    h.confirmAnswer = true;
    window.PBgetallen1000_Action();
    EXPECT_EQ(h.messages.takeLast(), "Bedragen succesvol vermenigvuldigd met 1000.");
    window.PBgetallen1000_Action();
    // 12.51 times 1000 twice is 12510000, and 0.02 becomes 20000. The previous year of account
    // 1000 stays NULL instead of becoming 0.
    EXPECT_EQ(h.stored(), (Rows { "1000|Bank|1.1|12510000.0|<null>", "200|Kas||-12500000.0|20000.0", "A1|||0.0|0.0" }));
    EXPECT_EQ(cells(window).front(), "1000 Bank 1.1 12510000,00 0,00");
    EXPECT_EQ(h.cacheDrops, 4);
}

TEST(WindowKOBAeditor, MappingTreeExpandsCollapsesAndFollowsTheGroup)
{
    Harness h;
    WindowKOBAeditor window(h.services());
    // Only level 1 shows at first. The row without a number sorts first, and Activa has lost its
    // blanks.
    EXPECT_EQ(treeTexts(window), (QStringList { "Zonder nummer", "Activa", "Passiva" }));
    auto item = [&](int row) { return window.LBmapgroup()->topLevelItem(row); };

    item(1)->setExpanded(true);
    // Vast comes first because its number 1.10 sorts as text before 1.2. Vreemd, 12.1, does not
    // appear, so a child needs the parent's number followed by a dot and not merely the same first
    // digit.
    EXPECT_EQ(treeTexts(window), (QStringList { "Zonder nummer", "Activa", "Vast", "Vlottend", "Passiva" }));
    // Row numbers follow the openings: Vlottend is row 3, and its child Voorraad then appears as
    // row 4.
    item(3)->setExpanded(true);
    item(4)->setExpanded(true);
    EXPECT_EQ(treeTexts(window),
        (QStringList { "Zonder nummer", "Activa", "Vast", "Vlottend", "Voorraad", "Grondstof", "Passiva" }));
    EXPECT_EQ(item(5)->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);
    // The tree's own rows run in step with the rows shown, so index 5 is Grondstof in both.
    EXPECT_EQ(window.mappingTree().rows()[5].number, "1.2.1.1");

    item(1)->setExpanded(false);
    EXPECT_EQ(treeTexts(window), (QStringList { "Zonder nummer", "Activa", "Passiva" }));
    // Closing Activa removed all rows below it. On reopening just its direct children return, and
    // Vlottend is closed again.
    item(1)->setExpanded(true);
    EXPECT_EQ(treeTexts(window), (QStringList { "Zonder nummer", "Activa", "Vast", "Vlottend", "Passiva" }));
    EXPECT_FALSE(item(3)->isExpanded());

    // The last row's children are the last rows of the list.
    item(4)->setExpanded(true);
    item(4)->setExpanded(false);
    EXPECT_EQ(treeTexts(window).size(), 5);

    window.PMgroup()->setCurrentIndex(1);
    EXPECT_EQ(treeTexts(window), (QStringList { "Eigen" }));
    EXPECT_TRUE(h.messages.isEmpty());
}

TEST(WindowKOBAeditor, DragOntoATreeRowMapsTheAccounts)
{
    Harness h;
    WindowKOBAeditor window(h.services());
    window.show();
    // The rows are now 0 Zonder nummer, 1 Activa, 2 Vast, 3 Vlottend and 4 Passiva; the drop
    // targets below use these numbers.
    window.LBmapgroup()->topLevelItem(1)->setExpanded(true); // Activa: Vast, Vlottend
    QWidget* treeViewport = window.LBmapgroup()->viewport();
    auto rowRect = [&](int row) { return window.LBmapgroup()->visualItemRect(window.LBmapgroup()->topLevelItem(row)); };

    // Drops the dragged data at a point of the tree; true when the tree took it.
    auto dropAt = [&](const QMimeData* data, QPoint at) {
        QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, {});
        QApplication::sendEvent(treeViewport, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, {});
        QApplication::sendEvent(treeViewport, &move);
        QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, {});
        QApplication::sendEvent(treeViewport, &drop);
        return enter.isAccepted() && drop.isAccepted();
    };
    QString dragText;
    bool taken = false;
    QPoint target = rowRect(3).center(); // "Vlottend", 1.2
    const QMimeData* lastDrag = nullptr;
    // Plays the drop from within the drag, the only time the window takes its own data. It reads
    // target when it runs, so a test can move the target between drags.
    h.runDrag = [&](QDrag* drag) {
        dragText = drag->mimeData()->text();
        lastDrag = drag->mimeData();
        taken = dropAt(drag->mimeData(), target);
    };

    // Presses on a row of the list and moves the mouse away with the button held.
    QWidget* listViewport = window.LBkoba()->viewport();
    // The first move is small and the second goes well past the distance at which a drag starts.
    // The moves are built by hand to carry the held left button, without which they would be plain
    // mouse movement.
    auto dragFromRow = [&](int row) {
        const QPoint start = window.LBkoba()->visualRect(window.kobaModel()->index(row, 0)).center();
        QTest::mousePress(listViewport, Qt::LeftButton, {}, start);
        for (QPoint at : { start + QPoint(5, 0), start + QPoint(60, 40) }) {
            QMouseEvent move(QEvent::MouseMove, at, listViewport->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(listViewport, &move);
        }
        QTest::mouseRelease(listViewport, Qt::LeftButton, {}, start + QPoint(60, 40));
    };

    // A drag from a selected row carries every selected row.
    selectRows(window, { 0, 1 });
    dragFromRow(1);
    EXPECT_TRUE(taken);
    EXPECT_EQ(dragText, "2 rekeningen");
    EXPECT_EQ(h.stored(), (Rows { "1000|Bank|1.2|12.51|<null>", "200|Kas|1.2|-12.5|0.02", "A1|||0.0|0.0" }));
    EXPECT_EQ(cells(window).mid(0, 2), (QStringList { "1000 Bank 1.2 12,51 0,00", "200 Kas 1.2 -12,50 0,02" }));
    EXPECT_EQ(window.LBkoba()->selectionModel()->selectedRows().size(), 2);
    // Two accounts were mapped in one drop, with one cache drop for both. The dragged rows are
    // forgotten when the drag ends.
    EXPECT_EQ(h.cacheDrops, 1);
    EXPECT_TRUE(window.mDragRows().empty());

    // The same data after its drag ended, or another widget's data in the same
    // format, is refused and writes nothing.
    EXPECT_FALSE(dropAt(lastDrag, rowRect(2).center()));
    QMimeData foreign;
    foreign.setText("A1");
    // The format is the right one, so the refusal must rest on there being no drag of this
    // window's own in progress.
    foreign.setData(kTrialBalanceAccountsMime, "A1\n");
    EXPECT_FALSE(dropAt(&foreign, rowRect(2).center()));
    EXPECT_EQ(query(h.working, "SELECT count(*) FROM Kolommenbalans WHERE CUSTOMmap1 = '1.10'"), Rows { "0" });

    // One row dragged by its ID; a drop between rows does nothing; a row without
    // a number beeps.
    selectRows(window, { 2 });
    // The top edge of row 2 lies between two rows, so nothing is mapped and nothing beeps. The
    // single beep comes from the drop on row 0, which has no number.
    target = QPoint(rowRect(2).center().x(), rowRect(2).top());
    h.runDrag = [&](QDrag* drag) {
        dragText = drag->mimeData()->text();
        dropAt(drag->mimeData(), target);
        dropAt(drag->mimeData(), rowRect(0).center());
    };
    dragFromRow(2);
    EXPECT_EQ(dragText, "A1");
    EXPECT_EQ(h.beeps, 1);
    EXPECT_EQ(h.stored().back(), "A1|||0.0|0.0");

    // A failed write shows the error once and leaves the cells as stored.
    exec(h.working, "CREATE TRIGGER refuse BEFORE UPDATE ON Kolommenbalans BEGIN SELECT RAISE(ABORT, 'nee'); END");
    selectRows(window, { 0, 2 });
    target = rowRect(2).center();
    h.runDrag = [&](QDrag* drag) { dropAt(drag->mimeData(), target); };
    dragFromRow(0);
    // Two accounts were dragged but the error comes once. The cell keeps the stored 1.2 instead of
    // the refused 1.10, and the cache is left alone.
    ASSERT_EQ(h.messages.size(), 1);
    EXPECT_TRUE(h.messages.front().startsWith("Fout bij opslaan mapping: ")) << h.messages.front().toStdString();
    EXPECT_EQ(cells(window).front(), "1000 Bank 1.2 12,51 0,00");
    EXPECT_EQ(h.cacheDrops, 1);
}

// A 20,000-row trial balance is rebuilt whole at every refresh.
TEST(WindowKOBAeditor, RebuildOfALargeList)
{
    Harness h;
    // Adds accounts R00001 to R20000 to the three that A 2022 already has, 20003 in all.
    exec(h.working,
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
        "INSERT INTO Kolommenbalans (accID, accDesc, CUSTOMmap1, AmtCurrent, AmtPrevious, companyIdent, "
        "fiscalYear) SELECT printf('R%05d', i), 'Rekening ' || i, '1.2', i * 1.25, -i, 'A', '2022' FROM n");
    WindowKOBAeditor window(h.services());
    window.show();
    window.SHOWkobaInLB();
    window.LBkoba()->viewport()->repaint();
    EXPECT_EQ(window.kobaModel()->rowCount(), 20003);
    // 1000, 200 and A1 sort before the R accounts, so index 3 is R00001, with 1 * 1.25 = 1.25 and
    // -1 as its amounts.
    EXPECT_EQ(cells(window)[3], "R00001 Rekening 1 1.2 1,25 -1,00");
}

} // namespace trial_balance_window_test
