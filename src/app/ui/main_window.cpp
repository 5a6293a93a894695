/*
 * Runs the main window: fixed form, menu bar, staged start-up, and the routing of menu choices,
 * buttons, drops and handed-over files to the functions in m_services. Showing the window calls
 * Open(); finishStartup() does the rest after the first paint, or earlier when a menu or button
 * needs it. Opening and swapping go through changeWorkingDatabase(), which stops the index build,
 * checks whether the file changed and refreshes the banner. The document family, kept in shared
 * state, decides which items and export choices are enabled. Timers that start an import or index
 * build wait while m_commandsRunning is above zero.
 */
#include "app/ui/main_window.h"

#include "app/document_type.h"
#include "app/handed_over_queue.h"
#include "app/main_window_settings.h"
#include "app/menu_table.h"
#include "app/ui/main_menu_bar.h"
#include "core/app_info.h"
#include "core/error_report.h"
#include "core/settings_store.h"
#include "core/shared_state.h"
#include "core/string_helpers.h"
#include "core/ui/gui_thread.h"
#include "core/ui/menu_openers.h"
#include "core/ui/pictures.h"
#include "core/ui/qt_helpers.h"
#include "core/utilities.h"
#include "database/drilldown_indexes.h"
#include "platform/sqlite.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <exception>
#include <optional>
#include <system_error>

