/*
 * Defines the program's shared variables with their start values, and the functions that change or
 * read several of them together. The entity and year filter sits behind a mutex and is handed out
 * as a copy, from which the clause functions build their SQL. loadOptionsFromSettings overwrites
 * option flags through a lookup function of the caller. A flag it handles gets a fixed default
 * when its setting is empty, while ISplitSET keeps the value it had.
 */
#include "core/shared_state.h"

#include "core/string_helpers.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace tallyrin {

namespace DeclaratiesADF {

Guarded<std::string> sADFmainType { "FIN" };
Guarded<std::string> sADFsoftware;
Guarded<std::string> sADFcompID;
Guarded<std::string> sADFyear;

std::atomic<bool> bOPTIONmultiple { false };
std::atomic<bool> bMultipleOpgedeeld { true };
std::atomic<bool> bCheckRelaties { true };
std::atomic<bool> bUniekeCompanyID { false };
std::atomic<bool> bPeriode { true };
std::atomic<bool> bOBonlyFirstxaf { false };
std::atomic<bool> bDeleteSpecial { false };
std::atomic<bool> bODS { false };
std::atomic<std::int64_t> ISplitSET { 1000000 };

namespace {
// Guards currentFilter; both are local to this file, so other code has to go through the functions
// below.
std::mutex filterMutex;
EntityYearFilter currentFilter;
} // namespace

void setEntityYearFilter(EntityYearFilter filter)
{
    std::lock_guard lock(filterMutex);
    currentFilter = std::move(filter);
}

EntityYearFilter entityYearFilter()
{
    std::lock_guard lock(filterMutex);
    return currentFilter;
}

void clearEntityYearFilter()
{
    {
        // The inner block releases the mutex before the option lists are cleared. The lists are
        // not covered by it and belong to the GUI thread.
        std::lock_guard lock(filterMutex);
        currentFilter = {};
    }
    DECLenFUNCTIES::sFILTERoptionsYEAR.clear();
    DECLenFUNCTIES::sFILTERoptionsENTITY.clear();
}

SqlFilter sFILTERentity()
{
    // Each clause function takes a fresh copy of the filter, so two calls in a row may see
    // different choices. Clauses that must agree should come from one entityYearFilter() result.
    return entityYearFilter().clause(EntityYearFilter::Clause::Entity);
}
SqlFilter sMainFilter()
{
    return entityYearFilter().clause(EntityYearFilter::Clause::Where, "Transactieregels");
}
SqlFilter sMAINFilterAND()
{
    return entityYearFilter().clause(EntityYearFilter::Clause::And, "Transactieregels");
}

Guarded<std::shared_ptr<Dataset>> Dshare;

std::filesystem::path fSWAPfolder;
std::string sRGSversie;

} // namespace DeclaratiesADF

namespace DECLenFUNCTIES {

std::atomic<bool> bSortADFfiles { false };
std::atomic<bool> bComprimeren { true };

std::vector<FilterOption> sFILTERoptionsYEAR;
std::vector<FilterOption> sFILTERoptionsENTITY;

std::vector<std::string> filterVELD;
std::vector<std::string> filterOPERATOR;
std::vector<std::string> filterWAARDE;
std::vector<std::string> filterveldenAAN;
bool filterBamt2saldo = false;
bool filterBaccIDdetails = false;
bool filterDRAAIaan = false;
std::string filterDRAAIcolField;
std::string filterDRAAIrowField;
std::string filterDRAAIvalueField;
std::string filterDRAAIbewerkingField;
std::vector<std::int64_t> filterDRAAIproperties;
std::int64_t filterTABLElistindex = 0;

std::filesystem::path fappDATA;
std::filesystem::path DBfolderALG;
std::string sALGkey;
std::string sProgname;
std::string sProgvers;

} // namespace DECLenFUNCTIES

namespace {

// The whole-number part of a setting's number; nothing when it is no positive number.
std::int64_t wholePositive(const std::string& text, std::int64_t fallback)
{
    // Read with a "." as decimal mark whatever the process locale.
    const char* begin = text.data();
    const char* const last = text.data() + text.size();
    // from_chars accepts neither leading blanks nor a plus sign, so both are skipped by hand.
    while (begin != last && std::isspace(static_cast<unsigned char>(*begin)))
        ++begin;
    if (begin != last && *begin == '+')
        ++begin;
    double value = 0;
    const auto [end, ec] = std::from_chars(begin, last, value);
    // NaN passes both comparisons, hence isfinite. The upper bound stays below 2^53, where a
    // double still holds each whole number exactly, and the cast below cannot overflow. Text after
    // the number is ignored: "250000 rows" gives 250000, while "0.5" gives the fallback.
    if (ec != std::errc() || end == begin || !std::isfinite(value) || value < 1.0 || value > 9.0e15)
        return fallback;
    return static_cast<std::int64_t>(value);
}

} // namespace

void loadOptionsFromSettings(const std::function<std::string(const std::string& tag)>& setting)
{
    using namespace DeclaratiesADF;
    // An empty setting matches neither word, so is(tag, "true") is off by default and !is(tag,
    // "false") is on.
    const auto is = [&](const std::string& tag, std::string_view word) { return equalsNoCase(setting(tag), word); };

    const std::string checkRelations = setting("CheckRelations");
    // On when empty or "true"; another text, such as "1", turns it off.
    bCheckRelaties = checkRelations.empty() || equalsNoCase(checkRelations, "true");
    bUniekeCompanyID = is("UniekeCompanyID", "true");
    bPeriode = !is("PrefixPeriode", "false");
    const std::string onlyFirst = setting("OnlyFirstOB");
    bOBonlyFirstxaf = onlyFirst.empty() || equalsNoCase(onlyFirst, "true");
    const std::string ods = setting("ODS");
    // The other way round: off when empty or "false", and on for another text.
    bODS = !(ods.empty() || equalsNoCase(ods, "false"));
    const std::string split = setting("EXCELSPLIT");
    if (!split.empty())
        ISplitSET = wholePositive(split, ISplitSET.load());
    DECLenFUNCTIES::bSortADFfiles = is("SortADFfiles", "true");
    DECLenFUNCTIES::bComprimeren = !is("DBcompress", "false");
}

std::filesystem::path workingDatabasePath()
{
    // Until fappDATA is set this is the relative path "data.sqlite".
    return DECLenFUNCTIES::fappDATA / "data.sqlite";
}

} // namespace tallyrin
