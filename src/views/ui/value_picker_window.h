#pragma once

// The value picker `WindowFilterSelWaarde` of the Smart Filter window: the
// distinct values of one field of one table of the working database (at most
// 30,000, ascending), moved with ">>" and "<<" into the chosen list. OK answers
// the chosen values joined by "|", or, with none chosen, the top-most selected
// value; "Annuleren" and the close box answer nothing.

#include <QDialog>

#include <filesystem>
#include <string>

class QLabel;
class QPushButton;
class QStringListModel;
class QTreeView;

namespace tallyrin::views {

class WindowFilterSelWaarde : public QDialog {
    Q_OBJECT
public:
    WindowFilterSelWaarde(
        std::filesystem::path database, std::string table, std::string field, QWidget* parent = nullptr);

    QTreeView* LBuniekwaarde() const { return m_LBuniekwaarde; }
    QTreeView* LBfilter() const { return m_LBfilter; }
    QStringListModel* values() const { return m_values; }
    QStringListModel* chosen() const { return m_chosen; }
    QPushButton* PBok() const { return m_PBok; }
    QPushButton* PBannuleren() const { return m_PBannuleren; }
    QPushButton* PBremoveField() const { return m_PBremoveField; }
    QPushButton* PBaddField() const { return m_PBaddField; }

    // The answer once the picker has closed; empty for none.
    const std::string& answer() const { return m_answer; }

    void PBremoveField_Action();
    void PBaddField_Action();
    void PBok_Action();
    void PBannuleren_Action();

private:
    void Event_Open();

    std::filesystem::path m_database;
    std::string m_table;
    std::string m_field;
    std::string m_answer;

    QTreeView* m_LBuniekwaarde = nullptr;
    QTreeView* m_LBfilter = nullptr;
    QStringListModel* m_values = nullptr;
    QStringListModel* m_chosen = nullptr;
    QLabel* m_Label1 = nullptr;
    QLabel* m_Label2 = nullptr;
    QPushButton* m_PBok = nullptr;
    QPushButton* m_PBannuleren = nullptr;
    QPushButton* m_PBremoveField = nullptr;
    QPushButton* m_PBaddField = nullptr;
};

} // namespace tallyrin::views
