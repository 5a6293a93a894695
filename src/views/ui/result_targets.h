#pragma once

// What the result window's commands and double-click reach outside the window:
// the derived tables, the column enrichment, the view launchers, the first-digit
// test of a shown table and the country repair. One table of functions, filled
// at start-up by the parts that build them; a command or drill-down whose
// function is empty is shown disabled or says that it is not available.

#include "analysis/ui/chart_input.h"
#include "platform/result.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

class QWidget;

namespace tallyrin {

class Dataset;

namespace views {

class ADFWindowDetails;

// A table built from the shown table, or why it could not be built.
using TableResult = Result<std::shared_ptr<Dataset>>;

// The input table built from the shown table for a chart or the first-digit
// test, with the chart's trend-line answer.
struct ShownTableInput {
    std::shared_ptr<Dataset> table;
    bool trendLine = false;
};

struct ResultTargets {
    // Derived tables: each builds its table from the window's table and opens it.
    std::function<void(ADFWindowDetails&, const std::string& filter, std::int64_t listColumn)> QuickFilterdataSet;
    std::function<void(ADFWindowDetails&, std::int64_t listColumn, std::int64_t count, bool highest, bool lowest,
        const std::string& heading)>
        ZoekTopBottom;
    std::function<void(ADFWindowDetails&, std::int64_t listColumn, const std::string& op, double value1, double value2,
        bool negate, const std::string& heading)>
        FilterOpBereik;
    std::function<void(ADFWindowDetails&, std::int64_t listColumn, std::int64_t keyColumn)> ZoekWegvallers;
    std::function<void(ADFWindowDetails&, const std::string& term)> SearchINdataSet;
    std::function<void(ADFWindowDetails&)> sumCols;
    std::function<void(ADFWindowDetails&, std::int64_t listColumn)> MaakDraaitabel;
    // The input built from the window's table: mode 1 the chart input (after
    // its options dialog), mode 3 the amounts of the first-digit test. Nothing
    // when none was built (cancelled or failed; the function tells the user).
    std::function<std::optional<ShownTableInput>(ADFWindowDetails&, std::int64_t mode)> createDSinput;

    // Column enrichment that returns its table; the window opens it.
    std::function<TableResult(ADFWindowDetails&, std::int64_t tableColumn)> DELkolom;
    std::function<TableResult(ADFWindowDetails&, std::int64_t tableColumn)> ADDdagboeknaam;
    std::function<TableResult(ADFWindowDetails&, std::int64_t tableColumn)> ADDgrootboeknaam;
    std::function<TableResult(ADFWindowDetails&, std::int64_t tableColumn)> ADDcustomMapping;
    std::function<TableResult(
        ADFWindowDetails&, std::int64_t tableColumn, const std::string& field, const std::string& heading)>
        ADDtransactieregelsGEN;
    std::function<TableResult(
        ADFWindowDetails&, std::int64_t tableColumn, const std::string& field, const std::string& heading)>
        ADDriskclassificatieGEN;
    // Column enrichment that opens its table itself.
    std::function<void(ADFWindowDetails&, std::int64_t tableColumn)> ADDcountry;
    std::function<void(ADFWindowDetails&, std::int64_t tableColumn)> ADDcountryname;
    std::function<void(ADFWindowDetails&, const std::string& year, std::int64_t tableColumn)> ADDcpiindex;

    // Country repair before the country column.
    std::function<bool()> IsTaxRegistrationCountryEmpty;
    std::function<void(QWidget* parent)> WindowCountryUpdate;

    // The first-digit test over an input table: its table and its verdict.
    std::function<Result<std::pair<std::shared_ptr<Dataset>, std::string>>(std::shared_ptr<const Dataset> input)>
        DSbenfordLaw;

    // View launchers; each opens its view over `parent` and returns when it closed.
    std::function<void(QWidget*, const std::string& account, const std::string& kind, const std::string& value)>
        ShowLedger;
    std::function<void(QWidget*, const std::string& jrnID)> ShowJournal;
    std::function<void(QWidget*, const std::string& number)> ShowBankAccNr;
    std::function<void(QWidget*, const std::string& custSupID)> ShowRelation;
    std::function<void(QWidget*, const std::string& term)> ShowZoekterm;
    // administration: the double-clicked row's, its lines alone.
    std::function<void(QWidget*, const std::string& trnr, const std::optional<Administration>& administration)>
        ShowTransaction;
    std::function<void(QWidget*, const std::string& docRef, const std::optional<Administration>& administration)>
        ShowDocRef;
    // fromInput: the amounts of `input` instead of the working database's lines.
    std::function<void(QWidget*, std::int64_t digit, bool fromInput, std::shared_ptr<const Dataset> input)>
        ShowGetalfreqentie;
    std::function<void(QWidget*, const std::string& amount)> ShowAMNT;
    std::function<void(QWidget*, const std::string& code)> ShowMAPPING;
    std::function<void(QWidget*, const std::string& code)> ShowRGStransactions;
    // choice: the subledger kind and scope, as the subledger dialog answered.
    std::function<void(QWidget*, const std::string& custSupID, const std::string& choice)> ShowRELATIONsubadmin;
    std::function<void(QWidget*, const std::string& custSupID)> ShowRELATIONmutation;
    std::function<void(QWidget*, const std::string& weekday, const std::string& dateColumn)> Showweekdaytransactions;
    std::function<void(QWidget*, const std::string& date, const std::string& dateColumn, const std::string& holiday)>
        ShowFeestdagTransactions;
    std::function<void(QWidget*, const std::string& code, const std::string& value)> ShowGENTransactionDTL;
    std::function<void(QWidget*, const std::string& value, const std::string& code, const std::string& employee)>
        ShowXASdetails;
    std::function<void(QWidget*, const std::string& value, const std::string& column,
        const std::optional<Administration>& administration)>
        ShowXAAdetails;
    std::function<void(QWidget*, const std::string& plate)> ShowKentekenDetails;
    // The balance of the account over time; with fromInput the caller's series
    // under its title, instruction and trend line instead.
    std::function<void(QWidget*, const std::string& account, std::optional<ChartInput> fromInput)> ShowGraph;
    std::function<void(QWidget*, const std::string& tripID)> ToonRouteVoorTrip;
    // "Extra info": the text with every "|" as a line break.
    std::function<void(QWidget*, const std::string& text)> WindowShowExtraInfo;
};

// The table in use (core/registry_in_use.h): the program's, filled at start-up
// (GUI thread), or a test's own.
ResultTargets& resultTargets();

} // namespace views
} // namespace tallyrin
