// Every window of the program, shown offscreen in the font in use: no text of
// a label, button, check box, radio button, group box or list heading is cut,
// and no control sticks out of the box that holds it.
#include "analysis/ui/chart_window.h"
#include "analysis/ui/graph_options_dialog.h"
#include "analysis/ui/risk_score_window.h"
#include "app/ui/about_window.h"
#include "app/ui/account_chooser_window.h"
#include "app/ui/main_window.h"
#include "app/ui/update_window.h"
#include "app/ui/window_sort_files.h"
#include "core/dataset.h"
#include "core/shared_state.h"
#include "core/ui/busy_window.h"
#include "core/ui/choice_windows.h"
#include "core/ui/database_choice_windows.h"
#include "core/ui/error_report_window.h"
#include "core/ui/text_fit.h"
#include "core/ui/text_input_window.h"
#include "core/ui/vat_check_window.h"
#include "database/ui/maintenance_windows.h"
#include "database/ui/swap_window.h"
#include "import/ui/column_mapping_window.h"
#include "import/ui/manual_import_wizard.h"
#include "import/ui/status_window.h"
#include "jobs/runner_jobs.h"
#include "jobs/ui/dynamic_form.h"
#include "jobs/ui/report_window.h"
#include "jobs/ui/runner_window.h"
#include "main_window_start.h"
#include "platform/sqlite.h"
#include "reference/ui/account_kind_window.h"
#include "reference/ui/add_mapping_dialog.h"
#include "reference/ui/editor_support.h"
#include "reference/ui/journal_window.h"
#include "reference/ui/mapping_editor_window.h"
#include "reference/ui/new_row_dialog.h"
#include "reference/ui/rgs_editor_window.h"
#include "reference/ui/search_terms_window.h"
#include "reference/ui/trial_balance_window.h"
#include "support/financial_import.h"
#include "support/writable_database.h"
#include "views/ui/entity_year_window.h"
#include "views/ui/extra_info_window.h"
#include "views/ui/information_window.h"
#include "views/ui/result_window.h"
#include "views/ui/saved_filters_window.h"
#include "views/ui/smart_filter_dialogs.h"
#include "views/ui/smart_filter_window.h"
#include "views/ui/value_picker_window.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTableView>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace tallyrin;

namespace {

// SetUp writes this name into the import, and the banner test looks for it in the window. It holds
// a letter outside ASCII, so it has to become a QString through fromUtf8.
constexpr const char* kLongCompany
    = "Coöperatieve Vereniging van Bakkerijen, Banketbakkers en Chocolatiers in Noord- en Zuid-Holland U.A.";

// Prefix of the findings in cutTexts. The class name comes from the meta object and so is that of
// the actual widget, not of the pointer's type: a QLabel named LBbodem gives "QLabel LBbodem".
std::string describe(const QWidget& widget)
{
    return std::string(widget.metaObject()->className()) + " " + widget.objectName().toStdString();
}

// Walks from the parent up to the window. The widget itself is not tested, so a combo box still
// counts as a control of the window, while the line edit inside it is taken for a part of the
// combo box.
bool insideComposite(const QWidget& widget, const QWidget& window)
{
    for (const QWidget* up = widget.parentWidget(); up && up != &window; up = up->parentWidget()) {
        if (qobject_cast<const QAbstractItemView*>(up) || qobject_cast<const QAbstractSpinBox*>(up)
            || qobject_cast<const QComboBox*>(up) || qobject_cast<const QTabBar*>(up))
            return true;
    }
    return false;
}

// TextShowMnemonic leaves the ampersand of a shortcut out of the width, so "&Sluiten" is measured
// as "Sluiten". For a text with line breaks the result is the width of its widest line.
int textWidth(const QWidget& widget, const QString& text)
{
    return widget.fontMetrics().size(Qt::TextShowMnemonic, text).width();
}

// Rebuilds from outside the option a button passes to its style, as the style works out the text's
// rectangle from the option and not from the button. A property left out here would make textRoom
// measure another button than the one drawn.
QStyleOptionButton buttonOption(const QAbstractButton& button)
{
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    option.icon = button.icon();
    option.iconSize = button.iconSize();
    if (const auto* push = qobject_cast<const QPushButton*>(&button)) {
        // A style can keep a margin around default and auto-default buttons, which comes off the
        // room for the text.
        if (push->autoDefault())
            option.features |= QStyleOptionButton::AutoDefaultButton;
        if (push->isDefault())
            option.features |= QStyleOptionButton::DefaultButton;
    }
    return option;
}

// The room the style leaves for a control's text, and the width the text takes.
struct TextRoom {
    QString text;
    // Both numbers are pixels. A text counts as cut when room is less than width; when they are
    // equal it just fits.
    int room = 0;
    int width = 0;
};

// Gives nothing for a widget whose text cannot be judged by one width: an empty text, a wrapped
// label, a label with a picture, a tool button or another kind of control. cutTexts then skips the
// width check and takes the control's full geometry for the check against its holder.
std::optional<TextRoom> textRoom(const QWidget& widget)
{
    const QStyle* style = widget.style();
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        // A wrapped text adapts to whatever width it gets, so its height is what can fall short;
        // cutTexts checks that separately.
        if (label->text().isEmpty() || label->wordWrap() || !label->pixmap().isNull())
            return std::nullopt;
        // An indent that was not set is -1, which would add a pixel to the room if it were
        // subtracted as it is. With contents 100 wide, a margin of 2 and no indent, the room is
        // 100 - 4 - 0 = 96.
        const int indent = std::max(label->indent(), 0);
        const int room = label->contentsRect().width() - 2 * label->margin() - indent;
        // Measured as plain text, the tags of a rich text would count as letters. A document lays
        // the text out as the label shows it.
        if (Qt::mightBeRichText(label->text()) && label->textFormat() != Qt::PlainText) {
            QTextDocument document;
            document.setDefaultFont(label->font());
            // A QTextDocument has a margin of its own by default, which would be counted as text.
            document.setDocumentMargin(0);
            document.setHtml(label->text());
            // The ideal width is a fraction and is rounded up: 80.2 needs 81 pixels, and 80 would
            // be too few.
            return TextRoom { label->text(), room, static_cast<int>(std::ceil(document.idealWidth())) };
        }
        return TextRoom { label->text(), room, textWidth(widget, label->text()) };
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        if (button->text().isEmpty())
            return std::nullopt;
        const QStyleOptionButton option = buttonOption(*button);
        // The style has a separate contents rectangle for each kind of button. Check boxes and
        // radio buttons need their own, which leaves out the indicator before the text. Other
        // kinds, such as tool buttons, are not measured.
        QStyle::SubElement contents = QStyle::SE_PushButtonContents;
        if (qobject_cast<const QCheckBox*>(button))
            contents = QStyle::SE_CheckBoxContents;
        else if (qobject_cast<const QRadioButton*>(button))
            contents = QStyle::SE_RadioButtonContents;
        else if (!qobject_cast<const QPushButton*>(button))
            return std::nullopt;
        // A push button draws its icon inside the contents rectangle, so icon and gap take room
        // from the text. A text of 60 with an icon of 16 needs 60 + 16 + 4 = 80.
        int width = textWidth(widget, button->text());
        if (contents == QStyle::SE_PushButtonContents && !button->icon().isNull())
            width += button->iconSize().width() + 4;
        return TextRoom { button->text(), style->subElementRect(contents, &option, &widget).width(), width };
    }
    if (const auto* group = qobject_cast<const QGroupBox*>(&widget)) {
        if (group->title().isEmpty())
            return std::nullopt;
        // The style places the title by this option, so it carries what the group box itself would
        // set, including the thin frame and the check box, which moves the title to the right.
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.lineWidth = 1;
        option.midLineWidth = 0;
        option.textAlignment = group->alignment();
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        if (group->isCheckable())
            option.subControls |= QStyle::SC_GroupBoxCheckBox;
        const QRect label = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
        // The title may run from its left edge to the right edge of the box. In a box 200 wide
        // with the title starting at 8, the room is 192. The label rectangle's own width is not
        // used, as it follows the text and would not show a shortage.
        return TextRoom { group->title(), group->width() - label.left(), textWidth(widget, group->title()) };
    }
    return std::nullopt;
}

