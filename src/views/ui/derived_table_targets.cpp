/*
 * Fills the callbacks of ResultTargets with work on the table a result window shows. A typical
 * callback takes the window's table and its arguments, lets onWorker compute a new table behind a
 * busy window, and then opens the result or returns it to the caller. The lambdas copy what they
 * need before the worker starts, so the worker does not touch the window. Filters, sums and pivots
 * open their table through openDerived; some enrichments open their copy through openEnriched, the
 * others return a TableResult. Registration has to run before the callbacks are used.
 */
#include "views/ui/derived_table_targets.h"

#include "analysis/analysis_engine.h"
#include "analysis/ui/graph_options_dialog.h"
#include "analysis/ui/shared_analysis_inputs.h"
#include "core/dataset.h"
#include "core/shared_state.h"
#include "core/ui/busy_window.h"
#include "database/country_repair.h"
#include "database/ui/maintenance_windows.h"
#include "platform/folders.h"
#include "views/column_enrichment.h"
#include "views/derived_tables.h"
#include "views/ui/result_targets.h"
#include "views/ui/result_window.h"

#include <QApplication>

#include <optional>
#include <type_traits>

namespace tallyrin::views {

namespace {

void open(ADFWindowDetails& window, const DerivedTable& derived)
{
    window.openTable(derived.table, "1", derived.title);
}

DatabaseOpener workingDatabase()
{
    // Callers evaluate this in a lambda's capture list, so the path is looked up before the worker
    // starts and not on it.
    return readOnlyOpener(workingDatabasePath());
}

DatabaseOpener reference(const char* file)
{
    return readOnlyOpener(folders::resourcesFolder() / file);
}

// Also the answer when a worker left no result, not only when the window has no table.
Error noTable()
{
    return Error::make(ErrorKind::Invalid, "Er wordt geen tabel getoond.");
}

Error nothingToAdd()
{
    return Error::make(ErrorKind::Invalid, std::string(kNothingToAddMessage));
}

// The window opens what comes back: the new table, or the message that the
// enrichment had nothing to add.
TableResult returned(Enriched enriched)
{
    // Three outcomes: an error passes through, a success holding a null table becomes the
    // nothing-to-add message, and a table goes on as it is. openEnriched can therefore open the
    // table of an ok result without another test.
    if (!enriched.ok())
        return enriched.error();
    if (!enriched.value())
        return nothingToAdd();
    return enriched.value();
}

// Enrichments that open their copy themselves, under the window's name and a suffix.
void openEnriched(ADFWindowDetails& window, Enriched enriched, const char* suffix)
{
    TableResult table = returned(std::move(enriched));
    if (!table.ok()) {
        window.showMessage(table.error().message);
        return;
    }
    // A window titled Omzet opens Omzet MET COUNTRY; the suffix brings its own leading blank.
    window.openTable(std::move(table.value()), "1", window.sTitle() + suffix);
}

const QString kMaking = QStringLiteral("Bezig met het maken van de tabel...");

// What `compute` makes of the window's table, made on a worker behind the busy
// window; the window shows the table it has, which nothing changes while the
// modal busy window is up. `compute` reads only what it captured.
template <typename Compute> auto onWorker(ADFWindowDetails& window, Compute compute)
{
    // Stays empty until the worker has stored a result, so an empty return means that nothing was
    // computed and callers have to test for it.
    std::optional<std::invoke_result_t<Compute&>> made;
    BusyJobOptions options;
    // compute gets no JobContext and could not notice a cancel, so none is offered.
    options.cancellable = false;
    (void)runBusyJob(
        &window, kMaking,
        [&made, &compute](JobContext&) {
            // Writes through references to locals of onWorker, so runBusyJob must not return while
            // the job still runs. An error from compute is stored here as a value; the job itself
            // still reports success.
            made.emplace(compute());
            return Status::success();
        },
        options);
    return made;
}

// A derived table of the window's table, made on a worker, opened in a new window.
template <typename Compute> void openDerived(ADFWindowDetails& window, Compute compute)
{
    // Without a result no window opens and no message appears.
    if (auto derived = onWorker(window, std::move(compute)))
        open(window, *derived);
}

// The first-digit test over the amounts of an input table, with its verdict;
// on a worker behind the busy window, which can stop it.
Result<std::pair<std::shared_ptr<Dataset>, std::string>> benfordOfInput(std::shared_ptr<const Dataset> input)
{
    ADFanalyse engine;
    copySharedAnalysisInputs(engine);
    // Set after the shared inputs are copied, so the database and the input table stand whatever
    // the copy filled in.
    engine.fDatabase = workingDatabasePath();
    engine.DsInput = std::move(input);
    AnalysisResult result = Error::cancelled();
    const Status ran = runBusyJob(QApplication::activeModalWidget(), busyDescription("Benford Law analyse"),
        [&engine, &result](JobContext& job) -> Status {
            // The cancel test comes after the interrupter is in place: a cancel before that point
            // is seen by the test, a later one reaches engine.cancel. The interrupter refers to
            // the local engine, so it is cleared before the job ends.
            job.setInterrupter([&engine] { engine.cancel(); });
            result = job.cancelRequested() ? AnalysisResult(Error::cancelled()) : engine.DSbenfordLaw(false, true);
            job.clearInterrupter();
            return result.ok() ? Status::success() : Status(result.error());
        });
    if (!ran.ok())
        return ran.error();
    // The job returned the error of result as its own status, so once ran is ok, result holds a
    // table and can be taken apart.
    return std::make_pair(std::move(result->table), std::move(result->sExtraInfo));
}

std::optional<ShownTableInput> fillInput(ADFWindowDetails& window, std::int64_t mode)
{
    // Starts as the no-table error, which stays when the window has no table or the worker left
    // nothing; the one check at the end then reports it.
    Result<std::shared_ptr<Dataset>> input = noTable();
    bool trendLine = false;
    if (mode == 1) {
        const auto options = askChartOptions(&window);
        if (!options)
            return std::nullopt; // closed without OK: no chart
        if (auto table = window.DataSetAdd()) {
            // These three shape the input data; trendLine is not passed to chartInput and goes
            // back beside the table.
            const ChartInputOptions choice { options->dateColumn, options->flipSign, options->cumulative };
            if (auto made = onWorker(window, [table, choice] { return chartInput(*table, choice); }))
                input = std::move(*made);
        }
        trendLine = options->trendLine;
    } else if (mode == 3) {
        if (auto table = window.DataSetAdd()) {
            if (auto made = onWorker(window, [table] { return firstDigitInput(*table); }))
                input = std::move(*made);
        }
    } else {
        // Modes other than 1 and 3 have no input and show no message.
        return std::nullopt;
    }
    if (!input.ok()) {
        window.showMessage(input.error().message);
        return std::nullopt;
    }
    return ShownTableInput { std::move(input.value()), trendLine };
}

} // namespace

void registerDerivedTableTargets(ResultTargets& t)
{
    // Each table is made of the window's table (shared, never changed) with the
    // arguments copied into the work.
    t.sumCols = [](ADFWindowDetails& w) {
        // iHead is read in the capture, before the worker starts. Without a table the callback
        // does nothing.
        if (auto table = w.DataSetAdd())
            openDerived(w, [table, heads = w.iHead()] { return sumCols(*table, heads); });
    };
    t.SearchINdataSet = [](ADFWindowDetails& w, const std::string& term) {
        // The captured shared pointer keeps the table alive until the work is done, even if the
        // window lets go of it.
        if (auto table = w.DataSetAdd())
            openDerived(w, [table, term] { return SearchINdataSet(*table, term); });
    };
    t.QuickFilterdataSet = [](ADFWindowDetails& w, const std::string& value, std::int64_t column) {
        if (auto table = w.DataSetAdd())
            openDerived(w, [table, value, column] { return QuickFilterdataSet(*table, value, column); });
    };
    t.FilterOpBereik = [](ADFWindowDetails& w, std::int64_t column, const std::string& op, double low, double high,
                           bool negate, const std::string& heading) {
        // [=] copies op and heading although they are references, so the worker has its own
        // strings; w is not used inside and therefore not captured.
        if (auto table = w.DataSetAdd())
            openDerived(w, [=] { return FilterOpBereik(*table, column, op, low, high, negate, heading); });
    };
    t.ZoekTopBottom = [](ADFWindowDetails& w, std::int64_t column, std::int64_t count, bool highest, bool lowest,
                          const std::string& heading) {
        if (auto table = w.DataSetAdd())
            openDerived(w, [=] { return ZoekTopBottom(*table, column, count, highest, lowest, heading); });
    };
    t.MaakDraaitabel = [](ADFWindowDetails& w, std::int64_t column) {
        if (auto table = w.DataSetAdd())
            openDerived(w, [table, column] { return MaakDraaitabel(*table, column); });
    };
    t.ZoekWegvallers = [](ADFWindowDetails& w, std::int64_t column, std::int64_t keyColumn) {
        if (auto table = w.DataSetAdd())
            openDerived(w, [table, column, keyColumn] { return ZoekWegvallers(*table, column, keyColumn); });
    };
    t.createDSinput = fillInput;

    // The enrichments that read the working database or a reference file.
    const auto enriched = [](ADFWindowDetails& w, auto compute) -> TableResult {
        auto made = onWorker(w, std::move(compute));
        if (!made)
            return noTable();
        return returned(std::move(*made));
    };
    // The caller gets the outcome, so a missing table is returned as an error here, where sumCols
    // silently does nothing.
    t.DELkolom = [enriched](ADFWindowDetails& w, std::int64_t column) -> TableResult {
        auto table = w.DataSetAdd();
        if (!table)
            return noTable();
        return enriched(w, [table, column, rowTags = w.bRowtag()] { return DELkolom(*table, column, rowTags); });
    };
    t.ADDdagboeknaam = [enriched](ADFWindowDetails& w, std::int64_t column) -> TableResult {
        auto table = w.DataSetAdd();
        if (!table)
            return noTable();
        return enriched(w, [table, column, db = workingDatabase()] { return ADDdagboeknaam(*table, column, db); });
    };
    t.ADDgrootboeknaam = [enriched](ADFWindowDetails& w, std::int64_t column) -> TableResult {
        auto table = w.DataSetAdd();
        if (!table)
            return noTable();
        return enriched(w, [table, column, db = workingDatabase()] { return ADDgrootboeknaam(*table, column, db); });
    };
    t.ADDcustomMapping = [enriched](ADFWindowDetails& w, std::int64_t column) -> TableResult {
        auto table = w.DataSetAdd();
        if (!table)
            return noTable();
        return enriched(w, [table, column, db = workingDatabase()] { return ADDcustomMapping(*table, column, db); });
    };
    t.ADDtransactieregelsGEN = [enriched](ADFWindowDetails& w, std::int64_t column, const std::string& field,
                                   const std::string& heading) -> TableResult {
        auto table = w.DataSetAdd();
        if (!table)
            return noTable();
        return enriched(w, [table, column, field, heading, db = workingDatabase()] {
            return ADDtransactieregelsGEN(*table, column, field, heading, db);
        });
    };
    t.ADDriskclassificatieGEN = [enriched](ADFWindowDetails& w, std::int64_t column, const std::string& field,
                                    const std::string& heading) -> TableResult {
        auto table = w.DataSetAdd();
        if (!table)
            return noTable();
        return enriched(w, [table, column, field, heading, db = workingDatabase()] {
            return ADDriskclassificatieGEN(*table, column, field, heading, db);
        });
    };
    t.ADDcountry = [](ADFWindowDetails& w, std::int64_t column) {
        if (auto table = w.DataSetAdd()) {
            // ADDcountry and the two callbacks after it open their result themselves, so an error
            // or a nothing-to-add outcome is shown as a message by openEnriched.
            if (auto made
                = onWorker(w, [table, column, db = workingDatabase()] { return ADDcountry(*table, column, db); }))
                openEnriched(w, std::move(*made), " MET COUNTRY");
        }
    };
    t.ADDcpiindex = [](ADFWindowDetails& w, const std::string& year, std::int64_t column) {
        if (auto table = w.DataSetAdd()) {
            // This one and ADDcountryname read a file from the resources folder, not the working
            // database.
            if (auto made = onWorker(w, [table, year, column, db = reference("cpiindex.db")] {
                    return ADDcpiindex(*table, year, column, db);
                }))
                openEnriched(w, std::move(*made), " MET CPI-INDEX");
        }
    };
    t.ADDcountryname = [](ADFWindowDetails& w, std::int64_t column) {
        if (auto table = w.DataSetAdd()) {
            if (auto made = onWorker(
                    w, [table, column, db = reference("countryiso.db")] { return ADDcountryname(*table, column, db); }))
                openEnriched(w, std::move(*made), " MET COUNTRYNAME");
        }
    };
    t.IsTaxRegistrationCountryEmpty = [] {
        // A database that cannot be read asks nothing; the country column then says why.
        Result<bool> empty = database::IsTaxRegistrationCountryEmpty(workingDatabasePath());
        // The ok test has to come first, since empty holds no value after a failure.
        return empty.ok() && *empty;
    };
    t.WindowCountryUpdate = [](QWidget* parent) {
        // exec blocks until the window is closed, so the caller continues only after that.
        database::WindowCountryUpdate window(workingDatabasePath(), parent);
        window.exec();
    };
    t.DSbenfordLaw = benfordOfInput;
}

void registerDerivedTableTargets()
{
    registerDerivedTableTargets(resultTargets());
}

} // namespace tallyrin::views
