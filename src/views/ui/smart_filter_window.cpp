/*
 * Lets the user compose a query on one table, either as a filter with a field selection or as a
 * pivot, and runs it as a job. Choosing a table refills the field lists and popups, which
 * everything else on the form depends on. form() snapshots the controls for both running and
 * saving, and LOADfilter puts a saved snapshot back. The settings live on in the static
 * DECLenFUNCTIES fields, from which Event_Open restores them next time. The result travels through
 * DeclaratiesADF::Dshare, which openSmartFilter empties beforehand and inspects after the dialog
 * has closed.
 */
#include "views/ui/smart_filter_window.h"

#include "core/dataset.h"
#include "core/shared_state.h"
#include "core/string_helpers.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/dialog_frame.h"
#include "core/ui/qt_helpers.h"
#include "core/ui/text_input_window.h"
#include "jobs/ui/shared_job_inputs.h"
#include "views/smart_filter.h"
#include "views/ui/result_window.h"
#include "views/ui/saved_filters_window.h"
#include "views/ui/value_picker_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTreeWidget>

#include <algorithm>

namespace tallyrin::views {

namespace {

// Set by the constructor and reset by the destructor; not owned. With two windows alive it points
// to the one constructed last.
Filter* openWindow = nullptr;

std::string text(const QString& s)
{
    return s.toStdString();
}

// The text of the popup's chosen row; empty when none is chosen.
std::string chosenText(const QComboBox& popup)
{
    return popup.currentIndex() < 0 ? std::string() : text(popup.currentText());
}

template <typename Widget> Widget* named(Widget* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QPushButton* button(const char* caption, const char* name, QWidget* parent, int x, int y, int width, int height)
{
    auto* b = named(new QPushButton(QString::fromUtf8(caption), parent), name);
    b->setGeometry(x, y, width, height);
    return b;
}

QLabel* label(const char* caption, const char* name, QWidget* parent, int x, int y, int width, int height)
{
    auto* l = named(new QLabel(QString::fromUtf8(caption), parent), name);
    l->setGeometry(x, y, width, height);
    return l;
}

QComboBox* popup(const char* name, QWidget* parent, int x, int y, int width, int height)
{
    auto* p = named(new QComboBox(parent), name);
    p->setGeometry(x, y, width, height);
    return p;
}

QListWidget* fieldList(const char* name, QWidget* parent, int x, int y, int width, int height)
{
    auto* list = named(new QListWidget(parent), name);
    list->setGeometry(x, y, width, height);
    // Several rows can be selected at once, which is why moveRows collects a set of rows.
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    return list;
}

// Appends the rows of `from` (the selected ones, or all) to `to` in their
// order, then removes them from `from`.
void moveRows(QListWidget& from, QListWidget& to, bool all)
{
    std::vector<int> rows;
    for (int row = 0; row < from.count(); ++row)
        if (all || from.item(row)->isSelected())
            rows.push_back(row);
    for (int row : rows)
        to.addItem(from.item(row)->text());
    // Rows are removed from the bottom up so that the remaining indexes stay right: with rows 1
    // and 3, taking 1 first would turn 3 into 2. takeItem gives up ownership, hence the delete.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        delete from.takeItem(*it);
}

std::vector<std::string> listTexts(const QListWidget& list)
{
    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(list.count()));
    for (int row = 0; row < list.count(); ++row)
        texts.push_back(text(list.item(row)->text()));
    return texts;
}

// Replaces the whole content of the list.
void fillList(QListWidget& list, const std::vector<std::string>& texts)
{
    list.clear();
    for (const std::string& t : texts)
        list.addItem(qs(t));
}

} // namespace

// The functions look up the working database and the family when they are called, not when the
// services are made, so they follow later changes of the shared state. The dialogs among them
// block in exec(), and their answer is read while the dialog object still exists.
SmartFilterServices defaultSmartFilterServices()
{
    SmartFilterServices services;
    services.workingDatabase = [] { return workingDatabasePath(); };
    services.family = [] { return DeclaratiesADF::sADFmainType.get(); };
    services.runJob
        = [](QWidget* parent, jobs::JobRequest request) { return jobs::runJobWindow(parent, std::move(request)); };
    services.askText = [](QWidget* parent, const std::string& prompt, const std::string& value) {
        ADFtextInputWindow dialog(QString::fromStdString(prompt), QString::fromStdString(value), false, parent);
        dialog.exec();
        return dialog.answer();
    };
    services.pickValues = [](Filter& window, const std::string& table, const std::string& field) {
        WindowFilterSelWaarde picker(workingDatabasePath(), table, field, &window);
        picker.exec();
        return picker.answer();
    };
    // The document decides the mode of the list window: an empty one lets the user choose and
    // returns the choice, any other is stored and yields an empty answer.
    services.savedFilters = [](Filter& window, const std::string& document) {
        FILTERwindow list(defaultSavedFiltersServices(), document, &window);
        list.exec();
        return list.answer();
    };
    services.showMessage = [](QWidget* parent, const QString& message) {
        QMessageBox box(QMessageBox::NoIcon, QString(), message, QMessageBox::Ok, parent);
        box.exec();
    };
    return services;
}

// Controls come first, then the connections, and Event_Open last: restoring the kept table relies
// on the popup's change signal already being connected to POPMtabel_Change.
Filter::Filter(SmartFilterServices services, QWidget* parent)
    : QDialog(parent)
    , m_services(std::move(services))
{
    setUpFixedDialog(*this, "Filter", QStringLiteral("Tallyrin - Filter"), 920, 602);
    openWindow = this;

    m_POPMtabel = popup("POPMtabel", this, 140, 20, 260, 24);
    m_LBtabel = label("Selecteer tabel", "LBtabel", this, 20, 22, 110, 20);
    m_LBfilter = named(new QTreeWidget(this), "LBfilter");
    m_LBfilter->setGeometry(20, 120, 740, 250);
    m_LBfilter->setRootIsDecorated(false);
    m_LBfilter->setSelectionMode(QAbstractItemView::SingleSelection);
    m_POPMveld = popup("POPMveld", this, 20, 76, 220, 24);
    m_LBveld = label("Veld:", "LBveld", this, 20, 54, 100, 20);
    m_POPMbewerking = popup("POPMbewerking", this, 250, 76, 160, 24);
    for (std::string_view op : kSmartFilterOperators)
        m_POPMbewerking->addItem(qs(op));
    m_POPMbewerking->setCurrentIndex(0);
    m_TFfilterwaarde = named(new QLineEdit(this), "TFfilterwaarde");
    m_TFfilterwaarde->setGeometry(420, 76, 340, 24);
    m_LBsoort = label("Operator:", "LBsoort", this, 250, 54, 100, 20);
    m_LBfilters = label("Filter:", "LBfilters", this, 420, 54, 100, 20);
    m_PBtoevoegen = button("Toevoegen", "PBtoevoegen", this, 775, 120, 125, 26);
    m_PBremove = button("Verwijderen", "PBremove", this, 775, 154, 125, 26);
    m_PBuitvoeren = button("Uitvoeren", "PBuitvoeren", this, 775, 520, 125, 28);
    m_PBannuleren = button("Annuleren", "PBannuleren", this, 775, 556, 125, 28);
    m_PBselWaarde = button("Selecteer waarden", "PBselWaarde", this, 775, 76, 125, 24);
    m_CBamt2saldo = named(new QCheckBox(QStringLiteral("amnt naar Saldo"), this), "CBamt2saldo");
    m_CBamt2saldo->setGeometry(775, 390, 140, 22);
    m_CBamt2saldo->setChecked(true);

    // The page order matters: RBfilter_Action shows page 0 with the field lists and
    // RBdraaitabel_Action page 1 with the pivot popups.
    m_PPFilterDraai = named(new QStackedWidget(this), "PPFilterDraai");
    m_PPFilterDraai->setGeometry(20, 385, 740, 205);
    auto* fieldsPage = new QWidget(m_PPFilterDraai);
    auto* pivotPage = new QWidget(m_PPFilterDraai);
    m_PPFilterDraai->addWidget(fieldsPage);
    m_PPFilterDraai->addWidget(pivotPage);
    m_ListBveldenAAN = fieldList("ListBveldenAAN", fieldsPage, 0, 24, 320, 180);
    // The selected fields can be reordered by dragging, and listTexts reads them from top to
    // bottom, so the order on screen is the order handed to the query and to a saved filter.
    m_ListBveldenAAN->setDragDropMode(QAbstractItemView::InternalMove);
    m_ListBveldenAAN->setDefaultDropAction(Qt::MoveAction);
    m_LBveldaan = label("Geselecteerde velden:", "LBveldaan", fieldsPage, 0, 0, 200, 20);
    m_PBremoveField = button(">>", "PBremoveField", fieldsPage, 330, 40, 80, 24);
    m_PBaddField = button("<<", "PBaddField", fieldsPage, 330, 74, 80, 24);
    m_PBremoveall = button(">>>>", "PBremoveall", fieldsPage, 330, 118, 80, 24);
    m_PBaddAll = button("<<<<", "PBaddAll", fieldsPage, 330, 152, 80, 24);
    m_LBvelduit = label("Niet geselecteerde velden:", "LBvelduit", fieldsPage, 420, 0, 200, 20);
    m_ListBveldenUIT = fieldList("ListBveldenUIT", fieldsPage, 420, 24, 320, 180);
    m_LBkolom = label("Selecteer kolomveld", "LBkolom", pivotPage, 0, 20, 160, 20);
    m_LBrij = label("Selecteer rijveld", "LBrij", pivotPage, 0, 60, 160, 20);
    m_LBwaarde = label("Selecteer waarde", "LBwaarde", pivotPage, 0, 100, 160, 20);
    m_LBberwerking = label("Selecteer bewerking", "LBberwerking", pivotPage, 0, 140, 160, 20);
    m_PMdraaiCOL = popup("PMdraaiCOL", pivotPage, 170, 18, 260, 24);
    m_PMdraaiROW = popup("PMdraaiROW", pivotPage, 170, 58, 260, 24);
    m_PMdraaiVALUE = popup("PMdraaiVALUE", pivotPage, 170, 98, 260, 24);
    m_PMdraaiBEWERKING = popup("PMdraaiBEWERKING", pivotPage, 170, 138, 260, 24);
    // Unlike the three field popups on this page, this one does not depend on the table, so it is
    // filled once and POPMtabel_Change leaves it alone.
    for (std::string_view op : kPivotOperations)
        m_PMdraaiBEWERKING->addItem(qs(op));
    m_PMdraaiBEWERKING->setCurrentIndex(0);

    QFont bold = font();
    bold.setBold(true);
    m_RBfilter = named(new QRadioButton(QStringLiteral("Filtermodus"), this), "RBfilter");
    m_RBfilter->setGeometry(430, 20, 160, 24);
    m_RBfilter->setFont(bold);
    m_RBfilter->setChecked(true);
    m_RBdraaitabel = named(new QRadioButton(QStringLiteral("Draaitabelmodus"), this), "RBdraaitabel");
    m_RBdraaitabel->setGeometry(600, 20, 180, 24);
    m_RBdraaitabel->setFont(bold);
    m_PBsaveFILTER = button("Filter opslaan", "PBsaveFILTER", this, 775, 188, 125, 26);
    m_PBloadFILTER = button("Filter laden", "PBloadFILTER", this, 775, 222, 125, 26);
    m_CBaddAccIDdesc = named(new QCheckBox(QStringLiteral("AccID details toevoegen"), this), "CBaddAccIDdesc");
    m_CBaddAccIDdesc->setGeometry(775, 418, 145, 22);
    m_CBaddAccIDdesc->setChecked(true);
    withoutDefaultOrCancelButton(*this);

    connect(m_POPMtabel, &QComboBox::currentIndexChanged, this, [this] { POPMtabel_Change(); });
    connect(m_LBfilter, &QTreeWidget::itemDoubleClicked, this,
        [this](QTreeWidgetItem* item) { LBfilter_DoubleClick(m_LBfilter->indexOfTopLevelItem(item)); });
    connect(m_PBtoevoegen, &QPushButton::clicked, this, [this] { PBtoevoegen_Action(); });
    connect(m_PBremove, &QPushButton::clicked, this, [this] { PBremove_Action(); });
    connect(m_PBuitvoeren, &QPushButton::clicked, this, [this] { PBuitvoeren_Action(); });
    connect(m_PBannuleren, &QPushButton::clicked, this, [this] { PBannuleren_Action(); });
    connect(m_PBselWaarde, &QPushButton::clicked, this, [this] { PBselWaarde_Action(); });
    connect(m_PBremoveField, &QPushButton::clicked, this, [this] { PBremoveField_Action(); });
    connect(m_PBaddField, &QPushButton::clicked, this, [this] { PBaddField_Action(); });
    connect(m_PBremoveall, &QPushButton::clicked, this, [this] { PBremoveall_Action(); });
    connect(m_PBaddAll, &QPushButton::clicked, this, [this] { PBaddAll_Action(); });
    // toggled is emitted for the button that goes off as well as for the one that goes on, so the
    // test makes just the newly checked mode act. It is also emitted on setChecked, which makes
    // the page follow when Event_Open or LOADfilter sets the mode.
    connect(m_RBfilter, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            RBfilter_Action();
    });
    connect(m_RBdraaitabel, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            RBdraaitabel_Action();
    });
    connect(m_PBsaveFILTER, &QPushButton::clicked, this, [this] { PBsaveFILTER_Action(); });
    connect(m_PBloadFILTER, &QPushButton::clicked, this, [this] { PBloadFILTER_Action(); });

    Event_Open();
}

