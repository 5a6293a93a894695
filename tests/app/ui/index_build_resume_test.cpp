/*
 * Checks that a command writing to the working database stops the index build an open has started,
 * and that the build takes up again afterwards. Each test imports a generated file and has a
 * second connection read from the database, so that the build cannot commit and is surely still
 * under way. The command's own connection then triggers the maintenance connection hook, which
 * notes whether the build has stopped and lets the reader go, since the command could not commit
 * past it either. The builder and the hook are shared by the process, so the hook is cleared after
 * use.
 */
#include "app/ui/main_window.h"
#include "app/ui/repair_menu_commands.h"
#include "core/shared_state.h"
#include "core/ui/menu_openers.h"
#include "database/drilldown_indexes.h"
#include "database/maintenance_connection.h"
#include "platform/sqlite.h"
#include "reference/ui/journal_window.h"
#include "reference/ui/new_row_dialog.h"
#include "reference/ui/trial_balance_views.h"
#include "reference/ui/trial_balance_window.h"
#include "support/drill_down.h"
#include "support/financial_import.h"
#include "support/gui_wait.h"
#include "support/writable_database.h"
#include "xaf_generator.h"

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace tallyrin;
using namespace tallyrin::app;
namespace fs = std::filesystem;

namespace {

// In alphabetical order, because builtLineIndexes sorts by name and the two lists are compared
// whole.
const std::vector<std::string> kBuiltIndexes
    = { "Transactieregels_accID", "Transactieregels_jrnID", "Transactieregels_periodNumber" };

// Names the line indexes another connection can see. An index inside a transaction that has not
// been committed is missing from the list, so an empty result also fits a build that is still
// running.
std::vector<std::string> builtLineIndexes(const tallyrin::testing::FinancialImport& import)
{
    return import.rows("SELECT name FROM sqlite_master WHERE type = 'index' AND name IN "
                       "('Transactieregels_accID', 'Transactieregels_jrnID', 'Transactieregels_periodNumber') "
                       "ORDER BY name");
}

// The ledger card of the busiest account, every cell.
std::vector<std::string> busiestLedgerCard(const tallyrin::testing::FinancialImport& import)
{
    // Equal counts are decided by accID, so two calls on the same data open the same account.
    // at(0) throws if there are no lines at all.
    return tallyrin::testing::drillDownRows(import.database(), 5,
        import.rows("SELECT accID FROM Transactieregels GROUP BY accID ORDER BY COUNT(*) DESC, accID LIMIT 1").at(0));
}

// Shared steps for the tests below. The helpers are static and get the import, builder and
// messages passed in, because a test may need a fresh import for each of its cases.
class IndexBuildResume : public ::testing::Test {
protected:
    // A generated XAF 3.2 file of 20,000 lines in the import's folder.
    static std::string generatedXaf(const tallyrin::testing::FinancialImport& import)
    {
        bench::XafGeneratorOptions options;
        options.lineCount = 20000;
        const std::string file = (import.dir().path() / "groot.xaf").string();
        // An EXPECT, as ASSERT does not compile in a function that returns a value.
        EXPECT_TRUE(bench::generateXafFile(options, file).ok());
        return file;
    }

    // The window's services on the import's folder; its messages go to `messages`.
    static MainWindowServices windowServices(
        const tallyrin::testing::FinancialImport& import, std::vector<std::string>& messages)
    {
        MainWindowServices s;
        // The services keep references to `import` and `messages`, so both must outlive the window
        // that uses them.
        s.dataFolder = [&import] { return Result<fs::path>(import.dir().path()); };
        s.settingsKey = [] { return Result<std::string>(std::string("test-key-0123456789abcdef")); };
        s.makerSite = [] { return std::string("http://127.0.0.1:9"); };
        s.showMessage = [&messages](MainWindow&, const QString& text) { messages.push_back(text.toStdString()); };
        return s;
    }

    // The window's services, whose open reads `file` into the import's database.
    static MainWindowServices openingServices(
        tallyrin::testing::FinancialImport& import, std::vector<std::string>& messages, const std::string& file)
    {
        // The open ignores the path it is given and reads `file`, which is held by value and may
        // therefore go out of scope at the caller.
        MainWindowServices s = windowServices(import, messages);
        s.openAuditfile
            = [&import, file](MainWindow&, const fs::path&) { ASSERT_TRUE(import.read({ file }, "30").ok()); };
        return s;
    }

