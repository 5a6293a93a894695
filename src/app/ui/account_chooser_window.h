#pragma once

// The ledger-account chooser `WindowSelectgrootboek`: the accounts of the
// working database under an editable filter row, sortable by heading. OK
// answers the first cell of the selected row ("" without one), Annuleren
// answers "**ANUL**", the close box answers nothing.

#include "core/entity_year_filter.h"

#include <QDialog>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

class QPushButton;
class QTableWidget;

namespace tallyrin::app {

inline constexpr const char* kFilterRowTag = "invul";
inline constexpr const char* kCancelledChoice = "**ANUL**";

// The filter of the typed texts: "contains" conditions on accID, accDesc and
// accTp, joined with AND, each text bound; empty texts add nothing.
SqlFilter accountFilter(const std::string& account, const std::string& name, const std::string& kind);

class WindowSelectgrootboek : public QDialog {
    Q_OBJECT
public:
    // The open chooser, or a new one; it is destroyed when it closes.
    static WindowSelectgrootboek* instance(QWidget* parent = nullptr);
    ~WindowSelectgrootboek() override;

    QTableWidget* LBselectGrootboek() const { return m_list; }
    QPushButton* PBok() const { return m_PBok; }
    QPushButton* PBannuleren() const { return m_PBannuleren; }

    // Refills the account rows under the filter of the filter row.
    void toevoegen();
    const SqlFilter& filter() const { return m_filter; }
    void LBselectGrootboek_CellLostFocus(int row, int column);
    void LBselectGrootboek_HeaderPressed(int column);
    void PBok_Action();
    void PBannuleren_Action();

    std::filesystem::path fDatabase; // "data.sqlite" of the data folder

signals:
    // OK or Annuleren, right before the chooser closes.
    void answered(const std::string& account);

private:
    explicit WindowSelectgrootboek(QWidget* parent);
    void Event_Open();
    void makeFilterRow(int row);

    QTableWidget* m_list = nullptr;
    QPushButton* m_PBok = nullptr;
    QPushButton* m_PBannuleren = nullptr;
    std::map<int, bool> m_descending; // per column: the direction of its last sort
    SqlFilter m_filter; // built from the filter row
};

// Shows the chooser modally and returns its answer, "" when it gave none.
std::string chooseLedgerAccount(QWidget* parent);

} // namespace tallyrin::app
