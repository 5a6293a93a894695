/*
 * Shows a result table in a modal window, sums selected amounts, opens details on a double-click
 * and exports the table to a spreadsheet file. The constructor builds the controls first, then
 * takes the input, and then gives the list its model. Settings, dialogs, exports and further
 * windows are reached through the functions in ResultWindowServices, and the window tests these
 * before a call, so a caller can leave them empty. Rows and columns count from 0, except that the
 * table's headings are asked for from 1. A double-click is packed into a DrillCell and passed to
 * doubleClick with a set of targets that open over this window.
 */
#include "views/ui/result_window.h"
#include "core/ui/qt_helpers.h"
#include "jobs/ui/shared_job_inputs.h"

#include "core/code_lookups.h"
#include "core/dataset.h"
#include "core/settings_store.h"
#include "core/shared_state.h"
#include "core/ui/text_fit.h"
#include "core/ui/text_input_window.h"
#include "core/ui/vat_check_window.h"
#include "core/ui/web_address.h"
#include "jobs/ui/runner_window.h"
#include "platform/folders.h"
#include "views/reference_decoder.h"
#include "views/ui/result_table_model.h"
#include "views/ui/result_targets.h"
#include "views/ui/smart_filter_dialogs.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QFileDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include "core/registry_in_use.h"
#include "core/string_helpers.h"
#include "core/ui/popup_menu.h"

#include <algorithm>
#include <limits>

namespace tallyrin::views {

ResultTargets& resultTargets()
{
    return InUse<ResultTargets>::current();
}

namespace {

// Upper limit in pixels for both sides, used as the window's maximum size and when a remembered
// size is applied.
constexpr int kMaxSide = 32000;
// Each resize event restarts this wait, so a drag writes its size once, 400 ms after the last
// change, and not at each step.
constexpr int kResizeSettleMs = 400;
constexpr int kLinesCheckMs = 1000;

// Marks the drill-down columns: a pale background in the light appearance,
// yellow text in the dark one (asked of the palette at every paint).
class DrillDownDelegate : public QStyledItemDelegate {
public:
    // The window is held by reference and must outlive the delegate. That holds because the
    // delegate is a child of the list and the list a child of the window.
    DrillDownDelegate(const ADFWindowDetails& window, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_window(window)
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base class fills the option from the model's roles, so it has to run first: the
        // colours below are then laid over the result and are not overwritten by it.
        QStyledItemDelegate::initStyleOption(option, index);
        if (!m_window.isDrillDownColumn(index.column()))
            return;
        if (paletteIsDark(option->palette)) {
            option->palette.setColor(QPalette::Text, QColor(0xFF, 0xFF, 0x00));
        } else {
            option->backgroundBrush = QColor(0xF0, 0xFB, 0xFE);
        }
    }

private:
    const ADFWindowDetails& m_window;
};

// Rounded panel behind the labels.
QFrame* panel(QWidget* parent, const char* name, const QColor& fill)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    // The style rule is tied to the object name, so the name must be set and must differ between
    // panels. applyDarkAppearance addresses the same frames by that name when it replaces this
    // style.
    frame->setStyleSheet(
        QStringLiteral("QFrame#%1 { background-color: %2; border: 1px solid black; border-radius: 8px; }")
            .arg(QLatin1String(name), fill.name()));
    return frame;
}

// Labels are siblings of the panels and lie over them, hence the translucent background that lets
// the panel's colour through.
QLabel* label(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setAttribute(Qt::WA_TranslucentBackground);
    return l;
}

// Turns a selection into sorted row ranges that neither overlap nor touch, so that no row is
// summed twice. The ranges (5,7), (0,2), (3,3), (6,9) sort to (0,2), (3,3), (5,7), (6,9). Row 3
// follows directly on 2 and joins the first range, 5 leaves a gap after 3 and starts a new one,
// and 6 falls within that one: the result is (0,3), (5,9).
std::vector<std::pair<std::int64_t, std::int64_t>> mergedRows(const QItemSelection& selection)
{
    std::vector<std::pair<std::int64_t, std::int64_t>> rows;
    for (const QItemSelectionRange& range : selection)
        rows.emplace_back(range.top(), range.bottom());
    std::sort(rows.begin(), rows.end());
    std::vector<std::pair<std::int64_t, std::int64_t>> merged;
    for (const auto& r : rows) {
        if (!merged.empty() && r.first <= merged.back().second + 1)
            merged.back().second = std::max(merged.back().second, r.second);
        else
            merged.push_back(r);
    }
    return merged;
}

// Needs the ranges as mergedRows returns them. The search finds the first range that starts after
// the row, so the range before it is the one candidate. The maximum as second value makes a range
// starting at the row itself count as before it. With (0,3), (5,9), row 5 lands on (5,9) and is
// inside; row 4 lands on (0,3), which ends too early. Without ranges the answer is false.
bool inRows(const std::vector<std::pair<std::int64_t, std::int64_t>>& rows, std::int64_t row)
{
    auto it = std::upper_bound(rows.begin(), rows.end(), std::make_pair(row, std::numeric_limits<std::int64_t>::max()));
    return it != rows.begin() && std::prev(it)->second >= row;
}

} // namespace