Filter::~Filter()
{
    // An older window that is destroyed must not wipe the pointer to a newer one.
    if (openWindow == this)
        openWindow = nullptr;
}

Filter* Filter::accessor()
{
    // Null while no window exists; the caller must not keep the pointer beyond the window's life.
    return openWindow;
}

// Restores the previous session's settings, and the order is essential: choosing the table clears
// the criteria and the pivot popups, so those are put back after it.
void Filter::Event_Open()
{
    if (const QWidget* main = parentWidget() ? parentWidget()->window() : nullptr) {
        const QRect area = main->frameGeometry();
        // A main window at left 0 and 800 wide gives (800 - 920) / 2 = -60, and a negative
        // position is replaced by 50.
        int left = area.left() + static_cast<int>((area.width() - width()) / 2.0);
        int top = area.top() + static_cast<int>((area.height() - height()) / 2.0);
        move(left < 0 ? 50 : left, top < 0 ? 50 : top);
    }

    m_LBfilter->setColumnCount(3);
    m_LBfilter->setHeaderLabels({ QStringLiteral("Veld"), QStringLiteral("Conditie"), QStringLiteral("Waarde") });
    m_LBfilter->header()->setVisible(true);
    // The list is 740 wide, which gives columns of 148, 148 and 444.
    const int listWidth = m_LBfilter->width();
    m_LBfilter->setColumnWidth(0, listWidth * 20 / 100);
    m_LBfilter->setColumnWidth(1, listWidth * 20 / 100);
    m_LBfilter->setColumnWidth(2, listWidth * 60 / 100);

    {
        // Adding the first item to an empty combo box makes it current and emits a change, which
        // would load a table nobody chose. Going back to -1 also ensures that a kept row 0 counts
        // as a change below.
        const QSignalBlocker quiet(m_POPMtabel);
        for (const std::string& caption : smartFilterTableCaptions(m_services.family ? m_services.family() : ""))
            m_POPMtabel->addItem(qs(caption));
        m_POPMtabel->setCurrentIndex(-1);
    }
    // The blocker is out of scope here, so a valid kept row runs POPMtabel_Change and fills the
    // fields.
    choosePopupRow(*m_POPMtabel, DECLenFUNCTIES::filterTABLElistindex);

    // The three lists are parallel, one entry per criterion. Taking the shortest length avoids
    // reading past an end: with sizes 3, 3 and 2, two criteria are restored.
    const std::size_t kept = std::min({ DECLenFUNCTIES::filterVELD.size(), DECLenFUNCTIES::filterOPERATOR.size(),
        DECLenFUNCTIES::filterWAARDE.size() });
    for (std::size_t i = 0; i < kept; ++i)
        addCriterion(
            { DECLenFUNCTIES::filterVELD[i], DECLenFUNCTIES::filterOPERATOR[i], DECLenFUNCTIES::filterWAARDE[i] });

    const auto& pivot = DECLenFUNCTIES::filterDRAAIproperties;
    // A list of at most one entry is taken as nothing kept, and the popups stay as they are.
    // Otherwise missing entries count as -1: with three entries, the operation popup ends up
    // without a choice.
    if (pivot.size() > 1) {
        QComboBox* popups[] = { m_PMdraaiCOL, m_PMdraaiROW, m_PMdraaiVALUE, m_PMdraaiBEWERKING };
        for (std::size_t i = 0; i < 4; ++i)
            choosePopupRow(*popups[i], i < pivot.size() ? pivot[i] : -1);
    }
    if (DECLenFUNCTIES::filterDRAAIaan)
        m_RBdraaitabel->setChecked(true);
}

