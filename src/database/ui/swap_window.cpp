/*
 * Shows the parked copies of the database in a table and lets the user park the working database,
 * restore a copy or delete one. Row 0 of the table is an editable filter, and the rows from 1 on
 * are read again through that filter after a change. The actions open the settings database
 * through a service, call one engine function, and then refresh the list or close the dialog.
 * While code fills the table, m_filling keeps its changes from being taken for filter edits. The
 * constructor already loads the list and the name fields, so the services must be complete when it
 * is called.
 */
#include "database/ui/swap_window.h"

#include "core/ui/qt_helpers.h"

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace tallyrin::database {

namespace {

// The parent owns the label, so callers may ignore the returned pointer.
QLabel* label(QWidget* parent, const char* name, const char* caption, QRect place)
{
    auto* text = new QLabel(QString::fromUtf8(caption), parent);
    text->setObjectName(QString::fromLatin1(name));
    text->setGeometry(place);
    return text;
}

// A disabled field shows its value but takes no typing, which is how the year and the kind are
// presented.
QLineEdit* field(QWidget* parent, const char* name, QRect place, bool enabled)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(place);
    edit->setEnabled(enabled);
    return edit;
}

} // namespace

SWAPwindow::SWAPwindow(SwapWindowServices services, QWidget* parent)
    : QDialog(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("SWAPwindow"));
    setWindowTitle(QStringLiteral("SWAP database"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setMinimumSize(64, 64);
    // resizeEvent measures its offsets from this size and repeats the list's rectangle, so the
    // numbers have to change together.
    resize(650, 542);

    m_list = new QTableWidget(0, 5, this);
    m_list->setObjectName(QStringLiteral("LBswapFiles"));
    m_list->setGeometry(29, 30, 594, 305);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_list->verticalHeader()->hide();
    // These triggers hold for the complete table. The item flags decide which cells accept an
    // edit, and only the filter cells in row 0 have the editable flag.
    m_list->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
        | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    // Sorting would move the filter out of row 0, and the code relies on finding it there.
    m_list->setSortingEnabled(false);
    // The shares follow the list's real width, known only once it is laid out.
    m_list->viewport()->installEventFilter(this);

    m_choose = plainButton(this, "PBchooseSWAP", "Kiezen", { 29, 365, 116, 32 });
    m_add = plainButton(this, "PBaddSWAP", "Toevoegen", { 186, 365, 116, 32 });
    m_delete = plainButton(this, "PBdeleteSWAP", "Verwijderen", { 345, 364, 116, 32 });
    m_cancel = plainButton(this, "PBannuleren", "Annuleren", { 508, 365, 116, 32 });
    label(this, "LBnaam", "Naam huidige auditfile:", { 44, 425, 200, 20 });
    m_naam = field(this, "TFnaam", { 283, 425, 309, 22 }, true);
    label(this, "LBboekjaar", "Boekjaar auditfile:", { 44, 457, 200, 20 });
    m_jaar = field(this, "TFjaar", { 283, 456, 147, 22 }, false);
    label(this, "LBsoort", "Soort:", { 450, 457, 68, 20 });
    m_soort = field(this, "TFsoort", { 508, 456, 84, 22 }, false);

    connect(m_choose, &QPushButton::clicked, this, &SWAPwindow::PBchooseSWAP_Action);
    connect(m_add, &QPushButton::clicked, this, &SWAPwindow::PBaddSWAP_Action);
    connect(m_delete, &QPushButton::clicked, this, &SWAPwindow::PBdeleteSWAP_Action);
    connect(m_cancel, &QPushButton::clicked, this, &SWAPwindow::PBannuleren_Action);
    // An edited filter cell is committed when it loses focus.
    connect(m_list, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // Cells placed by code can raise this signal too. Without the test, filling the list could
        // start a new refresh from inside the running one.
        if (!m_filling)
            LBswapFiles_CellLostFocus(item->row(), item->column());
    });

    // Comes last because it fills the list and the three fields, which must exist by then.
    Event_Open();
}

