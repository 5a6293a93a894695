/*
 * Lets the user give each column of a read table a field code and then writes the rows to the
 * database. The constructor ends in Opening(), which sizes the shared sHEAD to the columns of
 * DSdata and builds the model, so sIMPtype, fManualFiles and DSdata must be set before the window
 * is made. A press or right click stores the column in the model; the label chosen from the menu
 * becomes a code through fieldCodeOfLabel() and goes into both the shown heading and sHEAD.
 * "Inlezen" checks sHEAD, writes the rows by kind and leaves the result in m_ending for the
 * caller.
 */
#include "import/ui/column_mapping_window.h"

#include "core/dataset.h"
#include "core/shared_state.h"
#include "core/ui/popup_menu.h"
#include "import/manual_import_table.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace tallyrin::import {

namespace {

struct MenuGroup {
    const char* name;
    std::vector<const char*> entries; // "-" is a separator
};

// These labels are also the source of the field codes: fieldCodeOfLabel() cuts the code out of the
// last pair of parentheses. An entry must therefore end in its code and the closing parenthesis,
// with nothing after it.
const std::vector<MenuGroup>& mutationMenu()
{
    static const std::vector<MenuGroup> groups = {
        { "Datum", { "Boekdatum (trDt)", "Effectieve Datum (effDate)", "Settledatum (Settdate)" } },
        { "Grootboek",
            { "Rekening ID (accID)", "Rekening Omschrijving (accDesc)", "Rekening Soort (accTp)",
                "Rekening RGScode (leadCode)" } },
        { "Dagboek", { "Journaal ID (jrnID)", "Journaal Omschrijving (jrnDesc)", "Journaal Soort (jrnTp)" } },
        { "Transactiedetails",
            { "Transactie Omschrijving (Trdesc)", "Regelomschrijving (desc)", "-", "Transactienr (Trnr)",
                "Regelnr (nr)", "Periode Nr (periodNumber)", "Bron ID (sourceID)", "Gebruiker ID (userID)", "-",
                "DocRef (docRef)", "RecordRef (recRef)", "Match Key (matchKeyID)" } },
        { "Relaties",
            { "Relatie ID (custSupID)", "Relatie naam (custSupName)", "Relatie land (taxRegistrationCountry)",
                "Factuur Ref (invRef)", "Order Ref (orderRef)", "Ontvangst Doc (receivingDocRef)",
                "Verzend Doc (shipDocRef)", "-", "Customer ID (custID)", "Customer naam (custName)",
                "Supplier ID (suplID)", "Supplier naam (suplName)" } },
        { "Bedragen", { "Bedrag (amnt)", "Bedrag bij (amntPlus)", "Bedrag af (amntMinus)" } },
        { "Overige",
            { "Valutacode (curCode)", "BTW Percentage (vatPerc)", "BTW Type (vatAmntTp)", "Kostenplaats (costID)",
                "Project ID (projID)", "Product ID (prodID)", "Product qntityID (qntityID)", "Product qntity (qntity)",
                "Bank Rekening (bankAccNr)", "Offset Rekening (offsetBankAccNr)" } },
    };
    return groups;
}

const std::vector<MenuGroup>& ledgerMenu()
{
    // Copies the second mutation group, "Grootboek", by position. Putting another group before it
    // in mutationMenu() would change the ledger menu as well.
    static const std::vector<MenuGroup> groups = { mutationMenu()[1] };
    return groups;
}

const std::vector<MenuGroup>& relationMenu()
{
    // Some labels also stand in the mutation menu, such as "Relatie ID (custSupID)". They must
    // keep the same code in both, as fieldCodeOfLabel() searches the mutation menu first and stops
    // at the first match.
    static const std::vector<MenuGroup> groups = {
        { "Relaties",
            { "Relatie ID (custSupID)", "Relatie naam (custSupName)", "Contactpersoon (contact)",
                "Telefoon (telephone)", "Fax (fax)", "E-mail (eMail)", "Website (website)", "KvK-nummer (commerceNr)",
                "BTW-landcode (taxRegistrationCountry)", "BTW-nummer (taxRegIdent)", "Relatiecode (relationshipID)",
                "Type klant/leverancier (custSupTp)", "Openingsbalans omschrijving (opBalDesc)",
                "Openingsbalans type (opBalTp)", "Sluitingsbalans omschrijving (clBalDesc)",
                "Sluitingsbalans type (clBalTp)", "Relatiegroep ID (custSupGrpID)",
                "Kredietlimiet klant (custCreditLimit)", "Leverancierslimiet (supplierLimit)" } },
    };
    return groups;
}

// These labels carry no code in parentheses, so the code stands beside them: "Mappingnummer" gives
// "CUSTOMmap1". trialBalanceMenu() picks the labels one by one, so a pair added here shows in the
// menu only when it is added there too.
constexpr std::pair<const char*, const char*> kTrialBalanceLabels[] = {
    { "Rekening ID", "accID" },
    { "Rekening Omschrijving", "accDesc" },
    { "Mappingnummer", "CUSTOMmap1" },
    { "Saldo boekjaar", "AmtCurrent" },
    { "Saldo vorig boekjaar", "AmtPrevious" },
};

const std::vector<MenuGroup>& trialBalanceMenu()
{
    static const std::vector<MenuGroup> groups = { { "Kolommenbalans",
        { kTrialBalanceLabels[0].first, kTrialBalanceLabels[1].first, kTrialBalanceLabels[2].first,
            kTrialBalanceLabels[3].first, kTrialBalanceLabels[4].first } } };
    return groups;
}

// The result points to a static list and stays valid for the whole run. An unknown kind gives
// null, which leaves the context menu empty.
const std::vector<MenuGroup>* menuOf(const std::string& kind)
{
    const QString k = QString::fromStdString(kind);
    if (k.compare("MUT", Qt::CaseInsensitive) == 0)
        return &mutationMenu();
    if (k.compare("GRB", Qt::CaseInsensitive) == 0)
        return &ledgerMenu();
    if (k.compare("REL", Qt::CaseInsensitive) == 0)
        return &relationMenu();
    if (k.compare("KOB", Qt::CaseInsensitive) == 0)
        return &trialBalanceMenu();
    return nullptr;
}

// Compares without regard to letter case, so "mut" and "MUT" are one kind. The size of `other` is
// passed along because a string_view need not end in a zero byte.
bool sameKind(const std::string& kind, std::string_view other)
{
    return QString::fromStdString(kind).compare(
               QString::fromUtf8(other.data(), static_cast<int>(other.size())), Qt::CaseInsensitive)
        == 0;
}

// Qt counts columns from 0 and Dataset from 1, hence the plus one; the model's methods do the same
// for rows and cells.
QString headingOf(const Dataset& table, int column)
{
    return QString::fromStdString(table.GetHead(column + 1));
}

} // namespace

