/*
 * Manages mapping groups and the lines in them, with groups in the upper list and the selected
 * group's lines below. Buttons and context menus lead to the same actions, which open a database
 * connection, write, report the outcome and then reload from the database instead of patching the
 * lists. Successful writes also have the result cache dropped. Reloading the groups clears the
 * selection and the lines, while reloading lines keeps the group selected. Most dialogs and
 * outside actions come in as service functions.
 */
#include "reference/ui/mapping_editor_window.h"

#include "core/shared_state.h"
#include "core/ui/dialog_frame.h"
#include "core/ui/popup_menu.h"
#include "core/ui/qt_helpers.h"
#include "core/ui/text_input_window.h"
#include "reference/mapping_scheme.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>

namespace tallyrin::reference {

namespace {

QPushButton* button(QWidget* parent, const char* name, const QString& caption, int x, int y, int width, int height)
{
    auto* pushButton = new QPushButton(caption, parent);
    pushButton->setObjectName(QString::fromUtf8(name));
    pushButton->setGeometry(x, y, width, height);
    // Keeps Return from pressing a button in the dialog by accident of focus or creation order.
    pushButton->setAutoDefault(false);
    pushButton->setDefault(false);
    return pushButton;
}

} // namespace

MappingEditorServices defaultMappingEditorServices()
{
    // Only the dialogs are filled in here. The connection, the cache drop and the refresh of the
    // built-in group stay unset until the caller supplies them, and the window checks for each
    // before calling it.
    MappingEditorServices services;
    services.askText = [](QWidget* parent, const QString& prompt) {
        ADFtextInputWindow dialog(prompt, {}, false, parent);
        dialog.exec();
        return qs(dialog.answer());
    };
    // The dialog function already has the right shape: no value when cancelled, otherwise the
    // three fields.
    services.askMapping = askMappingLine;
    services.confirm = [](QWidget* parent, const QString& question) {
        QMessageBox box(QMessageBox::NoIcon, QString(), question, QMessageBox::NoButton, parent);
        QPushButton* yes = box.addButton(QStringLiteral("Ja"), QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("Annuleer"), QMessageBox::RejectRole);
        box.exec();
        // Anything but a click on "Ja" counts as no, including closing the box.
        return box.clickedButton() == yes;
    };
    services.showMessage
        = [](QWidget* parent, const QString& text) { QMessageBox::information(parent, QString(), text); };
    return services;
}

WindowSETUPeigenMapping::WindowSETUPeigenMapping(MappingEditorServices services, QWidget* parent)
    : QDialog(parent)
    , m_services(std::move(services))
{
    setUpFixedDialog(*this, "WindowSETUPeigenMapping", QStringLiteral("Mapping(groep) beheer"), 836, 700);

    auto* groups = new QGroupBox(QStringLiteral("Mappinggroep"), this);
    groups->setObjectName(QStringLiteral("GPmappingGroep"));
    groups->setGeometry(13, 8, 434, 202);
    m_LBMappingGroup = new QListWidget(groups);
    m_LBMappingGroup->setObjectName(QStringLiteral("LBMappingGroup"));
    placeInWindow(*m_LBMappingGroup, *groups, 25, 32, 245, 171);
    m_LBMappingGroup->setSelectionMode(QAbstractItemView::SingleSelection);
    m_LBMappingGroup->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_LBMappingGroup->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position 0, 0 is provisional; the placeInWindow call that follows gets the real numbers.
    // The same goes for the two buttons below.
    m_PBaddgroep = button(groups, "PBaddgroep", QStringLiteral("Groep toevoegen"), 0, 0, 153, 20);
    placeInWindow(*m_PBaddgroep, *groups, 282, 44, 153, 20);
    m_PBmapADD = button(groups, "PBmapADD", QStringLiteral("Mapping toevoegen"), 0, 0, 153, 20);
    placeInWindow(*m_PBmapADD, *groups, 282, 135, 153, 20);
    m_PBmapDEL = button(groups, "PBmapDEL", QStringLiteral("Mapping verwijderen"), 0, 0, 153, 20);
    placeInWindow(*m_PBmapDEL, *groups, 282, 170, 153, 20);

    m_LBmapping = new QTreeWidget(this);
    m_LBmapping->setObjectName(QStringLiteral("LBmapping"));
    m_LBmapping->setGeometry(11, 222, 805, 414);
    m_LBmapping->setRootIsDecorated(false);
    m_LBmapping->setColumnCount(3);
    m_LBmapping->setHeaderLabels(
        { QStringLiteral("Mappingnr"), QStringLiteral("B / P"), QStringLiteral("Omschrijving") });
    m_LBmapping->header()->setSectionResizeMode(QHeaderView::Fixed);
    // The first two columns get 805 / 5 = 161 pixels each and cannot be dragged; the description
    // stretches over what remains.
    m_LBmapping->header()->resizeSection(0, 805 / 5);
    m_LBmapping->header()->resizeSection(1, 805 / 5);
    m_LBmapping->header()->setStretchLastSection(true);
    // Single selection is relied on by DELmapping, which deletes just the first selected line.
    m_LBmapping->setSelectionMode(QAbstractItemView::SingleSelection);
    m_LBmapping->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_LBmapping->setContextMenuPolicy(Qt::CustomContextMenu);

    m_PBOK = button(this, "PBOK", QStringLiteral("OK"), 683, 648, 105, 20);

    connect(m_PBOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_PBaddgroep, &QPushButton::clicked, this, &WindowSETUPeigenMapping::ADDmappingGROUP);
    connect(m_PBmapADD, &QPushButton::clicked, this, &WindowSETUPeigenMapping::ADDmapping);
    connect(m_PBmapDEL, &QPushButton::clicked, this, &WindowSETUPeigenMapping::DELmapping);
    // Runs on every change of selection. The flag skips those caused by refilling the list, and
    // the null test skips a selection that was merely cleared.
    connect(m_LBMappingGroup, &QListWidget::itemSelectionChanged, this, [this] {
        if (!m_filling && !currentGroup().isNull())
            ToonMappingsVoorGroep(currentGroup());
    });
    // The handler recognises a command by its caption, so a caption changed here must be changed
    // in LBMappingGroup_ContextualMenuAction as well.
    connect(m_LBMappingGroup, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        auto* menu = new QMenu(this);
        menu->addAction(QStringLiteral("Nieuwe mappinggroep toevoegen"));
        menu->addAction(QStringLiteral("Mappinggroep verwijderen"));
        menu->addAction(QStringLiteral("CasewareWP groep vernieuwen"));
        popUpMenu(menu, m_LBMappingGroup->viewport()->mapToGlobal(at),
            [this](const QString& chosen) { LBMappingGroup_ContextualMenuAction(chosen); });
    });
    // These captions are matched by text too, in LBmapping_ContextualMenuAction.
    connect(m_LBmapping, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        auto* menu = new QMenu(this);
        menu->addAction(QStringLiteral("Mapping toevoegen"));
        menu->addAction(QStringLiteral("Mapping verwijderen"));
        popUpMenu(menu, m_LBmapping->viewport()->mapToGlobal(at),
            [this](const QString& chosen) { LBmapping_ContextualMenuAction(chosen); });
    });

    // The first fill needs the lists above to exist, and it leaves no group selected.
    VulLBgroupMetMappinggroepen();
}

