#include "export/xaf_sections.h"

#include "export/export_values.h"

namespace tallyrin::exports {

using namespace xaf;

namespace {

std::string joined(std::span<const std::string_view> names)
{
    std::string out;
    for (const std::string_view name : names) {
        if (!out.empty())
            out += ", ";
        out += name;
    }
    return out;
}

// Journal columns after the loop's key columns.
enum { jJrnID = 0, jDesc = JournalLoop::kJournalKeyColumns, jJrnTp, jOffsetAccID, jBankAccNr };

// The header's columns of Algemeen, then the company's.
constexpr std::string_view kHeaderColumns[]
    = { "fiscalYear", "startDate", "endDate", "curCode", "dateCreated", "softwareDesc", "softwareVersion" };
enum { gFiscalYear, gStartDate, gEndDate, gCurCode, gDateCreated, gSoftwareDesc, gSoftwareVersion, gOwnColumns };

class XafSectionWriter final : public JournalVisitor {
public:
    XafSectionWriter(ExportRun& run, const XafLayout& layout)
        : m_run(run)
        , m_layout(layout)
        , m_lDesc(kFirstLineColumn + (layout.settlementDate ? 1 : 0))
        , m_lFirstReference(m_lDesc + 3)
        , m_lVatID(m_lFirstReference + static_cast<int>(layout.referenceColumns.size()))
        , m_vatDetails { lNr }
    {
        std::vector<std::string_view> general(std::begin(kHeaderColumns), std::end(kHeaderColumns));
        if (!layout.headerExtra.empty())
            general.push_back(layout.headerExtra);
        general.push_back(layout.companyIdent ? "companyIdent" : "Commercenr");
        general.insert(general.end(), { "companyName", "taxRegistrationCountry", "taxRegIdent" });
        m_generalColumns = std::move(general);
    }

    Status write()
    {
        if (Status s = m_run.openDatabase(); !s)
            return s;
        m_run.setLengthLimits(m_layout.lengthLimits);
        auto general = m_run.prepare("SELECT * FROM Algemeen");
        if (!general)
            return general.error();
        auto generalColumns = ColumnIndex::of(*general, "Algemeen", m_generalColumns.data(), m_generalColumns.size());
        if (!generalColumns)
            return generalColumns.error();
        if (!general->step()) {
            if (!general->ok())
                return general->error();
            return Error::make(ErrorKind::Database, "De tabel Algemeen van de werkdatabase is leeg.");
        }

        if (Status s = m_run.createDocument(m_layout.encoding); !s)
            return s;
        m_doc = &m_run.document();
        m_run.phase("HEAD");
        for (const std::string& line : m_layout.prologue)
            m_doc->line(line);
        writeHeader(*general, *generalColumns);
        writeCompany(*general, *generalColumns);
        general = sqlite::Statement();

        for (Status (XafSectionWriter::*section)() :
            { &XafSectionWriter::writeCompanyAddresses, &XafSectionWriter::writeRelations,
                &XafSectionWriter::writeGeneralLedger, &XafSectionWriter::writeVatCodes,
                &XafSectionWriter::writePeriods, &XafSectionWriter::writeTransactions }) {
            if (Status s = (this->*section)(); !s)
                return s;
            if (Status s = m_run.stopped(); !s)
                return s;
        }
        m_doc->close(1, "company");
        m_doc->line("</auditfile>");
        return m_doc->status();
    }

private:
    // ---- Header and company ----

    void writeHeader(const sqlite::Statement& row, const ColumnIndex& c)
    {
        m_doc->open(1, "header");
        writeHeaderFields(m_run,
            { row.textView(c[gFiscalYear]), row.textView(c[gStartDate]), row.textView(c[gEndDate]),
                row.textView(c[gCurCode]), row.textView(c[gDateCreated]), row.textView(c[gSoftwareDesc]),
                row.textView(c[gSoftwareVersion]) });
        if (!m_layout.headerExtra.empty()) {
            const std::string_view extra = row.textView(c[gOwnColumns]);
            m_run.checkElement("Algemeen", row.textView(c[gFiscalYear]), m_layout.headerExtra, extra);
            m_doc->optionalValue(2, m_layout.headerExtra, extra);
        }
        m_doc->close(1, "header");
    }

