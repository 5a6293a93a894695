#pragma once

// The writer of the sections XAF 3.1, 3.2 and 4.0 share (xaf_sections.h), in
// one file per section family: the run and what the families share
// (xaf_sections.cpp), header and company (xaf_header_company.cpp), addresses,
// customers and suppliers and their change log (xaf_relations.cpp), ledger,
// basics, VAT codes and periods (xaf_ledger.cpp), journals, transactions and
// their lines (xaf_transactions.cpp), and subledgers (xaf_subledgers.cpp).

#include "export/export_values.h"
#include "export/line_pass_notes.h"
#include "export/xaf_sections.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tallyrin::exports::xaf {

// The header's columns of Algemeen, then the company's.
constexpr std::string_view kHeaderColumns[]
    = { "fiscalYear", "startDate", "endDate", "curCode", "dateCreated", "softwareDesc", "softwareVersion", "ADFtype" };
enum {
    gFiscalYear,
    gStartDate,
    gEndDate,
    gCurCode,
    gDateCreated,
    gSoftwareDesc,
    gSoftwareVersion,
    gSourceType,
    gOwnColumns
};

// The names, comma-separated.
std::string joined(std::span<const std::string_view> names);

// The ISO 3166 code the schemas want for a stored country: a known code in
// any letter case, or the code of a country name the lookups hold; nothing
// for any other text.
std::string countryCode(std::string_view stored);

// Whether `text` holds `count` digits from `at`.
bool digitsAt(std::string_view text, std::size_t at, std::size_t count);

// The columns the pass over the lines reads after the layout's: the amounts
// whose texts the run names that the layout does not read, then the lines'
// not-carried columns; a column the table lacks (`present` false) as NULL.
std::string extraLineColumns(const XafLayout& layout, const std::function<bool(std::string_view)>& present);

class XafSectionWriter final : public JournalVisitor {
public:
    XafSectionWriter(ExportRun& run, const XafLayout& layout);

    Status write();

private:
    // ---- Header and company (xaf_header_company.cpp) ----
    void writeHeader(const sqlite::Statement& row, const ColumnIndex& c);
    void writeCompany(const sqlite::Statement& row, const ColumnIndex& c);
    void writeCompanyCountry(std::string_view key, std::string_view stored);
    Status writeCompanyAddresses();

    // ---- Addresses, customers and suppliers, change log (xaf_relations.cpp) ----
    std::string addressSelect() const;
    void writeAddress(const sqlite::Statement& row, int depth, std::string_view custSupID);
    void writeCountry(int depth, std::string_view stored);
    void warnCountries();
    Status writeRelations();
    std::string_view relationKind(std::string_view stored);
    void warnRelationKinds();
    void writeRelationAmount(const sqlite::Statement& row, int column, std::string_view element, std::string_view id);
    std::string madeRelationName(std::string_view id, std::string_view made);
    Status writeBankAccounts(sqlite::Statement& banks, std::string_view id);
    Result<sqlite::Statement> prepareChanges(std::string_view kind);
    Status writeChangeInfo(sqlite::Statement& changes, std::string_view owner, std::string_view id, int depth);

    // ---- General ledger, basics, VAT codes, periods (xaf_ledger.cpp) ----
    bool isAccountKind(std::string_view kind) const;
    Status readOpeningBalanceAccounts();
    std::string_view accountKind(std::string_view stored, const sqlite::Statement& row, const ColumnIndex& c);
    void warnAccountKinds();
    Status writeGeneralLedger();
    Status writeVatCodes();
    Status writePeriods();

    // ---- Journals, transactions and their lines (xaf_transactions.cpp) ----
    Status writeTransactions();
    Status journalStart(const sqlite::Statement& journal) override;
    std::string_view reportedTransaction(const sqlite::Statement& line, std::string_view key) const;
    Status transactionStart(const sqlite::Statement& line, std::string_view key, bool) override;
    Status openTransactionAmounts();
    Status writeTransactionAmount(const sqlite::Statement& line, std::string_view key);
    void lineDate(const sqlite::Statement& line, std::string_view key, int column, std::string_view name);
    Status line(const sqlite::Statement& line, std::string_view key, std::int64_t& lineCounter) override;
    Status journalEnd(const sqlite::Statement&, bool) override;
    void writePeriodNumber(std::string_view stored);
    void noteNumber(std::string_view nr);
    void warnLinesMade();
    Status prepareLinePass(std::string& columns);

    // ---- Subledgers (xaf_subledgers.cpp) ----
    Status writeSubledgers();
    void writeSubledgerType(std::string_view stored);
    void writeSubledgerLine(const sqlite::Statement& line, std::string_view type);
    struct SubledgerSums {
        std::int64_t lines = 0;
        double debit = 0;
        double credit = 0;
    };
    void writeSubledgerSums(const sqlite::Statement& ledger, std::string_view type, const SubledgerSums& sums,
        std::int64_t& countsOfLines, std::int64_t& totalsOfLines);

