/*
 * Drives the open, save, import and export flows with nobody at the dialogs, and checks what
 * reaches the status job, the messages and the stored settings. The fixture swaps functions in the
 * shared FlowHooks for recorders: a test sets the answers, calls a flow such as OpenADF or
 * SaveADF, then reads back what was asked and which jobs were started. A recorded job runs
 * nothing, so the checks look at its request; one test puts the real status window behind the hook
 * to see the database replaced. Folders, key and option flags are globals that outlive a test, so
 * setup sets them anew.
 */
#include "app/ui/file_flows.h"
#include "core/error_report.h"
#include "core/settings_store.h"
#include "core/shared_state.h"
#include "database/conversion_engine.h"
#include "database/working_schema.h"
#include "export/fec_flat_writer.h"
#include "import/status_job.h"
#include "import/ui/status_window.h"
#include "platform/sqlite.h"
#include "support/fake_conversion.h"
#include "support/setting_text.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace tallyrin;
using namespace tallyrin::app;
using namespace tallyrin::core;
using tallyrin::testing::readFile;
using tallyrin::testing::TempDir;
using tallyrin::testing::writeFile;
namespace fs = std::filesystem;

namespace {

// One recorded call of an open or save dialog. For a save dialog `folder` holds the whole
// suggested path, so tests take its filename() for the proposed name and its parent_path() for the
// folder. `suffix` stays empty for open dialogs.
struct Dialog {
    QString title, folder, filter, suffix;
    bool multiple = false;
};

// A data folder with its settings database, and flows whose dialogs answer from the test.
class FileFlows : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Copied before anything that can fail: googletest runs TearDown even after a fatal
        // failure in SetUp, and TearDown then writes `saved` back over the shared hooks.
        saved = flowHooks();
        data = dir.path() / "data";
        // SQLite creates a missing database file but not a missing folder, so the folder comes
        // before the settings database.
        fs::create_directories(data);
        fs::create_directories(dir.path() / "in");
        // These globals have to point into the test's own folder before the settings database is
        // prepared and before a flow runs.
        DECLenFUNCTIES::fappDATA = data;
        DECLenFUNCTIES::DBfolderALG = data / "main.sqlite";
        DECLenFUNCTIES::sALGkey = "flow-test-key";
        ASSERT_TRUE(prepareSettingsDatabase(settingsLocation()).ok());
        // Flags set by one test are still set in the next. The multiple import test ends with
        // sorting on, for instance, which would send later multiple imports through the file-order
        // window.
        DECLenFUNCTIES::bSortADFfiles.store(false);
        DeclaratiesADF::bODS.store(false);