void SWAPwindow::Event_Open()
{
    // Centred over the main window, never above or left of the screen.
    const QRect main = m_services.mainWindow;
    if (main.isValid()) {
        // A main window at x 100 and 1200 wide puts this 650 wide dialog at 100 + 275 = 375. With
        // a main window at x 0 and 400 wide the result would be -125, which becomes 0.
        const int left = std::max(0, static_cast<int>(main.x() + (main.width() - width()) / 2.0));
        const int top = std::max(0, static_cast<int>(main.y() + (main.height() - height()) / 2.0));
        move(left, top);
    }

    m_filling = true;
    m_list->setHorizontalHeaderLabels({ QStringLiteral("ID."), QStringLiteral("Naam"), QStringLiteral("Jaar"),
        QStringLiteral("Toev. datum"), QStringLiteral("Soort") });
    // The filter row is made once, here; later refreshes keep it and replace the rows below.
    m_list->insertRow(0);
    for (int column = 0; column < 5; ++column) {
        auto* cell = new QTableWidgetItem();
        cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        cell->setBackground(QColor(204, 229, 255));
        m_list->setItem(0, column, cell);
    }
    m_filling = false;
    fitColumns();

    m_filter = {};
    UpdateLBswapFiles();

    // The proposal only fills the fields. Nothing is parked until the user clicks PBaddSWAP, which
    // takes the name and year from these fields.
    const ParkProposal proposal = parkProposal(m_services.files.workingDatabase, m_services.family);
    m_naam->setText(qs(proposal.naam));
    m_jaar->setText(qs(proposal.jaar));
    m_soort->setText(qs(proposal.soort));
    // A name longer than its field shows its beginning, and whole as a tip.
    for (QLineEdit* edit : { m_naam, m_jaar, m_soort }) {
        edit->setCursorPosition(0);
        edit->setToolTip(edit->text());
    }
}

// The shares are percentages that add up to 100. A viewport of 580 pixels gives 87, 232, 87, 116
// and 58. Division rounds down, so the columns can end a few pixels short but never run past the
// edge, where no horizontal scroll bar would help.
void SWAPwindow::fitColumns()
{
    const int width = m_list->viewport()->width();
    const int shares[] = { 15, 40, 15, 20, 10 };
    for (int column = 0; column < 5; ++column)
        m_list->setColumnWidth(column, width * shares[column] / 100);
}

bool SWAPwindow::eventFilter(QObject* watched, QEvent* event)
{
    if (m_list && watched == m_list->viewport() && event->type() == QEvent::Resize)
        fitColumns();
    // The filter just watches: the event goes on to the base class, so the viewport still handles
    // its own resize.
    return QDialog::eventFilter(watched, event);
}

void SWAPwindow::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // A resize can arrive before the list has been made; there is nothing to lay out then.
    if (!m_list)
        return;
    // The list keeps all four edges; the controls below keep the bottom.
    const int dx = width() - 650;
    const int dy = height() - 542;
    // At 800 by 600 the offsets are 150 and 58, so the list becomes 744 by 363. The lower bound of
    // 0 matters because the window may shrink to 64 by 64.
    m_list->setGeometry(29, 30, std::max(0, 594 + dx), std::max(0, 305 + dy));
    // Direct children only, so the list's own header and scroll bars are left to the list.
    for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (control == m_list)
            continue;
        // The place at the first resize is remembered, and the offset is added to that. Adding it
        // to the current place would count earlier moves again: growing by 10 and then by another
        // 10 pixels would shift a control by 30 instead of 20.
        const QVariant home = control->property("homeGeometry");
        QRect place = home.isValid() ? home.toRect() : control->geometry();
        if (!home.isValid())
            control->setProperty("homeGeometry", place);
        // The two right-hand buttons follow the right edge; the other controls keep their
        // horizontal place.
        const bool right = control == m_delete || control == m_cancel;
        control->move(place.x() + (right ? dx : 0), place.y() + dy);
    }
    fitColumns();
}

