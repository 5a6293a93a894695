/*
 * Presents a dataset as a Qt table that reveals its rows in batches and accepts only ticks as
 * edits. The constructor records the column types and gives each check box column a slot in the
 * tick store; addRows then raises m_shown, first there and later through fetchMore, and rowCount
 * reports that number. Cells are read from the dataset on request, going from the model's indices
 * from 0 to the dataset's from 1. Ticks set through setData stay in the model.
 */
#include "views/ui/result_table_model.h"

#include "core/dataset.h"
#include "views/result_rules.h"

#include <algorithm>
#include <cmath>

namespace tallyrin::views {

ResultTableModel::ResultTableModel(
    std::shared_ptr<const Dataset> table, bool showColumns, std::int64_t batchRows, QObject* parent)
    : QAbstractTableModel(parent)
    , m_table(std::move(table))
    , m_batch(batchRows)
{
    // Without a table or columns m_types stays empty, so the model shows nothing and canFetchMore
    // refuses.
    if (m_table && showColumns) {
        for (std::int64_t c = 1; c <= m_table->colcount(); ++c)
            m_types.push_back(m_table->GetType(c));
        // Numbers the check box columns in order: for check, text, check the slots are 0, -1, 1
        // and m_checkColumns ends at 2.
        for (std::int64_t type : m_types)
            m_checkSlot.push_back(columnLook(type).checkBox ? m_checkColumns++ : -1);
        // Covers all rows, not just those shown yet. The value -1 means not set by the user, in
        // which case isTicked takes the state from the table.
        if (m_checkColumns > 0)
            m_ticks.assign(
                static_cast<std::size_t>(m_table->rowcount()) * static_cast<std::size_t>(m_checkColumns), -1);
        if (m_table->storedCells() > 0)
            addRows(m_batch);
    }
}

ResultTableModel::~ResultTableModel() = default;

std::int64_t ResultTableModel::totalRows() const
{
    return m_table ? m_table->rowcount() : 0;
}

int ResultTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_shown);
}

int ResultTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_types.size());
}

int ResultTableModel::checkSlot(int column) const
{
    return column >= 0 && column < static_cast<int>(m_checkSlot.size()) ? m_checkSlot[static_cast<std::size_t>(column)]
                                                                        : -1;
}

// The row is checked against totalRows and not m_shown, so ticks can also be asked for rows that
// have not been revealed.
bool ResultTableModel::isTicked(std::int64_t row, int column) const
{
    const int slot = checkSlot(column);
    if (slot < 0 || row < 0 || row >= totalRows())
        return false;
    // The ticks lie row by row: with two check columns, row 3 and slot 1 are at 3 * 2 + 1 = 7.
    const std::int8_t tick = m_ticks[static_cast<std::size_t>(row) * static_cast<std::size_t>(m_checkColumns)
        + static_cast<std::size_t>(slot)];
    if (tick >= 0)
        return tick == 1;
    return cellShown(7, m_table->cellView(row + 1, column + 1)).checked;
}

QString ResultTableModel::amountText(double value) const
{
    double rounded = std::round(value * 100.0) / 100.0;
    // -0.004 rounds to negative zero, which compares equal to 0; the assignment drops its sign.
    if (rounded == 0)
        rounded = 0; // no "-0,00"
    return m_locale.toString(rounded, 'f', 2);
}

QString ResultTableModel::cellText(int row, int column) const
{
    if (row < 0 || row >= m_shown || column < 0 || column >= static_cast<int>(m_types.size()))
        return {};
    const CellShown shown
        = cellShown(m_types[static_cast<std::size_t>(column)], m_table->cellView(row + 1, column + 1));
    switch (shown.kind) {
    case CellKind::Text:
        return QString::fromUtf8(shown.text.data(), static_cast<qsizetype>(shown.text.size()));
    case CellKind::Amount:
        return amountText(shown.number);
    case CellKind::Whole: {
        double rounded = std::round(shown.number);
        if (rounded == 0)
            rounded = 0;
        return m_locale.toString(rounded, 'f', 0);
    }
    case CellKind::Check:
    case CellKind::Empty:
        break;
    }
    return {};
}

// Gives the length of the formatted number while formatting only one sample per sign, number of
// decimals and digit count. For 1234.5 at two decimals the whole part is 1234, so digits is 4 and
// the sample 1000 yields the length for every such number. The caller passes a value already
// rounded to those decimals.
qsizetype ResultTableModel::numberLength(double rounded, int decimals) const
{
    if (rounded == 0)
        rounded = 0;
    // Below 10^13 the integer part is exact even at two decimals; the length of
    // a number's text depends only on its sign and the digits of that part.
    const double magnitude = std::abs(rounded);
    // Written as a negation so that NaN, for which each comparison is false, is formatted directly
    // too.
    if (!(magnitude < 1e13))
        return m_locale.toString(rounded, 'f', decimals).size();
    auto whole = decimals == 0 ? static_cast<std::int64_t>(magnitude) : std::llround(magnitude * 100.0) / 100;
    int digits = 1;
    while (whole >= 10) {
        whole /= 10;
        ++digits;
    }
    const bool negative = rounded < 0;
    // Below 10^13 there are at most 13 digits, so kLengthDigits must be greater than 13 to keep
    // the four ranges apart.
    qsizetype& length = m_numberLengths[static_cast<std::size_t>(
        ((decimals == 0 ? 0 : 2) + (negative ? 1 : 0)) * kLengthDigits + digits)];
    // Zero marks a length not measured yet; a formatted number has at least one character.
    if (length == 0) {
        const double sample = std::pow(10.0, digits - 1);
        length = m_locale.toString(negative ? -sample : sample, 'f', decimals).size();
    }
    return length;
}