// Returns a null string when nothing is selected. Callers test isNull and not isEmpty, which keeps
// "no selection" apart from a group whose name is empty.
QString WindowSETUPeigenMapping::currentGroup() const
{
    const auto selected = m_LBMappingGroup->selectedItems();
    return selected.isEmpty() ? QString() : selected.front()->text();
}

// Opens a connection into the caller's object and returns true, or shows the caller's text and
// returns false with that object untouched. An unset connect service is treated as a failed
// connection. The underlying error is not part of the message.
bool WindowSETUPeigenMapping::connectOrSay(sqlite::Database& db, const char* failure)
{
    auto opened = m_services.connect ? m_services.connect() : Result<sqlite::Database>(Error::make(ErrorKind::Io, ""));
    if (!opened) {
        say(QString::fromUtf8(failure));
        return false;
    }
    db = std::move(opened.value());
    return true;
}

void WindowSETUPeigenMapping::say(const QString& text)
{
    if (m_services.showMessage)
        m_services.showMessage(this, text);
}

// Called after a write that succeeded, not when the entry was already stored. The write stands
// even if dropping the cache fails; that failure is only reported.
void WindowSETUPeigenMapping::changed()
{
    // ok() tells whether the call worked. The bool carried inside the result is a separate matter
    // and is not looked at.
    if (m_services.dropResultCache)
        if (const Result<bool> dropped = m_services.dropResultCache(); !dropped.ok())
            say(QStringLiteral("Fout bij verwijderen cache: ") + QString::fromStdString(dropped.error().message));
}

