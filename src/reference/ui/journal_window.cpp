/*
 * Shows the journals of the chosen company and year and writes changes straight to the database
 * through the editor store. Opening fills both choices, records the selection and loads the list;
 * a later change of either choice repeats the last two steps. A double-click updates one
 * description and its row in place, while a deletion reloads the whole list. Questions and
 * messages go through the injected services.
 */
#include "reference/ui/journal_window.h"

#include "core/string_helpers.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/popup_menu.h"
#include "core/ui/qt_helpers.h"
#include "core/ui/text_fit.h"
#include "reference/editor_store.h"

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

namespace tallyrin::reference {

WindowJOURNAL::WindowJOURNAL(EditorServices services, QWidget* parent)
    : QDialog(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("WindowJOURNAL"));
    setWindowTitle(QStringLiteral("Journaalboeken bewerken"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(646, 616);

    makeLabel(this, "LBcompanyID", "CompanyID:", true)->setGeometry(20, 11, 100, 20);
    makeLabel(this, "LByear", "Boekjaar:", true)->setGeometry(242, 11, 100, 20);
    m_company = makeChoice(this, "PMcompanyID");
    m_company->setGeometry(20, 43, 173, 20);
    m_year = makeChoice(this, "PMyear");
    m_year->setGeometry(237, 43, 173, 20);
    makeLabel(this, "LBgrbbal", "Journaalboeken", false)->setGeometry(20, 79, 225, 20);
    makeLabel(this, "LBuitleg", "Dubbelklikken om omschrijving aan te passen.", false, true)
        ->setGeometry(227, 79, 380, 20);
    // The column order matters elsewhere: column 0 is read back as the journal number, column 1 as
    // the description, and column 2 carries the type with its tooltip.
    m_list = makeList(this, "LBjournaalBAL",
        { QStringLiteral("Dagboeknr."), QStringLiteral("Dagboeknaam"), QStringLiteral("Dagboektype") },
        { 80, 200, 30 });
    m_list->setGeometry(20, 102, 587, 440);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_ok = makeButton(this, "PBannuleren", "OK");
    m_ok->setGeometry(466, 569, 132, 20);

    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    // One handler serves both choices, since it reads both texts anyway.
    for (QComboBox* choice : { m_company, m_year })
        connect(choice, &QComboBox::currentIndexChanged, this, &WindowJOURNAL::choiceChanged);
    // The signal hands over an item, while the handler takes a row number so that it can also be
    // called directly.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this,
        [this](QTreeWidgetItem* item) { LBjournaalBAL_DoubleClick(m_list->indexOfTopLevelItem(item)); });
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        auto* menu = new QMenu(this);
        menu->addAction(QString::fromUtf8(kDeleteJournalCommand));
        // The position arrives in viewport coordinates, hence the mapping through the viewport and
        // not through the list itself.
        popUpMenu(menu, m_list->viewport()->mapToGlobal(at),
            [this](const QString& chosen) { LBjournaalBAL_ContextualMenuAction(chosen); });
    });

    // Return and Escape reach no button and do not close the window.
    withoutDefaultOrCancelButton(*this);
    // Comes last because it fills controls created above, with their signals already connected.
    Event_Open();
}

void WindowJOURNAL::Event_Open()
{
    // Filling the choices emits index changes. The flag makes choiceChanged ignore them, so the
    // list is loaded once, after both choices are complete, and not for a new company paired with
    // an old year.
    m_start = true;
    const AdministrationChoices choices = administrationChoices(m_services.database, EditedTable::Dagboek);
    fillChoice(m_company, choices.companies);
    fillChoice(m_year, choices.years);
    m_start = false;
    // With nothing to choose from, both texts are empty and the load runs with an empty selection.
    m_selected = { m_company->currentText().toStdString(), m_year->currentText().toStdString() };
    LoadJOURNAAL();
}

void WindowJOURNAL::choiceChanged()
{
    if (m_start)
        return;
    m_selected = { m_company->currentText().toStdString(), m_year->currentText().toStdString() };
    LoadJOURNAAL();
}

