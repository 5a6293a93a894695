#pragma once

// "RGScodes bewerken": the accounts of one administration beside the code
// tree of one RGS version. Accounts dragged onto a code take it; the links
// stay pending until "Update auditfile" or the unsaved-changes question saves
// them with the version in force. Mask files carry links between
// administrations.

#include "core/dataset.h"
#include "reference/master_data_edits.h"
#include "reference/rgs_codes.h"
#include "reference/ui/editor_support.h"

#include <QDialog>
#include <QTreeWidget>

#include <functional>

class QComboBox;
class QMimeData;
class QPushButton;

namespace tallyrin::reference {

inline constexpr const char* kAccountRowsMimeType = "application/x-tallyrin-account-rows";
inline constexpr const char* kRgsFileUnreadableText = "Deze RGS versie kan niet worden gekozen: ";
inline constexpr const char* kMaskUnreadableText = "Het masker kan niet worden gelezen: ";

// The accounts list: drags its selected rows as their account table row
// numbers, in a private type that names the window they come from.
class RgsAccountList : public QTreeWidget {
public:
    explicit RgsAccountList(QByteArray origin, QWidget* parent);
    // What a drag of the selected rows carries; nullptr with none selected.
    QMimeData* selectionPayload() const;

protected:
    void startDrag(Qt::DropActions supportedActions) override;

private:
    QByteArray m_origin;
};

// The code tree: takes drops of the accounts list of its own window only, on
// a code row, and opens a closed folder that a drag hovers over.
class RgsCodeTree : public QTreeWidget {
public:
    using DropHandler = std::function<void(QTreeWidgetItem* code, const std::vector<std::int64_t>& accountRows)>;
    RgsCodeTree(QByteArray origin, QWidget* parent);
    void onDrop(DropHandler handler) { m_drop = std::move(handler); }
    // The account rows a payload carries; empty when it is not from this window.
    std::vector<std::int64_t> accountRows(const QMimeData* data) const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QByteArray m_origin;
    DropHandler m_drop;
};

class WindowRGSadd : public QDialog {
    Q_OBJECT
public:
    explicit WindowRGSadd(EditorServices services, QWidget* parent = nullptr);

    RgsAccountList* LBgrootboek() const { return m_accounts; }
    RgsCodeTree* LBrgs() const { return m_codes; }
    QComboBox* PMgrbtoonkeuze() const { return m_show; }
    QComboBox* PMcompanyID() const { return m_company; }
    QComboBox* PMyear() const { return m_year; }
    QComboBox* PMrgsSoort() const { return m_version; }
    QPushButton* PBopslaan() const { return m_save; }
    QPushButton* PBannuleren() const { return m_cancel; }
    QPushButton* PBopenMask() const { return m_openMask; }
    QPushButton* PBopslaanMask() const { return m_saveMask; }

    const Dataset& grbDataset() const { return m_grbDataset; }
    bool bChanged() const { return m_changed; }
    const Administration& selected() const { return m_selected; }
    const std::string& sRGSversionSelected() const { return m_versionDigits; }

    void LoadGrootboek();
    // Saves the links with the version in force; false (and told) when
    // nothing was written.
    bool UpdateRGSADF();
    void Refresh();
    void toevoegenGRB();
    void ToevoegenRGS();
    void PBopenMask_Action();
    void PBopslaanMask_Action();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Event_Open();
    // Reads the code table of the version in force and describes the
    // accounts' codes; false (everything kept) when it cannot be read.
    bool Checkreedsgemapt();
    void applyCodes(std::vector<RgsCode> codes);
    void LBrgs_ExpandRow(QTreeWidgetItem* item);
    void LBrgs_DropObjectOnRow(QTreeWidgetItem* code, const std::vector<std::int64_t>& accountRows);
    void choiceChanged(QComboBox* choice);
    void PMrgsSoort_Change();
    bool settlePending(bool keepLinksOnDontSave);
    void setBack(QComboBox* choice, int index);
    QTreeWidgetItem* addCode(QTreeWidgetItem* parent, std::size_t row);

    EditorServices m_services;
    EdgeLayout m_layout;
    QByteArray m_origin;
    QComboBox* m_show = nullptr;
    QComboBox* m_company = nullptr;
    QComboBox* m_year = nullptr;
    QComboBox* m_version = nullptr;
    RgsAccountList* m_accounts = nullptr;
    RgsCodeTree* m_codes = nullptr;
    QPushButton* m_openMask = nullptr;
    QPushButton* m_saveMask = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;

    Dataset m_grbDataset;
    std::vector<RgsCode> m_rgsCodes; // the code table of the version in force
    bool m_building = true; // bOpbouw
    bool m_start = false;
    bool m_changed = false;
    bool m_settingBack = false;
    Administration m_selected;
    int m_selectedCompany = 0;
    int m_selectedYear = 0;
    int m_selectedVersion = kOpeningRgsVersion;
    std::string m_versionDigits;
};

} // namespace tallyrin::reference
