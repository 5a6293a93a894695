/*
 * Shows the ledger accounts of one company and year in a balance list and a result list and lets
 * the user move accounts between them. The list widgets are themselves the working data: a move
 * shifts rows and sets m_changed, and a save reads the account IDs back from the rows. A change of
 * company, year or filter first settles pending moves through settlePending and then reloads both
 * lists. Description and ID edits take another path: they go to the database at once and leave
 * m_changed alone. m_selected names the administration that loads and writes use, and it changes
 * only after pending moves are settled.
 */
#include "reference/ui/account_kind_window.h"

#include "core/ui/dialog_buttons.h"
#include "core/ui/popup_menu.h"
#include "core/ui/qt_helpers.h"
#include "core/ui/text_fit.h"
#include "reference/editor_store.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

namespace tallyrin::reference {

namespace {

// Serves both as the size the control positions below are given for and as the opening size.
constexpr QSize kDesign { 1046, 616 };

} // namespace

WindowACCTP::WindowACCTP(EditorServices services, QWidget* parent)
    : QDialog(parent)
    , m_services(std::move(services))
    , m_layout(kDesign)
{
    setObjectName(QStringLiteral("WindowACCTP"));
    setWindowTitle(QStringLiteral("Grootboekrekening soort bewerken"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);

    const QStringList headings { QStringLiteral("Grbnr."), QStringLiteral("Grootboeknaam"),
        QStringLiteral("Balans/Resultaat") };
    m_balance = makeList(this, "LBgrootboekBAL", headings, { 80, 200, 30 });
    m_result = makeList(this, "LBgrootboekRES", headings, { 80, 200, 30 });
    m_result->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_balance->setContextMenuPolicy(Qt::CustomContextMenu);
    m_save = makeButton(this, "PBopslaan", "Update auditfile");
    m_cancel = makeButton(this, "PBannuleren", "Annuleren");
    m_show = makeChoice(this, "PMgrbtoonkeuze");
    // Filled before the signals are connected, so this starts no reload. LoadGrootboek tests for
    // index 0, so "Alles" must stay first.
    m_show->addItems({ QStringLiteral("Alles"), QStringLiteral("Zonder Tp P/B") });
    m_company = makeChoice(this, "PMcompanyID");
    m_year = makeChoice(this, "PMyear");
    m_toResult = makeButton(this, "PBremoveField", ">>");
    m_toBalance = makeButton(this, "PBaddField", "<<");

    constexpr int TL = Top | Left;
    m_layout.add(makeLabel(this, "LBmapnotmap", "Gemapt Ja/Nee:", true), { 20, 11, 100, 20 }, TL);
    m_layout.add(m_show, { 20, 38, 174, 20 }, TL);
    m_layout.add(makeLabel(this, "LBcompanyID", "CompanyID:", true), { 227, 11, 100, 20 }, TL);
    m_layout.add(m_company, { 227, 38, 173, 20 }, TL);
    m_layout.add(makeLabel(this, "LByear", "Boekjaar:", true), { 434, 11, 100, 20 }, TL);
    m_layout.add(m_year, { 434, 38, 173, 20 }, TL);
    m_layout.add(makeLabel(this, "LBuitleg", "Dubbelklikken om omschrijving aan te passen.", false, true),
        { 703, 20, 261, 20 }, TL);
    m_layout.add(makeLabel(this, "LBgrbbal", "Balansrekeningen:", false), { 20, 79, 225, 20 }, TL);
    m_layout.add(m_balance, { 20, 102, 438, 440 }, TL | Bottom);
    m_layout.add(m_toResult, { 470, 123, 80, 22 }, TL);
    m_layout.add(m_toBalance, { 470, 168, 80, 22 }, TL);
    m_layout.add(makeLabel(this, "LBgrbres", "Resultaatrekeningen:", false), { 553, 79, 225, 20 }, TL);
    m_layout.add(m_result, { 553, 102, 450, 440 }, TL | Right | Bottom);
    m_layout.add(m_save, { 688, 569, 132, 20 }, Bottom | Right);
    m_layout.add(m_cancel, { 894, 569, 132, 20 }, Bottom | Right);
    resize(kDesign);

    // Each call links one pair, and together they form a chain from the lists through the buttons
    // to the choices. A new control has to be put between two neighbours in this chain.
    setTabOrder(m_balance, m_result);
    setTabOrder(m_result, m_save);
    setTabOrder(m_save, m_cancel);
    setTabOrder(m_cancel, m_show);
    setTabOrder(m_show, m_company);
    setTabOrder(m_company, m_year);
    setTabOrder(m_year, m_toResult);
    setTabOrder(m_toResult, m_toBalance);

    connect(m_save, &QPushButton::clicked, this, &WindowACCTP::PBopslaan_Action);
    // Closes without the unsaved-changes question. Pending moves are dropped, while descriptions
    // and IDs that were already changed stay in the database.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_toResult, &QPushButton::clicked, this, &WindowACCTP::PBremoveField_Action);
    connect(m_toBalance, &QPushButton::clicked, this, &WindowACCTP::PBaddField_Action);
    // The handler is told which choice changed, because it may have to set that one back.
    for (QComboBox* choice : { m_show, m_company, m_year })
        connect(choice, &QComboBox::currentIndexChanged, this, [this, choice] { choiceChanged(choice); });
    for (QTreeWidget* list : { m_balance, m_result }) {
        connect(list, &QTreeWidget::itemDoubleClicked, this,
            [this, list](QTreeWidgetItem* item) { DoubleClick(list, list->indexOfTopLevelItem(item)); });
    }
    // Row and column are worked out when the menu opens and passed on as numbers, -1 where there
    // is no cell. The position is relative to the viewport, which is what itemAt, the header and
    // mapToGlobal expect here.
    connect(m_balance, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        auto* menu = new QMenu(this);
        menu->addAction(QStringLiteral("Pas AccID aan"));
        menu->addAction(QStringLiteral("Cel naar klembord"));
        QTreeWidgetItem* item = m_balance->itemAt(at);
        const int row = item ? m_balance->indexOfTopLevelItem(item) : -1;
        const int column = m_balance->header()->logicalIndexAt(at.x());
        popUpMenu(menu, m_balance->viewport()->mapToGlobal(at),
            [this, row, column](const QString& chosen) { LBgrootboekBAL_ContextualMenuAction(chosen, row, column); });
    });

    // Return and Escape reach no button and do not close the window.
    withoutDefaultOrCancelButton(*this);
    // Comes last because it fills the widgets made above and their signals are connected by now;
    // m_start keeps those signals quiet during the filling.
    Event_Open();
}

void WindowACCTP::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    m_layout.apply(size());
}

