#include "views/ui/result_window.h"

#include "app/settings_store.h"
#include "core/dataset.h"
#include "core/shared_state.h"
#include "platform/folders.h"
#include "views/reference_decoder.h"
#include "views/ui/result_table_model.h"
#include "views/ui/table_export_runner.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>

#include "core/string_helpers.h"

#include <algorithm>
#include <limits>

namespace tallyrin::views {

namespace {

constexpr int kMaxSide = 32000;
constexpr int kResizeSettleMs = 400;

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

bool paletteIsDark(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

// Marks the drill-down columns: a pale background in the light appearance,
// yellow text in the dark one (asked of the palette at every paint).
class DrillDownDelegate : public QStyledItemDelegate {
public:
    DrillDownDelegate(const ADFWindowDetails& window, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_window(window)
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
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
    frame->setStyleSheet(
        QStringLiteral("QFrame#%1 { background-color: %2; border: 1px solid black; border-radius: 8px; }")
            .arg(QLatin1String(name), fill.name()));
    return frame;
}

QLabel* label(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setAttribute(Qt::WA_TranslucentBackground);
    return l;
}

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

bool inRows(const std::vector<std::pair<std::int64_t, std::int64_t>>& rows, std::int64_t row)
{
    auto it = std::upper_bound(rows.begin(), rows.end(), std::make_pair(row, std::numeric_limits<std::int64_t>::max()));
    return it != rows.begin() && std::prev(it)->second >= row;
}

} // namespace

ResultWindowInput takeResultWindowInput()
{
    ResultWindowInput input;
    input.extraInfo = DeclaratiesADF::sExtraInfo.get();
    if (!input.extraInfo.empty())
        DeclaratiesADF::sExtraInfo.set({});
    input.value = DeclaratiesADF::sVALUE;
    input.filterNote = filterNote(DeclaratiesADF::entityYearFilter());
    input.instruct = DeclaratiesADF::sInstruct;
    input.windowName = DeclaratiesADF::sWindowName;
    input.table = DeclaratiesADF::Dshare.get();
    input.source = DeclaratiesADF::DsInput.get();
    input.family = DeclaratiesADF::sADFmainType.get();
    return input;
}

ExportDialogSpec exportDialogSpec(
    bool ods, const std::string& saveFolderSetting, const std::filesystem::path& documents)
{
    ExportDialogSpec spec;
    spec.ods = ods;
    spec.typeName = ods ? QStringLiteral("ODS/Excel") : QStringLiteral("XLSX/Excel");
    spec.extension = ods ? QStringLiteral("ods") : QStringLiteral("xlsx");
    spec.title = ods ? QStringLiteral("Opslaan als ODS/Excel") : QStringLiteral("Opslaan als XLSX/Excel");
    spec.suggestedName = ods ? QStringLiteral("ExportDetails.ods") : QStringLiteral("ExportDetails.xlsx");
    spec.startFolder = saveFolderSetting.empty() ? documents : std::filesystem::path(saveFolderSetting);
    return spec;
}

ResultWindowServices defaultResultWindowServices()
{
    ResultWindowServices services;
    services.readSetting = [](const std::string& tag) {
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
        return box.clickedButton() == save;
    };
    services.chooseExportFile
        = [](QWidget* parent, const ExportDialogSpec& spec) -> std::optional<std::filesystem::path> {
        const QString start = QString::fromStdString((spec.startFolder / spec.suggestedName.toStdString()).string());
        const QString chosen = QFileDialog::getSaveFileName(
            parent, spec.title, start, spec.typeName + QStringLiteral(" (*.") + spec.extension + QStringLiteral(")"));
        if (chosen.isEmpty())
            return std::nullopt;
        return std::filesystem::path(chosen.toStdString());
    };
    services.exportTable = [](QWidget* parent, std::shared_ptr<const Dataset> table, const std::filesystem::path& file,
                               bool ods) { runTableExportWindow(parent, std::move(table), file, ods); };
    services.odsFormat = [] { return DeclaratiesADF::bODS.load(); };
    services.documentsFolder = [] { return folders::documentsFolder(); };
    return services;
}

ADFWindowDetails::ADFWindowDetails(ResultWindowInput input, ResultWindowServices services, QWidget* parent)
    : QDialog(parent)
    , m_services(std::move(services))
{
    setWindowTitle(QStringLiteral("Details"));
    setMinimumSize(kWidth, kHeight);
    setMaximumSize(kMaxSide, kMaxSide);
    resize(kWidth, kHeight);
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);

    // Controls, in the order of the design.
    m_list = new QTableView(this);
    m_list->setObjectName(QStringLiteral("LBdetails"));
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setWordWrap(false);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_list->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_list->setItemDelegate(new DrillDownDelegate(*this, m_list));

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("PBok"));
    m_ok->setAutoDefault(false);
    m_save = new QPushButton(QStringLiteral("Opslaan Excel/ODS"), this);
    m_save->setObjectName(QStringLiteral("PBopslaanODS"));
    m_save->setAutoDefault(false);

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
    m_showed->raise();
    m_nrShows->raise();
    m_extra->raise();

