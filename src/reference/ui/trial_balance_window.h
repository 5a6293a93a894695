#pragma once

// "Externe kolommenbalans editor": the external trial balance of one
// administration and year with its totals and balance lights, its row edits,
// import and bulk corrections, and the tree of a mapping scheme onto whose
// lines accounts are dragged. Every change is written at once.

#include "platform/result.h"
#include "platform/sqlite.h"
#include "reference/mapping_tree.h"

#include <QDialog>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QDrag;
class QLabel;
class QMimeData;
class QPushButton;

namespace tallyrin::reference {

class BalanceLight;
class MappingTreeView;
class TrialBalanceModel;
class TrialBalanceView;

// What "Importeer KOBA" hands over: the chosen file and the administration,
// year and mapping group it is read into, each a value of its own.
struct TrialBalanceImport {
    std::filesystem::path file;
    std::string company;
    std::string year;
    std::string group;
};

struct TrialBalanceWindowServices {
    // "data.sqlite" of the data folder; nothing is read or written when it is missing.
    std::function<std::filesystem::path()> workingDatabase;
    // A fresh connection to the settings database.
    std::function<Result<sqlite::Database>()> connectSettings;
    // Drops the result cache after a change of the trial balance.
    // Drops the result cache after a change: true when there was one, an
    // error (shown to the user) when it could not be dropped.
    std::function<Result<bool>()> dropResultCache;
    // Reads a trial balance file into the administration and year and returns
    // when it is done or given up.
    std::function<void(QWidget* parent, const TrialBalanceImport& request)> importTrialBalance;
    // The file for "Importeer KOBA"; empty when none was chosen.
    std::function<QString(QWidget* parent)> chooseImportFile;
    // Asks for a line of text (digits only when asked); "" when cancelled.
    std::function<QString(QWidget* parent, const QString& prompt, const QString& initial, bool digitsOnly)> askText;
    // A question with "Ja" and "Nee"; true for "Ja".
    std::function<bool(QWidget* parent, const QString& question, const QString& explanation)> confirm;
    std::function<void(QWidget* parent, const QString& text)> showMessage;
    // Runs a drag of accounts out of the list; the default is QDrag::exec.
    std::function<void(QDrag* drag)> runDrag;
    std::function<void()> beep;
};

// Dialogs through ADFtextInputWindow, QFileDialog and message boxes; the
// databases, the import and the cache are left for the caller.
TrialBalanceWindowServices defaultTrialBalanceWindowServices();

class WindowKOBAeditor : public QDialog {
    Q_OBJECT
public:
    explicit WindowKOBAeditor(TrialBalanceWindowServices services, QWidget* parent = nullptr);
    ~WindowKOBAeditor() override;

    TrialBalanceView* LBkoba() const { return m_LBkoba; }
    TrialBalanceModel* kobaModel() const { return m_model; }
    MappingTreeView* LBmapgroup() const { return m_LBmapgroup; }
    QComboBox* PMcompanyID() const { return m_PMcompanyID; }
    QComboBox* PMyear() const { return m_PMyear; }
    QComboBox* PMgroup() const { return m_PMgroup; }
    QPushButton* PBok() const { return m_PBok; }
    QPushButton* PBimporteerKOBA() const { return m_PBimporteerKOBA; }
    QPushButton* PBaanvullenNUL() const { return m_PBaanvullenNUL; }
    QPushButton* PBgetallen1000() const { return m_PBgetallen1000; }
    QLabel* LBCY() const { return m_LBCY; }
    QLabel* LBPY() const { return m_LBPY; }
    BalanceLight* OvalCY() const { return m_OvalCY; }
    BalanceLight* OvalPY() const { return m_OvalPY; }

    // Whether a real administration and year are chosen, so changes may be written.
    bool canEdit() const;
    // An import also needs a mapping group read from the settings.
    bool canImport() const;

    void UpdateBoxen();
    void UpdatePMgroup();
    void SHOWkobaInLB();
    void VulLBmapgroupMetMappings(const QString& group);

    void LBkoba_DoubleClick(int row, int column);
    void LBkoba_ContextualMenuAction(const QString& item);
    void PBimporteerKOBA_Action();
    void PBaanvullenNUL_Action();
    void PBgetallen1000_Action();
    void LBmapgroup_ExpandRow(int row);
    void LBmapgroup_CollapseRow(int row);
    // Collects the accounts a drag of the list carries; false when there are none.
    bool LBkoba_DragRow(int pressedRow);
    void LBmapgroup_DropObjectOnRow(int row, bool onRow);

    const std::vector<int>& mDragRows() const { return m_dragRows; }
    const MappingTree& mappingTree() const { return m_tree; }

private:
    enum class Access { Read, Edit };
    Result<sqlite::Database> openWorking(Access access) const;
    bool workingDatabaseExists() const;
    std::string company() const;
    std::string year() const;
    void say(const QString& text);
    void changed();
    void updateCommands();
    void startAccountDrag(int pressedRow);
    bool acceptsDrop(const QMimeData* data, const QObject* source) const;
    void addRow();

    TrialBalanceWindowServices m_services;
    TrialBalanceView* m_LBkoba = nullptr;
    TrialBalanceModel* m_model = nullptr;
    QPushButton* m_PBok = nullptr;
    QComboBox* m_PMcompanyID = nullptr;
    QComboBox* m_PMyear = nullptr;
    QPushButton* m_PBimporteerKOBA = nullptr;
    QComboBox* m_PMgroup = nullptr;
    BalanceLight* m_OvalCY = nullptr;
    QLabel* m_LBCY = nullptr;
    BalanceLight* m_OvalPY = nullptr;
    QLabel* m_LBPY = nullptr;
    QPushButton* m_PBaanvullenNUL = nullptr;
    QPushButton* m_PBgetallen1000 = nullptr;
    MappingTreeView* m_LBmapgroup = nullptr;

    double m_dCurrentYR = 0;
    double m_dPreviousYR = 0;
    std::vector<int> m_dragRows;
    std::vector<std::string> m_dragAccIDs;
    // The data of the drag in progress; drops of any other data are refused.
    const QMimeData* m_activeDrag = nullptr;
    MappingTree m_tree;
    std::string m_treeGroup;
    // The popups hold the administrations and years of the ledger.
    bool m_ledgerRead = false;
    bool m_groupsRead = false; // the groups popup holds the settings' groups, not its placeholders
    bool m_filling = false;
};

} // namespace tallyrin::reference
