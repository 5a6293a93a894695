/*
 * Shows an information table as a two-level list and lets the user copy and correct its cells.
 * Loading puts the table in m_details; filling makes a group row per run of equal entity and year;
 * opening a group adds its detail rows and closing it deletes them again. Each item carries its
 * table row number, which leads an edit back to the right key and cached cell. A rename reloads
 * the table and refills the list. The database path, dialogs, clipboard and code names are reached
 * through the services.
 */
#include "views/ui/information_window.h"

#include "core/reference_lookups.h"
#include "core/shared_state.h"
#include "core/string_helpers.h"
#include "core/ui/popup_menu.h"
#include "core/ui/qt_helpers.h"
#include "core/ui/text_input_window.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include <algorithm>

namespace tallyrin::views {

namespace {

// Data role, on column 0 of an item, for its row number in m_details, counted from 1.
constexpr int kTagRole = Qt::UserRole + 1;
constexpr int kColumns = 5;

std::string text(const QTreeWidgetItem* item, int column)
{
    return item->text(column).toStdString();
}

// Shades the editable cells; in the dark appearance their text is bold yellow.
class MarkedCellDelegate : public QStyledItemDelegate {
public:
    // Keeps a reference, so the window must outlive the delegate; the list that owns the delegate
    // is a child of that window.
    MarkedCellDelegate(const ADFWindowINFO& window, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_window(window)
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base class fills the option from the model first; done last, it could overwrite the
        // font and brush set below.
        QStyledItemDelegate::initStyleOption(option, index);
        const auto* tree = m_window.LBdetails();
        const QTreeWidgetItem* item = tree->itemFromIndex(index.siblingAtColumn(0));
        if (!item)
            return;
        const bool dark = paletteIsDark(option->palette);
        if (m_window.isShaded(item, index.column()))
            option->backgroundBrush = dark ? QColor(60, 60, 60) : QColor(0, 255, 250);
        if (dark && m_window.isEmphasised(item, index.column())) {
            option->font.setBold(true);
            option->palette.setColor(QPalette::Text, QColor(255, 255, 0));
        }
    }

private:
    const ADFWindowINFO& m_window;
};

} // namespace

// Connects the window to the program's own state, dialogs and clipboard. The database path and the
// family are read when the lambdas are called, so a reload picks up their values of that moment.
InformationWindowServices defaultInformationWindowServices()
{
    InformationWindowServices services;
    services.workingDatabase = [] { return workingDatabasePath(); };
    services.family = [] { return DeclaratiesADF::sADFmainType.get(); };
    services.askText = [](QWidget* parent, const std::string& prompt, const std::string& initial) {
        ADFtextInputWindow dialog(QString::fromStdString(prompt), QString::fromStdString(initial), false, parent);
        dialog.exec();
        return dialog.answer();
    };
    services.showMessage = [](QWidget* parent, const QString& message) {
        QMessageBox::information(parent, QStringLiteral("Details"), message);
    };
    services.setClipboard = [](const QString& text) { QGuiApplication::clipboard()->setText(text); };
    services.countryName = [](std::string_view code) { return ISOloader::sISOcountryNAME(code); };
    services.currencyName = [](std::string_view code) { return ISOloader::sISOcurNAME(code); };
    return services;
}

ADFWindowINFO::ADFWindowINFO(InformationWindowServices services, QWidget* parent)
    : QDialog(parent)
    , m_services(std::move(services))
{
    setWindowTitle(QStringLiteral("Details"));
    setFixedSize(kWidth, kHeight);
    setWindowFlags(
        (windowFlags() | Qt::WindowCloseButtonHint) & ~(Qt::WindowMinMaxButtonsHint | Qt::WindowContextHelpButtonHint));

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("LBdetails"));
    m_list->setGeometry(8, 13, 734, 470);
    m_list->setColumnCount(1);
    m_list->setHeaderHidden(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setRootIsDecorated(true);
    m_list->setItemsExpandable(true);
    // A double-click is used for editing and renaming, so it must not open or close the group as
    // well.
    m_list->setExpandsOnDoubleClick(false);
    m_list->setUniformRowHeights(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setItemDelegate(new MarkedCellDelegate(*this, m_list));
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);

    m_explanation = new QLabel(QStringLiteral("Ge-arceerde velden zijn met dubbelklikken aan te passen."), this);
    m_explanation->setObjectName(QStringLiteral("LBuitleg"));
    m_explanation->setGeometry(8, 505, 569, 20);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("PBok"));
    m_ok->setGeometry(589, 505, 139, 20);
    // Keeps Enter from pressing OK, and so closing the window, while the list has the focus.
    m_ok->setAutoDefault(false);
    setTabOrder(m_ok, m_list);