// A kept row beyond the popup's rows leaves it without a chosen row.
void Filter::choosePopupRow(QComboBox& popup, std::int64_t row)
{
    // Qt emits the change signal just when the index differs from the current one, so choosing the
    // same table again does not clear the form.
    popup.setCurrentIndex(row >= 0 && row < popup.count() ? static_cast<int>(row) : -1);
}

void Filter::addCriterion(const SmartFilterCriterion& criterion)
{
    // The tree given as parent appends the item and owns it.
    auto* item = new QTreeWidgetItem(m_LBfilter);
    item->setText(0, qs(criterion.field));
    item->setText(1, qs(criterion.condition));
    item->setText(2, qs(criterion.value));
}

std::vector<SmartFilterCriterion> Filter::criteria() const
{
    std::vector<SmartFilterCriterion> rows;
    for (int row = 0; row < m_LBfilter->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = m_LBfilter->topLevelItem(row);
        rows.push_back({ text(item->text(0)), text(item->text(1)), text(item->text(2)) });
    }
    return rows;
}

// Fills the form for the table now chosen. The columns are read before any control is cleared, so
// a failed read leaves the controls as they were.
void Filter::POPMtabel_Change()
{
    sSelVelden.clear();
    const std::string table = smartFilterTableName(chosenText(*m_POPMtabel));
    auto columns = tableColumns(m_services.workingDatabase(), table);
    if (!columns)
        return;
    // The table's own name, not the caption shown in the popup; PBselWaarde_Action and the job
    // request use it.
    sTabel = table;
    m_ListBveldenAAN->clear();
    m_ListBveldenUIT->clear();
    // The criteria name fields of the previous table, so they go as well.
    m_LBfilter->clear();
    for (QComboBox* p : { m_POPMveld, m_PMdraaiCOL, m_PMdraaiROW, m_PMdraaiVALUE })
        p->clear();
    // All columns start out as selected, in the order they were read; the sort below affects
    // sSelVelden and the popups, not this list.
    for (const std::string& column : *columns) {
        m_ListBveldenAAN->addItem(qs(column));
        sSelVelden.push_back(column);
    }
    // Names are compared in lower case, so "Zaak", "amnt", "Desc" becomes "amnt", "Desc", "Zaak",
    // whereas a plain comparison would put both capitals first.
    std::stable_sort(sSelVelden.begin(), sSelVelden.end(),
        [](const std::string& a, const std::string& b) { return toLowerUtf8(a) < toLowerUtf8(b); });
    for (QComboBox* p : { m_POPMveld, m_PMdraaiCOL, m_PMdraaiROW, m_PMdraaiVALUE }) {
        for (const std::string& name : sSelVelden)
            p->addItem(qs(name));
        // Filling made the first name current; without this reset a field would seem chosen that
        // the user never picked.
        p->setCurrentIndex(-1);
    }
}