// Every cut text and every control outside its holder, one line each.
std::vector<std::string> cutTexts(const QWidget& window)
{
    // Stays empty when nothing is cut, so the tests compare the result with an empty list and a
    // failure prints the findings themselves.
    std::vector<std::string> found;
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        // findChildren also returns dialogs that have this window as parent, with their controls;
        // these have another window() and are left out. isVisibleTo leaves out what is hidden
        // within the window, such as the page of a tab that is not chosen, without asking whether
        // the window itself is on the screen.
        if (widget->window() != &window || !widget->isVisibleTo(&window))
            continue;
        // Headers have to be handled before the insideComposite test: their parent is a list or
        // table, so that test would drop them and no heading would be measured.
        if (const auto* header = qobject_cast<const QHeaderView*>(widget)) {
            if (header->orientation() != Qt::Horizontal || !header->model())
                continue;
            const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
            for (int section = 0; section < header->count(); ++section) {
                // A stretched section gets the width that is left over, not one chosen for its
                // heading, so it is not held to the heading's width.
                if (header->isSectionHidden(section) || header->sectionResizeMode(section) == QHeaderView::Stretch)
                    continue;
                const QString title = header->model()->headerData(section, Qt::Horizontal).toString();
                // The margin lies on both sides of the title. A title of 50 with a margin of 4
                // needs 58, so a section of 57 is reported as "57 < 58".
                const int need = header->fontMetrics().horizontalAdvance(title) + 2 * margin;
                // A heading shown shortened has its whole title as its tip.
                const QString tip = header->model()->headerData(section, Qt::Horizontal, Qt::ToolTipRole).toString();
                if (!title.isEmpty() && header->sectionSize(section) < need && tip != title)
                    found.push_back(describe(*header->parentWidget()) + " heading \"" + title.toStdString()
                        + "\": " + std::to_string(header->sectionSize(section)) + " < " + std::to_string(need));
            }
            continue;
        }
        // The inner widgets of lists, spin boxes, combo boxes and tab bars are placed by those
        // controls themselves, not by the window's design.
        if (insideComposite(*widget, window))
            continue;
        std::optional<TextRoom> room = textRoom(*widget);
        const auto* label = qobject_cast<const QLabel*>(widget);
        // A label shortened to keep its window on the screen shows its whole
        // text as its tip.
        if (label && textShortened(*label)) {
            if (label->toolTip() != label->text())
                found.push_back(
                    describe(*widget) + " \"" + label->text().toStdString() + "\" is shortened without tip");
            // The shortened label is narrower than its text on purpose, so the width check below
            // must not see it. Its height is still checked, and so is its place in the holder, by
            // its full geometry.
            room.reset();
        }
        if (label && !label->text().isEmpty() && label->pixmap().isNull()) {
            // The height a wrapped label needs depends on the width it got, so this holds for the
            // layout as it stands now. A text that wraps to 48 pixels in a label 40 high is
            // reported as "48 high in 40".
            const int lines = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
            if (label->height() < lines)
                found.push_back(describe(*widget) + " \"" + label->text().toStdString() + "\" is "
                    + std::to_string(lines) + " high in " + std::to_string(label->height()));
        }
        if (room && room->room < room->width)
            found.push_back(describe(*widget) + " \"" + room->text.toStdString() + "\": " + std::to_string(room->room)
                + " < " + std::to_string(room->width));
        // A control may reach past its holder where it shows nothing, as the
        // design's wide rows of a scrolled form do; its text may not.
        QRect shown = widget->geometry();
        // Narrows the rectangle to the text plus the frame around it. A row 300 wide with room 290
        // and a text of 80 becomes 300 - 290 + 80 = 90. If the text is wider than its room, the
        // minimum keeps the real width, and the check above has already reported the text.
        if (room)
            shown.setWidth(std::min(shown.width(), shown.width() - room->room + room->width));
        const QWidget* holder = widget->parentWidget();
        // The form in a scroll area may be larger than the viewport that holds it, as that is what
        // scrolling is for. Controls placed straight on the viewport are therefore exempt;
        // controls inside the form are still compared with the form.
        const auto* scrolled = holder ? qobject_cast<const QAbstractScrollArea*>(holder->parentWidget()) : nullptr;
        // Holders with a layout are passed over, so this judges controls with a set position,
        // where a widened control can run past the edge without anything moving aside.
        if (holder && !holder->layout() && !(scrolled && scrolled->viewport() == holder)
            && !holder->rect().contains(shown))
            found.push_back(describe(*widget) + " outside " + describe(*holder));
    }
    return found;
}

