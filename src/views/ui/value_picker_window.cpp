/*
 * Lets the user pick values of one table field by moving them between two lists, and turns the
 * choice into one string. The constructor builds the widgets and loads the distinct values into
 * the left list; the arrow buttons then move selected rows from one model to the other. OK joins
 * the right list into m_answer and accepts, while cancel empties m_answer and rejects.
 */
#include "views/ui/value_picker_window.h"

#include "core/ui/dialog_buttons.h"
#include "core/ui/dialog_frame.h"
#include "views/smart_filter.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QStringListModel>
#include <QTreeView>

#include <algorithm>

namespace tallyrin::views {

namespace {

// A one-column list whose heading reads "Veld".
class ValueListModel : public QStringListModel {
public:
    using QStringListModel::QStringListModel;

    // Qt's default heading would be the section number; other roles and sections still go to the
    // base class.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return QStringLiteral("Veld");
        return QStringListModel::headerData(section, orientation, role);
    }
    // QStringListModel rows are editable by default. With these flags cleared, a double click
    // opens no editor and rows move only through the buttons.
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return QStringListModel::flags(index) & ~(Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
    }
};

QTreeView* valueList(QAbstractItemModel* model, const char* name, QWidget* parent, int x, int y, int width, int height)
{
    auto* view = new QTreeView(parent);
    view->setObjectName(QString::fromLatin1(name));
    view->setGeometry(x, y, width, height);
    view->setModel(model);
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setSortingEnabled(false);
    view->header()->setVisible(true);
    return view;
}

QPushButton* pickerButton(const char* caption, const char* name, QWidget* parent, int x, int y, int width, int height)
{
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(x, y, width, height);
    return b;
}

// Moves the selected rows of `from`, top to bottom, to the end of `to`.
void moveSelected(const QTreeView& fromView, QStringListModel& from, QStringListModel& to)
{
    QModelIndexList selected = fromView.selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(selected.size()));
    for (const QModelIndex& index : selected)
        rows.push_back(index.row());
    // The selection comes in no guaranteed order, so sorting is what keeps the moved rows in their
    // on-screen order.
    std::sort(rows.begin(), rows.end());
    QStringList source = from.stringList();
    QStringList target = to.stringList();
    for (int row : rows)
        target.append(source.at(row));
    // Removing from the bottom up keeps the remaining row numbers valid. With rows 1 and 3 of A,
    // B, C, D, first D goes, then B, leaving A, C; removing row 1 first would shift D to row 2.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        source.removeAt(*it);
    // Replacing the whole list resets the model, so the selection in both views is gone after a
    // move.
    from.setStringList(source);
    to.setStringList(target);
}

} // namespace

WindowFilterSelWaarde::WindowFilterSelWaarde(
    std::filesystem::path database, std::string table, std::string field, QWidget* parent)
    : QDialog(parent)
    , m_database(std::move(database))
    , m_table(std::move(table))
    , m_field(std::move(field))
{
    setUpFixedDialog(*this, "WindowFilterSelWaarde", QStringLiteral("Untitled"), 550, 548);
    m_values = new ValueListModel(this);
    m_chosen = new ValueListModel(this);
    m_LBuniekwaarde = valueList(m_values, "LBuniekwaarde", this, 20, 56, 190, 365);
    m_LBfilter = valueList(m_chosen, "LBfilter", this, 333, 56, 197, 365);
    m_Label1 = new QLabel(QStringLiteral("Waarden"), this);
    m_Label1->setObjectName(QStringLiteral("Label1"));
    m_Label1->setGeometry(20, 34, 100, 20);
    m_Label2 = new QLabel(QStringLiteral("Filter"), this);
    m_Label2->setObjectName(QStringLiteral("Label2"));
    m_Label2->setGeometry(333, 34, 100, 20);
    m_PBok = pickerButton("OK", "PBok", this, 70, 463, 140, 42);
    m_PBannuleren = pickerButton("Annuleren", "PBannuleren", this, 315, 463, 140, 42);
    m_PBremoveField = pickerButton(">>", "PBremoveField", this, 231, 66, 80, 22);
    m_PBaddField = pickerButton("<<", "PBaddField", this, 231, 111, 80, 22);
    withoutDefaultOrCancelButton(*this);

    connect(m_PBok, &QPushButton::clicked, this, [this] { PBok_Action(); });
    connect(m_PBannuleren, &QPushButton::clicked, this, [this] { PBannuleren_Action(); });
    connect(m_PBremoveField, &QPushButton::clicked, this, [this] { PBremoveField_Action(); });
    connect(m_PBaddField, &QPushButton::clicked, this, [this] { PBaddField_Action(); });

    // Runs last because it needs the window's size for centring and m_values to fill.
    Event_Open();
}

void WindowFilterSelWaarde::Event_Open()
{
    if (const QWidget* over = parentWidget() ? parentWidget()->window() : nullptr) {
        const QRect area = over->frameGeometry();
        // Centres over the parent's top-level window: a frame at left 100 and 800 wide, with this
        // window 550 wide, gives 100 + 125 = 225. A negative result becomes 0 below.
        const int left = area.left() + static_cast<int>((area.width() - width()) / 2.0);
        const int top = area.top() + static_cast<int>((area.height() - height()) / 2.0);
        move(std::max(left, 0), std::max(top, 0));
    }
    if (m_table.empty() || m_field.empty())
        return;
    // A missing database, an unknown table or field and a failed query leave
    // the list empty, without a message.
    auto found = distinctFieldValues(m_database, m_table, m_field);
    if (!found)
        return;
    QStringList rows;
    rows.reserve(static_cast<qsizetype>(found->size()));
    for (const std::string& value : *found)
        rows.append(QString::fromStdString(value));
    m_values->setStringList(rows);
}

void WindowFilterSelWaarde::PBremoveField_Action()
{
    moveSelected(*m_LBuniekwaarde, *m_values, *m_chosen);
}

// A returned value lands at the end of the left list, not at its earlier place.
void WindowFilterSelWaarde::PBaddField_Action()
{
    moveSelected(*m_LBfilter, *m_chosen, *m_values);
}

// The answer is the right list joined with "|", so A and B give "A|B". When that list is empty,
// the topmost selected row on the left is used alone, even if several are selected. With no
// selection either, the answer stays empty and the dialog still accepts.
void WindowFilterSelWaarde::PBok_Action()
{
    m_answer.clear();
    const QStringList chosen = m_chosen->stringList();
    for (qsizetype i = 0; i < chosen.size(); ++i) {
        if (i > 0)
            m_answer += '|';
        m_answer += chosen.at(i).toStdString();
    }
    if (chosen.isEmpty()) {
        QModelIndexList selected = m_LBuniekwaarde->selectionModel()->selectedRows();
        if (!selected.isEmpty()) {
            const auto top = std::min_element(selected.begin(), selected.end(),
                [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
            m_answer = top->data().toString().toStdString();
        }
    }
    accept();
}

// Clearing m_answer means a cancelled pick leaves no value behind, whatever was moved to the right
// list.
void WindowFilterSelWaarde::PBannuleren_Action()
{
    m_answer.clear();
    reject();
}

} // namespace tallyrin::views
