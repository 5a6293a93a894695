/*
 * Tests the report window and the form inside it without a person at the screen. The form is built
 * from the global list FormModule::FormData, and edits in its widgets are written back to that
 * list. The window gets its request, dialogs and messages from a set of services, which the
 * fixture replaces with stored answers and recorders. Tests press buttons and then let the event
 * loop turn with waitFor, since a run starts, reports and ends on timer ticks. Two tests register
 * a fake job that they can hold or cancel at a known point; the last one runs the real reports.
 */
#include "jobs/ui/report_window.h"

#include "core/error_report.h"
#include "database/working_schema.h"
#include "jobs/report_run.h"
#include "jobs/ui/dynamic_form.h"
#include "jobs/ui/runner_window.h"
#include "platform/sqlite.h"
#include "support/database_file.h"
#include "support/gui_file_dialog.h"
#include "support/gui_wait.h"
#include "support/office_convert.h"
#include "support/run_command.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

namespace tallyrin::jobs {
namespace {

using tallyrin::testing::waitFor;

using namespace std::chrono_literals;
using tallyrin::testing::TempDir;
namespace fs = std::filesystem;

// Sets only what a form definition supplies. The widget index and the change marks keep their
// defaults, as the build and later edits fill those in.
FormInfo entry(const char* kind, const char* label, const char* value, const char* tag = "")
{
    FormInfo e;
    e.sFormType = kind;
    e.sFormLabel = label;
    e.sFormWaarde = value;
    e.sTag = tag;
    return e;
}

// Looks at the flag as well as the updated text, because a field that was emptied has an empty
// updated text and only bChanged shows the edit.
bool anyChanged()
{
    return std::any_of(FormModule::FormData.begin(), FormModule::FormData.end(),
        [](const FormInfo& e) { return e.bChanged || !e.sFormWaardeUpdated.empty(); });
}

TEST(DynamicForm, LaysOutTheEntriesAndRecordsEveryChange)
{
    FormModule::iFormwidth = 390;
    // The list mixes upper and lower case kinds, true, false and empty values, and two entries of
    // unknown kind, so that positions in FormData and in the widget lists drift apart.
    FormModule::FormData = { entry("HEAD", "Algemeen", ""), entry("CB", "Een", "TRUE", "een"),
        entry("cb", "Twee", "false", "twee"), entry("CB", "Drie", "", "drie"), entry("LABEL", "Tekst", ""),
        entry("TF", "verborgen", "abc", "veld"), entry("XX", "niets", ""), entry("", "niets", ""),
        entry("TA", "", "regel 1\nregel 2", "vak"), entry("CB", "Vier", "true", "vier") };
    ccForm container;
    container.resize(412, 509);
    container.UpdateForms();
    container.UpdateForms(); // a second build replaces the first
    HulpForm* form = container.HulpForm1();
    EXPECT_EQ(form->width(), 390);
    ASSERT_EQ(form->formHead.size(), 1u);
    ASSERT_EQ(form->formLabel.size(), 1u);
    ASSERT_EQ(form->formTextField.size(), 1u);
    ASSERT_EQ(form->formTextArea.size(), 1u);
    // Entries 1, 2, 3 and 9: the lower-case "cb" counts as a check box too.
    ASSERT_EQ(form->formCheckBox.size(), 4u);
    // One heading, one label, two text widgets and four check boxes make 8. Widgets left over from
    // the first build would raise this number. Only direct children count, because a text area has
    // inner widgets of its own.
    EXPECT_EQ(form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 8);
    // heading +45, check box +35, label +25, text field +35, text area +165; unknown kinds take no room.
    EXPECT_EQ(form->formHead[0]->y(), 20);
    EXPECT_EQ(form->formCheckBox[0]->y(), 65);
    EXPECT_EQ(form->formCheckBox[1]->y(), 100);
    EXPECT_EQ(form->formCheckBox[2]->y(), 135);
    EXPECT_EQ(form->formLabel[0]->y(), 170);
    EXPECT_EQ(form->formTextField[0]->y(), 195);
    // The two unknown entries stand between the text field and this one in the list, yet 195 + 35
    // = 230 puts it directly below the field.
    EXPECT_EQ(form->formTextArea[0]->y(), 230);
    EXPECT_EQ(form->formCheckBox[3]->y(), 395);
    EXPECT_EQ(form->formCheckBox[0]->x(), 20);
    EXPECT_EQ(form->formCheckBox[0]->width(), 600);
    // The value is compared without regard to case, so "TRUE" ticks the box, while "false" and an
    // empty value leave it unticked.
    EXPECT_TRUE(form->formCheckBox[0]->isChecked());
    EXPECT_FALSE(form->formCheckBox[1]->isChecked());
    EXPECT_FALSE(form->formCheckBox[2]->isChecked());
    EXPECT_EQ(form->formTextField[0]->text(), "abc");
    // iFormIndex counts within the entry's own kind: entry 9 is the fourth check box, so 3, and
    // entry 8 is the first text area, so 0.
    EXPECT_EQ(FormModule::FormData[9].iFormIndex, 3);
    EXPECT_EQ(FormModule::FormData[8].iFormIndex, 0);
    EXPECT_FALSE(anyChanged()) << "a build marks no entry changed";

    form->formCheckBox[0]->setChecked(false);
    EXPECT_EQ(FormModule::FormData[1].currentValue(), "false");
    form->formCheckBox[0]->setChecked(true);
    EXPECT_EQ(FormModule::FormData[1].currentValue(), "true");
    EXPECT_TRUE(FormModule::FormData[1].bChanged);
    // keyClicks types into the text that is there, so the field is emptied first to end with "xyz"
    // alone.
    form->formTextField[0]->clear();
    QTest::keyClicks(form->formTextField[0], "xyz");
    EXPECT_EQ(FormModule::FormData[5].currentValue(), "xyz");
    form->formTextField[0]->clear();
    EXPECT_TRUE(FormModule::FormData[5].bChanged);
    // An emptied field must report the empty text and not fall back to its opening value "abc".
    EXPECT_EQ(FormModule::FormData[5].currentValue(), "");
    form->formTextArea[0]->setPlainText("a\nb");
    EXPECT_EQ(FormModule::FormData[8].currentValue(), "a\nb");
    // An edit marks its own entry only; the last check box was never touched.
    EXPECT_FALSE(FormModule::FormData[9].bChanged);

    // Rebuilding while scrolled keeps the position.
    FormModule::FormData.assign(40, entry("CB", "Vak", "true", "vak"));
    container.UpdateForms();
    // Forty check boxes at 35 pixels put the last one at 20 + 39 * 35 = 1385, well below the 509
    // pixels of the container. The bar therefore has the range for 150, which setValue would
    // otherwise clamp.
    container.sbPos()->setValue(150);
    container.UpdateForms();
    EXPECT_EQ(container.sbPos()->value(), 150);
    EXPECT_EQ(form->formCheckBox.size(), 40u);
    EXPECT_GE(form->height(), form->formCheckBox.back()->y() + 20) << "every entry can be reached";
    // Emptying removes the widgets at once, without a turn of the event loop, but leaves the
    // entries, so the form can be built again from them.
    form->EmptyForm();
    EXPECT_TRUE(form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty());
    EXPECT_EQ(FormModule::FormData.size(), 40u);
}

// A working database with periods and a settings database, and the services
// that drive the window without dialogs.
class ReportWindowTest : public ::testing::Test {
protected:
    // Makes the settings file and the output folder but not the working database. Tests that
    // depend on its contents create it themselves; the others open the window without one.
    void SetUp() override
    {
        database = dir.path() / "data.sqlite";
        settings = dir.path() / "main.sqlite";
        out = dir.path() / "uit";
        fs::create_directory(out);
        // The one Formdata row is a remembered choice: it makes FormData[4] open as "false" where
        // its neighbours are ticked.
        tallyrin::testing::createDatabaseFile(settings.string(),
            { "CREATE TABLE Formdata (Key TEXT, Form TEXT, Value TEXT)",
                "CREATE TABLE Mappings (Mappingnr TEXT, BP TEXT, Omschrijving TEXT, Niveau TEXT, Mappinggroep TEXT)",
                "INSERT INTO Formdata VALUES ('kobabj', 'ADFF01', 'false')" });
        FormModule::iFormwidth = 390;
        // The services capture the fixture and read its fields when called. A test can thus change
        // database, openDocument or an answer after this point and the next call sees the new
        // value.
        services.request = [this] {
            JobRequestOf<JobCode::ReportRun> r;
            r.database = database;
            r.settingsLocation.file = settings;
            ReportRunChoices& c = r.own();
            c.openDocument = openDocument;
            c.splitRows = 1'000'000;
            c.companyIdent = "A1";
            c.fiscalYear = "2023";
            c.transactionsPause = 0ms;
            return r;
        };
        services.chooseFolder = [this](QWidget*) { return folderAnswer; };
        services.chooseLevel = [this](QWidget*) { return levelAnswer; };
        services.showMessage = [this](QWidget*, const QString& text) { messages.push_back(text.toStdString()); };
        services.showErrorReport = [this](QWidget*) { ++errorReportsShown; };
        // Phases and bars move on ticks, so a short interval keeps the waits in the tests short.
        services.tickMs = 20;
        services.cancelPollMs = 5;
    }

