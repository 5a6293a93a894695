/*
 * Runs an editor for one trial balance, chosen by company and year, in which accounts are mapped
 * by dragging them onto a tree of mapping lines. Balance rows live in the working database, while
 * mapping groups and tree lines come from the settings database; both are opened per operation.
 * Most edits check canEdit, write, drop the result cache and read the table again, whereas a drop
 * updates the changed cells in place. Two flags record whether the choice boxes hold real data and
 * so whether writing is allowed. The visible tree is a flat mirror of m_tree, so the two must
 * change row for row together.
 */
#include "reference/ui/trial_balance_window.h"

#include "core/shared_state.h"
#include "core/string_helpers.h"
#include "core/ui/dialog_frame.h"
#include "core/ui/file_choice_dialog.h"
#include "core/ui/popup_menu.h"
#include "core/ui/qt_helpers.h"
#include "core/ui/text_input_window.h"
#include "database/maintenance_connection.h"
#include "reference/mapping_scheme.h"
#include "reference/trial_balance.h"
#include "reference/ui/new_row_dialog.h"
#include "reference/ui/trial_balance_views.h"

#include <QApplication>
#include <QComboBox>
#include <QDrag>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace tallyrin::reference {

namespace {

QLabel* boldLabel(QWidget* parent, const char* name, const char* text, int x, int y, int width, int height)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(QString::fromUtf8(name));
    label->setGeometry(x, y, width, height);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QPushButton* button(QWidget* parent, const char* name, const char* caption, int x, int y, int width, int height)
{
    auto* pushButton = new QPushButton(QString::fromUtf8(caption), parent);
    pushButton->setObjectName(QString::fromUtf8(name));
    pushButton->setGeometry(x, y, width, height);
    // Keeps Enter from pressing a button in the dialog; push buttons in a QDialog are auto-default
    // otherwise.
    pushButton->setAutoDefault(false);
    pushButton->setDefault(false);
    return pushButton;
}

// The two entries are placeholders that stay until a successful read replaces them. They look like
// ordinary choices, so m_ledgerRead and m_groupsRead are needed to tell them from real values.
QComboBox* popup(QWidget* parent, const char* name, int x, int y)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromUtf8(name));
    box->setGeometry(x, y, 173, 20);
    box->addItems({ QStringLiteral("Alles"), QStringLiteral("Niet gemapt") });
    box->setCurrentIndex(0);
    return box;
}

// A total with two decimals and the system's decimal mark, without grouping.
QString totalText(double total)
{
    QLocale locale = QLocale::system();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // Totals of less than half a cent become zero, so a rounding remainder of -0.004 is shown as
    // 0.00 and not as -0.00.
    return locale.toString(std::abs(total) < 0.005 ? 0.0 : total, 'f', 2);
}

// The number at the start of a text ("12", "7.5", "3abc"); 0 when there is none.
double leadingNumber(const QString& text)
{
    // Digits build the whole part, so "12" gives 1 * 10 + 2. After a point each digit counts a
    // tenth of the one before: "7.25" gives 7 + 0.2 + 0.05. Reading stops at the first other
    // character, and a leading sign or space therefore gives 0.
    double value = 0;
    int i = 0;
    for (; i < text.size() && text[i].isDigit(); ++i)
        value = value * 10 + text[i].digitValue();
    if (i < text.size() && text[i] == QLatin1Char('.')) {
        double scale = 0.1;
        for (++i; i < text.size() && text[i].isDigit(); ++i, scale /= 10)
            value += text[i].digitValue() * scale;
    }
    return value;
}

const QColor kBalanced(0, 180, 0);
const QColor kUnbalanced(255, 0, 0);
const QColor kUnknown(160, 160, 160);

} // namespace