// The width of the screen's free part.
int screenWidth(const QWidget& window)
{
    return window.screen()->availableGeometry().width();
}

// Closes the message boxes and other modal windows that a window opens on its
// own while it is made or shown, so that no test waits for a click.
class StrayWindowCloser {
public:
    StrayWindowCloser()
    {
        // The timer also fires in the event loop that a dialog's exec() runs, so it can end a box
        // whose caller is waiting for it. It needs a running event loop: code that blocks without
        // one is not helped.
        m_timer.setInterval(20);
        // The lambda uses this object, which is sound because the timer is a member: the
        // connection ends with the timer.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QDialog*>(top);
                // Acts on visible modal dialogs. The window under test can be one too, so it has
                // to be named through keep() before it is shown, or it would be rejected while it
                // is measured. reject() hides the dialog and lets its exec() return.
                if (dialog && dialog != m_kept && dialog->isVisible() && dialog->isModal())
                    dialog->reject();
            }
        });
        m_timer.start();
    }
    // Exempts one window at a time; a later call replaces the earlier window and nullptr ends the
    // exemption. The pointer is compared and not followed, and the window stays the caller's.
    void keep(const QWidget* window) { m_kept = window; }

private:
    QTimer m_timer;
    const QWidget* m_kept = nullptr;
};

// Two text columns followed by two number columns. The second row has the wide numbers,
// -1234567890.55 and 123456789012, while the headings "Saldo" and "Aantal" are short. A column
// sized by its heading would cut them, which the amount-column test relies on.
std::shared_ptr<Dataset> taxCodeTable()
{
    auto table = std::make_shared<Dataset>();
    table->AddHead("vatToClaimAccID", 4);
    table->AddHead("vatDesc", 1);
    table->AddHead("Saldo", 2);
    table->AddHead("Aantal", 5);
    table->appendRow({ "1510", "BTW hoog", "474643395.12", "3" });
    table->appendRow({ "1520", "BTW laag", "-1234567890.55", "123456789012" });
    return table;
}

// A result window on the tax-code table, with its settings kept nowhere.
std::unique_ptr<views::ADFWindowDetails> taxCodeWindow()
{
    views::ResultWindowInput input;
    input.table = taxCodeTable();
    input.instruct = "1";
    input.windowName = "BTW-codes";
    input.family = "FIN";
    // The default services stay in use except for the settings. With both functions replaced, a
    // layout stored on the machine cannot change the measured widths, and the test leaves nothing
    // behind for a later run.
    views::ResultWindowServices services = views::defaultResultWindowServices();
    services.readSetting = [](const std::string&) { return std::string(); };
    services.writeSetting = [](const std::string&, const std::string&) {};
    return std::make_unique<views::ADFWindowDetails>(input, services);
}

// Gives each test its own imported database with the long company name, the shared folder and
// family set to match, and a closer for stray boxes. The fitting of windows to their text is set
// up once for the suite, so it is already in place when a test shows its first window.
class WindowTextFitTest : public ::testing::Test {
protected:
    // As the program does at start-up.
    static void SetUpTestSuite() { s_fitting = fitWindowsToText(*QCoreApplication::instance()); }
    // The suite owns the object that fitWindowsToText returned and deletes it after its last test.
    static void TearDownTestSuite() { delete s_fitting; }

    void SetUp() override
    {
        // Two accounts and one transaction in balance: 100.00 credit on 8000 and 100.00 debit on
        // 1300, in line with the two lines and the totals stated in the header. The RGS editor
        // test counts on exactly these two accounts.
        const std::string file = m_import.writeInput("bakker.xaf",
            tallyrin::testing::replaced(tallyrin::testing::smallXaf32({ "8000|Omzet|P", "1300|Debiteuren|B" }, R"(
<linesCount>2</linesCount><totalDebit>100.00</totalDebit><totalCredit>100.00</totalCredit>
<journal><jrnID>M</jrnID><desc>Memoriaal</desc><jrnTp>M</jrnTp>
<transaction><nr>1</nr><periodNumber>1</periodNumber><trDt>2023-01-05</trDt>
<trLine><nr>1</nr><accID>8000</accID><amnt>100.00</amnt><amntTp>C</amntTp></trLine>
<trLine><nr>2</nr><accID>1300</accID><amnt>100.00</amnt><amntTp>D</amntTp></trLine></transaction>
</journal>)"),
                "<companyName>Bakker</companyName>", std::string("<companyName>") + kLongCompany + "</companyName>"));
        // A failed ASSERT in SetUp makes the framework skip the test's body, so no window is made
        // on a half-filled database.
        const Status read = m_import.read({ file }, "30");
        ASSERT_TRUE(read.ok()) << read.error().message;
        {
            // The block ends the life of this connection before a test makes a window on the same
            // file.
            auto db = tallyrin::testing::openWritable(database().string());
            ASSERT_TRUE(db.ok());
            // Deleting first leaves one 'Type' row with the value 'A', whether or not the import
            // wrote one.
            ASSERT_TRUE(
                db->exec("DELETE FROM Generiek WHERE veld = 'Type'; INSERT INTO Generiek VALUES ('Type', 'A')").ok());
        }
        // Shared by the whole process and set before a test makes its window, as windows with
        // default services have no other way here to be given the folder.
        DECLenFUNCTIES::fappDATA = m_import.dir().path();
        DeclaratiesADF::sADFmainType.set("FIN");
    }

    void TearDown() override
    {
        // Runs after a failed SetUp as well, so the next test does not start with this test's
        // folder, which goes with the import.
        DECLenFUNCTIES::fappDATA.clear();
        DeclaratiesADF::sADFmainType.set("");
    }

