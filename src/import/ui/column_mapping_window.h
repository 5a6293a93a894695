#pragma once

// The column-mapping window `WindowMANUALimpMutations` ("Manuele import"): the
// imported table of one kind (ModuleManualImport::DSdata) in a list whose rows
// are fetched as the user scrolls; ticks write "X" cells; the pressed column
// shows green and gets its field code from the context menu; "Inlezen" checks
// the required fields and writes the rows of the kind.

#include "import/ui/manual_import_module.h"

#include <QAbstractTableModel>
#include <QDialog>

#include <memory>

class QLabel;
class QMenu;
class QPushButton;
class QTableView;

namespace tallyrin::import {

// The imported table as a list model: rows come in blocks of 1,000.
class ImportTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ImportTableModel(std::shared_ptr<Dataset> table, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    void setPressedColumn(int column);
    int pressedColumn() const { return m_pressed; }
    void setHeading(int column, const QString& text);

    static constexpr int kBlock = 1000;

private:
    std::shared_ptr<Dataset> m_table;
    std::vector<QString> m_headings;
    int m_loaded = 0;
    int m_pressed = 0;
};

// The field codes of the menu labels of every kind ("Boekdatum (trDt)" ->
// "trDt", "Saldo boekjaar" -> "AmtCurrent", "Leeg" -> "Leeg"); empty for a
// text that is no label. Letter case is ignored.
std::string fieldCodeOfLabel(const QString& label);

class WindowMANUALimpMutations : public QDialog {
    Q_OBJECT
public:
    // How the window ended.
    enum class Ending { Closed, Written, Failed, Cancelled };

    WindowMANUALimpMutations(MappingTarget target, ManualImportServices services, QWidget* parent = nullptr);

    Ending ending() const { return m_ending; }
    ImportTableModel* model() const { return m_model; }
    int iColPRESS() const { return m_model->pressedColumn(); }

    // Fills a menu with the groups of the current kind.
    void LBdataIN_ConstructContextualMenu(QMenu& base) const;
    // Applies a chosen label to the pressed column; false for a text that is
    // no label.
    bool LBdataIN_ContextualMenuItemSelected(const QString& label);
    bool bCheckVerplichteKolommen() const;
    void PBconverteer_Pressed();

private:
    void Opening();
    void showMenu(const QPoint& global);

    MappingTarget m_target;
    ManualImportServices m_services;
    Ending m_ending = Ending::Closed;

    ImportTableModel* m_model = nullptr;
    QTableView* m_list = nullptr;
    QLabel* m_info = nullptr;
    QPushButton* m_convert = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace tallyrin::import