// Assigns the dialogs, the drag and the beep. The database connections, the importer and the cache
// are not assigned here; the window tests each of those functions before calling it.
TrialBalanceWindowServices defaultTrialBalanceWindowServices()
{
    TrialBalanceWindowServices services;
    services.chooseImportFile = [](QWidget* parent) {
        const QStringList files = chooseWithPrompt(parent,
            { QStringLiteral("Selecteer kolommenbalans (mapping) bestand"), kSpreadsheetFilePrompt,
                QStringLiteral("Comma Separated Values (*.csv);;Excel 97-2003 (*.xls);;Excel Workbook (*.xlsx)") });
        // An empty string stands for a cancelled choice, and PBimporteerKOBA_Action relies on
        // that.
        return files.isEmpty() ? QString() : files.first();
    };
    services.askText = [](QWidget* parent, const QString& prompt, const QString& initial, bool digitsOnly) {
        ADFtextInputWindow dialog(prompt, initial, digitsOnly, parent);
        dialog.exec();
        return qs(dialog.answer());
    };
    services.confirm = [](QWidget* parent, const QString& question, const QString& explanation) {
        QMessageBox box(QMessageBox::NoIcon, QString(), question, QMessageBox::NoButton, parent);
        box.setInformativeText(explanation);
        QPushButton* yes = box.addButton(QStringLiteral("Ja"), QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("Nee"), QMessageBox::RejectRole);
        box.exec();
        return box.clickedButton() == yes;
    };
    services.showMessage
        = [](QWidget* parent, const QString& text) { QMessageBox::information(parent, QString(), text); };
    // exec() returns when the drag has ended, and startAccountDrag depends on this: it clears the
    // drag state directly after the call. CopyAction is the one action the mapping tree supports.
    services.runDrag = [](QDrag* drag) { drag->exec(Qt::CopyAction); };
    services.beep = [] { QApplication::beep(); };
    return services;
}