    std::filesystem::path database() const { return m_import.database(); }

    // Shows the window, lets it settle and returns what is cut.
    std::vector<std::string> shownCuts(QWidget& window)
    {
        // Named before show(), since the closer's timer can fire as soon as events are handled.
        // The exemption ends below, before the caller destroys the window, so the closer keeps no
        // pointer to a window that is gone.
        m_closer.keep(&window);
        window.show();
        // The main window goes on with its start-up after it is shown. Measured too early, it
        // would not have its final texts yet.
        if (auto* main = qobject_cast<app::MainWindow*>(&window)) {
            EXPECT_TRUE(tallyrin::testing::waitForStartup(*main));
        }
        // Layout requests are delivered in two rounds. Handling the first round and the events
        // after it can resize controls, which posts new requests; without the second round the
        // measuring could meet a layout that is half done.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // Measured while the window is still shown, with the sizes the user would see.
        std::vector<std::string> cuts = cutTexts(window);
        window.hide();
        m_closer.keep(nullptr);
        return cuts;
    }

    static inline QObject* s_fitting = nullptr;
    tallyrin::testing::FinancialImport m_import;
    // In place before SetUp and until the test ends, so it also covers a box that a window opens
    // from its constructor.
    StrayWindowCloser m_closer;
};

// Ties a window class to a way to make it for a test. The name must be spelled as in the class's
// header, because EveryWindowClassHasARow compares it with the names found there.
struct WindowRow {
    const char* name; // the class
    // Returns the window unshown and owned by the caller, so its designed width can be read before
    // the fitting changes it. Rows for windows that need no data ignore the path.
    std::function<std::unique_ptr<QWidget>(const std::filesystem::path& database)> make;
};

// Widgets that are parts of a window rather than windows of their own, and the
// base of the windows that run a worker.
const std::set<std::string> kParts { "HulpForm", "BalanceLight", "WorkerWindow" };

// Keeps the identity of the payroll job but replaces its work by a wait, so the status window can
// be measured as it looks while a job runs, whatever the speed of the machine.
jobs::JobDefinition waitingJob()
{
    jobs::JobDefinition definition = jobs::jobDefinition(JobCode::PayrollStatement);
    definition.work = [](const jobs::JobRequest&, jobs::JobProgress& progress) -> Result<jobs::JobOutput> {
        // Ends on cancellation alone, so whoever starts this job has to cancel it. The short sleep
        // keeps the loop from taking a full processor core and still notices a cancel within a few
        // milliseconds.
        while (!progress.context.cancelRequested())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return jobs::JobOutput {};
    };
    return definition;
}

