// The manual import driven offscreen through its real windows: the wizard, the
// job runner with the real readers and writer, and the column-mapping window.

#include "core/dataset.h"
#include "core/shared_state.h"
#include "database/working_schema.h"
#include "import/manual_import_table.h"
#include "import/ui/column_mapping_window.h"
#include "import/ui/manual_import_flow.h"
#include "import/ui/manual_import_wizard.h"
#include "jobs/manual_import_jobs.h"
#include "jobs/ui/manual_import_runner.h"
#include "platform/sqlite.h"
#include "platform/xlsx_book.h"
#include "support/gui_file_dialog.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

using namespace tallyrin;
using namespace tallyrin::import;
namespace fs = std::filesystem;

namespace {

using Rows = std::vector<std::string>;

// Holds what the tests share: a temporary data directory, the services handed to the windows, and
// a timer that plays the user. A test fills `chosen`, calls drive() with its answers and then
// starts the flow, which blocks in modal windows until the timer has dealt with them. The results
// are read back from the working database with rows().
class ManualImportWindows : public ::testing::Test {
protected:
    // Replaces the parts that would wait for a person, while the jobs stay real. fappDATA is a
    // process-wide variable, so its old value is kept for TearDown to put back.
    void SetUp() override
    {
        jobs::registerManualImportJobs();
        m_savedData = DECLenFUNCTIES::fappDATA;
        DECLenFUNCTIES::fappDATA = m_dir.path();
        // With this on, the first row is dropped from files after the first: three and four rows
        // make a list of six in the end-to-end test. The heading of the first file stays in the
        // list and has to be ticked there.
        ModuleManualImport::bMANSkipFirstRow = true;
        services.showMessage = [this](QWidget*, const QString& text) { messages << text; };
        // Answers by dialog title. A title that is not in the map gives an empty list, as if no
        // file had been picked.
        services.chooseFiles = [this](QWidget*, const QString& title, bool) { return chosen.value(title); };
        // Runs the job through its real window, with short intervals to keep the tests quick. Its
        // messages go into the same list as those of the windows, so a test sees them in the order
        // they came.
        services.runJob = [this](QWidget* parent, ManualImportJob job) {
            jobs::JobWindowOptions options;
            options.tickMs = 10;
            options.cancelPollMs = 5;
            options.showMessage = [this](QWidget*, const QString& text) { messages << text; };
            return jobs::runManualImportJob(parent, std::move(job), options);
        };
    }
    void TearDown() override { DECLenFUNCTIES::fappDATA = m_savedData; }

    fs::path write(const std::string& name, const std::string& content)
    {
        const fs::path file = m_dir.path() / name;
        tallyrin::testing::writeFile(file.string(), content);
        return file;
    }

    // An older working database the import is to replace.
    void oldDatabase()
    {
        // ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(database::createWorkingDatabase(workingDatabasePath(), database::financialTables()).ok());
        auto db = tallyrin::testing::openWritable(workingDatabasePath().string());
        ASSERT_TRUE(db);
        ASSERT_TRUE(
            db->exec("INSERT INTO Grootboek (accID, companyIdent, fiscalYear) VALUES ('OUD', 'X', '2020')").ok());
    }

    // Gives one text per row, with the columns joined by "|" and an SQL null written as NULL. A
    // database that does not open, or a query that does not prepare, gives a single row in angle
    // brackets, so the comparison fails and shows why.
    Rows rows(const std::string& sql) const
    {
        Rows out;
        auto db = sqlite::Database::openReadOnly(workingDatabasePath().string());
        if (!db)
            return { "<geen database>" };
        auto statement = db->prepare(sql);
        if (!statement)
            return { "<" + statement.error().message + ">" };
        while (statement->step()) {
            std::string row;
            for (int i = 0; i < statement->columnCount(); ++i)
                row += (i ? "|" : "") + (statement->isNull(i) ? std::string("NULL") : statement->text(i));
            out.push_back(row);
        }
        return out;
    }