    // ---- Shared (xaf_sections.cpp) ----
    // Rows the format has no place for, reported once with their count.
    Status warnRowsNotWritten(std::string_view table, std::string_view column, std::string_view what);
    // A count past the highest the schema's type takes is written all the
    // same, and reported once per table: `value` names the count.
    bool pastCountMax(std::int64_t count) const { return m_layout.countMax > 0 && count > m_layout.countMax; }
    void warnCount(std::string_view table, const std::string& value);
    // What the vat blocks lacked: one warning per VAT code and kind, with the
    // number of blocks.
    void warnVatBlocks(std::string_view table, const VatBlocksLacking& lacking);

    // Written for every transaction and subledger line, so defined here where
    // both families' loops see them.
    // A side as "D" or "C"; any other as "C", the side the amount rule reads
    // it as, reported.
    void writeSide(XmlDocument& doc, int depth, std::string_view name, std::string_view stored, std::string_view table,
        std::string_view key)
    {
        std::string_view side = sideLetter(stored);
        if (side.empty()) {
            m_run.warnValue(table, key, name, stored, "geen D of C; als C (credit) geschreven");
            side = "C";
        }
        doc.plainValue(depth, name, side);
    }

    // A quantity the schema allows (a whole number in its range) in plain
    // digits; any other is left out and reported.
    void writeQuantity(
        XmlDocument& doc, const sqlite::Statement& row, int column, std::string_view table, std::string_view key)
    {
        if (row.isEmpty(column))
            return;
        // A text the import found no number in as stored (the run's report names it).
        if (isStoredText(row, column)) {
            doc.value(6, "qntity", row.textView(column));
            return;
        }
        const double value = row.real(column);
        const bool whole = std::isfinite(value) && std::floor(value) == value;
        if (!whole || value < static_cast<double>(m_layout.quantityMin)
            || value > static_cast<double>(m_layout.quantityMax)) {
            m_run.warnValue(table, key, "qntity", row.textView(column),
                "geen geheel getal van " + std::to_string(m_layout.quantityMin) + " tot "
                    + std::to_string(m_layout.quantityMax) + "; niet geschreven");
            return;
        }
        m_scratch.assign(std::to_string(static_cast<std::int64_t>(value)));
        doc.plainValue(6, "qntity", m_scratch);
    }

    struct CountryWritten {
        std::string code;
        std::int64_t addresses = 0;
    };

    ExportRun& m_run;
    const XafLayout& m_layout;
    std::vector<std::string_view> m_generalColumns;
    std::map<std::string, CountryWritten, std::less<>> m_countries;
    std::set<std::string> m_openingAccounts;
    std::map<std::pair<std::string, std::string>, std::int64_t> m_kindsWritten;
    std::map<std::pair<std::string, std::string>, std::int64_t> m_relationKindsWritten;
    std::int64_t m_madeNamesShortened = 0;
    std::size_t m_madeNameLimit = 0;
    std::string m_kind;
    // Transactions: the date of the one being written, and whether one is open.
    std::optional<CalendarDate> m_transactionDate;
    bool m_transactionOpen = false;
    // Subledger types written as another (stored, written), with their subledgers.
    std::map<std::pair<std::string, std::string>, std::int64_t> m_subledgerTypesWritten;
    // The header's first day of the fiscal year, and the opening balances dated with it.
    std::optional<CalendarDate> m_startDate;
    std::int64_t m_openingBalancesDated = 0;
    std::int64_t m_highestNumber = 0;
    std::map<std::string, std::int64_t> m_periodsAsZero;
    std::int64_t m_linesNumbered = 0;
    std::int64_t m_effDatesOfTransaction = 0;
    std::int64_t m_effDatesLeftOut = 0;
    const int m_lDesc;
    const int m_lFirstReference;
    const int m_lVatID;
    int m_quantityAt = -1;
    XmlDocument* m_doc = nullptr;
    LineVatDetails m_vatDetails;
    std::int64_t m_amountsMade = 0;
    VatBlocksLacking m_lineVatLacking;
    VatBlocksLacking m_subledgerVatLacking;
    // The transactions' own amounts, and whether the statement is on a row.
    sqlite::Statement m_amounts;
    bool m_haveAmount = false;
    std::int64_t m_amountsLeftOut = 0;
    std::string m_scratch;
    // What the pass over the lines finds for the reports.
    LinePassNotes m_lineNotes;
};

} // namespace tallyrin::exports::xaf