// Built once, at the first call. MainWindow has to stay the first row: two tests take front() and
// cast it to MainWindow without a check. The order of the other rows is free, as they are walked
// through or looked up by name.
const std::vector<WindowRow>& windowRows()
{
    using Made = std::unique_ptr<QWidget>;
    using Path = std::filesystem::path;
    static const std::vector<WindowRow> rows {
        { "MainWindow",
            [](const Path& db) -> Made {
                // Start-up runs for real, but on the test's folder, with a fixed key, a site
                // address on the machine itself and messages that open no box, so it depends
                // neither on the user's data nor on an outside server.
                app::MainWindowServices services;
                const Path folder = db.parent_path();
                // The folder is captured by value, because the window calls this after the row's
                // function has returned.
                services.dataFolder = [folder] { return Result<Path>(folder); };
                services.settingsKey = [] { return Result<std::string>(std::string("test-key-0123456789abcdef")); };
                services.makerSite = [] { return std::string("http://127.0.0.1:9"); };
                services.showMessage = [](app::MainWindow&, const QString&) {};
                return std::make_unique<app::MainWindow>(services);
            } },
        { "info",
            [](const Path&) -> Made {
                // The callback stands in for opening a link: it reports success and starts no
                // browser.
                return std::make_unique<app::info>(
                    nullptr, QStringLiteral("https://maker.example"), [](const QUrl&) { return true; });
            } },
        { "Updatebeschikbaar",
            [](const Path&) -> Made {
                return std::make_unique<app::Updatebeschikbaar>(
                    nullptr, QStringLiteral("https://maker.example"), [](const QUrl&) { return true; });
            } },
        { "WindowSortFiles",
            [](const Path&) -> Made {
                return std::make_unique<app::WindowSortFiles>(std::vector<std::filesystem::path> {});
            } },
        { "WindowSelectgrootboek", [](const Path&) -> Made { return Made(app::WindowSelectgrootboek::instance()); } },
        { "WindowSHOWerror", [](const Path&) -> Made { return std::make_unique<WindowSHOWerror>(); } },
        { "WindowPeriodeBB", [](const Path&) -> Made { return std::make_unique<WindowPeriodeBB>(); } },
        { "WindowSoortSubledger", [](const Path&) -> Made { return std::make_unique<WindowSoortSubledger>(); } },
        { "WindowSoortkeuze", [](const Path&) -> Made { return std::make_unique<WindowSoortkeuze>(); } },
        { "WindowSoortMultipleKeuze",
            [](const Path&) -> Made { return std::make_unique<WindowSoortMultipleKeuze>(); } },
        { "WindowSoortPeriode", [](const Path&) -> Made { return std::make_unique<WindowSoortPeriode>(); } },
        { "WindowSoortNiveau", [](const Path&) -> Made { return std::make_unique<WindowSoortNiveau>(); } },
        { "ADFtextInputWindow", [](const Path&) -> Made { return std::make_unique<ADFtextInputWindow>(); } },
        { "WindowCheckVAT", [](const Path&) -> Made { return std::make_unique<WindowCheckVAT>(); } },
        { "WindowANONIEM",
            [](const Path& db) -> Made {
                return std::make_unique<database::WindowANONIEM>(db, nullptr, [](QWidget*, const QString&) {});
            } },
        { "WindowCountryUpdate",
            [](const Path& db) -> Made {
                return std::make_unique<database::WindowCountryUpdate>(db, nullptr, [](QWidget*, const QString&) {});
            } },
        { "SWAPwindow",
            [](const Path&) -> Made {
                database::SwapWindowServices services;
                services.family = "FIN";
                services.message = [](QWidget*, const QString&) {};
                return std::make_unique<database::SWAPwindow>(services);
            } },
        { "StatusADF",
            [](const Path& db) -> Made {
                import::StatusJobRequest request;
                request.direction = "READ";
                // The fixture writes bakker.xaf and not this file, so the job has nothing to read.
                // The two empty callbacks below keep its messages and error report from opening
                // windows over the one being measured.
                request.files = { db.parent_path() / "missing.xaf" };
                request.database = db;
                import::StatusWindowOptions options;
                options.showMessage = [](QWidget*, const QString&) {};
                options.showErrorReport = [](QWidget*) {};
                return std::make_unique<import::StatusADF>(request, options);
            } },
        { "WindowManualImport",
            [](const Path&) -> Made {
                import::ManualImportServices services;
                services.showMessage = [](QWidget*, const QString&) {};
                return std::make_unique<import::WindowManualImport>(services);
            } },
        { "WindowMANUALimpMutations",
            [](const Path& db) -> Made {
                import::ManualImportServices services;
                services.showMessage = [](QWidget*, const QString&) {};
                return std::make_unique<import::WindowMANUALimpMutations>(
                    import::MappingTarget { db, { "C1", "2023" }, {} }, services);
            } },
        { "WindowRiskScore",
            [](const Path&) -> Made {
                return std::make_unique<analysis::WindowRiskScore>(analysis::RiskScoreServices {});
            } },
        { "WindowGraphKeuze", [](const Path&) -> Made { return std::make_unique<WindowGraphKeuze>(); } },
        { "ADFWindowGrafisch",
            [](const Path&) -> Made {
                return std::make_unique<ADFWindowGrafisch>(ChartInput {}, defaultChartWindowServices(), nullptr);
            } },
        { "WindowSTATUSgeneral",
            [](const Path& db) -> Made {
                jobs::JobRequest request(JobCode::PayrollStatement);
                request.database = db;
                jobs::JobWindowOptions options;
                options.showMessage = [](QWidget*, const QString&) {};
                // The request carries the same job code as the definition from waitingJob, whose
                // work goes on until it is cancelled.
                return std::make_unique<jobs::WindowSTATUSgeneral>(waitingJob(), request, options);
            } },
        { "WindowBusy",
            [](const Path&) -> Made {
                // Not started: the window as it shows while its work runs.
                return std::make_unique<WindowBusy>(
                    busyDescription("Vergelijk kolommenbalans met beginbalans"), BusyWork {}, BusyJobOptions {});
            } },
        { "WindowAutomatiseren",
            [](const Path&) -> Made {
                // The form width is a shared variable, set before the window is made. The ccForm
                // row sets it again, so neither row depends on the other having run.
                FormModule::iFormwidth = 390;
                return std::make_unique<jobs::WindowAutomatiseren>();
            } },
        { "ccForm",
            [](const Path&) -> Made {
                FormModule::iFormwidth = 390;
                return std::make_unique<jobs::ccForm>();
            } },
        { "ADFWindowDetails", [](const Path&) -> Made { return taxCodeWindow(); } },
        { "ADFWindowINFO", [](const Path&) -> Made { return std::make_unique<views::ADFWindowINFO>(); } },
        { "WindowShowExtraInfo",
            [](const Path&) -> Made {
                return std::make_unique<views::WindowShowExtraInfo>("Fiscaalnummer : 1|jaar : 2023");
            } },
        { "WindowMultipleFilter", [](const Path&) -> Made { return std::make_unique<views::WindowMultipleFilter>(); } },
        { "WindowFilterSelWaarde",
            [](const Path& db) -> Made {
                return std::make_unique<views::WindowFilterSelWaarde>(db, "Transactieregels", "accID");
            } },
        { "FILTERwindow", [](const Path&) -> Made { return std::make_unique<views::FILTERwindow>(); } },
        { "WindowTOPBOTTOMkeuze", [](const Path&) -> Made { return std::make_unique<views::WindowTOPBOTTOMkeuze>(); } },
        { "WindowFiLTERBEREIKkeuze",
            [](const Path&) -> Made { return std::make_unique<views::WindowFiLTERBEREIKkeuze>(); } },
        { "Filter", [](const Path&) -> Made { return std::make_unique<views::Filter>(); } },
        { "WindowACCTP",
            [](const Path&) -> Made {
                return std::make_unique<reference::WindowACCTP>(
                    reference::defaultEditorServices([](const std::string&) { return std::string(); }));
            } },
        { "WindowJOURNAL",
            [](const Path&) -> Made {
                return std::make_unique<reference::WindowJOURNAL>(
                    reference::defaultEditorServices([](const std::string&) { return std::string(); }));
            } },
        { "WindowRGSadd",
            [](const Path&) -> Made {
                return std::make_unique<reference::WindowRGSadd>(
                    reference::defaultEditorServices([](const std::string&) { return std::string(); }));
            } },
        { "WindowSETUPeigenMapping",
            [](const Path&) -> Made {
                return std::make_unique<reference::WindowSETUPeigenMapping>(reference::defaultMappingEditorServices());
            } },
        { "WindowADDmapping", [](const Path&) -> Made { return std::make_unique<reference::WindowADDmapping>(); } },
        { "WindowKOBAeditor",
            [](const Path&) -> Made {
                return std::make_unique<reference::WindowKOBAeditor>(reference::defaultTrialBalanceWindowServices());
            } },
        { "WindowKOBAeditNWregel",
            [](const Path& db) -> Made {
                reference::NewRowDialogServices services;
                // The path comes in as a reference, so it is copied into the lambda, which the
                // dialog can call long after this function has ended.
                services.connect = [db] { return tallyrin::testing::openWritable(db.string()); };
                services.showMessage = [](QWidget*, const QString&) {};
                return std::make_unique<reference::WindowKOBAeditNWregel>(services, "C1", "2023");
            } },
        { "WindowZoektermen",
            [](const Path&) -> Made {
                return std::make_unique<reference::WindowZoektermen>(reference::defaultSearchTermsWindowServices());
            } },
    };
    return rows;
}