std::string fieldCodeOfLabel(const QString& label)
{
    // "Leeg" is returned as a code of its own, since an empty result already means that the text
    // is no label.
    if (label.compare("Leeg", Qt::CaseInsensitive) == 0)
        return "Leeg";
    for (const auto& [text, code] : kTrialBalanceLabels) {
        if (label.compare(text, Qt::CaseInsensitive) == 0)
            return code;
    }
    // The ledger menu needs no search of its own: its one group is a copy out of the mutation
    // menu.
    for (const auto* menu : { &mutationMenu(), &relationMenu() }) {
        for (const MenuGroup& group : *menu) {
            for (const char* entry : group.entries) {
                // The separator is passed over even when the label itself is "-"; it holds no
                // parentheses to cut a code from.
                if (label.compare(entry, Qt::CaseInsensitive) != 0 || QString(entry) == "-")
                    continue;
                const QString text(entry);
                // For "Regelnr (nr)" the size is 12 and the parenthesis is at 8, so the next line
                // takes 12 - 8 - 2 = 2 characters from position 9: "nr". The last parenthesis is
                // sought so that an earlier one in the description would do no harm.
                const int open = text.lastIndexOf('(');
                return text.mid(open + 1, text.size() - open - 2).toStdString();
            }
        }
    }
    return {};
}