        FlowHooks& hooks = flowHooks();
        hooks.openFiles
            = [this](QWidget*, const QString& title, const QString& folder, const QString& filter, bool multiple) {
                  // The open dialog has no suffix, hence the empty fourth field. An empty `answer`
                  // stands for a cancelled dialog.
                  opened.push_back({ title, folder, filter, {}, multiple });
                  return answer;
              };
        hooks.saveFile = [this](QWidget*, const QString& title, const QString& suggested, const QString& filter,
                             const QString& suffix) {
            saved_.push_back({ title, suggested, filter, suffix, false });
            return saveAnswer;
        };
        hooks.chooseMultipleKind = [this](QWidget*) {
            ++kindAsked;
            return kindAnswer;
        };
        hooks.orderFiles = [this](QWidget*, std::vector<fs::path> files) {
            orderedRows = files.size();
            // Reversing makes the hook's result differ from the order the dialog gave, so a test
            // can tell which of the two the job follows.
            std::reverse(files.begin(), files.end());
            return files;
        };
        hooks.runStatusJob = [this](QWidget*, const import::StatusJobRequest& request) {
            // The request is copied whole, because the reference is not ours to keep after the
            // call. Nothing is imported or exported here, so the databases stay as the test made
            // them.
            jobs.push_back({ request.direction, request.outputCode, request.files, request });
        };
        hooks.showMessage = [this](QWidget*, const QString& text) { messages.push_back(text.toStdString()); };
    }

    void TearDown() override
    {
        flowHooks() = saved;
        // A later test in the same process that sets no location of its own must not inherit this
        // one's settings database.
        DECLenFUNCTIES::DBfolderALG.clear();
        DECLenFUNCTIES::sALGkey.clear();
    }

    // Writes the file anew on each call. The same name gives the same path again, which lets a
    // test call it a second time to build an expected list.
    fs::path input(const std::string& name, const std::string& content = "x")
    {
        fs::path file = dir.path() / "in" / name;
        writeFile(file.string(), content);
        return file;
    }

    // The company name is a mark that makes two databases differ, so that a byte comparison tells
    // which of them lies at a path. The helper returns void because the ASSERT macros leave a
    // function with a plain return.
    void makeWorkingDatabase(const fs::path& file, const std::string& company)
    {
        ASSERT_TRUE(database::createWorkingDatabase(file, database::financialTables()).ok());
        auto db = tallyrin::testing::openWritable(file.string());
        ASSERT_TRUE(db->insertRecord("Algemeen", { { "companyIdent", company } }).ok());
    }

    // Action, type and files are taken out of the request for short comparisons; options such as
    // csvSplit or partsOfOne are read from `request` itself.
    struct Job {
        std::string action, type;
        std::vector<fs::path> files;
        import::StatusJobRequest request;
    };

    FlowHooks saved;
    TempDir dir;
    fs::path data;
    // Parent passed to the flows. Its width travels along in the request as callerWidth.
    QWidget mainWindow;
    QStringList answer;
    // Empty means the save dialog was cancelled. A value stays in force for later saves in the
    // same test until it is replaced.
    QString saveAnswer;
    // True means the files are parts of one administration, false separate entities or years, and
    // no value that the window was closed without a choice.
    std::optional<bool> kindAnswer = true;
    int kindAsked = 0;
    // Has no value until the file-order window is asked for, which keeps "not shown" apart from
    // "shown with this many rows".
    std::optional<std::size_t> orderedRows;
    std::vector<Dialog> opened, saved_;
    std::vector<Job> jobs;
    std::vector<std::string> messages;
};

QString qt(const fs::path& p)
{
    return QString::fromStdString(p.string());
}

} // namespace

TEST_F(FileFlows, CancelledOpenChangesNothing)
{
    // The database holds something that can be lost. If the flow emptied or replaced it before
    // looking at the dialog's answer, the byte comparison at the end would fail.
    makeWorkingDatabase(data / "data.sqlite", "OUD");
    const std::string before = readFile((data / "data.sqlite").string());
    OpenADF(&mainWindow, false, false);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].title.toStdString(), "Selecteer een auditfile");
    EXPECT_FALSE(opened[0].multiple);
    EXPECT_TRUE(jobs.empty());
    // settingText gives "<unset>" for a setting that was not stored, so cancelling may not even
    // record the folder the dialog started in.
    EXPECT_EQ(tallyrin::testing::settingText(DECLenFUNCTIES::sGetALGEMEEN("OpenFolder")), "<unset>");
    EXPECT_EQ(readFile((data / "data.sqlite").string()), before);
}

TEST_F(FileFlows, OpenFillsThePipelineAndRemembersTheFolder)
{
    const fs::path file = input("adm.xaf");
    // A remembered "folder" that is a file falls back to the default folder.
    DECLenFUNCTIES::SetALGEMEEN("OpenFolder", file.string());
    answer = { qt(file) };
    // Only the width, 700, comes back below as callerWidth.
    mainWindow.setGeometry(10, 20, 700, 400);
    // The second argument asks for a multiple import, the third comes back in the request as
    // addRelationType.
    OpenADF(&mainWindow, false, true);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].folder, qt(DECLenFUNCTIES::fSpecialFolder()));
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].action, "READ");
    EXPECT_EQ(jobs[0].files, std::vector<fs::path> { file });
    EXPECT_FALSE(DeclaratiesADF::bOPTIONmultiple.load());
    // The folder stored is the parent of the chosen file, which replaces the unusable value set
    // above.
    EXPECT_EQ(tallyrin::testing::settingText(DECLenFUNCTIES::sGetALGEMEEN("OpenFolder")), (dir.path() / "in").string());
    // The request carries what the worker needs.
    const import::StatusJobRequest& request = jobs[0].request;
    EXPECT_EQ(request.database, data / "data.sqlite");
    EXPECT_TRUE(request.read.addRelationType);
    // A single open needs no question about the kind: the request has multipleFiles off and
    // partsOfOne on.
    EXPECT_FALSE(request.read.multipleFiles);
    EXPECT_TRUE(request.read.partsOfOne);
    EXPECT_EQ(request.callerWidth, 700);

    // The next dialog starts in that folder.
    answer.clear();
    OpenADF(&mainWindow, false, false);
    // `opened` is not cleared in between, so index 1 is the second dialog.
    EXPECT_EQ(opened[1].folder, qt(dir.path() / "in"));
}