    void writeCompany(const sqlite::Statement& row, const ColumnIndex& c)
    {
        m_doc->open(1, "company");
        const int first = gOwnColumns + (m_layout.headerExtra.empty() ? 0 : 1);
        const std::string_view firstValue = row.textView(c[first]);
        const std::string_view name = row.textView(c[first + 1]);
        const std::string_view taxRegIdent = row.textView(c[first + 3]);
        const std::string_view key = m_layout.companyIdent ? firstValue : row.textView(c[gFiscalYear]);
        const std::string_view firstElement = m_generalColumns[static_cast<std::size_t>(first)];
        m_run.checkElement("Algemeen", key, firstElement, firstValue);
        m_run.checkElement("Algemeen", key, "companyName", name);
        m_run.checkElement("Algemeen", key, "taxRegIdent", taxRegIdent);
        if (m_layout.companyIdent)
            m_doc->value(2, firstElement, firstValue);
        else
            m_doc->optionalValue(2, firstElement, firstValue);
        m_doc->value(2, "companyName", name);
        writeCompanyCountry(*m_doc, row.textView(c[first + 2]));
        m_doc->value(2, "taxRegIdent", taxRegIdent);
    }

    // ---- Addresses and bank accounts ----

    std::string addressSelect() const
    {
        return "SELECT ADRESsoort, " + joined(m_layout.addressFields) + " FROM Adressen";
    }

    void writeAddress(const sqlite::Statement& row, int depth, std::string_view custSupID)
    {
        const std::string_view kind = row.textView(0);
        const bool street = kind == "S" || kind == "s";
        if (!street && !m_layout.postalAddresses) {
            m_run.warnValue("Adressen", custSupID, "ADRESsoort", kind,
                "alleen straatadressen in XAF 4.0; dit adres is niet geschreven");
            return;
        }
        const std::string_view name = street ? "streetAddress" : "postalAddress";
        m_doc->open(depth, name);
        for (std::size_t i = 0; i < m_layout.addressFields.size(); ++i) {
            const int column = static_cast<int>(i) + 1;
            m_run.checkElement("Adressen", custSupID, m_layout.addressFields[i], row.textView(column));
            m_doc->optionalValue(depth + 1, m_layout.addressFields[i], row.textView(column));
        }
        m_doc->close(depth, name);
    }

    Status writeCompanyAddresses()
    {
        auto addresses = m_run.prepare(addressSelect() + " WHERE custSupID = '****' ORDER BY ADRESsoort DESC, rowid");
        if (!addresses)
            return addresses.error();
        while (addresses->step()) {
            writeAddress(*addresses, 2, "****");
            if (Status s = m_run.stopped(); !s)
                return s;
        }
        return addresses->ok() ? Status::success() : Status(addresses->error());
    }

    // ---- Customers and suppliers ----