// Filter note and family are read from the shared state at the moment of this call, so the window
// keeps the values that held when its input was made. Fields not set here, such as value, source
// and extraInfo, keep their defaults until the caller fills them.
ResultWindowInput resultWindowInput(std::shared_ptr<const Dataset> table, std::string name, std::string instruct)
{
    ResultWindowInput input;
    input.table = std::move(table);
    input.windowName = std::move(name);
    input.instruct = std::move(instruct);
    input.filterNote = filterNote(DeclaratiesADF::entityYearFilter());
    input.family = DeclaratiesADF::sADFmainType.get();
    return input;
}

// One flag picks the file type, extension, title and suggested name together, so they can't
// disagree: with ods true the name is ExportDetails.ods and the extension ods. An empty folder
// setting, as on a first export, falls back to the documents folder.
ExportDialogSetup exportDialogSetup(
    bool ods, const std::string& saveFolderSetting, const std::filesystem::path& documents)
{
    ExportDialogSetup setup;
    setup.ods = ods;
    setup.typeName = ods ? QStringLiteral("ODS/Excel") : QStringLiteral("XLSX/Excel");
    setup.extension = ods ? QStringLiteral("ods") : QStringLiteral("xlsx");
    setup.title = ods ? QStringLiteral("Opslaan als ODS/Excel") : QStringLiteral("Opslaan als XLSX/Excel");
    setup.suggestedName = ods ? QStringLiteral("ExportDetails.ods") : QStringLiteral("ExportDetails.xlsx");
    setup.startFolder = saveFolderSetting.empty() ? documents : std::filesystem::path(saveFolderSetting);
    return setup;
}

// None of these functions captures anything; the dialogs get their parent at each call. The set is
// therefore not bound to one window and can be copied from one to the next.
ResultWindowServices defaultResultWindowServices()
{
    ResultWindowServices services;
    services.readSetting = [](const std::string& tag) {
        // A failed read and an absent setting both come back as an empty string, which the window
        // treats as "nothing remembered".
        auto value = DECLenFUNCTIES::sGetALGEMEEN(tag);
        return value.ok() && value.value() ? *value.value() : std::string();
    };
    services.writeSetting
        = [](const std::string& tag, const std::string& value) { DECLenFUNCTIES::SetALGEMEEN(tag, value); };
    services.makeDecoder = []() -> std::unique_ptr<CodeDecoder> {
        return std::make_unique<ReferenceDecoder>(folders::resourcesFolder(), DeclaratiesADF::sRGSversie);
    };
    services.askExportTooWide = [](QWidget* parent) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Details"),
            QStringLiteral("De export bevat teveel kolommen (>255). Tonen op het scherm is niet mogelijk. Wel kunt u "
                           "exporteren naar Excel!"),
            QMessageBox::Cancel, parent);
        QAbstractButton* save = box.addButton(QStringLiteral("Opslaan"), QMessageBox::AcceptRole);
        box.exec();
        // Only the save button answers true. Cancel, Escape and closing the box all count as no.
        return box.clickedButton() == save;
    };
    services.chooseExportFile
        = [](QWidget* parent, const ExportDialogSetup& setup) -> std::optional<std::filesystem::path> {
        const QString start = QString::fromStdString((setup.startFolder / setup.suggestedName.toStdString()).string());
        const QString chosen = QFileDialog::getSaveFileName(parent, setup.title, start,
            setup.typeName + QStringLiteral(" (*.") + setup.extension + QStringLiteral(")"));
        if (chosen.isEmpty())
            return std::nullopt;
        return std::filesystem::path(chosen.toStdString());
    };
    services.exportTable
        = [](QWidget* parent, std::shared_ptr<const Dataset> table, const std::filesystem::path& file, bool ods) {
              // JobCode::SpreadsheetExport writes the table to the file.
              auto request = jobs::jobRequestFromSharedState<JobCode::SpreadsheetExport>();
              // The request holds its own shared pointer to the table, so the table stays alive
              // for the job whatever the window does with its pointer.
              auto& inputs = request.own();
              inputs.table = std::move(table);
              inputs.targetFile = file;
              inputs.openDocument = ods;
              (void)jobs::runJobWindow(parent, std::move(request));
          };
    services.odsFormat = [] { return DeclaratiesADF::bODS.load(); };
    services.documentsFolder = [] { return folders::documentsFolder(); };
    // Stores the address of the table in use, not a copy, so launchers filled in after this call
    // are still found through these services.
    services.targets = &resultTargets();
    services.askText = [](QWidget* parent, const std::string& prompt) {
        ADFtextInputWindow dialog(QString::fromStdString(prompt), {}, false, parent);
        dialog.exec();
        return dialog.answer();
    };
    services.askTopBottom = [](QWidget* parent) {
        WindowTOPBOTTOMkeuze dialog(parent);
        dialog.exec();
        return dialog.answer();
    };
    services.askRange = [](QWidget* parent) {
        WindowFiLTERBEREIKkeuze dialog(parent);
        dialog.exec();
        return dialog.answer();
    };
    services.askYesNo = [](QWidget* parent, const QString& message, const QString& explanation) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Details"), message, QMessageBox::NoButton, parent);
        box.setInformativeText(explanation);
        QAbstractButton* yes = box.addButton(QStringLiteral("Ja"), QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("Nee"), QMessageBox::RejectRole);
        box.exec();
        // Closing the box without choosing a button is treated as "Nee".
        return box.clickedButton() == yes;
    };
    services.showMessage = [](QWidget* parent, const QString& message) {
        showSelectableMessage(parent, QStringLiteral("Details"), message);
    };
    services.setClipboard = [](const QString& text) { QGuiApplication::clipboard()->setText(text); };
    services.openWebPage = [](const QUrl& address) { return openWebAddress(address); };
    // A failed read, a missing setting and an empty one all lead to the built-in address of the
    // chosen register. The stored text is returned as it stands; companyRegisterUrl decides
    // whether it can be used.
    services.registerHost = [](CompanyRegister which) {
        const bool dutch = which == CompanyRegister::Dutch;
        auto value = DECLenFUNCTIES::sGetALGEMEEN(dutch ? kDutchRegisterSetting : kBelgianRegisterSetting);
        const std::string stored = value.ok() && value.value() ? *value.value() : std::string();
        return stored.empty() ? std::string(dutch ? kDefaultDutchRegister : kDefaultBelgianRegister) : stored;
    };
    services.checkVat = [](QWidget* parent, const std::string& number) {
        WindowCheckVAT window(number, parent);
        window.exec();
    };
    services.runJob
        = [](QWidget* parent, jobs::JobRequest request) { return jobs::runJobWindow(parent, std::move(request)); };
    services.openResultWindow
        = [](QWidget* parent, ResultWindowInput input) { openResultWindow(parent, std::move(input)); };
    return services;
}