    connect(m_ok, &QPushButton::clicked, this, [this] { accept(); });
    connect(m_list, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { LBdetails_RowExpanded(item); });
    connect(m_list, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) { LBdetails_RowCollapsed(item); });
    connect(m_list, &QTreeWidget::itemPressed, this,
        [this](QTreeWidgetItem* item, int column) { LBdetails_CellPressed(item, column); });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this,
        [this](QTreeWidgetItem* item, int column) { LBdetails_DoublePressed(item, column); });
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
        // The menu has to outlive this lambda, so release() ends the unique_ptr's ownership; the
        // window remains its Qt parent. The point is relative to the viewport, as Qt reports it
        // for scroll areas, hence the mapping through the viewport.
        std::unique_ptr<QMenu> menu = LBdetails_ConstructContextualMenu();
        popUpMenu(menu.release(), m_list->viewport()->mapToGlobal(point),
            [this](const QString& chosen) { LBdetails_ContextualMenuItemSelected(chosen); });
    });

    // Loading must come first, because filling the list dereferences m_details.
    Laadgegevens();
    ADDinfoTOlistbox();
}

ADFWindowINFO::~ADFWindowINFO() = default;

// Replaces the table and the stored error together. The error is not shown here:
// openInformationWindow and renameEntity report it once the list has been filled. The family is
// kept because the edit rules and updateGeneralValue need the one that the table was loaded with.
void ADFWindowINFO::Laadgegevens()
{
    m_family = m_services.family ? m_services.family() : std::string();
    // The qualifier is needed: the member of the same name hides the free function.
    InformationTable loaded = views::Laadgegevens(m_services.workingDatabase(), m_family);
    m_details = std::move(loaded.table);
    m_loadError = std::move(loaded.error);
}

// Adds a group row when parent is null, otherwise a detail row. Only a group row gets the entity
// and year in columns 0 and 1; in a detail row they stay empty, which is what keeps it out of the
// rename in column 0. Both kinds show the label and value of their table row.
QTreeWidgetItem* ADFWindowINFO::addRow(QTreeWidgetItem* parent, std::int64_t row)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_list);
    const Dataset& d = *m_details;
    if (!parent) {
        item->setText(0, qs(d.cellView(row, 1)));
        item->setText(1, qs(d.cellView(row, 2)));
        // A new group has no children yet, so Qt would draw no expand arrow and the user could not
        // open it to have its rows made.
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
    const std::string_view label = d.cellView(row, 3);
    const std::string_view value = d.cellView(row, 4);
    item->setText(2, qs(label));
    item->setText(3, qs(value));
    item->setData(0, kTagRole, QVariant::fromValue<qlonglong>(row));
    // A currency label wins over a country label when a label holds both.
    std::string tip;
    if (containsNoCase(label, "country") && m_services.countryName)
        tip = m_services.countryName(value);
    if (containsNoCase(label, "curCode") && m_services.currencyName)
        tip = m_services.currencyName(value);
    if (!tip.empty())
        item->setToolTip(3, qs(tip));
    return item;
}

void ADFWindowINFO::ADDinfoTOlistbox()
{
    m_list->clear();
    // clear() has deleted the items, so a pointer to the pressed one would dangle.
    m_pressed = nullptr;
    m_pressedColumn = 0;
    m_list->setColumnCount(kColumns);
    m_list->setHeaderLabels({ QStringLiteral("companyID"), QStringLiteral("year"), QStringLiteral("Veld"),
        QStringLiteral("Omschrijving"), QString() });
    m_list->setHeaderHidden(false);
    const int width = m_list->width();
    // Shares of the list width, rounded down: 734 pixels give 110, 110, 183 and 403. That is 806
    // together, wider than the list, which therefore scrolls sideways.
    const int percent[] = { 15, 15, 25, 55 };
    for (int c = 0; c < 4; ++c)
        m_list->setColumnWidth(c, width * percent[c] / 100);

    // One group row per run of rows with the same entity and year.
    std::string previousEntity = "*|*";
    std::string previousYear = "*|*";
    const Dataset& d = *m_details;
    for (std::int64_t j = 1; j <= d.rowcount(); ++j) {
        const std::string_view entity = d.cellView(j, 1);
        const std::string_view year = d.cellView(j, 2);
        // Only neighbouring rows are compared, regardless of letter case, so rows of one key must
        // stand together in the table: keys A, A, B, A would give three groups.
        if (equalsNoCase(entity, previousEntity) && equalsNoCase(year, previousYear))
            continue;
        addRow(nullptr, j);
        previousEntity = entity;
        previousYear = year;
    }
    fitKeyColumns();
}

