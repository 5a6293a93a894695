/*
 * Writes the working SQLite database as an XAF 2.0 audit file in Latin-1. Xaf2Writer::write()
 * produces header, ledger, relations and transactions in that order, and later parts lean on
 * earlier ones: the header keeps the start date that dates opening balances, the ledger notes
 * whether it added an account without an id. For the transactions the writer hands itself to
 * JournalLoop as a visitor and is called back per journal, transaction and line. What the format
 * cannot hold is counted or collected on the way and reported once the data is written. Errors
 * travel up as Status or Result and end the export.
 */
#include "export/xaf2_writer.h"

#include "core/amount_rule.h"
#include "core/error_report.h"
#include "core/job_context.h"
#include "core/string_helpers.h"
#include "database/conversion_engine.h"
#include "database/integrity_checks.h"
#include "export/export_run.h"
#include "export/export_values.h"
#include "export/journal_loop.h"
#include "export/line_pass_notes.h"
#include "export/made_keys.h"
#include "export/xml_document.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <sqlite3.h>
#include <string>
#include <unordered_set>
#include <vector>

namespace tallyrin::exports {

namespace {

// The opening balance's journal.
constexpr std::string_view kOpeningJournal = "*BB*";

// ColumnIndex looks these names up in the result of SELECT *, and the enum below indexes the
// outcome, so both lists must keep the same order. A name added in one place alone shifts the
// columns after it.
constexpr std::string_view kGeneralColumns[] = { "ADFtype", "companyIdent", "taxRegIdent", "companyName", "fiscalYear",
    "startDate", "endDate", "curCode", "dateCreated", "softwareDesc", "softwareVersion" };
enum {
    gADFtype,
    gCompanyIdent,
    gTaxRegIdent,
    gCompanyName,
    gFiscalYear,
    gStartDate,
    gEndDate,
    gCurCode,
    gDateCreated,
    gSoftwareDesc,
    gSoftwareVersion
};

// Column and element at the same position belong together: writeGeneralLedger() walks both arrays
// with one index from 0 to 4.
constexpr std::string_view kLedgerColumns[] = { "accID", "accDesc", "accTp", "leadCode", "leadDescription" };
constexpr std::string_view kLedgerElements[]
    = { "accountID", "accountDesc", "accountType", "leadCode", "leadDescription" };

// Same order as the enum below, which writeRelations() uses to find a column.
constexpr std::string_view kRelationColumns[]
    = { "custSupID", "custSupTp", "taxRegIdent", "custSupName", "contact", "telephone", "fax", "eMail", "website" };
enum { rCustSupID, rCustSupTp, rTaxRegIdent, rCustSupName, rContact, rTelephone, rFax, rEMail, rWebsite };

// Journal columns after the loop's key columns.
enum { jJrnID = 0, jDesc = JournalLoop::kJournalKeyColumns, jJrnTp };
// Read from position jDesc on, right after the loop's own key columns. A column added here needs
// its enumerator at the same place. The quotes are needed because desc is an SQL keyword.
constexpr const char* kJournalColumns = "\"desc\", jrnTp";

// Line columns after the loop's key columns (jrnID 0, the transaction key 3).
enum {
    // The loop puts its key columns in front. lPeriodNumber therefore starts at kLineKeyColumns,
    // and the enumerators after it count on in the order of kLineColumns.
    lJrnID = 0,
    lTrnr = 3,
    lPeriodNumber = JournalLoop::kLineKeyColumns,
    lTrDt,
    lTrdesc,
    lSourceID,
    lNr,
    lAccID,
    lCustSupID,
    lDocRef,
    lEffDate,
    lDesc,
    lAmnt,
    lAmntTp,
    lCostID,
    lProdID,
    lProjID,
    lVatID,
    lVatPerc,
    lCurCode,
    lCurAmnt,
    lVatAmnt,
    lVatAmntTp,
    // The columns of the reports' notes (see lineNotesColumns()).
    lFirstNoted,
};
// These 21 columns match lPeriodNumber to lVatAmntTp one for one. lFirstNoted must remain the
// position right after the last of them, since lineNotesColumns() is appended to this text.
constexpr const char* kLineColumns
    = "periodNumber, trDt, Trdesc, sourceID, nr, accID, custSupID, docRef, effDate, "
      "\"desc\", amnt, amntTp, costID, prodID, projID, vatID, vatPerc, curCode, curAmnt, "
      "vatAmnt, vatAmntTp";

// What the working database holds that the format has no element for.
constexpr NotCarried kNotCarried[] = { { "Algemeen", "RGSVersion" }, { "Algemeen", "Commercenr" },
    { "Algemeen", "taxRegistrationCountry" }, { "Adressen", "number", "custSupID = '****'" },
    { "Adressen", "numberExtension", "custSupID = '****'" }, { "Adressen", "property", "custSupID = '****'" },
    { "Adressen", "region", "custSupID = '****'" }, { "Adressen", "country", "custSupID = '****'" },
    { "Relaties", "commerceNr" }, { "Relaties", "taxRegistrationCountry" }, { "Relaties", "relationshipID" },
    { "Relaties", "custSupGrpID" }, { "Relaties", "custCreditLimit" }, { "Relaties", "supplierLimit" },
    { "Relaties", "opBalDesc" }, { "Relaties", "opBalTp" }, { "Relaties", "clBalDesc" }, { "Relaties", "clBalTp" },
    { "Bankrekeningen", "bankAccNr" }, { "Logboek", "ID" }, { "Grootboek", "leadReference" },
    { "Grootboek", "leadCrossRef" }, { "Basics", "basicID" }, { "BTWcodes", "vatDesc" },
    { "BTWcodes", "vatToPayAccID" }, { "BTWcodes", "vatToClaimAccID" }, { "Perioden", "periodDesc" },
    { "Perioden", "startDatePeriod" }, { "Subadmregel", "sbType" }, { "Dagboek", "offsetAccID" },
    { "Dagboek", "bankAccNr" }, { "Transactieregels", "userID" }, { "Transactieregels", "Settdate" },
    { "Transactieregels", "recRef" }, { "Transactieregels", "matchKeyID" }, { "Transactieregels", "invRef" },
    { "Transactieregels", "orderRef" }, { "Transactieregels", "receivingDocRef" }, { "Transactieregels", "shipDocRef" },
    { "Transactieregels", "artGrpID" }, { "Transactieregels", "workCostArrRef" }, { "Transactieregels", "qntityID" },
    { "Transactieregels", "qntity" }, { "Transactieregels", "bankAccNr" }, { "Transactieregels", "bankIdCd" },
    { "Transactieregels", "offsetBankAccNr" } };

// One VAT row of a line: a row of BTWdetails or the line's own columns.
struct VatRow {
    // writeVat() fills the struct by position, so the order of the fields is part of its use. The
    // texts are copies, because the rows are kept while the statement they come from moves on.
    std::string id;
    std::string percentage; // the stored text; empty when none
    std::string amount;
    std::string side;
    // False for NULL and for an empty text, true for a stored 0: an amount of nothing is still an
    // amount and gets its VAT block.
    bool hasAmount = false;
    double amountValue = 0;
    // Both values are 0 when nothing is stored, so hasAmount or the percentage text has to be
    // asked before a value is used.
    double percentageValue = 0;
    // A text the import found no number in, written as stored.
    bool amountIsText = false;
    // Tells writeVat() to write the percentage text itself instead of formatting percentageValue.
    bool percentageIsText = false;
};

// "a b" of the texts that are not empty.
std::string joinedText(std::string_view a, std::string_view b, std::string_view separator = " ")
{
    // With one side empty no separator is left dangling: "Dorpsstraat" and "" give "Dorpsstraat".
    // This also lets callers grow a list from an empty string, as in joinedText(shown, id, ", ").
    std::string out(a);
    if (!out.empty() && !b.empty())
        out += separator;
    out += b;
    return out;
}

// NULL or an empty text; a number is read as it is, not as text.
bool isEmpty(const sqlite::Statement& row, int column)
{
    return row.isEmpty(column);
}

// Whether a line has no number or shares it with another. The numbers of the
// first lines are compared in memory, where a repeat mostly shows at once
// (numbers that count the lines of each transaction); only when those are all
// different texts does SQLite sort the numbers of every line.
Result<bool> numbersLackOrRepeat(ExportRun& run)
{
    // A table with fewer lines than this is decided in memory alone. With 65536 lines or more and
    // no repeat among those read, the query at the end decides.
    constexpr int kFirstLines = 65536;
    auto first = run.prepare("SELECT nr FROM Transactieregels LIMIT " + std::to_string(kFirstLines));
    if (!first)
        return first.error();
    // Holds copies, since a view of a column's text does not survive the next step().
    std::unordered_set<std::string> seen;
    // Turns false at the first number that is not stored as text. The loop then stops, and the
    // whole question goes to SQLite.
    bool allText = true;
    while (allText && first->step()) {
        if (first->isNull(0))
            return true;
        // A number stored as a number is no text that equals it: SQLite compares those.
        allText = sqlite3_column_type(first->handle(), 0) == SQLITE_TEXT;
        const std::string_view nr = first->textView(0);
        // emplace() reports false when the text was there already: of "1", "2", "1" the third line
        // ends the search with true.
        if (allText && (nr.empty() || !seen.emplace(nr).second))
            return true;
    }
    // step() returns false at the end of the rows and on an error alike, so the error has to be
    // ruled out before the set is taken as complete.
    if (!first->ok())
        return first->error();
    // While allText holds, the set has one entry per line read. A smaller size than the limit
    // therefore means the table ran out, not the LIMIT.
    if (allText && seen.size() < static_cast<std::size_t>(kFirstLines))
        return false; // every line looked at
    // coalesce() turns NULL into '', so that missing and empty numbers are found by one test. The
    // second part looks for a number that two or more lines hold.
    auto repeated = run.count("SELECT EXISTS (SELECT 1 FROM Transactieregels WHERE coalesce(nr, '') = '') OR "
                              "EXISTS (SELECT 1 FROM Transactieregels GROUP BY nr HAVING count(*) > 1)");
    if (!repeated)
        return repeated.error();
    return *repeated != 0;
}

// The transaction keys (`column`: Trnr, or docRef in document order) of lines
// of more than one journal.
std::string repeatedKeysSql(std::string_view column)
{
    // The minimum differs from the maximum as soon as a group holds two different values: key 100
    // in journals 10 and 20 gives 10 <> 20 and is listed. min() and max() skip NULL, so company
    // and year pass through coalesce() to make a missing one count as different from a filled one.
    const std::string c(column);
    return "SELECT " + c + " FROM Transactieregels WHERE coalesce(" + c + ", '') <> '' GROUP BY " + c
        + " HAVING min(jrnID) <> max(jrnID) OR min(coalesce(companyIdent, '')) <> max(coalesce(companyIdent, '')) "
          "OR min(coalesce(fiscalYear, '')) <> max(coalesce(fiscalYear, ''))";
}

// The columns after kLineColumns the reports' notes read: the quantity, the
// stored Trnr in document order (where the loop's key column holds docRef),
// then the lines' columns the format leaves out.
std::string lineNotesColumns(bool byDocument, const std::function<bool(std::string_view)>& present)
{
    // Transaction-number order takes "qntity" alone, document order both names.
    // writeTransactions() derives its positions from this: the quantity at lFirstNoted, Trnr one
    // further in document order, the columns not carried after those.
    static constexpr std::string_view kMore[] = { "qntity", "Trnr" };
    return LinePassNotes::extraColumns(std::span(kMore).first(byDocument ? 2 : 1), kNotCarried, present);
}

// One object writes one file: the counters, the sets and the record number start at their initial
// values and are not reset between calls of write(). The JournalVisitor methods are private here,
// since JournalLoop reaches them through the base class.
class Xaf2Writer final : public JournalVisitor {
public:
    explicit Xaf2Writer(ExportRun& run)
        : m_run(run)
        , m_vatDetails(lNr)
    {
    }