// The order matters. connectControls needs the widgets and timers, takeInput creates the model
// that describeView and showModel read, and placeControls needs to know from showExtraInfo whether
// the info panel takes space. Qt holds resize events back until a window is shown, so the resize
// calls made here don't reach placeControls, and the last line places the controls itself.
ADFWindowDetails::ADFWindowDetails(ResultWindowInput input, ResultWindowServices services, QWidget* parent)
    : QDialog(parent)
    , m_services(std::move(services))
{
    setUpFrame();
    // Controls, in the order of the design.
    buildList();
    buildButtons();
    buildPanels();
    buildTimers();
    connectControls();

    // Opening.
    showExtraInfo(input.extraInfo);
    placeOnScreen();
    if (darkAppearance())
        applyDarkAppearance();
    takeInput(input);
    describeView();
    showModel();
    placeControls();
}

void ADFWindowDetails::setUpFrame()
{
    setWindowTitle(QStringLiteral("Details"));
    setMinimumSize(kWidth, kHeight);
    setMaximumSize(kMaxSide, kMaxSide);
    resize(kWidth, kHeight);
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
}

void ADFWindowDetails::buildList()
{
    m_list = new QTableView(this);
    m_list->setObjectName(QStringLiteral("LBdetails"));
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // No cell opens an editor. A click on a check box can still reach the model's setData, because
    // the view offers the event to the delegate before it looks at the edit triggers.
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setWordWrap(false);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_list->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // setItemDelegate takes no ownership; the list as parent is what deletes the delegate.
    m_list->setItemDelegate(new DrillDownDelegate(*this, m_list));
}

void ADFWindowDetails::buildButtons()
{
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("PBok"));
    // Push buttons in a dialog are auto-default, which would let Enter press one of them while the
    // user works in the list. Both buttons switch this off.
    m_ok->setAutoDefault(false);
    m_save = new QPushButton(QStringLiteral("Opslaan Excel/ODS"), this);
    m_save->setObjectName(QStringLiteral("PBopslaanODS"));
    m_save->setAutoDefault(false);
}

void ADFWindowDetails::buildPanels()
{
    m_showPanel = panel(this, "RoundRectangleShow", QColor(247, 253, 213));
    m_showed = label(this, "LBshowed", QStringLiteral("Getoonde records:"));
    m_showed->setAlignment(Qt::AlignCenter);
    QFont bold = m_showed->font();
    bold.setBold(true);
    m_showed->setFont(bold);
    m_nrShows = label(this, "LBnrShows", QStringLiteral(" 0 / 0"));
    m_nrShows->setAlignment(Qt::AlignCenter);
    QFont count = bold;
    count.setPointSize(15);
    m_nrShows->setFont(count);
    m_extraPanel = panel(this, "RoundRecEXTRA", Qt::white);
    m_extra = label(this, "LBextra", QStringLiteral("info"));
    m_extra->setWordWrap(true);
    m_extra->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Siblings are stacked in order of creation, and the info panel is made after the first two
    // labels. Raising the labels keeps them above both panels, even if the order of creation
    // changes.
    m_showed->raise();
    m_nrShows->raise();
    m_extra->raise();
}

// No timer starts here. m_timerMelding gets its interval and start in takeInput for a table that
// is too wide, m_linesCheck runs there for a table that holds lines, and m_resizeDone is started
// by resizeEvent. The first two fire once per start; m_linesCheck repeats until it is stopped.
void ADFWindowDetails::buildTimers()
{
    m_timerMelding = new QTimer(this);
    m_timerMelding->setObjectName(QStringLiteral("TimerMelding"));
    m_timerMelding->setSingleShot(true);
    m_resizeDone = new QTimer(this);
    m_resizeDone->setSingleShot(true);
    m_resizeDone->setInterval(kResizeSettleMs);
    m_linesCheck = new QTimer(this);
    m_linesCheck->setObjectName(QStringLiteral("TimerLines"));
    m_linesCheck->setInterval(kLinesCheckMs);
}

