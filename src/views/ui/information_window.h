#pragma once

// The auditfile information window `ADFWindowINFO`: the administrations of the
// working database per entity and year as an expandable list whose detail rows
// are made when a group opens; editable cells shaded, country and currency
// codes explained in tooltips, rows and cells copied to the clipboard. A
// double-click corrects a value of the general data or renames an entity.

#include "views/information_rows.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tallyrin::views {

// What the window calls outside itself; tests replace members.
struct InformationWindowServices {
    std::function<std::filesystem::path()> workingDatabase;
    std::function<std::string()> family; // of the loaded working database
    // The one-line input dialog: the answer, "" when cancelled.
    std::function<std::string(QWidget* parent, const std::string& prompt, const std::string& initial)> askText;
    std::function<void(QWidget* parent, const QString& message)> showMessage;
    std::function<void(const QString& text)> setClipboard;
    std::function<std::string(std::string_view code)> countryName; // "" when unknown
    std::function<std::string(std::string_view code)> currencyName;
};
InformationWindowServices defaultInformationWindowServices();

class ADFWindowINFO : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 762;
    static constexpr int kHeight = 545;

    explicit ADFWindowINFO(
        InformationWindowServices services = defaultInformationWindowServices(), QWidget* parent = nullptr);
    ~ADFWindowINFO() override;

    QTreeWidget* LBdetails() const { return m_list; }
    QLabel* LBuitleg() const { return m_explanation; }
    QPushButton* PBok() const { return m_ok; }

    const std::shared_ptr<Dataset>& DSdetails() const { return m_details; }
    // Why the last load stopped early; the list shows the rows read before it.
    const std::optional<Error>& loadError() const { return m_loadError; }
    const std::string& sOld() const { return m_old; }

    // Loads the information table anew and fills the list with its groups.
    void Laadgegevens();
    void ADDinfoTOlistbox();

    // Whether a cell is marked as editable: shaded, and emphasised in the dark
    // appearance (the "Commercenr" value only emphasised).
    bool isShaded(const QTreeWidgetItem* item, int column) const;
    bool isEmphasised(const QTreeWidgetItem* item, int column) const;

    // Records the pressed cell the row and cell copies use.
    void LBdetails_CellPressed(QTreeWidgetItem* item, int column);
    // The list's context menu and its items by their text.
    std::unique_ptr<QMenu> LBdetails_ConstructContextualMenu();
    void LBdetails_ContextualMenuItemSelected(const QString& item);
    // The double-click: column 3 edits the value, column 0 renames the entity.
    void LBdetails_DoublePressed(QTreeWidgetItem* item, int column);

private:
    void LBdetails_RowExpanded(QTreeWidgetItem* item);
    void LBdetails_RowCollapsed(QTreeWidgetItem* item);
    QTreeWidgetItem* addRow(QTreeWidgetItem* parent, std::int64_t row);
    void fitKeyColumns();
    std::string lineOf(const QTreeWidgetItem* item) const;
    void editValue(QTreeWidgetItem* item);
    void renameEntity(QTreeWidgetItem* item);
    bool editsOffered() const;
    void message(const QString& text);

    InformationWindowServices m_services;
    std::string m_family;
    std::shared_ptr<Dataset> m_details;
    std::optional<Error> m_loadError;
    std::string m_old;
    QTreeWidgetItem* m_pressed = nullptr;
    int m_pressedColumn = 0;

    QTreeWidget* m_list = nullptr;
    QLabel* m_explanation = nullptr;
    QPushButton* m_ok = nullptr;
};

// Opens the information window modally over `parent` and returns when it has
// closed; the caller refreshes the main window's banner afterwards.
void openInformationWindow(QWidget* parent);

} // namespace tallyrin::views
