#pragma once

// The Smart Filter window `Filter`: one table of the working database, the
// columns to show and criteria on its rows, or a pivot layout, run as JobCode::FilterQuery
// of the job runner. It keeps its table row and criteria between openings in the
// DECLenFUNCTIES::filter* globals, and saves and loads filters as documents in
// the settings database through FILTERwindow.
//
// The menu command opens it through openSmartFilter(), which shows the result
// table of a run in a result window.

#include "jobs/ui/runner_window.h"
#include "views/smart_filter_document.h"

#include <QDialog>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTreeWidget;

namespace tallyrin::views {

class Filter;
struct ResultWindowInput;

// What the window reaches outside itself; defaultSmartFilterServices() gives
// the real ones, tests replace them.
struct SmartFilterServices {
    std::function<std::filesystem::path()> workingDatabase; // "data.sqlite"
    std::function<std::string()> family; // "FIN", "SAL", "POS" or "RIT"
    // JobCode::FilterQuery behind the runner window: publishes a done job's table and shows a failure's reason.
    std::function<jobs::JobRunOutcome(QWidget* parent, jobs::JobRequest request)> runJob;
    // The one-line input dialog: the answer, empty when cancelled.
    std::function<std::string(QWidget* parent, const std::string& prompt, const std::string& value)> askText;
    // The value picker over a table and field: the answer, empty for none.
    std::function<std::string(Filter& window, const std::string& table, const std::string& field)> pickValues;
    // The saved-filter list over a document (save mode when there is one, load
    // mode when empty); the chosen document, empty for none.
    std::function<std::string(Filter& window, const std::string& document)> savedFilters;
    std::function<void(QWidget* parent, const QString& message)> showMessage;
};
SmartFilterServices defaultSmartFilterServices();

class Filter : public QDialog {
    Q_OBJECT
public:
    explicit Filter(SmartFilterServices services = defaultSmartFilterServices(), QWidget* parent = nullptr);
    ~Filter() override;

    // The open Smart Filter window, or nullptr. GUI thread only.
    static Filter* accessor();
    // The title of the result of the last run; empty before one.
    const std::string& resultTitle() const { return m_resultTitle; }

    // Window properties.
    std::string sTabel;
    std::vector<std::string> sSelVelden;
    std::string sFilter;

    QComboBox* POPMtabel() const { return m_POPMtabel; }
    QTreeWidget* LBfilter() const { return m_LBfilter; }
    QComboBox* POPMveld() const { return m_POPMveld; }
    QComboBox* POPMbewerking() const { return m_POPMbewerking; }
    QLineEdit* TFfilterwaarde() const { return m_TFfilterwaarde; }
    QPushButton* PBtoevoegen() const { return m_PBtoevoegen; }
    QPushButton* PBremove() const { return m_PBremove; }
    QPushButton* PBuitvoeren() const { return m_PBuitvoeren; }
    QPushButton* PBannuleren() const { return m_PBannuleren; }
    QPushButton* PBselWaarde() const { return m_PBselWaarde; }
    QCheckBox* CBamt2saldo() const { return m_CBamt2saldo; }
    QStackedWidget* PPFilterDraai() const { return m_PPFilterDraai; }
    QListWidget* ListBveldenAAN() const { return m_ListBveldenAAN; }
    QListWidget* ListBveldenUIT() const { return m_ListBveldenUIT; }
    QPushButton* PBremoveField() const { return m_PBremoveField; }
    QPushButton* PBaddField() const { return m_PBaddField; }
    QPushButton* PBremoveall() const { return m_PBremoveall; }
    QPushButton* PBaddAll() const { return m_PBaddAll; }
    QComboBox* PMdraaiCOL() const { return m_PMdraaiCOL; }
    QComboBox* PMdraaiROW() const { return m_PMdraaiROW; }
    QComboBox* PMdraaiVALUE() const { return m_PMdraaiVALUE; }
    QComboBox* PMdraaiBEWERKING() const { return m_PMdraaiBEWERKING; }
    QRadioButton* RBfilter() const { return m_RBfilter; }
    QRadioButton* RBdraaitabel() const { return m_RBdraaitabel; }
    QPushButton* PBsaveFILTER() const { return m_PBsaveFILTER; }
    QPushButton* PBloadFILTER() const { return m_PBloadFILTER; }
    QCheckBox* CBaddAccIDdesc() const { return m_CBaddAccIDdesc; }