    // Returns at the first error, which leaves the document without its closing tag. The warnings
    // come after the sections because they draw on what those gathered.
    Status write()
    {
        // The lines' text amounts and the values of their columns the format
        // leaves out are found in the pass over the lines instead of passes
        // of their own: 500,000 lines CPU 4.08 to 3.80 s, over the floor
        // 1.85 to 1.71 (CPU 2.02 to 1.95; medians of five pairs), the output
        // the same to the byte.
        if (Status s = m_run.openDatabase(true); !s)
            return s;
        // Only the first row by rowid becomes the header. Further rows have no place in the file
        // and show up just as a count in warnRepeatedKeys().
        auto general = m_run.prepare("SELECT * FROM Algemeen ORDER BY rowid");
        if (!general)
            return general.error();
        auto generalColumns = ColumnIndex::of(*general, "Algemeen", kGeneralColumns);
        if (!generalColumns)
            return generalColumns.error();
        // No row means either an empty table or a failed read; ok() tells them apart, so that an
        // SQL error is not reported as an empty table.
        if (!general->step()) {
            if (!general->ok())
                return general->error();
            return Error::make(ErrorKind::Database, "De tabel Algemeen van de werkdatabase is leeg.");
        }
        // Taken while the Algemeen row is still at hand, for documentOrder() to use much later.
        m_flatSource = equalsNoCase(general->textView((*generalColumns)[gADFtype]), "1.0");

        if (Status s = m_run.createDocument(XmlEncoding::Latin1); !s)
            return s;
        // The pointer is null until the document has been created. The section methods all write
        // through it, so none of them may run earlier.
        m_doc = &m_run.document();
        m_run.phase("HEAD");
        m_doc->line(kLatin1Declaration);
        m_doc->line("<auditfile>");
        if (Status s = writeHeader(*general, *generalColumns); !s)
            return s;
        // Lets go of the header's statement. Views of its row must not be used past this point,
        // which is why writeHeader() keeps the start date as a value.
        general = sqlite::Statement();

        // The order of this list is the order of the elements in the file. It also makes sure
        // m_startDate and m_emptyAccountWritten are set before the transactions need them. After
        // each section the job may ask to stop.
        for (Status (Xaf2Writer::*section)() :
            { &Xaf2Writer::writeGeneralLedger, &Xaf2Writer::writeRelations, &Xaf2Writer::writeTransactions }) {
            if (Status s = (this->*section)(); !s)
                return s;
            if (Status s = m_run.stopped(); !s)
                return s;
        }
        // Has to follow writeTransactions(): m_lineNotes is fed line by line in line() and knows
        // nothing before that.
        if (Status s = m_lineNotes.warnNotCarried(m_run, kNotCarried, "XAF 2.0"); !s)
            return s;
        if (Status s = warnRepeatedKeys(); !s)
            return s;
        // Reported last, since header, ledger, relations and transactions all pass texts through
        // cutText().
        m_run.reportCutTexts("XAF 2.0");
        m_doc->line("</auditfile>");
        // The separate writes to the document are not checked one by one, so its status is handed
        // back here as the result of the whole.
        return m_doc->status();
    }

private:
    // ---- Header ----