// The entity and year columns widen to show their whole keys (a payroll's
// employer number is longer than the share the window gives them).
void ADFWindowINFO::fitKeyColumns()
{
    // sizeHintForColumn is protected in QTreeView but public in QAbstractItemView, so it is called
    // through the base class.
    const QAbstractItemView* view = m_list;
    for (int c = 0; c < 2; ++c)
        m_list->setColumnWidth(c, std::max(m_list->columnWidth(c), view->sizeHintForColumn(c)));
}

// Fills a group when it opens, by scanning the whole table for the key shown in its first two
// columns. Detail rows and groups that already have children are left alone, so no row is added
// twice.
void ADFWindowINFO::LBdetails_RowExpanded(QTreeWidgetItem* item)
{
    if (item->parent() || item->childCount() > 0)
        return;
    const std::string entity = text(item, 0);
    const std::string year = text(item, 1);
    const Dataset& d = *m_details;
    for (std::int64_t i = 1; i <= d.rowcount(); ++i) {
        if (!equalsNoCase(d.cellView(i, 1), entity) || !equalsNoCase(d.cellView(i, 2), year))
            continue;
        const std::string_view label = d.cellView(i, 3);
        // These two labels get no detail row. Where such a row is the first of its group, the
        // group row already shows its value.
        if (equalsNoCase(label, "companyName") || equalsNoCase(label, "GENERIEK"))
            continue;
        addRow(item, i);
    }
}

// Deletes the detail rows, so the next opening builds them again from m_details. Corrected values
// survive this because editValue writes them there too.
void ADFWindowINFO::LBdetails_RowCollapsed(QTreeWidgetItem* item)
{
    // Must happen before the deletion, while the pressed item can still be asked for its parent.
    // The copy commands then fall back to the first group row.
    if (m_pressed && m_pressed->parent() == item)
        m_pressed = nullptr;
    // takeChildren only detaches the items and hands over their ownership, so they have to be
    // deleted here.
    for (QTreeWidgetItem* child : item->takeChildren())
        delete child;
}

// For the family "SAL", in any letter case, no cell is marked and double-clicks do nothing.
bool ADFWindowINFO::editsOffered() const
{
    return !equalsNoCase(m_family, "SAL");
}

// The test on column 0 has to match the one in renameEntity, otherwise cells would be shaded that
// refuse a rename, or the reverse. An empty key means a detail row.
bool ADFWindowINFO::isShaded(const QTreeWidgetItem* item, int column) const
{
    if (!editsOffered())
        return false;
    if (column == 3)
        return isShadedField(text(item, 2));
    if (column == 0) {
        const std::string key = text(item, 0);
        return !key.empty() && key != kGeneralGroup;
    }
    return false;
}

// Wider than isShaded: a value that editableField accepts is emphasised even when isShadedField
// leaves it unshaded. editValue follows editableField as well, so such a value can be changed.
bool ADFWindowINFO::isEmphasised(const QTreeWidgetItem* item, int column) const
{
    if (!editsOffered())
        return false;
    if (column == 3 && editableField(text(item, 2)))
        return true;
    return isShaded(item, column);
}

// The pointer is not owned. Code that deletes items has to clear it first or directly after, as
// LBdetails_RowCollapsed and ADDinfoTOlistbox do.
void ADFWindowINFO::LBdetails_CellPressed(QTreeWidgetItem* item, int column)
{
    m_pressed = item;
    m_pressedColumn = column;
}

std::unique_ptr<QMenu> ADFWindowINFO::LBdetails_ConstructContextualMenu()
{
    auto menu = std::make_unique<QMenu>(this);
    // These texts also identify the commands: LBdetails_ContextualMenuItemSelected compares with
    // them literally, so a change here needs the same change there.
    for (const char* item : { "Alle regels naar klembord", "Regel naar klembord", "Cel naar klembord" })
        menu->addAction(QString::fromUtf8(item));
    return menu;
}

// Puts a tab after each of the four columns, the last included. Copying a single row keeps that
// final tab; copying all rows strips it.
std::string ADFWindowINFO::lineOf(const QTreeWidgetItem* item) const
{
    std::string line;
    for (int c = 0; c < 4; ++c) {
        line += text(item, c);
        line += '\t';
    }
    return line;
}