void ADFWindowDetails::connectControls()
{
    connect(m_ok, &QPushButton::clicked, this, [this] { close(); });
    connect(m_save, &QPushButton::clicked, this, [this] { ExportToExcel(); });
    connect(m_timerMelding, &QTimer::timeout, this, [this] { TimerMelding_Action(); });
    connect(m_resizeDone, &QTimer::timeout, this, [this] { storeSize(); });
    connect(m_linesCheck, &QTimer::timeout, this, [this] { checkLines(); });
    // A press on a cell is recorded before the list changes its selection,
    // so the selection sum reads the pressed column.
    m_list->viewport()->installEventFilter(this);
    connect(m_list, &QAbstractItemView::doubleClicked, this,
        [this](const QModelIndex& index) { LBdetails_DoubleClick(index.row(), index.column()); });
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
        const QPoint inViewport = m_list->viewport()->mapFrom(m_list, point);
        std::unique_ptr<QMenu> menu = LBdetails_ConstructContextualMenu(inViewport);
        if (!menu || menu->isEmpty())
            return;
        // release takes the menu out of the unique_ptr, so it is no longer deleted when this
        // handler returns. The choice comes back later as the text of the chosen item, which makes
        // that text the key the action is looked up by.
        popUpMenu(menu.release(), m_list->mapToGlobal(point),
            [this](const QString& chosen) { LBdetails_ContextualMenuAction(chosen.toStdString()); });
    });
}

void ADFWindowDetails::showExtraInfo(const std::string& extraInfo)
{
    // placeControls reads this flag to decide how much room stays free under the list, so it must
    // be set before the first placement.
    m_hasExtra = !extraInfo.empty();
    if (m_hasExtra) {
        m_extra->setText(qs(extraInfo));
    } else {
        m_extraPanel->hide();
        m_extra->hide();
    }
}

void ADFWindowDetails::placeOnScreen()
{
    const int width = rememberedSide(m_services.readSetting ? m_services.readSetting("WDETwidth") : std::string());
    const int height = rememberedSide(m_services.readSetting ? m_services.readSetting("WDETheight") : std::string());
    // The remembered size counts only when both sides are positive; with one missing, the size
    // from setUpFrame stays. Each side is then kept within limits: a height of 40000 becomes
    // 32000, and a width below kWidth becomes kWidth.
    if (width > 0 && height > 0)
        resize(std::clamp(width, kWidth, kMaxSide), std::clamp(height, kHeight, kMaxSide));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // Centring uses the size just set, so it has to follow the resize. On a screen of 1920 by
        // 1080, a window of 1000 by 700 gets offsets of 460 and 190.
        move(area.left() + (area.width() - this->width()) / 2, area.top() + (area.height() - this->height()) / 2);
    }
}

void ADFWindowDetails::applyDarkAppearance()
{
    // setStyleSheet replaces the whole style given in panel(), so border and radius are repeated
    // here; leaving them out would drop them in the dark appearance.
    for (QFrame* frame : { m_showPanel, m_extraPanel })
        frame->setStyleSheet(QStringLiteral("QFrame#%1 { background-color: black; border: 1px solid black; "
                                            "border-radius: 8px; }")
                                 .arg(frame->objectName()));
    for (QLabel* l : { m_showed, m_nrShows, m_extra })
        l->setStyleSheet(QStringLiteral("color: white;"));
}

// Instruction "1" takes the table, "2" takes it with the source table behind it, and other values
// leave the list empty. After this method m_table is never null, which is why the rest of the
// window uses it without a test.
void ADFWindowDetails::takeInput(const ResultWindowInput& input)
{
    m_shareStore = input.value;
    m_family = input.family;
    const bool takesTable = input.instruct == "1" || input.instruct == "2";
    if (takesTable) {
        // The filter note goes into the visible title alone. m_title stays without it, because
        // openReturned reuses it for a next window, where resultWindowInput adds the note again.
        setWindowTitle(qs("Details - " + input.windowName + input.filterNote));
        m_title = input.windowName;
        m_table = input.table;
    }
    if (!m_table) // no table: an empty list
        m_table = std::make_shared<const Dataset>();
    m_tooWide = m_table->colcount() > kMaxShownColumns;
    if (m_table->holdsLines())
        m_linesCheck->start();
    // A table that is too wide gets a model without columns, so nothing is laid out for it, while
    // m_table still holds all its data for the export.
    m_model = new ResultTableModel(m_table, !m_tooWide, kBatchRows, this);
    if (m_tooWide) {
        // The timer fires only once the event loop runs, so the question whether to export comes
        // after the constructor has finished and not from within it.
        m_timerMelding->setInterval(1500);
        m_timerMelding->start();
    } else if (m_table->bRowtag) {
        m_rowTags = true;
    }
    if (input.instruct == "2") {
        m_hasSource = true;
        m_source = input.source;
    }
}

void ADFWindowDetails::describeView()
{
    m_view.family = m_family;
    m_view.title = m_title;
    // The table counts its columns from 1 and the list from 0: list column 0 takes GetHead(1). The
    // headings are appended, so this runs once per window. For a table that is too wide the model
    // reports no columns, and both the headings and the drill-down marks are made from an empty
    // view.
    for (int c = 0; c < m_model->columnCount(); ++c)
        m_view.headings.push_back(m_table->GetHead(c + 1));
    m_drillDown = drillDownColumns(m_view);
}