    m_timerMelding = new QTimer(this);
    m_timerMelding->setObjectName(QStringLiteral("TimerMelding"));
    m_timerMelding->setSingleShot(true);
    m_resizeDone = new QTimer(this);
    m_resizeDone->setSingleShot(true);
    m_resizeDone->setInterval(kResizeSettleMs);

    connect(m_ok, &QPushButton::clicked, this, [this] { close(); });
    connect(m_save, &QPushButton::clicked, this, [this] { ExportToExcel(); });
    connect(m_timerMelding, &QTimer::timeout, this, [this] { TimerMelding_Action(); });
    connect(m_resizeDone, &QTimer::timeout, this, [this] { storeSize(); });
    connect(m_list, &QAbstractItemView::pressed, this,
        [this](const QModelIndex& index) { LBdetails_CellClick(index.row(), index.column()); });

    // Opening.
    m_hasExtra = !input.extraInfo.empty();
    if (m_hasExtra) {
        m_extra->setText(qs(input.extraInfo));
    } else {
        m_extraPanel->hide();
        m_extra->hide();
    }

    const int width = rememberedSide(m_services.readSetting ? m_services.readSetting("WDETwidth") : std::string());
    const int height = rememberedSide(m_services.readSetting ? m_services.readSetting("WDETheight") : std::string());
    if (width > 0 && height > 0)
        resize(std::clamp(width, kWidth, kMaxSide), std::clamp(height, kHeight, kMaxSide));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.left() + (area.width() - this->width()) / 2, area.top() + (area.height() - this->height()) / 2);
    }
    if (darkAppearance()) {
        for (QFrame* frame : { m_showPanel, m_extraPanel })
            frame->setStyleSheet(QStringLiteral("QFrame#%1 { background-color: black; border: 1px solid black; "
                                                "border-radius: 8px; }")
                                     .arg(frame->objectName()));
        for (QLabel* l : { m_showed, m_nrShows, m_extra })
            l->setStyleSheet(QStringLiteral("color: white;"));
    }

    m_shareStore = input.value;
    m_family = input.family;
    const bool takesTable = input.instruct == "1" || input.instruct == "2";
    if (takesTable) {
        setWindowTitle(qs("Details - " + input.windowName + input.filterNote));
        m_title = input.windowName;
        m_table = input.table;
    }
    if (!m_table) // no table: an empty list
        m_table = std::make_shared<const Dataset>();
    m_tooWide = m_table->colcount() > kMaxShownColumns;
    m_model = new ResultTableModel(m_table, !m_tooWide, kBatchRows, this);
    if (m_tooWide) {
        m_timerMelding->setInterval(1500);
        m_timerMelding->start();
    } else if (m_table->bRowtag) {
        m_rowTags = true;
    }
    if (input.instruct == "2") {
        m_hasSource = true;
        m_source = input.source;
    }

    m_view.family = m_family;
    m_view.title = m_title;
    for (int c = 0; c < m_model->columnCount(); ++c)
        m_view.headings.push_back(m_table->GetHead(c + 1));
    m_drillDown = drillDownColumns(m_view);

    m_list->setModel(m_model);
    for (int c = 0; c < m_model->columnCount(); ++c)
        m_list->setColumnWidth(c, columnLook(m_model->columnTypes()[static_cast<std::size_t>(c)]).width);
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 6);
    connect(m_model, &ResultTableModel::rowsShownChanged, this, [this] { showTotalRow(); });
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { LBdetails_Change(); });
    m_model->setFetchGate([this] {
        const int last = m_model->rowCount() - 1;
        if (!m_list->isVisible() || last < 0 || m_list->viewport()->height() <= 0)
            return false;
        return m_list->rowViewportPosition(last) < m_list->viewport()->height();
    });
    m_model->setToolTipSource([this](int row, int column) { return toolTipOf(row, column); });
    if (m_model->shownRows() > 0)
        showTotalRow();

    placeControls();
}

