/*
 * Collects the company data and the source files of an import in a two-page dialog. Fields,
 * pickers and file buttons write straight into ModuleManualImport while the user works, so there
 * is no copying at the end and a cancelled wizard leaves its values behind. The constructor clears
 * the earlier choices before it builds the pages, because building the company page already stores
 * a default year, dates, currency and country. The arrow buttons move m_panel between 0 and 1, and
 * going forward from the first page needs a name and an ID. Starting needs a mutation file; it
 * sets m_started and accepts the dialog.
 */
#include "import/ui/manual_import_wizard.h"

#include "core/reference_lookups.h"
#include "core/shared_state.h"
#include "core/ui/pictures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QFont>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallyrin::import {

namespace {

// With points at 0 the label keeps its own font size and only turns bold.
QLabel* boldLabel(const QString& text, QWidget* parent, const char* name, int points = 0)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    QFont font = label->font();
    font.setBold(true);
    if (points > 0)
        font.setPointSize(points);
    label->setFont(font);
    return label;
}

QPushButton* plainButton(const QString& text, QWidget* parent, const char* name)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    // Push buttons in a QDialog are auto-default unless told otherwise, so Return in a text field
    // would press one of them, for example the cancel button.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

// A text field that writes its text into a company value on every change.
QLineEdit* companyField(QWidget* parent, const char* name, std::string& value)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    // The lambda keeps a reference to the value, so the value must outlive the field; the callers
    // pass members of the global company. Nothing is stored until the text changes, which fits
    // because the constructor has emptied company and the field starts empty too.
    QObject::connect(
        field, &QLineEdit::textChanged, parent, [&value](const QString& text) { value = text.toStdString(); });
    return field;
}

// Dates are stored as yyyy-MM-dd, while the pickers show dd-MM-yyyy: 31-12-2024 on screen becomes
// 2024-12-31 in company.
std::string isoDate(const QDate& date)
{
    return date.toString("yyyy-MM-dd").toStdString();
}

} // namespace