TEST_F(FileFlows, MultipleImportAsksItsKindAndMayBeOrdered)
{
    answer = { qt(input("b.xaf")), qt(input("A.xaf")) };
    kindAnswer = false;
    OpenADF(&mainWindow, true, false);
    EXPECT_EQ(kindAsked, 1);
    EXPECT_TRUE(opened[0].multiple);
    // The answer false ends up in two places, the shared flag here and partsOfOne in the request
    // below; both have to agree with the window.
    EXPECT_FALSE(DeclaratiesADF::bMultipleOpgedeeld.load());
    EXPECT_FALSE(orderedRows.has_value());
    ASSERT_EQ(jobs.size(), 1u);
    // Only the number of files is checked, since nobody has ordered them and orderedByHand is off.
    EXPECT_EQ(jobs[0].files.size(), 2u);
    EXPECT_TRUE(jobs[0].request.read.multipleFiles);
    EXPECT_FALSE(jobs[0].request.read.partsOfOne);
    EXPECT_FALSE(jobs[0].request.orderedByHand);

    // With "SortADFfiles" on, even one chosen file goes through the file-order window.
    DECLenFUNCTIES::bSortADFfiles.store(true);
    answer = { qt(input("c.xaf")) };
    kindAnswer = std::nullopt; // closed without OK: parts of one administration
    OpenADF(&mainWindow, true, false);
    EXPECT_EQ(orderedRows, std::optional<std::size_t>(1));
    EXPECT_TRUE(DeclaratiesADF::bMultipleOpgedeeld.load());
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_TRUE(jobs[1].request.read.partsOfOne);
    EXPECT_TRUE(jobs[1].request.orderedByHand);

    // The job reads the files in the order the window gave back (here reversed).
    answer = { qt(input("d.xaf")), qt(input("e.xaf")) };
    // Sorting is still on and the kind is still unanswered from the step before. The dialog gives
    // d, e; the hook turns that into e, d.
    OpenADF(&mainWindow, true, false);
    EXPECT_EQ(orderedRows, std::optional<std::size_t>(2));
    ASSERT_EQ(jobs.size(), 3u);
    const std::vector<fs::path> reversed { input("e.xaf"), input("d.xaf") };
    EXPECT_EQ(jobs[2].files, reversed);
}

TEST_F(FileFlows, HandedOverFileIsImportedAloneWithoutADialog)
{
    const fs::path dropped = input("dropped.xaf");
    // A file that is gone is refused before the question about the kind, so the user does not
    // answer for an import that cannot start.
    EXPECT_FALSE(openDocument(&mainWindow, dir.path() / "in" / "gone.xaf", true, false));
    EXPECT_EQ(kindAsked, 0);
    EXPECT_TRUE(jobs.empty());

    // The third argument asks for a multiple import. The kind is therefore asked once even for a
    // single file, while the open dialog is skipped because the file is already known.
    ASSERT_TRUE(openDocument(&mainWindow, dropped, true, false));
    EXPECT_EQ(kindAsked, 1);
    EXPECT_TRUE(DeclaratiesADF::bOPTIONmultiple.load());
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].files, std::vector<fs::path> { dropped });
    EXPECT_EQ(tallyrin::testing::settingText(DECLenFUNCTIES::sGetALGEMEEN("OpenFolder")), (dir.path() / "in").string());
}

