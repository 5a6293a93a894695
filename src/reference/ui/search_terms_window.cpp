/*
 * Shows a modal dialog in which a user maintains groups of search terms kept in a database.
 * Handlers check the selection and refuse built-in groups, ask for input through the injected
 * services, open a connection for that one operation and write. Afterwards they refill the
 * affected list from the database, so the widgets show what is stored rather than what was typed.
 * The group selected on the left is the key for every term operation. A shared flag mutes the
 * group list's signals while code itself changes its items, and each successful write ends by
 * dropping the result cache.
 */
#include "reference/ui/search_terms_window.h"

#include "core/shared_state.h"
#include "core/ui/dialog_frame.h"
#include "core/ui/popup_menu.h"
#include "core/ui/qt_helpers.h"
#include "core/ui/text_input_window.h"
#include "reference/search_terms.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>

namespace tallyrin::reference {

// Only the three dialog functions are assigned. With connect still empty connectOrSay reports a
// failed connection, and with dropResultCache still empty changed() does nothing.
SearchTermsWindowServices defaultSearchTermsWindowServices()
{
    SearchTermsWindowServices services;
    services.askText = [](QWidget* parent, const QString& prompt, const QString& initial) {
        ADFtextInputWindow dialog(prompt, initial, false, parent);
        dialog.exec();
        return qs(dialog.answer());
    };
    services.confirm = [](QWidget* parent, const QString& question) {
        QMessageBox box(QMessageBox::NoIcon, QString(), question, QMessageBox::NoButton, parent);
        QPushButton* yes = box.addButton(QStringLiteral("Ja"), QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("Annuleer"), QMessageBox::RejectRole);
        box.exec();
        // The answer is found by comparing the clicked button, because custom buttons give exec()
        // no standard result to test. Escape or closing the box counts as the single reject button
        // and so as a no.
        return box.clickedButton() == yes;
    };
    services.showMessage
        = [](QWidget* parent, const QString& text) { QMessageBox::information(parent, QString(), text); };
    return services;
}

WindowZoektermen::WindowZoektermen(SearchTermsWindowServices services, QWidget* parent)
    : QDialog(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("WindowZoektermen"));
    setWindowTitle(QStringLiteral("Zoektermen bewerken"));
    setModal(true);
    setFixedSize(690, 550);

    auto* groups = new QGroupBox(QStringLiteral("Zoektermgroepen"), this);
    groups->setObjectName(QStringLiteral("GBgroepen"));
    groups->setGeometry(20, 20, 296, 475);
    // The list is a child of the window, not of the group box, so its geometry is in window
    // coordinates. It is created after the box and therefore stacked above it; reversing the order
    // would let the box cover it.
    m_LBgroup = new QTreeWidget(this);
    m_LBgroup->setObjectName(QStringLiteral("LBgroup"));
    m_LBgroup->setGeometry(31, 56, 273, 419);
    m_LBgroup->setRootIsDecorated(false);
    m_LBgroup->setColumnCount(2);
    m_LBgroup->setHeaderLabels({ QStringLiteral("Actief"), QStringLiteral("Groepsnaam") });
    m_LBgroup->header()->resizeSection(0, 60);
    m_LBgroup->header()->setStretchLastSection(true);
    m_LBgroup->setSelectionMode(QAbstractItemView::SingleSelection);
    // With this policy a right-click emits customContextMenuRequested, which is connected further
    // down, instead of being handled by the widget.
    m_LBgroup->setContextMenuPolicy(Qt::CustomContextMenu);

    auto* terms = new QGroupBox(QStringLiteral("Zoektermen"), this);
    terms->setObjectName(QStringLiteral("GBtermen"));
    terms->setGeometry(340, 20, 330, 475);
    m_LBzoekterm = new QListWidget(this);
    m_LBzoekterm->setObjectName(QStringLiteral("LBzoekterm"));
    m_LBzoekterm->setGeometry(352, 56, 298, 412);
    m_LBzoekterm->setSelectionMode(QAbstractItemView::SingleSelection);
    m_LBzoekterm->setContextMenuPolicy(Qt::CustomContextMenu);

    m_PBok = new QPushButton(QStringLiteral("OK"), this);
    m_PBok->setObjectName(QStringLiteral("PBok"));
    m_PBok->setGeometry(537, 507, 120, 30);
    // Both settings are needed to keep Enter from pressing OK and closing the dialog, since push
    // buttons in a QDialog are auto-default unless told otherwise.
    m_PBok->setAutoDefault(false);
    m_PBok->setDefault(false);
    connect(m_PBok, &QPushButton::clicked, this, &QDialog::accept);