void Filter::LBfilter_DoubleClick(int row)
{
    // topLevelItem returns null for a row out of range, -1 included. A row with an empty value is
    // not editable here.
    QTreeWidgetItem* item = m_LBfilter->topLevelItem(row);
    if (!item || item->text(2).isEmpty())
        return;
    const std::string answer = m_services.askText(this, "Pas filter waarde aan", text(item->text(2)));
    // An empty answer keeps the old value, so a value cannot be emptied this way.
    if (!answer.empty())
        item->setText(2, qs(answer));
}

void Filter::PBtoevoegen_Action()
{
    // The input controls keep their content, so a next criterion can start from the same field and
    // operator.
    addCriterion({ chosenText(*m_POPMveld), chosenText(*m_POPMbewerking), text(m_TFfilterwaarde->text()) });
}

void Filter::PBremove_Action()
{
    const QList<QTreeWidgetItem*> selected = m_LBfilter->selectedItems();
    // Deleting a tree item also takes it out of the tree.
    if (!selected.isEmpty())
        delete selected.front();
}

void Filter::PBselWaarde_Action()
{
    const std::string field = chosenText(*m_POPMveld);
    if (field.empty())
        return;
    sFilter.clear();
    // An empty pick leaves the value field as it was.
    sFilter = m_services.pickValues(*this, sTabel, field);
    if (!sFilter.empty())
        m_TFfilterwaarde->setText(qs(sFilter));
}

