#pragma once

// "Grootboekrekening soort bewerken": the accounts of one administration in a
// balance list and a result list. Moves between the lists stay pending until
// "Update auditfile" or the unsaved-changes question saves them; description
// and identifier changes are written at once.

#include "reference/master_data_edits.h"
#include "reference/ui/editor_support.h"

#include <QDialog>

class QComboBox;
class QPushButton;
class QTreeWidget;

namespace tallyrin::reference {

class WindowACCTP : public QDialog {
    Q_OBJECT
public:
    explicit WindowACCTP(EditorServices services, QWidget* parent = nullptr);

    QTreeWidget* LBgrootboekBAL() const { return m_balance; }
    QTreeWidget* LBgrootboekRES() const { return m_result; }
    QPushButton* PBopslaan() const { return m_save; }
    QPushButton* PBannuleren() const { return m_cancel; }
    QPushButton* PBremoveField() const { return m_toResult; }
    QPushButton* PBaddField() const { return m_toBalance; }
    QComboBox* PMgrbtoonkeuze() const { return m_show; }
    QComboBox* PMcompanyID() const { return m_company; }
    QComboBox* PMyear() const { return m_year; }

    bool bChanged() const { return m_changed; }
    const Administration& selected() const { return m_selected; }

    void LoadGrootboek();
    // Writes the kinds of both lists; false (and told) when nothing was written.
    bool UpdateACCtp();
    void PBopslaan_Action();
    void PBremoveField_Action();
    void PBaddField_Action();
    // The description change of a row of either list.
    void DoubleClick(QTreeWidget* list, int row);
    // A command of the balance list's context menu on the cell (row, column).
    void LBgrootboekBAL_ContextualMenuAction(const QString& item, int row, int column);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Event_Open();
    void choiceChanged(QComboBox* choice);
    // Settles pending moves before a switch; false when the switch is off.
    bool settlePending();
    void move(QTreeWidget* from, QTreeWidget* to);
    void renameAccount(int row);

    EditorServices m_services;
    EdgeLayout m_layout;
    QComboBox* m_show = nullptr;
    QComboBox* m_company = nullptr;
    QComboBox* m_year = nullptr;
    QTreeWidget* m_balance = nullptr;
    QTreeWidget* m_result = nullptr;
    QPushButton* m_toResult = nullptr;
    QPushButton* m_toBalance = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;

    bool m_start = false;
    bool m_changed = false;
    bool m_settingBack = false;
    Administration m_selected;
    int m_selectedCompany = 0;
    int m_selectedYear = 0;
    int m_selectedShow = 0;
};

} // namespace tallyrin::reference
