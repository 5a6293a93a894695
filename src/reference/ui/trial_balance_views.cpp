/*
 * Supplies the table model, the two drag-and-drop views and the status light used by a trial
 * balance editor. The views hold no business rules: a drag out of the table and a drop on the tree
 * are passed to callbacks set by the owner, which decides what is accepted and stored. Row numbers
 * are the common language, so they are valid only until the model's rows are replaced.
 */
#include "reference/ui/trial_balance_views.h"

#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace tallyrin::reference {

// The reset makes attached views discard their indexes and selection, so row numbers remembered
// from before the call must not be used afterwards.
void TrialBalanceModel::setRows(std::vector<TrialBalanceRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// Changes the cell on screen only; the caller stores the value. Reporting a single cell instead of
// a reset keeps selection and scroll position. A row out of range is ignored.
void TrialBalanceModel::setMapping(int row, const std::string& mapping)
{
    if (row < 0 || row >= rowCount())
        return;
    m_rows[static_cast<std::size_t>(row)].mapping = mapping;
    const QModelIndex cell = index(row, 2);
    emit dataChanged(cell, cell, { Qt::DisplayRole });
}

int TrialBalanceModel::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, so a valid parent must report zero; columnCount follows the same
    // rule.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TrialBalanceModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 5;
}

QVariant TrialBalanceModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::TextAlignmentRole)
        return index.column() >= 3 ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                   : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    const TrialBalanceRow& row = m_rows[static_cast<std::size_t>(index.row())];
    switch (index.column()) {
    case 0:
        return QString::fromStdString(row.accID);
    case 1:
        return QString::fromStdString(row.description);
    case 2:
        return QString::fromStdString(row.mapping);
    case 3:
        return QString::fromStdString(amountCell(row.current));
    case 4:
        return QString::fromStdString(amountCell(row.previous));
    default:
        return {};
    }
}

QVariant TrialBalanceModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The order must match the switch in data(), and columns from 3 onwards are the right-aligned
    // amounts in both methods.
    static const char* const headings[] = { "accID", "accDesc", "Mappingnr", "Bedrag BJ", "Bedrag VJ" };
    if (orientation != Qt::Horizontal || section < 0 || section >= 5)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return QString::fromUtf8(headings[section]);
    if (role == Qt::TextAlignmentRole)
        return section >= 3 ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags TrialBalanceModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Without the drag flag the view would never call startDrag for a row.
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
}

void TrialBalanceView::mousePressEvent(QMouseEvent* event)
{
    // Taken before the base class handles the press, as that may already change the selection. A
    // press below the last row gives -1.
    m_pressedRow = indexAt(event->position().toPoint()).row();
    QTableView::mousePressEvent(event);
}

// Replaces Qt's own drag, so the payload comes from the callback and not from the model.
void TrialBalanceView::startDrag(Qt::DropActions)
{
    if (startAccountDrag)
        startAccountDrag(m_pressedRow);
}

MappingTreeView::MappingTreeView(QWidget* parent)
    : QTreeWidget(parent)
{
    setColumnCount(1);
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DropOnly);
}

// The base class compares a drag with these types in its enter and move handlers, so the format
// must be listed for a drop to be possible.
QStringList MappingTreeView::mimeTypes() const
{
    return { QString::fromUtf8(kTrialBalanceAccountsMime) };
}

Qt::DropActions MappingTreeView::supportedDropActions() const
{
    return Qt::CopyAction;
}

std::pair<int, bool> MappingTreeView::dropTarget(const QPoint& position) const
{
    const QModelIndex index = indexAt(position);
    if (!index.isValid())
        return { -1, false };
    const QRect rect = visualRect(index);
    // The margin is the strip at the top and bottom of a row that counts as between rows. A row 22
    // pixels high gives 22 / 5.5 = 4, so offsets 4 to 17 are on the row; the clamp keeps the
    // margin within 2 to 12 pixels.
    const int margin = std::clamp(static_cast<int>(rect.height() / 5.5), 2, 12);
    const bool onRow = position.y() - rect.top() >= margin && rect.bottom() - position.y() >= margin;
    return { index.row(), onRow };
}

bool MappingTreeView::accepts(const QDropEvent* event) const
{
    // With no callback set, every drag is refused.
    return acceptsDrop && acceptsDrop(event->mimeData(), event->source());
}

void MappingTreeView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!accepts(event)) {
        event->ignore();
        return;
    }
    QTreeWidget::dragEnterEvent(event);
}

void MappingTreeView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!accepts(event)) {
        event->ignore();
        return;
    }
    QTreeWidget::dragMoveEvent(event);
}

void MappingTreeView::dropEvent(QDropEvent* event)
{
    // The base dropEvent is not called, as it would insert items itself, so the dragging state and
    // the drop indicator are cleared here.
    setState(NoState);
    viewport()->update();
    if (!accepts(event)) {
        event->ignore();
        return;
    }
    const auto [row, onRow] = dropTarget(event->position().toPoint());
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (dropOnRow)
        dropOnRow(row, onRow);
}

void BalanceLight::setFill(const QColor& colour)
{
    m_fill = colour;
    update();
}

void BalanceLight::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 2));
    painter.setBrush(m_fill);
    // The 2 pixel pen is centred on the outline, so 1 pixel falls outside it. Insetting by 1 keeps
    // the border of a 25 by 25 light within the widget.
    painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
}

} // namespace tallyrin::reference