// Builds the controls, connects them and only then loads data. The loading at the end follows a
// fixed order, since the tree needs the chosen group and the table needs the chosen company and
// year.
WindowKOBAeditor::WindowKOBAeditor(TrialBalanceWindowServices services, QWidget* parent)
    : QDialog(parent)
    , m_services(std::move(services))
{
    setUpFixedDialog(*this, "WindowKOBAeditor", QStringLiteral("Externe kolommenbalans editor"), 1158, 684);

    m_LBkoba = new TrialBalanceView(this);
    m_LBkoba->setObjectName(QStringLiteral("LBkoba"));
    m_LBkoba->setGeometry(20, 175, 837, 455);
    m_model = new TrialBalanceModel(m_LBkoba);
    m_LBkoba->setModel(m_model);
    m_LBkoba->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several accounts can be selected and dragged in one go; whole rows are selected because a
    // drag works per account and not per cell.
    m_LBkoba->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Cells are not edited in place. A double-click asks for the new value and writes it through
    // LBkoba_DoubleClick.
    m_LBkoba->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_LBkoba->setDragEnabled(true);
    m_LBkoba->setDragDropMode(QAbstractItemView::DragOnly);
    m_LBkoba->setWordWrap(false);
    m_LBkoba->verticalHeader()->hide();
    m_LBkoba->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_LBkoba->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_LBkoba->horizontalHeader()->setStretchLastSection(false);
    const int widths[] = { 100, 300, 150, 120, 120 };
    for (int column = 0; column < 5; ++column)
        m_LBkoba->setColumnWidth(column, widths[column]);
    m_LBkoba->setContextMenuPolicy(Qt::CustomContextMenu);

    m_PBok = button(this, "PBok", "OK", 1029, 642, 109, 22);
    m_PMcompanyID = popup(this, "PMcompanyID", 20, 30);
    boldLabel(this, "LBcompanyID", "CompanyID:", 20, 7, 100, 20);
    boldLabel(this, "LByear", "Boekjaar:", 20, 62, 100, 20);
    m_PMyear = popup(this, "PMyear", 20, 87);
    m_PBimporteerKOBA = button(this, "PBimporteerKOBA", "Importeer KOBA", 246, 22, 184, 22);
    QFont bold = m_PBimporteerKOBA->font();
    bold.setBold(true);
    m_PBimporteerKOBA->setFont(bold);
    boldLabel(this, "LBmapping", "Mapping soort:", 20, 119, 100, 20);
    m_PMgroup = popup(this, "PMgroup", 20, 143);
    m_OvalCY = new BalanceLight(this);
    m_OvalCY->setObjectName(QStringLiteral("OvalCY"));
    m_OvalCY->setGeometry(713, 20, 25, 25);
    m_LBCY = new QLabel(this);
    m_LBCY->setObjectName(QStringLiteral("LBCY"));
    m_LBCY->setGeometry(751, 23, 138, 20);
    m_OvalPY = new BalanceLight(this);
    m_OvalPY->setObjectName(QStringLiteral("OvalPY"));
    m_OvalPY->setGeometry(713, 62, 25, 25);
    m_LBPY = new QLabel(this);
    m_LBPY->setObjectName(QStringLiteral("LBPY"));
    m_LBPY->setGeometry(751, 63, 138, 20);
    m_PBaanvullenNUL = button(this, "PBaanvullenNUL", "Voorloopnullen toevoegen", 246, 55, 184, 34);
    m_PBgetallen1000 = button(this, "PBgetallen1000", "Getallen x 1.000", 246, 112, 184, 34);
    m_LBmapgroup = new MappingTreeView(this);
    m_LBmapgroup->setObjectName(QStringLiteral("LBmapgroup"));
    m_LBmapgroup->setGeometry(869, 175, 277, 455);

    // Each call places one control after the previous one, so the chain must stay unbroken;
    // otherwise the order of creation shows through.
    setTabOrder(m_LBkoba, m_PBok);
    setTabOrder(m_PBok, m_PMcompanyID);
    setTabOrder(m_PMcompanyID, m_PMyear);
    setTabOrder(m_PMyear, m_PBimporteerKOBA);
    setTabOrder(m_PBimporteerKOBA, m_PMgroup);
    setTabOrder(m_PMgroup, m_PBaanvullenNUL);
    setTabOrder(m_PBaanvullenNUL, m_PBgetallen1000);
    setTabOrder(m_PBgetallen1000, m_LBmapgroup);

    connect(m_PBok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_PBimporteerKOBA, &QPushButton::clicked, this, &WindowKOBAeditor::PBimporteerKOBA_Action);
    connect(m_PBaanvullenNUL, &QPushButton::clicked, this, &WindowKOBAeditor::PBaanvullenNUL_Action);
    connect(m_PBgetallen1000, &QPushButton::clicked, this, &WindowKOBAeditor::PBgetallen1000_Action);
    // Filling a box by code emits the same signal as a choice by the user, so m_filling stops a
    // reload for each intermediate state. The commands come first, as they depend on whether both
    // boxes have a selection.
    for (QComboBox* box : { m_PMcompanyID, m_PMyear })
        connect(box, &QComboBox::currentIndexChanged, this, [this] {
            if (m_filling)
                return;
            updateCommands();
            SHOWkobaInLB();
        });
    // The tree follows the chosen mapping group.
    connect(m_PMgroup, &QComboBox::currentIndexChanged, this, [this] {
        if (m_filling)
            return;
        VulLBmapgroupMetMappings(m_PMgroup->currentText());
        updateCommands();
        SHOWkobaInLB();
    });
    connect(m_LBkoba, &QAbstractItemView::doubleClicked, this,
        [this](const QModelIndex& index) { LBkoba_DoubleClick(index.row(), index.column()); });
    // The position is in viewport coordinates. The entries are disabled when editing is not
    // possible, and the handler checks canEdit again because it can also be called directly.
    connect(m_LBkoba, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        auto* menu = new QMenu(this);
        menu->addAction(QStringLiteral("Regel verwijderen"))->setEnabled(canEdit());
        menu->addAction(QStringLiteral("Regel toevoegen"))->setEnabled(canEdit());
        popUpMenu(menu, m_LBkoba->viewport()->mapToGlobal(at),
            [this](const QString& chosen) { LBkoba_ContextualMenuAction(chosen); });
    });
    m_LBkoba->startAccountDrag = [this](int pressedRow) { startAccountDrag(pressedRow); };
    // All items are top-level, so indexOfTopLevelItem gives the same row number that m_tree uses.
    connect(m_LBmapgroup, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        if (!m_filling)
            LBmapgroup_ExpandRow(m_LBmapgroup->indexOfTopLevelItem(item));
    });
    connect(m_LBmapgroup, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        if (!m_filling)
            LBmapgroup_CollapseRow(m_LBmapgroup->indexOfTopLevelItem(item));
    });
    m_LBmapgroup->acceptsDrop
        = [this](const QMimeData* data, const QObject* source) { return acceptsDrop(data, source); };
    m_LBmapgroup->dropOnRow = [this](int row, bool onRow) { LBmapgroup_DropObjectOnRow(row, onRow); };

    centreOnMainScreen(*this);
    // Signals are muted while the boxes are filled, after which the tree, the buttons and the
    // table are each brought up to date once. UpdatePMgroup must precede the tree, which reads the
    // group's current text.
    m_filling = true;
    UpdateBoxen();
    UpdatePMgroup();
    m_filling = false;
    VulLBmapgroupMetMappings(m_PMgroup->currentText());
    updateCommands();
    SHOWkobaInLB();
}

WindowKOBAeditor::~WindowKOBAeditor() = default;

bool WindowKOBAeditor::workingDatabaseExists() const
{
    // The overload with an error code does not throw; a path that cannot be examined simply counts
    // as no database.
    std::error_code error;
    return m_services.workingDatabase && std::filesystem::is_regular_file(m_services.workingDatabase(), error);
}

