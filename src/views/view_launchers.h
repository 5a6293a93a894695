#pragma once

// What each view launcher asks of the analysis engine: the inputs it sets from
// the picked value, the method and code it runs and the title of its view.
// The launchers in views/ui run the plan and open the result window.

#include "analysis/analysis_engine.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tallyrin::views {

// The analysis method a view runs.
enum class ViewMethod { DSanalyse, DSrelationDetails, DSanalyseXAA, DSanalyseXAS, DSxasWerknemer };

// One call of the engine: DSanalyse, DSanalyseXAA and DSanalyseXAS take the
// code, DSrelationDetails and DSxasWerknemer the argument.
struct ViewCall {
    ViewMethod method = ViewMethod::DSanalyse;
    std::int64_t code = 0;
    std::string argument;
    friend bool operator==(const ViewCall&, const ViewCall&) = default;
};

struct ViewPlan {
    ViewCall call;
    std::string title; // the result window's name
};

// Runs the call on the engine.
AnalysisResult runViewCall(ADFanalyse& engine, const ViewCall& call);

// Each sets the launcher's inputs on a fresh engine and returns its plan;
// nothing for a kind or column no view exists for (no window opens). Kinds,
// "[Leeg]" and the family compare without regard to case.
ViewPlan planLedger(ADFanalyse& e, const std::string& account, const std::string& kind, const std::string& value);
ViewPlan planRelation(ADFanalyse& e, const std::string& custSupID);
ViewPlan planTransaction(ADFanalyse& e, const std::string& trnr, std::string_view family);
ViewPlan planDocRef(ADFanalyse& e, const std::string& docRef);
ViewPlan planAmount(ADFanalyse& e, const std::string& amount);
ViewPlan planRelationLines(ADFanalyse& e, const std::string& custSupID);
std::optional<ViewPlan> planWeekday(ADFanalyse& e, const std::string& weekday, const std::string& dateColumn);
ViewPlan planJournal(ADFanalyse& e, const std::string& jrnID);
ViewPlan planBankAccount(ADFanalyse& e, const std::string& number);
// subledgerChoice: the subledger type, "|" and "all", "bb" or "year".
ViewPlan planSubledger(ADFanalyse& e, const std::string& custSupID, const std::string& subledgerChoice);
ViewPlan planRgsCode(ADFanalyse& e, const std::string& code);
ViewPlan planSearchTerm(ADFanalyse& e, const std::string& term);
std::optional<ViewPlan> planHoliday(
    ADFanalyse& e, const std::string& date, const std::string& dateColumn, const std::string& holiday);
ViewPlan planMapping(ADFanalyse& e, const std::string& code);
std::optional<ViewPlan> planRisk(ADFanalyse& e, const std::string& kind, const std::string& value);
std::optional<ViewPlan> planPayroll(
    ADFanalyse& e, const std::string& key, const std::string& kind, const std::string& employee);
std::optional<ViewPlan> planCashRegister(ADFanalyse& e, const std::string& key, const std::string& column);
ViewPlan planDigitFrequency(ADFanalyse& e, std::int64_t digit);

// The amount as the analysis compares it: with a comma in the text every "."
// is dropped and every "," becomes "."; without one the text is kept.
std::string normalisedAmount(std::string_view shown);
// "Zondag" for 0 to "Zaterdag" for 6 (the whole-number value of the text);
// empty for anything else.
std::string weekdayName(std::string_view weekday);
// The title of the amount frequency of a first digit.
std::string digitFrequencyTitle(std::int64_t digit);

} // namespace tallyrin::views