    void POPMtabel_Change();
    void LBfilter_DoubleClick(int row);
    void PBtoevoegen_Action();
    void PBremove_Action();
    void PBuitvoeren_Action();
    void PBannuleren_Action();
    void PBselWaarde_Action();
    void PBremoveField_Action();
    void PBaddField_Action();
    void PBremoveall_Action();
    void PBaddAll_Action();
    void RBfilter_Action();
    void RBdraaitabel_Action();
    void PBsaveFILTER_Action();
    void PBloadFILTER_Action();

    // The window's state as the saved-filter document holds it.
    SmartFilterForm form() const;
    // The document of the window's state.
    std::string SAVEfilter() const;
    // Applies a document; a document that cannot be read is told and changes
    // nothing.
    void LOADfilter(const std::string& document);
    // The row of the popup whose text is `text` (case ignored), -1 when none.
    static std::int64_t ReturnIndexPopUP(const QComboBox& popup, const std::string& text);

public slots:
    void done(int result) override;

private:
    void Event_Open();
    void Event_Close();
    void choosePopupRow(QComboBox& popup, std::int64_t row);
    void addCriterion(const SmartFilterCriterion& criterion);
    std::vector<SmartFilterCriterion> criteria() const;

    SmartFilterServices m_services;
    bool m_closed = false;

    QComboBox* m_POPMtabel = nullptr;
    QLabel* m_LBtabel = nullptr;
    QTreeWidget* m_LBfilter = nullptr;
    QComboBox* m_POPMveld = nullptr;
    QLabel* m_LBveld = nullptr;
    QComboBox* m_POPMbewerking = nullptr;
    QLineEdit* m_TFfilterwaarde = nullptr;
    QLabel* m_LBsoort = nullptr;
    QLabel* m_LBfilters = nullptr;
    QPushButton* m_PBtoevoegen = nullptr;
    QPushButton* m_PBremove = nullptr;
    QPushButton* m_PBuitvoeren = nullptr;
    QPushButton* m_PBannuleren = nullptr;
    QPushButton* m_PBselWaarde = nullptr;
    QCheckBox* m_CBamt2saldo = nullptr;
    QStackedWidget* m_PPFilterDraai = nullptr;
    QListWidget* m_ListBveldenAAN = nullptr;
    QLabel* m_LBveldaan = nullptr;
    QPushButton* m_PBremoveField = nullptr;
    QPushButton* m_PBaddField = nullptr;
    QPushButton* m_PBremoveall = nullptr;
    QPushButton* m_PBaddAll = nullptr;
    QLabel* m_LBvelduit = nullptr;
    QListWidget* m_ListBveldenUIT = nullptr;
    QLabel* m_LBkolom = nullptr;
    QLabel* m_LBrij = nullptr;
    QLabel* m_LBwaarde = nullptr;
    QLabel* m_LBberwerking = nullptr;
    QComboBox* m_PMdraaiCOL = nullptr;
    QComboBox* m_PMdraaiROW = nullptr;
    QComboBox* m_PMdraaiVALUE = nullptr;
    QComboBox* m_PMdraaiBEWERKING = nullptr;
    QRadioButton* m_RBfilter = nullptr;
    QRadioButton* m_RBdraaitabel = nullptr;
    QPushButton* m_PBsaveFILTER = nullptr;
    QPushButton* m_PBloadFILTER = nullptr;
    QCheckBox* m_CBaddAccIDdesc = nullptr;
    std::string m_resultTitle;
};

// The menu command "Smart Filter": an empty result table, the window shown
// modally, and a result window when the table it leaves holds two cells or more.
void openSmartFilter(QWidget* parent, SmartFilterServices services = defaultSmartFilterServices(),
    const std::function<void(QWidget* parent, ResultWindowInput input)>& openResult = {});

} // namespace tallyrin::views