// Without a settings service an error result takes the place of the opened database, so one test
// covers both cases. On failure the list stays as it was and no message is shown.
void SWAPwindow::UpdateLBswapFiles()
{
    auto settings = m_services.openSettings
        ? m_services.openSettings()
        : Result<sqlite::Database>(Error::make(ErrorKind::Database, "Geen instellingen"));
    if (!settings)
        return;
    auto rows = listParkedCopies(*settings, m_filter);
    if (!rows)
        return;
    // Set after the last early return, so the flag cannot stay on and block later filter edits.
    m_filling = true;
    // Removes the copies but keeps the filter row. This can run while a change to a filter cell is
    // being reported, so that cell must survive.
    m_list->setRowCount(1);
    int row = 1;
    for (const auto& copy : *rows) {
        m_list->insertRow(row);
        // The order must match the header labels. Choosing and deleting read the code back from
        // column 0, and choosing reads the kind from column 4.
        const std::string* texts[] = { &copy.code, &copy.naam, &copy.jaar, &copy.datum, &copy.soort };
        for (int column = 0; column < 5; ++column) {
            auto* cell = new QTableWidgetItem(qs(*texts[column]));
            cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            m_list->setItem(row, column, cell);
        }
        ++row;
    }
    m_filling = false;
}

void SWAPwindow::LBswapFiles_CellLostFocus(int row, int /*column*/)
{
    if (row != 0)
        return;
    // The filter is built from all five cells, not just the edited one, so conditions in several
    // columns work together. A missing cell counts as empty text.
    std::array<std::string, 5> cells;
    for (int column = 0; column < 5; ++column) {
        const QTableWidgetItem* cell = m_list->item(0, column);
        cells[static_cast<std::size_t>(column)] = cell ? cell->text().toStdString() : std::string();
    }
    m_filter = buildParkedFilter(cells);
    UpdateLBswapFiles();
}

void SWAPwindow::showError(const Error& error)
{
    QString text = qs(error.message);
    if (!error.file.empty())
        text += QStringLiteral("\n") + qs(error.file);
    m_services.message(this, text);
}

void SWAPwindow::PBaddSWAP_Action()
{
    if (!m_services.openSettings)
        return;
    auto settings = m_services.openSettings();
    if (!settings)
        return showError(settings.error());
    // The family comes from the services, not from the kind field on screen, which is for display.
    auto parked = parkWorkingDatabase(*settings, m_services.files, m_naam->text().toStdString(),
        m_jaar->text().toStdString(), m_services.family, todaySqlDate());
    if (!parked)
        return showError(parked.error());
    // The refresh opens the settings again, so this connection is closed first.
    settings->close();
    UpdateLBswapFiles();
}

void SWAPwindow::PBchooseSWAP_Action()
{
    // The filter row is no parked copy.
    const int row = m_list->currentRow();
    // currentRow gives -1 when no cell is current and 0 on the filter row; neither leads to a
    // restore.
    if (row < 1 || !m_list->item(row, 0) || !m_services.openSettings)
        return;
    const std::string code = m_list->item(row, 0)->text().toStdString();
    const std::string soort = m_list->item(row, 4) ? m_list->item(row, 4)->text().toStdString() : std::string();
    auto settings = m_services.openSettings();
    if (!settings)
        return showError(settings.error());
    auto restored = restoreParkedCopy(*settings, m_services.files, code, soort);
    // Closed before the outcome is examined, so the connection is no longer open during a message
    // or the refresh.
    settings->close();
    if (!restored)
        return showError(restored.error());
    if (restored->missing) {
        m_services.message(this, QString::fromUtf8(kParkedFileMissingText));
        UpdateLBswapFiles();
        return;
    }
    // The answer is set before accept(), so it is in place when the dialog ends. An empty share
    // code leaves the earlier answer untouched.
    if (!restored->shareCode.empty())
        m_answer = restored->shareCode;
    accept();
}

void SWAPwindow::PBdeleteSWAP_Action()
{
    const int row = m_list->currentRow();
    if (row < 1 || !m_list->item(row, 0) || !m_services.openSettings)
        return;
    const std::string code = m_list->item(row, 0)->text().toStdString();
    auto settings = m_services.openSettings();
    if (!settings)
        return showError(settings.error());
    auto deleted = deleteParkedCopy(*settings, m_services.files, code);
    settings->close();
    if (!deleted)
        showError(deleted.error());
    // The list is read again after a failure too, so it shows what the settings hold now.
    UpdateLBswapFiles();
    m_list->clearSelection();
    // Clearing the selection still leaves a current cell. Setting it to -1 makes a second click on
    // delete do nothing until the user picks a row.
    m_list->setCurrentCell(-1, -1);
}

void SWAPwindow::PBannuleren_Action()
{
    reject();
}

} // namespace tallyrin::database