void WindowSETUPeigenMapping::VulLBgroupMetMappinggroepen()
{
    // Both error exits come before the list is touched, so a failed read leaves the groups and
    // lines as they were.
    sqlite::Database db;
    if (!connectOrSay(db, "Kan geen verbinding maken met de database."))
        return;
    auto groups = listMappingGroups(db);
    if (!groups) {
        say(QStringLiteral("Fout bij ophalen van groepen: ") + qs(groups.error().message));
        return;
    }
    // Clearing and refilling can change the selection. Without the flag, the selection handler
    // could load lines for a group in the middle of the refill.
    m_filling = true;
    m_LBMappingGroup->clear();
    for (const auto& group : groups.value())
        m_LBMappingGroup->addItem(qs(group));
    m_LBMappingGroup->clearSelection();
    m_filling = false;
    // No group is selected now, so no lines are shown either.
    m_LBmapping->clear();
}

void WindowSETUPeigenMapping::ToonMappingsVoorGroep(const QString& group)
{
    // Cleared before connecting, so that after a failure no lines of another group remain under
    // the newly selected one.
    m_LBmapping->clear();
    sqlite::Database db;
    if (!connectOrSay(db, "Kan geen verbinding maken met de database."))
        return;
    auto lines = listMappings(db, group.toStdString());
    if (!lines) {
        say(QStringLiteral("Fout bij ophalen van mappings: ") + qs(lines.error().message));
        return;
    }
    // The rows are collected first and handed over in one call, after which the tree owns them.
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(lines->size()));
    for (const auto& line : lines.value())
        items.append(new QTreeWidgetItem({ qs(line.number), qs(line.kind), qs(line.description) }));
    m_LBmapping->addTopLevelItems(items);
}

void WindowSETUPeigenMapping::ADDmappingGROUP()
{
    const QString name = m_services.askText
        ? m_services.askText(this, QStringLiteral("Voer de naam van de nieuwe groep in:"))
        : QString();
    // Cancelled, empty and blank input all stop here. Trimming serves only this test: " A " passes
    // and goes on with its blanks.
    if (name.trimmed().isEmpty())
        return;
    sqlite::Database db;
    if (!connectOrSay(db, "Kon geen verbinding maken met de database."))
        return;
    // There are three outcomes: an error, a group that already existed, and a new group. Only the
    // last one affects the cache.
    auto added = addMappingGroup(db, name.toStdString());
    if (!added)
        say(QStringLiteral("Fout bij toevoegen van mappinggroep: ") + qs(added.error().message));
    else if (added.value() == WriteOutcome::AlreadyStored)
        say(QStringLiteral("Deze mappinggroep bestaat al."));
    else
        changed();
    // The refill opens a connection of its own, so this one is closed first.
    db.close();
    // Runs after a refused or failed addition as well, and in each case leaves no group selected.
    VulLBgroupMetMappinggroepen();
}

// Deletes without asking; the question and the check for built-in groups belong to the caller. The
// connection is local, so it is gone before the caller reloads the list.
void WindowSETUPeigenMapping::VerwijderGroepEnMappings(const QString& group)
{
    sqlite::Database db;
    if (!connectOrSay(db, "Kan geen verbinding maken met de database."))
        return;
    if (auto status = deleteMappingGroup(db, group.toStdString()); !status)
        say(QStringLiteral("Fout bij verwijderen van mappingsgroep: ") + qs(status.error().message));
    else
        changed();
}