TEST_F(FileFlows, RelativeFilesAreImportedByTheirFullPath)
{
    const fs::path chosen = input("adm.xaf");
    const fs::path dropped = input("dropped.xaf");
    const fs::path before = fs::current_path();
    // The working directory belongs to the whole process. It is put back before the first ASSERT,
    // which could otherwise leave the test with the directory still changed.
    fs::current_path(dir.path() / "in");
    // Read back from the system rather than taken from dir.path(), as the two may spell the same
    // folder differently, for example when a symbolic link is resolved.
    const fs::path folder = fs::current_path();
    answer = { "adm.xaf" };
    OpenADF(&mainWindow, false, false);
    EXPECT_TRUE(openDocument(&mainWindow, "./dropped.xaf", false, false));
    fs::current_path(before);

    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].files, std::vector<fs::path> { folder / "adm.xaf" });
    // Paths compare by their parts, so this also demands that the "./" is gone: folder /
    // "./dropped.xaf" would not be equal.
    EXPECT_EQ(jobs[1].files, std::vector<fs::path> { folder / "dropped.xaf" });
    EXPECT_EQ(fs::path(tallyrin::testing::settingText(DECLenFUNCTIES::sGetALGEMEEN("OpenFolder"))), folder);
    // Equal spelling does not prove that it is the same file on disk; equivalent() asks the file
    // system.
    EXPECT_TRUE(fs::equivalent(folder / "adm.xaf", chosen));
    EXPECT_TRUE(fs::equivalent(folder / "dropped.xaf", dropped));
}

TEST_F(FileFlows, SaveOffersTheOutputTypes)
{
    // One output type with the name, filter and suffix its dialog must offer. Code 95 occurs twice
    // because the ODS flag decides between output.ODS and output.XLSX.
    struct Case {
        const char* code;
        bool ods;
        const char* name;
        const char* filter;
        const char* suffix;
    } cases[] = {
        { "10", false, "output.ADF", "auditfiles (*.adf)", "adf" },
        { "32", false, "output.XAF", "auditfiles (*.xaf)", "xaf" },
        { "95", true, "output.ODS", "ODS (*.ods)", "ods" },
        { "95", false, "output.XLSX", "XLSX/Excel (*.xlsx)", "xlsx" },
        { "97", false, "output.CSV", "CSV/TEXT (*.csv)", "csv" },
    };
    // A save needs a working database to get as far as its dialog, as
    // DatabaseChoiceCopiesTheWorkingDatabase shows for code 99.
    makeWorkingDatabase(data / "data.sqlite", "ACME");
    for (const auto& c : cases) {
        // Emptied for each case, so that element 0 is the dialog of this code. `saveAnswer` is
        // still empty, which cancels each of them.
        saved_.clear();
        DeclaratiesADF::bODS.store(c.ods);
        SaveADF(&mainWindow, c.code);
        ASSERT_EQ(saved_.size(), 1u) << c.code;
        EXPECT_EQ(fs::path(saved_[0].folder.toStdString()).filename().string(), c.name);
        EXPECT_EQ(saved_[0].filter.toStdString(), c.filter);
        EXPECT_EQ(saved_[0].suffix.toStdString(), c.suffix);
        EXPECT_EQ(saved_[0].title.toStdString(), "Opslaan als");
        // Cancelled: the choice is remembered, nothing runs.
        EXPECT_EQ(tallyrin::testing::settingText(DECLenFUNCTIES::sGetALGEMEEN("LASTEXPORT")), c.code);
    }
    EXPECT_TRUE(jobs.empty());
    EXPECT_EQ(tallyrin::testing::settingText(DECLenFUNCTIES::sGetALGEMEEN("SaveFolder")), "<unset>");
    EXPECT_TRUE(messages.empty());

    fs::create_directories(dir.path() / "out");
    saveAnswer = qt(dir.path() / "out" / "adm.xaf");
    SaveADF(&mainWindow, "40");
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].action, "WRITE");
    EXPECT_EQ(jobs[0].type, "40");
    EXPECT_EQ(jobs[0].files, std::vector<fs::path> { dir.path() / "out" / "adm.xaf" });
    EXPECT_EQ(
        tallyrin::testing::settingText(DECLenFUNCTIES::sGetALGEMEEN("SaveFolder")), (dir.path() / "out").string());
    // The next save of another type must propose its name in the folder just used, so only
    // parent_path() is compared.
    SaveADF(&mainWindow, "20");
    EXPECT_EQ(fs::path(saved_.back().folder.toStdString()).parent_path(), dir.path() / "out");
}