    // The signal also arrives when a selection disappears; currentGroup() is then null and nothing
    // is loaded. During a refill m_filling suppresses it.
    connect(m_LBgroup, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!m_filling && !currentGroup().isNull())
            ToonZoektermenVoorGroep(currentGroup());
    });
    // Qt emits itemChanged for changes made by code as well as by the user. Only column 0 holds
    // the check box, so changes to the name column write nothing.
    connect(m_LBgroup, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (m_filling || column != 0)
            return;
        sqlite::Database db;
        if (!connectOrSay(db, "Kan geen verbinding maken met de database.")) {
            // The check box has already flipped when the signal arrives, so a failure must flip it
            // back. The flag surrounds that step because setCheckState emits itemChanged again,
            // which would start another write.
            m_filling = true;
            item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
            m_filling = false;
            return;
        }
        // This is the state after the click. Ticking an inactive group gives true here, and the
        // failure branch below then restores Unchecked.
        const bool on = item->checkState(0) == Qt::Checked;
        if (auto status = setSearchGroupActive(db, item->text(1).toStdString(), on); !status) {
            m_services.showMessage(
                this, QStringLiteral("Fout bij updaten van GroepAanUit: ") + qs(status.error().message));
            m_filling = true;
            item->setCheckState(0, on ? Qt::Unchecked : Qt::Checked);
            m_filling = false;
            return;
        }
        changed();
    });
    connect(m_LBgroup, &QTreeWidget::itemDoubleClicked, this, [this] { LBgroup_DoubleClick(); });
    connect(m_LBzoekterm, &QListWidget::itemDoubleClicked, this, [this] { LBzoekterm_DoubleClick(); });
    // Item views report this position in viewport coordinates, so it is mapped through the
    // viewport and not through the widget. The chosen entry comes back as its text, which must
    // stay equal to the strings compared in LBgroup_ContextualMenuAction.
    connect(m_LBgroup, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        auto* menu = new QMenu(this);
        menu->addAction(QStringLiteral("Nieuwe groep toevoegen"));
        menu->addAction(QStringLiteral("Groep verwijderen"));
        popUpMenu(menu, m_LBgroup->viewport()->mapToGlobal(at),
            [this](const QString& chosen) { LBgroup_ContextualMenuAction(chosen); });
    });
    connect(m_LBzoekterm, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        auto* menu = new QMenu(this);
        menu->addAction(QStringLiteral("Zoekterm toevoegen"));
        menu->addAction(QStringLiteral("Zoekterm verwijderen"));
        popUpMenu(menu, m_LBzoekterm->viewport()->mapToGlobal(at),
            [this](const QString& chosen) { LBzoekterm_ContextualMenuAction(chosen); });
    });

    centreOnMainScreen(*this);
    VulLBgroupMetZoekgroepen();
}

// Gives a null string when nothing is selected, which the callers test with isNull(). Single
// selection mode means the front item is the only one.
QString WindowZoektermen::currentGroup() const
{
    const auto selected = m_LBgroup->selectedItems();
    return selected.isEmpty() ? QString() : selected.front()->text(1);
}

// An unset connect is turned into an error, so it takes the same path as a failed connection. On
// failure the caller's text is shown, db is left untouched and the caller must stop; on success
// the connection is moved into db.
bool WindowZoektermen::connectOrSay(sqlite::Database& db, const char* failure)
{
    auto opened = m_services.connect ? m_services.connect() : Result<sqlite::Database>(Error::make(ErrorKind::Io, ""));
    if (!opened) {
        m_services.showMessage(this, QString::fromUtf8(failure));
        return false;
    }
    db = std::move(opened.value());
    return true;
}

// Called only after a write has succeeded. If the cache cannot be dropped the user is told, but
// the write itself stays in place.
void WindowZoektermen::changed()
{
    if (m_services.dropResultCache)
        if (const Result<bool> dropped = m_services.dropResultCache(); !dropped.ok() && m_services.showMessage)
            m_services.showMessage(
                this, QStringLiteral("Fout bij verwijderen cache: ") + QString::fromStdString(dropped.error().message));
}