    // Creates the tables first and then runs the ledger script of the fixtures on them.
    void loadLedger()
    {
        ASSERT_TRUE(database::createWorkingDatabase(database, database::financialTables()).ok());
        auto db = tallyrin::testing::openWritable(database.string());
        ASSERT_TRUE(
            db->exec(tallyrin::testing::readFile(std::string(TALLYRIN_FIXTURES_DIR) + "/jobs/report_ledger.sql")).ok());
    }

    TempDir dir;
    fs::path database;
    fs::path settings;
    fs::path out;
    bool openDocument = false;
    // No value stands for a cancelled dialog, which is different from a chosen folder that does
    // not exist.
    std::optional<QString> folderAnswer;
    // An empty text stands for a dialog closed without a choice.
    QString levelAnswer;
    std::vector<std::string> messages;
    int errorReportsShown = 0;
    ReportWindowServices services;
};

TEST_F(ReportWindowTest, TheFolderDialogPromptsForTheOutputFolder)
{
    // Without this service the window opens its own file dialog, which is the one under test here.
    services.chooseFolder = nullptr;
    WindowAutomatiseren window(services);
    // The click is passed as a function because the helper has to answer the dialog while it is
    // open.
    const auto seen = tallyrin::testing::answerFileDialog(
        [&] { QTest::mouseClick(window.PBkiesOutputFolder(), Qt::LeftButton); }, QString::fromStdString(out.string()));
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, "Kies een output map");
    EXPECT_EQ(seen.prompt, "Selecteer de map waar de outputbestanden opgeslagen moeten worden.");
    EXPECT_EQ(seen.mode, QFileDialog::Directory);
    EXPECT_EQ(window.fOutputFolder(), out);
}

TEST_F(ReportWindowTest, OpeningChoicesAndRefusals)
{
    tallyrin::testing::createDatabaseFile(database.string(),
        { "CREATE TABLE Transactieregels (periodNumber TEXT, companyIdent TEXT)",
            "INSERT INTO Transactieregels VALUES ('2', 'A'), ('10', 'A'), ('1', 'B'), ('10', 'B'), ('01', 'A'), "
            "(NULL, 'A'), ('2', 'B')" });
    WindowAutomatiseren window(services);
    EXPECT_EQ(window.windowTitle(), "Automatiseren");
    EXPECT_EQ(window.size(), QSize(972, 586));
    EXPECT_EQ(WindowAutomatiseren::accessor(), &window);
    QStringList periods;
    for (int i = 0; i < window.PMperiode()->count(); ++i)
        periods << window.PMperiode()->itemText(i);
    // Periods are distinct and sorted as text: "10" comes before "2", and "01" stays apart from
    // "1". Period 1 occurs only for company B, so the list is not limited to the company of the
    // request. The empty entry appears once, also with a NULL among the rows.
    EXPECT_EQ(periods, (QStringList { "", "01", "1", "10", "2" }));
    EXPECT_EQ(window.PMperiode()->currentIndex(), 0);
    EXPECT_EQ(window.TFniveau()->text(), "2");
    EXPECT_TRUE(window.TFniveau()->isReadOnly());
    EXPECT_EQ(window.LBvantot()->text(), "0 / 0");
    ASSERT_EQ(FormModule::FormData.size(), 11u);
    EXPECT_EQ(FormModule::FormData[4].sFormWaarde, "false");
    ASSERT_EQ(window.ccForm1()->HulpForm1()->formCheckBox.size(), 9u);
    // Entry 0 is not a check box, so box 3 belongs to entry 4, the remembered one, and box 2 to
    // entry 3.
    EXPECT_FALSE(window.ccForm1()->HulpForm1()->formCheckBox[3]->isChecked());
    EXPECT_TRUE(window.ccForm1()->HulpForm1()->formCheckBox[2]->isChecked());

    // Level: 4 is taken; a closed dialog keeps the level in force.
    levelAnswer = "4";
    window.ButkiesnIveau()->click();
    EXPECT_EQ(window.iMappingNiveau(), 4);
    EXPECT_EQ(window.TFniveau()->text(), "4");
    levelAnswer.clear();
    window.ButkiesnIveau()->click();
    EXPECT_EQ(window.iMappingNiveau(), 4);
    EXPECT_EQ(window.TFniveau()->text(), "4");

    // Export without a folder, a folder that does not exist, a cancelled dialog.
    window.Butexporteren()->click();
    folderAnswer = QString::fromStdString((dir.path() / "weg").string());
    window.PBkiesOutputFolder()->click();
    // A refused folder is not stored, so the window still counts as having none.
    EXPECT_FALSE(window.fOutputFolder().has_value());
    folderAnswer = QString::fromStdString(out.string());
    window.PBkiesOutputFolder()->click();
    folderAnswer.reset();
    window.PBkiesOutputFolder()->click();
    // The cancelled dialog in between leaves the earlier choice in force.
    EXPECT_EQ(window.fOutputFolder(), out);
    EXPECT_EQ(window.TFfolder()->text().toStdString(), out.string());
    // Without the run's work registered the export is refused.
    window.Butexporteren()->click();
    EXPECT_EQ(window.iAMfase(), 0);
    // One message for each refusal, in order: no folder, missing folder, no work registered. The
    // cancelled dialog adds none.
    EXPECT_EQ(messages,
        (std::vector<std::string> { "Selecteer eerst een outputfolder!", "Gekozen map bestaat niet.",
            refusedJobMessage(JobCode::ReportRun).toStdString() }));
}

TEST_F(ReportWindowTest, ManyLinesWithoutTheIndexAreListedOnAThreadWhileTheWindowAnswers)
{
    // The highest rowid makes the lines count as many.
    const std::vector<std::string> statements { "CREATE TABLE Transactieregels (periodNumber TEXT, companyIdent TEXT)",
        "INSERT INTO Transactieregels VALUES ('2', 'A'), ('10', 'A'), (NULL, 'A')",
        "INSERT INTO Transactieregels (rowid, periodNumber) VALUES (1000000000, '01')" };
    tallyrin::testing::createDatabaseFile(database.string(), statements);
    const auto rows = [](QComboBox* list) {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->itemText(i);
        return texts;
    };
    {
        WindowAutomatiseren window(services);
        // The event loop has not turned since the constructor, so these checks see the window
        // before it takes in a result from the thread.
        EXPECT_TRUE(window.periodsPending());
        EXPECT_EQ(window.PMperiode()->count(), 0);
        EXPECT_EQ(window.PMperiode()->currentIndex(), -1);
        EXPECT_FALSE(window.PMperiode()->isEnabled());
        EXPECT_FALSE(window.Butexporteren()->isEnabled());
        // The rest of the window answers; a run cannot start without its period.
        folderAnswer = QString::fromStdString(out.string());
        window.PBkiesOutputFolder()->click();
        EXPECT_EQ(window.fOutputFolder(), out);
        // The handler is called directly because click() does nothing on a disabled button. The
        // handler has to refuse by itself while the periods are pending.
        window.Butexporteren_Pressed();
        EXPECT_EQ(window.iAMfase(), 0);
        EXPECT_TRUE(messages.empty());

        ASSERT_TRUE(waitFor([&] { return window.PMperiode()->count() > 0; }));
        EXPECT_FALSE(window.periodsPending());
        EXPECT_EQ(rows(window.PMperiode()), (QStringList { "", "01", "10", "2" }));
        EXPECT_EQ(window.PMperiode()->currentIndex(), 0);
        EXPECT_TRUE(window.PMperiode()->isEnabled());
        EXPECT_TRUE(window.Butexporteren()->isEnabled());
    }
    {
        // The index made by the first opening lets the next one fill the list at once.
        WindowAutomatiseren window(services);
        EXPECT_FALSE(window.periodsPending());
        EXPECT_EQ(rows(window.PMperiode()), (QStringList { "", "01", "10", "2" }));
        EXPECT_TRUE(window.Butexporteren()->isEnabled());
    }
    // Closed while its list is read, a window stops the reading and closes.
    database = dir.path() / "ander.sqlite";
    // A new file without the index is needed, as the first one would now be listed at once and
    // leave no reading to stop.
    tallyrin::testing::createDatabaseFile(database.string(), statements);
    {
        WindowAutomatiseren window(services);
        EXPECT_TRUE(window.periodsPending());
        window.show();
        window.Butannuleren()->click();
        EXPECT_FALSE(window.isVisible());
    }
    // Each window above has gone out of scope, and the accessor must not keep pointing at a
    // destroyed one.
    EXPECT_EQ(WindowAutomatiseren::accessor(), nullptr);
}

TEST_F(ReportWindowTest, TicksStartShowAndFinishTheRun)
{
    // Hand-over between test and worker: 0 is not started, 1 means the progress is published and
    // the worker is held, 2 lets it finish.
    std::atomic<int> step { 0 };
    JobRequest seen;
    JobDefinition fake;
    fake.work = [&](const JobRequest& request, JobProgress& progress) -> Result<JobOutput> {
        // Written on the worker thread without a lock, so the test reads seen only after the
        // window has reported the end of the run.
        seen = request;
        progress.context.fileCount = 10;
        progress.context.fileCurrent = 3;
        progress.text.set(std::string("Exporteer transacties"));
        progress.context.status.set(std::string("tran"));
        progress.context.total = 32000;
        progress.context.current = 1500;
        // Set after the progress values, so a test that sees 1 knows they are all in place.
        step = 1;
        while (step.load() == 1)
            std::this_thread::sleep_for(1ms);
        JobOutput output;
        output.notice = "Export afgerond: 1 bestand(en) geschreven.\n1 rapport(en) mislukt:";
        // Rows here make the window show the error report after the notice; the run still counts
        // as Done.
        output.errorRows = { "rij" };
        return output;
    };
    registerJob(JobCode::ReportRun, fake);

    ErrorModule::AddERRORblock({ "een oude fout" }); // of an earlier run
    // The services are handed to the constructor, so the message recorder can only reach the
    // window through a pointer filled in afterwards. It notes the bar at the moment of the
    // message.
    WindowAutomatiseren* running = nullptr;
    std::vector<int> barsAtMessages;
    services.showMessage = [&](QWidget*, const QString& text) {
        messages.push_back(text.toStdString());
        barsAtMessages.push_back(running ? running->ProgressBarFiles()->value() : -1);
    };
    WindowAutomatiseren window(services);
    running = &window;
    window.show();
    window.ccForm1()->HulpForm1()->formCheckBox[0]->setChecked(false); // "proefsaldi"
    // With nothing selected in the list, the request is expected to carry an empty period.
    window.PMperiode()->setCurrentIndex(-1);
    folderAnswer = QString::fromStdString(out.string());
    window.PBkiesOutputFolder()->click();
    window.Butexporteren()->click();
    // A press only moves the window to phase 1. The worker starts on a later tick, which makes it
    // phase 2, and phase 3 means the run has ended.
    EXPECT_EQ(window.iAMfase(), 1);
    EXPECT_FALSE(window.Butexporteren()->isEnabled());
    EXPECT_FALSE(window.PBkiesOutputFolder()->isEnabled());
    EXPECT_FALSE(window.ButkiesnIveau()->isEnabled());
    EXPECT_FALSE(window.PMperiode()->isEnabled());
    EXPECT_FALSE(window.ccForm1()->isEnabled());
    // Cancelling is the one action that stays open during a run.
    EXPECT_TRUE(window.Butannuleren()->isEnabled());

    ASSERT_TRUE(waitFor([&] { return step.load() == 1; }));
    EXPECT_EQ(window.iAMfase(), 2);
    // A second press changes nothing.
    window.Butexporteren_Pressed();
    EXPECT_EQ(window.iAMfase(), 2);
    ASSERT_TRUE(waitFor([&] { return window.LBstatinfo()->text() == "Transactieregels wegschrijven"; }));
    EXPECT_EQ(window.LbstatusFiles()->text(), "Export Exporteer transacties");
    EXPECT_EQ(window.LBvantot()->text(), "1500 / 32000");
    EXPECT_EQ(window.ProgressBarFiles()->value(), 3000); // 30 %, in hundredths
    // 1500 / 32000 is 468.75 hundredths of a percent, and the bar takes the rounded value, not the
    // truncated 468.
    EXPECT_EQ(window.ProgressTransactions()->value(), 469); // 4.6875 %

    step = 2;
    // Nobody closes the window here: it closes itself once the run is done.
    ASSERT_TRUE(waitFor([&] { return !window.isVisible(); }));
    EXPECT_EQ(window.iAMfase(), 3);
    EXPECT_EQ(window.runOutcome(), JobOutcome::Done);
    EXPECT_FALSE(window.workerRunning());
    EXPECT_EQ(
        messages, (std::vector<std::string> { "Export afgerond: 1 bestand(en) geschreven.\n1 rapport(en) mislukt:" }));
    EXPECT_EQ(errorReportsShown, 1);
    const std::vector<std::string> report = ErrorModule::sErrorData();
    EXPECT_EQ(std::count(report.begin(), report.end(), "een oude fout"), 0); // only this run's rows
    EXPECT_EQ(std::count(report.begin(), report.end(), "rij"), 1);
    // The run ended while the bar showed 3 of 10 entries: it ends full.
    EXPECT_EQ(barsAtMessages, std::vector<int> { 10000 });

    // The request as copied at the press.
    const ReportRunChoices& choices = std::get<ReportRunChoices>(seen.inputs);
    EXPECT_EQ(choices.outputFolder, out);
    EXPECT_EQ(choices.period, "");
    EXPECT_EQ(choices.mappingLevel, 2);
    EXPECT_EQ(choices.companyIdent, "A1");
    // The request takes over the whole form, headings included, so its positions match those in
    // FormData and not those of the check boxes.
    ASSERT_EQ(choices.entries.size(), 11u);
    EXPECT_EQ(choices.entries[0].tag, "");
    EXPECT_EQ(choices.entries[1].tag, "proefsaldi");
    EXPECT_EQ(choices.entries[1].value, "false");
    EXPECT_EQ(choices.entries[4].value, "false"); // remembered
    EXPECT_EQ(choices.entries[5].value, "true");
}

TEST_F(ReportWindowTest, TheCloseBoxDuringARunCancelsAndWaits)
{
    std::atomic<bool> running { false };
    JobDefinition fake;
    fake.work = [&](const JobRequest&, JobProgress& progress) -> Result<JobOutput> {
        running = true;
        while (!progress.context.cancelRequested())
            std::this_thread::sleep_for(1ms);
        // Leaves a gap between the cancel request and the end, in which the window has to be still
        // visible.
        std::this_thread::sleep_for(30ms); // the run cleans up before it ends
        return Error::cancelled();
    };
    // Takes the place of the work registered by the test before. The function refers to locals of
    // this test, so the worker must have ended before the test returns.
    registerJob(JobCode::ReportRun, fake);
    WindowAutomatiseren window(services);
    window.show();
    folderAnswer = QString::fromStdString(out.string());
    window.PBkiesOutputFolder()->click();
    window.Butexporteren()->click();
    // Closing before the work has begun would not test the cancelling of a running job.
    ASSERT_TRUE(waitFor([&] { return running.load(); }));
    window.close();
    EXPECT_TRUE(window.isVisible()) << "the window waits for the run";
    // The cancel has already been asked for, so the button is closed to a second request.
    EXPECT_FALSE(window.Butannuleren()->isEnabled());
    ASSERT_TRUE(waitFor([&] { return !window.isVisible(); }));
    EXPECT_EQ(window.runOutcome(), JobOutcome::Cancelled);
    EXPECT_FALSE(window.workerRunning());
    // A cancelled run ends without a message, unlike a finished or a failed one.
    EXPECT_TRUE(messages.empty());
}

// Through the real window: every report of the fixture, as OpenDocument, into
// files that pass `unzip -t` and that the office suite opens.
TEST_F(ReportWindowTest, ARunOfAllReportsWritesFilesTheOfficeSuiteOpens)
{
    loadLedger();
    openDocument = true;
    registerReportRunJob('.');
    WindowAutomatiseren window(services);
    window.show();
    folderAnswer = QString::fromStdString(out.string());
    window.PBkiesOutputFolder()->click();
    window.ccForm1()->HulpForm1()->formCheckBox[3]->setChecked(true); // remembered unticked
    window.Butexporteren()->click();
    // The real export takes far longer than the fake jobs, so this wait has its own limit.
    ASSERT_TRUE(waitFor([&] { return !window.isVisible(); }, 60000));
    EXPECT_EQ(window.runOutcome(), JobOutcome::Done);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Export afgerond: 15 bestand(en) geschreven.");
    // The report of what the transactions workbook leaves out.
    EXPECT_EQ(errorReportsShown, 1);

    std::vector<std::string> files;
    for (const auto& f : fs::directory_iterator(out))
        files.push_back(f.path().filename().string());
    // A directory is listed in no fixed order; sorting keeps the command line and the failures the
    // same between runs.
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files.size(), 15u);
    std::string list;
    for (const std::string& file : files) {
        EXPECT_EQ(
            tallyrin::testing::runCommand("unzip -tq " + tallyrin::testing::shellQuote((out / file).string())).exitCode,
            0)
            << file;
        list += " " + tallyrin::testing::shellQuote((out / file).string());
    }