    // Calls `act` for every modal window that shows, until the flow returns.
    void drive(const std::function<void(QWidget*)>& act)
    {
        // Replacing the timer destroys the one before it and its connection, so a second drive()
        // in the same test takes over from the first.
        m_timer = std::make_unique<QTimer>();
        m_timer->setInterval(5);
        // Must be running before the flow starts: the flow blocks in the modal window's own event
        // loop, and that loop is what delivers the ticks. The function is copied here, but what it
        // captured by reference must live as long as the flow runs.
        QObject::connect(m_timer.get(), &QTimer::timeout, [act] {
            QWidget* modal = QApplication::activeModalWidget();
            // The timer ticks every 5 ms while a window is open, so the window itself is marked as
            // handled. The mark is set before the call, because an event loop started inside `act`
            // would let the timer fire again for the same window.
            if (modal && !modal->property("driven").toBool()) {
                modal->setProperty("driven", true);
                act(modal);
            }
        });
        m_timer->start();
    }

    // Finds the button by its object name and clicks it from the event loop rather than directly.
    // The timer callback can then return before the click closes the window or starts the next
    // step.
    static void press(QWidget* window, const char* button)
    {
        auto* b = window->findChild<QAbstractButton*>(button);
        ASSERT_NE(b, nullptr) << button;
        QTimer::singleShot(0, b, &QAbstractButton::click);
    }

    // The wizard filled in and started.
    void fillWizard(QWidget* modal, bool withLedger)
    {
        // Takes the wizard from its first panel to the start button. The company name and ID come
        // first, because BBright_Pressed stays on panel 0 without them. The files come from
        // `chosen`, so a test must have filled that before the flow starts.
        auto* wizard = qobject_cast<WindowManualImport*>(modal);
        ASSERT_NE(wizard, nullptr);
        wizard->findChild<QLineEdit*>("TFcompanyName")->setText("Acme BV");
        wizard->findChild<QLineEdit*>("TFcompanyID")->setText("ACME");
        wizard->BBright_Pressed();
        ASSERT_EQ(wizard->iPanel(), 1);
        wizard->findChild<QCheckBox*>("CBmultipleBestanden")->setChecked(true);
        wizard->PBselMUTATIES_Action();
        if (withLedger)
            wizard->PBselGROOTBOEK_Action();
        press(wizard, "PBstartImport");
    }

    // Gives list columns their labels, ticks rows and converts.
    static void map(QWidget* modal, const std::vector<std::pair<int, QString>>& fields, const std::vector<int>& ticks)
    {
        // Columns and rows are those of the list's model: column 0 holds the check boxes, so the
        // first column of a file is column 1, while rows count from 0. A ticked row is left out of
        // the import.
        auto* window = qobject_cast<WindowMANUALimpMutations*>(modal);
        ASSERT_NE(window, nullptr);
        for (const auto& [column, label] : fields) {
            // A label goes to the column pressed last, so the column has to be set before the menu
            // entry is chosen.
            window->model()->setPressedColumn(column);
            EXPECT_TRUE(window->LBdataIN_ContextualMenuItemSelected(label)) << label.toStdString();
        }
        for (int row : ticks)
            window->model()->setData(window->model()->index(row, 0), Qt::Checked, Qt::CheckStateRole);
        press(window, "PBconverteer");
    }