Result<sqlite::Database> WindowKOBAeditor::openWorking(Access access) const
{
    // Checking the file first gives the caller a clear error when it is missing. The calls below
    // carry their namespace because this member has the same name as the function it uses.
    if (!workingDatabaseExists())
        return Error::make(ErrorKind::Io, "data.sqlite niet gevonden.");
    // An edit holds the drill-down index build off while open.
    if (access == Access::Edit)
        return database::openWorking(m_services.workingDatabase(), database::Access::Maintenance);
    return database::openWorking(m_services.workingDatabase(), database::Access::Read);
}

// Empty when nothing is chosen. The text may still be a placeholder such as "Alles", so callers
// must check canEdit or m_ledgerRead before using it as a key; the same holds for year().
std::string WindowKOBAeditor::company() const
{
    return m_PMcompanyID->currentIndex() < 0 ? std::string() : m_PMcompanyID->currentText().toStdString();
}

std::string WindowKOBAeditor::year() const
{
    return m_PMyear->currentIndex() < 0 ? std::string() : m_PMyear->currentText().toStdString();
}

// Editing needs real ledger values in both boxes. An empty ledger is read successfully but leaves
// the index at -1, which makes this false as well.
bool WindowKOBAeditor::canEdit() const
{
    return m_ledgerRead && m_PMcompanyID->currentIndex() >= 0 && m_PMyear->currentIndex() >= 0;
}

// An import also records the mapping group, so the groups must have been read and one of them
// chosen.
bool WindowKOBAeditor::canImport() const
{
    return canEdit() && m_groupsRead && m_PMgroup->currentIndex() >= 0;
}

void WindowKOBAeditor::say(const QString& text)
{
    if (m_services.showMessage)
        m_services.showMessage(this, text);
}

// Comes after a write. Failing to drop the cache is reported but does not undo what was stored.
void WindowKOBAeditor::changed()
{
    if (m_services.dropResultCache)
        if (const Result<bool> dropped = m_services.dropResultCache(); !dropped.ok())
            say(QStringLiteral("Fout bij verwijderen cache: ") + QString::fromStdString(dropped.error().message));
}

void WindowKOBAeditor::updateCommands()
{
    const bool editable = canEdit();
    for (QPushButton* command : { m_PBaanvullenNUL, m_PBgetallen1000 })
        command->setEnabled(editable);
    m_PBimporteerKOBA->setEnabled(canImport());
}

// Fills both boxes or neither: the two lists are read before any widget changes. A failure is
// silent here and shows only in m_ledgerRead staying false, which keeps the edit commands
// disabled.
void WindowKOBAeditor::UpdateBoxen()
{
    auto db = openWorking(Access::Read);
    if (!db)
        return;
    auto companies = ledgerCompanies(db.value());
    auto years = ledgerYears(db.value());
    // Without a ledger (no Grootboek) the placeholders stay and nothing may be written.
    if (!companies || !years)
        return;
    // The old value is restored afterwards instead of false, because the constructor calls this
    // with the flag already on and needs it to stay on.
    const bool filling = m_filling;
    m_filling = true;
    for (auto [box, values] :
        { std::pair { m_PMcompanyID, &companies.value() }, std::pair { m_PMyear, &years.value() } }) {
        box->clear();
        for (const auto& value : *values)
            box->addItem(qs(value));
        box->setCurrentIndex(box->count() > 0 ? 0 : -1);
    }
    m_filling = filling;
    // Set last, when both boxes hold ledger values; canEdit and SHOWkobaInLB take it as permission
    // to use their texts.
    m_ledgerRead = true;
}

void WindowKOBAeditor::UpdatePMgroup()
{
    // A missing connectSettings becomes an error and so follows the path of a failed connection.
    auto db = m_services.connectSettings ? m_services.connectSettings()
                                         : Result<sqlite::Database>(Error::make(ErrorKind::Io, ""));
    if (!db) {
        say(QStringLiteral("Kan geen verbinding maken met de database."));
        return;
    }
    auto groups = listMappingGroups(db.value());
    if (!groups) {
        say(QStringLiteral("Fout bij ophalen van groepen: ") + qs(groups.error().message));
        return;
    }
    const bool filling = m_filling;
    m_filling = true;
    m_PMgroup->clear();
    for (const auto& group : groups.value())
        m_PMgroup->addItem(qs(group));
    m_PMgroup->setCurrentIndex(m_PMgroup->count() > 0 ? 0 : -1);
    m_filling = filling;
    // Reached only after a successful read, even if that gave no groups; canImport then still
    // refuses because the index is -1.
    m_groupsRead = true;
}