void ADFWindowDetails::showModel()
{
    // The model goes in first: setModel gives the list a new selection model, and connectModel has
    // to connect to that one. Column widths also need the model's columns to exist.
    m_list->setModel(m_model);
    fitColumns();
    connectModel();
    if (m_model->shownRows() > 0)
        showTotalRow();
}

void ADFWindowDetails::fitColumns()
{
    std::vector<int> amountColumns;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const ColumnLook look = columnLook(m_model->columnTypes()[static_cast<std::size_t>(c)]);
        m_list->setColumnWidth(c, look.width);
        if (look.rightAligned)
            amountColumns.push_back(c);
    }
    // Amount columns widen to their widest value as rows arrive; only the
    // longest texts of a batch are formatted and measured.
    const auto textLength = [model = m_model](int row, int column) { return model->textLength(row, column); };
    connect(m_model, &QAbstractItemModel::rowsInserted, this,
        [this, amountColumns, textLength](const QModelIndex&, int first, int last) {
            fitColumnsToRows(*m_list, amountColumns, first, last, textLength);
        });
    // The first batch was already in the model before the signal was connected, so its rows are
    // measured here; later batches come through rowsInserted. An empty list passes the range 0 to
    // -1.
    fitColumnsToRows(*m_list, amountColumns, 0, m_model->rowCount() - 1, textLength);
    // One height serves all rows: the font's height plus 6 pixels, so a font of 16 pixels gives
    // rows of 22.
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 6);
}

void ADFWindowDetails::connectModel()
{
    connect(m_model, &ResultTableModel::rowsShownChanged, this, [this] { showTotalRow(); });
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { LBdetails_Change(); });
    // Lets a further batch in only when the top of the last held row lies above the lower edge of
    // the viewport. With a viewport 400 pixels high, a last row at 380 opens the gate and one at
    // 2000 keeps it shut. A hidden list, an empty one or one without height answers false, so rows
    // aren't loaded before anything can be seen.
    m_model->setFetchGate([this] {
        const int last = m_model->rowCount() - 1;
        if (!m_list->isVisible() || last < 0 || m_list->viewport()->height() <= 0)
            return false;
        return m_list->rowViewportPosition(last) < m_list->viewport()->height();
    });
    m_model->setToolTipSource([this](int row, int column) { return toolTipOf(row, column); });
}

ADFWindowDetails::~ADFWindowDetails() = default;

std::vector<std::pair<std::int64_t, std::int64_t>> ADFWindowDetails::selectedRowRanges() const
{
    return mergedRows(m_list->selectionModel()->selection());
}

const std::vector<std::int64_t>& ADFWindowDetails::iHead() const
{
    return m_model->columnTypes();
}

// The delegate asks this for the cells it paints. A column outside the marks, or a call before
// describeView has filled them, gives false and not a read past the end.
bool ADFWindowDetails::isDrillDownColumn(int column) const
{
    return column >= 0 && column < static_cast<int>(m_drillDown.size())
        && m_drillDown[static_cast<std::size_t>(column)];
}

bool ADFWindowDetails::darkAppearance() const
{
    return paletteIsDark(palette());
}

int ADFWindowDetails::rowAt(const QPoint& point) const
{
    return m_list->rowAt(point.y());
}

int ADFWindowDetails::columnAt(const QPoint& point) const
{
    return m_list->columnAt(point.x());
}

// Positions are measured from the window's edges, so this runs again at each resize. At a height
// of 600 with extra info, the list ends at 425, the info panel covers 437 to 513 and the count
// panel starts at 525. Without extra info the list reaches 506. When changing one offset, check
// the neighbours: the parts are kept apart by these numbers alone.
void ADFWindowDetails::placeControls()
{
    const int w = width();
    const int h = height();
    const int listBottomGap = m_hasExtra ? 175 : 94;
    m_list->setGeometry(0, 0, w, std::max(0, h - listBottomGap));
    m_ok->setGeometry(37, h - 63, 164, 32);
    m_save->setGeometry(w - 208, h - 63, 168, 32);
    m_showPanel->setGeometry(231, h - 75, w - 471, 63);
    m_showed->setGeometry(294, h - 75, w - 602, 20);
    m_nrShows->setGeometry(251, h - 43, w - 511, 20);
    m_extraPanel->setGeometry(8, h - 163, w - 15, 76);
    m_extra->setGeometry(21, h - 156, w - 39, 69);
}

void ADFWindowDetails::showTotalRow()
{
    // Rows held, then rows in the table: with 500 of 12000 rows loaded it reads "500 / 12000". It
    // is renewed on rowsShownChanged.
    m_nrShows->setText(
        QString::number(m_model->shownRows()) + QStringLiteral(" / ") + QString::number(m_model->totalRows()));
}

void ADFWindowDetails::LBdetails_CellClick(int row, int column)
{
    m_rowClick = row;
    m_colClick = column;
}

bool ADFWindowDetails::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && watched == m_list->viewport()) {
        // The event's position and indexAt both use the viewport's coordinates, so no mapping is
        // needed. A press beside the cells leaves the last recorded cell as it was, and any mouse
        // button counts. The event is passed on, so the list still makes its selection.
        const QModelIndex index = m_list->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        if (index.isValid())
            LBdetails_CellClick(index.row(), index.column());
    }
    return QDialog::eventFilter(watched, event);
}