TEST_F(FileFlows, FecMenuCommandAndCsvSplitSettingReachTheJob)
{
    // An export whose writer is not registered is refused before its dialog, as the GDPdU test
    // below shows.
    exports::registerFecFlatWriter();
    makeWorkingDatabase(data / "data.sqlite", "ACME");
    fs::create_directories(dir.path() / "out");
    saveAnswer = qt(dir.path() / "out" / "boek.FEC");
    ExportFECflat(&mainWindow);
    ASSERT_EQ(saved_.size(), 1u);
    EXPECT_EQ(saved_[0].title.toStdString(), "Opslaan als");
    EXPECT_EQ(fs::path(saved_[0].folder.toStdString()).filename().string(), "output.FEC");
    EXPECT_EQ(saved_[0].filter.toStdString(), "FEC auditfiles (*.FEC)");
    EXPECT_EQ(saved_[0].suffix.toStdString(), "FEC");
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].action, "WRITE");
    EXPECT_EQ(jobs[0].type, "96");
    EXPECT_EQ(jobs[0].files, std::vector<fs::path> { dir.path() / "out" / "boek.FEC" });
    EXPECT_EQ(
        tallyrin::testing::settingText(DECLenFUNCTIES::sGetALGEMEEN("SaveFolder")), (dir.path() / "out").string());
    // The FEC command has its own menu entry and leaves the remembered choice alone, whereas
    // SaveADF stores its code even when cancelled.
    EXPECT_EQ(tallyrin::testing::settingText(DECLenFUNCTIES::sGetALGEMEEN("LASTEXPORT")), "<unset>");

    // Splitting is on for the exact text "TRUE" and off for "yes" and for an empty value.
    for (const char* setting : { "TRUE", "yes", "" }) {
        DECLenFUNCTIES::SetALGEMEEN("CSVsplit", setting);
        // The earlier save answer still holds, so each round adds a job and jobs.back() is the one
        // started with this setting.
        SaveADF(&mainWindow, "97");
        EXPECT_EQ(jobs.back().request.write.csvSplit, std::string(setting) == "TRUE") << setting;
    }
}

TEST_F(FileFlows, DatabaseChoiceCopiesTheWorkingDatabase)
{
    // No working database: said before any dialog, nothing written.
    saveAnswer = qt(dir.path() / "copy.ADB");
    SaveADF(&mainWindow, "99");
    // The choice is stored before the check for a working database, so it is remembered although
    // the export is refused.
    EXPECT_EQ(tallyrin::testing::settingText(DECLenFUNCTIES::sGetALGEMEEN("LASTEXPORT")), "99");
    EXPECT_TRUE(jobs.empty());
    EXPECT_TRUE(saved_.empty());
    EXPECT_FALSE(fs::exists(dir.path() / "copy.ADB"));
    EXPECT_EQ(
        messages, std::vector<std::string> { "De werkdatabase bestaat niet: " + (data / "data.sqlite").string() });

    makeWorkingDatabase(data / "data.sqlite", "ACME");
    messages.clear();
    // The menu command takes the same route to a copy as code 99, now with a database present and
    // the save answer set above.
    ExportDB(&mainWindow);
    ASSERT_EQ(saved_.size(), 1u);
    EXPECT_EQ(fs::path(saved_[0].folder.toStdString()).filename().string(), "Export database");
    EXPECT_EQ(saved_[0].filter.toStdString(), "TLR database (*.ADB);;Alle bestanden (*.*)");
    // Compared byte for byte: the copy is the working database itself, not a rewritten form of it.
    EXPECT_EQ(readFile((dir.path() / "copy.ADB").string()), readFile((data / "data.sqlite").string()));
    EXPECT_EQ(tallyrin::testing::settingText(DECLenFUNCTIES::sGetALGEMEEN("SaveFolder")), dir.path().string());
    EXPECT_TRUE(messages.empty());
}