// The names of the classes in the windows' headers that derive a window class.
std::set<std::string> windowClassesInSources()
{
    // Reads the headers as text, so a new window class is noticed without anyone registering it.
    // That works as long as the class keeps to the form the pattern expects.
    std::set<std::string> names;
    // The class name and its base must stand on one line that starts with "class". From "class
    // Sample final : public QDialog {" it takes Sample. The word boundary at the end refuses
    // longer names such as QDialogButtonBox. A window derived from a base not in this list is not
    // found until that base is added.
    const std::regex declaration(
        R"(^class (\w+)\s*(?:final\s*)?:\s*public\s+(?:Q(?:Dialog|MainWindow|Widget|ScrollArea)|WorkerWindow)\b)");
    const std::filesystem::path sources = std::filesystem::path(TALLYRIN_SOURCE_DIR) / "src";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(sources)) {
        const std::filesystem::path& file = entry.path();
        // Takes headers that lie directly in a folder named ui: src/app/ui/main_window.h is read,
        // src/core/shared_state.h is not.
        if (file.extension() != ".h" || file.parent_path().filename() != "ui")
            continue;
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) {
            std::smatch match;
            if (std::regex_search(line, match, declaration))
                names.insert(match[1]);
        }
    }
    return names;
}

} // namespace

// Compares both ways. A class in the headers needs a row, or a place in kParts if it is no window
// of its own; a name in either list must still exist in the headers, so entries for removed or
// renamed classes come to light.
TEST_F(WindowTextFitTest, EveryWindowClassHasARow)
{
    std::set<std::string> listed(kParts);
    for (const WindowRow& row : windowRows())
        listed.insert(row.name);
    const std::set<std::string> found = windowClassesInSources();
    // If the scan found nothing, because of a wrong folder or a changed style of declaring
    // classes, the first loop below would pass without checking a single name.
    ASSERT_GT(found.size(), 30u);
    for (const std::string& name : found)
        EXPECT_TRUE(listed.count(name)) << name << " has no row in windowRows()";
    for (const std::string& name : listed)
        EXPECT_TRUE(found.count(name)) << name << " is no window class any more";
}

TEST_F(WindowTextFitTest, NoWindowCutsAText)
{
    for (const WindowRow& row : windowRows()) {
        SCOPED_TRACE(row.name);
        // Each window is destroyed at the end of its round, before the next row makes its own, so
        // two rows are not on the screen together.
        std::unique_ptr<QWidget> window = row.make(database());
        ASSERT_NE(window, nullptr);
        // Read before the window is shown, as the fitting can widen it from then on.
        const int design = window->width();
        EXPECT_EQ(shownCuts(*window), std::vector<std::string> {});
        // Growing is allowed up to the screen, and a design wider than the screen may keep its
        // width. On a screen 800 wide, a design of 400 may grow to 800, and one of 900 may stay at
        // 900 but not grow.
        EXPECT_LE(window->width(), std::max(design, screenWidth(*window)));
    }
}

TEST_F(WindowTextFitTest, AmountColumnsAreAsWideAsTheirWidestValue)
{
    const std::unique_ptr<views::ADFWindowDetails> window = taxCodeWindow();
    window->show();
    auto* list = window->findChild<QTableView*>(QStringLiteral("LBdetails"));
    ASSERT_NE(list, nullptr);
    QAbstractItemModel* model = list->model();
    // The item view keeps this margin plus one pixel on each side of a cell's text.
    const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list);
    for (int column : { 2, 3 }) {
        SCOPED_TRACE(column);
        for (int row = 0; row < model->rowCount(); ++row) {
            // The text as the model shows it is measured, not the raw value in the table, since
            // formatting can make it longer.
            const QString shown = model->data(model->index(row, column)).toString();
            // One pixel of the column goes to the grid line. With a text of 90 and a margin of 2,
            // the cell needs 90 + 2 * 3 = 96, so the column must be at least 97 wide.
            EXPECT_GE(list->columnWidth(column) - 1, list->fontMetrics().horizontalAdvance(shown) + 2 * (margin + 1))
                << shown.toStdString();
        }
    }
    EXPECT_GE(list->columnWidth(3), 100); // the design's width stays the least

    // The window places its controls anew when resized; they are fitted again.
    window->resize(window->width() + 120, window->height() + 40);
    QCoreApplication::processEvents();
    EXPECT_EQ(cutTexts(*window), std::vector<std::string> {});
}

TEST_F(WindowTextFitTest, TheBannerShowsALongCompanyNameWhole)
{
    // The first row is the main window, which makes the cast below valid.
    std::unique_ptr<QWidget> window = windowRows().front().make(database());
    window->show();
    ASSERT_TRUE(tallyrin::testing::waitForStartup(static_cast<app::MainWindow&>(*window)));
    QCoreApplication::processEvents();
    auto* file = window->findChild<QLabel*>(QStringLiteral("LBcurrentFile"));
    ASSERT_NE(file, nullptr);
    // Without this check the test could pass on a banner that shows another text and so has
    // nothing long to cut.
    ASSERT_TRUE(file->text().contains(QString::fromUtf8(kLongCompany))) << file->text().toStdString();
    EXPECT_EQ(cutTexts(*window), std::vector<std::string> {});
    // The banner's lines stay centred on one another.
    for (const char* line : { "LBcurrentSoort", "LBfilteractief" }) {
        auto* label = window->findChild<QLabel*>(QString::fromLatin1(line));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->geometry().center().x(), file->geometry().center().x()) << line;
    }
}

