#pragma once

// The controls of the trial balance editor: the account list with its model,
// the drop target tree of mapping lines and the balance lights.

#include "reference/trial_balance.h"

#include <QAbstractTableModel>
#include <QTableView>
#include <QTreeWidget>
#include <QWidget>

#include <functional>
#include <vector>

class QMimeData;

namespace tallyrin::reference {

// The format of a drag of accounts out of the trial balance list.
inline constexpr const char* kTrialBalanceAccountsMime = "application/x-tallyrin-trial-balance-accounts";

// The rows of one administration and year: accID, accDesc, Mappingnr, then
// the two amounts as amountCell texts, right-aligned.
class TrialBalanceModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setRows(std::vector<TrialBalanceRow> rows);
    const std::vector<TrialBalanceRow>& rows() const { return m_rows; }
    void setMapping(int row, const std::string& mapping);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<TrialBalanceRow> m_rows;
};

// The account list. A drag asks `startAccountDrag` with the row pressed.
class TrialBalanceView : public QTableView {
public:
    using QTableView::QTableView;

    std::function<void(int pressedRow)> startAccountDrag;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    int m_pressedRow = -1;
};

// The mapping tree: rows at one indentation, folders expandable. Drops are
// offered to `acceptsDrop` and handed to `dropOnRow` with the row under the
// pointer and whether the pointer is on the row itself rather than between rows.
class MappingTreeView : public QTreeWidget {
public:
    explicit MappingTreeView(QWidget* parent = nullptr);

    std::function<bool(const QMimeData* data, const QObject* source)> acceptsDrop;
    std::function<void(int row, bool onRow)> dropOnRow;

    // The row at a viewport position and whether the position is on the row
    // itself, by the item views' margin rule.
    std::pair<int, bool> dropTarget(const QPoint& position) const;

protected:
    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool accepts(const QDropEvent* event) const;
};

// A round light with a black border.
class BalanceLight : public QWidget {
public:
    using QWidget::QWidget;

    void setFill(const QColor& colour);
    QColor fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill = Qt::white;
};

} // namespace tallyrin::reference