    // Counts in `holds` the maintenance connections opened while the build was
    // stopped and before any write; each one lets `reader` go.
    static void countHolds(database::DrilldownIndexBuilder& builder, const fs::path& journal,
        std::optional<sqlite::Database>& reader, int& holds)
    {
        // Runs whenever a maintenance connection is opened. Waiting zero milliseconds only asks
        // whether the build is at rest, and an absent journal file shows that no write transaction
        // is open on the database. `reader` and `holds` are held by reference and must stay alive
        // while the hook is set.
        database::setMaintenanceConnectionHook([&builder, journal, &reader, &holds](sqlite::Database&) {
            if (builder.waitFor(std::chrono::milliseconds(0)) && !fs::exists(journal))
                ++holds;
            // Released whether or not the hold was counted: with a rollback journal SQLite cannot
            // commit while another connection is still reading, so the edit would be stuck behind
            // the test's own reader.
            reader.reset();
        });
    }

    // Opens the file in a window and runs the menu item `item`; the window stays
    // open for the build to resume.
    static std::unique_ptr<MainWindow> openAndRun(
        MainWindowServices s, std::vector<std::string>& messages, const char* item)
    {
        auto window = std::make_unique<MainWindow>(s);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->PBopen()->click();
        // Drops what the open reported, so that the tests compare only the messages of the menu
        // item.
        messages.clear();
        QAction* action = window->menuItem(item);
        EXPECT_TRUE(action && action->isEnabled());
        // EXPECT does not end the function, so a missing item is caught here before it is used.
        // trigger() returns after the item's handler has run, and with it the window the handler
        // opened.
        if (action)
            action->trigger();
        return window;
    }

    // The build resumes and builds every index; the database stays sound.
    static void expectBuildResumed(
        const tallyrin::testing::FinancialImport& import, database::DrilldownIndexBuilder& builder)
    {
        // Both conditions are needed: the builder is also at rest while it is held back, and then
        // the indexes are missing.
        ASSERT_TRUE(tallyrin::testing::waitFor([&] {
            return builder.waitFor(std::chrono::milliseconds(0)) && builtLineIndexes(import) == kBuiltIndexes;
        }));
        EXPECT_EQ(import.rows("PRAGMA integrity_check"), (std::vector<std::string> { "ok" }));
    }

    // Once the build after the open has ended, its indexes are dropped again.
    static void dropBuiltIndexes(database::DrilldownIndexBuilder& builder, const fs::path& working)
    {
        // Dropping during a build would compete for the write lock, and an index created after its
        // DROP would remain.
        ASSERT_TRUE(builder.waitFor(std::chrono::seconds(60)));
        auto dropping = tallyrin::testing::openWritable(working.string(), sqlite::OpenMode::ReadWrite);
        ASSERT_TRUE(dropping.ok());
        // IF EXISTS lets the step succeed for an index that was not there, so the next build
        // starts from none in either case.
        for (const std::string& index : kBuiltIndexes)
            ASSERT_TRUE(dropping->exec("DROP INDEX IF EXISTS " + index).ok());
    }