void Filter::PBremoveField_Action()
{
    // Moved rows are added at the end of the other list, so moving a field away and back changes
    // its place in the selection.
    moveRows(*m_ListBveldenAAN, *m_ListBveldenUIT, false);
}

void Filter::PBaddField_Action()
{
    moveRows(*m_ListBveldenUIT, *m_ListBveldenAAN, false);
}

void Filter::PBremoveall_Action()
{
    moveRows(*m_ListBveldenAAN, *m_ListBveldenUIT, true);
}

void Filter::PBaddAll_Action()
{
    moveRows(*m_ListBveldenUIT, *m_ListBveldenAAN, true);
}

void Filter::RBfilter_Action()
{
    m_PPFilterDraai->setCurrentIndex(0);
}

void Filter::RBdraaitabel_Action()
{
    m_PPFilterDraai->setCurrentIndex(1);
}

void Filter::PBannuleren_Action()
{
    // The empty dataset makes openSmartFilter find nothing to show.
    DeclaratiesADF::Dshare.set(std::make_shared<Dataset>());
    reject();
}

// Copies the form into the shared state, runs the job and closes. The shared state has to be
// complete before jobRequestFromSharedState builds the request from it.
void Filter::PBuitvoeren_Action()
{
    const SmartFilterForm state = form();
    // Becomes true when amnt or vatAmnt is among the selected fields, in any letter case.
    bool amountSelected = false;
    for (const std::string& name : state.selectedFields)
        amountSelected = amountSelected || equalsNoCase(name, "amnt") || equalsNoCase(name, "vatAmnt");

    DECLenFUNCTIES::filterveldenAAN = state.selectedFields;
    // The three lists are cleared and filled together, so that one index keeps naming one
    // criterion in all of them.
    DECLenFUNCTIES::filterVELD.clear();
    DECLenFUNCTIES::filterOPERATOR.clear();
    DECLenFUNCTIES::filterWAARDE.clear();
    for (const SmartFilterCriterion& c : state.criteria) {
        DECLenFUNCTIES::filterVELD.push_back(c.field);
        DECLenFUNCTIES::filterOPERATOR.push_back(c.condition);
        DECLenFUNCTIES::filterWAARDE.push_back(c.value);
    }
    // The balance option is passed on just when an amount field is selected; the checkbox itself
    // keeps its state and is what a saved filter records.
    DECLenFUNCTIES::filterBamt2saldo = m_CBamt2saldo->isChecked() && amountSelected;
    DECLenFUNCTIES::filterBaccIDdetails = m_CBaddAccIDdesc->isChecked();
    DECLenFUNCTIES::filterDRAAIcolField = state.pivotColumn;
    DECLenFUNCTIES::filterDRAAIrowField = state.pivotRow;
    DECLenFUNCTIES::filterDRAAIvalueField = state.pivotValue;
    DECLenFUNCTIES::filterDRAAIbewerkingField = state.pivotOperation;
    // Row numbers in the order column, row, value, operation, the same order in which Event_Open
    // puts them back. -1 stands for no choice.
    DECLenFUNCTIES::filterDRAAIproperties = { m_PMdraaiCOL->currentIndex(), m_PMdraaiROW->currentIndex(),
        m_PMdraaiVALUE->currentIndex(), m_PMdraaiBEWERKING->currentIndex() };
    DECLenFUNCTIES::filterDRAAIaan = !m_RBfilter->isChecked();

    auto request = jobs::jobRequestFromSharedState<JobCode::FilterQuery>();
    request.own().table = sTabel;
    // The job's return value is dropped and the dialog closes either way; openSmartFilter judges
    // by the dataset in Dshare whether there is a result.
    if (m_services.runJob)
        (void)m_services.runJob(this, std::move(request));

    // Set before accept(), since openSmartFilter asks for the title after exec() returns. Without
    // a run it stays as it was constructed.
    m_resultTitle = smartFilterTitle(state);
    accept();
}

