/*
 * Lets the user tick entities and years, rename an entity and set the ticked choice as the filter.
 * The lists show two shared option vectors, and a row number in a list is the index in its vector,
 * so rows may not be sorted or moved. Filtervullen rebuilds both lists from the vectors; ticked
 * writes a tick back at once, while the filter in force changes on OK or when an identifier is
 * renamed. Database path, prompts, messages and cache removal come from the services given to the
 * constructor.
 */
#include "views/ui/entity_year_window.h"

#include "core/dataset_cache.h"
#include "core/shared_state.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/dialog_frame.h"
#include "core/ui/qt_helpers.h"
#include "core/ui/text_input_window.h"
#include "views/entity_year_choice.h"

#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>

namespace tallyrin::views {

namespace {

QTreeWidget* optionList(const char* name, QWidget* parent, int x, int y, int width, int height)
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setGeometry(x, y, width, height);
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list->setSortingEnabled(false);
    list->header()->setSectionsClickable(false);
    list->header()->setSectionResizeMode(QHeaderView::Fixed);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return list;
}

void setUpColumns(QTreeWidget& list, const QStringList& headings, const std::vector<int>& percents)
{
    list.clear();
    list.setColumnCount(static_cast<int>(headings.size()));
    list.setHeaderLabels(headings);
    const int width = list.width();
    // Whole-number shares of the list's current width, so its geometry has to be set first: 30
    // percent of 417 gives 125.
    for (std::size_t i = 0; i < percents.size(); ++i)
        list.setColumnWidth(static_cast<int>(i), width * percents[i] / 100);
}

QTreeWidgetItem* optionRow(QTreeWidget& list, const FilterOption& option, bool entity)
{
    // Passing the list to the constructor appends the row, which keeps the order of the options.
    auto* item = new QTreeWidgetItem(&list);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(0, option.chosen ? Qt::Checked : Qt::Unchecked);
    item->setText(1, qs(option.value));
    if (entity)
        item->setText(2, qs(option.name));
    return item;
}

} // namespace

EntityYearWindowServices defaultEntityYearWindowServices()
{
    // askText and workingDatabase are called without a test and have to be set; showMessage and
    // dropResultCache may be left empty.
    EntityYearWindowServices services;
    services.workingDatabase = [] { return workingDatabasePath(); };
    services.askText = [](QWidget* parent, const std::string& prompt, const std::string& value) {
        ADFtextInputWindow dialog(QString::fromStdString(prompt), QString::fromStdString(value), false, parent);
        dialog.exec();
        return dialog.answer();
    };
    services.showMessage = [](QWidget* parent, const QString& message) {
        QMessageBox box(QMessageBox::NoIcon, QString(), message, QMessageBox::Ok, parent);
        box.exec();
    };
    services.dropResultCache = [] { return DatasetCACHE::DatasetCacheDelete(); };
    return services;
}

WindowMultipleFilter::WindowMultipleFilter(EntityYearWindowServices services, QWidget* parent)
    : QDialog(parent)
    , m_services(std::move(services))
{
    setUpFixedDialog(*this, "WindowMultipleFilter", QStringLiteral("Entiteit en jaarselectie"), 694, 400);
    m_LBentiteit = new QLabel(QStringLiteral("Entiteiten:"), this);
    m_LBentiteit->setObjectName(QStringLiteral("LBentiteit"));
    m_LBentiteit->setGeometry(20, 20, 100, 20);
    m_LBentity = optionList("LBentity", this, 20, 41, 417, 275);
    m_LBjaar = new QLabel(QStringLiteral("Jaren:"), this);
    m_LBjaar->setObjectName(QStringLiteral("LBjaar"));
    m_LBjaar->setGeometry(449, 20, 100, 20);
    m_LByear = optionList("LByear", this, 449, 41, 227, 275);
    m_PBok = new QPushButton(QStringLiteral("OK"), this);
    m_PBok->setObjectName(QStringLiteral("PBok"));
    m_PBok->setGeometry(44, 349, 100, 20);
    withoutDefaultOrCancelButton(*this);

    // Connected before the first fill, so m_filling has to keep that fill out of ticked.
    connect(m_LBentity, &QTreeWidget::itemChanged, this,
        [this](QTreeWidgetItem* item, int column) { ticked(item, column, true); });
    connect(m_LByear, &QTreeWidget::itemChanged, this,
        [this](QTreeWidgetItem* item, int column) { ticked(item, column, false); });
    connect(m_LBentity, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int column) {
        // The item becomes a row number before the call, because Filtervullen deletes the items.
        LBentity_DoubleClick(m_LBentity->indexOfTopLevelItem(item), column);
    });
    connect(m_PBok, &QPushButton::clicked, this, [this] { PBok_Action(); });

    Event_Open();
}

