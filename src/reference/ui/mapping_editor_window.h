#pragma once

// "Mapping(groep) beheer": the mapping groups at the top, the lines of the
// selected group below. Every change is written at once.

#include "platform/result.h"
#include "platform/sqlite.h"
#include "reference/ui/add_mapping_dialog.h"

#include <QDialog>

#include <functional>
#include <optional>

class QListWidget;
class QPushButton;
class QTreeWidget;

namespace tallyrin::reference {

struct MappingEditorServices {
    // A fresh connection to the settings database, one per operation.
    std::function<Result<sqlite::Database>()> connect;
    // Replaces the built-in group by the scheme of the resources folder, whole
    // or not at all.
    std::function<Status()> refreshBuiltInGroup;
    // Drops the result cache after a change of groups or lines.
    // Drops the result cache after a change: true when there was one, an
    // error (shown to the user) when it could not be dropped.
    std::function<Result<bool>()> dropResultCache;
    // Asks for a line of text; "" when cancelled.
    std::function<QString(QWidget* parent, const QString& prompt)> askText;
    // Asks for a mapping line; empty when cancelled.
    std::function<std::optional<MappingAnswer>(QWidget* parent)> askMapping;
    // The "Ja"/"Annuleer" question; true for "Ja".
    std::function<bool(QWidget* parent, const QString& question)> confirm;
    std::function<void(QWidget* parent, const QString& text)> showMessage;
};

// Dialogs through ADFtextInputWindow, WindowADDmapping and message boxes;
// connect, the refresh and the cache are left for the caller.
MappingEditorServices defaultMappingEditorServices();

class WindowSETUPeigenMapping : public QDialog {
    Q_OBJECT
public:
    explicit WindowSETUPeigenMapping(MappingEditorServices services, QWidget* parent = nullptr);

    QListWidget* LBMappingGroup() const { return m_LBMappingGroup; }
    QTreeWidget* LBmapping() const { return m_LBmapping; }
    QPushButton* PBaddgroep() const { return m_PBaddgroep; }
    QPushButton* PBmapADD() const { return m_PBmapADD; }
    QPushButton* PBmapDEL() const { return m_PBmapDEL; }
    QPushButton* PBOK() const { return m_PBOK; }

    void VulLBgroupMetMappinggroepen();
    void ToonMappingsVoorGroep(const QString& group);
    void ADDmappingGROUP();
    void VerwijderGroepEnMappings(const QString& group);
    void ADDmapping();
    void DELmapping();
    // The context-menu entries, by their text.
    void LBMappingGroup_ContextualMenuAction(const QString& item);
    void LBmapping_ContextualMenuAction(const QString& item);

private:
    QString currentGroup() const;
    bool connectOrSay(sqlite::Database& db, const char* failure);
    void say(const QString& text);
    void changed();

    MappingEditorServices m_services;
    QListWidget* m_LBMappingGroup = nullptr;
    QTreeWidget* m_LBmapping = nullptr;
    QPushButton* m_PBaddgroep = nullptr;
    QPushButton* m_PBmapADD = nullptr;
    QPushButton* m_PBmapDEL = nullptr;
    QPushButton* m_PBOK = nullptr;
    bool m_filling = false;
};

} // namespace tallyrin::reference