    // The office suite is optional. Skipping only here means that the file count and the archive
    // checks above have run on every machine.
    const std::string office = tallyrin::testing::officeProgram();
    if (office.empty())
        GTEST_SKIP() << "no office suite installed";
    const fs::path converted = dir.path() / "csv";
    // A profile of its own keeps the conversion apart from the user's settings and from an office
    // program already open. The temporary path starts with a slash, which completes the file URL.
    const std::string profile = "file://" + (dir.path() / "office-profile").string();
    const auto result
        = tallyrin::testing::runCommand(office + " -env:UserInstallation=" + tallyrin::testing::shellQuote(profile)
            + " --headless --convert-to csv --outdir " + tallyrin::testing::shellQuote(converted.string()) + list);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    for (const std::string& file : files) {
        // The converter keeps the base name and changes only the extension, so the expected name
        // follows from the report file.
        const fs::path csv = converted / fs::path(file).replace_extension(".csv");
        ASSERT_TRUE(fs::exists(csv)) << file << "\n" << result.output;
        const std::string text = tallyrin::testing::readFile(csv.string());
        EXPECT_FALSE(text.empty()) << file;
    }
    const std::string trialBalance = tallyrin::testing::readFile((converted / "A1_2023_Proefsaldibalans.csv").string());
    // Compares the heading line alone. Without a line break, find gives npos and substr returns
    // the whole text.
    EXPECT_EQ(
        trialBalance.substr(0, trialBalance.find('\n')), "accID,accDesc,accTp,RGScode,LinesCount,Debet,Credit,Saldo");
}

} // namespace
} // namespace tallyrin::jobs