    void headerDate(std::string_view stored, std::string_view name, std::string_view fiscalYear)
    {
        // There are three outcomes: a readable date is written, an empty one is left to
        // writeMissingHeaderDate(), and a text that is no date gives a warning.
        if (const auto date = readDate(stored)) {
            m_doc->plainValue(2, name, dateText(*date));
        } else if (stored.empty()) {
            writeMissingHeaderDate(m_run, fiscalYear, name, 2);
        } else {
            m_run.warnValue("Algemeen", fiscalYear, name, stored, "geen datum");
            // The element stays in the header without a value. The unreadable text itself appears
            // in the warning alone.
            m_doc->emptyPair(2, name);
        }
    }

    // A value element whose text the schema allows up to `max` characters.
    void limitedValue(int depth, std::string_view name, std::string_view value, std::string_view table,
        std::string_view key, std::size_t max)
    {
        // The length is checked but the value is written whole. This suits codes and numbers: an
        // account or relation id cut short would no longer match the lines that refer to it. For
        // free text there is textValue().
        m_run.checkLength(table, key, name, value, max);
        m_doc->value(depth, name, value);
    }

    // Writes what cutText() returns for the given maximum. `column` is for cases where element and
    // database column differ in name, so that the report speaks of the column: custSupName is
    // written as companyName.
    void textValue(int depth, std::string_view name, std::string_view value, std::string_view table,
        std::string_view key, std::size_t max, std::string_view column = {})
    {
        m_doc->value(depth, name, m_run.cutText(value, table, key, column.empty() ? name : column, max));
    }

    // XAF 2.0 holds one administration: account, relation and journal ids are
    // keys of the whole file. Ids that several rows share are named.
    Status warnRepeatedKeys()
    {
        // Used in the text of the warning only; the ids below are tested whatever this number is.
        auto administrations = m_run.count("SELECT count(*) FROM Algemeen");
        if (!administrations)
            return administrations.error();
        // The condition on Relaties equals the one in writeRelations(), so an id shared with a
        // relation that is not written does not count.
        static constexpr struct {
            std::string_view table;
            std::string_view column;
            std::string_view where;
        } kKeys[] = { { "Grootboek", "accID", "" }, { "Relaties", "custSupID", " WHERE CUSTstatus = 'C'" },
            { "Dagboek", "jrnID", "" } };
        for (const auto& key : kKeys) {
            auto ids = m_run.prepare("SELECT " + std::string(key.column) + " FROM " + std::string(key.table)
                + std::string(key.where) + " GROUP BY " + std::string(key.column) + " HAVING count(*) > 1 ORDER BY "
                + std::string(key.column));
            if (!ids)
                return ids.error();
            std::int64_t count = 0;
            std::string shown;
            while (ids->step()) {
                constexpr int kShownIds = 10;
                // Counting goes on after the tenth id while the list stops growing. Twelve shared
                // ids give "12 sleutels", ten ids and ", ...".
                if (++count <= kShownIds)
                    shown = joinedText(shown, ids->textView(0), ", ");
            }
            if (!ids->ok())
                return ids->error();
            if (count == 0)
                continue;
            if (count > 10)
                shown += ", ...";
            m_run.warnValue(key.table, std::to_string(count) + " sleutels", key.column, shown,
                "in meer dan een rij; XAF 2.0 houdt een administratie met unieke sleutels (de werkdatabase houdt er "
                    + std::to_string(*administrations) + ")");
        }
        return Status::success();
    }

    // Expects `row` to stand on the Algemeen row that write() stepped to, and does not step it
    // itself. The company code serves as the key in the length and cut reports.
    Status writeHeader(const sqlite::Statement& row, const ColumnIndex& c)
    {
        m_doc->open(1, "header");
        m_doc->line("\t\t<auditfileVersion>CLAIR2.00.00</auditfileVersion>");
        const std::string_view company = row.textView(c[gCompanyIdent]);
        limitedValue(2, "companyID", company, "Algemeen", company, 20);
        limitedValue(2, "taxRegistrationNr", row.textView(c[gTaxRegIdent]), "Algemeen", company, 15);
        textValue(2, "companyName", row.textView(c[gCompanyName]), "Algemeen", company, 50);

        // The own street address of the company of the Algemeen row; the readers
        // store it without a year, so one of the row's year only comes first.
        auto address = m_run.prepare("SELECT streetname, city, postalCode FROM Adressen WHERE custSupID = '****' "
                                     "AND ADRESsoort = 'S' AND companyIdent IS ?1 AND (fiscalYear IS ?2 OR "
                                     "coalesce(fiscalYear, '') = '') ORDER BY fiscalYear IS ?2 DESC, rowid");
        if (!address)
            return address.error();
        // The query compares with IS, not =, because in SQL a NULL equals nothing under = while
        // NULL IS NULL holds. A row without a company or year can still be matched that way.
        bindKeyPart(*address, 1, row, c[gCompanyIdent]);
        bindKeyPart(*address, 2, row, c[gFiscalYear]);
        // Only the first row is used, and the ORDER BY makes that the one of the header's year
        // when there is one. Finding none is no error, so ok() is asked separately.
        const bool found = address->step();
        if (!address->ok())
            return address->error();
        // The three elements are written whether or not an address was found, empty in the latter
        // case. The postal code is a code, so its length is checked and the text left whole; the
        // other two are cut at 50.
        for (int i = 0; i < 3; ++i) {
            static constexpr std::string_view kNames[] = { "companyAddress", "companyCity", "companyPostalCode" };
            const std::string_view value = found ? address->textView(i) : std::string_view();
            if (i == 2)
                limitedValue(2, kNames[i], value, "Adressen", "****", 10);
            else
                textValue(2, kNames[i], value, "Adressen", "****", 50);
        }

        const std::string_view year = row.textView(c[gFiscalYear]);
        // Kept for transactionStart(). If the text is no date this stays empty, and an undated
        // opening balance is then reported like any other transaction without a date.
        m_startDate = readDate(row.textView(c[gStartDate]));
        m_doc->value(2, "fiscalYear", year);
        headerDate(row.textView(c[gStartDate]), "startDate", year);
        headerDate(row.textView(c[gEndDate]), "endDate", year);
        m_doc->value(2, "currencyCode", row.textView(c[gCurCode]));
        writeCreationDate(m_run, row.textView(c[gDateCreated]), year);
        m_doc->value(2, "productID", row.textView(c[gSoftwareDesc]));
        m_doc->value(2, "productVersion", row.textView(c[gSoftwareVersion]));
        m_doc->close(1, "header");
        return Status::success();
    }

    // ---- General ledger and relations ----

