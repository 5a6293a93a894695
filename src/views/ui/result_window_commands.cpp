/*
 * Builds the context menu of the result list and carries out the item chosen from it. An item
 * travels as its text: the text gives a ResultCommand, and that id is looked up in one static
 * table holding an availability test and a run function per command. The menu and the dispatcher
 * use the same test, so an item shown disabled also does nothing when its text is passed in
 * directly. Commands act on the cell recorded in m_rowClick and m_colClick, which must be set
 * before one runs. Those that make a new table show it in a further window and leave this window's
 * table as it is.
 */
#include "views/ui/result_window.h"

// The result window's context menu: its items and the table of their
// commands.

#include "core/dataset.h"
#include "core/string_helpers.h"
#include "core/tax_references.h"
#include "jobs/runner_jobs.h"
#include "jobs/ui/runner_window.h"
#include "jobs/ui/shared_job_inputs.h"
#include "views/column_enrichment.h"
#include "views/context_menu.h"
#include "views/ui/result_table_model.h"
#include "views/ui/result_targets.h"

#include <QAction>
#include <QMenu>
#include <QTableView>

namespace tallyrin::views {

// The caller owns the returned menu, although this window is also its Qt parent; submenus and
// actions belong to the menu and go with it.
std::unique_ptr<QMenu> ADFWindowDetails::LBdetails_ConstructContextualMenu(const QPoint& point)
{
    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName(QStringLiteral("LBdetailsMenu"));
    MenuContext context;
    context.headings = m_view.headings;
    context.types = m_model->columnTypes();
    // Only the x of the point counts here, so a point below the last row still finds its column;
    // -1 when it is beside the columns.
    context.column = m_list->columnAt(point.x());
    context.rowTags = m_rowTags;
    context.colClick = m_colClick;
    context.family = m_family;
    const ContextMenu items = contextMenu(context);
    // Shared by the menu and its submenu, so both treat "-" as a separator and enable items by the
    // same test.
    const auto add = [this](QMenu& to, const std::string& text) {
        if (text == "-") {
            to.addSeparator();
            return;
        }
        QAction* action = to.addAction(QString::fromStdString(text));
        action->setEnabled(commandAvailable(text));
    };
    for (const std::string& text : items.items) {
        // This item only opens the submenu and has no command of its own, so it bypasses the
        // availability test that would otherwise decide whether it is enabled.
        if (text == kAddColumnsMenu) {
            QMenu* sub = menu->addMenu(QString::fromStdString(text));
            sub->setObjectName(QStringLiteral("LBdetailsSubmenu"));
            for (const std::string& child : items.submenu)
                add(*sub, child);
        } else {
            add(*menu, text);
        }
    }
    return menu;
}

const ResultTargets& ADFWindowDetails::targets() const
{
    // Stands in when the window was given no targets, so availability tests read a default-made
    // object and need no null check. It is static because callers keep the reference.
    static const ResultTargets none;
    return m_services.targets ? *m_services.targets : none;
}

bool ADFWindowDetails::commandAvailable(const std::string& text) const
{
    const Command* command = commandOf(text);
    // An unknown text gives false; a command without a test is always available. A true result
    // therefore also means that commandOf() finds an entry for this text.
    return command && (!command->available || command->available(targets()));
}

const ADFWindowDetails::Command* ADFWindowDetails::commandOf(const std::string& itemText)
{
    const std::optional<ResultCommand> id = commandOfText(itemText);
    if (!id)
        return nullptr;
    // Searched by id, so the order of the table has no effect on the lookup; with a duplicate id
    // the first entry would win.
    for (const Command& command : commands())
        if (command.id == *id)
            return &command;
    return nullptr;
}

// Looks only at whether the table has an entry. Whether the command's target is present in a given
// window is left to commandAvailable().
bool ADFWindowDetails::runs(ResultCommand command)
{
    for (const Command& c : commands())
        if (c.id == command)
            return true;
    return false;
}

// The functions are plain function pointers, so the lambdas here cannot capture; what they need
// arrives as window, place and item text. Functions serving several items tell them apart by that
// text. The table is built at the first call and shared by all windows.
std::span<const ADFWindowDetails::Command> ADFWindowDetails::commands()
{
    using T = const ResultTargets&;
    using W = ADFWindowDetails&;
    using P = const CommandPlace&;
    using S = const std::string&;
    using C = ResultCommand;
    // Depends on the job being registered with the runner, not on a target of the window.
    const auto relationJob = [](T) { return jobs::registeredJob(JobCode::RelationColumn).has_value(); };
    const auto cpiIndex = [](T t) { return bool(t.ADDcpiindex); };
    // Takes four characters from offset 10 of the item text, so rewording these menu items changes
    // what is passed; a text shorter than 10 characters makes substr throw. The column goes out
    // counted from 1: the first column, 0 in the window, is passed as 1.
    const auto addCpiIndex = [](W w, P p, S text) { p.targets.ADDcpiindex(w, text.substr(10, 4), p.column + 1); };
    const auto addLineColumn = [](T t) { return bool(t.ADDtransactieregelsGEN); };
    // The field to add comes from the item text, which lets the three line-field items share this
    // function.
    const auto addLineField = [](W w, P p, S text) {
        w.openReturned(p.targets.ADDtransactieregelsGEN(w, p.column + 1, fieldOfItem(text), {}));
    };
    const auto addRelationField = [](W w, P, S text) { w.addRelationColumn(fieldOfItem(text)); };
    const auto riskScore = [](T t) { return bool(t.ADDriskclassificatieGEN); };

    static const Command table[] = {
        { C::CopyAllRows, nullptr, [](W w, P, S) { w.copyAllRows(); } },
        { C::CopyCell, nullptr,
            [](W w, P p, S) {
                if (p.onCell && w.m_services.setClipboard)
                    w.m_services.setClipboard(w.m_model->cellText(static_cast<int>(p.row), static_cast<int>(p.column)));
            } },
        { C::CopyRow, nullptr,
            [](W w, P p, S) {
                if (!p.onCell || !w.m_services.setClipboard)
                    return;
                // Built from the texts of all columns in the pressed row, not only the pressed
                // cell.
                const std::string line
                    = rowCopyText(w.m_model->columnCount(), [&w, &p](std::int64_t c) { return w.shownCell(p.row, c); });
                w.m_services.setClipboard(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
            } },
        { C::QuickFilter, [](T t) { return bool(t.QuickFilterdataSet); },
            [](W w, P p, S) {
                const std::string answer
                    = w.m_services.askText(&w, "Geef filter voor veld " + w.heading(p.column) + ":");
                // A cancelled dialog answers with an empty text, so cancelling and entering
                // nothing both leave the table unfiltered.
                if (!answer.empty())
                    p.targets.QuickFilterdataSet(w, answer, p.column);
            } },
        { C::Top10, [](T t) { return bool(t.ZoekTopBottom); },
            [](W w, P p, S) {
                // An answer that does not parse, such as that of a cancelled dialog, gives no
                // choice and nothing is searched.
                if (const auto choice = parseTopBottom(w.m_services.askTopBottom(&w)))
                    p.targets.ZoekTopBottom(
                        w, p.column, choice->count, choice->highest, choice->lowest, w.heading(p.column));
            } },
        { C::NumberRange, [](T t) { return bool(t.FilterOpBereik); },
            [](W w, P p, S) {
                if (const auto choice = parseRange(w.m_services.askRange(&w)))
                    p.targets.FilterOpBereik(
                        w, p.column, choice->op, choice->value1, choice->value2, choice->negate, w.heading(p.column));
            } },
        { C::Stripes, [](T t) { return bool(t.ZoekWegvallers); },
            [](W w, P p, S) { p.targets.ZoekWegvallers(w, p.column, 0); } },
        { C::DeleteColumn, [](T t) { return bool(t.DELkolom); },
            [](W w, P p, S) { w.openReturned(p.targets.DELkolom(w, p.column + 1)); } },
        { C::AddCountry, [](T t) { return bool(t.ADDcountry); },
            [](W w, P p, S) {
                const ResultTargets& t = p.targets;
                // The order of these conditions matters: the question is asked only when the
                // country field is empty, and the update window opens only after a yes. The column
                // is added below in either case, so it can use countries filled in just before.
                if (t.IsTaxRegistrationCountryEmpty && t.IsTaxRegistrationCountryEmpty() && w.m_services.askYesNo
                    && w.m_services.askYesNo(&w, QStringLiteral("taxRegistrationCountry is leeg"),
                        QStringLiteral("Wilt u deze laten vullen vanuit streetAddress/postalAddress?"))
                    && t.WindowCountryUpdate)
                    t.WindowCountryUpdate(&w);
                t.ADDcountry(w, p.column + 1);
            } },
        { C::AddCpiIndex2023, cpiIndex, addCpiIndex },
        { C::AddCpiIndex2024, cpiIndex, addCpiIndex },
        { C::AddCpiIndex2025, cpiIndex, addCpiIndex },
        { C::AddCountryName, [](T t) { return bool(t.ADDcountryname); },
            [](W w, P p, S) { p.targets.ADDcountryname(w, p.column + 1); } },
        { C::AddJournalName, [](T t) { return bool(t.ADDdagboeknaam); },
            [](W w, P p, S) { w.openReturned(p.targets.ADDdagboeknaam(w, p.column + 1)); } },
        { C::AddAccountName, [](T t) { return bool(t.ADDgrootboeknaam); },
            [](W w, P p, S) { w.openReturned(p.targets.ADDgrootboeknaam(w, p.column + 1)); } },
        { C::AddCostId, addLineColumn, addLineField },
        { C::AddProdId, addLineColumn, addLineField },
        { C::AddProjId, addLineColumn, addLineField },
        { C::AddCustSupId, relationJob, addRelationField },
        { C::AddCustSupName, relationJob, addRelationField },
        { C::AddCustSupTp, relationJob, addRelationField },
        { C::AddRiskScore, riskScore,
            [](W w, P p, S) { w.openReturned(p.targets.ADDriskclassificatieGEN(w, p.column + 1, "RiskScore", {})); } },
        { C::AddRiskScoreTerms, riskScore,
            [](W w, P p, S) {
                w.openReturned(p.targets.ADDriskclassificatieGEN(w, p.column + 1, "Words", "Zoektermen"));
            } },
        { C::AddMapping, [](T t) { return bool(t.ADDcustomMapping); },
            [](W w, P p, S) { w.openReturned(p.targets.ADDcustomMapping(w, p.column + 1)); } },
        { C::RemoveMatches, nullptr, [](W w, P, S) { w.removeMatches(); } },
        { C::Search, [](T t) { return bool(t.SearchINdataSet); },
            [](W w, P p, S) {
                const std::string term = w.m_services.askText(&w, "Geef zoekterm op :");
                if (!term.empty())
                    p.targets.SearchINdataSet(w, term);
            } },
        { C::SumColumns, [](T t) { return bool(t.sumCols); }, [](W w, P p, S) { p.targets.sumCols(w); } },
        { C::PivotTable, [](T t) { return bool(t.MaakDraaitabel); },
            [](W w, P p, S) { p.targets.MaakDraaitabel(w, p.column); } },
        { C::LedgerChart, [](T t) { return bool(t.ShowGraph); },
            [](W w, P p, S) {
                // The account comes from the column headed accID in the pressed row, whichever
                // column was pressed. Without such a heading no chart opens; when the press was on
                // no cell the account is passed empty.
                for (std::int64_t c = 0; c < w.m_model->columnCount(); ++c)
                    if (equalsNoCase(w.heading(c), "accID"))
                        p.targets.ShowGraph(&w, p.onCell ? w.shownCell(p.row, c) : std::string(), std::nullopt);
            } },
        { C::LedgerDetails, [](T t) { return bool(t.ShowLedger); },
            [](W w, P p, S) {
                std::string accounts;
                // The ranges are merged and include both ends, so a row is taken once and in list
                // order. Selected rows 0 to 1 and 4, with 1000, 1010 and 4000 in their first
                // column, give "1000|1010|4000".
                for (const auto& [top, bottom] : w.selectedRowRanges())
                    for (std::int64_t r = top; r <= bottom; ++r) {
                        if (!accounts.empty())
                            accounts += '|';
                        accounts += w.shownCell(r, 0);
                    }
                p.targets.ShowLedger(&w, accounts, "E", {});
            } },
        { C::BenfordLaw, [](T t) { return t.createDSinput && t.DSbenfordLaw; },
            [](W w, P, S) { w.benfordOfShownTable(); } },
        { C::TransactionChart, [](T t) { return t.createDSinput && t.ShowGraph; },
            [](W w, P, S) { w.transactionChart(); } },
        { C::TaxNumberDetails, [](T t) { return bool(t.WindowShowExtraInfo); },
            [](W w, P p, S) {
                if (!p.onCell)
                    return;
                // Nothing opens when the cell's text yields no details.
                if (const auto details = belastingnummerDetails(w.shownCell(p.row, p.column)))
                    p.targets.WindowShowExtraInfo(&w, *details);
            } },
        { C::TripRoute, [](T t) { return bool(t.ToonRouteVoorTrip); },
            [](W w, P p, S) {
                // The row's trip, whichever of its cells was pressed.
                if (!p.onCell)
                    return;
                for (std::int64_t c = 0; c < w.m_model->columnCount(); ++c)
                    if (equalsNoCase(w.heading(c), "tripID")) {
                        p.targets.ToonRouteVoorTrip(&w, w.shownCell(p.row, c));
                        // Stops at the first tripID column, so one press opens at most one route.
                        return;
                    }
            } },
    };
    return table;
}

void ADFWindowDetails::copyAllRows()
{
    // The model's count covers the rows the list has added so far and may be lower than the
    // table's own count.
    const std::int64_t rows = m_model->rowCount();
    if (rows == 0)
        return;
    const std::string text
        = allRowsCopyText(m_view.headings, rows, [this](std::int64_t r, std::int64_t c) { return shownCell(r, c); });
    if (m_services.setClipboard)
        m_services.setClipboard(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    // Rows the list has not added yet are not copied: say so.
    showMessage(copiedRowsText(rows, m_table->rowcount()));
}

void ADFWindowDetails::removeMatches()
{
    // Every row of the table counts, also those the list has not added yet.
    const int column = static_cast<int>(m_colClick);
    // Ticks are looked up per row and column, so only those in the last pressed column decide
    // which rows drop out. The result is a new table; m_table stays unchanged.
    auto table
        = withoutTickedRows(*m_table, [this, column](std::int64_t row) { return m_model->isTicked(row, column); });
    openTable(std::move(table), "1", "Dataset zonder geselecteerde regels");
}

// Runs as a job, unlike the other column commands, which call a target directly.
void ADFWindowDetails::addRelationColumn(const std::string& field)
{
    if (!m_services.runJob)
        return;
    // Joins the column, here counted from 0, and the field: the third column with field "X" gives
    // "2|X".
    const std::string parameter = std::to_string(m_colClick) + "|" + field;
    auto request = jobs::jobRequestFromSharedState<JobCode::RelationColumn>();
    auto& inputs = request.own();
    inputs.parameter = parameter;
    inputs.table = m_table;
    // An outcome other than Done ends the command without a message from this window.
    const jobs::JobRunOutcome outcome = m_services.runJob(this, std::move(request));
    if (outcome.outcome != JobOutcome::Done)
        return;
    // Only a job that made the extended table opens a window.
    if (outcome.output.table && outcome.output.table->colcount() > m_table->colcount())
        openTable(outcome.output.table, "1", m_title);
    else
        showMessage(std::string(kNothingToAddMessage));
}

// Reads m_services.targets without a null check; it relies on the command's availability test,
// which fails when there are no targets.
void ADFWindowDetails::benfordOfShownTable()
{
    const ResultTargets& t = *m_services.targets;
    // No value means there is no input to test, and the command stops there.
    const std::optional<ShownTableInput> amounts = t.createDSinput(*this, 3);
    if (!amounts)
        return;
    auto result = t.DSbenfordLaw(amounts->table);
    if (!result.ok()) {
        // A cancelled test says nothing.
        if (result.error().kind != ErrorKind::Cancelled && m_services.showMessage)
            m_services.showMessage(this, QString::fromStdString(result.error().message));
        return;
    }
    // Instruct "2" makes the new window keep its source, here the tested amounts, so that its
    // drill-down can reach the rows behind a result.
    ResultWindowInput input = resultWindowInput(result.value().first, basisName("Benfords Law", m_title), "2");
    input.extraInfo = result.value().second;
    input.source = amounts->table;
    openTable(result.value().first, std::move(input));
}

// Has the same precondition as the Benford command: targets must be present, which the
// availability test ensures.
void ADFWindowDetails::transactionChart()
{
    const ResultTargets& t = *m_services.targets;
    const std::optional<ShownTableInput> series = t.createDSinput(*this, 1);
    if (!series)
        return;
    t.ShowGraph(this, {},
        ChartInput { series->table, "1", basisName("Verloop grafische mutaties", m_title), series->trendLine });
}

void ADFWindowDetails::LBdetails_ContextualMenuAction(const std::string& text)
{
    // Must come before the lookup below, which dereferences the found command without testing it.
    if (!commandAvailable(text))
        return;
    const std::int64_t col = m_colClick;
    const std::int64_t row = m_rowClick;
    // A recorded cell may lie outside the list, for instance -1 for none. The command still runs
    // then, and those that read a cell check onCell themselves.
    const bool onCell = row >= 0 && row < m_model->rowCount() && col >= 0 && col < m_model->columnCount();
    commandOf(text)->run(*this, { targets(), row, col, onCell }, text);
}

} // namespace tallyrin::views