TEST_F(FileFlows, ImportOfADatabaseChecksTheFileFirst)
{
    makeWorkingDatabase(data / "data.sqlite", "LOADED");
    const std::string before = readFile((data / "data.sqlite").string());
    // The name has the right extension but the content is plain text, so only a look inside the
    // file can refuse it.
    answer = { qt(input("letter.ADB", "Dear customer, this is no database.")) };
    ImportDB(&mainWindow);
    EXPECT_EQ(opened[0].title.toStdString(), "Selecteer een Tallyrin database");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("letter.ADB"), std::string::npos);
    EXPECT_EQ(readFile((data / "data.sqlite").string()), before);

    makeWorkingDatabase(dir.path() / "in" / "kept.ADB", "KEPT");
    answer = { qt(dir.path() / "in" / "kept.ADB") };
    // A filter on entities of the old database would hide the data of the new one. It is set here
    // so that the import has something to clear.
    DeclaratiesADF::setEntityYearFilter({ { "LOADED" }, {} });
    ImportDB(&mainWindow);
    // Still the one message from the refused letter; a successful import adds none.
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(readFile((data / "data.sqlite").string()), readFile((dir.path() / "in" / "kept.ADB").string()));
    EXPECT_TRUE(DeclaratiesADF::entityYearFilter().empty());
    EXPECT_EQ(tallyrin::testing::settingText(DECLenFUNCTIES::sGetALGEMEEN("OpenFolder")), (dir.path() / "in").string());
}

TEST_F(FileFlows, OpenRunsTheImportBehindTheStatusWindow)
{
    tallyrin::testing::FakeScript script;
    tallyrin::testing::registerFakeReader("30", script);
    makeWorkingDatabase(data / "data.sqlite", "OUD");
    const std::string before = readFile((data / "data.sqlite").string());
    std::vector<std::string> shown;
    // Replaces the recorder with the real status window. The lambda refers to locals of this test,
    // and TearDown takes it out of the shared hooks afterwards.
    flowHooks().runStatusJob = [&](QWidget* parent, const import::StatusJobRequest& request) {
        import::StatusWindowOptions options;
        // Short intervals in milliseconds keep the window's pauses from slowing down the test.
        options.tickMs = 20;
        options.doneWaitMs = 10;
        options.notRecognisedWaitMs = 10;
        options.showMessage = [&](QWidget*, const QString& text) { shown.push_back(text.toStdString()); };
        options.showErrorReport = [&](QWidget*) { shown.push_back("error report"); };
        import::runStatusWindow(parent, request, options);
    };

    // Not an auditfile: the loaded working database stays.
    answer = { qt(input("brief.xaf", "Beste klant,")) };
    OpenADF(&mainWindow, false, false);
    EXPECT_EQ(readFile((data / "data.sqlite").string()), before);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0], import::kNotRecognisedMessage);

    // The head names version "30", the code under which the fake reader was registered, so this
    // file is recognised.
    answer = { qt(input("adm.xaf", tallyrin::testing::auditfileHead("30"))) };
    OpenADF(&mainWindow, false, false);
    EXPECT_NE(readFile((data / "data.sqlite").string()), before);
    auto db = sqlite::Database::openReadOnly((data / "data.sqlite").string());
    ASSERT_TRUE(db.ok());
    auto lines = db->scalar("SELECT count(*) FROM Transactieregels");
    // Two layers are checked: whether the query ran, and whether it gave a value. That is why the
    // result is unwrapped twice below.
    ASSERT_TRUE(lines.ok() && lines->has_value());
    EXPECT_EQ(std::get<std::int64_t>(**lines), 3);
    EXPECT_EQ(DeclaratiesADF::sADFmainType.get(), "FIN");
}

TEST(FileFlowDialogs, MultipleKindTakesNeitherReturnNorEscape)
{
    bool stillOpen = false;
    // chooseMultipleKind returns only after its window has closed. The steps are queued beforehand
    // and run inside the window's own event loop.
    QTimer::singleShot(0, [&stillOpen] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // Keys go to the widget that has the focus, as they would from a keyboard, or to the
        // dialog itself when none has it.
        QWidget* focus = dialog->focusWidget() ? dialog->focusWidget() : dialog;
        QTest::keyClick(focus, Qt::Key_Return);
        QTest::keyClick(focus, Qt::Key_Escape);
        // Noted before the choice is made, because the clicks below close the window.
        stillOpen = dialog->isVisible();
        const QList<QRadioButton*> choices = dialog->findChildren<QRadioButton*>();
        ASSERT_EQ(choices.size(), 2);
        choices[1]->click(); // "Meerdere entiteiten / jaren inlezen"
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            button->click();
    });
    const std::optional<bool> partsOfOne = defaultFlowHooks().chooseMultipleKind(nullptr);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(partsOfOne, std::optional<bool>(false));
}