    Status writeGeneralLedger()
    {
        m_doc->open(1, "generalLedger");
        // Mandatory ahead of the accounts; nothing is stored for it.
        m_doc->emptyPair(2, "taxonomy");
        // Sets the size of the phase, against which advance() counts the accounts below.
        auto accounts = m_run.count("SELECT count(*) FROM Grootboek");
        if (!accounts)
            return accounts.error();
        m_run.phase("GROOT", *accounts);
        auto rows = m_run.prepare("SELECT * FROM Grootboek ORDER BY accID, rowid");
        if (!rows)
            return rows.error();
        auto columns = ColumnIndex::of(*rows, "Grootboek", kLedgerColumns);
        if (!columns)
            return columns.error();
        // Remembers whether the ledger itself has an account without an id. Lines without an
        // account can then refer to that one, and a second empty account would repeat its key.
        bool emptyAccount = false;
        while (rows->step()) {
            m_doc->open(2, "ledgerAccount");
            const std::string_view account = rows->textView((*columns)[0]);
            emptyAccount = emptyAccount || account.empty();
            for (int i = 0; i < 5; ++i) {
                // Covers the first three columns, so the i < 3 test below also keeps the index
                // within the array. Lead code and lead description have no limit here.
                static constexpr std::size_t kMax[] = { 15, 50, 50 };
                const std::string_view value = rows->textView((*columns)[i]);
                // The description is free text and may be cut. The other columns are written as
                // stored.
                if (i == 1) {
                    m_doc->value(
                        3, kLedgerElements[i], m_run.cutText(value, "Grootboek", account, kLedgerColumns[i], 50));
                    continue;
                }
                if (i < 3)
                    m_run.checkLength("Grootboek", account, kLedgerColumns[i], value, kMax[i]);
                m_doc->value(3, kLedgerElements[i], value);
            }
            m_doc->close(2, "ledgerAccount");
            m_run.advance();
            if (Status s = m_run.stopped(); !s)
                return s;
        }
        if (!rows->ok())
            return rows->error();
        if (!emptyAccount) {
            // Every line's accountID refers to an account of the ledger: lines
            // without an account refer to one without an id, written empty.
            auto lacking
                = m_run.count("SELECT EXISTS (SELECT 1 FROM Transactieregels WHERE accID IS NULL OR accID = '')");
            if (!lacking)
                return lacking.error();
            if (*lacking != 0) {
                // Decides which of two explanations writeTransactions() gives for the lines
                // without an account.
                m_emptyAccountWritten = true;
                m_doc->open(2, "ledgerAccount");
                // valueOrSelfClosing() is given no text, so the added account has its elements but
                // no content.
                for (const std::string_view element : { "accountID", "accountDesc", "accountType", "leadCode" })
                    m_doc->valueOrSelfClosing(3, element, {});
                m_doc->close(2, "ledgerAccount");
            }
        }
        m_doc->close(1, "generalLedger");
        return Status::success();
    }

    // Writes the relations with CUSTstatus 'C', with their addresses from a second statement that
    // is prepared once and bound again for each relation.
    Status writeRelations()
    {
        auto count = m_run.count("SELECT count(*) FROM Relaties WHERE CUSTstatus = 'C'");
        if (!count)
            return count.error();
        // Set before the early return, so the phase is announced for a database without relations
        // as well.
        m_run.phase("RELA", *count);
        // The element holds at least one relation.
        if (*count == 0)
            return Status::success();
        m_doc->open(1, "customersSuppliers");
        auto relations = m_run.prepare("SELECT * FROM Relaties WHERE CUSTstatus = 'C' ORDER BY rowid");
        if (!relations)
            return relations.error();
        auto columns = ColumnIndex::of(*relations, "Relaties", kRelationColumns);
        if (!columns)
            return columns.error();
        // Street addresses first, as the format orders them.
        auto addresses = m_run.prepare("SELECT ADRESsoort, streetname, number, numberExtension, property, city, "
                                       "postalCode, region, country FROM Adressen WHERE custSupID = ?1 AND "
                                       "ADRESstatus = 'C' ORDER BY upper(ADRESsoort) IS NOT 'S', rowid");
        if (!addresses)
            return addresses.error();
        const ColumnIndex& c = *columns;
        while (relations->step()) {
            const sqlite::Statement& row = *relations;
            m_doc->open(2, "customerSupplier");
            const std::string_view id = row.textView(c[rCustSupID]);
            limitedValue(3, "custSupID", id, "Relaties", id, 15);
            const std::string_view kind = row.textView(c[rCustSupTp]);
            // The letter C means something else on either side, so it must not be passed through:
            // a stored S is written as C and a stored C as D. Any other text is written as it
            // stands.
            if (equalsNoCase(kind, "S"))
                m_doc->plainValue(3, "type", "C");
            else if (equalsNoCase(kind, "C"))
                m_doc->plainValue(3, "type", "D");
            else
                m_doc->value(3, "type", kind);
            m_run.checkLength("Relaties", id, "taxRegIdent", row.textView(c[rTaxRegIdent]), 15);
            m_doc->optionalValue(3, "taxRegistrationNr", row.textView(c[rTaxRegIdent]));
            // The name may not be empty: the relation's id stands for a missing one.
            std::string_view name = row.textView(c[rCustSupName]);
            // Declared outside the block because `name` becomes a view of it and is used further
            // down.
            std::string madeName;
            // A name counts as made by the import only when it equals the one made for this very
            // id. A real name that happens to begin with "** " is left alone, and the short test
            // in front avoids building the text for ordinary names.
            if (name.starts_with("** ") && name == database::missingRelationName(id)) {
                madeName = madeNameWithin(id, name, 50);
                // Counts just the names that had to change; a made name that already fits in 50
                // characters comes back equal.
                if (madeName != name)
                    ++m_madeNamesShortened;
                name = madeName;
            }
            if (name.empty()) {
                name = id;
                // All nameless relations are counted, but only the first ten ids are kept for the
                // warning.
                if (++m_namelessRelations <= 10)
                    m_namelessIds = joinedText(m_namelessIds, id, ", ");
            }
            textValue(3, "companyName", name, "Relaties", id, 50, "custSupName");
            const std::string_view contact = row.textView(c[rContact]);
            if (!contact.empty())
                textValue(3, "contact", contact, "Relaties", id, 50);
            // SQLite refuses new values on a statement that is still in use, so the reset has to
            // come before the bind.
            addresses->reset();
            addresses->bind(1, id);
            // The query sorts on 0 for 'S' or 's' and 1 for any other kind, NULL included. If the
            // first row is no street address there is none at all, and the empty one must go ahead
            // of it.
            bool first = true;
            while (addresses->step()) {
                const bool street = equalsNoCase(addresses->textView(0), "S");
                if (first && !street)
                    writeEmptyStreetAddress();
                // A further street address is still written; the warning just points it out.
                if (!first && street)
                    m_run.warnValue("Adressen", id, "ADRESsoort", addresses->textView(0), "tweede straatadres");
                first = false;
                writeAddress(*addresses, street, id);
            }
            if (!addresses->ok())
                return addresses->error();
            // No row was found for this relation, so the address the format asks for is written
            // without content.
            if (first)
                writeEmptyStreetAddress();
            m_doc->optionalValue(3, "telephone", row.textView(c[rTelephone]));
            m_doc->optionalValue(3, "fax", row.textView(c[rFax]));
            m_doc->optionalValue(3, "eMail", row.textView(c[rEMail]));
            m_doc->optionalValue(3, "website", row.textView(c[rWebsite]));
            m_doc->close(2, "customerSupplier");
            m_run.advance();
            if (Status s = m_run.stopped(); !s)
                return s;
        }
        if (!relations->ok())
            return relations->error();
        // One warning for all relations together, with their number, instead of one for each.
        if (m_madeNamesShortened > 0)
            m_run.warnValue("Relaties", std::to_string(m_madeNamesShortened) + " relaties", "custSupName",
                database::missingRelationName("..."),
                "door de import gemaakte naam langer dan 50 tekens; als \"** RELATION NUMBER: <custSupID> MISSING\" "
                "(of korter) geschreven");
        if (m_namelessRelations > 0)
            m_run.warnValue("Relaties", m_namelessIds + (m_namelessRelations > 10 ? ", ..." : ""), "custSupName",
                std::to_string(m_namelessRelations) + " relaties",
                "zonder naam; XAF 2.0 vraagt een naam, de relatiecode is als naam geschreven");
        m_doc->close(1, "customersSuppliers");
        return Status::success();
    }