// Dispatches on the caption, ignoring case; an unknown text does nothing. Deleting and refreshing
// both end with a reload of the groups, which drops the current selection.
void WindowSETUPeigenMapping::LBMappingGroup_ContextualMenuAction(const QString& item)
{
    if (item.compare(QStringLiteral("Mappinggroep verwijderen"), Qt::CaseInsensitive) == 0) {
        // A copy of the name is taken up front, because the list item it comes from disappears in
        // the reload.
        const QString name = currentGroup();
        if (name.isNull())
            return;
        // Tested before the question, so the user is not asked to confirm something that will be
        // refused.
        if (isBuiltInMappingGroup(name.toStdString())) {
            say(QStringLiteral("Deze mappinggroep mag niet worden verwijderd."));
            return;
        }
        // Without a confirm service the answer is taken as no, and nothing is deleted.
        if (!m_services.confirm
            || !m_services.confirm(this,
                QStringLiteral("Weet je zeker dat je de mappinggroep '") + name
                    + QStringLiteral("' wilt verwijderen?")))
            return;
        VerwijderGroepEnMappings(name);
        VulLBgroupMetMappinggroepen();
    } else if (item.compare(QStringLiteral("CasewareWP groep vernieuwen"), Qt::CaseInsensitive) == 0) {
        // The built-in group is replaced whole or stays as it was.
        const Status refreshed = m_services.refreshBuiltInGroup
            ? m_services.refreshBuiltInGroup()
            : Status(Error::make(ErrorKind::Io, "mappingCW.csv niet gevonden in Resources-folder."));
        // A missing refresh service arrives here as an error with its own text, so it is reported
        // like a failed refresh.
        if (!refreshed)
            say(qs(refreshed.error().message));
        else
            changed();
        VulLBgroupMetMappinggroepen();
    } else if (item.compare(QStringLiteral("Nieuwe mappinggroep toevoegen"), Qt::CaseInsensitive) == 0) {
        ADDmappingGROUP();
    }
}

void WindowSETUPeigenMapping::ADDmapping()
{
    // The group is fixed before the dialog opens, and the same name is used for the write and for
    // the reload.
    const QString group = currentGroup();
    if (group.isNull())
        return;
    // A missing service is treated like a cancelled dialog.
    const std::optional<MappingAnswer> answer = m_services.askMapping ? m_services.askMapping(this) : std::nullopt;
    if (!answer)
        return;
    sqlite::Database db;
    // Connecting only after the dialog has closed means no connection stays open while the user
    // types.
    if (connectOrSay(db, "Kon geen verbinding maken met de database.")) {
        auto added = addMapping(db, group.toStdString(), answer->number.toStdString(), answer->kind.toStdString(),
            answer->description.toStdString());
        if (!added)
            say(QStringLiteral("Fout bij toevoegen van mappingnr: ") + qs(added.error().message));
        else if (added.value() == WriteOutcome::AlreadyStored)
            say(QStringLiteral("Deze mappingnr bestaat al."));
        else
            changed();
        db.close();
    }
    // Reached even when connecting failed. The reload then tries again with its own connection
    // and, if that fails too, shows its message over an empty list.
    ToonMappingsVoorGroep(group);
}

// Removes the selected line from the selected group without a question. The line is identified by
// the group name and the number in column 0.
void WindowSETUPeigenMapping::DELmapping()
{
    const QString group = currentGroup();
    if (group.isNull())
        return;
    sqlite::Database db;
    if (!connectOrSay(db, "Kan geen verbinding maken met de database."))
        return;
    const auto selected = m_LBmapping->selectedItems();
    // With no line selected nothing is written and the cache is left alone, but the lines are
    // still reloaded.
    if (!selected.isEmpty()) {
        // On failure the method returns at once, so the lines shown and the selection stay as they
        // were.
        if (auto status = deleteMapping(db, group.toStdString(), selected.front()->text(0).toStdString()); !status) {
            say(qs(status.error().message));
            return;
        }
        changed();
    }
    // Closed before the reload, which connects for itself.
    db.close();
    ToonMappingsVoorGroep(group);
}

// Leads to the same two methods as the buttons, so both routes share their checks; a caption that
// matches neither is ignored.
void WindowSETUPeigenMapping::LBmapping_ContextualMenuAction(const QString& item)
{
    if (item.compare(QStringLiteral("Mapping toevoegen"), Qt::CaseInsensitive) == 0)
        ADDmapping();
    else if (item.compare(QStringLiteral("Mapping verwijderen"), Qt::CaseInsensitive) == 0)
        DELmapping();
}

} // namespace tallyrin::reference
