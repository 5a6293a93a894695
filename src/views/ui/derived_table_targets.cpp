#include "views/ui/derived_table_targets.h"

#include "analysis/analysis_engine.h"
#include "analysis/ui/graph_options_dialog.h"
#include "analysis/ui/shared_analysis_inputs.h"
#include "core/dataset.h"
#include "core/shared_state.h"
#include "database/country_repair.h"
#include "database/ui/maintenance_windows.h"
#include "platform/folders.h"
#include "views/column_enrichment.h"
#include "views/derived_tables.h"
#include "views/ui/result_targets.h"
#include "views/ui/result_window.h"

namespace tallyrin::views {

namespace {

void open(ADFWindowDetails& window, const DerivedTable& derived)
{
    window.openTable(derived.table, "1", derived.title);
}

DatabaseOpener workingDatabase()
{
    return readOnlyOpener(workingDatabasePath());
}

DatabaseOpener reference(const char* file)
{
    return readOnlyOpener(folders::resourcesFolder() / file);
}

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
    window.openTable(std::move(table.value()), "1", window.sTitle() + suffix);
}

// The first-digit test over the amounts of an input table, with its verdict.
Result<std::pair<std::shared_ptr<Dataset>, std::string>> benfordOfInput(std::shared_ptr<const Dataset> input)
{
    ADFanalyse engine;
    copySharedAnalysisInputs(engine);
    engine.fDatabase = workingDatabasePath();
    engine.DsInput = std::move(input);
    AnalysisResult result = engine.DSbenfordLaw(false, true);
    if (!result.ok())
        return result.error();
    return std::make_pair(std::move(result->table), std::move(result->sExtraInfo));
}

bool fillInput(ADFWindowDetails& window, std::int64_t mode)
{
    Result<std::shared_ptr<Dataset>> input = noTable();
    if (mode == 1) {
        const auto options = askChartOptions(&window);
        if (!options)
            return false; // closed without OK: no chart
        if (window.DataSetAdd())
            input = chartInput(*window.DataSetAdd(), { options->dateColumn, options->flipSign, options->cumulative });
        if (input.ok())
            DeclaratiesADF::bTrendLineOn = options->trendLine;
    } else if (mode == 3) {
        if (window.DataSetAdd())
            input = firstDigitInput(*window.DataSetAdd());
    } else {
        return false;
    }
    if (!input.ok()) {
        window.showMessage(input.error().message);
        return false;
    }
    DeclaratiesADF::DsInput.set(std::move(input.value()));
    return true;
}

} // namespace

void registerDerivedTableTargets(ResultTargets& t)
{
    t.sumCols = [](ADFWindowDetails& w) {
        if (w.DataSetAdd())
            open(w, sumCols(*w.DataSetAdd(), w.iHead()));
    };
    t.SearchINdataSet = [](ADFWindowDetails& w, const std::string& term) {
        if (w.DataSetAdd())
            open(w, SearchINdataSet(*w.DataSetAdd(), term));
    };
    t.QuickFilterdataSet = [](ADFWindowDetails& w, const std::string& value, std::int64_t column) {
        if (w.DataSetAdd())
            open(w, QuickFilterdataSet(*w.DataSetAdd(), value, column));
    };
    t.FilterOpBereik = [](ADFWindowDetails& w, std::int64_t column, const std::string& op, double low, double high,
                           bool negate, const std::string& heading) {
        if (w.DataSetAdd())
            open(w, FilterOpBereik(*w.DataSetAdd(), column, op, low, high, negate, heading));
    };
    t.ZoekTopBottom = [](ADFWindowDetails& w, std::int64_t column, std::int64_t count, bool highest, bool lowest,
                          const std::string& heading) {
        if (w.DataSetAdd())
            open(w, ZoekTopBottom(*w.DataSetAdd(), column, count, highest, lowest, heading));
    };
    t.MaakDraaitabel = [](ADFWindowDetails& w, std::int64_t column) {
        if (w.DataSetAdd())
            open(w, MaakDraaitabel(*w.DataSetAdd(), column));
    };
    t.ZoekWegvallers = [](ADFWindowDetails& w, std::int64_t column, std::int64_t keyColumn) {
        if (w.DataSetAdd())
            open(w, ZoekWegvallers(*w.DataSetAdd(), column, keyColumn));
    };
    t.createDSinput = fillInput;

    t.DELkolom = [](ADFWindowDetails& w, std::int64_t column) -> TableResult {
        if (!w.DataSetAdd())
            return noTable();
        return returned(DELkolom(*w.DataSetAdd(), column, w.bRowtag()));
    };
    t.ADDdagboeknaam = [](ADFWindowDetails& w, std::int64_t column) -> TableResult {
        if (!w.DataSetAdd())
            return noTable();
        return returned(ADDdagboeknaam(*w.DataSetAdd(), column, workingDatabase()));
    };
    t.ADDgrootboeknaam = [](ADFWindowDetails& w, std::int64_t column) -> TableResult {
        if (!w.DataSetAdd())
            return noTable();
        return returned(ADDgrootboeknaam(*w.DataSetAdd(), column, workingDatabase()));
    };
    t.ADDcustomMapping = [](ADFWindowDetails& w, std::int64_t column) -> TableResult {
        if (!w.DataSetAdd())
            return noTable();
        return returned(ADDcustomMapping(*w.DataSetAdd(), column, workingDatabase()));
    };
    t.ADDtransactieregelsGEN = [](ADFWindowDetails& w, std::int64_t column, const std::string& field,
                                   const std::string& heading) -> TableResult {
        if (!w.DataSetAdd())
            return noTable();
        return returned(ADDtransactieregelsGEN(*w.DataSetAdd(), column, field, heading, workingDatabase()));
    };
    t.ADDriskclassificatieGEN = [](ADFWindowDetails& w, std::int64_t column, const std::string& field,
                                    const std::string& heading) -> TableResult {
        if (!w.DataSetAdd())
            return noTable();
        return returned(ADDriskclassificatieGEN(*w.DataSetAdd(), column, field, heading, workingDatabase()));
    };
    t.ADDcountry = [](ADFWindowDetails& w, std::int64_t column) {
        if (w.DataSetAdd())
            openEnriched(w, ADDcountry(*w.DataSetAdd(), column, workingDatabase()), " MET COUNTRY");
    };
    t.ADDcpiindex = [](ADFWindowDetails& w, const std::string& year, std::int64_t column) {
        if (w.DataSetAdd())
            openEnriched(w, ADDcpiindex(*w.DataSetAdd(), year, column, reference("cpiindex.db")), " MET CPI-INDEX");
    };
    t.ADDcountryname = [](ADFWindowDetails& w, std::int64_t column) {
        if (w.DataSetAdd())
            openEnriched(w, ADDcountryname(*w.DataSetAdd(), column, reference("countryiso.db")), " MET COUNTRYNAME");
    };
    t.IsTaxRegistrationCountryEmpty = [] {
        // A database that cannot be read asks nothing; the country column then says why.
        Result<bool> empty = database::IsTaxRegistrationCountryEmpty(workingDatabasePath());
        return empty.ok() && *empty;
    };
    t.WindowCountryUpdate = [](QWidget* parent) {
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