    Status writeRelations()
    {
        m_doc->open(2, "customersSuppliers");
        auto count = m_run.count("SELECT count(*) FROM Relaties WHERE CUSTstatus = 'C'");
        if (!count)
            return count.error();
        m_run.phase("RELA", *count);

        auto relations = m_run.prepare("SELECT * FROM Relaties WHERE CUSTstatus = 'C' ORDER BY rowid");
        if (!relations)
            return relations.error();
        const std::span<const std::string_view> columnNames = m_layout.relationColumns;
        auto columns = ColumnIndex::of(*relations, "Relaties", columnNames.data(), columnNames.size());
        if (!columns)
            return columns.error();
        const int company = static_cast<int>(columnNames.size()) - 2;
        const int year = company + 1;
        // Addresses and bank accounts of the relation's own administration.
        auto addresses = m_run.prepare(addressSelect()
            + " WHERE custSupID = ?1 AND companyIdent IS ?2 AND fiscalYear IS ?3 AND ADRESstatus = 'C' "
              "ORDER BY ADRESsoort DESC, rowid");
        if (!addresses)
            return addresses.error();
        Result<sqlite::Statement> banks = sqlite::Statement();
        if (m_layout.bankAccounts) {
            banks = m_run.prepare("SELECT bankAccNr, bankIdCd FROM Bankrekeningen WHERE custSupID = ?1 AND "
                                  "companyIdent IS ?2 AND fiscalYear IS ?3 AND BANKstatus = 'C' ORDER BY rowid");
            if (!banks)
                return banks.error();
        }

        const ColumnIndex& c = *columns;
        while (relations->step()) {
            const sqlite::Statement& row = *relations;
            m_doc->open(3, "customerSupplier");
            const std::string_view id = row.textView(c[0]);
            m_run.checkElement("Relaties", id, "custSupID", id);
            m_doc->value(4, "custSupID", id);
            for (int i = 1; i < company; ++i) {
                const std::string_view value = row.textView(c[i]);
                const std::string_view element = columnNames[static_cast<std::size_t>(i)];
                m_run.checkElement("Relaties", id, element, value);
                if (i == m_layout.relationTaxCountry) {
                    if (characterCount(value) == 2)
                        m_doc->value(4, element, value);
                    continue;
                }
                m_doc->optionalValue(4, element, value);
            }
            const auto bindRelation = [&](sqlite::Statement& owned) {
                owned.reset();
                owned.bind(1, id);
                bindKeyPart(owned, 2, row, c[company]);
                bindKeyPart(owned, 3, row, c[year]);
            };
            bindRelation(*addresses);
            while (addresses->step()) {
                writeAddress(*addresses, 4, id);
                if (Status s = m_run.stopped(); !s)
                    return s;
            }
            if (!addresses->ok())
                return addresses->error();
            if (m_layout.bankAccounts) {
                bindRelation(*banks);
                if (Status s = writeBankAccounts(*banks, id); !s)
                    return s;
            }
            m_doc->close(3, "customerSupplier");
            m_run.advance();
            if (Status s = m_run.stopped(); !s)
                return s;
        }
        if (!relations->ok())
            return relations->error();
        m_doc->close(2, "customersSuppliers");
        return Status::success();
    }

    Status writeBankAccounts(sqlite::Statement& banks, std::string_view id)
    {
        while (banks.step()) {
            m_run.checkElement("Bankrekeningen", id, "bankAccNr", banks.textView(0));
            m_run.checkElement("Bankrekeningen", id, "bankIdCd", banks.textView(1));
            m_doc->open(4, "bankAccount");
            m_doc->optionalValue(5, "bankAccNr", banks.textView(0));
            m_doc->optionalValue(5, "bankIdCd", banks.textView(1));
            m_doc->close(4, "bankAccount");
        }
        return banks.ok() ? Status::success() : Status(banks.error());
    }

    // ---- General ledger, basics, VAT codes, periods ----

    Status writeGeneralLedger()
    {
        m_doc->open(2, "generalLedger");
        auto accounts = m_run.count("SELECT count(*) FROM Grootboek");
        if (!accounts)
            return accounts.error();
        m_run.phase("GROOT", *accounts);
        if (Status s = warnAccountKinds(m_run, m_layout.accountKinds); !s)
            return s;
        auto written = writeRows(m_run,
            { "SELECT * FROM Grootboek ORDER BY accID, rowid", "Grootboek", {}, "ledgerAccount", 3,
                m_layout.ledgerColumns, m_layout.ledgerElements, true, 2 });
        if (!written)
            return written.error();
        if (m_layout.basics) {
            constexpr std::string_view kBasicColumns[] = { "basicType", "basicID", "basicDesc" };
            auto basics = m_run.count("SELECT count(*) FROM Basics");
            if (!basics)
                return basics.error();
            m_run.phase("BASIC", *basics);
            auto basicsWritten = writeRows(m_run,
                { "SELECT * FROM Basics ORDER BY rowid", "Basics", "basics", "basic", 4, kBasicColumns, {}, true });
            if (!basicsWritten)
                return basicsWritten.error();
        }
        m_doc->close(2, "generalLedger");
        return Status::success();
    }