void WindowJOURNAL::LoadJOURNAAL()
{
    // Cleared before the read, so a failed load leaves an empty list and not the rows of the
    // previous selection.
    m_list->clear();
    auto journals = loadJournals(m_services.database, m_selected);
    if (!journals)
        return;
    for (const Journal& journal : *journals) {
        QTreeWidgetItem* row = addRow(m_list, { qs(journal.jrnID), qs(journal.desc), qs(journal.jrnTp) });
        // Only types with a known explanation get a tooltip. The length is passed along because a
        // string view need not end in a zero byte.
        if (const std::string_view tip = journalTypeTooltip(journal.jrnTp); !tip.empty())
            row->setToolTip(2, QString::fromUtf8(tip.data(), static_cast<qsizetype>(tip.size())));
    }
    fitColumnsToContents(*m_list);
}

void WindowJOURNAL::LBjournaalBAL_DoubleClick(int row)
{
    // A negative row, or one past the end, for which topLevelItem returns null, is ignored.
    QTreeWidgetItem* item = row >= 0 ? m_list->topLevelItem(row) : nullptr;
    if (!item)
        return;
    const QString answer = m_services.askText(this, QStringLiteral("Pas omschrijving aan:"), item->text(1));
    // Cancelling also comes back as an empty text, so a description cannot be blanked this way.
    if (answer.isEmpty())
        return;
    // The journal number as shown, trailing blanks included.
    auto changed
        = UpdateJOURNALname(m_services.database, m_selected, item->text(0).toStdString(), answer.toStdString());
    if (!changed.ok()) {
        m_services.message(this, errorText(kUpdateFailedText, changed.error()));
        return;
    }
    // The row is changed in place only when the update reports true; otherwise it keeps showing
    // the old description.
    if (changed.value())
        item->setText(1, answer);
}

// Acts only on the delete command, compared without regard to case. The journal number is passed
// trimmed here, whereas the double-click passes it as shown.
void WindowJOURNAL::LBjournaalBAL_ContextualMenuAction(const QString& item)
{
    if (item.compare(QString::fromUtf8(kDeleteJournalCommand), Qt::CaseInsensitive) != 0)
        return;
    // The selected journals from the top, each asked on its own, until one is
    // deleted: the reload then leaves nothing selected.
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        // Fetched anew for each row, because a successful deletion reloads the list and destroys
        // its items. The pointer must not be used after the deletion call below. After a refusal
        // or failure the loop simply goes on to the next selected row.
        QTreeWidgetItem* journal = m_list->topLevelItem(row);
        if (!journal->isSelected())
            continue;
        (void)VerwijderDagboekMetTransacties(std::string(trimmed(journal->text(0).toStdString())),
            m_year->currentText().toStdString(), m_company->currentText().toStdString());
    }
}

bool WindowJOURNAL::VerwijderDagboekMetTransacties(
    const std::string& jrnID, const std::string& fiscalYear, const std::string& companyIdent)
{
    // Counted first, so that the question can state what will go and an empty result can end the
    // matter before anything is asked.
    auto counts = countJournal(m_services.database, jrnID, fiscalYear, companyIdent);
    if (!counts) {
        m_services.message(this, errorText(kJournalDeleteFailedText, counts.error()));
        return false;
    }
    if (counts->empty()) {
        m_services.message(this, QString::fromUtf8(kJournalNothingFoundText));
        return false;
    }
    if (!m_services.confirmDeletion(this, QStringLiteral("Bevestiging verwijderen"),
            qs(journalDeletionQuestion(jrnID, fiscalYear, companyIdent, *counts))))
        return false;
    // Reached only after a yes. On failure the list is left as it is, since no reload follows.
    if (auto deleted = deleteJournal(m_services.database, jrnID, fiscalYear, companyIdent); !deleted) {
        m_services.message(this, errorText(kJournalDeleteFailedText, deleted.error()));
        return false;
    }
    m_services.message(this, QString::fromUtf8(kJournalDeletedText));
    // Invalidates every item pointer taken from the list before this call.
    LoadJOURNAAL();
    return true;
}

} // namespace tallyrin::reference
