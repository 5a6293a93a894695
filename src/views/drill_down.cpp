/*
 * Turns a double-click in a result table into calls that open other views. doubleClick checks the
 * position, picks the rules by family and hands over to financial or payroll, or applies the POS
 * and RIT rules itself. The rules are separate if statements, so one click can open several views,
 * in the order written. Headings and titles are compared ignoring case, and cells are read as
 * shown text. rowAdministration limits some views to the entity and year of the row, while
 * characterCount and characters measure and cut UTF-8 text.
 */
#include "views/drill_down.h"

#include "core/string_helpers.h"
#include "views/result_rules.h"
#include "views/result_titles.h"

#include <cmath>
#include <initializer_list>

namespace tallyrin::views {

namespace {

bool isContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

bool is(std::string_view text, std::string_view name)
{
    return equalsNoCase(text, name);
}

bool isAny(std::string_view text, std::initializer_list<std::string_view> names)
{
    for (std::string_view name : names)
        if (equalsNoCase(text, name))
            return true;
    return false;
}

// c is the text of the clicked cell and c0 that of the first cell in its row; where c0 is passed
// on, it identifies the row to the opened view.
void financial(const DrillCell& d, DrillTargets& t, std::int64_t k, std::int64_t n)
{
    const std::string& h = d.headings[static_cast<std::size_t>(k)];
    const std::string& h0 = d.headings.front();
    const std::string c = d.cell(k);
    const std::string c0 = d.cell(0);
    const std::string& title = d.title;

    if (is(h, "accID") && !c.empty())
        t.ShowLedger(c, {}, {});
    if (is(h, "jrnID") && !c.empty())
        t.ShowJournal(c);
    if (is(h, "website") && !c.empty())
        t.ShowURLnow(c);
    if (is(h, "taxRegIdent") && !c.empty())
        t.checkVat(c);
    // Four zeros are appended to an eight-character number, so 12345678 becomes 123456780000.
    if (is(h, "commerceNr") && characterCount(c) == 8)
        t.openCompanyRegister(CompanyRegister::Dutch, c + "0000");
    // For BE0123456789 the prefix selects this register and the ten characters after it,
    // 0123456789, are passed on.
    if (is(h, "commerceNr") && equalsNoCase(characters(c, 0, 2), "BE"))
        t.openCompanyRegister(CompanyRegister::Belgian, characters(c, 2, 10));
    if (is(h, "bankAccNr") && !c.empty())
        t.ShowBankAccNr(c);
    if (is(h, "custSupID") && !c.empty())
        t.ShowRelation(c);
    if (is(h, "Zoekterm") && !c.empty())
        t.ShowZoekterm(c);
    if (is(h, "Trnr") && !c.empty())
        t.ShowTransaction(c, rowAdministration(d));
    if (is(h, "docRef") && !c.empty())
        t.ShowDocRef(c, rowAdministration(d));
    if (is(h, "Getal") && !c.empty())
        t.ShowGetalfreqentie(static_cast<std::int64_t>(std::trunc(readStoredNumber(c))), d.hasSource);
    if (is(h, "amnt") && !c.empty())
        t.ShowAMNT(c);
    if (is(h, "Mapping") && !c.empty())
        t.ShowMAPPING(c);
    if (is(h, "RGScode") && !c.empty())
        t.ShowRGStransactions(c);
    // Only the first 16 characters of the title are compared, so a title with more text after that
    // prefix still matches.
    if (is(h, "Saldo") && !c.empty() && is(h0, "custSupID") && !c0.empty()) {
        if (equalsNoCase(characters(title, 0, 16), titles::kSubadministratie))
            t.ShowRELATIONsubadmin(c0, d.shareStore);
        else
            t.ShowRELATIONmutation(c0);
    }
    if (isAny(h, { "trDt", "effDate" }) && is(h0, "Weekdag"))
        t.Showweekdaytransactions(characters(c0, 0, 1), h);
    if (isAny(h, { "trDt", "effDate" }) && is(h0, "Feestdag"))
        t.ShowFeestdagTransactions(n > 1 ? d.cell(1) : std::string(), h, c0);
    // A heading such as P03 gives the value 03; npos takes everything after the first character.
    if (containsNoCase(title, titles::kPeriodebalans) && equalsNoCase(characters(h, 0, 1), "P") && !c0.empty())
        t.ShowLedger(c0, "P", characters(h, 1, std::string::npos));
    // The bounds on k leave out the first three columns and the last: with 8 columns, positions 3
    // to 6 react. The next rule uses the same bounds.
    if (containsNoCase(title, titles::kGrootboekVersusDagboek) && k > 2 && k < n - 1 && !c0.empty())
        t.ShowLedger(c0, "D", h);
    if (containsNoCase(title, titles::kMeerjarenbalans) && k > 2 && k < n - 1 && !c0.empty())
        t.ShowLedger(c0, "M", h);
    if (is(title, titles::kRiskSummary) && is(h, "RiskScore") && !c.empty())
        t.ShowGENTransactionDTL("RISKSC", c);
    if (is(title, titles::kRiskFlags) && is(h, "flag") && !c.empty())
        t.ShowGENTransactionDTL("RISKFL", c);
}

void payroll(const DrillCell& d, DrillTargets& t, std::int64_t k, std::int64_t n)
{
    const std::string& h = d.headings[static_cast<std::size_t>(k)];
    const std::string& h0 = d.headings.front();
    const std::string c = d.cell(k);
    const std::string c0 = d.cell(0);
    if (is(h, "Persnr") && !c0.empty())
        t.ShowXASdetails(c, "WKNRD", {});
    if (is(h, "Saldo") && !c.empty() && is(h0, "IdLncmp") && !c0.empty())
        t.ShowXASdetails(c0, "LC", {});
    if (is(h, "Nettoloon") && !c.empty() && is(d.title, titles::kNettoloonPerWerknemer) && !c0.empty())
        t.ShowXASdetails(c0, "NW", {});
    if (is(h, "Nettoloon") && !c.empty() && is(d.title, titles::kNettoloonPerPeriode) && !c0.empty())
        t.ShowXASdetails(c0, "NP", {});
    // Here the last column reacts too, as k < n holds for any column that doubleClick lets
    // through. The heading's first two characters become the value and the row's first cell the
    // employee.
    if (is(d.title, titles::kLoonstaat) && k > 2 && k < n && !c0.empty())
        t.ShowXASdetails(characters(h, 0, 2), "W", c0);
}

} // namespace

std::size_t characterCount(std::string_view text)
{
    std::size_t count = 0;
    for (char c : text)
        if (!isContinuation(static_cast<unsigned char>(c)))
            ++count;
    return count;
}

// index counts characters while i counts bytes, so a cut falls only on the first byte of a
// character. For "é1" with first 0 and count 1, begin is 0 and end becomes 2, which keeps both
// bytes of é. A start past the text leaves begin at text.size() and gives an empty result.
std::string characters(std::string_view text, std::size_t first, std::size_t count)
{
    std::size_t index = 0;
    std::size_t begin = text.size();
    std::size_t end = text.size();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isContinuation(static_cast<unsigned char>(text[i])))
            continue;
        if (index == first)
            begin = i;
        // npos is ruled out first because adding it to first could wrap round; end then stays at
        // the end of the text.
        if (count != std::string::npos && index == first + count) {
            end = i;
            break;
        }
        ++index;
    }
    if (begin >= end)
        return {};
    return std::string(text.substr(begin, end - begin));
}