    Status writeVatCodes()
    {
        constexpr std::string_view kVatColumns[] = { "vatID", "vatDesc", "vatToPayAccID", "vatToClaimAccID" };
        auto written = writeRows(m_run,
            { "SELECT * FROM BTWcodes ORDER BY rowid", "BTWcodes", "vatCodes", "vatCode", 3, kVatColumns, {}, false,
                2 });
        if (!written)
            return written.error();
        if (*written > 0)
            return Status::success();
        // No VAT code table: the codes and percentages the lines use.
        auto fromLines = writeRows(m_run,
            { "SELECT DISTINCT vatID, vatPerc AS vatDesc FROM Transactieregels WHERE vatID <> ''", "Transactieregels",
                "vatCodes", "vatCode", 3, std::span(kVatColumns).first(2), {}, false, 2 });
        return fromLines ? Status::success() : Status(fromLines.error());
    }

    Status writePeriods()
    {
        auto written = writeRows(m_run,
            { "SELECT * FROM Perioden ORDER BY rowid", "Perioden", "periods", "period", 3, m_layout.periodColumns });
        return written ? Status::success() : Status(written.error());
    }

    // ---- Transactions ----

    Status writeTransactions()
    {
        m_doc->open(2, "transactions");
        auto summary = JournalLoop::summary(m_run);
        if (!summary)
            return summary.error();
        m_scratch.assign(std::to_string(summary->lines));
        m_doc->plainValue(3, "linesCount", m_scratch);
        m_run.phase("TRAN", summary->lines);
        m_doc->centsValue(3, "totalDebit", summary->debitCents);
        m_doc->centsValue(3, "totalCredit", summary->creditCents);

        if (Status s = m_vatDetails.open(m_run); !s)
            return s;
        JournalLoop loop(m_layout.journalColumns(), m_layout.lineColumns());
        if (Status s = loop.run(m_run, *this); !s)
            return s;
        m_doc->close(2, "transactions");
        return Status::success();
    }

    Status journalStart(const sqlite::Statement& journal) override
    {
        m_doc->open(3, "journal");
        const std::string_view id = journal.textView(jJrnID);
        m_run.checkElement("Dagboek", id, "jrnID", id);
        m_run.checkElement("Dagboek", id, "offsetAccID", journal.textView(jOffsetAccID));
        if (m_layout.journalBankAccount)
            m_run.checkElement("Dagboek", id, "bankAccNr", journal.textView(jBankAccNr));
        m_doc->value(4, "jrnID", id);
        m_doc->value(4, "desc", journal.textView(jDesc));
        m_doc->optionalValue(4, "jrnTp", journal.textView(jJrnTp));
        m_doc->optionalValue(4, "offsetAccID", journal.textView(jOffsetAccID));
        if (m_layout.journalBankAccount)
            m_doc->optionalValue(4, "bankAccNr", journal.textView(jBankAccNr));
        return Status::success();
    }

    // The transaction a line's date report names.
    std::string_view reportedTransaction(const sqlite::Statement& line, std::string_view key) const
    {
        return m_layout.reportStoredNumber ? line.textView(lTrnr) : key;
    }

    Status transactionStart(const sqlite::Statement& line, std::string_view key, bool previousOpen) override
    {
        if (previousOpen)
            m_doc->close(4, "transaction");
        m_doc->open(4, "transaction");
        m_run.checkElement("Transactieregels", key, "nr", "Trnr", key);
        m_run.checkElement("Transactieregels", key, m_layout.sourceElement, "sourceID", line.textView(lSourceID));
        m_run.checkElement("Transactieregels", key, m_layout.userElement, "userID", line.textView(lUserID));
        m_doc->value(5, "nr", key);
        m_doc->value(5, "desc", line.textView(lTrdesc));
        m_doc->valueOrSelfClosing(5, "periodNumber", line.textView(lPeriodNumber));
        const TransactionDate date = transactionDate(line, lTrDt, lEffDate);
        if (date.date)
            m_doc->dateValue(5, "trDt", *date.date);
        else
            m_run.reportDate(
                date.shown, reportedTransaction(line, key), line.textView(lJrnID), "trDt", m_run.position());
        m_doc->optionalValue(5, m_layout.sourceElement, line.textView(lSourceID));
        m_doc->optionalValue(5, m_layout.userElement, line.textView(lUserID));
        return Status::success();
    }