// Takes the state from the controls alone, not from the shared state, so it also covers changes
// that have not been run yet.
SmartFilterForm Filter::form() const
{
    SmartFilterForm state;
    state.filterMode = m_RBfilter->isChecked();
    state.amountsAsBalance = m_CBamt2saldo->isChecked();
    state.tableCaption = chosenText(*m_POPMtabel);
    state.pivotColumn = chosenText(*m_PMdraaiCOL);
    state.pivotRow = chosenText(*m_PMdraaiROW);
    state.pivotValue = chosenText(*m_PMdraaiVALUE);
    state.pivotOperation = chosenText(*m_PMdraaiBEWERKING);
    state.criteria = criteria();
    state.selectedFields = listTexts(*m_ListBveldenAAN);
    state.unselectedFields = listTexts(*m_ListBveldenUIT);
    return state;
}

std::string Filter::SAVEfilter() const
{
    return savedFilterDocument(form());
}

// Applies each part that the document holds and leaves the controls of an absent part alone. A
// document that cannot be read is reported before anything has changed.
void Filter::LOADfilter(const std::string& saved)
{
    auto loaded = readSavedFilterDocument(saved);
    if (!loaded) {
        if (m_services.showMessage)
            m_services.showMessage(this, qs(loaded.error().message));
        return;
    }
    const LoadedFilter& document = *loaded;
    if (document.filterMode)
        (*document.filterMode ? m_RBfilter : m_RBdraaitabel)->setChecked(true);
    if (document.amountsAsBalance)
        m_CBamt2saldo->setChecked(*document.amountsAsBalance);
    // This must come before the pivot, criteria and field lists: a change of table clears and
    // refills all of those, and would wipe what had just been loaded.
    if (document.tableCaption)
        choosePopupRow(*m_POPMtabel, ReturnIndexPopUP(*m_POPMtabel, *document.tableCaption));
    const std::pair<QComboBox*, const std::optional<std::string>*> pivot[]
        = { { m_PMdraaiCOL, &document.pivotColumn }, { m_PMdraaiROW, &document.pivotRow },
              { m_PMdraaiVALUE, &document.pivotValue }, { m_PMdraaiBEWERKING, &document.pivotOperation } };
    // The outer pointer reaches the document's optional, the second dereference its text. An index
    // outside the popup's rows leaves that popup without a choice.
    for (const auto& [p, value] : pivot)
        if (*value)
            choosePopupRow(*p, ReturnIndexPopUP(*p, **value));
    if (document.criteria) {
        m_LBfilter->clear();
        for (const SmartFilterCriterion& c : *document.criteria)
            addCriterion(c);
    }
    // Replaces the list that the table change filled with all columns; the saved order of the
    // fields comes back with it.
    if (document.selectedFields)
        fillList(*m_ListBveldenAAN, *document.selectedFields);
    if (document.unselectedFields)
        fillList(*m_ListBveldenUIT, *document.unselectedFields);
}

