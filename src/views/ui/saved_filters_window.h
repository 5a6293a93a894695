#pragma once

// The saved-filter list `FILTERwindow` ("Filters beheer") over table Filters
// of the settings database. Opened with a document it stores it under a name
// ("Toevoegen"); opened without one it hands a chosen document back in answer()
// ("Kiezen"). "Verwijderen" deletes a filter; "Annuleren" and the close box
// leave the answer empty. A settings
// database that does not open and a failing list, store, read or delete are
// told, and the window stays open.

#include "platform/result.h"
#include "platform/sqlite.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace tallyrin::views {

struct SavedFiltersServices {
    std::function<Result<sqlite::Database>()> openSettings; // "main.sqlite" with its key
    std::function<std::string()> today; // yyyy-mm-dd
    std::function<void(QWidget* parent, const QString& message)> showMessage;
};
SavedFiltersServices defaultSavedFiltersServices();

class FILTERwindow : public QDialog {
    Q_OBJECT
public:
    explicit FILTERwindow(SavedFiltersServices services = defaultSavedFiltersServices(), std::string document = {},
        QWidget* parent = nullptr);

    // The chosen document; empty when none was chosen.
    const std::string& answer() const { return m_answer; }

    QTreeWidget* LBfilters() const { return m_LBfilters; }
    QPushButton* PBchooseFILTER() const { return m_PBchooseFILTER; }
    QPushButton* PBaddFILTER() const { return m_PBaddFILTER; }
    QPushButton* PBdeleteFILTER() const { return m_PBdeleteFILTER; }
    QPushButton* PBannuleren() const { return m_PBannuleren; }
    QLineEdit* TFnaam() const { return m_TFnaam; }

    void UpdateLBfilters();
    void PBaddFILTER_Action();
    void PBchooseFILTER_Action();
    void PBdeleteFILTER_Action();
    void PBannuleren_Action();

private:
    void Event_Open();
    // The settings database, or nothing after telling why not.
    std::optional<sqlite::Database> settings();
    void tell(const Error& error);
    std::string selectedCode() const;

    SavedFiltersServices m_services;
    std::string m_document; // to store; empty: the window chooses one
    std::string m_answer;

    QTreeWidget* m_LBfilters = nullptr;
    QPushButton* m_PBchooseFILTER = nullptr;
    QPushButton* m_PBaddFILTER = nullptr;
    QPushButton* m_PBdeleteFILTER = nullptr;
    QPushButton* m_PBannuleren = nullptr;
    QLabel* m_LBnaam = nullptr;
    QLineEdit* m_TFnaam = nullptr;
};

} // namespace tallyrin::views