    void TearDown() override
    {
        // The hook refers to locals of the test that has just ended; a connection opened later
        // must not call it.
        database::setMaintenanceConnectionHook({});
        DECLenFUNCTIES::fappDATA.clear();
        DECLenFUNCTIES::DBfolderALG.clear();
    }
};

// A repair run from the menu soon after an open stops the index build the open
// started; once the command has ended, done or failed, the build resumes.
TEST_F(IndexBuildResume, RepairFromTheMenuStopsTheBuildWhichResumesAfterIt)
{
    // One run of the repair: with `fails` set its first statement is interrupted, and the build
    // has to resume just the same.
    struct Case {
        const char* what;
        bool fails;
        std::string message;
    };
    const Case cases[] = {
        { "done", false, std::string(database::repairText(database::Repair::SwapDates).success) },
        { "failed", true, "Fout bij updaten: interrupted (BEGIN IMMEDIATE)" },
    };
    // Each round has its own import, reader and window, while the builder is the one of the
    // process.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tallyrin::testing::FinancialImport import;
        std::vector<std::string> messages;
        const std::string file = generatedXaf(import);
        const fs::path working = import.database();
        const fs::path journal = working.string() + "-journal";
        database::DrilldownIndexBuilder& builder = database::drilldownIndexBuilder();

        // A reader taken right after the import keeps the build from committing.
        std::optional<sqlite::Database> reader;
        MainWindowServices s = windowServices(import, messages);
        s.openAuditfile = [&](MainWindow&, const fs::path&) {
            ASSERT_TRUE(import.read({ file }, "30").ok());
            auto opened = sqlite::Database::openReadOnly(working.string());
            ASSERT_TRUE(opened.ok());
            reader.emplace(std::move(*opened));
            // BEGIN takes no lock by itself. The SELECT after it takes the read lock, which stays
            // until `reader` is reset.
            ASSERT_TRUE(reader->exec("BEGIN").ok());
            ASSERT_TRUE(reader->scalar("SELECT COUNT(*) FROM Transactieregels").ok());
        };
        addRepairMenuCommands(s.menuCommands, [&] {
            RepairCommandServices r = defaultRepairCommandServices();
            // The user's consent, without which the repair would wait at its question.
            r.confirm = [](QWidget*, const QString&) { return true; };
            r.showMessage = [&](QWidget*, const QString& text) {
                messages.push_back(text.toStdString());
                // While the command still shows its outcome the build waits.
                QTest::qWait(300);
                EXPECT_TRUE(builder.waitFor(std::chrono::milliseconds(0)));
                EXPECT_TRUE(builtLineIndexes(import).empty());
            };
            return r;
        });
        bool held = false;
        // Does the work of countHolds with two additions: it also checks that no index has been
        // committed, and it can make the command fail.
        database::setMaintenanceConnectionHook([&](sqlite::Database& db) {
            // The rewrite has stopped the build before its first statement.
            held = builder.waitFor(std::chrono::milliseconds(0)) && builtLineIndexes(import).empty()
                && !fs::exists(journal);
            // From here on the repair can commit; the reader has served to keep the build
            // unfinished up to this moment.
            reader.reset();
            // A progress handler that returns a value other than zero makes SQLite interrupt the
            // statement. Called after each single instruction, it already stops BEGIN IMMEDIATE,
            // which explains the expected text "interrupted (BEGIN IMMEDIATE)". It is set on this
            // connection alone.
            if (c.fails)
                sqlite3_progress_handler(
                    db.handle(), 1, [](void*) { return 1; }, nullptr);
        });

        MainWindow window(s);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.PBopen()->click();
        ASSERT_TRUE(reader.has_value());
        // The journal file appears once the build writes. As the reader blocks its commit, the
        // build is then caught halfway and stays so until the repair comes.
        ASSERT_TRUE(tallyrin::testing::waitFor([&] { return fs::exists(journal); }));
        EXPECT_FALSE(builder.waitFor(std::chrono::milliseconds(0)));

        messages.clear();
        QAction* repair = window.menuItem(database::repairText(database::Repair::SwapDates).item);
        ASSERT_TRUE(repair && repair->isEnabled());
        repair->trigger();
        // Starts as false and is set in the hook, so this also fails if the repair opened no
        // maintenance connection.
        EXPECT_TRUE(held);
        EXPECT_EQ(messages, std::vector<std::string> { c.message });

        // A drill-down while the build runs waits for it or goes without the index.
        ASSERT_TRUE(tallyrin::testing::waitFor(
            [&] { return !builder.waitFor(std::chrono::milliseconds(0)) || !builtLineIndexes(import).empty(); }));
        // Read while the build runs or shortly after its first index was committed, depending on
        // timing. Both are allowed, as the rows must be the same with and without the indexes.
        const std::vector<std::string> during = busiestLedgerCard(import);
        ASSERT_TRUE(tallyrin::testing::waitFor([&] {
            return builder.waitFor(std::chrono::milliseconds(0)) && builtLineIndexes(import) == kBuiltIndexes;
        }));
        EXPECT_FALSE(during.empty());
        // Once all indexes are in place, the same account must give the same cells in the same
        // order.
        EXPECT_EQ(busiestLedgerCard(import), during);
        EXPECT_EQ(import.rows("PRAGMA integrity_check"), (std::vector<std::string> { "ok" }));
        // `reader`, `held` and the paths belong to this round, so the hook goes before they do.
        database::setMaintenanceConnectionHook({});
    }
}