    // effDate or settDate: the date when it reads as one, nothing when empty
    // (an empty effDate is warned about), a report when unreadable.
    void lineDate(const sqlite::Statement& line, std::string_view key, int column, std::string_view name)
    {
        const std::string_view stored = line.textView(column);
        if (stored.empty()) {
            if (name == "effDate")
                m_run.warnValue("Transactieregels", reportedTransaction(line, key), name, stored, "leeg");
            return;
        }
        if (const auto date = readDate(stored)) {
            m_doc->dateValue(6, name, *date);
            return;
        }
        m_run.reportDate(stored, reportedTransaction(line, key), line.textView(lJrnID), name, m_run.position());
    }

    Status line(const sqlite::Statement& line, std::string_view key, std::int64_t& lineCounter) override
    {
        XmlDocument& doc = *m_doc;
        doc.open(5, "trLine");
        const std::string_view nr = line.textView(lNr);
        if (nr.empty()) {
            m_scratch.assign(std::to_string(++lineCounter));
            doc.plainValue(6, "nr", m_scratch);
        } else {
            m_run.checkElement("Transactieregels", key, "nr", nr);
            doc.value(6, "nr", nr);
        }
        m_run.checkElement("Transactieregels", key, "accID", line.textView(lAccID));
        m_run.checkElement("Transactieregels", key, "docRef", line.textView(lDocRef));
        doc.valueOrSelfClosing(6, "accID", line.textView(lAccID));
        doc.valueOrSelfClosing(6, "docRef", line.textView(lDocRef));
        lineDate(line, key, lEffDate, "effDate");
        if (m_layout.settlementDate)
            lineDate(line, key, lEffDate + 1, "settDate");
        doc.optionalValue(6, "desc", line.textView(m_lDesc));
        if (!line.isEmpty(m_lDesc + 1))
            writeAmount(doc, 6, "amnt", line.real(m_lDesc + 1), m_scratch);
        doc.optionalValue(6, "amntTp", line.textView(m_lDesc + 2));
        for (std::size_t at = 0; at < m_layout.referenceColumns.size(); ++at) {
            const int column = m_lFirstReference + static_cast<int>(at);
            m_run.checkElement("Transactieregels", key, m_layout.referenceElements[at], m_layout.referenceColumns[at],
                line.textView(column));
            doc.optionalValue(6, m_layout.referenceElements[at], line.textView(column));
        }
        if (Status s = writeVatAndCurrency(doc, line, m_lVatID, m_vatDetails, m_scratch); !s)
            return s;
        doc.close(5, "trLine");
        return Status::success();
    }

    Status journalEnd(const sqlite::Statement&, bool hadLines) override
    {
        if (hadLines)
            m_doc->close(m_layout.lastTransactionDepth, "transaction");
        m_doc->close(3, "journal");
        return Status::success();
    }

    ExportRun& m_run;
    const XafLayout& m_layout;
    std::vector<std::string_view> m_generalColumns;
    const int m_lDesc;
    const int m_lFirstReference;
    const int m_lVatID;
    XmlDocument* m_doc = nullptr;
    LineVatDetails m_vatDetails;
    std::string m_scratch;
};

} // namespace

std::string XafLayout::journalColumns() const
{
    return journalBankAccount ? "\"desc\", jrnTp, offsetAccID, bankAccNr" : "\"desc\", jrnTp, offsetAccID";
}

std::string XafLayout::lineColumns() const
{
    std::string columns = "periodNumber, trDt, Trdesc, sourceID, userID, nr, accID, docRef, effDate, ";
    if (settlementDate)
        columns += "Settdate, ";
    columns += "\"desc\", amnt, amntTp, " + joined(referenceColumns)
        + ", vatID, vatPerc, vatAmnt, vatAmntTp, curCode, curAmnt";
    return columns;
}

Status writeXaf(ExportRun& run, const XafLayout& layout)
{
    XafSectionWriter writer(run, layout);
    return writer.write();
}

std::vector<std::string> xafLineStatements(const XafLayout& layout)
{
    const JournalLoop loop(layout.journalColumns(), layout.lineColumns());
    return { JournalLoop::summarySql(), loop.journalSql(), loop.lineSql(), LineVatDetails::sql() };
}

} // namespace tallyrin::exports