// Returns before clear() when connecting or reading fails, so the old list remains visible. A
// successful refill replaces all the items and leaves no group selected; callers that still need
// the name must take it beforehand.
void WindowZoektermen::VulLBgroupMetZoekgroepen()
{
    sqlite::Database db;
    if (!connectOrSay(db, "Kan geen verbinding maken met de database."))
        return;
    auto groups = listSearchGroups(db);
    if (!groups) {
        m_services.showMessage(this, QStringLiteral("Fout bij ophalen van groepen: ") + qs(groups.error().message));
        return;
    }
    // Setting check states and texts on items already in the tree emits itemChanged. Without the
    // flag, loading the list would write each group's state back to the database.
    m_filling = true;
    m_LBgroup->clear();
    for (const auto& group : groups.value()) {
        auto* item = new QTreeWidgetItem(m_LBgroup);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, group.active ? Qt::Checked : Qt::Unchecked);
        item->setText(1, qs(group.name));
    }
    m_LBgroup->clearSelection();
    m_filling = false;
}

// Clears first, unlike the group list: after a failure the right side is empty instead of showing
// the terms of the group selected earlier.
void WindowZoektermen::ToonZoektermenVoorGroep(const QString& group)
{
    m_LBzoekterm->clear();
    sqlite::Database db;
    if (!connectOrSay(db, "Kan geen verbinding maken met de database."))
        return;
    auto terms = listSearchTerms(db, group.toStdString());
    if (!terms) {
        m_services.showMessage(this, QStringLiteral("Fout bij ophalen van zoektermen: ") + qs(terms.error().message));
        return;
    }
    for (const auto& term : terms.value())
        m_LBzoekterm->addItem(qs(term));
}

// The action is picked by the exact menu text; any other text does nothing.
void WindowZoektermen::LBgroup_ContextualMenuAction(const QString& item)
{
    if (item == QStringLiteral("Nieuwe groep toevoegen")) {
        const QString name
            = m_services.askText(this, QStringLiteral("Voer de naam van de nieuwe groep in:"), QString());
        // askText gives an empty string on cancel, so cancelling and entering only spaces both end
        // here, before a connection is opened.
        if (name.trimmed().isEmpty())
            return;
        sqlite::Database db;
        if (!connectOrSay(db, "Kon geen verbinding maken met de database."))
            return;
        // There are three outcomes: an error, a name that was already stored, or a real insert.
        // Only the insert drops the cache, while the list is reloaded after all three.
        auto added = addSearchGroup(db, name.toStdString());
        if (!added)
            m_services.showMessage(this, QStringLiteral("Fout bij toevoegen van groep: ") + qs(added.error().message));
        else if (added.value() == WriteOutcome::AlreadyStored)
            m_services.showMessage(this, QStringLiteral("Deze groep bestaat al."));
        else
            changed();
        VulLBgroupMetZoekgroepen();
        return;
    }
    if (item == QStringLiteral("Groep verwijderen")) {
        // The name is copied before the question is asked and stays the key for the delete,
        // independent of later changes to the list.
        const QString name = currentGroup();
        if (name.isNull())
            return;
        if (isBuiltInSearchGroup(name.toStdString())) {
            m_services.showMessage(this, QStringLiteral("Deze groep mag niet worden verwijderd."));
            return;
        }
        if (!m_services.confirm(
                this, QStringLiteral("Weet je zeker dat je de groep '") + name + QStringLiteral("' wilt verwijderen?")))
            return;
        sqlite::Database db;
        if (connectOrSay(db, "Kan geen verbinding maken met de database.")) {
            if (auto status = deleteSearchGroup(db, name.toStdString()); !status)
                m_services.showMessage(
                    this, QStringLiteral("Fout bij verwijderen van groep: ") + qs(status.error().message));
            else
                changed();
        }
        VulLBgroupMetZoekgroepen();
        // The refill has removed the selection, so the terms on the right would otherwise belong
        // to a group that is no longer selected or no longer exists.
        m_LBzoekterm->clear();
    }
}

// Renames the selected group, with the old name both as the initial text of the prompt and as the
// key of the update. Built-in groups are refused before anything is asked.
void WindowZoektermen::LBgroup_DoubleClick()
{
    const QString oldName = currentGroup();
    if (oldName.isNull())
        return;
    if (isBuiltInSearchGroup(oldName.toStdString())) {
        m_services.showMessage(this, QStringLiteral("Standaardgroepen mogen niet worden aangepast."));
        return;
    }
    const QString newName = m_services.askText(this, QStringLiteral("Voer een nieuwe naam in voor de groep:"), oldName);
    // The comparison ignores case, so changing "Bank" to "bank" counts as no change and writes
    // nothing, just like a cancelled or blank answer.
    if (newName.trimmed().isEmpty() || newName.compare(oldName, Qt::CaseInsensitive) == 0)
        return;
    auto opened = m_services.connect();
    if (!opened)
        return;
    sqlite::Database db = std::move(opened.value());
    auto renamed = renameSearchGroup(db, oldName.toStdString(), newName.toStdString());
    if (!renamed)
        m_services.showMessage(this, QStringLiteral("Fout bij aanpassen van groep: ") + qs(renamed.error().message));
    else if (renamed.value() == WriteOutcome::AlreadyStored)
        m_services.showMessage(this, QStringLiteral("Deze groep bestaat al."));
    else
        changed();
    // Reloaded after an error or a duplicate too. As no group is selected afterwards, the term
    // list is emptied with it.
    VulLBgroupMetZoekgroepen();
    m_LBzoekterm->clear();
}