// A journal deleted in its window while the build runs stops the build rather
// than waiting for its lock; once the window has closed the build resumes.
TEST_F(IndexBuildResume, JournalDeletionStopsTheBuildWhichResumesAfterTheWindow)
{
    tallyrin::testing::FinancialImport import;
    std::vector<std::string> messages;
    const std::string file = generatedXaf(import);
    const fs::path working = import.database();
    const fs::path journal = working.string() + "-journal";
    database::DrilldownIndexBuilder& builder = database::drilldownIndexBuilder();

    MainWindowServices s = openingServices(import, messages, file);

    std::optional<sqlite::Database> reader;
    int holds = 0;
    // Set before the window exists, as the hook has to be in place when the deletion opens its
    // connection.
    countHolds(builder, journal, reader, holds);
    std::string deleted;
    // Puts the test's own handler behind the menu item. The journal window lives inside it, so
    // returning from the handler is what closes the window and lets the build resume.
    registerMenuOpener("MIJRNomschEDIT", [&](QWidget* parent) {
        reference::EditorServices services;
        services.database = working;
        services.confirmDeletion = [](QWidget*, const QString&, const QString&) { return true; };
        services.message = [&](QWidget*, const QString& text) {
            messages.push_back(text.toStdString());
            // While the window is open the build waits.
            QTest::qWait(300);
            EXPECT_TRUE(builder.waitFor(std::chrono::milliseconds(0)));
        };
        reference::WindowJOURNAL edit(std::move(services), parent);
        ASSERT_GT(edit.LBjournaalBAL()->topLevelItemCount(), 0);
        // Noted before the deletion, after which the item is no longer in the list. The key is
        // needed for the count at the end.
        deleted = edit.LBjournaalBAL()->topLevelItem(0)->text(0).trimmed().toStdString();
        edit.LBjournaalBAL()->topLevelItem(0)->setSelected(true);

        // A build under way, as after an import.
        ASSERT_NO_FATAL_FAILURE(dropBuiltIndexes(builder, working));
        // The build that followed the open may long have ended, so a new one is started here and
        // kept from committing by the connection that is returned.
        auto opened = tallyrin::testing::startBuildKeptFromCommitting(builder, working);
        ASSERT_TRUE(opened.ok()) << opened.error().message;
        // Handed to the variable the hook resets, which ties the reader's end to the moment the
        // deletion opens its connection.
        reader.emplace(std::move(*opened));

        edit.LBjournaalBAL_ContextualMenuAction(QString::fromUtf8(reference::kDeleteJournalCommand));
        // Normally done by the hook already. If the hook did not run, this keeps the reader from
        // blocking the build for the rest of the test.
        reader.reset();
        // Gives a build that resumed too early time to show itself while the window is still open.
        QTest::qWait(300);
        EXPECT_TRUE(builder.waitFor(std::chrono::milliseconds(0)));
    });

    // The main window is kept in a variable because the build resumes under it; a discarded result
    // would close it at once.
    const auto window = openAndRun(s, messages, "MIJRNomschEDIT");
    // At least one connection found the build stopped. The exact number is left open here, unlike
    // in the trial balance test.
    EXPECT_GT(holds, 0);
    EXPECT_EQ(messages, std::vector<std::string> { reference::kJournalDeletedText });
    EXPECT_EQ(import.rows("SELECT COUNT(*) FROM Transactieregels WHERE jrnID = '" + deleted + "'"),
        std::vector<std::string> { "0" });

    expectBuildResumed(import, builder);
}