    // An address is its street name alone (then `address`), or street name
    // and number. A street address has the number's extension and a property
    // of its own; a postal address has neither, so its extension goes with the
    // number and its property with the street name. City, postal code and
    // country are always there, the region when it is not empty.
    void writeAddress(const sqlite::Statement& row, bool street, std::string_view id)
    {
        // Columns are read by their position in the query of writeRelations(): 0 the kind, 1 to 4
        // street name, number, extension and property, 5 to 8 city, postal code, region and
        // country.
        const std::string_view name = street ? "streetAddress" : "postalAddress";
        m_doc->open(3, name);
        const std::string_view streetname = row.textView(1);
        const std::string_view number = row.textView(2);
        const std::string_view extension = row.textView(3);
        const std::string_view property = row.textView(4);
        if (street) {
            if (number.empty()) {
                // Without a number the extension has no element to go with, so it joins the street
                // name: "Markt" and "A" give "Markt A".
                const std::string text = joinedText(streetname, extension);
                m_doc->valueOrSelfClosing(4, "address", m_run.cutText(text, "Adressen", id, "address", 50));
            } else {
                textValue(4, "streetname", streetname, "Adressen", id, 50);
                limitedValue(4, "number", number, "Adressen", id, 15);
                if (!extension.empty())
                    limitedValue(4, "numberExtension", extension, "Adressen", id, 10);
            }
            if (!property.empty())
                textValue(4, "property", property, "Adressen", id, 50);
        } else {
            // A postal address with number 12 and extension a is written with the number "12 a".
            const std::string fullNumber = joinedText(number, extension);
            if (number.empty() || !property.empty() || characterCount(fullNumber) > 15) {
                // Everything goes into one text when the number is missing, a property is present
                // or the number is over 15 characters. "Dorpsstraat", "12 a" and "unit 3" become
                // "Dorpsstraat 12 a, unit 3", cut at 50.
                const std::string text = joinedText(joinedText(streetname, fullNumber), property, ", ");
                m_doc->valueOrSelfClosing(4, "address", m_run.cutText(text, "Adressen", id, "address", 50));
            } else {
                textValue(4, "streetname", streetname, "Adressen", id, 50);
                // Needs no length check: the condition above has already sent anything over 15
                // characters to the other branch.
                m_doc->value(4, "number", fullNumber);
            }
        }
        textValue(4, "city", row.textView(5), "Adressen", id, 50);
        limitedValue(4, "postalCode", row.textView(6), "Adressen", id, 10);
        if (!row.textView(7).empty())
            textValue(4, "region", row.textView(7), "Adressen", id, 50);
        textValue(4, "country", row.textView(8), "Adressen", id, 50);
        m_doc->close(3, name);
    }

    // The street address the format asks of every relation.
    void writeEmptyStreetAddress()
    {
        m_doc->open(3, "streetAddress");
        m_doc->valueOrSelfClosing(4, "address", {});
        m_doc->emptyPair(4, "city");
        m_doc->emptyPair(4, "postalCode");
        m_doc->emptyPair(4, "country");
        m_doc->close(3, "streetAddress");
    }

    // ---- Transactions ----

    // Document-reference order when a flat-sourced database has lines without a transaction number.
    Result<bool> documentOrder()
    {
        // The question is raised for flat sources alone; other databases are written in the order
        // of Trnr.
        if (!m_flatSource)
            return false;
        auto numbered = m_run.count("SELECT count(Trnr) FROM Transactieregels WHERE Trnr <> ''");
        if (!numbered)
            return numbered.error();
        auto accounts = m_run.count("SELECT count(accID) FROM Transactieregels");
        if (!accounts)
            return accounts.error();
        // Compares the lines that have a Trnr with the lines whose accID is not NULL. With 100 of
        // the latter and 90 of the former the answer is true, and docRef takes the place of Trnr
        // as transaction key.
        return *numbered != *accounts;
    }

