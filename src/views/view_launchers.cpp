/*
 * Builds the request behind each view. A plan function writes the picked value into a condition
 * member of the engine, or into the call's argument, and returns the engine method, its code and
 * the window title. runViewCall carries the call out later, so it must get the same engine that
 * the plan filled. Plans that can return nothing do so for a kind or column they do not know, and
 * leave the engine unchanged in that case. Kinds and column names are compared without regard to
 * case.
 */
#include "views/view_launchers.h"

#include "analysis/number_text.h"
#include "core/string_helpers.h"

#include <cmath>

namespace tallyrin::views {

namespace {

// A plan for DSanalyse. The argument stays empty because runViewCall passes that method only the
// code.
ViewPlan lines(std::int64_t code, std::string title)
{
    return { { ViewMethod::DSanalyse, code, {} }, std::move(title) };
}

// The whole-number value a text begins with, the fraction dropped; 0 when none.
std::int64_t wholeValue(std::string_view text)
{
    const std::optional<double> number = analysis::leadingNumber(text);
    // The bound lies just below the largest 64-bit value, about 9.22e18, so the cast below cannot
    // overflow. Infinite, NaN and larger numbers give 0, the same as text without a number; -3.9
    // gives -3.
    if (!number || !std::isfinite(*number) || std::fabs(*number) > 9.0e18)
        return 0;
    return static_cast<std::int64_t>(std::trunc(*number));
}

// Limits a column name from outside to the two date columns a day condition can use. The callers
// treat nothing as "no plan".
std::optional<DayCondition::Column> dateColumnOf(std::string_view name)
{
    if (equalsNoCase(name, "trDt"))
        return DayCondition::Column::TrDt;
    if (equalsNoCase(name, "effDate"))
        return DayCondition::Column::EffDate;
    return std::nullopt;
}

} // namespace

// Uses code for the three numbered analyses and argument for the relation and employee cards; the
// other field of the call is ignored.
AnalysisResult runViewCall(ADFanalyse& engine, const ViewCall& call)
{
    // Without a default case, a compiler that checks switches over enums can point out a
    // ViewMethod added later.
    switch (call.method) {
    case ViewMethod::DSanalyse:
        return engine.DSanalyse(call.code);
    case ViewMethod::DSrelationDetails:
        return engine.DSrelationDetails(call.argument);
    case ViewMethod::DSanalyseXAA:
        return engine.DSanalyseXAA(call.code);
    case ViewMethod::DSanalyseXAS:
        return engine.DSanalyseXAS(call.code);
    case ViewMethod::DSxasWerknemer:
        return engine.DSxasWerknemer(call.argument);
    }
    return Error::make(ErrorKind::Invalid, "Onbekende analyse");
}

// Kinds P, D and M each narrow the account's cards by one condition and add it to the title:
// account 1300 with "P" and "3" gives "Grootboekkaart(en) #1300 - periode 3". An unknown kind is
// not refused, but gives the cards without a further condition.
ViewPlan planLedger(ADFanalyse& e, const std::string& account, const std::string& kind, const std::string& value)
{
    e.accID = account;
    std::string title = "Grootboekkaart(en) #" + account;
    // Uses a code of its own and ignores value.
    if (equalsNoCase(kind, "E"))
        return lines(25, std::move(title));
    if (equalsNoCase(kind, "P")) {
        title += " - periode " + value;
        e.period = value;
    } else if (equalsNoCase(kind, "D")) {
        title += " - dagboeknummer " + value;
        e.jrnID = value;
    } else if (equalsNoCase(kind, "M")) {
        title += " - jaar " + value;
        e.FiscalYear = value;
    }
    return lines(5, std::move(title));
}

// Leaves the engine alone: the relation number travels as the call's argument.
ViewPlan planRelation(ADFanalyse&, const std::string& custSupID)
{
    return { { ViewMethod::DSrelationDetails, 0, custSupID }, "Relatiekaart #" + custSupID };
}

ViewPlan planTransaction(ADFanalyse& e, const std::string& trnr, std::string_view family)
{
    // Set for both families, which differ only in the method and code that read it.
    e.Trnr = trnr;
    std::string title = "Boeking met Transactie #" + trnr;
    if (equalsNoCase(family, "POS"))
        return { { ViewMethod::DSanalyseXAA, 10, {} }, std::move(title) };
    return lines(6, std::move(title));
}

ViewPlan planDocRef(ADFanalyse& e, const std::string& docRef)
{
    e.docRef = docRef;
    return lines(6, "Boeking met DocRef #" + docRef);
}

ViewPlan planAmount(ADFanalyse& e, const std::string& amount)
{
    // The engine gets the amount with a decimal point, while the title keeps the text as it was
    // picked: "1.234,50" is looked up as "1234.50".
    e.amnt = normalisedAmount(amount);
    return lines(9, "Boekingen met bedrag: " + amount);
}

ViewPlan planRelationLines(ADFanalyse& e, const std::string& custSupID)
{
    e.custSupID = custSupID;
    return lines(9, "Boekingen met relatienummer: " + custSupID);
}

std::optional<ViewPlan> planWeekday(ADFanalyse& e, const std::string& weekday, const std::string& dateColumn)
{
    const auto column = dateColumnOf(dateColumn);
    if (!column)
        return std::nullopt;
    // The engine receives the weekday as it was passed in; its name is used in the title alone.
    e.dayofweek = { *column, DayCondition::Match::Weekday, weekday };
    return lines(9, "Boekingen op " + weekdayName(weekday) + " van " + dateColumn);
}

ViewPlan planJournal(ADFanalyse& e, const std::string& jrnID)
{
    e.jrnID = jrnID;
    return lines(13, "Mutaties dagboek nr. " + jrnID);
}

ViewPlan planBankAccount(ADFanalyse& e, const std::string& number)
{
    e.bankAccNr = number;
    return lines(16, "Relaties gekoppeld aan bankrekeningnummer :" + number);
}

ViewPlan planSubledger(ADFanalyse& e, const std::string& custSupID, const std::string& subledgerChoice)
{
    e.custSupID = custSupID;
    e.sSHARE = subledgerChoice;
    return lines(51, "Subadministratie regels met relatienummer: " + custSupID);
}

ViewPlan planRgsCode(ADFanalyse& e, const std::string& code)
{
    // The label "[Leeg]" is swapped for the code "E" in the condition, while the title goes on
    // showing the label.
    e.rgsCode = equalsNoCase(code, "[Leeg]") ? std::string("E") : code;
    return lines(9, "Boekingen met RGScode: " + code);
}

ViewPlan planSearchTerm(ADFanalyse& e, const std::string& term)
{
    e.Zoekterm = term;
    return lines(20, "Boeking met zoekterm #" + term);
}

std::optional<ViewPlan> planHoliday(
    ADFanalyse& e, const std::string& date, const std::string& dateColumn, const std::string& holiday)
{
    const auto column = dateColumnOf(dateColumn);
    if (!column)
        return std::nullopt;
    // Shares the member with planWeekday but matches one date. The holiday's name appears only in
    // the title.
    e.dayofweek = { *column, DayCondition::Match::Date, date };
    return lines(9, "Boekingen op " + holiday + " (" + date + ")  van " + dateColumn);
}

ViewPlan planMapping(ADFanalyse& e, const std::string& code)
{
    e.sMappingnr = code;
    return lines(9, "Boekingen met MAPPING: " + code);
}

std::optional<ViewPlan> planRisk(ADFanalyse& e, const std::string& kind, const std::string& value)
{
    if (equalsNoCase(kind, "RISKSC")) {
        // The condition is a whole number, so text without one asks for score 0 while the title
        // still shows the original text.
        e.iRiskScore = wholeValue(value);
        return lines(72, "Transacties met Riskscore: " + value);
    }
    if (equalsNoCase(kind, "RISKFL")) {
        e.sFlag = value;
        return lines(73, "Transacties met Risicoflag: " + value);
    }
    return std::nullopt;
}

// The kind decides what key means: a wage component for W and LC, a period for NP, an employee for
// NW and WKNRD. The separate employee argument is used for W alone.
std::optional<ViewPlan> planPayroll(
    ADFanalyse& e, const std::string& key, const std::string& kind, const std::string& employee)
{
    const auto payroll = [](std::int64_t code, std::string title) {
        return ViewPlan { { ViewMethod::DSanalyseXAS, code, {} }, std::move(title) };
    };
    if (equalsNoCase(kind, "W")) {
        e.XASlooncomp = key;
        e.XASwknrNR = employee;
        return payroll(3, "Loonstaatkolomnr #" + key + " - werknemerNR " + employee);
    }
    if (equalsNoCase(kind, "LC")) {
        e.XASlooncomp = key;
        return payroll(5, "Looncomponentnr: " + key);
    }
    if (equalsNoCase(kind, "NP")) {
        e.period = key;
        return payroll(29, "Nettoloon details in periode: " + key);
    }
    if (equalsNoCase(kind, "NW")) {
        // Same code as NP; the two views differ only in whether the period or the employee is set.
        e.XASwknrNR = key;
        return payroll(29, "Nettoloon details - werknemer: " + key);
    }
    if (equalsNoCase(kind, "WKNRD")) {
        // The title first: built after the argument, GCC 12 takes the argument
        // for uninitialised when the plan is destroyed.
        std::string title = "Werknemerkaart #" + key;
        return ViewPlan { { ViewMethod::DSxasWerknemer, 0, key }, std::move(title) };
    }
    return std::nullopt;
}

// Each known column sets its own condition for one and the same call, so supporting another column
// takes a new branch with a member and a title.
std::optional<ViewPlan> planCashRegister(ADFanalyse& e, const std::string& key, const std::string& column)
{
    std::string title;
    if (equalsNoCase(column, "empID")) {
        e.empID = key;
        title = "Kassaregels met werknemer #" + key;
    } else if (equalsNoCase(column, "uur")) {
        e.uur = key;
        title = "Kassaregels binnen het uur " + key;
    } else if (equalsNoCase(column, "registerID")) {
        e.registerID = key;
        title = "Kassaregels van kassaregister #" + key;
    } else if (equalsNoCase(column, "artGroupID")) {
        e.artGroupID = key;
        title = "Kassaregels met artGroup #" + key;
    } else if (equalsNoCase(column, "artID")) {
        e.artID = key;
        title = "Kassaregels met artID #" + key;
    } else {
        return std::nullopt;
    }
    return ViewPlan { { ViewMethod::DSanalyseXAA, 10, {} }, std::move(title) };
}

ViewPlan planDigitFrequency(ADFanalyse& e, std::int64_t digit)
{
    e.getal = digit;
    return lines(8, digitFrequencyTitle(digit));
}

// A comma marks the text as Dutch notation: points are then group marks and are dropped, and the
// comma becomes the decimal point, so "-1.234,50" gives "-1234.50". Text without a comma is
// returned unchanged, so "12.50" keeps its point, and so does "1.234".
std::string normalisedAmount(std::string_view shown)
{
    if (shown.find(',') == std::string_view::npos)
        return std::string(shown);
    std::string amount;
    amount.reserve(shown.size());
    for (const char c : shown) {
        if (c == '.')
            continue;
        amount += c == ',' ? '.' : c;
    }
    return amount;
}

// Counts from 0 for Sunday to 6 for Saturday. A fraction, a number outside that range or text
// without a number gives an empty name.
std::string weekdayName(std::string_view weekday)
{
    static constexpr const char* kNames[]
        = { "Zondag", "Maandag", "Dinsdag", "Woensdag", "Donderdag", "Vrijdag", "Zaterdag" };
    const std::optional<double> number = analysis::leadingNumber(weekday);
    if (!number || *number != std::trunc(*number) || *number < 0 || *number > 6)
        return {};
    // The checks above have left a whole number from 0 to 6, so the index stays within the table.
    const auto day = static_cast<std::size_t>(*number);
    return kNames[day];
}

std::string digitFrequencyTitle(std::int64_t digit)
{
    return "Getalfrequentie begingetal " + std::to_string(digit);
}

} // namespace tallyrin::views
