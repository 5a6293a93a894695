#pragma once

// The sections XAF 3.1, 3.2 and 4.0 auditfiles share: header, company,
// addresses, customers and suppliers, ledger, VAT codes, periods and
// transactions. One writer writes them all; what a version does differently
// is its layout.

#include "export/export_run.h"
#include "export/journal_loop.h"
#include "export/xml_document.h"
#include "platform/result.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin::exports {

namespace xaf {

// The line columns every version reads first, after the loop's key columns
// (jrnID 0, Trnr 3); a version's own columns follow from kFirstLineColumn on.
enum LineColumn : int {
    lJrnID = 0,
    lTrnr = 3,
    lPeriodNumber = JournalLoop::kLineKeyColumns,
    lTrDt,
    lTrdesc,
    lSourceID,
    lUserID,
    lNr,
    lAccID,
    lDocRef,
    lEffDate,
    kFirstLineColumn
};
} // namespace xaf

// An ElementLimit's mark of a text (a name, description or address part):
// cut to its length.
inline constexpr bool kText = true;

struct XafLayout {
    XmlEncoding encoding = XmlEncoding::Utf8;
    // The declaration and the root element's opening lines.
    std::vector<std::string> prologue;
    std::span<const ExportRun::ElementLimit> lengthLimits;

    // Header: an optional element after softwareVersion (empty: none).
    std::string_view headerExtra;
    // The format's name in the report ("XAF 3.2").
    std::string_view name;
    // Company: identified by companyIdent (its reports keyed by it), or else by
    // the fiscal year with an optional Commercenr (companyIdent when it is empty).
    bool companyIdent = true;

    // Addresses: the fields written, after ADRESsoort. Without postal
    // addresses, one is left out and reported.
    std::span<const std::string_view> addressFields;
    bool postalAddresses = true;

    // Customers and suppliers: custSupID, then the optional elements, then
    // companyIdent and fiscalYear. The tax country is written only as a
    // two-letter code.
    std::span<const std::string_view> relationColumns;
    int relationTaxCountry = 0;
    // The relation kinds (custSupTp) the format knows, one letter each.
    std::string_view relationKinds = "BCS";
    bool bankAccounts = false;
    // The change log (Logboek): a relation's and a ledger account's first
    // entry as its changeInfo; without it, the entries are reported.
    bool changeLog = false;

    // Ledger: the account kinds the format knows (an SQL list), the columns
    // and the element names (empty: the column names), basics or none.
    std::string_view accountKinds;
    std::span<const std::string_view> ledgerColumns;
    std::span<const std::string_view> ledgerElements;
    bool basics = false;
    std::span<const std::string_view> periodColumns;

    // Transactions: left out when there are no lines (the schema's linesCount
    // starts at 1).
    bool transactionsNeedLines = false;
    // The highest count (linesCount) the schema's type takes (0: no limit),
    // and the schema's name; a higher count is written all the same and
    // reported once per count.
    std::int64_t countMax = 0;
    std::string_view countSchema;
    // The highest period number the schema allows.
    std::int64_t periodMax = 999;
    // Subledgers and their lines after the journals; without them, reported.
    bool subledgers = false;
    // Journals: bankAccNr written or not.
    bool journalBankAccount = false;
    // Transactions: their stored amount and side (Transacties) after trDt.
    bool transactionAmount = false;
    // Transactions: the element names of sourceID and userID.
    std::string_view sourceElement;
    std::string_view userElement;
    // Date reports of a line name the transaction by its loop key, or by its
    // stored number (empty for a generated key).
    bool reportStoredNumber = false;
    // The journal's last transaction is closed at this depth.
    int lastTransactionDepth = 4;

    // The header's curCode is a code the schema requires.
    bool currencyRequired = false;

    // Stored columns the format has no element for, reported when they hold values.
    std::span<const NotCarried> notCarried;

    // Lines: after effDate an optional settDate, then desc, amnt, amntTp,
    // the optional references (element names and their columns; "qntity" a
    // whole number), the VAT and currency columns. A line's side is written
    // "D" or "C"; any other side as "C", reported.
    bool settlementDate = false;
    // The quantities the schema allows.
    std::int64_t quantityMin = 0;
    std::int64_t quantityMax = 9999999999;
    std::span<const std::string_view> referenceElements;
    std::span<const std::string_view> referenceColumns;

    std::string journalColumns() const;
    std::string lineColumns() const;
};

// Writes the working database of `run` as the auditfile `layout` describes.
Status writeXaf(ExportRun& run, const XafLayout& layout);

// Writes the working database of `engine` as the auditfile of output code
// `code` that `layout` describes, and finishes the run.
Status writeXafFile(ROZazude& engine, std::string_view code, const XafLayout& layout, JobContext& job);

// The statements the writer steps for its transaction lines, for the floor of
// a benchmark.
std::vector<std::string> xafLineStatements(const XafLayout& layout);

} // namespace tallyrin::exports