// Runs after eventFilter has recorded the press, so m_colClick is the column under the pointer. A
// selection made by keyboard uses the column last pressed.
void ADFWindowDetails::LBdetails_Change()
{

    const auto& types = m_model->columnTypes();
    if (m_colClick < 0 || m_colClick >= static_cast<std::int64_t>(types.size()))
        return;
    if (!isSummedType(types[static_cast<std::size_t>(m_colClick)]))
        return;
    m_sumColumn = static_cast<int>(m_colClick);
    // Column, rows and text of a sum are kept together, because toolTipOf shows the text only on
    // cells of this column within these rows. The sum is taken from the table's stored values, not
    // from the formatted cells.
    m_sumRows = selectedRowRanges();
    const double total = sumStoredRows(*m_table, m_colClick, m_sumRows);
    m_sumText = QStringLiteral("Som : ") + m_model->amountText(total);
}

QString ADFWindowDetails::toolTipOf(int row, int column)
{
    // The selection sum comes before decoding, so a summed cell shows its total in any family.
    if (column == m_sumColumn && inRows(m_sumRows, row))
        return m_sumText;
    if (!equalsNoCase(m_family, "FIN") && !equalsNoCase(m_family, "SAL"))
        return {};
    // The decoder is made at the first tooltip that needs it and then kept, so a window whose
    // tooltips are never asked for doesn't build one.
    if (!m_decoder && m_services.makeDecoder)
        m_decoder = m_services.makeDecoder();
    if (!m_decoder)
        return {};
    const std::string cell = m_model->cellText(row, column).toStdString();
    const std::string element = m_model->cellText(row, 6).toStdString();
    return qs(decodeTooltip(m_view, *m_decoder, column, cell, element));
}

// The timer is stopped before the message appears. A message box runs its own event loop, in which
// a running timer would fire again and put a second message over the first.
void ADFWindowDetails::checkLines()
{
    if (m_table->checkLines())
        return;
    // Another line may stand where one of the rows' lines stood: their
    // cells read empty, and the window goes.
    m_linesCheck->stop();
    if (m_services.showMessage)
        m_services.showMessage(this, QString::fromUtf8(kLinesChangedMessage));
    close();
}

void ADFWindowDetails::TimerMelding_Action()
{
    m_timerMelding->stop();
    // The export has to finish before close, since its dialogs use this window as their parent.
    // The window closes after either answer, as it has no columns to show.
    if (m_services.askExportTooWide && m_services.askExportTooWide(this))
        ExportToExcel();
    close();
}

void ADFWindowDetails::ExportToExcel()
{
    const bool ods = m_services.odsFormat && m_services.odsFormat();
    const std::string saveFolder = m_services.readSetting ? m_services.readSetting("SaveFolder") : std::string();
    const ExportDialogSetup setup = exportDialogSetup(
        ods, saveFolder, m_services.documentsFolder ? m_services.documentsFolder() : std::filesystem::path());
    if (!m_services.chooseExportFile)
        return;
    const std::optional<std::filesystem::path> file = m_services.chooseExportFile(this, setup);
    if (!file)
        return;
    // The folder is remembered as soon as a file is chosen, before the export starts, so it is
    // kept whatever the export's outcome. A cancelled dialog returns earlier and leaves the
    // setting unchanged.
    if (m_services.writeSetting)
        m_services.writeSetting("SaveFolder", file->parent_path().string());
    // The table itself is passed, not the model, so rows the list hasn't fetched yet are exported
    // too. Ticks set in the list live in the model and don't go along.
    if (m_services.exportTable)
        m_services.exportTable(this, m_table, *file, ods);
}

void ADFWindowDetails::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    placeControls();
    // Tracking starts at the first showEvent, so the sizes given while opening are not taken for a
    // choice of the user and stored.
    if (m_trackSize)
        m_resizeDone->start();
}

void ADFWindowDetails::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the first show sets the starting size; showing the window again keeps the size last
    // stored as the one to compare with.
    if (!m_trackSize) {
        m_storedSize = size();
        m_trackSize = true;
    }
}

void ADFWindowDetails::storeSize()
{
    m_resizeDone->stop();
    // A window dragged from 900 to 1000 and back to 900 before the timer fires ends at its stored
    // size, and nothing is written.
    if (size() == m_storedSize || !m_services.writeSetting)
        return;
    m_storedSize = size();
    m_services.writeSetting("WDETwidth", std::to_string(width()));
    m_services.writeSetting("WDETheight", std::to_string(height()));
}

void ADFWindowDetails::done(int result)
{
    // close() on a visible dialog ends here too. A resize in the last 400 ms still has its timer
    // running, and without this call that size would be lost. Stopping m_timerMelding keeps the
    // export question from appearing after the window has closed.
    if (m_resizeDone->isActive())
        storeSize();
    m_timerMelding->stop();
    QDialog::done(result);
}

