/*
 * Ties menu items to the engine call, argument, title and kind of question that belong to them,
 * and runs the call. A caller finds the row by its menu item, passes the user's answer along with
 * it to runAnalysisCall() and gets the engine's result back. Two further functions judge whether a
 * cache may take part: one from the filter and its option lists, the other from the row and the
 * output of the run.
 */
#include "app/analysis_commands.h"

#include "core/string_helpers.h"
#include "views/drill_down.h"
#include "views/result_titles.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tallyrin::app {

namespace {

namespace t = views::titles;
using C = AnalysisCall;
using Q = CommandChoice;

// A row holds the menu item, call, argument, title, cache name and, where the user must answer
// something first, the choice. What the argument means depends on the call: most pass it to the
// engine, Benford takes it as yes or no, and calls such as RgsRatio or Holidays ignore it. Item
// names must be unique, because the lookup returns the first match.
constexpr AnalysisCommand kCommands[] = {
    // External trial balance.
    { "MIfinADFverglKOBAmetMUT", C::Analyse, 60, t::kKobaVersusMutaties, "" },
    { "MIfinADFvergAANSbeginbalans", C::Analyse, 61, t::kKobaVersusBeginbalans, "", Q::OpeningPeriod },
    { "MIfinADFverglMapping", C::Mapping, 1, t::kMapping, "", Q::MappingLevel },
    { "MImappingPerEntiteit", C::Mapping, 2, t::kMappingPerEntiteit, "", Q::MappingLevel },
    { "MImappingDGB", C::Mapping, 3, t::kMappingVersusDagboek, "", Q::MappingLevel },
    // Risk classification.
    { "MIRISKsummary", C::Analyse, 70, t::kRiskSummary, "" },
    { "MIRISKflagsSUM", C::Analyse, 71, t::kRiskFlags, "" },
    // Basic exploration.
    { "MIgrootboek", C::Analyse, 1, t::kProefsaldi, "PSB" },
    { "MIperiodeBalans", C::Analyse, 7, t::kPeriodebalans, "" },
    { "MIuitgebreidebalans", C::Analyse, 12, t::kUitgebreideProefbalans, "" },
    { "MImeerjarenbalans", C::Analyse, 10, t::kMeerjarenbalans, "" },
    { "MImeerentiteitenBalans", C::Analyse, 11, t::kMeerEntiteitenBalans, "" },
    { "MIdagboek", C::Analyse, 2, t::kDagboek, "DGB" },
    { "MIgrbvsdagb", C::Analyse, 4, t::kGrootboekVersusDagboek, "" },
    { "MIrelaties", C::Analyse, 3, t::kRelaties, "REL" },
    { "MIrelatiesdetails", C::Analyse, 14, t::kRelatiedetails, "" },
    // Quality.
    { "MIboekingenNOTzero", C::Analyse, 18, t::kNietInEvenwicht, "" },
    { "MIboekingenDOUBLE", C::Analyse, 19, t::kDubbeleBoekingen, "" },
    { "MIstatistiek", C::Analyse, 17, t::kStatistiek, "" },
    // Subledgers.
    { "MIsubADMoverzicht", C::Analyse, 52, t::kSubadministratieOverzicht, "" },
    { "MIsubADMdebsaldo", C::Analyse, 50, t::kSubadministratieSaldo, "", Q::Subledger },
    { "MIsubADMdetails", C::Analyse, 51, t::kSubadministratieDetails, "", Q::Subledger },
    // Reference lists.
    { "MIperioden", C::Basics, 6, t::kPerioden, "" },
    { "MIBTWcodes", C::Basics, 7, t::kBtwCodes, "" },
    { "MIprojecten", C::Basics, 1, t::kProjecten, "" },
    { "MIproducts", C::Basics, 2, t::kProducten, "" },
    { "MIcostIDs", C::Basics, 3, t::kKostendragers, "" },
    { "MIsourceID", C::Basics, 4, t::kBronnen, "" },
    { "MIusers", C::Basics, 5, t::kGebruikers, "" },
    // RGS.
    { "MIrgsBALRES", C::RgsStatement, 0, t::kRgsBalansResultaat, "RGSFS" },
    { "MIratioRGS", C::RgsRatio, 0, t::kRatioanalyse, "" },
    { "MIkasverloop", C::Analyse, 30, t::kVerloopKas, "" },
    { "MIverloopBank", C::Analyse, 31, t::kVerloopBank, "" },
    // Fraud tools.
    { "MIbenford", C::Benford, 0, t::kBenford, "" },
    { "MIbenforddagb", C::Benford, 1, t::kBenford, "" },
    { "MIdayofweek", C::DayOfWeek, 0, t::kWeekdag, "" },
    { "MIfeestdagen", C::Holidays, 0, t::kFeestdag, "" },
    { "MIdoubleBankAcc", C::Analyse, 15, t::kDubbeleBankrekeningen, "" },
    { "MIrondebedragen", C::RoundAmounts, 1000, t::kRondeBedragen, "" },
    // Payroll.
    { "MIxasInhoudingsplichtige", C::PayrollEmployer, 0, t::kInhoudingsplichtige, "" },
    { "MIxasWerknemersDetails", C::Payroll, 6, t::kWerknemersDetails, "" },
    { "MIxasAUTOoverzicht", C::Payroll, 9, t::kAutoOverzicht, "" },
    { "MIxasLoonstaat", C::Payroll, 1, t::kLoonstaat, "" },
    { "MIXASlooncomponenten", C::Payroll, 4, t::kLooncomponenten, "" },
    { "MIxasPremiedruk", C::PayrollPremiums, 0, t::kPremiedruk, "" },
    { "MIxasSVdagen", C::Payroll, 7, t::kSvDagen, "" },
    { "MIxasNettoLoonperPeriode", C::Payroll, 2, t::kNettoloonPerPeriode, "" },
    { "MIxasNettoLoonPerMedewerker", C::Payroll, 21, t::kNettoloonPerWerknemer, "" },
    { "MIxasNettoLoonDetails", C::Payroll, 29, t::kNettoloonDetails, "" },
    // Cash register.
    { "MixaaTranRegels", C::CashRegister, 10, t::kKassaTransactieregels, "" },
    { "MixaaMedewerkers", C::CashRegister, 1, t::kPosWerknemers, "" },
    { "MixaaLocaties", C::CashRegister, 3, t::kLocaties, "" },
    { "MixaaKassaregisters", C::CashRegister, 2, t::kKassaregisters, "" },
    { "MixaaArtikelen", C::CashRegister, 4, t::kArtikelen, "" },
    { "MixaaRelaties", C::CashRegister, 5, t::kKassaRelaties, "" },
    { "MixaaPerUur", C::CashRegister, 20, t::kTransactiesPerUur, "" },
    // Trips.
    { "MIxarBestuurders", C::Trips, 1, t::kBestuurders, "" },
    { "MIxarVoertuigenOverzicht", C::Trips, 2, t::kVoertuigen, "" },
    { "MIxarRittenOverzicht", C::Trips, 3, t::kRitten, "" },
};

// The answer read as a number and cut to a whole number; 0 when it is none.
std::int64_t wholeNumber(std::string_view text)
{
    text = trimmed(text);
    double value = 0;
    // Reading stops at the first character that does not fit, and what follows is ignored: "3 x"
    // gives 3, and "2.9" gives 2 after the cut. The locale plays no part, so "2,9" gives 2 as
    // well.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars accepts "inf" and "nan" without an error, and casting those to an integer is
    // undefined.
    if (error != std::errc() || !std::isfinite(value))
        return 0;
    (void)end;
    return static_cast<std::int64_t>(std::trunc(value));
}

bool allUnticked(const std::vector<FilterOption>& options)
{
    // none_of is true for an empty range, so without the first test a list with no options would
    // count as wholly unticked.
    return !options.empty()
        && std::none_of(options.begin(), options.end(), [](const FilterOption& option) { return option.chosen; });
}

} // namespace