    // The totals come ahead of the lines in the file, so they are taken from a query of their own.
    // Numbering, key column and VAT source are settled next, since the callbacks of the loop
    // depend on them from the first line.
    Status writeTransactions()
    {
        m_doc->open(1, "transactions");
        auto summary = JournalLoop::summary(m_run);
        if (!summary)
            return summary.error();
        m_scratch = std::to_string(summary->lines);
        m_doc->plainValue(2, "numberEntries", m_scratch);
        m_run.phase("TRAN", summary->lines);
        m_doc->centsValue(2, "totalDebit", summary->debitCents);
        m_doc->centsValue(2, "totalCredit", summary->creditCents);

        // Record ids are keys of the whole file: the stored numbers when they
        // are, else the lines numbered through the file.
        auto repeated = numbersLackOrRepeat(m_run);
        // ok() asks whether the queries worked, *repeated is their answer. With a bool inside a
        // Result the two are easily mixed up.
        if (!repeated.ok())
            return repeated.error();
        // Holds for the whole file: one missing or repeated number is enough to renumber every
        // line, since stored and counted numbers side by side could meet.
        m_numberThroughFile = *repeated;
        auto byDocument = documentOrder();
        if (!byDocument.ok())
            return byDocument.error();
        // Must be given the same column as the loop below, because writtenKey() looks up the keys
        // the loop passes on.
        if (Status s = findRepeatedTransactionKeys(*byDocument ? "docRef" : "Trnr"); !s)
            return s;
        // The VAT rows of BTWdetails follow the lines in transaction-number order.
        m_useVatDetails = !*byDocument;
        if (m_useVatDetails) {
            if (Status s = m_vatDetails.open(m_run); !s)
                return s;
        }
        const std::string columns = kLineColumns
            + lineNotesColumns(*byDocument, [this](std::string_view column) { return m_run.linesHaveColumn(column); });
        // Positions in the combined column list. They have to follow kLineColumns and
        // lineNotesColumns(); a change in either has to be repeated here.
        LinePassNotes::Columns at;
        at.amounts[0] = lAmnt;
        at.amounts[1] = lCurAmnt;
        at.amounts[2] = lVatAmnt;
        at.amounts[3] = lVatPerc;
        // The stored Trnr names a line in document order too.
        at.amounts[4] = lFirstNoted;
        at.trnr = *byDocument ? lFirstNoted + 1 : lTrnr;
        at.jrnID = lJrnID;
        at.nr = lNr;
        at.rowId = JournalLoop::kLineRowIdColumn;
        // Skips the quantity, and in document order the stored Trnr as well, to reach the first
        // column the format leaves out.
        at.firstNotCarried = lFirstNoted + (*byDocument ? 2 : 1);
        m_lineNotes.start(at, kNotCarried);
        JournalLoop loop(kJournalColumns, columns, *byDocument ? "docRef" : "Trnr");
        // Calls journalStart(), transactionStart(), line() and journalEnd() while it reads. The
        // counters reported below are complete only when it has returned.
        if (Status s = loop.run(m_run, *this); !s)
            return s;
        m_lineNotes.warnTextAmounts(m_run);
        // The counter stays 0 when there are no lines, and then there is nothing to warn about.
        if (m_numberThroughFile && m_recordCounter > 0)
            m_run.warnValue("Transactieregels", {}, "nr", std::to_string(m_recordCounter) + " regels",
                "regelnummers leeg of herhaald; XAF 2.0 vraagt unieke regelnummers, door het bestand heen genummerd");
        if (m_madeKeys.renamed() > 0) {
            m_run.warnValue("Transactieregels", {}, "Trnr", std::to_string(m_madeKeys.renamed()) + " transacties",
                "nummer in meer dan een dagboek; XAF 2.0 vraagt unieke transactienummers, met het dagboek ervoor "
                "geschreven ("
                    + m_renamedExample + ")");
            auto renamings = m_madeKeys.block(m_run.db(), m_run.outputCode(), m_run.software(), "Transactieregels",
                "Trnr", "transactienummers van meer dan een dagboek, met het dagboek ervoor geschreven",
                m_run.workFolder());
            if (!renamings)
                return renamings.error();
            m_run.reportWhenDone(std::move(renamings->rows));
        }
        // The startDate in this text may be read without a test: the count rises in
        // transactionStart() only when m_startDate holds a date.
        if (m_openingBalancesDated > 0)
            m_run.warnValue("Transactieregels", std::to_string(m_openingBalancesDated) + " transacties", "trDt", "",
                "beginbalans (dagboek " + std::string(kOpeningJournal)
                    + ") zonder datum; geschreven met de eerste dag van het boekjaar (startDate "
                    + dateText(*m_startDate) + ")");
        if (m_amountsMade > 0)
            m_run.warnValue("Transactieregels", std::to_string(m_amountsMade) + " regels", "amnt", "",
                "leeg; XAF 2.0 vraagt een bedrag, als 0.00 geschreven");
        if (m_linesWithoutAccount > 0)
            m_run.warnValue("Transactieregels", std::to_string(m_linesWithoutAccount) + " regels", "accID", "",
                m_emptyAccountWritten
                    ? "leeg; met een lege accountID geschreven, en in generalLedger een grootboekrekening zonder "
                      "code, omschrijving en soort waar die naar verwijst (XAF 2.0 vraagt bij elke regel een "
                      "rekening van het grootboek)"
                    : "leeg; met een lege accountID geschreven, die naar de rekening zonder code van het grootboek "
                      "verwijst");
        // One warning per code, in the order of the map's keys, with the number of lines it was
        // left out of.
        for (const auto& [code, lines] : m_vatCodesLeftOut)
            m_run.warnValue("Transactieregels", std::to_string(lines) + " regels", "vatID", code,
                "BTW-code zonder BTW-bedrag en zonder BTW-percentage; het BTW-blok is niet geschreven (XAF 2.0 "
                "vraagt een van beide)");
        if (m_currencyLeftOut > 0)
            m_run.warnValue("Transactieregels", {}, "curCode", std::to_string(m_currencyLeftOut) + " regels",
                "valutacode zonder valutabedrag; XAF 2.0 vraagt bij de code een bedrag, het valutablok is niet "
                "geschreven");
        m_doc->close(1, "transactions");
        return Status::success();
    }

    // The transaction keys that more than one journal holds (of one
    // administration or of several): keys of the whole file in XAF 2.0. They
    // are kept in a temporary table, as are the keys made for them, checked
    // against every stored key that holds a "-" and every key made before.
    Status findRepeatedTransactionKeys(std::string_view column)
    {
        sqlite::Database& db = m_run.db();
        // A temporary table lives as long as the connection, so an earlier export on the same one
        // may have left it behind.
        if (Status s = db.exec("DROP TABLE IF EXISTS temp.xaf2_repeated_keys"); !s)
            return s;
        // Without a rowid the table is itself the index on k, which suits the lookup per
        // transaction in writtenKey().
        if (Status s = db.exec("CREATE TABLE temp.xaf2_repeated_keys (k TEXT PRIMARY KEY) WITHOUT ROWID"); !s)
            return s;
        if (Status s = db.exec("INSERT INTO temp.xaf2_repeated_keys " + repeatedKeysSql(column)); !s)
            return s;
        auto any = m_run.count("SELECT EXISTS (SELECT 1 FROM temp.xaf2_repeated_keys)");
        if (!any)
            return any.error();
        // Leaves m_repeatedLookup without a statement, which writtenKey() takes as the sign that
        // no key needs changing.
        if (*any == 0)
            return Status::success();
        auto lookup = m_run.prepare("SELECT 1 FROM temp.xaf2_repeated_keys WHERE k = ?");
        if (!lookup)
            return lookup.error();
        m_repeatedLookup = std::move(lookup.value());
        const std::string c(column);
        // Made keys contain a "-", so a stored key without one can never equal them. Collecting
        // those with a "-" is enough to avoid clashes.
        return m_madeKeys.open(db, "SELECT DISTINCT " + c + " FROM Transactieregels WHERE instr(" + c + ", '-') > 0");
    }

    // The key written for a transaction: its own, or for one that more
    // journals hold the journal's id, "-" and its own (with "-2" and on when
    // a stored key or one made before holds that).
    Result<std::string_view> writtenKey(const sqlite::Statement& line, std::string_view key)
    {
        // The usual case when no key is shared between journals: the key goes back unchanged and
        // no query is run.
        if (!m_repeatedLookup.valid())
            return key;
        m_repeatedLookup.reset();
        m_repeatedLookup.bind(1, key);
        const bool repeated = m_repeatedLookup.step();
        if (!m_repeatedLookup.ok())
            return m_repeatedLookup.error();
        m_repeatedLookup.reset();
        if (!repeated)
            return key;
        // Key 5 in journal 10 becomes "10-5", and in journal 20 "20-5", so the two no longer
        // coincide.
        const std::string_view journal = line.textView(lJrnID);
        std::string base(journal);
        base += '-';
        base += key;
        auto made = m_madeKeys.make(base, "-", journal, key);
        if (!made)
            return made.error();
        // Keeps the first renaming as the example for the warning, in the form "5 als 10-5".
        if (m_madeKeys.renamed() == 1)
            m_renamedExample = std::string(key) + " als " + std::string(*made);
        return *made;
    }

    // Leaves the journal element open; journalEnd() closes it after the transactions.
    Status journalStart(const sqlite::Statement& journal) override
    {
        m_doc->open(2, "journal");
        const std::string_view id = journal.textView(jJrnID);
        limitedValue(3, "journalID", id, "Dagboek", id, 20);
        textValue(3, "description", journal.textView(jDesc), "Dagboek", id, 50, "desc");
        m_doc->value(3, "type", journal.textView(jJrnTp));
        return Status::success();
    }