namespace tallyrin::app {

namespace {

// The window constructed last, handed out by Hoofdscherm(). It is null before the first window is
// made and again once that last one is destroyed.
MainWindow* g_mainWindow = nullptr;

// A filled panel with a 1-point black border and optional rounded corners.
class Panel : public QWidget {
public:
    Panel(QWidget* parent, QColor fill, qreal cornerRadius)
        : QWidget(parent)
        , m_fill(fill)
        , m_radius(cornerRadius)
    {
        // The panels are only a backdrop, so mouse events pass through to whatever lies beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setFill(QColor fill)
    {
        m_fill = fill;
        update();
    }
    QColor fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, m_radius > 0);
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(m_fill);
        // A 1-point pen is centred on the path, so half a point of inset on each side keeps the
        // whole border inside the widget. For the 740 by 31 footer the path runs from 0.5 to 739.5
        // across, and the stroke covers 0 to 740.
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (m_radius > 0)
            painter.drawRoundedRect(frame, m_radius, m_radius);
        else
            painter.drawRect(frame);
    }

private:
    QColor m_fill;
    qreal m_radius;
};

// The first item of a drag, when it is a local file of the document type.
std::optional<std::filesystem::path> firstDroppedDocument(const QMimeData* data)
{
    if (!data || !data->hasUrls() || data->urls().isEmpty())
        return std::nullopt;
    // Only the first URL counts: when it is no local file or not of the document type the drag is
    // refused, even if a later one would fit.
    const QUrl url = data->urls().constFirst();
    if (!url.isLocalFile())
        return std::nullopt;
    std::filesystem::path file(QFile::encodeName(url.toLocalFile()).toStdString());
    if (!isAuditfileName(file))
        return std::nullopt;
    return absoluteDocumentPath(file);
}

bool darkModeShown()
{
    const QColor window = QApplication::palette().color(QPalette::Window);
    // Lightness runs from 0 to 255, so the halfway point separates the themes: a white window
    // gives 255 and is light, a grey of 30, 30, 30 gives 30 and is dark.
    return window.lightness() < 128;
}

void setTextColour(QLabel* label, QColor colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

} // namespace

MainWindow* Hoofdscherm()
{
    return g_mainWindow;
}

MainWindow::MainWindow(QWidget* parent)
    : MainWindow(defaultMainWindowServices(), parent)
{
}

// The order matters. Layout() makes the menu bar and the central form, which CreateControls() and
// bindMenuCommands() then use. The timers must exist before the window is shown, because
// showEvent() and paintEvent() start them.
MainWindow::MainWindow(MainWindowServices services, QWidget* parent)
    : QMainWindow(parent)
    , m_services(std::move(services))
{
    g_mainWindow = this;
    setObjectName("Hoofdscherm");
    Layout();
    CreateControls();
    bindMenuCommands();
    // A rewrite of the working database stops its index build; the build
    // resumes after the command that rewrote it.
    m_indexResume = new QTimer(this);
    m_indexResume->setSingleShot(true);
    m_indexResume->setInterval(100);
    connect(m_indexResume, &QTimer::timeout, this, &MainWindow::resumeIndexBuild);
    m_handOverTimer = new QTimer(this);
    m_handOverTimer->setSingleShot(true);
    m_handOverTimer->setInterval(200);
    connect(m_handOverTimer, &QTimer::timeout, this, &MainWindow::openNextHandedOverFile);
    m_showWait = new QTimer(this);
    m_showWait->setSingleShot(true);
    connect(m_showWait, &QTimer::timeout, this, &MainWindow::openFilesWhenShown);
    m_startupTimer = new QTimer(this);
    m_startupTimer->setSingleShot(true);
    connect(m_startupTimer, &QTimer::timeout, this, &MainWindow::finishStartupWhenFree);
    // The queued call starts the timer on the thread the timer belongs to, whichever thread the
    // handler runs on; a QTimer may not be started from another one. Stopped builds thus come back
    // through resumeIndexBuild() about 100 ms later.
    database::drilldownIndexBuilder().setRewritesClosedHandler([timer = m_indexResume] {
        QMetaObject::invokeMethod(timer, qOverload<>(&QTimer::start), Qt::QueuedConnection);
    });
}

MainWindow::~MainWindow()
{
    // Only the window registered last clears the handler, since a newer window has put its own in
    // place. It happens here in the body because the timer the handler points to is a child,
    // deleted after the body ends.
    if (g_mainWindow == this)
        database::drilldownIndexBuilder().setRewritesClosedHandler({});
    database::drilldownIndexBuilder().stop();
    if (g_mainWindow == this)
        g_mainWindow = nullptr;
}

// Builds the frame. The form has a fixed size of 740 by 460 and the layout is held to it, so the
// window cannot be resized; the flags also leave out the maximize button.
void MainWindow::Layout()
{
    m_menuBar = new MainMenuBar(this);
    setMenuBar(m_menuBar);
    for (QAction* action : m_menuBar->actions()) {
        if (QMenu* menu = action->menu()) {
            // A menu opened before the rest of the start-up shows the states after it.
            connect(menu, &QMenu::aboutToShow, this, [this] {
                finishStartup();
                EnableMenuItems();
            });
        }
    }

    setWindowTitle("Tallyrin");
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    auto* form = new QWidget(this);
    form->setObjectName("form");
    form->setFixedSize(740, 460);
    setCentralWidget(form);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

// Places the controls at fixed coordinates on the form. Siblings created later are drawn on top,
// so each Panel has to be made before the labels that lie over it: the footer before LBbodem, the
// banner before LBcurrentFile, LBfilteractief and LBcurrentSoort.
void MainWindow::CreateControls()
{
    QWidget* form = centralWidget();
    QFont bold = font();
    bold.setBold(true);

    const auto place = [](QWidget* widget, const char* name, int left, int top, int width, int height) {
        widget->setObjectName(name);
        widget->setGeometry(left, top, width, height);
    };
    const auto label = [&](const char* name, int left, int top, int width, const QString& text, bool isBold) {
        auto* l = new QLabel(text, form);
        place(l, name, left, top, width, 20);
        if (isBold)
            l->setFont(bold);
        return l;
    };
    const auto pushButton = [&](const char* name, int left, int top, int width, const QString& caption) {
        auto* b = new QPushButton(caption, form);
        place(b, name, left, top, width, 37);
        b->setAutoDefault(false);
        b->setDefault(false);
        return b;
    };
    const auto checkBox = [&](const char* name, int top, const QString& caption) {
        auto* c = new QCheckBox(caption, form);
        place(c, name, 413, top, 307, 20);
        return c;
    };
    // The caption comes from the export table. The result of the search is used unchecked, so a
    // radio button made here must have a row there with the same button name. The button joins
    // m_exportGroup, which therefore has to exist before the first call.
    const auto radio = [&](const char* name, int left, int top) {
        const auto choice = std::find_if(
            exportChoices().begin(), exportChoices().end(), [name](const ExportChoice& c) { return c.button == name; });
        auto* r = new QRadioButton(qs(choice->caption), form);
        place(r, name, left, top, 100, 20);
        m_exportGroup->addButton(r);
        return r;
    };

    m_exportGroup = new QButtonGroup(this);
    m_exportGroup->setExclusive(true);

    m_PBopen = pushButton("PBopen", 9, 113, 372, "Open auditfile");
    m_RBmultiple = checkBox("RBmultiple", 146, "Multiple auditfiles samenvoegen");
    m_RBrelatie = checkBox("RBrelatie", 174, "D/C type toevoegen aan relatie (ADF)");
    auto* footer = new Panel(form, QColor(187, 187, 187), 0);
    place(footer, "RectangleBodem", 0, 428, 740, 31);
    m_RectangleBodem = footer;
    m_LBbodem = label("LBbodem", 128, 434, 484, "Tallyrin is ontwikkeld door Velmora Software", true);
    m_LBbodem->setAlignment(Qt::AlignCenter);
    m_LBimp = label("LBimp", 413, 115, 100, "Import opties:", true);
    m_LBimp1 = label("LBimp1", 413, 253, 100, "Export opties:", true);
    m_RB1adf = radio("RB1adf", 413, 285);
    m_RBxaf2 = radio("RBxaf2", 576, 285);
    m_RBxaf31 = radio("RBxaf31", 576, 317);
    m_RBods = radio("RBods", 413, 317);
    m_PBexport = pushButton("PBexport", 9, 166, 372, "Exporteren");
    m_TimerUpdate = new QTimer(this);
    m_TimerUpdate->setObjectName("TimerUpdate");
    m_TimerUpdate->setInterval(1000);
    m_TimerUpdate->setSingleShot(false);
    auto* banner = new Panel(form, QColor(255, 254, 222), 8);
    place(banner, "RRecHuidigeADF", 9, 10, 649, 91);
    m_RRecHuidigeADF = banner;
    m_LBcurrentFile = label("LBcurrentFile", 22, 45, 619, qs(kNoAuditfileText), true);
    m_LBcurrentFile->setAlignment(Qt::AlignCenter);
    m_LBfilteractief = label("LBfilteractief", 22, 74, 619, QString(), false);
    QFont small = QFontDatabase::systemFont(QFontDatabase::SmallestReadableFont);
    small.setItalic(true);
    m_LBfilteractief->setFont(small);
    m_LBfilteractief->setAlignment(Qt::AlignCenter);
    m_LBcurrentSoort = label("LBcurrentSoort", 22, 17, 619, QString(), true);
    m_LBcurrentSoort->setAlignment(Qt::AlignCenter);
    m_PBdeleteDB = pushButton("PBdeleteDB", 9, 216, 168, "Verwijder database");
    m_PBswap = pushButton("PBswap", 208, 216, 173, "Swap database");
    m_RBspecial = checkBox("RBspecial", 203, "Speciale tekens verwijderen (XML)");
    m_BevelBfilter = new QToolButton(form);
    m_BevelBfilter->setIcon(QIcon(pictures::iconfinder_filter_1608702()));
    place(m_BevelBfilter, "BevelBfilter", 670, 25, 57, 56);
    m_BevelBfilter->setIconSize(QSize(40, 40));
    m_BevelBfilter->setCheckable(false);
    m_RBcsv = radio("RBcsv", 413, 349);
    m_RBxaf32 = radio("RBxaf32", 576, 349);
    m_RBdatabase = radio("RBdatabase", 413, 381);
    m_RBxaf40 = radio("RBxaf40", 576, 381);
    // A starting choice, so that selectedExportCode() has a checked button from the outset; Open()
    // replaces it with the stored one when that names a known button.
    m_RB1adf->setChecked(true);

    QWidget* focusOrder[] = { m_PBopen, m_RBmultiple, m_RBrelatie, m_RB1adf, m_RBxaf2, m_RBxaf31, m_RBods, m_PBexport,
        m_PBdeleteDB, m_PBswap, m_RBspecial, m_BevelBfilter, m_RBcsv, m_RBxaf32, m_RBdatabase, m_RBxaf40 };
    // Links the controls pair by pair, giving 15 links for 16 controls. Qt needs the pairs in
    // chain order, first to second and then second to third, so a new control belongs in the array
    // at its place in the tab order.
    for (std::size_t i = 1; i < std::size(focusOrder); ++i)
        setTabOrder(focusOrder[i - 1], focusOrder[i]);

    connect(m_PBopen, &QPushButton::clicked, this, &MainWindow::PBopen_Action);
    connect(m_PBexport, &QPushButton::clicked, this, &MainWindow::PBexport_Action);
    connect(m_PBdeleteDB, &QPushButton::clicked, this, &MainWindow::PBdeleteDB_Action);
    connect(m_PBswap, &QPushButton::clicked, this, &MainWindow::PBswap_Action);
    connect(m_RBspecial, &QCheckBox::toggled, this, &MainWindow::RBspecial_Action);
    connect(m_BevelBfilter, &QToolButton::clicked, this, &MainWindow::BevelBfilter_Action);
    connect(m_TimerUpdate, &QTimer::timeout, this, &MainWindow::TimerUpdate_Action);
}

void MainWindow::bindMenuCommands()
{
    connect(m_menuBar, &MainMenuBar::commandChosen, this, &MainWindow::runMenuCommand);
    // Bound before the service commands, so a service command with the same name replaces it.
    setMenuCommand("MIexit", [this](int) { close(); });
    for (const auto& [name, command] : m_services.menuCommands) {
        // The lambda holds its own copy of the function, and supplies the window that the stored
        // signature leaves out. An empty function is not bound, which leaves the item to the
        // opener its area registered.
        if (command)
            setMenuCommand(name, [this, command = command](int setIndex) { command(*this, setIndex); });
    }
}

// Binding a name again replaces its command. Binding an empty function has the effect of no
// binding, because runMenuCommand() tests the function before calling it and then turns to the
// opener.
void MainWindow::setMenuCommand(const std::string& name, std::function<void(int setIndex)> command)
{
    m_commands[name] = std::move(command);
}

namespace {

// While a menu command runs: the menus it came from are closed first, and the
// wait cursor shows until the command shows a window of its own (a dialog, the
// busy window of its worker, its result) or ends. Long work runs on a worker
// behind the busy window (core/ui/busy_window.h), whose event loop draws the
// place of the closed menus again.
class BusyWhileWorking : public QObject {
public:
    BusyWhileWorking()
    {
        // Nested submenus are separate popups, closed one at a time from the active one. The count
        // bounds the loop in case a popup stays active after close().
        for (int left = 8; left > 0; --left) {
            QWidget* popup = QApplication::activePopupWidget();
            if (!popup)
                break;
            popup->close();
        }
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Installed on the application, the filter sees the events of every widget on this thread,
        // so it notices a window wherever the command creates it.
        qApp->installEventFilter(this);
    }
    ~BusyWhileWorking() override
    {
        qApp->removeEventFilter(this);
        restore();
    }
    BusyWhileWorking(const BusyWhileWorking&) = delete;
    BusyWhileWorking& operator=(const BusyWhileWorking&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only top-level widgets count; a child control being shown leaves the wait cursor in
        // place.
        if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
            restore();
        // The event is only watched: returning false lets it go on to its receiver.
        return false;
    }

private:
    void restore()
    {
        // Override cursors form a stack in Qt, so this one may be popped only once. Without the
        // flag, a second window or the destructor would take away a cursor that other code had
        // set.
        if (m_busy) {
            m_busy = false;
            QApplication::restoreOverrideCursor();
        }
    }
    bool m_busy = true;
};

} // namespace

// The item's own command, else the opener its area registered. Nothing a
// command throws leaves here: it becomes an error-report row and a message.
void MainWindow::runMenuCommand(const QString& name, int setIndex)
{
    // Comes before busy is made: a message window shown by the start-up would otherwise use up the
    // wait cursor before the command begins.
    finishStartup();
    const std::string item = name.toStdString();
    std::string failure;
    BusyWhileWorking busy;
    ++m_commandsRunning;
    // The guard lowers the count on each way out, exceptions included, and covers the error
    // message below as well. No handed-over file is opened and no index build resumed until that
    // message has returned.
    const auto running = qScopeGuard([this] { --m_commandsRunning; });
    try {
        const auto found = m_commands.find(item);
        if (found != m_commands.end() && found->second) {
            // The command found first wins; an item with neither a command nor an opener does
            // nothing and reports nothing.
            found->second(setIndex);
        } else if (MenuOpener open = menuOpener(item)) {
            open(this);
        }
        return;
    } catch (const std::exception& error) {
        failure = exceptionText(error);
    } catch (...) {
        failure = "onbekende fout";
    }
    // Reached only after a catch, as success has returned above. A command MIexit failing with "x"
    // is recorded as "MENU : MIexit : x".
    ErrorModule::AddERRORblock({ "MENU : " + item + " : " + failure });
    showMessage("Er is een fout opgetreden bij \"" + qs(item) + "\". Fout : " + qs(failure));
}

QAction* MainWindow::menuItem(std::string_view name) const
{
    return m_menuBar->item(name);
}

QAction* MainWindow::menuItem(std::string_view name, std::int64_t setIndex) const
{
    return m_menuBar->item(name, setIndex);
}

// Without a message service the text is dropped, so callers must not count on the user having seen
// it.
void MainWindow::showMessage(const QString& text)
{
    if (m_services.showMessage)
        m_services.showMessage(*this, text);
}

// ---- Start-up ----

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // A window is shown again after being hidden or minimized on some platforms; the flag limits
    // the opening steps to the first time.
    if (!m_started)
        Open();
}

void MainWindow::paintEvent(QPaintEvent* event)
{
    QMainWindow::paintEvent(event);
    if (m_painted)
        return;
    // Set before the signal, so a repaint caused by one of its receivers does not count as another
    // first paint.
    m_painted = true;
    emit firstPainted();
    // A file waiting for the window opens once this frame is shown, then the
    // rest of the start-up follows (it waits for the import).
    if (!m_waitingForShow.empty())
        m_showWait->start(0);
    // Shortens the 500 ms fallback that Open() set to the next turn of the event loop.
    if (m_started && !m_startupFinished)
        m_startupTimer->start(0);
}

// The data folder and the settings database; false when the settings cannot
// be used. A failing step is shown; start-up goes on with the settings at their
// defaults. Without its key the settings database is not made, so it is never
// written unencrypted.
bool MainWindow::prepareSettings()
{
    Result<std::string> key = m_services.settingsKey
        ? m_services.settingsKey()
        : Result<std::string>(Error::make(ErrorKind::Invalid, "geen sleutel"));
    // The key and the folder are tried independently, so each failure gets its own message. With a
    // folder but no key this returns false, yet fappDATA is filled and the working database can
    // still be used.
    if (key)
        DECLenFUNCTIES::sALGkey = *key;
    else
        showMessage("Fout met de sleutel van de instellingen. Fout : " + qs(key.error().message));
    Result<std::filesystem::path> folder = m_services.dataFolder
        ? m_services.dataFolder()
        : Result<std::filesystem::path>(Error::make(ErrorKind::Invalid, "geen datamap"));
    if (folder) {
        DECLenFUNCTIES::fappDATA = *folder;
        // These shared paths have to be filled before settingsLocation() and workingDatabasePath()
        // are used further on in the start-up.
        DECLenFUNCTIES::DBfolderALG = DECLenFUNCTIES::fappDATA / core::kSettingsFileName;
        DeclaratiesADF::fSWAPfolder = DECLenFUNCTIES::DBfolderALG.parent_path();
        // Large sorts spill to files in the data folder.
        sqlite::setTemporaryFolder(DECLenFUNCTIES::fappDATA.string());
    } else {
        showMessage("Fout met de datamap. Fout : " + qs(folder.error().message));
    }
    if (!folder || !key)
        return false;

    auto prepared = core::prepareSettingsDatabase(core::settingsLocation());
    if (!prepared) {
        showMessage("Fout met aanmaken database. Fout : " + qs(prepared.error().message));
        return false;
    }
    if (const std::string notice = prepared->notice(); !notice.empty())
        showMessage(qs(notice));
    return true;
}

// First stage of the start-up, run once: settings, stored choices, colours and menu states. What
// can wait is left to finishStartup().
void MainWindow::Open()
{
    if (m_started)
        return;
    // Set before any step that can show a message, because a message window runs its own event
    // loop, in which the window could be shown again.
    m_started = true;
    using namespace DECLenFUNCTIES;

    QApplication::setQuitOnLastWindowClosed(true);
    sProgvers = std::string(core::kAppVersion);
    sProgname = std::string(core::kAppName);
    setWindowTitle(qs(sProgname) + " " + qs(sProgvers));

    const bool settingsReady = prepareSettings();
    if (settingsReady) {
        const Status recorded = recordProgramVersion(sProgvers, m_services.upgradeVersion);
        if (!recorded)
            showMessage("Fout bij het vastleggen van de programmaversie. Fout : " + qs(recorded.error().message));
    }

    // The start-up settings in one read of the settings database.
    std::optional<core::SettingsSnapshot> stored;
    if (settingsReady) {
        if (auto read = core::readAllSettings(core::settingsLocation()))
            stored = std::move(*read);
    }
    const StartupChoices choices = readStartupSettings([&stored](const std::string& tag) {
        // A setting that cannot be read takes its default, as one not set does;
        // a settings file that could not be prepared was reported above.
        return stored ? stored->value(tag).value_or(std::string()) : std::string();
    });
    for (const auto& [name, checked] : choices.checkMarks) {
        // setChecked() does not emit QAction::triggered, so restoring a tick does not run the
        // switch's command. Names that have no menu item are skipped.
        if (QAction* item = menuItem(name))
            item->setChecked(checked);
    }
    // An unknown or empty name yields null and keeps the choice made in CreateControls().
    if (QRadioButton* button = exportButton(choices.exportButton))
        button->setChecked(true);

    if (darkModeShown()) {
        static_cast<Panel*>(m_RRecHuidigeADF)->setFill(QColor(0, 0, 0));
        setTextColour(m_LBcurrentFile, QColor(255, 255, 255));
        static_cast<Panel*>(m_RectangleBodem)->setFill(QColor(0, 0, 0));
        setTextColour(m_LBbodem, QColor(255, 251, 0));
    }

    setAcceptDrops(true);
    DeclaratiesADF::sRGSversie = "37";
    EnableMenuItems(); // the states hold before any menu is opened

    // The rest follows the first paint; a window that is not painted soon
    // gets it all the same.
    m_startupTimer->start(m_painted ? 0 : 500);
}

void MainWindow::finishStartupWhenFree()
{
    // An import of a file named at start goes first.
    if (m_commandsRunning > 0 || !m_waitingForShow.empty()) {
        // Tries again every 100 ms until the command has ended and no file waits. Only this timed
        // route waits: a menu, button or command calls finishStartup() directly and gets the rest
        // at once.
        m_startupTimer->start(100);
        return;
    }
    finishStartup();
}

// Second stage of the start-up, called from many places and carried out once. Before Open() has
// run it does nothing. Each service is optional, and a failing one is shown without holding up the
// steps after it.
void MainWindow::finishStartup()
{
    if (!m_started || m_startupFinished)
        return;
    // Set before the work starts: the messages below can run an event loop in which a menu or
    // button calls this method again, and that call must return at once.
    m_startupFinished = true;
    m_startupTimer->stop();

    if (m_services.loadIsoLists) {
        if (const Status loaded = m_services.loadIsoLists(); !loaded)
            showMessage(qs(loaded.error().message));
    }

    const std::string site = m_services.makerSite ? m_services.makerSite() : std::string();
    m_updateCheck.start(site, DECLenFUNCTIES::sProgvers);
    // The answer is not awaited here; TimerUpdate_Action() looks for it once a second.
    m_TimerUpdate->start();

    if (const std::string problem = updateFileOpen(); !problem.empty())
        showMessage(qs(problem));

    if (m_services.syncSearchTermGroups) {
        if (const Status synced = m_services.syncSearchTermGroups(); !synced)
            showMessage(qs(synced.error().message));
    }
    if (m_services.importBuiltInMapping) {
        if (const Status imported = m_services.importBuiltInMapping(); !imported)
            showMessage(qs(imported.error().message));
    }
    EnableMenuItems();
    emit startupCompleted();

    // Files handed over to an earlier run that ended before it opened them.
    if (const std::vector<std::filesystem::path> left = takeHandedOverQueue(DECLenFUNCTIES::fappDATA); !left.empty())
        openHandedOverFiles(left);
}

void MainWindow::TimerUpdate_Action()
{
    if (!m_updateCheck.finished())
        return;
    const UpdateAnswer answer = m_updateCheck.answer();
    if (!answer.upToDate && m_services.showUpdateWindow)
        m_services.showUpdateWindow(*this, answer.notes.value_or(std::string()));
    m_TimerUpdate->stop();
}

// ---- Banner, export choice and menus ----

std::string MainWindow::updateFileOpen()
{
    if (DECLenFUNCTIES::fappDATA.empty()) { // no data folder: no working database either
        m_LBcurrentSoort->clear();
        m_LBcurrentFile->setText(qs(kNoAuditfileText));
        EnableMenuItems();
        return {};
    }
    const BannerReading reading = readBanner(workingDatabasePath());
    applyBannerToSharedState(reading);
    // A line that was not read leaves the label's present text in place.
    if (reading.familyLine)
        m_LBcurrentSoort->setText(qs(*reading.familyLine));
    if (reading.fileLine)
        m_LBcurrentFile->setText(qs(*reading.fileLine));
    if (!reading.goOn) {
        EnableMenuItems();
        return reading.problem;
    }

    // Read only after applyBannerToSharedState(), so that the family belongs to the database just
    // read and not to the one before it.
    const std::string family = DeclaratiesADF::sADFmainType.get();
    if ((equalsNoCase(family, "FIN") || equalsNoCase(family, "SAL")) && m_services.upgradeWorkingDatabase)
        m_services.upgradeWorkingDatabase();
    updateOnOff();
    return reading.problem;
}

void MainWindow::updateOnOff()
{
    const std::optional<MenuFamily> family = menuFamilyFromCode(DeclaratiesADF::sADFmainType.get());
    if (!family)
        return;
    // For a family other than FIN the selection moves to RBdatabase before the buttons of other
    // families are greyed out, so a choice made for a financial file does not stay selected.
    const bool financial = *family == MenuFamily::FIN;
    if (!financial)
        m_RBdatabase->setChecked(true);
    for (const ExportChoice& choice : exportChoices()) {
        // A choice without a family keeps its state. The family is known to be set here, so a
        // choice whose code is not recognised compares unequal and is disabled. exportButton() is
        // used unchecked: each button of a family-bound choice has to be in its list.
        if (!choice.family.empty())
            exportButton(choice.button)->setEnabled(menuFamilyFromCode(choice.family) == family);
    }
    m_BevelBfilter->setEnabled(financial);
    EnableMenuItems();
}

// Works in layers, each overriding the one before: everything on, then the family's table, then
// the items that need a working database off. An item the table allows for FIN is thus still
// disabled while the file is missing. Because it starts from everything on, it can be called at
// any time without regard to earlier states.
void MainWindow::EnableMenuItems()
{
    m_menuBar->enableAllItems();
    const std::optional<MenuFamily> family = menuFamilyFromCode(DeclaratiesADF::sADFmainType.get());
    if (!family)
        return;
    for (const FamilyMenuRow& row : familyMenuTable()) {
        if (QAction* item = menuItem(row.name))
            item->setEnabled(row.enabledFor(*family));
    }
    std::error_code error;
    // The error_code form does not throw; a path that cannot be examined counts as missing.
    if (DECLenFUNCTIES::fappDATA.empty() || !std::filesystem::exists(workingDatabasePath(), error)) {
        for (std::string_view name : itemsNeedingWorkingDatabase()) {
            if (QAction* item = menuItem(name))
                item->setEnabled(false);
        }
    }
}

// Finds a button by its object name. A radio button added in CreateControls() has to be added to
// this list too, or it can be neither restored nor enabled by family.
QRadioButton* MainWindow::exportButton(std::string_view name) const
{
    for (QRadioButton* button :
        { m_RB1adf, m_RBxaf2, m_RBxaf31, m_RBxaf32, m_RBxaf40, m_RBods, m_RBcsv, m_RBdatabase }) {
        if (button->objectName() == qs(name))
            return button;
    }
    return nullptr;
}

std::string MainWindow::selectedExportCode() const
{
    const QAbstractButton* checked = m_exportGroup->checkedButton();
    return checked ? std::string(exportCodeForButton(checked->objectName().toStdString())) : std::string();
}

// ---- Buttons ----

void MainWindow::clearFilter()
{
    DeclaratiesADF::clearEntityYearFilter();
    m_LBfilteractief->clear();
}

// Runs an action that may replace the working database, and judges by the file's stamp, not by
// what the action reports, whether it did. If the user cancels, the stamps are equal: the filter
// stays, and the stopped index build returns by timer. If the file changed, the filter belonged to
// the old data and is cleared. The banner is refreshed in both cases.
void MainWindow::changeWorkingDatabase(const std::function<void()>& action)
{
    const FileStamp before = fileStamp(workingDatabasePath());
    database::drilldownIndexBuilder().stop();
    {
        // The inner block ends the count before the steps below, so only the action itself counts
        // as a running command.
        ++m_commandsRunning;
        const auto running = qScopeGuard([this] { --m_commandsRunning; });
        if (action)
            action();
    }
    if (fileStamp(workingDatabasePath()) != before) {
        clearFilter();
        // The first ledger card and journal list need not build their index;
        // a build the import began when its database was in place goes on.
        std::error_code error;
        if (std::filesystem::is_regular_file(workingDatabasePath(), error))
            database::drilldownIndexBuilder().resume(workingDatabasePath());
    } else {
        // The build stopped above may have been under way.
        m_indexResume->start();
    }
    updateFileOpen();
}

// Picks up a stopped index build once nothing else is going on. While a command runs or a modal
// window is open, the single-shot timer is started again, which checks about every 100 ms. Without
// a working database it ends there, and no further check is set.
void MainWindow::resumeIndexBuild()
{
    requireGuiThread("MainWindow::resumeIndexBuild");
    if (m_commandsRunning > 0 || QApplication::activeModalWidget()) {
        m_indexResume->start();
        return;
    }
    std::error_code error;
    if (!DECLenFUNCTIES::fappDATA.empty() && std::filesystem::is_regular_file(workingDatabasePath(), error))
        database::drilldownIndexBuilder().resume(workingDatabasePath());
}

void MainWindow::PBopen_Action()
{
    finishStartup();
    changeWorkingDatabase([this] {
        // The path is empty because the user named no file; openFile() passes one through the same
        // service.
        if (m_services.openAuditfile)
            m_services.openAuditfile(*this, {});
    });
}

void MainWindow::PBexport_Action()
{
    finishStartup();
    // Counted as a running command, so a handed-over file cannot replace the working database
    // halfway through an export.
    ++m_commandsRunning;
    const auto running = qScopeGuard([this] { --m_commandsRunning; });
    if (m_services.saveAuditfile)
        m_services.saveAuditfile(*this);
}

void MainWindow::PBdeleteDB_Action()
{
    finishStartup();
    const std::filesystem::path database = workingDatabasePath();
    std::error_code error;
    if (DECLenFUNCTIES::fappDATA.empty() || !std::filesystem::exists(database, error))
        return;
    // Without a confirm service the answer counts as no, and nothing is deleted.
    if (!m_services.confirm || !m_services.confirm(*this, "Weet u zeker dat u de database wilt verwijderen ?"))
        return;
    // The build works on this same file, so it has to end before the file is removed.
    database::drilldownIndexBuilder().stop();

    Status deleted = Status::success();
    if (m_services.deleteWorkingDatabase) {
        deleted = m_services.deleteWorkingDatabase(database);
    } else {
        // remove() does not treat a file that has meanwhile gone as an error, so only a real
        // failure sets the message.
        std::filesystem::remove(database, error);
        if (error)
            deleted = Error::make(ErrorKind::Io, "De database kon niet verwijderd worden. (" + error.message() + ")");
    }
    // After a failure the database is still there, so its filter stays valid and is kept.
    if (deleted)
        clearFilter();
    else
        showMessage(qs(deleted.error().message));
    updateFileOpen();
}

void MainWindow::PBswap_Action()
{
    finishStartup();
    std::string code;
    // Capturing code by reference is sound because changeWorkingDatabase() calls the action before
    // it returns.
    changeWorkingDatabase([this, &code] {
        if (m_services.swapDatabases)
            code = m_services.swapDatabases(*this);
    });

    // Done after the change because its last step reads the banner again, so sADFmainType is
    // looked up for the database now in place. An empty code, as when no swap service is set,
    // records nothing.
    if (!code.empty() && !DECLenFUNCTIES::DBfolderALG.empty()) {
        if (auto recorded = recordSwapFamily(code, DeclaratiesADF::sADFmainType.get()); !recorded)
            showMessage(qs(recorded.error().message));
    }
}

void MainWindow::BevelBfilter_Action()
{
    finishStartup();
    if (m_services.chooseEntityYearFilter)
        m_services.chooseEntityYearFilter(*this);
    // Set from the shared filter whatever the chooser did, so the line matches the filter in force
    // after a cancel too.
    m_LBfilteractief->setText(qs(filterLineText(DeclaratiesADF::entityYearFilter())));
}

void MainWindow::RBspecial_Action()
{
    DeclaratiesADF::bDeleteSpecial = m_RBspecial->isChecked();
}

// ---- Drops and handed-over files ----

void MainWindow::openFileWhenShown(const std::filesystem::path& file, int triesLeft)
{
    m_waitingForShow.push_back({ file, triesLeft });
    openFilesWhenShown();
}

void MainWindow::openFilesWhenShown()
{
    const QWindow* handle = windowHandle();
    // isVisible() is already true before the system has put the window on screen, so exposure is
    // asked as well. The handle is null until the native window exists.
    const bool shown = isVisible() && handle && handle->isExposed();
    std::vector<std::filesystem::path> due;
    std::vector<WaitingFile> waiting;
    for (WaitingFile& entry : m_waitingForShow) {
        if (shown || entry.triesLeft <= 0) {
            due.push_back(entry.file);
        } else {
            --entry.triesLeft;
            waiting.push_back(std::move(entry));
        }
    }
    // The waiting list and the timer are settled before any file is opened: an import can run an
    // event loop in which this method is called again, and that call must not find the due files
    // still listed.
    m_waitingForShow = std::move(waiting);
    if (!m_waitingForShow.empty() && !m_showWait->isActive())
        m_showWait->start(20);
    for (const std::filesystem::path& file : due)
        openFile(file);
}

// Adds to the queue and saves it in the data folder, from which finishStartup() takes what an
// earlier run left. The files are opened from the timer and not here, so the caller gets control
// back first.
void MainWindow::openHandedOverFiles(const std::vector<std::filesystem::path>& files)
{
    m_handedOver.insert(m_handedOver.end(), files.begin(), files.end());
    (void)keepHandedOverQueue(DECLenFUNCTIES::fappDATA, m_handedOver);
    if (!m_handedOver.empty() && !m_handOverTimer->isActive())
        m_handOverTimer->start(0);
}

void MainWindow::openNextHandedOverFile()
{
    if (m_handedOver.empty())
        return;
    // A hand-over arrives through the event loop of whatever runs: an import
    // behind its modal status window would be replaced by this one's.
    if (m_commandsRunning > 0 || QApplication::activeModalWidget()) {
        m_handOverTimer->start(200);
        return;
    }
    const std::filesystem::path file = m_handedOver.front();
    // Taken off and saved again before the import starts, so a run that ends during this import
    // does not offer the same file to the next run.
    m_handedOver.pop_front();
    (void)keepHandedOverQueue(DECLenFUNCTIES::fappDATA, m_handedOver);
    openFile(file);
    // One file per timer turn: the next passes the busy check above again instead of following
    // directly.
    if (!m_handedOver.empty())
        m_handOverTimer->start(0);
}

void MainWindow::openFile(const std::filesystem::path& file)
{
    std::error_code error;
    // An empty path, a folder or a vanished file is dropped silently, before
    // changeWorkingDatabase() would stop the index build for nothing.
    if (file.empty() || !std::filesystem::is_regular_file(file, error))
        return;
    changeWorkingDatabase([this, &file] {
        if (m_services.openAuditfile)
            m_services.openAuditfile(*this, file);
    });
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Uses the same test as dropEvent(), so the cursor promises a drop only for a file that will
    // be taken.
    if (firstDroppedDocument(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    // Tested again, since the drop brings its own data and the file may have to be refused after
    // all.
    const std::optional<std::filesystem::path> file = firstDroppedDocument(event->mimeData());
    if (!file) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The import is modal: run it after the drop has been delivered.
    QTimer::singleShot(0, this, [this, path = *file] { openFile(path); });
}

} // namespace tallyrin::app