// Edits of the trial balance in its window while the build runs stop the build
// rather than waiting for its lock; once the window has closed the build resumes.
TEST_F(IndexBuildResume, TrialBalanceEditsStopTheBuildWhichResumesAfterTheWindow)
{
    tallyrin::testing::FinancialImport import;
    std::vector<std::string> messages;
    const std::string file = generatedXaf(import);
    const fs::path working = import.database();
    const fs::path journal = working.string() + "-journal";
    database::DrilldownIndexBuilder& builder = database::drilldownIndexBuilder();

    MainWindowServices s = openingServices(import, messages, file);

    std::optional<sqlite::Database> reader;
    int holds = 0;
    countHolds(builder, journal, reader, holds);
    // An ASSERT inside the handler leaves only the handler, not the test. Counting the finished
    // rounds shows at the end that none was skipped.
    int edits = 0;
    registerMenuOpener("MIkobaExternEDITOR", [&](QWidget* parent) {
        reference::TrialBalanceWindowServices services;
        services.workingDatabase = [&] { return working; };
        // The width asked for when account ids are padded: with 6, "100" becomes "000100".
        services.askText = [](QWidget*, const QString&, const QString&, bool) { return QStringLiteral("6"); };
        services.confirm = [](QWidget*, const QString&, const QString&) { return true; };
        services.showMessage = [&](QWidget*, const QString& text) { messages.push_back(text.toStdString()); };
        reference::WindowKOBAeditor edit(std::move(services), parent);
        ASSERT_TRUE(edit.canEdit());
        // Limits the query to the company and year the window shows, so rows of another trial
        // balance cannot affect the result.
        const std::string scope = "companyIdent = '" + edit.PMcompanyID()->currentText().toStdString()
            + "' AND fiscalYear = '" + edit.PMyear()->currentText().toStdString() + "'";
        messages.clear();

        // A build under way, as after an import.
        ASSERT_NO_FATAL_FAILURE(dropBuiltIndexes(builder, working));

        // An edit and the rows the table must hold after it, written as account, description and
        // amount.
        struct Case {
            const char* what;
            std::function<void()> run;
            std::vector<std::string> stored;
        };
        // The order matters, since each edit works on the result of the one before: 12.5 times
        // 1000 gives 12500.0, then 100 becomes 000100, and the last case deletes that row.
        const Case cases[] = {
            { "new row",
                [&] {
                    // The command below opens a modal dialog and does not return until it closes,
                    // so filling it in is queued first and runs inside the dialog's event loop.
                    QTimer::singleShot(0, [] {
                        auto* dialog
                            = qobject_cast<reference::WindowKOBAeditNWregel*>(QApplication::activeModalWidget());
                        ASSERT_TRUE(dialog);
                        dialog->TFaccID()->setText("100");
                        dialog->TFaccDESC()->setText("Kas");
                        // Entered with a decimal comma, stored as 12.5.
                        dialog->TFhuidig()->setText("12,5");
                        dialog->TFvorig()->setText("0");
                        dialog->PBtoevoegen()->click();
                        // A row that could not be stored leaves the dialog open.
                        if (dialog->isVisible())
                            dialog->PBannuleren()->click();
                    });
                    edit.LBkoba_ContextualMenuAction(QStringLiteral("Regel toevoegen"));
                },
                { "100|Kas|12.5" } },
            { "amounts times 1000", [&] { edit.PBgetallen1000()->click(); }, { "100|Kas|12500.0" } },
            { "account ids padded", [&] { edit.PBaanvullenNUL()->click(); }, { "000100|Kas|12500.0" } },
            { "row deleted",
                [&] {
                    // The table holds one row by now, so row 0 is the one added in the first case.
                    // Whole rows are selected because the command acts on the selected line.
                    edit.LBkoba()->selectionModel()->select(
                        edit.kobaModel()->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                    edit.LBkoba_ContextualMenuAction(QStringLiteral("Regel verwijderen"));
                },
                {} },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // Each edit meets a build of its own, held before its commit; the one from the round
            // before was stopped.
            auto opened = tallyrin::testing::startBuildKeptFromCommitting(builder, working);
            ASSERT_TRUE(opened.ok()) << opened.error().message;
            reader.emplace(std::move(*opened));
            // The total runs on over all rounds, so the check below compares against its value
            // before this edit.
            const int holdsBefore = holds;
            c.run();
            // Let go before the checks even if the edit opened no connection, so that a failure
            // shows in the count and not as a lock that never ends.
            reader.reset();
            // Exactly one more: the edit opened a single maintenance connection, and the build had
            // stopped by then.
            EXPECT_EQ(holds, holdsBefore + 1);
            EXPECT_EQ(
                import.rows("SELECT accID || '|' || accDesc || '|' || AmtCurrent FROM Kolommenbalans WHERE " + scope),
                c.stored);
            // The list shows what was stored.
            EXPECT_EQ(edit.kobaModel()->rowCount(), static_cast<int>(c.stored.size()));
            // While the window is open the build waits.
            QTest::qWait(300);
            EXPECT_TRUE(builder.waitFor(std::chrono::milliseconds(0)));
            ++edits;
        }
    });

    const auto window = openAndRun(s, messages, "MIkobaExternEDITOR");
    // One for each of the four cases, reached only if no ASSERT ended the handler early.
    EXPECT_EQ(edits, 4);
    // Of the four edits only the multiplication reports its success, so any other text here would
    // be an error message.
    EXPECT_EQ(messages, std::vector<std::string> { "Bedragen succesvol vermenigvuldigd met 1000." });

    expectBuildResumed(import, builder);
}

} // namespace