ADFWindowDetails::~ADFWindowDetails() = default;

const std::vector<std::int64_t>& ADFWindowDetails::iHead() const
{
    return m_model->columnTypes();
}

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
    m_nrShows->setText(
        QString::number(m_model->shownRows()) + QStringLiteral(" / ") + QString::number(m_model->totalRows()));
}

void ADFWindowDetails::LBdetails_CellClick(int row, int column)
{
    m_rowClick = row;
    m_colClick = column;
}

void ADFWindowDetails::LBdetails_Change()
{

    const auto& types = m_model->columnTypes();
    if (m_colClick < 0 || m_colClick >= static_cast<std::int64_t>(types.size()))
        return;
    if (!isSummedType(types[static_cast<std::size_t>(m_colClick)]))
        return;
    m_sumColumn = static_cast<int>(m_colClick);
    m_sumRows = mergedRows(m_list->selectionModel()->selection());
    const double total = sumStoredRows(*m_table, m_colClick, m_sumRows);
    m_sumText = QStringLiteral("Som : ") + m_model->amountText(total);
}

QString ADFWindowDetails::toolTipOf(int row, int column)
{
    if (column == m_sumColumn && inRows(m_sumRows, row))
        return m_sumText;
    if (!equalsNoCase(m_family, "FIN") && !equalsNoCase(m_family, "SAL"))
        return {};
    if (!m_decoder && m_services.makeDecoder)
        m_decoder = m_services.makeDecoder();
    if (!m_decoder)
        return {};
    const std::string cell = m_model->cellText(row, column).toStdString();
    const std::string element = m_model->cellText(row, 6).toStdString();
    return qs(decodeTooltip(m_view, *m_decoder, column, cell, element));
}

void ADFWindowDetails::TimerMelding_Action()
{
    m_timerMelding->stop();
    if (m_services.askExportTooWide && m_services.askExportTooWide(this))
        ExportToExcel();
    close();
}

void ADFWindowDetails::ExportToExcel()
{
    const bool ods = m_services.odsFormat && m_services.odsFormat();
    const std::string saveFolder = m_services.readSetting ? m_services.readSetting("SaveFolder") : std::string();
    const ExportDialogSpec spec = exportDialogSpec(
        ods, saveFolder, m_services.documentsFolder ? m_services.documentsFolder() : std::filesystem::path());
    if (!m_services.chooseExportFile)
        return;
    const std::optional<std::filesystem::path> file = m_services.chooseExportFile(this, spec);
    if (!file)
        return;
    if (m_services.writeSetting)
        m_services.writeSetting("SaveFolder", file->parent_path().string());
    if (m_services.exportTable)
        m_services.exportTable(this, m_table, *file, ods);
}

void ADFWindowDetails::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    placeControls();
    if (m_trackSize)
        m_resizeDone->start();
}

void ADFWindowDetails::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_trackSize) {
        m_storedSize = size();
        m_trackSize = true;
    }
}

void ADFWindowDetails::storeSize()
{
    m_resizeDone->stop();
    if (size() == m_storedSize || !m_services.writeSetting)
        return;
    m_storedSize = size();
    m_services.writeSetting("WDETwidth", std::to_string(width()));
    m_services.writeSetting("WDETheight", std::to_string(height()));
}

void ADFWindowDetails::done(int result)
{
    if (m_resizeDone->isActive())
        storeSize();
    m_timerMelding->stop();
    QDialog::done(result);
}

void openResultWindow(QWidget* parent, const ResultWindowServices& services)
{
    ADFWindowDetails window(takeResultWindowInput(), services, parent);
    window.exec();
}

} // namespace tallyrin::views