// ---- ImportTableModel ----

ImportTableModel::ImportTableModel(std::shared_ptr<Dataset> table, QObject* parent)
    : QAbstractTableModel(parent)
    , m_table(std::move(table))
{
    // An empty table stands in for null, so that the other methods can use m_table without a
    // check.
    if (!m_table)
        m_table = std::make_shared<Dataset>();
    // The headings are copied once. setHeading() changes this copy, and the heads in the dataset
    // keep their text.
    for (std::int64_t c = 0; c < m_table->colcount(); ++c)
        m_headings.push_back(headingOf(*m_table, static_cast<int>(c)));
    // Only the first block is announced to the view; fetchMore() adds the rest. A table of 2,500
    // rows starts with 1,000, then grows to 2,000 and 2,500.
    m_loaded = static_cast<int>(std::min<std::int64_t>(m_table->rowcount(), kBlock));
}

int ImportTableModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children; Qt expects 0 for them
    // here and in columnCount().
    return parent.isValid() ? 0 : m_loaded;
}

int ImportTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_table->colcount());
}

QVariant ImportTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const std::int64_t row = index.row() + 1;
    const std::int64_t column = index.column() + 1;
    // The column type decides between text and tick box, so a Boolean column gives no display text
    // and its "1" or "0" doesn't appear beside the box.
    const bool box = m_table->GetType(column) == Dataset::Boolean;
    switch (role) {
    case Qt::DisplayRole:
        if (box)
            return {};
        return QString::fromStdString(std::string(m_table->cellView(row, column)));
    case Qt::CheckStateRole:
        // An invalid value for this role means no box at all. Returning Unchecked here would draw
        // one in every text cell.
        if (!box)
            return {};
        return m_table->cellView(row, column) == "1" ? Qt::Checked : Qt::Unchecked;
    case Qt::BackgroundRole:
        if (m_pressed != 0 && index.column() == m_pressed)
            return QBrush(QColor(0, 249, 0));
        return {};
    default:
        return {};
    }
}

// Accepts nothing but a tick in a Boolean column. The tick goes straight into the dataset the
// model shares with the window, so the rows written later carry it without a separate step.
bool ImportTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::CheckStateRole)
        return false;
    const std::int64_t column = index.column() + 1;
    if (m_table->GetType(column) != Dataset::Boolean)
        return false;
    // The cell gets "1" or "0" as text; data() compares with exactly "1", so both places must keep
    // the same spelling.
    const bool ticked = value.toInt() == Qt::Checked;
    m_table->AddCell(ticked ? "1" : "0", index.row() + 1, column);
    emit dataChanged(index, index, { Qt::CheckStateRole });
    return true;
}

Qt::ItemFlags ImportTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Without this flag the view's delegate ignores clicks on the box and setData() is not
    // reached.
    if (m_table->GetType(index.column() + 1) == Dataset::Boolean)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant ImportTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    // Row numbers start at 1 and so match the dataset's own rows.
    if (orientation == Qt::Vertical)
        return section + 1;
    if (section < 0 || section >= static_cast<int>(m_headings.size()))
        return {};
    return m_headings[static_cast<std::size_t>(section)];
}

// The view asks this when it nears the end of the rows it knows; m_loaded counts the rows
// announced so far, not those in the table.
bool ImportTableModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && m_loaded < m_table->rowcount();
}

void ImportTableModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid())
        return;
    // The last block may be smaller: with 2,000 of 2,500 rows loaded, min(1000, 500) gives 500.
    const int more = static_cast<int>(std::min<std::int64_t>(kBlock, m_table->rowcount() - m_loaded));
    if (more <= 0)
        return;
    // The last index is inclusive: from 1,000 loaded rows a full block is announced as 1000 to
    // 1999. m_loaded may change only between the begin and end calls, or the view's row count
    // would disagree with rowCount().
    beginInsertRows({}, m_loaded, m_loaded + more - 1);
    m_loaded += more;
    endInsertRows();
}

// Both the old and the new column need repainting, so the whole loaded area is reported, for the
// background only. With no rows loaded there is no last cell to name, and pressing the same column
// again sends nothing.
void ImportTableModel::setPressedColumn(int column)
{
    const int before = m_pressed;
    m_pressed = column;
    if (before != column && m_loaded > 0)
        emit dataChanged(index(0, 0), index(m_loaded - 1, columnCount() - 1), { Qt::BackgroundRole });
}

// Changes only the text on screen. The code that counts for writing is in sHEAD, and
// LBdataIN_ContextualMenuItemSelected() sets the two together.
void ImportTableModel::setHeading(int column, const QString& text)
{
    if (column < 0 || column >= static_cast<int>(m_headings.size()))
        return;
    m_headings[static_cast<std::size_t>(column)] = text;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

// ---- WindowMANUALimpMutations ----

WindowMANUALimpMutations::WindowMANUALimpMutations(MappingTarget target, ManualImportServices services, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_target(std::move(target))
    , m_services(std::move(services))
{
    setObjectName("WindowMANUALimpMutations");
    setWindowTitle("Manuele import");
    setModal(true);
    resize(1220, 682);
    setMinimumSize(64, 64);

    m_info = new QLabel("Mutaties", this);
    m_info->setObjectName("LBinfo");
    QFont big = m_info->font();
    big.setBold(true);
    big.setPointSize(20);
    m_info->setFont(big);
    m_info->setAlignment(Qt::AlignCenter);

    m_list = new QTableView(this);
    m_list->setObjectName("LBdataIN");
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSortingEnabled(false);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->horizontalHeader()->setSectionsClickable(true);
    // The user can't drag the column widths; they come from Opening().
    m_list->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    auto* explanationTitle = new QLabel("Uitleg:", this);
    explanationTitle->setObjectName("LBuitleg");
    QFont bold = explanationTitle->font();
    bold.setBold(true);
    explanationTitle->setFont(bold);
    auto* explanation = new QLabel("Check regels uit welke geen (transactie/informatie)regels zijn.\n\n"
                                   "Met rechtermuisklik op kolom wordt deze groen en kun je aangeven wat de kolom "
                                   "betreft. Daarna kunt u kiezen voor inlezen.",
        this);
    explanation->setObjectName("LBuitlegRegels");
    explanation->setWordWrap(true);

    m_convert = new QPushButton("Inlezen", this);
    m_convert->setObjectName("PBconverteer");
    m_cancel = new QPushButton("Annuleren", this);
    m_cancel->setObjectName("PBannuleer");
    for (QPushButton* button : { m_convert, m_cancel }) {
        // Buttons in a QDialog are auto-default unless told otherwise, and Enter in the list would
        // then press one of them.
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    auto* bottom = new QHBoxLayout;
    auto* words = new QVBoxLayout;
    words->addWidget(explanationTitle);
    words->addWidget(explanation);
    bottom->addLayout(words, 1);
    bottom->addWidget(m_convert);
    bottom->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_info);
    layout->addWidget(m_list, 1);
    layout->addLayout(bottom);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_convert, &QPushButton::clicked, this, &WindowMANUALimpMutations::PBconverteer_Pressed);
    // m_model is still null while the signals are connected. The handlers read it when they run,
    // after Opening() has set it.
    connect(m_list, &QTableView::pressed, this, [this](const QModelIndex& index) {
        if (index.isValid())
            m_model->setPressedColumn(index.column());
    });
    connect(m_list->horizontalHeader(), &QHeaderView::sectionPressed, this,
        [this](int section) { m_model->setPressedColumn(section); });
    // For a scrolling view this position is in viewport coordinates, which is what indexAt() takes
    // and why the viewport does the mapping to the screen. A click beside the cells keeps the
    // column pressed before and still opens the menu.
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = m_list->indexAt(at);
        if (index.isValid())
            m_model->setPressedColumn(index.column());
        showMenu(m_list->viewport()->mapToGlobal(at));
    });
    connect(m_list->horizontalHeader(), &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const int section = m_list->horizontalHeader()->logicalIndexAt(at);
        // logicalIndexAt() gives -1 beyond the last section; the pressed column then stays as it
        // was.
        if (section >= 0)
            m_model->setPressedColumn(section);
        showMenu(m_list->horizontalHeader()->mapToGlobal(at));
    });

    // Comes last because it uses m_info, m_list and the size set above.
    Opening();
}