// Accepts a base address only with the https scheme and a host; otherwise it returns an empty URL,
// which the caller turns into a message. Slashes at the end of the path are cut, so "/base//"
// gives "/base" and the joined path has no double slash. A query or fragment in the stored address
// is replaced or cleared.
QUrl companyRegisterUrl(CompanyRegister which, const std::string& host, const std::string& number)
{
    QUrl url(QString::fromStdString(host));
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return {};
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // Every character outside the unreserved set is percent-encoded, "&", "=",
    // "#" and "+" included, so the number stays one value of one key.
    const QString value = QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(number)));
    QUrlQuery query;
    if (which == CompanyRegister::Dutch) {
        url.setPath(path + QStringLiteral("/orderstraat/product-kiezen/"));
        query.addQueryItem(QStringLiteral("kvknummer"), value);
    } else {
        url.setPath(path + QStringLiteral("/bedrijfsfiche.html"));
        query.addQueryItem(QStringLiteral("ondernemingsnummer"), value);
    }
    url.setQuery(query);
    url.setFragment({});
    return url;
}

namespace {

// "host:port" with an optional path, which a URL parser reads as a scheme.
bool isHostAndPort(const QString& text)
{
    // Needs an ASCII host name, a colon and at least one digit, followed by the end of the text or
    // by "/", "?" or "#". In "localhost:8080/x" the colon is at 9 and the digits end at 14, on the
    // slash: true. In "mailto:info" no digit follows the colon, and after "http:" comes a slash:
    // both false.
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    for (qsizetype i = 0; i < colon; ++i) {
        const QChar c = text.at(i);
        if (!(c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('-')) || c.unicode() > 0x7F)
            return false;
    }
    qsizetype end = colon + 1;
    while (end < text.size() && text.at(end).isDigit() && text.at(end).unicode() < 0x80)
        ++end;
    return end > colon + 1
        && (end == text.size() || text.at(end) == QLatin1Char('/') || text.at(end) == QLatin1Char('?')
            || text.at(end) == QLatin1Char('#'));
}

} // namespace