// Fills the choices, remembers their indexes for a later set-back and loads the first
// administration. m_selectedShow needs no value here, as its initial 0 matches the filter's first
// item.
void WindowACCTP::Event_Open()
{
    m_start = true;
    const AdministrationChoices choices = administrationChoices(m_services.database, EditedTable::Grootboek);
    m_selectedCompany = fillChoice(m_company, choices.companies);
    m_selectedYear = fillChoice(m_year, choices.years);
    // Must be cleared before the user can choose anything, or choiceChanged would go on ignoring
    // every change.
    m_start = false;
    m_selected = { m_company->currentText().toStdString(), m_year->currentText().toStdString() };
    LoadGrootboek();
}

// Does not touch m_changed: rows moved but not saved are lost here, so callers settle them first,
// as choiceChanged does.
void WindowACCTP::LoadGrootboek()
{
    // Cleared before the read, so that accounts of the previous choice do not stay visible under
    // the new one if loading fails.
    m_balance->clear();
    m_result->clear();
    auto accounts = loadLedgerAccounts(m_services.database, m_selected);
    if (!accounts)
        return;
    const AccountKindLists lists = splitByKind(*accounts, m_show->currentIndex() == 0);
    for (const auto& [list, rows] :
        { std::pair { m_balance, &lists.balance }, std::pair { m_result, &lists.result } }) {
        for (const LedgerAccount& account : *rows)
            addRow(list, { qs(account.accID), qs(account.accDesc), qs(account.accTp) });
    }
    for (QTreeWidget* list : { m_balance, m_result })
        fitColumnsToContents(*list);
}

// Runs when the combo box already shows the new item while m_selected still holds the old
// administration. That is why a save in settlePending writes the moves to the administration they
// were made in.
void WindowACCTP::choiceChanged(QComboBox* choice)
{
    // Ignores the signals the window causes itself, while filling the choices or setting one back.
    if (m_start || m_settingBack)
        return;
    if (!settlePending()) {
        // Set back: no new choice, nothing asked again.
        m_settingBack = true;
        // setCurrentIndex emits the same signal again, and m_settingBack stops that second round.
        // Example: the company goes from index 0 to 2 and the user cancels; the box returns to 0
        // and no second question appears.
        choice->setCurrentIndex(choice == m_show ? m_selectedShow
                : choice == m_company            ? m_selectedCompany
                                                 : m_selectedYear);
        m_settingBack = false;
        return;
    }
    // Remembered only after the switch is accepted, since these indexes are what a refused switch
    // returns to. The filter goes through this too, because it also reloads the lists.
    m_selectedShow = m_show->currentIndex();
    m_selectedCompany = m_company->currentIndex();
    m_selectedYear = m_year->currentIndex();
    m_selected = { m_company->currentText().toStdString(), m_year->currentText().toStdString() };
    LoadGrootboek();
}

// True means the lists may be replaced: nothing was pending, the save succeeded or the user gave
// the moves up. A failed save counts as a refusal, so the moves stay on screen.
bool WindowACCTP::settlePending()
{
    if (!m_changed)
        return true;
    switch (m_services.askUnsaved(this)) {
    case UnsavedAnswer::Save:
        return UpdateACCtp();
    case UnsavedAnswer::DontSave:
        // The lists are loaded afresh, so nothing stays pending.
        m_changed = false;
        return true;
    case UnsavedAnswer::Cancel:
        break;
    }
    return false;
}