void WindowMANUALimpMutations::Opening()
{
    if (QWidget* main = parentWidget()) {
        // Centred across the main window, but with a third of the spare height above. A main
        // window 1920 by 982 at (0, 100) puts this one, 1220 by 682, at x = 350 and y = 100 + 300
        // / 3 = 200.
        const QRect over = main->window()->geometry();
        move(static_cast<int>(over.x() + (over.width() - width()) / 2.0),
            static_cast<int>(over.y() + (over.height() - height()) / 3.0));
    }
    using namespace ModuleManualImport;
    // DSdata is dereferenced below and again when writing, so it must not stay null.
    if (!DSdata)
        DSdata = std::make_shared<Dataset>();
    // A field code per list column, however wide the table.
    sHEAD.assign(static_cast<std::size_t>(std::max<std::int64_t>(DSdata->colcount(), 1)), std::string());

    const std::pair<const char*, const char*> titles[]
        = { { "MUT", "Grootboekmutaties import" }, { "GRB", "Grootboekrekeningschema import" },
              { "REL", "Relatiegegevens import" }, { "KOB", "Kolommenbalans en mapping inlezen" } };
    // A kind that matches none of these keeps the heading "Mutaties" from the constructor.
    for (const auto& [kind, title] : titles) {
        if (sameKind(sIMPtype, kind))
            m_info->setText(title);
    }

    // Without files the list gets an empty table of its own rather than DSdata. It then has no
    // columns, and a chosen label is applied to none.
    m_model = new ImportTableModel(fManualFiles.empty() ? std::make_shared<Dataset>() : DSdata, this);
    m_list->setModel(m_model);
    for (int c = 0; c < m_model->columnCount(); ++c)
        m_list->setColumnWidth(c, DSdata->GetType(c + 1) == Dataset::Boolean ? 30 : 250);
}

void WindowMANUALimpMutations::showMenu(const QPoint& global)
{
    auto* menu = new QMenu(this);
    LBdataIN_ConstructContextualMenu(*menu);
    if (menu->isEmpty()) {
        // The menu is a child of the window and would otherwise stay in memory until the window
        // goes; an empty one is removed at once and nothing pops up.
        delete menu;
        return;
    }
    popUpMenu(menu, global, [this](const QString& chosen) { LBdataIN_ContextualMenuItemSelected(chosen); });
}

void WindowMANUALimpMutations::LBdataIN_ConstructContextualMenu(QMenu& base) const
{
    const std::vector<MenuGroup>* groups = menuOf(ModuleManualImport::sIMPtype);
    // Returns before "Leeg" is added, so that the menu of an unknown kind is truly empty and
    // showMenu() can tell.
    if (!groups)
        return;
    for (const MenuGroup& group : *groups) {
        QMenu* sub = base.addMenu(group.name);
        for (const char* entry : group.entries) {
            if (QString(entry) == "-")
                sub->addSeparator();
            else
                sub->addAction(entry);
        }
    }
    // A column that has a field can be given none again.
    base.addSeparator();
    base.addAction("Leeg");
}