// A company name longer than the screen is wide: the window stops at the
// screen with every control on it, the banner shows the name shortened and
// whole as its tip, and the window returns to its design for a short name.
TEST_F(WindowTextFitTest, TheMainWindowStaysOnTheScreenAndShrinksBackForAShortName)
{
    // Changes the name in the database alone; a window that is already open shows it after
    // updateFileOpen(). The statement has no condition, so it renames every row of Algemeen.
    const auto setName = [this](const std::string& name) {
        auto db = tallyrin::testing::openWritable(database().string());
        ASSERT_TRUE(db.ok());
        auto update = db->prepare("UPDATE Algemeen SET companyName = ?");
        ASSERT_TRUE(update.ok());
        update->bind(1, name);
        ASSERT_TRUE(update->run().ok());
    };
    std::string endless;
    // The phrase has 36 characters. After five rounds there are 180, still under 198, so a sixth
    // makes 216 and the resize cuts back to 198. The cut falls right after "Holding Bakkerijen",
    // so the name does not end in a space, and plain ASCII means no character is split.
    while (endless.size() < 198)
        endless += "Holding Bakkerijen en Banketbakkers ";
    endless.resize(198);
    // Comes before the window is made, so start-up already meets the long name.
    setName(endless);

    std::unique_ptr<QWidget> made = windowRows().front().make(database());
    auto& window = static_cast<app::MainWindow&>(*made);
    m_closer.keep(&window);
    window.show();
    ASSERT_TRUE(tallyrin::testing::waitForStartup(window));
    QCoreApplication::processEvents();
    // The size of the form inside the window, not of the window with its frame; it is compared
    // with the central widget further down.
    const QSize design(740, 460);
    QWidget* form = window.centralWidget();
    QLabel* file = window.LBcurrentFile();
    ASSERT_TRUE(file->text().contains(QString::fromStdString(endless)));

    // The conditions that hold for a name of any length; run again after each change of name. It
    // first lets pending layout work finish, so it can directly follow updateFileOpen().
    const auto onScreen = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        const QRect area = window.screen()->availableGeometry();
        // The frame is used, so the title bar and borders must lie on the screen too, not just the
        // contents.
        EXPECT_TRUE(area.contains(window.frameGeometry()))
            << window.frameGeometry().x() << " " << window.frameGeometry().width();
        // Every control, the filter button and the footer bar included, lies in the form.
        for (QWidget* control : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            EXPECT_TRUE(form->rect().contains(control->geometry())) << control->objectName().toStdString();
        // The footer follows the form's width but keeps its height and place: a form widened to
        // 1000 needs a bar of 1000 at the same 428.
        EXPECT_EQ(window.RectangleBodem()->geometry(), QRect(0, 428, form->width(), 31));
        // The footer's text stays on the middle of the footer.
        const QRect footerText = window.findChild<QLabel*>(QStringLiteral("LBbodem"))->geometry();
        // Compares doubled positions to stay in whole numbers. In a form 740 wide, a text of 101
        // cannot stand exactly in the middle: left 319 gives 739 and left 320 gives 741, and both
        // are accepted as one off.
        EXPECT_LE(std::abs(2 * footerText.left() + footerText.width() - form->width()), 1) << footerText.left();
        EXPECT_EQ(cutTexts(window), std::vector<std::string> {});
    };
    onScreen();
    EXPECT_LE(window.width(), screenWidth(window));
    EXPECT_GT(form->width(), design.width()); // it used the room the screen has
    EXPECT_TRUE(textShortened(*file));
    EXPECT_EQ(file->toolTip(), file->text());
    EXPECT_LE(window.BevelBfilter()->geometry().right(), form->width());

    // A later file with a short name: the window is as designed again.
    setName("Bakker");
    // Reads the company name again, so setName has to come first.
    window.updateFileOpen();
    onScreen();
    EXPECT_EQ(form->size(), design);
    EXPECT_FALSE(textShortened(*file));
    // A tip left over from the long name would show the wrong company here.
    EXPECT_EQ(file->toolTip(), QString());
    // The filter button moves along when the window widens, so its return to the designed place is
    // checked as well: it ends at 727, 13 pixels before the edge of the form of 740.
    EXPECT_EQ(window.BevelBfilter()->geometry(), QRect(670, 25, 57, 56));

    // A name that fits on the screen is shown whole, the window between its
    // design and the screen.
    setName("Coöperatieve Vereniging van Bakkerijen en Banketbakkers U.A.");
    window.updateFileOpen();
    onScreen();
    EXPECT_FALSE(textShortened(*file));
    // The upper bound needs no line here, as onScreen has just checked the window's frame against
    // the screen.
    EXPECT_GE(form->width(), design.width());
    m_closer.keep(nullptr);
}

// Long messages wrap inside their box, which stays on the screen, and a
// message box keeps every line of its text.
TEST_F(WindowTextFitTest, LongMessagesWrapOnTheScreen)
{
    const QString folder
        = QStringLiteral("/home/gebruiker/Documenten/Klanten/Bakkerij van der Meulen/2024/bestaat niet");
    // Covers a message with plain words, one with a long path that has few places to break, a
    // short one, and a single line of 12 times 34, or 408, characters.
    const QString texts[] = {
        QStringLiteral("Het Visionplanner sjabloon is niet opgeslagen: Kan de werkmap niet opslaan: het bestand kan "
                       "niet worden aangemaakt, meestal omdat de rechten ontbreken om in die map te schrijven (Error "
                       "creating output xlsx file. Usually a permissions error.)"),
        QStringLiteral("Het Visionplanner sjabloon is niet opgeslagen: Kan de werkmap niet aanmaken in de map ")
            + folder + QStringLiteral(": de map bestaat niet (No such file or directory)"),
        QStringLiteral("Kort bericht."),
        QString(QStringLiteral("Een zeer lange regel zonder einde ")).repeated(12),
    };
    for (const QString& text : texts) {
        // An icon stands beside the text and takes width from it, so each text is tried with and
        // without one.
        for (const QMessageBox::Icon icon : { QMessageBox::NoIcon, QMessageBox::Warning }) {
            SCOPED_TRACE(text.toStdString());
            QMessageBox box(icon, QStringLiteral("Tallyrin"), text, QMessageBox::Ok);
            // Without this the closer could reject a modal box before it is measured.
            m_closer.keep(&box);
            // As the fitting may meet it before the box has wrapped its text.
            fitControlsToText(box);
            box.show();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
            // The object name that Qt itself gives to the label with the message text.
            auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            ASSERT_NE(label, nullptr);
            // The fitting may change the box's layout but not the wording, so no shortening and no
            // inserted line breaks.
            EXPECT_EQ(label->text(), text);
            EXPECT_GE(label->height(),
                label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height());
            // A wrapped label may have any width, so the bound is 0 for it; a label in one piece
            // must be as wide as its text.
            EXPECT_GE(label->width(), label->wordWrap() ? 0 : label->sizeHint().width());
            EXPECT_LE(box.width(), screenWidth(box));
            // The text lies inside the box, wrapped between words: a label told to
            // be wider than the box makes the box wrap it anywhere and cut it.
            EXPECT_TRUE(box.rect().contains(label->geometry()))
                << label->geometry().right() << " > " << box.rect().right();
            EXPECT_EQ(label->minimumWidth(), 0);
            EXPECT_EQ(cutTexts(box), std::vector<std::string> {});
            box.hide();
            m_closer.keep(nullptr);
        }
    }
}