QUrl webPageUrl(const std::string& address)
{
    const QString text = QString::fromStdString(address).trimmed();
    if (text.isEmpty())
        return {};
    // A control character inside the address opens nothing.
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return {};
    QUrl url(text, QUrl::TolerantMode);
    if (url.scheme().isEmpty() || isHostAndPort(text)) // a bare host and path: a web address
        url = QUrl(QStringLiteral("http://") + text, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return {};
    return url;
}

namespace {

// The double-click's targets: the launchers of the targets table, the VAT
// check and the register pages of the window.
class WindowDrillTargets : public DrillTargets {
public:
    WindowDrillTargets(ADFWindowDetails& window, const ResultWindowServices& services)
        : m_window(window)
        , m_services(services)
        , m_targets(services.targets ? *services.targets : m_none)
    {
    }

    void ShowLedger(const std::string& a, const std::string& k, const std::string& v) override
    {
        call(m_targets.ShowLedger, a, k, v);
    }
    void ShowJournal(const std::string& v) override { call(m_targets.ShowJournal, v); }
    void ShowURLnow(const std::string& address) override
    {
        const QUrl url = webPageUrl(address);
        // Three outcomes: an unusable address is reported, a browser that doesn't start is
        // reported, and without an openWebPage function a valid address does nothing.
        if (url.isEmpty())
            message(QStringLiteral("Geen geldig webadres: ") + QString::fromStdString(address));
        else if (m_services.openWebPage && !m_services.openWebPage(url))
            message(browserFailedMessage(url));
    }
    void checkVat(const std::string& number) override
    {
        if (m_services.checkVat)
            m_services.checkVat(&m_window, number);
    }
    void openCompanyRegister(CompanyRegister which, const std::string& number) override
    {
        // A missing registerHost leaves the host empty, which companyRegisterUrl refuses, so this
        // case ends in the same message as an address without https.
        const std::string host = m_services.registerHost ? m_services.registerHost(which) : std::string();
        const QUrl url = companyRegisterUrl(which, host, number);
        if (url.isEmpty())
            message(QStringLiteral("Het adres van het handelsregister is geen https-adres: ")
                + QString::fromStdString(host));
        else if (m_services.openWebPage && !m_services.openWebPage(url))
            message(browserFailedMessage(url));
    }
    void ShowBankAccNr(const std::string& v) override { call(m_targets.ShowBankAccNr, v); }
    void ShowRelation(const std::string& v) override { call(m_targets.ShowRelation, v); }
    void ShowZoekterm(const std::string& v) override { call(m_targets.ShowZoekterm, v); }
    void ShowTransaction(const std::string& v, const std::optional<Administration>& a) override
    {
        call(m_targets.ShowTransaction, v, a);
    }
    void ShowDocRef(const std::string& v, const std::optional<Administration>& a) override
    {
        call(m_targets.ShowDocRef, v, a);
    }
    void ShowGetalfreqentie(std::int64_t digit, bool fromSource) override
    {
        if (!available(m_targets.ShowGetalfreqentie))
            return;
        // Written out because the last argument depends on the flag: the window's source table
        // when the digits were counted over it, and a null pointer when they come from the working
        // database.
        m_targets.ShowGetalfreqentie(&m_window, digit, fromSource, fromSource ? m_window.DSbron() : nullptr);
    }
    void ShowAMNT(const std::string& v) override { call(m_targets.ShowAMNT, v); }
    void ShowMAPPING(const std::string& v) override { call(m_targets.ShowMAPPING, v); }
    void ShowRGStransactions(const std::string& v) override { call(m_targets.ShowRGStransactions, v); }
    void ShowRELATIONsubadmin(const std::string& custSupID, const std::string& choice) override
    {
        if (!available(m_targets.ShowRELATIONsubadmin))
            return;
        m_targets.ShowRELATIONsubadmin(&m_window, custSupID, choice);
    }
    void ShowRELATIONmutation(const std::string& v) override { call(m_targets.ShowRELATIONmutation, v); }
    void Showweekdaytransactions(const std::string& d, const std::string& c) override
    {
        call(m_targets.Showweekdaytransactions, d, c);
    }
    void ShowFeestdagTransactions(const std::string& d, const std::string& c, const std::string& h) override
    {
        call(m_targets.ShowFeestdagTransactions, d, c, h);
    }
    void ShowGENTransactionDTL(const std::string& c, const std::string& v) override
    {
        call(m_targets.ShowGENTransactionDTL, c, v);
    }
    void ShowXASdetails(const std::string& v, const std::string& c, const std::string& e) override
    {
        call(m_targets.ShowXASdetails, v, c, e);
    }
    void ShowXAAdetails(const std::string& v, const std::string& c, const std::optional<Administration>& a) override
    {
        call(m_targets.ShowXAAdetails, v, c, a);
    }
    void ShowKentekenDetails(const std::string& v) override { call(m_targets.ShowKentekenDetails, v); }

private:
    // A template because the launchers differ in signature; what they share is that an empty
    // std::function tests false. The user is told at once, so the caller only has to return.
    template <typename F> bool available(const F& f)
    {
        if (f)
            return true;
        message(QStringLiteral("Deze detailweergave is in deze versie nog niet beschikbaar."));
        return false;
    }
    // Puts the window in front of the arguments as parent: ShowLedger with a, k and v becomes
    // f(&m_window, a, k, v).
    template <typename F, typename... A> void call(const F& f, const A&... args)
    {
        if (available(f))
            f(&m_window, args...);
    }
    void message(const QString& text)
    {
        if (m_services.showMessage)
            m_services.showMessage(&m_window, text);
    }

    ADFWindowDetails& m_window;
    const ResultWindowServices& m_services;
    ResultTargets m_none;
    const ResultTargets& m_targets;
};

} // namespace

std::string ADFWindowDetails::shownCell(std::int64_t row, std::int64_t column) const
{
    return m_model->cellText(static_cast<int>(row), static_cast<int>(column)).toStdString();
}

std::string ADFWindowDetails::heading(std::int64_t column) const
{
    return column >= 0 && column < static_cast<std::int64_t>(m_view.headings.size())
        ? m_view.headings[static_cast<std::size_t>(column)]
        : std::string();
}

void ADFWindowDetails::LBdetails_DoubleClick(int row, int column)
{

    DrillCell cell;
    cell.family = m_family;
    cell.title = m_title;
    cell.headings = m_view.headings;
    // A position outside the list is passed as -1, so doubleClick can tell "no such cell" from row
    // or column 0.
    cell.row = row < m_model->rowCount() ? row : -1;
    cell.column = column < m_model->columnCount() ? column : -1;
    // Other cells of the row are read when asked for, through the model, and so as the text shown.
    // The function holds this window and the row number, which is enough because doubleClick is
    // called here, with cell and targets still alive.
    cell.cell = [this, row](std::int64_t c) { return shownCell(row, c); };
    cell.hasSource = m_hasSource;
    cell.shareStore = m_shareStore;
    WindowDrillTargets targets(*this, m_services);
    doubleClick(cell, targets);
}

// The input gets its own copy of the pointer before the original is moved on, so the shared state
// and the new window hold the same table. m_shareStore is handed down, so a chain of windows works
// with one value.
void ADFWindowDetails::openTable(std::shared_ptr<Dataset> table, const std::string& instruct, const std::string& name)
{
    ResultWindowInput input = resultWindowInput(table, name, instruct);
    input.value = m_shareStore;
    openTable(std::move(table), std::move(input));
}

void ADFWindowDetails::openTable(std::shared_ptr<Dataset> table, ResultWindowInput input)
{
    // The shared table is replaced before the window opens, so code that reads Dshare while the
    // window is up finds the table on screen.
    DeclaratiesADF::Dshare.set(std::move(table));
    if (m_services.openResultWindow)
        m_services.openResultWindow(this, std::move(input));
}

void ADFWindowDetails::showMessage(const std::string& message)
{
    if (m_services.showMessage)
        m_services.showMessage(this, qs(message));
}

// A failed result shows its own message and opens nothing. A table that was built opens under this
// window's title with instruction "1", that is, without a source table.
void ADFWindowDetails::openReturned(const Result<std::shared_ptr<Dataset>>& table)
{
    if (!table.ok()) {
        if (m_services.showMessage)
            m_services.showMessage(this, qs(table.error().message));
        return;
    }
    openTable(table.value(), "1", m_title);
}

void openResultWindow(QWidget* parent, ResultWindowInput input, const ResultWindowServices& services)
{
    // The window lives on the stack and exec returns when it closes, so its list, model and timers
    // are gone when this function returns.
    ADFWindowDetails window(std::move(input), services, parent);
    window.exec();
}

} // namespace tallyrin::views