// The result says only whether the label was known. A known label returns true even if the pressed
// column lies outside the table and nothing was set.
bool WindowMANUALimpMutations::LBdataIN_ContextualMenuItemSelected(const QString& label)
{
    const std::string code = fieldCodeOfLabel(label);
    if (code.empty())
        return false;
    const int column = m_model->pressedColumn();
    auto& sHEAD = ModuleManualImport::sHEAD;
    // Both sizes are checked because they can differ: sHEAD has at least one entry, even for a
    // table without columns.
    if (column >= 0 && column < m_model->columnCount() && static_cast<std::size_t>(column) < sHEAD.size()) {
        m_model->setHeading(column, QString::fromStdString(code));
        sHEAD[static_cast<std::size_t>(column)] = code;
    }
    return true;
}

bool WindowMANUALimpMutations::bCheckVerplichteKolommen() const
{
    // The namespace must be written out: inside the class the plain name finds this member and
    // hides the free function.
    return import::bCheckVerplichteKolommen(ModuleManualImport::sIMPtype, ModuleManualImport::sHEAD);
}

void WindowMANUALimpMutations::PBconverteer_Pressed()
{
    using namespace ModuleManualImport;
    // The window stays open after this message, with the codes given so far, so the user can add
    // the missing ones.
    if (!bCheckVerplichteKolommen()) {
        m_services.tell(this,
            QString("De volgende kolommen moeten minimaal aanwezig zijn: ")
                + QString::fromStdString(requiredColumnsText(sIMPtype)));
        return;
    }
    // Holds pointers to the shared table and codes rather than copies, so neither may be replaced
    // until the write is over.
    const MappedTable rows { DSdata.get(), &sHEAD };
    Result<WriteReport> written = WriteReport {};
    // Mutations go out as a job through the runner, which reports how it ended; the other kinds
    // are written by a direct call below.
    if (sameKind(sIMPtype, kKindMutations)) {
        ManualImportJob job;
        job.code = JobCode::ManualWrite;
        job.database = m_target.database;
        job.table = DSdata;
        job.fieldCodes = sHEAD;
        job.companyIdent = m_target.administration.companyIdent;
        job.fiscalYear = m_target.administration.fiscalYear;
        const ManualImportJobOutcome outcome = m_services.run(this, std::move(job));
        m_ending = outcome.outcome == JobOutcome::Done ? Ending::Written
            : outcome.outcome == JobOutcome::Cancelled ? Ending::Cancelled
                                                       : Ending::Failed;
        // The dialog is accepted after a failure or a cancel too. The caller has to read ending(),
        // not the result of exec().
        done(QDialog::Accepted);
        return;
    }
    if (sameKind(sIMPtype, kKindLedger))
        written = SchrijfGrootboekTabel(m_target.database, rows, m_target.administration);
    else if (sameKind(sIMPtype, kKindRelations))
        written = SchrijfRelatietabel(m_target.database, rows, m_target.administration);
    else if (sameKind(sIMPtype, kKindTrialBalance))
        written = SchrijfKolommenbalansTabel(m_target.database, rows, m_target.trialBalance);
    // A failed write is told here and also closes the window; it can't be retried from the same
    // mapping.
    if (!written) {
        m_ending = Ending::Failed;
        m_services.tell(this, QString::fromStdString(written.error().message));
    } else {
        m_ending = Ending::Written;
        // A successful write may still have something to report; an empty notice shows no message.
        if (const std::string notice = written->notice(); !notice.empty())
            m_services.tell(this, QString::fromStdString(notice));
    }
    done(QDialog::Accepted);
}

} // namespace tallyrin::import