TEST_F(FileFlows, GdpduExportIsRefusedWithoutItsWriter)
{
    fs::create_directories(dir.path() / "out");
    saveAnswer = qt(dir.path() / "out" / "pakket.zip");
    ASSERT_FALSE(ROZazude::hasWriter("98"));
    // No working database exists yet either, so the text of the message shows that the writer is
    // looked for first.
    ExportGDPDU(&mainWindow);
    EXPECT_TRUE(saved_.empty());
    EXPECT_TRUE(jobs.empty());
    EXPECT_EQ(messages, std::vector<std::string> { "Deze export is in deze versie niet beschikbaar." });

    // The writer does nothing. It only has to be known, since the recorder starts no export.
    ROZazude::registerWriter(
        "98", [](ROZazude&, const ROZazude::WriteRequest&, JobContext&) { return Status::success(); });
    makeWorkingDatabase(data / "data.sqlite", "ACME");
    ExportGDPDU(&mainWindow);
    ASSERT_EQ(saved_.size(), 1u);
    EXPECT_EQ(fs::path(saved_[0].folder.toStdString()).filename().string(), "GDPdU.ZIP");
    EXPECT_EQ(saved_[0].filter.toStdString(), "GDPdU auditfiles (*.zip)");
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].type, "98");
}

TEST_F(FileFlows, NoExportWritesOntoTheProgramsOwnDatabases)
{
    // Both writers are registered so that the refusals below come from the target file and not
    // from a missing writer.
    ROZazude::registerWriter(
        "98", [](ROZazude&, const ROZazude::WriteRequest&, JobContext&) { return Status::success(); });
    exports::registerFecFlatWriter();
    makeWorkingDatabase(data / "data.sqlite", "ACME");
    writeFile((data / "ABC1.swap").string(), "parked");
    // The parked copies lie beside the settings database, as the program starts.
    const fs::path parkedBefore = DeclaratiesADF::fSWAPfolder;
    DeclaratiesADF::fSWAPfolder = data;
    // A menu command and a label for the failure text. Nine of them meet three targets, which
    // makes 27 refused exports.
    struct Export {
        const char* name;
        std::function<void()> run;
    } exportsToTry[] = {
        { "flat", [&] { SaveADF(&mainWindow, "10"); } },
        { "XAF 3.2", [&] { SaveADF(&mainWindow, "32"); } },
        { "XAF 4", [&] { SaveADF(&mainWindow, "40"); } },
        { "XLSX", [&] { SaveADF(&mainWindow, "95"); } },
        { "CSV", [&] { SaveADF(&mainWindow, "97"); } },
        { "GDPdU", [&] { ExportGDPDU(&mainWindow); } },
        { "FEC", [&] { ExportFECflat(&mainWindow); } },
        { "database", [&] { ExportDB(&mainWindow); } },
        { "Visionplanner", [&] { ExportVisionPlanner(&mainWindow); } },
    };
    const std::string working = readFile((data / "data.sqlite").string());
    for (const fs::path& target : { data / "data.sqlite", data / "main.sqlite", data / "ABC1.swap" }) {
        for (const Export& e : exportsToTry) {
            // Emptied for each export so that exactly one message is counted. `jobs` is left to
            // gather, so a single started job would show in all rounds after it.
            messages.clear();
            saveAnswer = qt(target);
            e.run();
            EXPECT_TRUE(jobs.empty()) << e.name << " " << target;
            ASSERT_EQ(messages.size(), 1u) << e.name << " " << target;
            // The message has to name the file that was chosen, so the user sees which one is
            // refused.
            EXPECT_NE(messages[0].find(target.string()), std::string::npos) << messages[0];
            EXPECT_NE(messages[0].find("Kies een ander bestand"), std::string::npos) << messages[0];
        }
    }
    EXPECT_EQ(readFile((data / "data.sqlite").string()), working);
    // The settings database still opens with its key and holds what the flows stored.
    EXPECT_EQ(tallyrin::testing::settingText(DECLenFUNCTIES::sGetALGEMEEN("LASTEXPORT")), "97");
    EXPECT_EQ(readFile((data / "ABC1.swap").string()), "parked");
    // SetUp does not set this folder, so the test itself puts the old value back for those that
    // follow.
    DeclaratiesADF::fSWAPfolder = parkedBefore;
}