std::int64_t Filter::ReturnIndexPopUP(const QComboBox& popup, const std::string& wanted)
{
    std::vector<std::string> rows;
    rows.reserve(static_cast<std::size_t>(popup.count()));
    for (int row = 0; row < popup.count(); ++row)
        rows.push_back(text(popup.itemText(row)));
    return indexOfText(rows, wanted);
}

void Filter::PBsaveFILTER_Action()
{
    const std::string document = SAVEfilter();
    // The window stores the document itself, so its answer has no use here.
    if (m_services.savedFilters)
        (void)m_services.savedFilters(*this, document);
}

void Filter::PBloadFILTER_Action()
{
    // The empty document opens the list for choosing.
    const std::string chosen = m_services.savedFilters ? m_services.savedFilters(*this, {}) : std::string();
    LOADfilter(chosen);
}

// Keeps the table row and the criteria for the next opening, however the dialog is closed. The
// pivot choices and the mode are kept by PBuitvoeren_Action instead, so a cancelled change to
// those is not remembered.
void Filter::Event_Close()
{
    DECLenFUNCTIES::filterTABLElistindex = m_POPMtabel->currentIndex();
    DECLenFUNCTIES::filterVELD.clear();
    DECLenFUNCTIES::filterOPERATOR.clear();
    DECLenFUNCTIES::filterWAARDE.clear();
    for (const SmartFilterCriterion& c : criteria()) {
        DECLenFUNCTIES::filterVELD.push_back(c.field);
        DECLenFUNCTIES::filterOPERATOR.push_back(c.condition);
        DECLenFUNCTIES::filterWAARDE.push_back(c.value);
    }
}

void Filter::done(int result)
{
    // accept(), reject() and the close box all end up in done(), which makes it the one place to
    // save the settings. The flag lets that happen once, even if done() is called again.
    if (!m_closed) {
        m_closed = true;
        Event_Close();
    }
    QDialog::done(result);
}

void openSmartFilter(QWidget* parent, SmartFilterServices services,
    const std::function<void(QWidget* parent, ResultWindowInput input)>& openResult)
{
    // Emptied first, so that a result left from earlier work is not taken for the result of this
    // dialog, also when it is closed with its close box.
    DeclaratiesADF::Dshare.set(std::make_shared<Dataset>());
    std::string title;
    {
        // The inner block destroys the dialog, and with it the pointer behind accessor(), before
        // the result is opened. The title is copied out in time.
        Filter window(std::move(services), parent);
        window.exec();
        title = window.resultTitle();
    }
    const std::shared_ptr<Dataset> table = DeclaratiesADF::Dshare.get();
    // At least two cells are needed: one row by one column gives 1 and shows nothing, one row by
    // two columns gives 2 and opens the result.
    if (table && table->rowcount() * table->colcount() >= 2 && openResult)
        openResult(parent, resultWindowInput(table, title));
}

} // namespace tallyrin::views