WindowManualImport::WindowManualImport(ManualImportServices services, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_services(std::move(services))
{
    setObjectName("WindowManualImport");
    setWindowTitle("Manuele import wizard");
    setModal(true);
    setFixedSize(982, 658);

    // The file choices of an earlier import are gone; so are its company
    // values, which the empty fields would otherwise hide.
    using namespace ModuleManualImport;
    fMutationFilelocation.clear();
    fLedgerFilelocation.reset();
    fCustSuplFilelocation.reset();
    // This has to come before makeCompanyStep, which fills in defaults that a later reset would
    // wipe. It assigns to the existing object, so references to its members stay valid.
    company = {};

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName("PagePanelWIZARD");
    // The order of adding gives the page indexes that the arrow buttons use: 0 for the company
    // data, 1 for the files.
    m_pages->addWidget(makeCompanyStep());
    m_pages->addWidget(makeFileStep());

    auto* left = new QToolButton(this);
    left->setObjectName("BBleft");
    left->setIcon(QIcon(pictures::arrowleftcirclefill()));
    auto* right = new QToolButton(this);
    right->setObjectName("BBright");
    right->setIcon(QIcon(pictures::arrowrightcirclefill()));
    m_progress = boldLabel("Stap 1 van 2 - Algemene informatie", this, "LBprogress", 20);
    m_progress->setAlignment(Qt::AlignCenter);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(left);
    bottom->addWidget(m_progress, 1);
    bottom->addWidget(right);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addLayout(bottom);

    connect(left, &QToolButton::clicked, this, &WindowManualImport::BBleft_Pressed);
    connect(right, &QToolButton::clicked, this, &WindowManualImport::BBright_Pressed);
    m_pages->setCurrentIndex(0);
}

QWidget* WindowManualImport::makeCompanyStep()
{
    using ModuleManualImport::company;
    auto* step = new QWidget(this);
    step->setObjectName("ContainerWIZARD01");
    auto* cancel = plainButton("Annuleren", step, "PBannuleren");
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* box = new QGroupBox("Geef algemene informatie op:", step);
    box->setObjectName("GBox");
    QFont bold = box->font();
    bold.setBold(true);
    box->setFont(bold);
    auto* form = new QFormLayout(box);

    const QDate today = QDate::currentDate();
    const int year = today.year();
    m_year = new QComboBox(box);
    m_year->setObjectName("PMyear");
    m_start = new QDateEdit(box);
    m_start->setObjectName("DateStartpicker");
    m_start->setDisplayFormat("dd-MM-yyyy");
    m_end = new QDateEdit(box);
    m_end->setObjectName("DateEndpicker");
    m_end->setDisplayFormat("dd-MM-yyyy");
    m_currency = new QComboBox(box);
    m_currency->setObjectName("PMcur");
    m_currencyName = new QLabel("Euro", box);
    m_currencyName->setObjectName("LBcurname");
    m_country = new QComboBox(box);
    m_country->setObjectName("PMcountry");
    m_countryName = new QLabel("Netherlands", box);
    m_countryName->setObjectName("LBcountryname");

    auto* currencyRow = new QHBoxLayout;
    currencyRow->addWidget(m_currency);
    currencyRow->addWidget(m_currencyName, 1);
    auto* countryRow = new QHBoxLayout;
    countryRow->addWidget(m_country);
    countryRow->addWidget(m_countryName, 1);

    form->addRow("Company Name (*)", companyField(box, "TFcompanyName", company.sMICompanyName));
    form->addRow("CompanyID (*)", companyField(box, "TFcompanyID", company.sMICompanyID));
    form->addRow("CommerceNr", companyField(box, "TFcompanyKvK", company.sMICompanyKvK));
    form->addRow("FiscalYear", m_year);
    form->addRow("StartDate", m_start);
    form->addRow("EndDate", m_end);
    form->addRow("Currency", currencyRow);
    form->addRow("Fiscal ID", companyField(box, "TFfiscalID", company.sMIfiscalID));
    form->addRow("StreetName", companyField(box, "TFstreetname", company.sMIstreetname));
    form->addRow("PostalCode", companyField(box, "TFpc", company.sMIpc));
    form->addRow("City", companyField(box, "TFcity", company.sMIcity));
    form->addRow("Country", countryRow);
    form->addRow("Software", companyField(box, "TFsoftware", company.sMIsoftware));

    auto* head = new QHBoxLayout;
    head->addWidget(boldLabel("Algemene gegevens", step, "LBhead"));
    head->addStretch(1);
    head->addWidget(cancel);
    auto* layout = new QVBoxLayout(step);
    layout->addLayout(head);
    layout->addWidget(box, 1);

    // A date edited by hand replaces the stored date and leaves the chosen fiscal year as it is,
    // so a broken financial year can be entered.
    connect(m_start, &QDateEdit::dateChanged, this,
        [](const QDate& date) { ModuleManualImport::company.sMIStartDate = isoDate(date); });
    connect(m_end, &QDateEdit::dateChanged, this,
        [](const QDate& date) { ModuleManualImport::company.sMIEndDate = isoDate(date); });
    // Adding the first item to an empty combo box already makes it current and fires this handler,
    // so it also runs while the list is being filled below. The defaults are therefore set again
    // after the filling.
    connect(m_currency, &QComboBox::currentTextChanged, this, [this](const QString& code) {
        m_currencyName->setText(QString::fromStdString(ISOloader::sISOcurNAME(code.toStdString())));
        ModuleManualImport::company.sMICurrency = code.toStdString();
    });
    connect(m_country, &QComboBox::currentTextChanged, this, [this](const QString& code) {
        m_countryName->setText(QString::fromStdString(ISOloader::sISOcountryNAME(code.toStdString())));
        ModuleManualImport::company.sMIcountry = code.toStdString();
    });

    // The years from this one down to 1980; choosing one sets both dates.
    for (int y = year; y >= 1980; --y)
        m_year->addItem(QString::number(y));
    // Connected after the years are in, so that filling the list does not call PMyear_Change.
    connect(m_year, &QComboBox::currentTextChanged, this, &WindowManualImport::PMyear_Change);
    m_year->setCurrentIndex(0);
    // Index 0 is already current after the first addItem, so setCurrentIndex emits no signal and
    // the dates have to be set by this direct call. It also marks the year as chosen, which is
    // undone right after it.
    PMyear_Change();
    // This year only stands until the user picks one; else the lines' dates tell.
    company.bMIFiscalYearChosen = false;
    // The activated signal comes from the user's own pick and not from code. It also fires when
    // the user picks the year that is already shown, where currentTextChanged stays silent, so
    // confirming the default year counts as a choice.
    connect(m_year, &QComboBox::activated, this, [] { ModuleManualImport::company.bMIFiscalYearChosen = true; });

    // The choices shown are the values stored.
    m_currency->addItem("EUR");
    for (const std::string& code : ISOloader::sCURISOCODE)
        m_currency->addItem(QString::fromStdString(code));
    m_country->addItem("NL");
    for (const std::string& code : ISOloader::sLANDISOCODE)
        m_country->addItem(QString::fromStdString(code));
    m_currency->setCurrentIndex(0);
    m_country->setCurrentIndex(0);
    // From here the labels and stored values are set by hand, so the defaults do not depend on
    // what the ISO lookup returned for EUR and NL. A later pick takes its name from the lookup.
    m_currencyName->setText("Euro");
    m_countryName->setText("Netherlands");
    company.sMICurrency = "EUR";
    company.sMIcountry = "NL";
    return step;
}

// Sets both dates to the bounds of the calendar year: 2023 gives 2023-01-01 and 2023-12-31,
// replacing dates edited by hand. The dates are also written to company directly, because setDate
// emits no signal when the picker already holds that date and the dateChanged handlers would then
// store nothing.
void WindowManualImport::PMyear_Change()
{
    const QString year = m_year->currentText();
    m_start->setDate(QDate::fromString(year + "-01-01", "yyyy-MM-dd"));
    m_end->setDate(QDate::fromString(year + "-12-31", "yyyy-MM-dd"));
    ModuleManualImport::company.sMIFiscalYear = year.toStdString();
    ModuleManualImport::company.bMIFiscalYearChosen = true;
    ModuleManualImport::company.sMIStartDate = (year + "-01-01").toStdString();
    ModuleManualImport::company.sMIEndDate = (year + "-12-31").toStdString();
}

QWidget* WindowManualImport::makeFileStep()
{
    auto* step = new QWidget(this);
    step->setObjectName("ContainerWIZARD02");
    auto* cancel = plainButton("Annuleren", step, "PBannuleren");
    connect(cancel, &QPushButton::clicked, this, &WindowManualImport::PBannuleren_Action);

    auto* box = new QGroupBox("Bestanden selecteren", step);
    box->setObjectName("GPselectfiles");
    QFont bold = box->font();
    bold.setBold(true);
    box->setFont(bold);
    auto* grid = new QGridLayout(box);

    auto* chooseMutations = plainButton("Mutatie bestand", box, "PBselMUTATIES");
    m_mutations = new QLineEdit(box);
    m_mutations->setObjectName("TFmutaties");
    m_mutations->setReadOnly(true);
    m_several = new QCheckBox("Meerdere bestanden", box);
    m_several->setObjectName("CBmultipleBestanden");
    m_skipFirst = new QCheckBox("Negeer eerste rij volgende bestanden", box);
    m_skipFirst->setObjectName("CBskipfirstrow");
    // The box shows the option as it stands.
    m_skipFirst->setChecked(ModuleManualImport::bMANSkipFirstRow);
    // Starts disabled because the several-files box starts unchecked; its toggled signal,
    // connected below, keeps the two in step.
    m_skipFirst->setEnabled(false);
    auto* options = new QLabel("Optioneel ook grootboek en relatietabel", box);
    options->setObjectName("LBopties");
    auto* chooseLedger = plainButton("Grootboek tabel", box, "PBselGROOTBOEK");
    m_ledger = new QLineEdit(box);
    m_ledger->setObjectName("TFgrootboek");
    m_ledger->setReadOnly(true);
    auto* chooseRelations = plainButton("Relatie tabel", box, "PBselRELATIES");
    m_relations = new QLineEdit(box);
    m_relations->setObjectName("TFrelaties");
    m_relations->setReadOnly(true);
    auto* start = plainButton("Start importeren", box, "PBstartImport");

    grid->addWidget(chooseMutations, 0, 0);
    grid->addWidget(m_mutations, 0, 1, 1, 2);
    grid->addWidget(m_several, 1, 1);
    grid->addWidget(m_skipFirst, 1, 2);
    grid->addWidget(options, 2, 0, 1, 3);
    grid->addWidget(chooseLedger, 3, 0);
    grid->addWidget(m_ledger, 3, 1, 1, 2);
    grid->addWidget(chooseRelations, 4, 0);
    grid->addWidget(m_relations, 4, 1, 1, 2);
    grid->setRowStretch(5, 1);
    grid->addWidget(start, 6, 2, Qt::AlignRight);

    auto* head = new QHBoxLayout;
    head->addWidget(boldLabel("Bron bestanden selecteren", step, "LBhead"));
    head->addStretch(1);
    head->addWidget(cancel);
    auto* layout = new QVBoxLayout(step);
    layout->addLayout(head);
    layout->addWidget(box, 1);

    connect(chooseMutations, &QPushButton::clicked, this, &WindowManualImport::PBselMUTATIES_Action);
    connect(chooseLedger, &QPushButton::clicked, this, &WindowManualImport::PBselGROOTBOEK_Action);
    connect(chooseRelations, &QPushButton::clicked, this, &WindowManualImport::PBselRELATIES_Action);
    connect(start, &QPushButton::clicked, this, &WindowManualImport::PBstartImport_Action);
    // Unchecking the several-files box disables the skip option but does not clear it, so
    // bMANSkipFirstRow keeps its last value.
    connect(m_several, &QCheckBox::toggled, m_skipFirst, &QCheckBox::setEnabled);
    // Connected after setChecked above, so showing the option does not write it back. The
    // constructor does not reset this option, so it carries over from an earlier wizard.
    connect(m_skipFirst, &QCheckBox::toggled, this, [](bool on) { ModuleManualImport::bMANSkipFirstRow = on; });
    return step;
}

void WindowManualImport::BBleft_Pressed()
{
    // Stays at 0 when already on the first page. With two pages, going left leads to page 0 in
    // both cases.
    m_panel = std::max<std::int64_t>(0, m_panel - 1);
    // UpdateProgress reads m_panel, so the panel number has to be changed first.
    UpdateProgress();
    m_pages->setCurrentIndex(0);
}

void WindowManualImport::BBright_Pressed()
{
    const auto& company = ModuleManualImport::company;
    // Checked when leaving the first page, so the files page cannot be reached through the arrow
    // without both values. Going back and emptying a field leads to the same check on the way
    // forward. On the second page the test is skipped and m_panel stays 1.
    if (m_panel == 0 && (company.sMICompanyName.empty() || company.sMICompanyID.empty())) {
        m_services.tell(this, "Geef minimaal CompanyName en CompanyID op!");
        return;
    }
    m_panel = std::min<std::int64_t>(1, m_panel + 1);
    UpdateProgress();
    m_pages->setCurrentIndex(1);
}

void WindowManualImport::UpdateProgress()
{
    if (m_panel == 0)
        m_progress->setText("Stap 1 van 2 - Algemene informatie");
    else if (m_panel == 1)
        m_progress->setText("Stap 2 van 2 - Bestanden selecteren en importeren");
}

void WindowManualImport::PBselMUTATIES_Action()
{
    const QStringList files = m_services.choose(this, "Selecteer een mutatiebestand", m_several->isChecked());
    // An empty list means the dialog was cancelled. The earlier choice and its text then stay as
    // they were, because both are changed further down.
    if (files.isEmpty()) {
        m_services.tell(this, "Geen bestand geselecteerd.");
        return;
    }
    // The field shows the first file, even when several were chosen; the full list goes into
    // fMutationFilelocation.
    m_mutations->setText(files.front());
    // A new choice replaces the earlier one instead of adding to it, so choosing two files and
    // then one leaves one.
    ModuleManualImport::fMutationFilelocation.clear();
    for (const QString& file : files)
        ModuleManualImport::fMutationFilelocation.emplace_back(file.toStdString());
}

void WindowManualImport::PBselGROOTBOEK_Action()
{
    // The ledger table is a single optional file. Until one is chosen fLedgerFilelocation has no
    // value, and a cancelled dialog does not clear an earlier choice.
    const QStringList files = m_services.choose(this, "Selecteer grootboektabel bestand", false);
    if (files.isEmpty()) {
        m_services.tell(this, "Geen bestand geselecteerd.");
        return;
    }
    m_ledger->setText(files.front());
    ModuleManualImport::fLedgerFilelocation = files.front().toStdString();
}

void WindowManualImport::PBselRELATIES_Action()
{
    // Works as the ledger choice does, with its path kept in fCustSuplFilelocation.
    const QStringList files = m_services.choose(this, "Selecteer relatietabel bestand", false);
    if (files.isEmpty()) {
        m_services.tell(this, "Geen bestand geselecteerd.");
        return;
    }
    m_relations->setText(files.front());
    ModuleManualImport::fCustSuplFilelocation = files.front().toStdString();
}

void WindowManualImport::PBstartImport_Action()
{
    // Mutations are the one required source; the ledger and relation files may be left out.
    if (ModuleManualImport::fMutationFilelocation.empty()) {
        m_services.tell(this, "Selecteer minimaal bestand met mutaties om te kunnen importeren!");
        return;
    }
    // Set before accept, so the flag already holds when the dialog reports that it has finished.
    m_started = true;
    accept();
}

void WindowManualImport::PBannuleren_Action()
{
    m_started = false;
    reject();
}

} // namespace tallyrin::import