// Must agree with the size of what cellText returns, so both use the same rounding and the same
// limits.
qsizetype ResultTableModel::textLength(int row, int column) const
{
    if (row < 0 || row >= m_shown || column < 0 || column >= static_cast<int>(m_types.size()))
        return 0;
    const auto type = m_types[static_cast<std::size_t>(column)];
    if (type == 7)
        return 0;
    const CellShown shown = cellShown(type, m_table->cellView(row + 1, column + 1));
    switch (shown.kind) {
    case CellKind::Text:
        // ASCII text has one UTF-16 unit per byte, so its size needs no conversion. Other text
        // does: "é" is two bytes but one unit.
        if (std::all_of(
                shown.text.begin(), shown.text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            return static_cast<qsizetype>(shown.text.size());
        return QString::fromUtf8(shown.text.data(), static_cast<qsizetype>(shown.text.size())).size();
    case CellKind::Amount:
        return numberLength(std::round(shown.number * 100.0) / 100.0, 2);
    case CellKind::Whole:
        return numberLength(std::round(shown.number), 0);
    case CellKind::Check:
    case CellKind::Empty:
        break;
    }
    return 0;
}

QVariant ResultTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_shown || index.column() >= static_cast<int>(m_types.size()))
        return {};
    const auto type = m_types[static_cast<std::size_t>(index.column())];
    switch (role) {
    case Qt::DisplayRole:
        if (type == 7)
            return {};
        return cellText(index.row(), index.column());
    case Qt::CheckStateRole:
        if (type != 7)
            return {};
        return isTicked(index.row(), index.column()) ? Qt::Checked : Qt::Unchecked;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(
            Qt::Alignment((columnLook(type).rightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    case Qt::ToolTipRole:
        if (m_toolTip) {
            QString tip = m_toolTip(index.row(), index.column());
            if (!tip.isEmpty())
                return tip;
        }
        return {};
    case Qt::UserRole:
        return rowTag(index.row());
    default:
        return {};
    }
}

bool ResultTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid() || index.row() >= m_shown)
        return false;
    const int slot = checkSlot(index.column());
    if (slot < 0)
        return false;
    // Unticking stores 0 and not -1, so it also overrides a cell that the table itself has as
    // checked.
    const bool ticked = value.toInt() == Qt::Checked;
    m_ticks[static_cast<std::size_t>(index.row()) * static_cast<std::size_t>(m_checkColumns)
        + static_cast<std::size_t>(slot)]
        = ticked ? 1 : 0;
    emit dataChanged(index, index, { Qt::CheckStateRole });
    return true;
}

Qt::ItemFlags ResultTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (checkSlot(index.column()) >= 0)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant ResultTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0
        || section >= static_cast<int>(m_types.size()))
        return QAbstractTableModel::headerData(section, orientation, role);
    return QString::fromStdString(m_table->GetHead(section + 1));
}

// Gives the dataset's own tag as text, or the row number counted from 0 when the dataset has no
// tags.
QVariant ResultTableModel::rowTag(int row) const
{
    if (row < 0 || row >= m_shown)
        return {};
    if (m_table->bRowtag) {
        const std::string_view tag = m_table->sRowtag(row + 1);
        return QString::fromUtf8(tag.data(), static_cast<qsizetype>(tag.size()));
    }
    return QVariant::fromValue<qint64>(row);
}

// m_adding blocks a nested fetch while views react to the insert signals, and an optional gate can
// hold back further rows.
bool ResultTableModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && !m_adding && !m_types.empty() && m_shown < totalRows()
        && (!m_fetchGate || m_fetchGate());
}

void ResultTableModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    addRows(m_batch);
}

// Cuts the last batch to what is left: 250 rows in batches of 100 appear as 100, 100 and 50, the
// last one announced as rows 200 to 249. Qt requires m_shown to change between the begin and end
// calls.
void ResultTableModel::addRows(std::int64_t count)
{
    const std::int64_t add = std::min(count, totalRows() - m_shown);
    if (add > 0) {
        m_adding = true;
        beginInsertRows({}, static_cast<int>(m_shown), static_cast<int>(m_shown + add - 1));
        m_shown += add;
        endInsertRows();
        m_adding = false;
    }
    // Sent even when no row was added, and after m_adding is cleared, so a listener may fetch
    // again at once.
    emit rowsShownChanged();
}

} // namespace tallyrin::views
