#pragma once

#include <QAbstractTableModel>
#include <QLocale>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tallyrin {

class Dataset;

namespace views {

// The result window's list over its table, which it never changes: the first
// batch of rows at once, the next batches through fetchMore, cells formatted
// by column type when asked, with one locale. The tick of a check-box cell
// lives here, for every row; the table keeps its stored text.
class ResultTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Without `showColumns` the list stays empty (a table too wide to show).
    ResultTableModel(
        std::shared_ptr<const Dataset> table, bool showColumns, std::int64_t batchRows, QObject* parent = nullptr);
    ~ResultTableModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // Rows the list holds; the table's row count.
    std::int64_t shownRows() const { return m_shown; }
    std::int64_t totalRows() const;
    const std::vector<std::int64_t>& columnTypes() const { return m_types; }
    // The tag of a list row: the table's tag text when its rows carry tags,
    // else the row's index in the table.
    QVariant rowTag(int row) const;
    // The text a cell shows (empty for a check box).
    QString cellText(int row, int column) const;
    // The length of the text a cell shows, without formatting it.
    qsizetype textLength(int row, int column) const;
    // Whether the check box of a cell is ticked, as the list holds it.
    bool isTicked(std::int64_t row, int column) const;
    QString amountText(double value) const;

    // Tooltip of a cell, asked when the pointer rests on it.
    void setToolTipSource(std::function<QString(int row, int column)> source) { m_toolTip = std::move(source); }
    // Further rows are fetched only while the gate answers true (the view
    // shows the end of the rows it holds).
    void setFetchGate(std::function<bool()> gate) { m_fetchGate = std::move(gate); }

signals:
    void rowsShownChanged();

private:
    static constexpr int kLengthDigits = 16; // integer digits counted, beyond them the text is made

    void addRows(std::int64_t count);
    int checkSlot(int column) const;
    qsizetype numberLength(double rounded, int decimals) const;

    std::shared_ptr<const Dataset> m_table;
    std::vector<std::int64_t> m_types;
    std::vector<int> m_checkSlot; // per column: its slot in m_ticks, or -1
    std::vector<std::int8_t> m_ticks; // -1 as stored, 0 cleared, 1 ticked; row-major over the check columns
    int m_checkColumns = 0;
    std::int64_t m_shown = 0;
    bool m_adding = false; // a batch is being inserted
    std::int64_t m_batch = 0;
    QLocale m_locale;
    // Lengths of formatted numbers by decimals (0 or 2), sign and integer digits.
    mutable std::array<qsizetype, 2 * 2 * kLengthDigits> m_numberLengths {};
    std::function<QString(int, int)> m_toolTip;
    std::function<bool()> m_fetchGate;
};

} // namespace views
} // namespace tallyrin