// Sends the IDs of all rows now in the lists, not just the moved ones; the list a row stands in
// decides its kind. On failure m_changed stays set, so the moves remain pending.
bool WindowACCTP::UpdateACCtp()
{
    std::vector<std::string> balance;
    std::vector<std::string> result;
    for (const auto& [list, ids] : { std::pair { m_balance, &balance }, std::pair { m_result, &result } }) {
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            ids->push_back(list->topLevelItem(row)->text(0).toStdString());
    }
    // The qualifier is needed: inside the class, the plain name would find this member function
    // and not the store function.
    if (auto saved = reference::UpdateACCtp(m_services.database, m_selected, balance, result); !saved) {
        m_services.message(this, errorText(kSaveFailedText, saved.error()));
        return false;
    }
    m_changed = false;
    return true;
}

// The outcome can be ignored, as UpdateACCtp reports a failure itself. The button saves even when
// no move is pending.
void WindowACCTP::PBopslaan_Action()
{
    (void)UpdateACCtp();
}

// Copies the selected rows to the other list first and removes the originals afterwards. The text
// of the third column goes along unchanged. With nothing selected, m_changed is not set and no
// save becomes due.
void WindowACCTP::move(QTreeWidget* from, QTreeWidget* to)
{
    const std::vector<int> rows = selectedRows(from);
    for (int row : rows) {
        const QTreeWidgetItem* item = from->topLevelItem(row);
        addRow(to, { item->text(0), item->text(1), item->text(2) });
        m_changed = true;
    }
    // Removes from the last row to the first, which relies on selectedRows being ascending. With
    // rows 1 and 3, taking 1 first would shift 3 to 2. takeTopLevelItem hands over ownership,
    // hence the delete.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row)
        delete from->takeTopLevelItem(*row);
    fitColumnsToContents(*to);
}

void WindowACCTP::PBremoveField_Action()
{
    move(m_balance, m_result);
}

void WindowACCTP::PBaddField_Action()
{
    move(m_result, m_balance);
}

// An empty answer changes nothing, so a description cannot be cleared here. The new text is
// written for m_selected at once, also while moves are pending.
void WindowACCTP::DoubleClick(QTreeWidget* list, int row)
{
    QTreeWidgetItem* item = row >= 0 ? list->topLevelItem(row) : nullptr;
    if (!item)
        return;
    const QString answer = m_services.askText(this, QStringLiteral("Pas omschrijving aan:"), item->text(1));
    if (answer.isEmpty())
        return;
    auto changed = UpdateACCname(m_services.database, m_selected, item->text(0).toStdString(), answer.toStdString());
    if (!changed.ok()) {
        m_services.message(this, errorText(kUpdateFailedText, changed.error()));
        return;
    }
    // The cell follows the database: it changes only when the store reports that the description
    // was changed.
    if (changed.value())
        item->setText(1, answer);
}

// Commands are recognised by their caption, so these texts must match the ones the constructor
// adds to the menu. A click outside the rows arrives as row -1 and does nothing.
void WindowACCTP::LBgrootboekBAL_ContextualMenuAction(const QString& item, int row, int column)
{
    QTreeWidgetItem* cell = row >= 0 ? m_balance->topLevelItem(row) : nullptr;
    if (!cell)
        return;
    if (item.compare(QStringLiteral("Pas AccID aan"), Qt::CaseInsensitive) == 0)
        renameAccount(row);
    else if (item.compare(QStringLiteral("Cel naar klembord"), Qt::CaseInsensitive) == 0 && column >= 0
        && column < m_balance->columnCount())
        QApplication::clipboard()->setText(cell->text(column));
}

// The row must exist; the context menu handler has checked that. As with descriptions, an empty
// answer leaves the account as it is.
void WindowACCTP::renameAccount(int row)
{
    QTreeWidgetItem* item = m_balance->topLevelItem(row);
    const QString answer = m_services.askText(this, QStringLiteral("Pas AccID aan:"), item->text(0));
    if (answer.isEmpty())
        return;
    auto renamed = UpdateACCid(m_services.database, m_selected, item->text(0).toStdString(), answer.toStdString());
    if (!renamed) {
        m_services.message(this, errorText(kUpdateFailedText, renamed.error()));
        return;
    }
    switch (*renamed) {
    case AccountIdChange::Renamed:
        // Keeps the cell equal to the stored ID. A later save of the kinds reads its IDs from this
        // column and would otherwise still send the old one.
        item->setText(0, answer);
        m_services.message(this, QString::fromUtf8(kAccountIdDoneText));
        break;
    case AccountIdChange::Unchanged: // its own identifier: nothing to write, and done
        m_services.message(this, QString::fromUtf8(kAccountIdDoneText));
        break;
    case AccountIdChange::Taken:
        m_services.message(this, QString::fromUtf8(kAccountIdTakenText));
        break;
    }
}

} // namespace tallyrin::reference