// Reads rows and totals again and replaces the whole table. Totals start at zero and read at
// false, so each failure path ends with 0.00 and grey lights instead of the figures of an earlier
// choice.
void WindowKOBAeditor::SHOWkobaInLB()
{
    m_dCurrentYR = 0;
    m_dPreviousYR = 0;
    bool read = false;
    std::vector<TrialBalanceRow> rows;
    // Only the administrations and years of the ledger are read.
    if (m_ledgerRead) {
        auto db = openWorking(Access::Read);
        if (!db) {
            say(QStringLiteral("Fout bij ophalen van de kolommenbalans: ") + qs(db.error().message));
        } else {
            TrialBalance balance = readTrialBalance(db.value(), company(), year());
            // Rows and totals are taken over even when reading stopped with an error, so the user
            // sees what was read, but read stays false and the lights stay grey.
            rows = std::move(balance.rows);
            m_dCurrentYR = balance.totalCurrent;
            m_dPreviousYR = balance.totalPrevious;
            if (balance.readError)
                say(QStringLiteral("Fout bij ophalen van de kolommenbalans: ") + qs(balance.readError->message));
            else
                read = true;
        }
    }
    // This resets the model: the selection is lost and earlier row numbers no longer apply.
    m_model->setRows(std::move(rows));
    m_LBCY->setText(QStringLiteral("Som huidig jaar: ") + totalText(m_dCurrentYR));
    m_LBPY->setText(QStringLiteral("Som vorig jaar: ") + totalText(m_dPreviousYR));
    // Green or red only over a total that was read whole.
    m_OvalCY->setFill(!read ? kUnknown : isBalanced(m_dCurrentYR) ? kBalanced : kUnbalanced);
    m_OvalPY->setFill(!read ? kUnknown : isBalanced(m_dPreviousYR) ? kBalanced : kUnbalanced);
}

// Edits the account number, description or mapping, which are columns 0 to 2; the amounts in
// columns 3 and 4 cannot be changed this way.
void WindowKOBAeditor::LBkoba_DoubleClick(int row, int column)
{
    if (!canEdit() || row < 0 || row >= m_model->rowCount() || column < 0 || column > 2)
        return;
    static const char* const prompts[]
        = { "Pas rekeningnummer aan:", "Pas rekeningomschrijving aan:", "Pas mapping aan:" };
    const QString initial = m_model->index(row, column).data().toString();
    const QString answer
        = m_services.askText ? m_services.askText(this, QString::fromUtf8(prompts[column]), initial, false) : QString();
    // Cancelling and clearing the text both give an empty answer, so this route cannot store an
    // empty value.
    if (answer.isEmpty())
        return;
    // The stored number identifies the row in all three updates, also when the number itself is
    // what changes. It is copied before the table is read again.
    const std::string accID = m_model->rows()[static_cast<std::size_t>(row)].accID;
    auto db = openWorking(Access::Edit);
    if (!db) {
        say(QStringLiteral("Kan geen verbinding maken met de database."));
    } else {
        const std::string value = answer.toStdString();
        // Stays a success when the new number already exists, as that case has its own message and
        // must not also be reported as a save error.
        Status written = Status::success();
        if (column == 0) {
            auto renamed = changeTrialBalanceAccountId(db.value(), company(), year(), accID, value);
            if (!renamed)
                written = renamed.error();
            else if (renamed.value() == NewRowOutcome::AccountExists)
                say(QStringLiteral("Nieuwe accID mag nog niet voorkomen!"));
            else
                changed();
        } else {
            written = column == 1 ? changeTrialBalanceDescription(db.value(), company(), year(), accID, value)
                                  : changeTrialBalanceMapping(db.value(), company(), year(), accID, value);
            if (written)
                changed();
        }
        if (!written)
            say(QStringLiteral("Fout bij opslaan: ") + qs(written.error().message));
        // The edit connection is closed before SHOWkobaInLB opens one for reading, so it is not
        // held longer than the write needs.
        db->close();
    }
    SHOWkobaInLB();
}

void WindowKOBAeditor::LBkoba_ContextualMenuAction(const QString& item)
{
    if (!canEdit())
        return;
    if (item.compare(QStringLiteral("Regel verwijderen"), Qt::CaseInsensitive) == 0) {
        QModelIndexList selected = m_LBkoba->selectionModel()->selectedRows();
        if (!selected.isEmpty()) {
            // Selected indexes come in no guaranteed order. After sorting, the front one is the
            // topmost row, and that single row is deleted: with rows 7 and 3 selected it is row 3.
            std::sort(selected.begin(), selected.end());
            const std::string accID = m_model->rows()[static_cast<std::size_t>(selected.front().row())].accID;
            // The connection lives only within this block, so it is gone when the table is read
            // again below.
            auto db = openWorking(Access::Edit);
            if (!db) {
                say(QStringLiteral("Kan geen verbinding maken met de database."));
            } else if (auto deleted = deleteTrialBalanceRow(db.value(), company(), year(), accID); !deleted) {
                say(QStringLiteral("Fout bij opslaan: ") + qs(deleted.error().message));
            } else {
                changed();
            }
        }
        SHOWkobaInLB();
    } else if (item.compare(QStringLiteral("Regel toevoegen"), Qt::CaseInsensitive) == 0) {
        addRow();
        SHOWkobaInLB();
    }
}

