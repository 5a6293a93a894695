#pragma once

// "Journaalboeken bewerken": the journals of one administration, their
// descriptions changed by double-click and whole journals deleted with their
// transactions from the context menu. Every change is written at once.

#include "reference/master_data_edits.h"
#include "reference/ui/editor_support.h"

#include <QDialog>

class QComboBox;
class QPushButton;
class QTreeWidget;

namespace tallyrin::reference {

inline constexpr const char* kDeleteJournalCommand = "Dagboek en mutaties verwijderen";

class WindowJOURNAL : public QDialog {
    Q_OBJECT
public:
    explicit WindowJOURNAL(EditorServices services, QWidget* parent = nullptr);

    QTreeWidget* LBjournaalBAL() const { return m_list; }
    QComboBox* PMcompanyID() const { return m_company; }
    QComboBox* PMyear() const { return m_year; }
    QPushButton* PBannuleren() const { return m_ok; }

    const Administration& selected() const { return m_selected; }

    void LoadJOURNAAL();
    void LBjournaalBAL_DoubleClick(int row);
    void LBjournaalBAL_ContextualMenuAction(const QString& item);
    // Deletes the journal with its transactions and lines after the question;
    // true when the deletion was committed.
    bool VerwijderDagboekMetTransacties(
        const std::string& jrnID, const std::string& fiscalYear, const std::string& companyIdent);

private:
    void Event_Open();
    void choiceChanged();

    EditorServices m_services;
    QComboBox* m_company = nullptr;
    QComboBox* m_year = nullptr;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_ok = nullptr;
    bool m_start = false;
    Administration m_selected;
};

} // namespace tallyrin::reference