std::span<const AnalysisCommand> analysisCommands()
{
    return kCommands;
}

// Compares exactly, capitals included, which matters because the table mixes "MI", "MIxa" and
// "Mixaa" spellings. The pointer refers to the constant table and stays valid; nullptr means the
// item is no analysis command.
const AnalysisCommand* findAnalysisCommand(std::string_view item)
{
    for (const AnalysisCommand& command : kCommands) {
        if (command.item == item)
            return &command;
    }
    return nullptr;
}

std::string commandTitle(const AnalysisCommand& command, std::string_view answer)
{
    std::string title(command.title);
    // Other rows ignore the answer here. The title is a copy, so the table's own text does not
    // change.
    if (command.choice == CommandChoice::Subledger)
        title += views::characters(answer, 0, 2);
    return title;
}

// Works in two steps: the answer goes into the engine member that the choice selects, and then the
// call is made. The engine methods are not given the answer as a parameter, so the order cannot be
// turned round. For MImappingPerEntiteit with answer "3", iMappingLevel becomes 3 and
// DSanalyseMapping(2) runs. The member keeps its new value afterwards.
AnalysisResult runAnalysisCall(ADFanalyse& engine, const AnalysisCommand& command, std::string_view answer)
{
    switch (command.choice) {
    case CommandChoice::OpeningPeriod:
        engine.period = std::string(answer);
        break;
    case CommandChoice::MappingLevel:
        engine.iMappingLevel = wholeNumber(answer);
        break;
    case CommandChoice::Subledger:
        engine.sSHARE = std::string(answer);
        break;
    // The answer is ignored and the engine keeps the period, mapping level and share it came with.
    case CommandChoice::None:
        break;
    }
    switch (command.call) {
    case C::Analyse:
        return engine.DSanalyse(command.argument);
    case C::Basics:
        return engine.DSbasics(command.argument);
    case C::Benford:
        // The argument tells MIbenford (0) and MIbenforddagb (1) apart; their titles are the same.
        return engine.DSbenfordLaw(command.argument != 0, false);
    case C::RoundAmounts:
        return engine.DSrondeBedragen(command.argument);
    case C::RgsRatio:
        return engine.DSrgsRATIO();
    case C::RgsStatement:
        return engine.DSrgsFS();
    case C::DayOfWeek:
        return engine.DSdayoftheweek();
    case C::Holidays:
        return engine.DSfeestdagen();
    case C::Mapping:
        return engine.DSanalyseMapping(command.argument);
    case C::Payroll:
        return engine.DSanalyseXAS(command.argument);
    case C::PayrollEmployer:
        return engine.DSxasInhoudingsplichtige();
    case C::PayrollPremiums:
        return engine.DSxasPremies();
    case C::CashRegister:
        return engine.DSanalyseXAA(command.argument);
    case C::Trips:
        return engine.DSanalyseXAR(command.argument);
    }
    // Every case above returns. A call kind added without a case ends here as an error instead of
    // running off the end of the function.
    return Error::make(ErrorKind::Invalid, "onbekende analyse");
}

bool cacheAllowed(const EntityYearFilter& filter, const std::vector<FilterOption>& entityOptions,
    const std::vector<FilterOption>& yearOptions)
{
    // All three conditions must hold. One ticked option is enough for a list to pass, and an empty
    // list passes too.
    return filter.empty() && !allUnticked(entityOptions) && !allUnticked(yearOptions);
}

bool cacheable(const AnalysisCommand& command, const AnalysisOutput& output)
{
    // Just the rows with PSB, DGB, REL and RGSFS have a cache name, so other results are turned
    // down whatever their output.
    if (command.cacheName.empty())
        return false;
    // The RGS statement explains nothing but its warning.
    return !(command.call == AnalysisCall::RgsStatement && !output.sExtraInfo.empty());
}

// The terms "a" and "b" give "ZOEKT", "a" and "b" on three lines. The line break keeps "ab", "c"
// apart from "a", "bc". Order counts, so the same terms in another order give another text, and an
// empty list gives just "ZOEKT".
std::string searchTermsFingerprint(const std::vector<std::string>& terms)
{
    std::string text = "ZOEKT";
    for (const std::string& term : terms) {
        text += '\n';
        text += term;
    }
    return text;
}

} // namespace tallyrin::app