// The dialog writes the row itself, using the connection function and the company and year passed
// in. added() tells whether anything was stored, so a cancelled dialog leaves the cache alone.
void WindowKOBAeditor::addRow()
{
    NewRowDialogServices services;
    services.connect = [this] { return openWorking(Access::Edit); };
    services.showMessage = m_services.showMessage;
    WindowKOBAeditNWregel dialog(std::move(services), company(), year(), this);
    dialog.exec();
    if (dialog.added())
        changed();
}

void WindowKOBAeditor::PBimporteerKOBA_Action()
{
    if (!canImport())
        return;
    const QString file = m_services.chooseImportFile ? m_services.chooseImportFile(this) : QString();
    if (file.isEmpty()) {
        say(QStringLiteral("Geen bestand geselecteerd."));
        SHOWkobaInLB();
        return;
    }
    // Without an importer the user is told so, and the cache is kept because nothing was written.
    if (!m_services.importTrialBalance) {
        say(QStringLiteral("Het inlezen van een kolommenbalans is niet beschikbaar."));
    } else {
        // The path is passed as UTF-16, so characters outside the system's narrow encoding survive
        // the conversion.
        const TrialBalanceImport request { std::filesystem::path(file.toStdU16String()), company(), year(),
            m_PMgroup->currentText().toStdString() };
        m_services.importTrialBalance(this, request);
        // No result of the import is examined here, so the cache is dropped and the table read
        // again after each attempt.
        changed();
    }
    SHOWkobaInLB();
}

// Pads the account numbers of the chosen company and year to a length the user enters. The prompt
// accepts digits only and starts at "0", which changes nothing when confirmed.
void WindowKOBAeditor::PBaanvullenNUL_Action()
{
    if (!canEdit())
        return;
    const QString answer = m_services.askText
        ? m_services.askText(this, QStringLiteral("Wat is de lengte van AccID?"), QStringLiteral("0"), true)
        : QString();
    const double value = leadingNumber(answer);
    if (answer.isEmpty() || value <= 0) {
        SHOWkobaInLB();
        return;
    }
    // The limit is applied before the cast, because converting a double beyond the range of int is
    // undefined. An answer of 2000000 gives 1000000, and 8 stays 8.
    const int length = value > 1e6 ? 1'000'000 : static_cast<int>(value);
    auto db = openWorking(Access::Edit);
    if (!db) {
        say(QStringLiteral("Kan geen verbinding maken met de database."));
    } else if (auto padded = padAccountIds(db.value(), company(), year(), length); !padded) {
        const Error& error = padded.error();
        // An error of kind Invalid carries a message that can be shown as it is; other kinds get a
        // prefix that marks them as database errors.
        say(error.kind == ErrorKind::Invalid ? qs(error.message) : QStringLiteral("SQL fout: ") + qs(error.message));
    } else {
        changed();
    }
    SHOWkobaInLB();
}

// Each confirmed run multiplies the stored amounts again: 12.50 becomes 12500, and a second run
// makes it 12500000.
void WindowKOBAeditor::PBgetallen1000_Action()
{
    if (!canEdit())
        return;
    // Opened before the question, so an unreachable database is reported before the user has to
    // decide.
    auto db = openWorking(Access::Edit);
    if (!db) {
        say(QStringLiteral("Database connectie mislukt."));
        return;
    }
    // Without a confirm function the answer counts as no, so the amounts are never changed
    // unasked.
    if (!m_services.confirm
        || !m_services.confirm(this, QStringLiteral("Wilt u de bedragen vermenigvuldigen met 1000?"),
            QStringLiteral("Dit past AmtCurrent en AmtPrevious aan voor de geselecteerde administratie en boekjaar.")))
        return;
    if (auto multiplied = multiplyAmountsBy1000(db.value(), company(), year()); !multiplied) {
        say(QStringLiteral("SQL fout: ") + qs(multiplied.error().message));
    } else {
        changed();
        say(QStringLiteral("Bedragen succesvol vermenigvuldigd met 1000."));
    }
    db->close();
    SHOWkobaInLB();
}

