#pragma once

// What the result window's commands and double-click reach outside the window:
// the derived tables, the column enrichment, the view launchers, the first-digit
// test of a shown table and the country repair. One table of functions, filled
// at start-up by the parts that build them; a command or drill-down whose
// function is empty is shown disabled or says that it is not available.

#include "platform/result.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

class QWidget;

namespace tallyrin {

class Dataset;

namespace views {

class ADFWindowDetails;

// A table built from the shown table, or why it could not be built.
using TableResult = Result<std::shared_ptr<Dataset>>;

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
    // Fills DsInput from the window's table: mode 1 the chart input (after its
    // options dialog), mode 3 the amounts of the first-digit test. False when
    // nothing was filled (cancelled or failed; the function tells the user).
    std::function<bool(ADFWindowDetails&, std::int64_t mode)> createDSinput;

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
    std::function<void(QWidget*, const std::string& trnr)> ShowTransaction;
    std::function<void(QWidget*, const std::string& docRef)> ShowDocRef;
    // fromInput: the amounts of DsInput, which the caller has set.
    std::function<void(QWidget*, std::int64_t digit, bool fromInput)> ShowGetalfreqentie;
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
    std::function<void(QWidget*, const std::string& value, const std::string& column)> ShowXAAdetails;
    std::function<void(QWidget*, const std::string& plate)> ShowKentekenDetails;
    // fromInput: the chart rows of DsInput under the sWindowName and sInstruct set.
    std::function<void(QWidget*, const std::string& account, bool fromInput)> ShowGraph;
    std::function<void(QWidget*, const std::string& tripID)> ToonRouteVoorTrip;
    // "Extra info": the text with every "|" as a line break.
    std::function<void(QWidget*, const std::string& text)> WindowShowExtraInfo;
};

// The table in use (core/registry_in_use.h): the program's, filled at start-up
// (GUI thread), or a test's own.
ResultTargets& resultTargets();

} // namespace views
} // namespace tallyrin
