#pragma once

// The double-click rules of the result window: by family, view name, the
// headings and the cells of the double-clicked row, which views a double-click
// opens, in rule order. Every rule whose conditions hold acts, one after the
// other.

#include "core/entity_year_filter.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin::views {

// What the rules read of the window and the double-clicked cell.
struct DrillCell {
    std::string family; // "FIN", "SAL", "POS" or "RIT"
    std::string title; // the view's name (sTitle)
    std::vector<std::string> headings; // list column headings from column 0
    std::int64_t row = -1; // list row, -1 when the double-click hit no row
    std::int64_t column = -1; // list column, -1 for none
    std::function<std::string(std::int64_t column)> cell; // text of a cell of the row, as shown
    bool hasSource = false; // bDSbron: opened with instruction "2"
    std::string shareStore; // sShareStore: the value the window was opened with
};

enum class CompanyRegister { Dutch, Belgian };

// The views a double-click opens (the launchers), the VAT-number check and
// the company-register pages.
class DrillTargets {
public:
    virtual ~DrillTargets() = default;
    virtual void ShowLedger(const std::string& account, const std::string& kind, const std::string& value) = 0;
    virtual void ShowJournal(const std::string& jrnID) = 0;
    virtual void ShowURLnow(const std::string& address) = 0;
    virtual void checkVat(const std::string& number) = 0;
    virtual void openCompanyRegister(CompanyRegister which, const std::string& number) = 0;
    virtual void ShowBankAccNr(const std::string& number) = 0;
    virtual void ShowRelation(const std::string& custSupID) = 0;
    virtual void ShowZoekterm(const std::string& term) = 0;
    // administration (here and for a document reference): the double-clicked
    // row's, whose lines alone are listed.
    virtual void ShowTransaction(const std::string& trnr, const std::optional<Administration>& administration) = 0;
    virtual void ShowDocRef(const std::string& docRef, const std::optional<Administration>& administration) = 0;
    // fromSource: count the amounts of the window's source table (DSbron).
    virtual void ShowGetalfreqentie(std::int64_t digit, bool fromSource) = 0;
    virtual void ShowAMNT(const std::string& amount) = 0;
    virtual void ShowMAPPING(const std::string& code) = 0;
    virtual void ShowRGStransactions(const std::string& code) = 0;
    // subledgerChoice: the window's kept value.
    virtual void ShowRELATIONsubadmin(const std::string& custSupID, const std::string& subledgerChoice) = 0;
    virtual void ShowRELATIONmutation(const std::string& custSupID) = 0;
    virtual void Showweekdaytransactions(const std::string& weekday, const std::string& dateColumn) = 0;
    virtual void ShowFeestdagTransactions(
        const std::string& date, const std::string& dateColumn, const std::string& holiday)
        = 0;
    virtual void ShowGENTransactionDTL(const std::string& code, const std::string& value) = 0;
    virtual void ShowXASdetails(const std::string& value, const std::string& code, const std::string& employee) = 0;
    virtual void ShowXAAdetails(
        const std::string& value, const std::string& column, const std::optional<Administration>& administration)
        = 0;
    virtual void ShowKentekenDetails(const std::string& plate) = 0;
};

// The administration of the double-clicked row: its cells under
// "companyIdent" and "fiscalYear"; nothing when the table lacks either column.
std::optional<Administration> rowAdministration(const DrillCell& cell);

// Runs every rule of the cell's family that holds, in order. A double-click
// on no row or no column, or in another family, does nothing.
void doubleClick(const DrillCell& cell, DrillTargets& targets);

// Number of characters (not bytes) of a UTF-8 text, and a part of it by
// characters.
std::size_t characterCount(std::string_view text);
std::string characters(std::string_view text, std::size_t first, std::size_t count);

} // namespace tallyrin::views
