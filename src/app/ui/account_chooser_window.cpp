/*
 * Lets the user pick a ledger account from a modal list whose first row holds filter texts.
 * chooseLedgerAccount makes the window, runs it and returns what the answered signal brought. The
 * constructor lays out the list and calls Event_Open, which puts in the filter row and lets
 * toevoegen read the accounts. When a filter cell is left, m_filter is rebuilt and toevoegen reads
 * again; a header click only re-sorts the rows already shown. This relies on the filter row
 * staying row 0 and on its tag, which finds it again after a sort.
 */
#include "app/ui/account_chooser_window.h"

#include "core/shared_state.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/qt_helpers.h"
#include "platform/sqlite.h"

#include <QAbstractItemDelegate>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>

namespace tallyrin::app {

namespace {

WindowSelectgrootboek* g_instance = nullptr;

const QColor kFilterRowColour(204, 229, 255);

std::string cellText(const QTableWidget* list, int row, int column)
{
    const QTableWidgetItem* item = list->item(row, column);
    return item ? item->text().toStdString() : std::string();
}

// column is pasted into the SQL and must be a fixed name from the code; what the user typed goes
// in only as a bound value.
void addCondition(SqlFilter& filter, const char* column, const std::string& text)
{
    if (text.empty())
        return;
    if (!filter.sql.empty())
        filter.sql += " AND ";
    filter.sql += column;
    filter.sql += " LIKE ?";
    filter.values.push_back("%" + text + "%");
}

} // namespace

// Account "4", no name and kind "P" give "accID LIKE ? AND accTp LIKE ?" with the values "%4%" and
// "%P%". A % or _ that is typed works as a wildcard.
SqlFilter accountFilter(const std::string& account, const std::string& name, const std::string& kind)
{
    SqlFilter filter;
    addCondition(filter, "accID", account);
    addCondition(filter, "accDesc", name);
    addCondition(filter, "accTp", kind);
    return filter;
}

WindowSelectgrootboek* WindowSelectgrootboek::instance(QWidget* parent)
{
    if (!g_instance)
        g_instance = new WindowSelectgrootboek(parent);
    return g_instance;
}

WindowSelectgrootboek::WindowSelectgrootboek(QWidget* parent)
    : QDialog(parent)
{
    setObjectName("WindowSelectgrootboek");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Selecteer Grootboekrekening");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(808, 574);
    setModal(true);
    fDatabase = workingDatabasePath();

    m_list = new QTableWidget(this);
    m_list->setObjectName("LBselectGrootboek");
    m_list->setGeometry(0, 0, 808, 525);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->verticalHeader()->hide();
    // The triggers cover the whole list, but only items flagged editable open an editor, and
    // makeFilterRow sets that flag for the filter row alone.
    m_list->setEditTriggers(
        QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    m_list->horizontalHeader()->setSectionsClickable(true);

    m_PBok = new QPushButton("OK", this);
    m_PBok->setObjectName("PBok");
    m_PBok->setGeometry(78, 537, 110, 22);
    m_PBok->setAutoDefault(false);
    m_PBannuleren = new QPushButton("Annuleren", this);
    m_PBannuleren->setObjectName("PBannuleren");
    m_PBannuleren->setGeometry(633, 537, 92, 22);
    m_PBannuleren->setAutoDefault(false);

    connect(m_PBok, &QPushButton::clicked, this, &WindowSelectgrootboek::PBok_Action);
    connect(m_PBannuleren, &QPushButton::clicked, this, &WindowSelectgrootboek::PBannuleren_Action);
    withoutDefaultOrCancelButton(*this);
    connect(m_list->horizontalHeader(), &QHeaderView::sectionClicked, this,
        &WindowSelectgrootboek::LBselectGrootboek_HeaderPressed);
    // An edited cell that loses focus ends its editor.
    connect(m_list->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] {
        const QModelIndex current = m_list->currentIndex();
        if (current.isValid())
            LBselectGrootboek_CellLostFocus(current.row(), current.column());
    });

    Event_Open();
}

WindowSelectgrootboek::~WindowSelectgrootboek()
{
    if (g_instance == this)
        g_instance = nullptr;
}

// Works on items that exist as well as on missing ones, so it can also turn row 0 back into the
// filter row after a sort has replaced its items.
void WindowSelectgrootboek::makeFilterRow(int row)
{
    for (int column = 0; column < m_list->columnCount(); ++column) {
        QTableWidgetItem* item = m_list->item(row, column);
        if (!item) {
            item = new QTableWidgetItem;
            m_list->setItem(row, column, item);
        }
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        item->setBackground(kFilterRowColour);
        item->setData(Qt::UserRole, QString(kFilterRowTag));
    }
}

void WindowSelectgrootboek::Event_Open()
{
    m_list->clear();
    m_list->setRowCount(0);
    m_list->setColumnCount(3);
    m_list->setHorizontalHeaderLabels({ "Grbnr.", "Grootboeknaam", "Balans/Resultaat" });
    const int width = m_list->width();
    // Of 808 pixels the columns get 80, 444 and 282, as whole-number division drops the fractions.
    m_list->setColumnWidth(0, width * 10 / 100);
    m_list->setColumnWidth(1, width * 55 / 100);
    m_list->setColumnWidth(2, width * 35 / 100);
    m_list->horizontalHeader()->show();
    m_list->insertRow(0);
    makeFilterRow(0);
    m_filter = {};
    toevoegen();
}

void WindowSelectgrootboek::toevoegen()
{
    // The rows of an earlier filter go first, so that a failed read never
    // leaves them standing as if they were its answer.
    m_list->setSortingEnabled(false);
    // Goes from the bottom up so that removals do not shift the rows still to go, and stops before
    // row 0, the filter row.
    for (int row = m_list->rowCount() - 1; row > 0; --row)
        m_list->removeRow(row);
    const auto failed = [this](const std::string& message) {
        QMessageBox::warning(this, "Tallyrin",
            "Fout bij het lezen van de grootboekrekeningen. Fout : " + QString::fromStdString(message));
    };
    auto db = sqlite::Database::openReadOnly(fDatabase.string());
    if (!db) {
        failed(db.error().message);
        return;
    }
    // A database without accounts shows the filter row alone.
    if (auto exists = db->tableExists("Grootboek"); exists.ok() && !*exists)
        return;
    const SqlFilter& filter = m_filter;
    auto statement = db->prepare(
        "SELECT accID, accDesc, accTp FROM Grootboek" + (filter.empty() ? std::string() : " WHERE " + filter.sql));
    if (!statement) {
        failed(statement.error().message);
        return;
    }
    filter.bind(*statement, 1);
    while (statement->step()) {
        const int row = m_list->rowCount();
        m_list->insertRow(row);
        for (int column = 0; column < 3; ++column) {
            auto* item = new QTableWidgetItem(qs(statement->textView(column)));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            m_list->setItem(row, column, item);
        }
    }
    // step also gives false on an error; the rows read so far are then taken out, lest half a list
    // pass for the whole.
    if (!statement->ok()) {
        for (int row = m_list->rowCount() - 1; row > 0; --row)
            m_list->removeRow(row);
        failed(statement->error().message);
    }
}

void WindowSelectgrootboek::LBselectGrootboek_CellLostFocus(int row, int)
{
    // Only edits in the filter row matter, and all three of its cells are read again whichever was
    // left.
    if (row != 0)
        return;
    m_filter = accountFilter(cellText(m_list, 0, 0), cellText(m_list, 0, 1), cellText(m_list, 0, 2));
    toevoegen();
}

void WindowSelectgrootboek::LBselectGrootboek_HeaderPressed(int column)
{
    const bool descending = !m_descending[column];
    m_descending[column] = descending;

    // Every row with its texts and tag, the filter row included, by the text
    // of the column.
    struct Row {
        QStringList cells;
        QString tag;
    };
    std::vector<Row> rows;
    rows.reserve(static_cast<std::size_t>(m_list->rowCount()));
    for (int r = 0; r < m_list->rowCount(); ++r) {
        Row row;
        for (int c = 0; c < m_list->columnCount(); ++c)
            row.cells << qs(cellText(m_list, r, c));
        if (const QTableWidgetItem* first = m_list->item(r, 0))
            row.tag = first->data(Qt::UserRole).toString();
        rows.push_back(std::move(row));
    }
    // The comparison is of text, so "1000" comes before "200" when ascending. Being stable, the
    // sort keeps equal rows as they were: sorting by name and then by kind leaves the names in
    // order within each kind.
    std::stable_sort(rows.begin(), rows.end(), [column, descending](const Row& a, const Row& b) {
        const int order = QString::compare(a.cells[column], b.cells[column]);
        return descending ? order > 0 : order < 0;
    });
    // The filter row goes back to the top.
    const auto filterRow = std::find_if(
        rows.begin(), rows.end(), [](const Row& row) { return row.tag == QLatin1String(kFilterRowTag); });
    // Rows A, F, B with F as the filter row become F, A, B; the others keep their sorted order.
    if (filterRow != rows.end())
        std::rotate(rows.begin(), filterRow, filterRow + 1);

    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        for (int c = 0; c < m_list->columnCount(); ++c) {
            auto* item = new QTableWidgetItem(rows[static_cast<std::size_t>(r)].cells[c]);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            // The table deletes the item it held here, and with it the filter row's tag and flags,
            // hence makeFilterRow below.
            m_list->setItem(r, c, item);
        }
    }
    if (filterRow != rows.end())
        makeFilterRow(0);
}

void WindowSelectgrootboek::PBok_Action()
{
    std::string account;
    for (int row = 0; row < m_list->rowCount(); ++row) {
        if (m_list->selectionModel()->isRowSelected(row, QModelIndex())) {
            account = cellText(m_list, row, 0);
            break;
        }
    }
    // Sent before close so that the answer is stored while the window still exists. With no row
    // selected it is an empty text.
    emit answered(account);
    close();
}

void WindowSelectgrootboek::PBannuleren_Action()
{
    // Closing by the title bar sends no signal, so chooseLedgerAccount then returns an empty text
    // and not kCancelledChoice.
    emit answered(kCancelledChoice);
    close();
}

std::string chooseLedgerAccount(QWidget* parent)
{
    std::string answer;
    WindowSelectgrootboek* chooser = WindowSelectgrootboek::instance(parent);
    QObject::connect(
        chooser, &WindowSelectgrootboek::answered, [&answer](const std::string& account) { answer = account; });
    // exec deletes the window when it returns, because WA_DeleteOnClose is set, so chooser must
    // not be used after this line. The connection that refers to answer ends with it.
    chooser->exec();
    return answer;
}

} // namespace tallyrin::app