// Shows the top lines of one group; deeper lines are fetched when a folder is opened. The widget
// and m_tree are emptied together at the start, so an early return leaves both empty and still in
// step.
void WindowKOBAeditor::VulLBmapgroupMetMappings(const QString& group)
{
    const bool filling = m_filling;
    m_filling = true;
    m_LBmapgroup->clear();
    m_filling = filling;
    m_tree.fill({});
    // Remembered for LBmapgroup_ExpandRow, which loads children from the group the tree was built
    // for.
    m_treeGroup = group.toStdString();
    auto db = m_services.connectSettings ? m_services.connectSettings()
                                         : Result<sqlite::Database>(Error::make(ErrorKind::Io, ""));
    if (!db) {
        say(QStringLiteral("Kon geen verbinding maken met de database."));
        return;
    }
    auto top = mappingTopLines(db.value(), m_treeGroup);
    if (!top) {
        say(QStringLiteral("Fout bij vullen van niveau 1: ") + qs(top.error().message));
        return;
    }
    m_tree.fill(top.value());
    QList<QTreeWidgetItem*> items;
    for (const MappingTreeRow& row : m_tree.rows()) {
        auto* item = new QTreeWidgetItem({ qs(row.text) });
        // No children exist in the widget yet, so the expand arrow has to be forced; without it
        // the user could not open the folder and trigger the load.
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        items.append(item);
    }
    m_LBmapgroup->addTopLevelItems(items);
}

// Opens a folder by inserting its children as top-level items right below it, which keeps widget
// row n equal to m_tree row n. Opening row 2 with three children fills rows 3 to 5 and moves the
// old row 3 to row 6.
void WindowKOBAeditor::LBmapgroup_ExpandRow(int row)
{
    if (row < 0 || static_cast<std::size_t>(row) >= m_tree.rows().size())
        return;
    // expand returns one status for everything, so this flag records whether the connection or the
    // query failed and thereby which message fits.
    bool unreachable = false;
    auto load = [&](const std::string& parent, int level) -> Result<std::vector<MappingTreeLine>> {
        auto db = m_services.connectSettings ? m_services.connectSettings()
                                             : Result<sqlite::Database>(Error::make(ErrorKind::Io, ""));
        if (!db) {
            unreachable = true;
            return db.error();
        }
        return mappingChildLines(db.value(), m_treeGroup, parent, level);
    };
    const Status expanded = m_tree.expand(static_cast<std::size_t>(row), load);
    QList<QTreeWidgetItem*> items;
    // The rows that m_tree reports as inserted are mirrored before any error is shown, so the two
    // stay aligned after a failure too.
    for (std::size_t i = 0; i < m_tree.lastInserted(); ++i) {
        const MappingTreeRow& child = m_tree.rows()[static_cast<std::size_t>(row) + 1 + i];
        auto* item = new QTreeWidgetItem({ qs(child.text) });
        // A line that is not a folder gets no arrow, since no children will ever be inserted under
        // the item itself.
        item->setChildIndicatorPolicy(
            child.folder ? QTreeWidgetItem::ShowIndicator : QTreeWidgetItem::DontShowIndicatorWhenChildless);
        items.append(item);
    }
    m_LBmapgroup->insertTopLevelItems(row + 1, items);
    if (!expanded)
        say(unreachable ? QStringLiteral("Kon geen verbinding maken met de database.")
                        : QStringLiteral("Fout bij toevoegen van kinderen: ") + qs(expanded.error().message));
}

// The counterpart of expanding: m_tree first removes the folder's rows, and the widget then
// deletes the same number below it.
void WindowKOBAeditor::LBmapgroup_CollapseRow(int row)
{
    if (row < 0 || static_cast<std::size_t>(row) >= m_tree.rows().size())
        return;
    m_tree.collapse(static_cast<std::size_t>(row));
    const bool filling = m_filling;
    m_filling = true;
    // Each removal moves the next item up, so the index stays row + 1: closing row 2 with three
    // rows below takes item 3 three times. takeTopLevelItem hands over ownership, hence the
    // delete.
    for (std::size_t i = 0; i < m_tree.lastRemoved(); ++i)
        delete m_LBmapgroup->takeTopLevelItem(row + 1);
    m_filling = filling;
}

