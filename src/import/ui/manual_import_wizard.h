#pragma once

// The two-step wizard `WindowManualImport` ("Manuele import wizard") that
// starts a manual import: step 1 takes the company data, step 2 the files and
// the options. "Start importeren" accepts it with started() true.
// Everything chosen lands in ModuleManualImport.

#include "import/ui/manual_import_module.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace tallyrin::import {

class WindowManualImport : public QDialog {
    Q_OBJECT
public:
    explicit WindowManualImport(ManualImportServices services, QWidget* parent = nullptr);

    std::int64_t iPanel() const { return m_panel; }
    void BBleft_Pressed();
    void BBright_Pressed();
    void UpdateProgress();

    // Step 2's buttons.
    void PBselMUTATIES_Action();
    void PBselGROOTBOEK_Action();
    void PBselRELATIES_Action();
    void PBstartImport_Action();
    void PBannuleren_Action();

    // True once "Start importeren" has accepted the wizard.
    bool started() const { return m_started; }

private:
    QWidget* makeCompanyStep();
    QWidget* makeFileStep();
    void PMyear_Change();

    ManualImportServices m_services;
    bool m_started = false;
    std::int64_t m_panel = 0;

    QStackedWidget* m_pages = nullptr;
    QLabel* m_progress = nullptr;
    QComboBox* m_year = nullptr;
    QDateEdit* m_start = nullptr;
    QDateEdit* m_end = nullptr;
    QComboBox* m_currency = nullptr;
    QLabel* m_currencyName = nullptr;
    QComboBox* m_country = nullptr;
    QLabel* m_countryName = nullptr;
    QLineEdit* m_mutations = nullptr;
    QLineEdit* m_ledger = nullptr;
    QLineEdit* m_relations = nullptr;
    QCheckBox* m_several = nullptr;
    QCheckBox* m_skipFirst = nullptr;
};

} // namespace tallyrin::import