    // The loop gives no sign at the end of a transaction. The open one is closed here when the
    // next begins, and the last one of a journal by journalEnd().
    Status transactionStart(const sqlite::Statement& line, std::string_view key, bool previousOpen) override
    {
        if (previousOpen)
            m_doc->close(3, "transaction");
        m_doc->open(3, "transaction");
        // Cut texts are named by the id as written, which the file holds once.
        auto written = writtenKey(line, key);
        if (!written)
            return written.error();
        // Copied because the result is a view, and line() still needs the id for its reports after
        // this call has ended.
        m_transactionID.assign(*written);
        limitedValue(4, "transactionID", m_transactionID, "Transactieregels", key, 20);
        textValue(4, "description", line.textView(lTrdesc), "Transactieregels", m_transactionID, 50, "Trdesc");
        m_doc->valueOrSelfClosing(4, "period", line.textView(lPeriodNumber));
        TransactionDate date = transactionDate(line, lTrDt, lEffDate);
        // The opening balance without a date is dated on the first day of the fiscal year.
        if (date.missing && m_startDate && line.textView(lJrnID) == kOpeningJournal) {
            // Applies to a date that is absent, not to one that cannot be read, and only in
            // journal *BB*. With a startDate of 2023-01-01 such a transaction gets that day.
            date.date = m_startDate;
            ++m_openingBalancesDated;
        }
        if (date.date) {
            m_doc->dateValue(4, "transactionDate", *date.date);
        } else {
            // Without a date the transactionDate element is left out, and the report names the
            // stored text and the place in the file.
            m_run.reportDate(date.shown, key, line.textView(lJrnID), "trDt", m_run.position());
        }
        m_doc->optionalValue(4, "sourceID", line.textView(lSourceID));
        return Status::success();
    }

    // The elements are written in the order the format gives them, so a new one has to be put at
    // its own place and not at the end.
    Status line(const sqlite::Statement& line, std::string_view key, std::int64_t& lineCounter) override
    {
        m_lineNotes.note(m_run, line);
        XmlDocument& doc = *m_doc;
        doc.open(4, "line");
        const std::string_view nr = line.textView(lNr);
        if (m_numberThroughFile) {
            // Runs on across transactions and journals, so it cannot be replaced by lineCounter,
            // which belongs to the loop.
            m_scratch = std::to_string(++m_recordCounter);
            doc.plainValue(5, "recordID", m_scratch);
        } else {
            limitedValue(5, "recordID", nr, "Transactieregels", key, 20);
        }
        (void)lineCounter;
        // Only counted here. The empty accountID below is still written and refers to the ledger's
        // account without an id.
        if (line.isEmpty(lAccID))
            ++m_linesWithoutAccount;
        doc.valueOrSelfClosing(5, "accountID", line.textView(lAccID));
        doc.optionalValue(5, "custSupID", line.textView(lCustSupID));
        m_run.checkLength("Transactieregels", key, "docRef", line.textView(lDocRef), 15);
        doc.optionalValue(5, "documentID", line.textView(lDocRef));
        const std::string_view effDate = line.textView(lEffDate);
        if (!effDate.empty()) {
            if (const auto date = readDate(effDate)) {
                doc.dateValue(5, "effectiveDate", *date);
            } else {
                // An unreadable date is reported and the element left out. An empty one is passed
                // over without a report.
                m_run.reportDate(effDate, key, line.textView(lJrnID), "effDate", m_run.position());
            }
        }
        if (std::string_view desc = line.textView(lDesc); !desc.empty()) {
            // size() counts bytes, and a text of at most 50 bytes cannot have more than 50
            // characters. The key for the report is thus built only for texts that might need
            // cutting.
            if (desc.size() > 50) {
                // Names the line by transaction and number as written, for instance "100, regel
                // 3".
                m_lineKey = m_transactionID + ", regel "
                    + (m_numberThroughFile ? std::to_string(m_recordCounter) : std::string(nr));
                desc = m_run.cutText(desc, "Transactieregels", m_lineKey, "desc", 50);
            }
            doc.value(5, "description", desc);
        }
        // Any side but debit is credit, as the amount rule reads it.
        const std::string_view side = line.textView(lAmntTp);
        const bool debit = core::isDebitSide(side);
        // A line with neither side nor amount gives no warning about its side; its missing amount
        // is counted below.
        if (sideLetter(side).empty() && !(side.empty() && isEmpty(line, lAmnt)))
            m_run.warnValue("Transactieregels", key, "amntTp", side, "geen D of C; als creditAmount geschreven");
        // The element asks for an amount: a line without one is written 0.00.
        if (line.isEmpty(lAmnt)) {
            doc.plainValue(5, debit ? "debitAmount" : "creditAmount", "0.00");
            ++m_amountsMade;
        } else {
            writeAmountOf(doc, 5, debit ? "debitAmount" : "creditAmount", line, lAmnt, m_scratch);
        }
        doc.optionalValue(5, "costDesc", line.textView(lCostID));
        doc.optionalValue(5, "productDesc", line.textView(lProdID));
        doc.optionalValue(5, "projectDesc", line.textView(lProjID));
        // The chosen side goes along as "D" or "C", so writeVat() compares against what was
        // written and not against an unclear amntTp.
        if (Status s = writeVat(line, key, debit ? "D" : "C"); !s)
            return s;
        // The block holds a code and an amount.
        if (!line.textView(lCurCode).empty() && isEmpty(line, lCurAmnt)) {
            // A stored 0 is an amount and does not come here. The block is left out and the number
            // of such lines is reported after the loop.
            ++m_currencyLeftOut;
        } else if (!line.textView(lCurCode).empty()) {
            doc.open(5, "currency");
            doc.value(6, "currencyCode", line.textView(lCurCode));
            // The currency amount takes its side from the line itself.
            writeAmountOf(doc, 6, debit ? "currencyDebitAmount" : "currencyCreditAmount", line, lCurAmnt, m_scratch);
            doc.close(5, "currency");
        }
        doc.close(4, "line");
        return Status::success();
    }