void WindowMultipleFilter::Event_Open()
{
    Filtervullen();
}

void WindowMultipleFilter::Filtervullen()
{
    // Setting ticks and texts emits itemChanged too; without this flag ticked would treat the fill
    // as clicks of the user.
    m_filling = true;
    setUpColumns(*m_LByear, { QStringLiteral("C"), QStringLiteral("Jaar") }, { 10, 90 });
    for (const FilterOption& option : DECLenFUNCTIES::sFILTERoptionsYEAR)
        optionRow(*m_LByear, option, false);
    setUpColumns(*m_LBentity, { QStringLiteral("C"), QStringLiteral("CompanyId"), QStringLiteral("Bedrijfsnaam") },
        { 10, 30, 60 });
    for (const FilterOption& option : DECLenFUNCTIES::sFILTERoptionsENTITY)
        optionRow(*m_LBentity, option, true);
    m_filling = false;
}

void WindowMultipleFilter::ticked(QTreeWidgetItem* item, int column, bool entity)
{
    if (m_filling || column != 0)
        return;
    QTreeWidget* list = entity ? m_LBentity : m_LByear;
    auto& options = entity ? DECLenFUNCTIES::sFILTERoptionsENTITY : DECLenFUNCTIES::sFILTERoptionsYEAR;
    // indexOfTopLevelItem gives -1 for an item that is no top-level row, hence the lower bound
    // below.
    const int row = list->indexOfTopLevelItem(item);
    if (row >= 0 && static_cast<std::size_t>(row) < options.size())
        options[static_cast<std::size_t>(row)].chosen = item->checkState(0) == Qt::Checked;
}

void WindowMultipleFilter::LBentity_DoubleClick(int row, int column)
{
    auto& options = DECLenFUNCTIES::sFILTERoptionsENTITY;
    // Column 1 renames the identifier and column 2 the name; a double-click in the tick box column
    // renames nothing.
    if (row < 0 || static_cast<std::size_t>(row) >= options.size() || (column != 1 && column != 2))
        return;
    FilterOption& option = options[static_cast<std::size_t>(row)];
    const bool ident = column == 1;
    // A copy, as option.value is overwritten further down while the filter is still searched for
    // the old identifier.
    const std::string old = ident ? option.value : option.name;
    // An entity without a value in this field is left as it is, and no prompt appears.
    if (old.empty()) {
        Filtervullen();
        return;
    }
    const std::string field = ident ? "companyIdent" : "companyName";
    const std::string answer = m_services.askText(this, "Geef waarde voor " + field + " veld :", old);
    if (answer.empty()) {
        Filtervullen();
        return;
    }
    const std::filesystem::path database = m_services.workingDatabase();
    // The database goes first: when it refuses, the options and the filter keep the old value. A
    // name is changed by way of its entity's identifier, an identifier by way of its old text.
    const Status renamed
        = ident ? renameEntityIdent(database, old, answer) : renameEntityName(database, option.value, answer);
    if (!renamed) {
        if (m_services.showMessage)
            m_services.showMessage(this, qs(renamed.error().message));
        Filtervullen();
        return;
    }
    if (ident) {
        option.value = answer;
        // The filter in force follows the new identifier.
        EntityYearFilter filter = DeclaratiesADF::entityYearFilter();
        // Renaming A01 to A10 turns the companies A01, B02 into A10, B02. A new name needs no such
        // step, as the filter goes by identifier.
        std::replace(filter.companies.begin(), filter.companies.end(), old, answer);
        DeclaratiesADF::setEntityYearFilter(std::move(filter));
    } else {
        option.name = answer;
    }
    // A cache that cannot be dropped gives a message only; the rename stands.
    if (m_services.dropResultCache)
        if (const Result<bool> dropped = m_services.dropResultCache(); !dropped.ok() && m_services.showMessage)
            m_services.showMessage(this, QStringLiteral("Fout bij verwijderen cache: ") + qs(dropped.error().message));
    Filtervullen();
}

void WindowMultipleFilter::PBok_Action()
{
    // The filter is in place before accept closes the dialog, so code waiting on exec finds the
    // new one.
    DeclaratiesADF::setEntityYearFilter(
        filterFromOptions(DECLenFUNCTIES::sFILTERoptionsENTITY, DECLenFUNCTIES::sFILTERoptionsYEAR));
    accept();
}

} // namespace tallyrin::views