void ADFWindowINFO::LBdetails_ContextualMenuItemSelected(const QString& chosen)
{
    if (!m_services.setClipboard)
        return;
    // Before any press the first row and column count as pressed.
    QTreeWidgetItem* row = m_pressed ? m_pressed : m_list->topLevelItem(0);
    if (chosen == QLatin1String("Alle regels naar klembord")) {
        if (m_list->topLevelItemCount() == 0)
            return;
        std::string all = "companyID\tyear\tVeld\tOmschrijving\r\n";
        const auto addLine = [this, &all](const QTreeWidgetItem* item) {
            std::string line = lineOf(item);
            // Never hits an empty string, since lineOf adds four tabs even when the cells are
            // empty.
            line.pop_back();
            all += line + "\r\n";
        };
        for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* group = m_list->topLevelItem(i);
            addLine(group);
            // Only opened groups have children, so a closed group contributes just its group row
            // to the copy.
            for (int c = 0; c < group->childCount(); ++c)
                addLine(group->child(c));
        }
        m_services.setClipboard(qs(all));
    } else if (chosen == QLatin1String("Regel naar klembord")) {
        if (row)
            m_services.setClipboard(qs(lineOf(row)));
    } else if (chosen == QLatin1String("Cel naar klembord")) {
        if (row)
            m_services.setClipboard(row->text(m_pressedColumn));
    }
}

void ADFWindowINFO::message(const QString& text)
{
    if (m_services.showMessage)
        m_services.showMessage(this, text);
}

void ADFWindowINFO::LBdetails_DoublePressed(QTreeWidgetItem* item, int column)
{
    if (!item || !editsOffered())
        return;
    if (column == 3)
        editValue(item);
    else if (column == 0)
        renameEntity(item);
}

// Asks for a new value and writes it to the database, then to the list and the cached table. An
// empty answer counts as cancelled, so a value cannot be blanked this way.
void ADFWindowINFO::editValue(QTreeWidgetItem* item)
{
    const std::string label = text(item, 2);
    if (!editableField(label))
        return;
    const std::string current = text(item, 3);
    const std::int64_t row = item->data(0, kTagRole).toLongLong();
    // The key comes from the table, because columns 0 and 1 of a detail row are empty.
    const std::string entity = m_details->GetCell(row, 1);
    const std::string year = m_details->GetCell(row, 2);
    m_old = current;
    const std::string answer = m_services.askText(this, "Geef waarde voor " + label + " veld :", current);
    if (answer.empty())
        return;
    // The database goes first: when the update fails, the list and m_details still hold the old
    // value.
    const Status changed = updateGeneralValue(m_services.workingDatabase(), m_family, label, entity, year, answer);
    if (!changed) {
        message(QStringLiteral("Aanpassen mislukt: ") + qs(changed.error().message));
        return;
    }
    item->setText(3, qs(answer));
    m_details->AddCell(answer, row, 4);
}

void ADFWindowINFO::renameEntity(QTreeWidgetItem* item)
{
    const std::string key = text(item, 0);
    // Also stops a double-click in column 0 of a detail row, where the text is empty.
    if (key.empty() || key == kGeneralGroup)
        return;
    m_old = key;
    const std::string answer = m_services.askText(this, "Geef waarde voor companyIdent veld :", key);
    if (answer.empty())
        return;
    const Status renamed = views::renameEntity(m_services.workingDatabase(), m_old, answer);
    if (!renamed) {
        message(QStringLiteral("Hernoemen mislukt: ") + qs(renamed.error().message));
        return;
    }
    // Refilling deletes all items, the one passed in included, so item must not be used from here
    // on.
    Laadgegevens();
    ADDinfoTOlistbox();
    if (m_loadError)
        message(QStringLiteral("Fout bij het laden van de gegevens: ") + qs(m_loadError->message));
}

// The constructor has already loaded the table, so a load error is reported before the window
// appears. The window still opens after that message, with the rows that were read.
void openInformationWindow(QWidget* parent)
{
    const InformationWindowServices services = defaultInformationWindowServices();
    ADFWindowINFO window(services, parent);
    if (window.loadError() && services.showMessage)
        services.showMessage(
            parent, QStringLiteral("Fout bij het laden van de gegevens: ") + qs(window.loadError()->message));
    window.exec();
}

} // namespace tallyrin::views
