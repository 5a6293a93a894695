/*
 * Lists the stored filters and lets the user store, choose or delete one. The document given at
 * construction fixes the mode: a non-empty one can be stored under a typed name, an empty one
 * means a stored document is to be chosen. Each database action opens the settings database anew
 * through settings(), which reports a failure itself, so its callers just return. UpdateLBfilters
 * rebuilds the list, and the code in its first column is the key that choosing and deleting work
 * by. A choice goes into m_answer right before accept(), to be read once the dialog has ended.
 */
#include "views/ui/saved_filters_window.h"

#include "core/settings_store.h"
#include "core/shared_state.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/dialog_frame.h"
#include "core/ui/qt_helpers.h"
#include "database/parked_store.h"
#include "views/saved_filters.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>

namespace tallyrin::views {

namespace {

QPushButton* button(const char* caption, const char* name, QWidget* parent, int x, int y)
{
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(x, y, 116, 32);
    return b;
}

} // namespace

SavedFiltersServices defaultSavedFiltersServices()
{
    SavedFiltersServices services;
    services.openSettings = [] { return core::openSettings(); };
    services.today = [] { return database::todaySqlDate(); };
    services.showMessage = [](QWidget* parent, const QString& message) {
        QMessageBox box(QMessageBox::NoIcon, QString(), message, QMessageBox::Ok, parent);
        box.exec();
    };
    return services;
}

// Builds the controls and their connections first and calls Event_Open last, since that fills the
// list and switches buttons that must exist by then.
FILTERwindow::FILTERwindow(SavedFiltersServices services, std::string document, QWidget* parent)
    : QDialog(parent)
    , m_services(std::move(services))
    , m_document(std::move(document))
{
    setUpFixedDialog(*this, "FILTERwindow", QStringLiteral("Filters beheer"), 686, 542);
    m_LBfilters = new QTreeWidget(this);
    m_LBfilters->setObjectName(QStringLiteral("LBfilters"));
    m_LBfilters->setGeometry(29, 30, 630, 305);
    m_LBfilters->setRootIsDecorated(false);
    m_LBfilters->setSelectionMode(QAbstractItemView::SingleSelection);
    m_LBfilters->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_PBchooseFILTER = button("Kiezen", "PBchooseFILTER", this, 24, 365);
    m_PBaddFILTER = button("Toevoegen", "PBaddFILTER", this, 198, 365);
    m_PBdeleteFILTER = button("Verwijderen", "PBdeleteFILTER", this, 383, 365);
    m_PBannuleren = button("Annuleren", "PBannuleren", this, 544, 365);
    m_LBnaam = new QLabel(QStringLiteral("Naam filter:"), this);
    m_LBnaam->setObjectName(QStringLiteral("LBnaam"));
    m_LBnaam->setGeometry(37, 425, 264, 20);
    m_TFnaam = new QLineEdit(this);
    m_TFnaam->setObjectName(QStringLiteral("TFnaam"));
    m_TFnaam->setGeometry(313, 423, 346, 22);
    withoutDefaultOrCancelButton(*this);

    connect(m_PBchooseFILTER, &QPushButton::clicked, this, [this] { PBchooseFILTER_Action(); });
    connect(m_PBaddFILTER, &QPushButton::clicked, this, [this] { PBaddFILTER_Action(); });
    connect(m_PBdeleteFILTER, &QPushButton::clicked, this, [this] { PBdeleteFILTER_Action(); });
    connect(m_PBannuleren, &QPushButton::clicked, this, [this] { PBannuleren_Action(); });

    Event_Open();
}

void FILTERwindow::Event_Open()
{
    // Without a parent the dialog keeps its default place. Otherwise it is centred on the parent's
    // top-level window: with that window at left 100 and 1000 wide, a dialog 686 wide goes to 100
    // + 157 = 257. A negative result becomes 0, which keeps the title bar reachable.
    if (const QWidget* main = parentWidget() ? parentWidget()->window() : nullptr) {
        const QRect area = main->frameGeometry();
        const int left = area.left() + static_cast<int>((area.width() - width()) / 2.0);
        const int top = area.top() + static_cast<int>((area.height() - height()) / 2.0);
        move(std::max(left, 0), std::max(top, 0));
    }
    m_LBfilters->setColumnCount(3);
    m_LBfilters->setHeaderLabels({ QStringLiteral("ID"), QStringLiteral("Naam"), QStringLiteral("Toev. datum") });
    m_LBfilters->header()->setVisible(true);
    // The list is 630 wide here, which gives columns of 63, 441 and 126.
    const int listWidth = m_LBfilters->width();
    m_LBfilters->setColumnWidth(0, listWidth * 10 / 100);
    m_LBfilters->setColumnWidth(1, listWidth * 70 / 100);
    m_LBfilters->setColumnWidth(2, listWidth * 20 / 100);

    // Exactly one of the two buttons is enabled, so a window opened to store cannot return an
    // answer and one opened to choose cannot store.
    const bool storing = !m_document.empty();
    m_PBaddFILTER->setEnabled(storing);
    m_PBchooseFILTER->setEnabled(!storing);
    UpdateLBfilters();
}

void FILTERwindow::tell(const Error& error)
{
    // showMessage may be left unset, in which case errors pass silently; openSettings and today
    // are called without such a check and must be set.
    if (m_services.showMessage)
        m_services.showMessage(this, qs(error.message));
}

std::optional<sqlite::Database> FILTERwindow::settings()
{
    auto opened = m_services.openSettings();
    if (!opened) {
        // The error is rebuilt with its kind and file kept, so that just the message gains the
        // Dutch introduction.
        tell(Error::make(opened.error().kind,
            "De instellingendatabase kan niet geopend worden: " + opened.error().message, opened.error().file));
        return std::nullopt;
    }
    return std::move(*opened);
}

std::string FILTERwindow::selectedCode() const
{
    // Column 0 holds the code, and an empty string stands for no selection; the callers stop on
    // it.
    const QList<QTreeWidgetItem*> selected = m_LBfilters->selectedItems();
    return selected.isEmpty() ? std::string() : selected.front()->text(0).toStdString();
}

void FILTERwindow::UpdateLBfilters()
{
    // The list is emptied before the database is opened, so after a failure it stays empty and
    // shows no outdated rows.
    m_LBfilters->clear();
    auto db = settings();
    if (!db)
        return;
    auto rows = listSavedFilters(*db);
    if (!rows) {
        tell(rows.error());
        return;
    }
    for (const SavedFilterRow& row : *rows) {
        // Constructing the item with the tree as parent both appends it and gives the tree
        // ownership.
        auto* item = new QTreeWidgetItem(m_LBfilters);
        item->setText(0, qs(row.code));
        item->setText(1, qs(row.naam));
        item->setText(2, qs(row.datum));
    }
}

void FILTERwindow::PBaddFILTER_Action()
{
    const std::string name = m_TFnaam->text().toStdString();
    // The name is not trimmed, so a name of spaces alone passes this check.
    if (name.empty()) {
        if (m_services.showMessage)
            m_services.showMessage(this, QStringLiteral("Geef eerst een naam op van het filter!"));
        return;
    }
    auto db = settings();
    if (!db)
        return;
    auto stored = storeSavedFilter(*db, name, m_document, m_services.today());
    if (!stored) {
        tell(stored.error());
        return;
    }
    // m_answer stays empty here: a caller that stored a document gets an empty answer back.
    accept();
}

void FILTERwindow::PBchooseFILTER_Action()
{
    const std::string code = selectedCode();
    if (code.empty())
        return;
    auto db = settings();
    if (!db)
        return;
    auto document = savedFilterDocumentOf(*db, code);
    if (!document) {
        tell(document.error());
        return;
    }
    // Two levels are unpacked: the result tells whether the read succeeded, the optional inside it
    // whether the row still exists. A row that has gone since the list was filled is reported, and
    // the list is refreshed with the window left open.
    if (!*document) {
        if (m_services.showMessage)
            m_services.showMessage(this, QStringLiteral("Het filter %1 bestaat niet meer.").arg(qs(code)));
        UpdateLBfilters();
        return;
    }
    m_answer = **document;
    accept();
}

void FILTERwindow::PBdeleteFILTER_Action()
{
    const std::string code = selectedCode();
    if (code.empty())
        return;
    auto db = settings();
    if (!db)
        return;
    // The filter is deleted without asking for confirmation. The list is rebuilt after a failure
    // too, so it shows what the table really holds.
    if (Status removed = deleteSavedFilter(*db, code); !removed)
        tell(removed.error());
    UpdateLBfilters();
    m_LBfilters->clearSelection();
}

void FILTERwindow::PBannuleren_Action()
{
    m_answer.clear();
    reject();
}

} // namespace tallyrin::views