// Both entries need a selected group that is not built in; this is checked before looking at which
// entry was chosen.
void WindowZoektermen::LBzoekterm_ContextualMenuAction(const QString& item)
{
    const QString group = currentGroup();
    if (group.isNull())
        return;
    if (isBuiltInSearchGroup(group.toStdString())) {
        m_services.showMessage(this, QStringLiteral("Standaardgroepen kunnen niet worden aangepast."));
        return;
    }
    const bool adding = item.compare(QStringLiteral("Zoekterm toevoegen"), Qt::CaseInsensitive) == 0;
    const bool deleting = item.compare(QStringLiteral("Zoekterm verwijderen"), Qt::CaseInsensitive) == 0;
    if (!adding && !deleting)
        return;
    // Connecting comes before the prompt or question, so a connection failure is reported before
    // the user has entered anything.
    sqlite::Database db;
    if (!connectOrSay(db, "Kan geen verbinding maken met de database."))
        return;
    if (adding) {
        // The trimmed text is what gets stored and tested: " bank " is added as "bank", and a text
        // of only spaces adds nothing.
        const QString term
            = m_services.askText(this, QStringLiteral("Voer de zoekterm in die je wilt toevoegen:"), QString())
                  .trimmed();
        if (term.isEmpty())
            return;
        auto added = addSearchTerm(db, group.toStdString(), term.toStdString());
        if (!added)
            m_services.showMessage(
                this, QStringLiteral("Fout bij toevoegen van zoekterm: ") + qs(added.error().message));
        else if (added.value() == WriteOutcome::AlreadyStored)
            m_services.showMessage(this, QStringLiteral("Deze zoekterm bestaat al in de groep."));
        else
            changed();
    } else {
        // Deleting needs a selected term; without one the method ends with no question and no
        // reload.
        const auto selected = m_LBzoekterm->selectedItems();
        if (selected.isEmpty())
            return;
        const QString term = selected.front()->text();
        if (!m_services.confirm(this, QStringLiteral("Weet je zeker dat je deze zoekterm wilt verwijderen: ") + term))
            return;
        if (auto status = deleteSearchTerm(db, group.toStdString(), term.toStdString()); !status)
            m_services.showMessage(
                this, QStringLiteral("Fout bij verwijderen van zoekterm: ") + qs(status.error().message));
        else
            changed();
    }
    // Only the right-hand list is rebuilt, so the group stays selected and further terms can be
    // added to it directly.
    ToonZoektermenVoorGroep(group);
}

// Replaces one term within the selected group. It needs a selection in both lists, because the
// group name and the old term together identify what is changed.
void WindowZoektermen::LBzoekterm_DoubleClick()
{
    const QString group = currentGroup();
    const auto selected = m_LBzoekterm->selectedItems();
    if (group.isNull() || selected.isEmpty())
        return;
    if (isBuiltInSearchGroup(group.toStdString())) {
        m_services.showMessage(this, QStringLiteral("Zoektermen in standaardgroepen mogen niet worden aangepast."));
        return;
    }
    const QString oldTerm = selected.front()->text();
    const QString newTerm = m_services.askText(this, QStringLiteral("Voer een nieuwe zoekterm in:"), oldTerm);
    // Case is ignored here as well: "Huur" changed to "huur" leaves the stored term as it was.
    if (newTerm.trimmed().isEmpty() || newTerm.compare(oldTerm, Qt::CaseInsensitive) == 0)
        return;
    auto opened = m_services.connect();
    if (!opened)
        return;
    sqlite::Database db = std::move(opened.value());
    auto done = changeSearchTerm(db, group.toStdString(), oldTerm.toStdString(), newTerm.toStdString());
    if (!done)
        m_services.showMessage(this, QStringLiteral("Fout bij aanpassen van zoekterm: ") + qs(done.error().message));
    else if (done.value() == WriteOutcome::AlreadyStored)
        m_services.showMessage(this, QStringLiteral("Deze zoekterm bestaat al in deze groep."));
    else
        changed();
    ToonZoektermenVoorGroep(group);
}

} // namespace tallyrin::reference
