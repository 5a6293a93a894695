/*
 * Links ledger accounts to RGS codes by dragging rows from the account list onto a code tree. The
 * drag carries row numbers of the account table, m_grbDataset, which both lists' handlers work on;
 * a drop writes code and description into that table and marks it changed, and the save button
 * stores it. Company, year and version choices first settle unsaved links, and a refused switch
 * puts the old choice back. The tree items hold indexes into m_rgsCodes, so new codes must be
 * followed by a rebuild of the tree.
 */
#include "reference/ui/rgs_editor_window.h"

#include "core/ui/dialog_buttons.h"
#include "core/ui/qt_helpers.h"
#include "core/ui/text_fit.h"
#include "reference/editor_store.h"
#include "reference/rgs_mask.h"

#include <QComboBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QRandomGenerator>

#include <set>

namespace tallyrin::reference {

namespace {

// The window size for which the rectangles given to m_layout in the constructor are written;
// change it together with them.
constexpr QSize kDesign { 1088, 616 };
// Shares its value with kCodeRole without a clash, since the one is set on items of the account
// list and the other on items of the code tree.
constexpr int kAccountRowRole = Qt::UserRole; // row of the account table
constexpr int kCodeRole = Qt::UserRole; // the code of a tree row
constexpr int kCodeRowRole = Qt::UserRole + 1; // its row in the code table

// Puts the file in brackets behind the message when the error names one: message "x" with file
// "a.db" gives the lead followed by "x (a.db)".
QString errorWithFile(const char* lead, const Error& error)
{
    QString text = QString::fromUtf8(lead) + qs(error.message);
    if (!error.file.empty())
        text += QStringLiteral(" (") + qs(error.file) + QStringLiteral(")");
    return text;
}

} // namespace

// ---- The two lists ----

RgsAccountList::RgsAccountList(QByteArray origin, QWidget* parent)
    : QTreeWidget(parent)
    , m_origin(std::move(origin))
{
}

// Builds the drag data: the origin of this window, then one line per selected row with its number
// in the account table. Origin "3f" with rows 2 and 5 selected gives "3f\n2\n5". The number comes
// from the item, not from its place in the list, because the filtered list skips rows. Returns
// null when nothing is selected; otherwise the caller owns the result.
QMimeData* RgsAccountList::selectionPayload() const
{
    QByteArray rows;
    for (int row = 0; row < topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = topLevelItem(row);
        if (item->isSelected())
            rows += '\n' + QByteArray::number(item->data(0, kAccountRowRole).toLongLong());
    }
    if (rows.isEmpty())
        return nullptr;
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kAccountRowsMimeType), m_origin + rows);
    return data;
}

void RgsAccountList::startDrag(Qt::DropActions /*supportedActions*/)
{
    QMimeData* data = selectionPayload();
    if (!data)
        return;
    // QDrag takes over the mime data. Replacing the base class's startDrag and offering a copy
    // alone means that Qt removes no rows from the list after a drop.
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction);
}

RgsCodeTree::RgsCodeTree(QByteArray origin, QWidget* parent)
    : QTreeWidget(parent)
    , m_origin(std::move(origin))
{
}

// Reads back what selectionPayload wrote. The result is empty for a foreign format, for a payload
// without rows and for one from another window, whose row numbers would point into a different
// account table. A part that is not a number is skipped; whether a row exists is checked at the
// drop.
std::vector<std::int64_t> RgsCodeTree::accountRows(const QMimeData* data) const
{
    std::vector<std::int64_t> rows;
    const QString type = QString::fromLatin1(kAccountRowsMimeType);
    if (!data || !data->hasFormat(type))
        return rows;
    const QList<QByteArray> parts = data->data(type).split('\n');
    if (parts.size() < 2 || parts.front() != m_origin)
        return rows;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        bool ok = false;
        const qlonglong row = parts[i].toLongLong(&ok);
        if (ok)
            rows.push_back(row);
    }
    return rows;
}