    // The line's VAT rows: those of BTWdetails, else its own columns. The
    // format holds one block per line, with either the percentage or the
    // amount: the amount when there is one (signed against the line's side),
    // else the percentage. Of several rows the one the line's own columns
    // repeat is written, the others reported.
    Status writeVat(const sqlite::Statement& line, std::string_view key, std::string_view lineSide)
    {
        // Gathers the candidate rows first, then picks one, reports the rest and writes the block.
        // The vector is a member that is emptied for each line.
        m_vatRows.clear();
        if (m_useVatDetails) {
            // find() tells whether the line has a VAT row, and next() whether another follows,
            // with row() giving the current one. A failure in either ends the export.
            auto found = m_vatDetails.find(line);
            if (!found.ok())
                return found.error();
            for (bool more = *found; more;) {
                const sqlite::Statement& row = m_vatDetails.row();
                VatRow vat { std::string(row.textView(0)), std::string(row.textView(1)), std::string(row.textView(2)),
                    std::string(row.textView(3)), !row.isEmpty(2), row.isEmpty(2) ? 0.0 : row.real(2),
                    row.isEmpty(1) ? 0.0 : row.real(1), isStoredText(row, 2), isStoredText(row, 1) };
                // A detail that carries the amount alone has the line's percentage.
                if (vat.percentage.empty() && vat.id == line.textView(lVatID)) {
                    // The three percentage fields change together, since percentageIsText decides
                    // later whether the text or the value is written.
                    vat.percentage.assign(line.textView(lVatPerc));
                    vat.percentageValue = line.isEmpty(lVatPerc) ? 0.0 : line.real(lVatPerc);
                    vat.percentageIsText = isStoredText(line, lVatPerc);
                }
                m_vatRows.push_back(std::move(vat));
                auto next = m_vatDetails.next(line);
                if (!next.ok())
                    return next.error();
                more = *next;
            }
        }
        // The line's own columns count only when BTWdetails gave nothing. A code or an amount is
        // needed; a percentage on its own makes no VAT row.
        if (m_vatRows.empty() && (!line.textView(lVatID).empty() || !line.isEmpty(lVatAmnt))) {
            m_vatRows.push_back({ std::string(line.textView(lVatID)), std::string(line.textView(lVatPerc)),
                std::string(line.textView(lVatAmnt)), std::string(line.textView(lVatAmntTp)), !line.isEmpty(lVatAmnt),
                line.isEmpty(lVatAmnt) ? 0.0 : line.real(lVatAmnt), line.isEmpty(lVatPerc) ? 0.0 : line.real(lVatPerc),
                isStoredText(line, lVatAmnt), isStoredText(line, lVatPerc) });
        }
        if (m_vatRows.empty())
            return Status::success();
        // The first row is written unless a later one repeats the line's code and amount. With H
        // 21.00 and L 9.00 and a line holding L 9.00 the second is chosen. The stored texts are
        // compared, so "9" and "9.0" do not match.
        std::size_t chosen = 0;
        for (std::size_t i = 0; m_vatRows.size() > 1 && i < m_vatRows.size(); ++i) {
            if (m_vatRows[i].id == line.textView(lVatID) && m_vatRows[i].amount == line.textView(lVatAmnt)) {
                chosen = i;
                break;
            }
        }
        for (std::size_t i = 0; i < m_vatRows.size(); ++i) {
            // Names each row left out by code, amount and side, so that none disappears without a
            // trace.
            if (i != chosen)
                m_run.warnValue("BTWdetails", key, "vat",
                    joinedText(m_vatRows[i].id,
                        joinedText(m_vatRows[i].hasAmount
                                ? (m_vatRows[i].amountIsText ? m_vatRows[i].amount
                                                             : amountText(m_vatRows[i].amountValue))
                                : std::string(),
                            m_vatRows[i].side)),
                    "een btw-blok per regel in XAF 2.0; deze btw-regel is niet geschreven");
        }
        const VatRow& vat = m_vatRows[chosen];
        // The block holds a percentage or an amount: a code with neither is
        // no rate (0 % is one) and is left out, counted per code.
        if (!vat.hasAmount && vat.percentage.empty()) {
            // A rate of 0 % does not end up here, since its stored "0" is not an empty text.
            ++m_vatCodesLeftOut[vat.id];
            return Status::success();
        }
        XmlDocument& doc = *m_doc;
        doc.open(5, "vat");
        if (!vat.id.empty()) {
            m_run.checkLength("BTWdetails", key, "vatID", vat.id, 15);
            doc.value(6, "vatCode", vat.id);
        }
        if (vat.hasAmount) {
            // The amount is signed against its line: negative on the other side.
            const std::string_view side = sideLetter(vat.side);
            // Such a side yields no letter, so the amount keeps its stored sign, as it does when
            // no side is given.
            if (side.empty() && !vat.side.empty())
                m_run.warnValue(
                    "BTWdetails", key, "vatAmntTp", vat.side, "geen D of C; met de kant van de regel geschreven");
            // On a debit line a VAT row of 21.00 with side C becomes -21.00, and with side D it
            // stays 21.00.
            double amount = !side.empty() && side != lineSide ? -vat.amountValue : vat.amountValue;
            // A negated 0.0 is -0.0, which compares equal to 0, so the assignment replaces it with
            // the positive zero.
            if (amount == 0)
                amount = 0; // no minus before nothing
            // insert() reports true only the first time, which limits this to one warning per code
            // and percentage. The line break between them keeps code "1" with "21" apart from code
            // "12" with "1".
            if (!vat.percentage.empty() && m_percentagesReported.insert(vat.id + '\n' + vat.percentage).second)
                m_run.warnValue("BTWdetails", vat.id, "vatPerc", vat.percentage,
                    "XAF 2.0 heeft naast het btw-bedrag geen percentage; niet geschreven");
            if (vat.amountIsText)
                doc.value(6, "vatAmount", vat.amount);
            else
                writeAmount(doc, 6, "vatAmount", amount, m_scratch);
        } else if (vat.percentageIsText) {
            doc.value(6, "vatPercentage", vat.percentage);
        } else {
            writeAmount(doc, 6, "vatPercentage", vat.percentageValue, m_scratch);
        }
        doc.close(5, "vat");
        return Status::success();
    }

    // A journal without lines never had a transaction opened, so closing one would unbalance the
    // document.
    Status journalEnd(const sqlite::Statement&, bool hadLines) override
    {
        if (hadLines)
            m_doc->close(3, "transaction");
        m_doc->close(2, "journal");
        return Status::success();
    }

    // A reference, not a copy: the run has to exist for as long as the writer does, as the order
    // of declarations in WriteXAF2() ensures.
    ExportRun& m_run;
    XmlDocument* m_doc = nullptr;
    bool m_flatSource = false;
    bool m_numberThroughFile = false;
    bool m_useVatDetails = false;
    LineVatDetails m_vatDetails;
    LinePassNotes m_lineNotes;
    std::vector<VatRow> m_vatRows;
    // Pairs of VAT code and percentage that were reported already, joined by a line break.
    std::set<std::string> m_percentagesReported;
    // The last recordID given out when the lines are numbered through the file; 0 as long as none
    // was.
    std::int64_t m_recordCounter = 0;
    // A shared buffer for turning numbers into text. Its content is overwritten by the next use,
    // so nothing may rely on it afterwards.
    std::string m_scratch;
    // Texts cut to their element's limit: the first ones whole, and the count.
    std::int64_t m_namelessRelations = 0;
    std::int64_t m_madeNamesShortened = 0;
    std::string m_namelessIds;
    std::int64_t m_currencyLeftOut = 0;
    std::int64_t m_amountsMade = 0;
    std::int64_t m_linesWithoutAccount = 0;
    bool m_emptyAccountWritten = false;
    std::map<std::string, std::int64_t> m_vatCodesLeftOut;
    // The header's first day of the fiscal year, and the opening balances dated with it.
    std::optional<CalendarDate> m_startDate;
    std::int64_t m_openingBalancesDated = 0;
    // Holds a statement only when some key occurs in more than one journal; writtenKey() tests for
    // that.
    sqlite::Statement m_repeatedLookup;
    MadeKeys m_madeKeys { "xaf2_made_keys" };
    std::string m_renamedExample;
    // The id of the current transaction as written in the file, which may differ from the stored
    // key.
    std::string m_transactionID;
    std::string m_lineKey;
};

} // namespace

// The result of write() goes through finish() whether it succeeded or not, so that the run is
// ended in both cases.
Status WriteXAF2(ROZazude& engine, JobContext& job)
{
    ExportRun run(engine, "20", job);
    Xaf2Writer writer(run);
    return run.finish(writer.write());
}

// Gives the SQL texts for the pass over the lines without running them or needing a database. It
// assumes transaction-number order and that all optional columns are present.
std::vector<std::string> xaf2LineStatements()
{
    const JournalLoop loop(
        kJournalColumns, kLineColumns + lineNotesColumns(false, [](std::string_view) { return true; }));
    return { JournalLoop::summarySql(), loop.journalSql(), loop.lineSql(), LineVatDetails::sql(),
        repeatedKeysSql("Trnr") };
}

// The code "20" is the same one that WriteXAF2() passes to its ExportRun, so the two have to
// change together. The write request is not used by this format.
void registerXaf2Writer()
{
    ROZazude::registerWriter(
        "20", [](ROZazude& engine, const ROZazude::WriteRequest&, JobContext& job) { return WriteXAF2(engine, job); });
}

} // namespace tallyrin::exports