// A list's columns take their texts' width within the list; when together
// they are wider, the widest give way, and the user can still narrow one.
TEST_F(WindowTextFitTest, ListColumnsTakeTheirTextsWidthWithinTheList)
{
    QTreeWidget list;
    list.setColumnCount(3);
    list.setHeaderLabels({ QStringLiteral("Nr"), QStringLiteral("Naam"), QStringLiteral("Omschrijving") });
    // Otherwise the last column would take up the space left in the list, and its width would say
    // nothing about the fit.
    list.header()->setStretchLastSection(false);
    list.resize(700, 300);
    auto* row = new QTreeWidgetItem(&list,
        { QStringLiteral("1000"), QStringLiteral("Huur bedrijfsgebouwen en terreinen"), QStringLiteral("Kort") });
    list.show();
    QCoreApplication::processEvents();
    fitColumnsToContents(list);
    const QFontMetrics metrics = list.fontMetrics();
    for (int c = 0; c < 3; ++c)
        EXPECT_GE(list.columnWidth(c), metrics.horizontalAdvance(row->text(c))) << c;
    // Kept to show after the second fit that a narrow column is left as it was.
    const int first = list.columnWidth(0);

    // Eight times 31 characters, far more than a list of 700 pixels can show beside the other
    // columns.
    row->setText(2, QString(QStringLiteral("Een omschrijving die niet past ")).repeated(8));
    fitColumnsToContents(list);
    // The viewport is the part that shows the columns, without the list's frame.
    const int room = list.viewport()->width();
    EXPECT_LE(list.columnWidth(0) + list.columnWidth(1) + list.columnWidth(2), room);
    // The loss falls on the widest column alone: the first keeps its exact width, the second still
    // shows its text whole, and the third ends up narrower than its text.
    EXPECT_EQ(list.columnWidth(0), first);
    EXPECT_GE(list.columnWidth(1), metrics.horizontalAdvance(row->text(1)));
    EXPECT_LT(list.columnWidth(2), metrics.horizontalAdvance(row->text(2)));
    // Does what dragging the column's edge does. If the fit had set a larger minimum or locked the
    // column, the width would not become 30.
    list.header()->resizeSection(2, 30);
    EXPECT_EQ(list.columnWidth(2), 30);
}

// The RGS code editor shown with the accounts of an import whose names are
// longer than the list: the one-letter "Balans/Resultaat" column keeps the
// narrow width the column fit chose (its heading shortened, whole as its
// tip), and the names get the room, also after the window's own fit ran on
// its first show.
TEST_F(WindowTextFitTest, TheRgsEditorKeepsItsColumnFitOnceShown)
{
    {
        auto db = tallyrin::testing::openWritable(database().string());
        ASSERT_TRUE(db.ok());
        // Account 1300 alone gets the long name, and before the editor is made, so the list is
        // filled with it from the start.
        ASSERT_TRUE(db->exec("UPDATE Grootboek SET accDesc = 'Gebouwen en terreinen bedrijfsgebouwen en -terreinen, "
                             "cumulatieve afschrijvingen en waardeverminderingen op de herwaardering' "
                             "WHERE accID = '1300'")
                        .ok());
    }
    // Looked up by name, so the row may move within the list. The string_view makes the comparison
    // one of letters; two const char pointers would compare addresses.
    const auto editor = std::find_if(windowRows().begin(), windowRows().end(),
        [](const WindowRow& row) { return std::string_view(row.name) == "WindowRGSadd"; });
    ASSERT_NE(editor, windowRows().end());
    std::unique_ptr<QWidget> window = editor->make(database());
    ASSERT_NE(window, nullptr);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // The exposure says that the window is on the screen, not that its own fit has run. The wait
    // gives that fit time to happen, as it is the step that could undo the column widths.
    QTest::qWait(200);
    auto* list = window->findChild<QTreeWidget*>("LBgrootboek");
    ASSERT_NE(list, nullptr);
    // The accounts 8000 and 1300 from SetUp. With an empty list the loops below would check
    // nothing.
    ASSERT_EQ(list->topLevelItemCount(), 2);
    const QFontMetrics metrics = list->fontMetrics();
    constexpr int kindColumn = 2;
    int letter = 0;
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        letter = std::max(letter, metrics.horizontalAdvance(list->topLevelItem(row)->text(kindColumn)));
    // Ensures that the column shows a letter at all; with a width of 0 the next check would hold
    // for a column of any size.
    EXPECT_GT(letter, 0);
    EXPECT_GE(list->columnWidth(kindColumn), letter);
    // The size hint is what the whole heading needs, so a narrower column proves that the heading
    // gave way to the names.
    EXPECT_LT(list->columnWidth(kindColumn), list->header()->sectionSizeHint(kindColumn));
    EXPECT_EQ(list->headerItem()->toolTip(kindColumn), "Balans/Resultaat");
    int total = 0;
    for (int c = 0; c < list->columnCount(); ++c)
        total += list->columnWidth(c);
    // The columns fill the list, the codes whole; the names take what is left.
    EXPECT_LE(total, list->viewport()->width());
    // Allows one pixel per column for rounding when the room is shared out: a list 400 wide with 4
    // columns may end between 396 and 400. A larger gap would mean that room the names could use
    // is left empty.
    EXPECT_GE(total, list->viewport()->width() - list->columnCount());
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        EXPECT_GE(list->columnWidth(0), metrics.horizontalAdvance(list->topLevelItem(row)->text(0)));
}