void RgsCodeTree::dragEnterEvent(QDragEnterEvent* event)
{
    if (accountRows(event->mimeData()).empty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void RgsCodeTree::dragMoveEvent(QDragMoveEvent* event)
{
    // Decided anew for every move, because the answer depends on the item under the pointer: empty
    // space below the tree takes no drop. Expanding a folder here also fires itemExpanded, through
    // which the window adds its children.
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    if (!item || accountRows(event->mimeData()).empty()) {
        event->ignore();
        return;
    }
    // A closed folder opens while a drag hovers over it.
    if (!item->isExpanded() && item->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator)
        expandItem(item);
    event->acceptProposedAction();
}

void RgsCodeTree::dropEvent(QDropEvent* event)
{
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    const std::vector<std::int64_t> rows = accountRows(event->mimeData());
    // The same test as during the move, repeated since the item and the data are looked up again
    // for the drop itself.
    if (!item || rows.empty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    if (m_drop)
        m_drop(item, rows);
}

// ---- The window ----

WindowRGSadd::WindowRGSadd(EditorServices services, QWidget* parent)
    : QDialog(parent)
    , m_services(std::move(services))
    , m_layout(kDesign)
    , m_origin(QByteArray::number(QRandomGenerator::global()->generate64(), 16))
{
    setObjectName(QStringLiteral("WindowRGSadd"));
    setWindowTitle(QStringLiteral("RGScodes bewerken"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);

    m_show = makeChoice(this, "PMgrbtoonkeuze");
    m_show->addItems({ QStringLiteral("Alles"), QStringLiteral("Niet gemapt") });
    m_company = makeChoice(this, "PMcompanyID");
    m_year = makeChoice(this, "PMyear");
    m_version = makeChoice(this, "PMrgsSoort");
    for (const char* entry : kRgsVersionEntries)
        m_version->addItem(QString::fromLatin1(entry));
    // Set before the signals are connected below, so the opening version does not run
    // PMrgsSoort_Change.
    m_version->setCurrentIndex(kOpeningRgsVersion);

    m_accounts = new RgsAccountList(m_origin, this);
    m_accounts->setObjectName(QStringLiteral("LBgrootboek"));
    m_accounts->setRootIsDecorated(false);
    m_accounts->setItemsExpandable(false);
    m_accounts->setUniformRowHeights(true);
    m_accounts->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_accounts->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_accounts->setDragEnabled(true);
    m_accounts->setDragDropMode(QAbstractItemView::DragOnly);
    m_accounts->setDropIndicatorShown(false);
    m_accounts->header()->setSectionResizeMode(QHeaderView::Interactive);
    m_accounts->header()->setStretchLastSection(false);

    // Gets the same origin as the account list; accountRows compares the two, so drags work
    // between these two lists alone.
    m_codes = new RgsCodeTree(m_origin, this);
    m_codes->setObjectName(QStringLiteral("LBrgs"));
    m_codes->setColumnCount(1);
    m_codes->setHeaderHidden(true);
    m_codes->setSelectionMode(QAbstractItemView::SingleSelection);
    m_codes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_codes->setAcceptDrops(true);
    m_codes->viewport()->setAcceptDrops(true);
    m_codes->setDragDropMode(QAbstractItemView::DropOnly);
    m_codes->setDropIndicatorShown(true);
    // Deep codes with long descriptions scroll sideways rather than being cut.
    m_codes->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_codes->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_codes->header()->setStretchLastSection(false);

    m_openMask = makeButton(this, "PBopenMask", "Open masker");
    m_saveMask = makeButton(this, "PBopslaanMask", "Opslaan masker");
    m_save = makeButton(this, "PBopslaan", "Update auditfile");
    m_cancel = makeButton(this, "PBannuleren", "Annuleren");

    constexpr int TL = Top | Left;
    m_layout.add(makeLabel(this, "LBmapnotmap", "Gemapt Ja/Nee:", true), { 20, 11, 100, 20 }, TL);
    m_layout.add(m_show, { 20, 38, 174, 20 }, TL);
    m_layout.add(makeLabel(this, "LBcompanyID", "CompanyID:", true), { 227, 11, 100, 20 }, TL);
    m_layout.add(m_company, { 227, 38, 173, 20 }, TL);
    m_layout.add(makeLabel(this, "LByear", "Boekjaar:", true), { 434, 11, 100, 20 }, TL);
    m_layout.add(m_year, { 434, 38, 173, 20 }, TL);
    m_layout.add(makeLabel(this, "LBrgssoort", "RGS soort:", true), { 730, 11, 100, 20 }, Top | Right);
    m_layout.add(m_version, { 730, 38, 240, 20 }, Top | Right);
    m_layout.add(m_accounts, { 20, 79, 659, 463 }, TL | Bottom);
    m_layout.add(m_codes, { 730, 79, 338, 463 }, TL | Right | Bottom);
    m_layout.add(m_openMask, { 34, 569, 143, 20 }, Bottom | Left);
    m_layout.add(m_saveMask, { 261, 569, 139, 20 }, Bottom | Left);
    m_layout.add(m_save, { 730, 569, 132, 20 }, Bottom | Right);
    m_layout.add(m_cancel, { 936, 569, 132, 20 }, Bottom | Right);
    resize(kDesign);

    // The order in which Tab goes through the window, which differs from the order of creation
    // that Qt would otherwise follow.
    QWidget* order[]
        = { m_accounts, m_codes, m_save, m_cancel, m_show, m_version, m_openMask, m_saveMask, m_company, m_year };
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // The result can be dropped: UpdateRGSADF reports a failure itself, and saving leaves the
    // window open.
    connect(m_save, &QPushButton::clicked, this, [this] { (void)UpdateRGSADF(); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_openMask, &QPushButton::clicked, this, &WindowRGSadd::PBopenMask_Action);
    connect(m_saveMask, &QPushButton::clicked, this, &WindowRGSadd::PBopslaanMask_Action);
    connect(m_show, &QComboBox::currentIndexChanged, this, [this] { toevoegenGRB(); });
    // The handler is told which of the two choices moved, so that it can put back that one when
    // the switch is refused.
    for (QComboBox* choice : { m_company, m_year })
        connect(choice, &QComboBox::currentIndexChanged, this, [this, choice] { choiceChanged(choice); });
    connect(m_version, &QComboBox::currentIndexChanged, this, &WindowRGSadd::PMrgsSoort_Change);
    connect(m_codes, &QTreeWidget::itemExpanded, this, &WindowRGSadd::LBrgs_ExpandRow);
    m_codes->onDrop(
        [this](QTreeWidgetItem* code, const std::vector<std::int64_t>& rows) { LBrgs_DropObjectOnRow(code, rows); });

    // Return and Escape reach no button and do not close the window.
    withoutDefaultOrCancelButton(*this);
    // Last, because it fills the choices and both lists and so needs the widgets, the services and
    // the connections to be in place.
    Event_Open();
}

void WindowRGSadd::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    m_layout.apply(size());
}

void WindowRGSadd::Event_Open()
{
    m_accounts->clear();
    m_accounts->setColumnCount(5);
    m_accounts->setHeaderLabels({ QStringLiteral("Grbnr."), QStringLiteral("Grootboeknaam"),
        QStringLiteral("Balans/Resultaat"), QStringLiteral("RGScode"), QStringLiteral("RGSomschrijving") });
    const int widths[] = { 50, 100, 30, 50, 100 };
    for (int column = 0; column < 5; ++column)
        m_accounts->header()->resizeSection(column, widths[column]);

    // Filling a choice changes its index and would run choiceChanged, which would load accounts
    // while the year is still missing. The flag makes that handler return at once; the one load
    // follows below, when both choices are filled.
    m_start = true;
    const AdministrationChoices choices = administrationChoices(m_services.database, EditedTable::Grootboek);
    m_selectedCompany = fillChoice(m_company, choices.companies);
    m_selectedYear = fillChoice(m_year, choices.years);
    m_start = false;

    // The state in force is taken from the choices before anything is loaded: LoadGrootboek reads
    // m_selected, and Refresh needs m_versionDigits for its file name.
    m_selectedVersion = m_version->currentIndex();
    m_versionDigits = rgsVersionDigits(m_version->currentText().toStdString());
    m_selected = { m_company->currentText().toStdString(), m_year->currentText().toStdString() };
    LoadGrootboek();
    Refresh();
}

void WindowRGSadd::LoadGrootboek()
{
    // Qualified, as the plain name would find this method instead of the function in the
    // namespace.
    auto accounts = reference::LoadGrootboek(m_services.database, m_selected);
    if (accounts) {
        m_grbDataset = std::move(*accounts);
        return;
    }
    // On failure the window goes on with no rows but with the five columns, in the order the rest
    // relies on: 4 is the RGS code and 5 its description. No message is shown.
    m_grbDataset = Dataset();
    for (const char* name : { "grbnr", "grbnm", "BR", "RGScd", "RGSom" })
        m_grbDataset.AddHead(name, Dataset::Text);
}

bool WindowRGSadd::UpdateRGSADF()
{
    // The version in force, which the version choice shows except while a
    // switch away from it is being settled.
    const char* version = kRgsVersionEntries[static_cast<std::size_t>(m_selectedVersion)];
    // Saves under m_selected and not under what the choices show. During a switch these already
    // show the new company or year, while the table still holds the accounts of the old one.
    if (auto saved = reference::UpdateRGSADF(m_services.database, m_selected, version, m_grbDataset); !saved) {
        m_services.message(this, errorWithFile(kSaveFailedText, saved.error()));
        return false;
    }
    // Reached after a successful save only, so after a failure the links still count as unsaved
    // and the next switch asks again.
    m_changed = false;
    return true;
}

bool WindowRGSadd::Checkreedsgemapt()
{
    // Reads the codes of the version in force. When that fails, the codes loaded earlier and the
    // descriptions in the account table stay as they were.
    auto codes = readRgsCodes(m_services.rgsFolder / ("RGS" + m_versionDigits + ".sqlite"));
    if (!codes)
        return false;
    applyCodes(std::move(*codes));
    return true;
}

// Replaces the codes and has the account descriptions brought in line with them. The tree items
// still refer to the old rows afterwards and the account list holds copies of the old cells, so
// the callers rebuild both.
void WindowRGSadd::applyCodes(std::vector<RgsCode> codes)
{
    m_rgsCodes = std::move(codes);
    describeAccountCodes(m_grbDataset, m_rgsCodes);
}

void WindowRGSadd::Refresh()
{
    (void)Checkreedsgemapt();
    toevoegenGRB();
    ToevoegenRGS();
}

void WindowRGSadd::toevoegenGRB()
{
    const bool showAll = m_show->currentIndex() == 0;
    m_accounts->clear();
    QList<QTreeWidgetItem*> rows;
    // Dataset rows and columns count from 1, while the columns of a list item count from 0: the
    // code is cell 4 here and column 3 in the list.
    for (std::int64_t row = 1; row <= m_grbDataset.rowcount(); ++row) {
        // With "Niet gemapt" chosen, an account that already has a code is left out.
        if (!showAll && !m_grbDataset.cellView(row, 4).empty())
            continue;
        QStringList cells;
        for (int column = 1; column <= 5; ++column)
            cells << qs(m_grbDataset.cellView(row, column));
        auto* item = new QTreeWidgetItem(cells);
        // The link back to the account table, used by the drag and the drop. With rows 1 and 2
        // filtered out, the first item in the list still carries 3.
        item->setData(0, kAccountRowRole, QVariant::fromValue<qlonglong>(row));
        for (int column : { 1, 4 })
            item->setToolTip(column, cells[column]);
        rows << item;
    }
    m_accounts->addTopLevelItems(rows);
    fitColumnsToContents(*m_accounts);
}

// Makes one tree item for the code at index row, at the top when parent is null. The index is
// stored for finding the children later, the code itself for the drop.
QTreeWidgetItem* WindowRGSadd::addCode(QTreeWidgetItem* parent, std::size_t row)
{
    const RgsCode& code = m_rgsCodes[row];
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_codes);
    item->setText(0, qs(code.description));
    item->setToolTip(0, item->text(0)); // whole where the tree is too narrow
    item->setData(0, kCodeRole, qs(code.code));
    item->setData(0, kCodeRowRole, QVariant::fromValue<qulonglong>(row));
    // Shows the expand arrow although the item has no children yet; LBrgs_ExpandRow adds them at
    // the first expansion.
    if (rgsIsFolder(code.level))
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return item;
}

void WindowRGSadd::ToevoegenRGS()
{
    m_codes->clear();
    // Expanding a top row below can fire itemExpanded. Without this flag LBrgs_ExpandRow would
    // then add the children, and the loop would add them a second time.
    m_building = true;
    QTreeWidgetItem* top = nullptr;
    for (std::size_t row : rgsTopRows(m_rgsCodes)) {
        // A row of level 1 or lower starts a new top item and deeper rows go under the latest one:
        // levels 1, 2, 2, 1, 2 give two top items with two children and one. A deeper row that
        // comes first has no parent yet and becomes a top item itself.
        if (m_rgsCodes[row].level <= 1 || !top) {
            top = addCode(nullptr, row);
            top->setExpanded(true);
        } else {
            addCode(top, row);
        }
    }
    m_building = false;
}

void WindowRGSadd::LBrgs_ExpandRow(QTreeWidgetItem* item)
{
    // Children are added once; a build or an expansion under way adds none.
    if (m_building || item->childCount() > 0)
        return;
    m_building = true;
    // The index into m_rgsCodes stored by addCode, valid as long as the tree was built from the
    // present codes.
    const std::size_t row = item->data(0, kCodeRowRole).toULongLong();
    for (std::size_t child : rgsChildren(m_rgsCodes, row))
        addCode(item, child);
    m_building = false;
}

// Writes the code to the account table first and then updates the visible items in place, so the
// list keeps its scroll position and selection where rows remain. An account that already had a
// code gets the new one.
void WindowRGSadd::LBrgs_DropObjectOnRow(QTreeWidgetItem* code, const std::vector<std::int64_t>& accountRows)
{
    const QString codeText = code->data(0, kCodeRole).toString();
    const QString description = code->text(0);
    const std::string codeUtf8 = codeText.toStdString();
    const std::string descriptionUtf8 = description.toStdString();
    std::set<std::int64_t> linked;
    for (std::int64_t row : accountRows) {
        // The numbers come from drag data, so one outside 1 to rowcount is passed over before it
        // reaches the table.
        if (row < 1 || row > m_grbDataset.rowcount())
            continue;
        m_grbDataset.AddCell(codeUtf8, row, 4);
        m_grbDataset.AddCell(descriptionUtf8, row, 5);
        linked.insert(row);
    }
    const bool showAll = m_show->currentIndex() == 0;
    // Runs from the bottom up, because taking an item out moves the later ones up by one and a
    // forward loop would skip the next row.
    for (int index = m_accounts->topLevelItemCount() - 1; index >= 0; --index) {
        QTreeWidgetItem* item = m_accounts->topLevelItem(index);
        if (!linked.count(item->data(0, kAccountRowRole).toLongLong()))
            continue;
        if (showAll) {
            item->setText(3, codeText);
            item->setText(4, description);
            item->setToolTip(4, description);
        } else {
            // takeTopLevelItem hands over ownership, so the item is deleted here. It leaves the
            // list because the account now has a code and the filter shows accounts without one.
            delete m_accounts->takeTopLevelItem(index);
        }
    }
    fitColumnsToContents(*m_accounts);
    m_changed = true;
}

void WindowRGSadd::setBack(QComboBox* choice, int index)
{
    // setCurrentIndex calls the change handlers before it returns. The flag makes them ignore this
    // change, which would otherwise bring up the question about unsaved links again.
    m_settingBack = true;
    choice->setCurrentIndex(index);
    m_settingBack = false;
}

// True when a switch may go on: nothing was changed, the links were saved, or the user chose not
// to save. A failed save counts as a refusal, like Cancel, so the links are not lost. With
// keepLinksOnDontSave the changed flag stays set, since the links remain in the table and are
// still unsaved.
bool WindowRGSadd::settlePending(bool keepLinksOnDontSave)
{
    if (!m_changed)
        return true;
    switch (m_services.askUnsaved(this)) {
    case UnsavedAnswer::Save:
        return UpdateRGSADF();
    case UnsavedAnswer::DontSave:
        if (!keepLinksOnDontSave)
            m_changed = false; // the accounts are loaded afresh
        return true;
    case UnsavedAnswer::Cancel:
        break;
    }
    return false;
}

void WindowRGSadd::choiceChanged(QComboBox* choice)
{
    if (m_start || m_settingBack)
        return;
    // Asked while m_selected and the stored indexes still describe the old administration. Moving
    // from index 0 to 2 and cancelling therefore puts the choice back on 0, with the loaded
    // accounts untouched.
    if (!settlePending(false)) {
        setBack(choice, choice == m_company ? m_selectedCompany : m_selectedYear);
        return;
    }
    m_selectedCompany = m_company->currentIndex();
    m_selectedYear = m_year->currentIndex();
    m_selected = { m_company->currentText().toStdString(), m_year->currentText().toStdString() };
    LoadGrootboek();
    Refresh();
}

void WindowRGSadd::PMrgsSoort_Change()
{
    if (m_start || m_settingBack)
        return;
    const std::string entry = m_version->currentText().toStdString();
    // Read before the question about unsaved links, so a version that cannot be opened does not
    // make the user save or decide anything. The codes wait in a local variable until the switch
    // is certain.
    auto codes = readRgsCodes(rgsReferenceFile(m_services.rgsFolder, entry));
    if (!codes) {
        // A version whose reference data cannot be read is not taken.
        m_services.message(this, errorWithFile(kRgsFileUnreadableText, codes.error()));
        setBack(m_version, m_selectedVersion);
        return;
    }
    // "Niet opslaan" keeps the links made so far.
    if (!settlePending(true)) {
        setBack(m_version, m_selectedVersion);
        return;
    }
    // From here the switch is final. Up to this point m_selectedVersion held the old version,
    // under which settlePending saved the links.
    m_selectedVersion = m_version->currentIndex();
    m_versionDigits = rgsVersionDigits(entry);
    applyCodes(std::move(*codes));
    // Follows applyCodes, which may have changed the descriptions that this list copies. The
    // accounts are not loaded again, so links not yet saved survive the change of version.
    toevoegenGRB();
    ToevoegenRGS();
}

void WindowRGSadd::PBopenMask_Action()
{
    // No service and a cancelled choice both give an empty name, and no mask is read.
    const QString file = m_services.chooseMaskToOpen ? m_services.chooseMaskToOpen(this) : QString();
    if (!file.isEmpty()) {
        if (auto read = readRgsMask(file.toStdString(), m_grbDataset); !read)
            m_services.message(this, errorWithFile(kMaskUnreadableText, read.error()));
    }
    // Reads the codes again and rebuilds both lists, so that codes from the mask show up with
    // their descriptions.
    Refresh();
}

void WindowRGSadd::PBopslaanMask_Action()
{
    const QString file = m_services.chooseMaskToSave ? m_services.chooseMaskToSave(this) : QString();
    if (file.isEmpty())
        return;
    // Writes the table as it stands in the window, including links not yet saved to the database.
    // The changed flag is left alone, since a mask file does not replace that save.
    if (auto written = writeRgsMask(file.toStdString(), m_grbDataset); !written) {
        m_services.message(this, errorWithFile(kMaskNotSavedText, written.error()));
        return;
    }
    m_services.message(this, QString::fromUtf8(kMaskSavedText));
}

} // namespace tallyrin::reference