// Collects what a drag carries: m_dragRows and m_dragAccIDs are filled in parallel, entry for
// entry, in table order. False means there is nothing to drag.
bool WindowKOBAeditor::LBkoba_DragRow(int pressedRow)
{
    if (pressedRow < 0 || pressedRow >= m_model->rowCount())
        return false;
    m_dragRows.clear();
    m_dragAccIDs.clear();
    QModelIndexList selected = m_LBkoba->selectionModel()->selectedRows();
    std::sort(selected.begin(), selected.end());
    for (const QModelIndex& index : selected) {
        const std::string id(trimmed(m_model->rows()[static_cast<std::size_t>(index.row())].accID));
        // Rows without an account number cannot be mapped and are left out, while the rest of the
        // selection still goes along.
        if (!id.empty()) {
            m_dragRows.push_back(index.row());
            m_dragAccIDs.push_back(id);
        }
    }
    // If the selection yields no usable account, the row under the mouse is dragged instead,
    // provided it has a number.
    if (m_dragRows.empty()) {
        const std::string id(trimmed(m_model->rows()[static_cast<std::size_t>(pressedRow)].accID));
        if (id.empty())
            return false;
        m_dragRows.push_back(pressedRow);
        m_dragAccIDs.push_back(id);
    }
    return true;
}

void WindowKOBAeditor::startAccountDrag(int pressedRow)
{
    if (!canEdit() || !LBkoba_DragRow(pressedRow))
        return;
    auto* data = new QMimeData;
    // The text is the readable form: the number itself for one account, or for instance "3
    // rekeningen" for three.
    data->setText(m_dragAccIDs.size() == 1 ? qs(m_dragAccIDs.front())
                                           : QString::number(m_dragAccIDs.size()) + QStringLiteral(" rekeningen"));
    // Each number is followed by a line feed, so accounts 1000 and 1010 give "1000\n1010\n". The
    // drop itself uses m_dragAccIDs and not these bytes.
    QByteArray ids;
    for (const auto& id : m_dragAccIDs)
        ids.append(id.data(), static_cast<qsizetype>(id.size())).append('\n');
    data->setData(QString::fromUtf8(kTrialBalanceAccountsMime), ids);
    auto* drag = new QDrag(m_LBkoba);
    drag->setMimeData(data);
    // Kept to recognise this drag in acceptsDrop. QDrag has taken ownership of the data, so the
    // pointer must not outlast the call to runDrag.
    m_activeDrag = data;
    if (m_services.runDrag)
        m_services.runDrag(drag);
    // A drag that ended anywhere else maps nothing later.
    m_activeDrag = nullptr;
    m_dragRows.clear();
    m_dragAccIDs.clear();
}

// Accepts only the drag now running from this window: the pointer comparison rules out drags from
// another window even when their format is the same. A missing source is allowed, but a source
// other than the account list is not.
bool WindowKOBAeditor::acceptsDrop(const QMimeData* data, const QObject* source) const
{
    return canEdit() && data && data == m_activeDrag && data->hasFormat(QString::fromUtf8(kTrialBalanceAccountsMime))
        && (!source || source == m_LBkoba) && !m_dragRows.empty();
}

// Maps the dragged accounts to the line they are dropped on. Drops between rows or below the last
// one are ignored without a message.
void WindowKOBAeditor::LBmapgroup_DropObjectOnRow(int row, bool onRow)
{
    if (row < 0 || !onRow || static_cast<std::size_t>(row) >= m_tree.rows().size())
        return;
    const std::string number(trimmed(m_tree.rows()[static_cast<std::size_t>(row)].number));
    // A line without a number cannot be a mapping target; the beep tells the user that the drop
    // had no effect.
    if (number.empty()) {
        if (m_services.beep)
            m_services.beep();
        return;
    }
    if (m_dragRows.empty() || !canEdit())
        return;
    auto db = openWorking(Access::Edit);
    if (!db) {
        say(QStringLiteral("Kon geen verbinding maken met de database."));
        return;
    }
    // One transaction for the whole drop; the cells change after it is stored.
    if (auto mapped = mapAccounts(db.value(), company(), year(), m_dragAccIDs, number); !mapped) {
        say(QStringLiteral("Fout bij opslaan mapping: ") + qs(mapped.error().message));
        return;
    }
    QItemSelection selection;
    // The row numbers from the start of the drag still apply because the model has not been reset.
    // Updating the cells in place, rather than reading the table again, keeps the scroll position.
    for (int dragged : m_dragRows) {
        m_model->setMapping(dragged, number);
        selection.select(m_model->index(dragged, 0), m_model->index(dragged, m_model->columnCount() - 1));
    }
    // Selects the mapped rows over their full width in one step, so the user sees which accounts
    // were changed.
    m_LBkoba->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // An emptied list makes acceptsDrop refuse the same drag from here on. startAccountDrag clears
    // it as well, for drags that never reach this method.
    m_dragRows.clear();
    m_dragAccIDs.clear();
    changed();
}

} // namespace tallyrin::reference
