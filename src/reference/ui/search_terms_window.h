#pragma once

// "Zoektermen bewerken": the user's search-term groups on the left, the terms
// of the selected group on the right. Every change is written at once.

#include "platform/result.h"
#include "platform/sqlite.h"

#include <QDialog>

#include <functional>

class QTreeWidget;
class QListWidget;
class QGroupBox;
class QPushButton;

namespace tallyrin::reference {

struct SearchTermsWindowServices {
    // A fresh connection to the settings database, one per operation.
    std::function<Result<sqlite::Database>()> connect;
    // Drops the result cache after a change of groups or terms.
    // Drops the result cache after a change: true when there was one, an
    // error (shown to the user) when it could not be dropped.
    std::function<Result<bool>()> dropResultCache;
    // Asks for a line of text; "" when cancelled.
    std::function<QString(QWidget* parent, const QString& prompt, const QString& initial)> askText;
    // The "Ja"/"Annuleer" question; true for "Ja".
    std::function<bool(QWidget* parent, const QString& question)> confirm;
    std::function<void(QWidget* parent, const QString& text)> showMessage;
};

// Dialogs through ADFtextInputWindow and message boxes; connect and the cache
// are left for the caller.
SearchTermsWindowServices defaultSearchTermsWindowServices();

class WindowZoektermen : public QDialog {
    Q_OBJECT
public:
    explicit WindowZoektermen(SearchTermsWindowServices services, QWidget* parent = nullptr);

    QTreeWidget* LBgroup() const { return m_LBgroup; }
    QListWidget* LBzoekterm() const { return m_LBzoekterm; }
    QPushButton* PBok() const { return m_PBok; }

    void VulLBgroupMetZoekgroepen();
    void ToonZoektermenVoorGroep(const QString& group);
    // The context-menu entries, by their text.
    void LBgroup_ContextualMenuAction(const QString& item);
    void LBzoekterm_ContextualMenuAction(const QString& item);
    void LBgroup_DoubleClick();
    void LBzoekterm_DoubleClick();

private:
    QString currentGroup() const;
    bool connectOrSay(sqlite::Database& db, const char* failure);
    void changed();

    SearchTermsWindowServices m_services;
    QTreeWidget* m_LBgroup = nullptr;
    QListWidget* m_LBzoekterm = nullptr;
    QPushButton* m_PBok = nullptr;
    bool m_filling = false;
};

} // namespace tallyrin::reference