std::optional<Administration> rowAdministration(const DrillCell& d)
{
    std::int64_t company = -1;
    std::int64_t year = -1;
    for (std::size_t k = 0; k < d.headings.size(); ++k) {
        if (company < 0 && is(d.headings[k], "companyIdent"))
            company = static_cast<std::int64_t>(k);
        if (year < 0 && is(d.headings[k], "fiscalYear"))
            year = static_cast<std::int64_t>(k);
    }
    if (company < 0 || year < 0 || !d.cell)
        return std::nullopt;
    return Administration { d.cell(company), d.cell(year) };
}

void doubleClick(const DrillCell& d, DrillTargets& targets)
{
    const auto n = static_cast<std::int64_t>(d.headings.size());
    // Passing this test also means that headings is not empty and that the callback can be called,
    // which the rules below rely on.
    if (d.row < 0 || d.column < 0 || d.column >= n || !d.cell)
        return;
    if (equalsNoCase(d.family, "FIN")) {
        financial(d, targets, d.column, n);
    } else if (equalsNoCase(d.family, "SAL")) {
        payroll(d, targets, d.column, n);
    } else if (equalsNoCase(d.family, "POS")) {
        const std::string& h = d.headings[static_cast<std::size_t>(d.column)];
        const std::string c = d.cell(d.column);
        // A row of one administration lists the lines of that administration.
        const std::optional<Administration> administration = rowAdministration(d);
        if (is(h, "Trnr") && !c.empty())
            targets.ShowTransaction(c, administration);
        if (isAny(h, { "uur", "empID", "registerID", "artID", "artGroupID" }) && !c.empty())
            targets.ShowXAAdetails(c, h, administration);
    } else if (equalsNoCase(d.family, "RIT")) {
        const std::string c = d.cell(d.column);
        if (is(d.headings[static_cast<std::size_t>(d.column)], "vehicleRegistrationNr") && !c.empty())
            targets.ShowKentekenDetails(c);
    }
}

} // namespace tallyrin::views
