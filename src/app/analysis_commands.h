#pragma once

// The menu commands that show one computed table: per item the analysis call
// and its argument, the window title, the cache name and the choice asked
// first. One pattern runs them all (app/ui/analysis_menu_commands.h).

#include "analysis/analysis_engine.h"
#include "core/entity_year_filter.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin::app {

enum class AnalysisCall {
    Analyse, // DSanalyse(argument)
    Basics, // DSbasics(argument)
    Benford, // DSbenfordLaw(argument != 0, false)
    RoundAmounts, // DSrondeBedragen(argument)
    RgsRatio, // DSrgsRATIO()
    RgsStatement, // DSrgsFS()
    DayOfWeek, // DSdayoftheweek()
    Holidays, // DSfeestdagen()
    Mapping, // DSanalyseMapping(argument), iMappingLevel from the answer
    Payroll, // DSanalyseXAS(argument)
    PayrollEmployer, // DSxasInhoudingsplichtige()
    PayrollPremiums, // DSxasPremies()
    CashRegister, // DSanalyseXAA(argument)
    Trips, // DSanalyseXAR(argument)
};

// What is asked before the analysis runs; the dialog returns the answer.
enum class CommandChoice {
    None,
    OpeningPeriod, // WindowPeriodeBB: `period` = the answer
    MappingLevel, // WindowSoortNiveau: `iMappingLevel` = the answer as a number
    Subledger, // WindowSoortSubledger: kind "|" scope; no answer ends the command
};

struct AnalysisCommand {
    std::string_view item; // menu item name
    AnalysisCall call;
    std::int64_t argument;
    std::string_view title; // window title; for a subledger the kind follows
    std::string_view cacheName; // empty: never cached
    CommandChoice choice = CommandChoice::None;
};

// Every such command, in menu order.
std::span<const AnalysisCommand> analysisCommands();
// The command of an item, or null.
const AnalysisCommand* findAnalysisCommand(std::string_view item);

// The window title of a run with the given answer.
std::string commandTitle(const AnalysisCommand& command, std::string_view answer);

// Sets the inputs the answer gives, then calls the command's analysis.
AnalysisResult runAnalysisCall(ADFanalyse& engine, const AnalysisCommand& command, std::string_view answer);

// The search-term commands run the jobs SearchTermCounts (cached as "ZOEKT")
// and SearchTermLines.
inline constexpr std::string_view kSearchTermSummaryItem = "MIzoektermen";
inline constexpr std::string_view kSearchTermDetailsItem = "MIzoektermenDETAILS";
inline constexpr std::string_view kSearchTermCacheName = "ZOEKT";

// True when a table may be kept in or served from the cache: no entity or year
// restriction, and no option list with every option unticked (the user then
// chose nothing, which is a filter too).
bool cacheAllowed(const EntityYearFilter& filter, const std::vector<FilterOption>& entityOptions,
    const std::vector<FilterOption>& yearOptions);

// True when a computed table is complete enough to be kept: the RGS statement
// with its warning about accounts without an RGS code is not.
bool cacheable(const AnalysisCommand& command, const AnalysisOutput& output);

// The text kept beside the "ZOEKT" entry: the active search terms it counted.
// The entry is served only while the active terms give the same text.
std::string searchTermsFingerprint(const std::vector<std::string>& terms);

} // namespace tallyrin::app
