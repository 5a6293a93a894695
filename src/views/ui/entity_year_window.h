#pragma once

// The entity and year filter window `WindowMultipleFilter` ("Entiteit en
// jaarselectie"): the option lists DECLenFUNCTIES::sFILTERoptionsENTITY and
// sFILTERoptionsYEAR with a check box per row. A tick changes its option entry
// at once; OK sets the entity and year filter from the ticks. A double-click on
// an entity's identifier or name renames it in the working database.

#include "platform/result.h"

#include <QDialog>

#include <filesystem>
#include <functional>
#include <string>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tallyrin::views {

struct EntityYearWindowServices {
    std::function<std::filesystem::path()> workingDatabase; // "data.sqlite"
    // The one-line input dialog: the answer, empty when cancelled.
    std::function<std::string(QWidget* parent, const std::string& prompt, const std::string& value)> askText;
    std::function<void(QWidget* parent, const QString& message)> showMessage;
    // Drops the result cache after a change: true when there was one, an
    // error (shown to the user) when it could not be dropped.
    std::function<Result<bool>()> dropResultCache;
};
EntityYearWindowServices defaultEntityYearWindowServices();

class WindowMultipleFilter : public QDialog {
    Q_OBJECT
public:
    explicit WindowMultipleFilter(
        EntityYearWindowServices services = defaultEntityYearWindowServices(), QWidget* parent = nullptr);

    QTreeWidget* LBentity() const { return m_LBentity; }
    QTreeWidget* LByear() const { return m_LByear; }
    QPushButton* PBok() const { return m_PBok; }

    void Filtervullen();
    // Renames the identifier (column 1) or name (column 2) of an entity row.
    void LBentity_DoubleClick(int row, int column);
    void PBok_Action();

private:
    void Event_Open();
    void ticked(QTreeWidgetItem* item, int column, bool entity);

    EntityYearWindowServices m_services;
    bool m_filling = false;

    QLabel* m_LBentiteit = nullptr;
    QTreeWidget* m_LBentity = nullptr;
    QLabel* m_LBjaar = nullptr;
    QTreeWidget* m_LByear = nullptr;
    QPushButton* m_PBok = nullptr;
};

} // namespace tallyrin::views