    tallyrin::testing::TempDir m_dir;
    fs::path m_savedData;
    std::unique_ptr<QTimer> m_timer;
    ManualImportServices services;
    QStringList messages;
    // File names to hand out, keyed by the title of the dialog that asks for them.
    QMap<QString, QStringList> chosen;
};

TEST_F(ManualImportWindows, TheWizardsFileDialogsPromptForASpreadsheet)
{
    // chooseFiles is left unset here, unlike in the fixture's services, so the wizard opens its
    // own file dialog and the test can look at it.
    ManualImportServices own;
    own.showMessage = [this](QWidget*, const QString& text) { messages << text; };
    WindowManualImport wizard(own);
    wizard.findChild<QCheckBox*>("CBmultipleBestanden")->setChecked(true);
    struct Case {
        std::function<void()> press;
        QString title;
        QFileDialog::FileMode mode;
    };
    // The box for several files is ticked, yet it applies to the mutation dialog alone: the ledger
    // and relation dialogs still take one existing file.
    const Case cases[] = {
        { [&] { wizard.PBselMUTATIES_Action(); }, "Selecteer een mutatiebestand", QFileDialog::ExistingFiles },
        { [&] { wizard.PBselGROOTBOEK_Action(); }, "Selecteer grootboektabel bestand", QFileDialog::ExistingFile },
        { [&] { wizard.PBselRELATIES_Action(); }, "Selecteer relatietabel bestand", QFileDialog::ExistingFile },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        // The dialog is modal, so the press itself is handed over: the helper has to be ready
        // before the call blocks.
        const auto seen = tallyrin::testing::answerFileDialog(c.press);
        EXPECT_TRUE(seen.shown);
        EXPECT_EQ(seen.title, c.title);
        EXPECT_EQ(seen.prompt, "Kies een CSV, XLS of XLSX bestand.");
        EXPECT_EQ(seen.mode, c.mode);
    }
}

TEST_F(ManualImportWindows, CsvChartOfAccountsAndMutationsEndToEnd)
{
    // Leaves an account OUD behind, which must be gone once the import has replaced the database.
    oldDatabase();
    // Has no heading, so no row is ticked for it later. The account kinds are spelled in four
    // ways, to be reduced to B or P: "W&V" and "kosten" become P, "Balans" and "B" become B.
    const fs::path ledger
        = write("rekeningen.csv", "8000;Omzet;W&V\n1300;Debiteuren;Balans\n4000;Huur;kosten\n1100;Bank;B\n");
    const fs::path january = write("jan.csv",
        "Datum;Rekening;Omschrijving;Bedrag;Dagboek\n"
        "2024-01-05;8000;Verkoop A;-1.250,00;VK\n"
        "2024-01-05;1300;Verkoop A;1.250,00;VK\n");
    // Differs from the first file on purpose: an extension in capitals, an amount without decimals
    // and a closing totals line.
    const fs::path february = write("feb.CSV",
        "Datum;Rekening;Omschrijving;Bedrag;Dagboek\n"
        "2024-02-01;4000;Huur;500,00;BNK\n"
        "2024-02-01;1100;Huur;-500;BNK\n"
        "Totaal;;;0;\n");
    chosen["Selecteer een mutatiebestand"]
        = { QString::fromStdString(january.string()), QString::fromStdString(february.string()) };
    chosen["Selecteer grootboektabel bestand"] = { QString::fromStdString(ledger.string()) };

    std::vector<std::string> kinds;
    drive([&](QWidget* modal) {
        if (qobject_cast<WindowManualImport*>(modal)) {
            fillWizard(modal, true);
        } else if (auto* window = qobject_cast<WindowMANUALimpMutations*>(modal)) {
            kinds.push_back(ModuleManualImport::sIMPtype);
            // The ledger and the mutations use the same window class, so the kind being mapped is
            // read from sIMPtype.
            if (ModuleManualImport::sIMPtype == "GRB") {
                EXPECT_EQ(window->findChild<QLabel*>("LBinfo")->text(), "Grootboekrekeningschema import");
                map(modal,
                    { { 1, "Rekening ID (accID)" }, { 2, "Rekening Omschrijving (accDesc)" },
                        { 3, "Rekening Soort (accTp)" } },
                    {});
            } else {
                // The heading of the first file and the totals line are ticked.
                EXPECT_EQ(window->model()->rowCount(), 6);
                // The list holds three rows of January and three of February, whose heading was
                // dropped. Rows 0 and 5 are the remaining heading and the totals line, which
                // leaves four lines to import.
                map(modal,
                    { { 1, "Boekdatum (trDt)" }, { 2, "Rekening ID (accID)" }, { 3, "Regelomschrijving (desc)" },
                        { 4, "Bedrag (amnt)" }, { 5, "Journaal ID (jrnID)" } },
                    { 0, 5 });
            }
        }
    });
    EXPECT_TRUE(ImportLOOP(nullptr, services));
    // The accounts are mapped before the lines.
    EXPECT_EQ(kinds, (std::vector<std::string> { "GRB", "MUT" }));
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();

    EXPECT_EQ(rows("SELECT COUNT(*) FROM Grootboek WHERE accID = 'OUD'"), Rows { "0" });
    EXPECT_EQ(rows("SELECT accID, accDesc, accTp FROM Grootboek ORDER BY accID"),
        (Rows { "1100|Bank|B", "1300|Debiteuren|B", "4000|Huur|P", "8000|Omzet|P" }));
    // The sign moves into amntTp and the amount is stored positive: -1250 and -500 become two C
    // lines totalling 1750, and 1250 and 500 two D lines of the same total.
    EXPECT_EQ(rows("SELECT amntTp, COUNT(*), SUM(amnt) FROM Transactieregels GROUP BY amntTp ORDER BY amntTp"),
        (Rows { "C|2|1750.0", "D|2|1750.0" }));
    EXPECT_EQ(
        rows("SELECT trDt, accID, \"desc\", jrnID, companyIdent, fiscalYear FROM Transactieregels ORDER BY rowid"),
        (Rows { "2024-01-05|8000|Verkoop A|VK|ACME|2024", "2024-01-05|1300|Verkoop A|VK|ACME|2024",
            "2024-02-01|4000|Huur|BNK|ACME|2024", "2024-02-01|1100|Huur|BNK|ACME|2024" }));
    // The accounts read before the lines move to the lines' year with them.
    EXPECT_EQ(rows("SELECT DISTINCT fiscalYear FROM Grootboek"), Rows { "2024" });
    EXPECT_EQ(rows("SELECT jrnID FROM Dagboek ORDER BY jrnID"), (Rows { "BNK", "VK" }));
    EXPECT_EQ(rows("SELECT companyName, companyIdent, curCode, taxRegistrationCountry FROM Algemeen"),
        Rows { "Acme BV|ACME|EUR|NL" });
    // The import facts name this import's files.
    const Rows facts = rows("SELECT info FROM Generiek WHERE veld IN ('filecount', 'linescount') ORDER BY veld");
    // Three files, the ledger and two with mutations, and four lines: the ticked rows do not
    // count.
    EXPECT_EQ(facts, (Rows { "3", "4" }));
    EXPECT_EQ(rows("SELECT info FROM Generiek WHERE veld = 'sourcefile03'"), Rows { february.string() });
    // One administration: the banner reads "Ingelezen: ", not "Multiple auditfiles".
    EXPECT_EQ(rows("SELECT COUNT(*) FROM Generiek WHERE veld = 'Multiple'"), Rows { "0" });
    EXPECT_EQ(DeclaratiesADF::sADFmainType.get(), "FIN");
}

TEST_F(ManualImportWindows, FiscalYearComesFromTheLinesUnlessTheUserChoseOne)
{
    // Two lines of 2023, one of 2022 and a date that is no date.
    const fs::path lines = write("regels.csv",
        "Datum;Rekening;Bedrag\n"
        "15-03-2023;8000;-100\n"
        "2023-12-31;1300;100\n"
        "31-12-2022;1300;50\n"
        "onbekend;1300;1\n");
    struct Case {
        const char* name;
        QString chosen; // empty: the list is left alone
        std::string year;
    };
    const Case cases[] = {
        { "no year chosen", "", "2023" },
        { "a year chosen", "2021", "2021" },
        { "this year chosen", QString::number(QDate::currentDate().year()),
            std::to_string(QDate::currentDate().year()) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chosen["Selecteer een mutatiebestand"] = { QString::fromStdString(lines.string()) };
        // The callback refers to the loop's `c`, so it is set anew in each round, before the flow
        // starts.
        drive([&](QWidget* modal) {
            if (auto* wizard = qobject_cast<WindowManualImport*>(modal)) {
                if (!c.chosen.isEmpty()) {
                    auto* list = wizard->findChild<QComboBox*>("PMyear");
                    const int index = list->findText(c.chosen);
                    ASSERT_GE(index, 0);
                    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by
                    // the user, so the signal is sent by hand. This matters for the current year,
                    // where the index may already be the right one and nothing else would show
                    // that a choice was made.
                    list->setCurrentIndex(index);
                    emit list->activated(index);
                }
                fillWizard(modal, false);
            } else if (qobject_cast<WindowMANUALimpMutations*>(modal)) {
                map(modal, { { 1, "Boekdatum (trDt)" }, { 2, "Rekening ID (accID)" }, { 3, "Bedrag (amnt)" } }, { 0 });
            }
        });
        EXPECT_TRUE(ImportLOOP(nullptr, services));
        messages.clear(); // the date that is no date is told
        // The start and end dates follow the year found or chosen, so 2021 gives 2021-01-01 to
        // 2021-12-31 although no line is dated in that year.
        EXPECT_EQ(rows("SELECT fiscalYear, startDate, endDate FROM Algemeen"),
            Rows { c.year + "|" + c.year + "-01-01|" + c.year + "-12-31" });
        for (const char* table : { "Adressen", "Transactieregels", "Grootboek", "Dagboek" })
            EXPECT_EQ(rows(std::string("SELECT DISTINCT fiscalYear FROM ") + table), Rows { c.year }) << table;
        // Five rows less the ticked heading. The line dated "onbekend" is kept, and so is the one
        // from 2022. The count stays 4 in later rounds because each import replaces the database
        // of the round before.
        EXPECT_EQ(rows("SELECT COUNT(*) FROM Transactieregels"), Rows { "4" });
    }
}

TEST_F(ManualImportWindows, WorkbookMutationsEndToEnd)
{
    const fs::path book = m_dir.path() / "mutaties.xlsx";
    {
        // The inner block ends the life of the book before the import opens the same file.
        auto created = xlsx::Book::create(book);
        ASSERT_TRUE(created);
        auto sheet = (*created)->addSheet("Blad1");
        ASSERT_TRUE(sheet);
        xlsx::FormatSpec style;
        style.numFormat = "dd-mm-yyyy";
        const xlsx::Format date = (*created)->addFormat(style);
        ASSERT_TRUE((*sheet)->writeDate(0, 0, 2024, 3, 1, date).ok());
        // One account is written as text and the next as a number; both must arrive as plain
        // account codes, "2000" and "3000".
        ASSERT_TRUE((*sheet)->writeString(0, 1, "2000").ok());
        ASSERT_TRUE((*sheet)->writeNumber(0, 2, 100.255).ok());
        ASSERT_TRUE((*sheet)->writeDate(1, 0, 2024, 3, 2, date).ok());
        ASSERT_TRUE((*sheet)->writeNumber(1, 1, 3000).ok());
        ASSERT_TRUE((*sheet)->writeNumber(1, 2, -100.255).ok());
        ASSERT_TRUE((*created)->save().ok());
    }
    chosen["Selecteer een mutatiebestand"] = { QString::fromStdString(book.string()) };
    drive([&](QWidget* modal) {
        if (qobject_cast<WindowManualImport*>(modal)) {
            fillWizard(modal, false);
        } else if (auto* window = qobject_cast<WindowMANUALimpMutations*>(modal)) {
            EXPECT_EQ(window->model()->rowCount(), 2); // the empty row after the sheet is not counted
            EXPECT_EQ(window->model()->columnCount(), 5);
            // The amount is the third column of the sheet but column 3 of the list, counted from
            // 0, because the check boxes take column 0. It is shown with a decimal comma.
            EXPECT_EQ(window->model()->data(window->model()->index(0, 3), Qt::DisplayRole).toString(), "100,255");
            map(modal, { { 1, "Boekdatum (trDt)" }, { 2, "Rekening ID (accID)" }, { 3, "Bedrag (amnt)" } }, {});
        }
    });
    EXPECT_TRUE(ImportLOOP(nullptr, services));
    // The third decimal survives the trip through the workbook, and the negative amount becomes a
    // C line of 100.255.
    EXPECT_EQ(rows("SELECT trDt, accID, amnt, amntTp FROM Transactieregels ORDER BY rowid"),
        (Rows { "2024-03-01|2000|100.255|D", "2024-03-02|3000|100.255|C" }));
}

TEST_F(ManualImportWindows, WizardClosedOrAFileUnreadableLeavesTheOldDatabase)
{
    oldDatabase();
    drive([&](QWidget* modal) {
        if (auto* wizard = qobject_cast<WindowManualImport*>(modal)) {
            // Both refusals leave the wizard open, so the same window can go on to the cancel
            // button. Their messages are checked in this order below.
            wizard->BBright_Pressed(); // no company yet
            EXPECT_EQ(wizard->iPanel(), 0);
            wizard->PBstartImport_Action(); // no mutation file
            press(wizard, "PBannuleren");
        }
    });
    EXPECT_FALSE(ImportLOOP(nullptr, services));
    EXPECT_EQ(messages,
        (QStringList { "Geef minimaal CompanyName en CompanyID op!",
            "Selecteer minimaal bestand met mutaties om te kunnen importeren!" }));

    // A directory with the name of a CSV file can be chosen like a file but not read as one, which
    // makes the reader fail.
    fs::create_directory(m_dir.path() / "map.csv");
    chosen["Selecteer een mutatiebestand"] = { QString::fromStdString((m_dir.path() / "map.csv").string()) };
    // The two messages of the first half would otherwise be counted with the one expected from the
    // failed reader.
    messages.clear();
    drive([&](QWidget* modal) {
        if (qobject_cast<WindowManualImport*>(modal))
            fillWizard(modal, false);
        else if (qobject_cast<WindowMANUALimpMutations*>(modal))
            ADD_FAILURE() << "no mapping window after a failed reader";
    });
    EXPECT_FALSE(ImportLOOP(nullptr, services));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("map.csv")) << messages[0].toStdString();
    // The old account is still there, so neither the cancelled wizard nor the failed reader
    // touched the working database.
    EXPECT_EQ(rows("SELECT accID FROM Grootboek"), Rows { "OUD" });
}

TEST_F(ManualImportWindows, MappingWindowListTicksColumnsAndMenus)
{
    using namespace ModuleManualImport;
    auto table = std::make_shared<Dataset>(newImportTable());
    ImportTableBuilder builder(*table);
    for (int r = 1; r <= 2500; ++r)
        builder.appendRow(std::vector<std::string> { std::to_string(r), "x" });
    // The window takes its rows, file names and kind from these shared variables and not from its
    // constructor, so they have to be set before it is made.
    DSdata = table;
    fManualFiles = { "rijen.csv" };
    // Written in small letters to show that the kind is recognised whatever its case: the label
    // below is that of the mutations.
    sIMPtype = "mut";
    WindowMANUALimpMutations window({ m_dir.path() / "data.sqlite", { "A", "2024" }, {} }, services);
    window.show();
    auto* model = window.model();
    EXPECT_EQ(window.findChild<QLabel*>("LBinfo")->text(), "Grootboekmutaties import");
    // The check-box column and the two values of a row.
    EXPECT_EQ(sHEAD.size(), 3U);
    // The list starts with the first 1000 of the 2500 rows and gets the rest through fetchMore, as
    // a view would ask for them while scrolling.
    EXPECT_EQ(model->rowCount(), 1000);
    while (model->canFetchMore({}))
        model->fetchMore({});
    EXPECT_EQ(model->rowCount(), 2500); // a closing totals line can be ticked
    // Checks the model from here on (it would fetch the rest itself).
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    model->setData(model->index(4, 0), Qt::Checked, Qt::CheckStateRole);
    // Dataset cells count from 1 and the model from 0, so the check box at row 4, column 0 is cell
    // (5, 1). A tick is stored there as "1", and taking it away stores "0".
    EXPECT_EQ(DSdata->GetCell(5, 1), "1");
    model->setData(model->index(4, 0), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_EQ(DSdata->GetCell(5, 1), "0");
    model->setData(model->index(2499, 0), Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(DSdata->GetCell(2500, 1), "1");

    // The pressed column is green, the check-box column never.
    auto* list = window.findChild<QTableView*>("LBdataIN");
    // Emits the header's signal in place of a mouse press, so the window's own connection is
    // tested along with the colour.
    list->horizontalHeader()->sectionPressed(2);
    EXPECT_EQ(window.iColPRESS(), 2);
    EXPECT_EQ(model->data(model->index(7, 2), Qt::BackgroundRole).value<QBrush>().color(), QColor(0, 249, 0));
    EXPECT_FALSE(model->data(model->index(7, 1), Qt::BackgroundRole).isValid());
    // The label matches in spite of its different capitals, and the heading becomes the field name
    // trDt. A text that is no menu entry is refused with false.
    EXPECT_TRUE(window.LBdataIN_ContextualMenuItemSelected("boekdatum (TRDT)"));
    EXPECT_EQ(sHEAD[2], "trDt");
    EXPECT_EQ(model->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), "trDt");
    EXPECT_FALSE(window.LBdataIN_ContextualMenuItemSelected("Geen veld"));
    // Pressing the check-box column takes the colour away from the column pressed before.
    model->setPressedColumn(0);
    EXPECT_FALSE(model->data(model->index(7, 2), Qt::BackgroundRole).isValid());

    // The menus of the kinds: groups and entries.
    const auto entries = [&](const std::string& kind) {
        // Sets the shared kind and leaves it set, so the checks after this lambda have to choose
        // their own. The menu is built anew on each call from the kind of that moment.
        sIMPtype = kind;
        QMenu menu;
        window.LBdataIN_ConstructContextualMenu(menu);
        QStringList seen;
        for (QAction* action : menu.actions()) {
            if (action->menu()) {
                // Separators in a submenu are skipped, so the number counts the fields that can be
                // chosen. "Leeg" has no submenu and therefore no number.
                int fields = 0;
                for (QAction* entry : action->menu()->actions())
                    fields += entry->isSeparator() ? 0 : 1;
                seen << action->text() + ":" + QString::number(fields);
            } else if (!action->isSeparator()) {
                seen << action->text();
            }
        }
        return seen.join(",").toStdString();
    };
    EXPECT_EQ(
        entries("MUT"), "Datum:3,Grootboek:4,Dagboek:3,Transactiedetails:10,Relaties:11,Bedragen:3,Overige:10,Leeg");
    EXPECT_EQ(entries("GRB"), "Grootboek:4,Leeg");
    EXPECT_EQ(entries("REL"), "Relaties:19,Leeg");
    EXPECT_EQ(entries("KOB"), "Kolommenbalans:5,Leeg");
    // A kind without fields of its own gets an empty menu, without even "Leeg".
    EXPECT_EQ(entries("JRN"), "");

    // The required fields of a kind.
    sIMPtype = "MUT";
    // Column 2 still carries trDt, but the account and the amount are missing. The message names
    // all the required fields, not just the missing ones, and the window stays open for another
    // try.
    window.PBconverteer_Pressed();
    EXPECT_EQ(messages.back(),
        "De volgende kolommen moeten minimaal aanwezig zijn: Transactiedatum, Grootboeknummer en Bedrag");
    EXPECT_TRUE(window.isVisible());
    sIMPtype = "REL";
    window.PBconverteer_Pressed();
    EXPECT_EQ(messages.back(), "De volgende kolommen moeten minimaal aanwezig zijn: Relatienummer");
}

TEST_F(ManualImportWindows, TrialBalanceFileReplacesItsScope)
{
    ASSERT_TRUE(database::createWorkingDatabase(workingDatabasePath(), database::financialTables()).ok());
    {
        auto db = tallyrin::testing::openWritable(workingDatabasePath().string());
        // Two rows of the same year are put in: account 9 inside the scope of the import and
        // account 8 under another company. The first has to go and the second has to stay.
        ASSERT_TRUE(db);
        ASSERT_TRUE(
            db->exec("INSERT INTO Kolommenbalans (accID, companyIdent, fiscalYear) VALUES ('9', 'A|B', '2023'), "
                     "('8', 'A', '2023')")
                .ok());
    }
    // Covers a leading zero in an account, thousands points and an amount with one decimal:
    // 10.000,00 becomes 10000.0 and -2.500,5 becomes -2500.5.
    const fs::path file
        = write("koba.csv", "Rekening;Naam;Saldo\n0100;Gebouwen;10.000,00\n1600;Crediteuren;-2.500,5\n");
    // This import opens the mapping window directly, so there is no wizard to fill in.
    drive([&](QWidget* modal) {
        if (qobject_cast<WindowMANUALimpMutations*>(modal))
            map(modal, { { 1, "Rekening ID" }, { 2, "Rekening Omschrijving" }, { 3, "Saldo boekjaar" } }, { 0 });
    });
    // A company ident with the old hand-over's separator stays one value.
    EXPECT_TRUE(importTrialBalanceFile(nullptr, file, { "A|B", "2023", "RGS" }, services));
    // Five columns are selected: in the first two rows the last "|" belongs to the company ident
    // A|B and does not separate columns. Row 8 shows NULL for the columns it was inserted without.
    EXPECT_EQ(rows("SELECT accID, accDesc, AmtCurrent, mappingGroup, companyIdent FROM Kolommenbalans ORDER BY accID"),
        (Rows { "0100|Gebouwen|10000.0|RGS|A|B", "1600|Crediteuren|-2500.5|RGS|A|B", "8|NULL|NULL|NULL|A" }));
}

} // namespace
