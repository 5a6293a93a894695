#include "export/xaf4_writer.h"

#include "core/job_context.h"
#include "database/conversion_engine.h"
#include "export/export_run.h"
#include "export/export_values.h"
#include "export/journal_loop.h"
#include "export/xml_document.h"

namespace tallyrin::exports {

namespace {

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>";

std::string rootLine()
{
    const std::string ns(kXaf4Namespace);
    return "<auditfile xmlns=\"" + ns + "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:str=\"" + ns
        + "\" xsi:schemaLocation=\"" + ns + " XmlAuditfileXAF_4.0.xsd\">";
}

// ---- Columns read, by section ----

constexpr std::string_view kGeneralColumns[]
    = { "fiscalYear", "startDate", "endDate", "curCode", "dateCreated", "softwareDesc", "softwareVersion", "RGSVersion",
          "Commercenr", "companyName", "taxRegistrationCountry", "taxRegIdent" };
enum {
    gFiscalYear,
    gStartDate,
    gEndDate,
    gCurCode,
    gDateCreated,
    gSoftwareDesc,
    gSoftwareVersion,
    gRGSVersion,
    gCommercenr,
    gCompanyName,
    gTaxCountry,
    gTaxRegIdent
};

constexpr std::string_view kAddressFields[]
    = { "streetname", "number", "numberExtension", "city", "postalCode", "country" };
constexpr const char* kAddressSelect
    = "SELECT ADRESsoort, streetname, number, numberExtension, city, postalCode, country FROM Adressen";

constexpr std::string_view kRelationColumns[]
    = { "custSupID", "custSupName", "eMail", "commerceNr", "taxRegistrationCountry", "taxRegIdent", "custSupTp",
          "opBalDesc", "opBalTp", "clBalDesc", "clBalTp", "companyIdent", "fiscalYear" };
enum { rCustSupID, rFirstOptional = 1, rTaxCountry = 4, rClBalTp = 10, rCompany, rYear };

constexpr std::string_view kLedgerColumns[] = { "accID", "accDesc", "accTp", "leadReference" };
constexpr std::string_view kLedgerElements[] = { "accID", "accDesc", "accTp", "RGScode" };
constexpr std::string_view kVatColumns[] = { "vatID", "vatDesc", "vatToPayAccID", "vatToClaimAccID" };
constexpr std::string_view kPeriodColumns[] = { "periodNumber", "startDatePeriod", "endDatePeriod" };

// Journal columns after the loop's key columns.
enum { jJrnID = 0, jDesc = JournalLoop::kJournalKeyColumns, jJrnTp, jOffsetAccID };
constexpr const char* kJournalColumns = "\"desc\", jrnTp, offsetAccID";

// Line columns after the loop's key columns (jrnID 0, Trnr 3).
enum {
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
    lSettDate,
    lDesc,
    lAmnt,
    lAmntTp,
    lCustSupID,
    lInvRef,
    lReceivingDocRef,
    lShipDocRef,
    lCostID,
    lProdID,
    lProjID,
    lWorkCostArrRef,
    lBankAccNr,
    lOffsetBankAccNr,
    lVatID,
    lVatPerc,
    lVatAmnt,
    lVatAmntTp,
    lCurCode,
    lCurAmnt,
};
constexpr const char* kLineColumns
    = "periodNumber, trDt, Trdesc, sourceID, userID, nr, accID, docRef, effDate, Settdate, \"desc\", amnt, amntTp, "
      "custSupID, invRef, receivingDocRef, shipDocRef, costID, prodID, projID, workCostArrRef, bankAccNr, "
      "offsetBankAccNr, vatID, vatPerc, vatAmnt, vatAmntTp, curCode, curAmnt";
// The optional text elements of a line, from custSupID to offsetBankAccNr.
constexpr std::string_view kLineReferenceNames[] = { "custSupID", "invRef", "receivingDocRef", "shipDocRef", "cost",
    "product", "project", "workCostArrRef", "bankAccNr", "offsetBankAccNr" };
constexpr std::string_view kLineReferenceColumns[] = { "custSupID", "invRef", "receivingDocRef", "shipDocRef",
    "costID", "prodID", "projID", "workCostArrRef", "bankAccNr", "offsetBankAccNr" };

// The longest texts the schema allows.
constexpr ExportRun::ElementLimit kLengthLimits[] = { { "Commercenr", 100 }, { "RGSVersion", 20 },
    { "RGScode", 255 }, { "Source", 999 }, { "User", 999 }, { "accDesc", 255 }, { "accID", 35 }, { "bankAccNr", 35 },
    { "city", 50 }, { "commerceNr", 100 }, { "companyName", 255 }, { "cost", 999 }, { "custSupID", 35 },
    { "custSupName", 50 }, { "docRef", 255 }, { "invRef", 255 }, { "jrnID", 35 }, { "nr", 35 }, { "number", 15 },
    { "numberExtension", 999 }, { "offsetAccID", 35 }, { "offsetBankAccNr", 35 }, { "postalCode", 10 },
    { "product", 999 }, { "project", 999 }, { "receivingDocRef", 255 }, { "shipDocRef", 255 },
    { "softwareDesc", 50 }, { "softwareVersion", 20 }, { "streetname", 100 }, { "taxRegIdent", 30 },
    { "vatDesc", 100 }, { "vatID", 35 }, { "vatToClaimAccID", 35 }, { "vatToPayAccID", 35 },
    { "workCostArrRef", 255 } };

class Xaf4Writer final : public JournalVisitor {
public:
    explicit Xaf4Writer(ExportRun& run)
        : m_run(run)
    {
    }

    Status write()
    {
        if (Status s = m_run.openDatabase(); !s)
            return s;
        m_run.setLengthLimits(kLengthLimits);
        auto general = m_run.prepare("SELECT * FROM Algemeen");
        if (!general)
            return general.error();
        auto generalColumns = ColumnIndex::of(*general, "Algemeen", kGeneralColumns);
        if (!generalColumns)
            return generalColumns.error();
        if (!general->step()) {
            if (!general->ok())
                return general->error();
            return Error::make(ErrorKind::Database, "De tabel Algemeen van de werkdatabase is leeg.");
        }

        if (Status s = m_run.createDocument(XmlEncoding::Utf8); !s)
            return s;
        m_doc = &m_run.document();
        m_run.phase("HEAD");
        m_doc->line(kDeclaration);
        m_doc->line(rootLine());
        writeHeader(*general, *generalColumns);
        writeCompany(*general, *generalColumns);
        general = sqlite::Statement();

        for (Status (Xaf4Writer::*section)() :
            { &Xaf4Writer::writeCompanyAddresses, &Xaf4Writer::writeRelations, &Xaf4Writer::writeGeneralLedger,
                &Xaf4Writer::writeVatCodes, &Xaf4Writer::writePeriods, &Xaf4Writer::writeTransactions }) {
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
        m_run.checkElement("Algemeen", row.textView(c[gFiscalYear]), "RGSVersion", row.textView(c[gRGSVersion]));
        m_doc->optionalValue(2, "RGSVersion", row.textView(c[gRGSVersion]));
        m_doc->close(1, "header");
    }

    void writeCompany(const sqlite::Statement& row, const ColumnIndex& c)
    {
        m_doc->open(1, "company");
        const std::string_view year = row.textView(c[gFiscalYear]);
        m_run.checkElement("Algemeen", year, "Commercenr", row.textView(c[gCommercenr]));
        m_run.checkElement("Algemeen", year, "companyName", row.textView(c[gCompanyName]));
        m_run.checkElement("Algemeen", year, "taxRegIdent", row.textView(c[gTaxRegIdent]));
        m_doc->optionalValue(2, "Commercenr", row.textView(c[gCommercenr]));
        m_doc->value(2, "companyName", row.textView(c[gCompanyName]));
        writeCompanyCountry(*m_doc, row.textView(c[gTaxCountry]));
        m_doc->value(2, "taxRegIdent", row.textView(c[gTaxRegIdent]));
    }

    // ---- Addresses ----

    // The format has street addresses only: another kind is left out and reported.
    void writeAddress(const sqlite::Statement& row, int depth, std::string_view custSupID)
    {
        const std::string_view kind = row.textView(0);
        if (kind != "S" && kind != "s") {
            m_run.warnValue("Adressen", custSupID, "ADRESsoort", kind,
                "alleen straatadressen in XAF 4.0; dit adres is niet geschreven");
            return;
        }
        m_doc->open(depth, "streetAddress");
        for (int i = 0; i < 6; ++i) {
            m_run.checkElement("Adressen", custSupID, kAddressFields[i], row.textView(i + 1));
            m_doc->optionalValue(depth + 1, kAddressFields[i], row.textView(i + 1));
        }
        m_doc->close(depth, "streetAddress");
    }

    Status writeCompanyAddresses()
    {
        auto addresses
            = m_run.prepare(std::string(kAddressSelect) + " WHERE custSupID = '****' ORDER BY ADRESsoort DESC, rowid");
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
        auto columns = ColumnIndex::of(*relations, "Relaties", kRelationColumns);
        if (!columns)
            return columns.error();
        // Addresses of the relation's own administration.
        auto addresses = m_run.prepare(std::string(kAddressSelect)
            + " WHERE custSupID = ?1 AND companyIdent IS ?2 AND fiscalYear IS ?3 AND ADRESstatus = 'C' "
              "ORDER BY ADRESsoort DESC, rowid");
        if (!addresses)
            return addresses.error();

        const ColumnIndex& c = *columns;
        while (relations->step()) {
            const sqlite::Statement& row = *relations;
            m_doc->open(3, "customerSupplier");
            const std::string_view id = row.textView(c[rCustSupID]);
            m_run.checkElement("Relaties", id, "custSupID", id);
            m_doc->value(4, "custSupID", id);
            for (int i = rFirstOptional; i <= rClBalTp; ++i) {
                const std::string_view value = row.textView(c[i]);
                m_run.checkElement("Relaties", id, kRelationColumns[i], value);
                if (i == rTaxCountry) {
                    if (characterCount(value) == 2)
                        m_doc->value(4, kRelationColumns[i], value);
                    continue;
                }
                m_doc->optionalValue(4, kRelationColumns[i], value);
            }
            addresses->reset();
            addresses->bind(1, row.textView(c[rCustSupID]));
            bindKeyPart(*addresses, 2, row, c[rCompany]);
            bindKeyPart(*addresses, 3, row, c[rYear]);
            while (addresses->step()) {
                writeAddress(*addresses, 4, row.textView(c[rCustSupID]));
                if (Status s = m_run.stopped(); !s)
                    return s;
            }
            if (!addresses->ok())
                return addresses->error();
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

    // ---- General ledger, VAT codes, periods ----

    Status writeGeneralLedger()
    {
        m_doc->open(2, "generalLedger");
        auto accounts = m_run.count("SELECT count(*) FROM Grootboek");
        if (!accounts)
            return accounts.error();
        m_run.phase("GROOT", *accounts);
        if (Status s = warnAccountKinds(m_run, "'B', 'P'"); !s)
            return s;
        auto written = writeRows(m_run,
            { "SELECT * FROM Grootboek ORDER BY accID, rowid", "Grootboek", {}, "ledgerAccount", 3, kLedgerColumns,
                kLedgerElements, true, 2 });
        if (!written)
            return written.error();
        m_doc->close(2, "generalLedger");
        return Status::success();
    }

    Status writeVatCodes()
    {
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
        auto written = writeRows(
            m_run, { "SELECT * FROM Perioden ORDER BY rowid", "Perioden", "periods", "period", 3, kPeriodColumns });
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
        JournalLoop loop(kJournalColumns, kLineColumns);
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
        m_doc->value(4, "jrnID", id);
        m_doc->value(4, "desc", journal.textView(jDesc));
        m_doc->optionalValue(4, "jrnTp", journal.textView(jJrnTp));
        m_doc->optionalValue(4, "offsetAccID", journal.textView(jOffsetAccID));
        return Status::success();
    }

    Status transactionStart(const sqlite::Statement& line, std::string_view key, bool previousOpen) override
    {
        if (previousOpen)
            m_doc->close(4, "transaction");
        m_doc->open(4, "transaction");
        m_run.checkElement("Transactieregels", key, "nr", "Trnr", key);
        m_run.checkElement("Transactieregels", key, "Source", "sourceID", line.textView(lSourceID));
        m_run.checkElement("Transactieregels", key, "User", "userID", line.textView(lUserID));
        m_doc->value(5, "nr", key);
        m_doc->value(5, "desc", line.textView(lTrdesc));
        m_doc->valueOrSelfClosing(5, "periodNumber", line.textView(lPeriodNumber));
        const TransactionDate date = transactionDate(line, lTrDt, lEffDate);
        if (date.date) {
            m_doc->dateValue(5, "trDt", *date.date);
        } else {
            // The report names the stored transaction number, empty for a generated key.
            m_run.reportDate(date.shown, line.textView(lTrnr), line.textView(lJrnID), "trDt", m_run.position());
        }
        m_doc->optionalValue(5, "Source", line.textView(lSourceID));
        m_doc->optionalValue(5, "User", line.textView(lUserID));
        return Status::success();
    }

    // effDate or settDate: the date when it reads as one, nothing when empty,
    // a report when unreadable.
    void lineDate(const sqlite::Statement& line, int column, std::string_view name)
    {
        const std::string_view stored = line.textView(column);
        if (stored.empty()) {
            if (name == "effDate")
                m_run.warnValue("Transactieregels", line.textView(lTrnr), name, stored, "leeg");
            return;
        }
        if (const auto date = readDate(stored)) {
            m_doc->dateValue(6, name, *date);
            return;
        }
        m_run.reportDate(stored, line.textView(lTrnr), line.textView(lJrnID), name, m_run.position());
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
        lineDate(line, lEffDate, "effDate");
        lineDate(line, lSettDate, "settDate");
        doc.optionalValue(6, "desc", line.textView(lDesc));
        if (!line.isNull(lAmnt) && !line.textView(lAmnt).empty())
            writeAmount(doc, 6, "amnt", line.real(lAmnt), m_scratch);
        doc.optionalValue(6, "amntTp", line.textView(lAmntTp));
        for (int i = lCustSupID; i <= lOffsetBankAccNr; ++i) {
            const std::size_t at = static_cast<std::size_t>(i - lCustSupID);
            m_run.checkElement(
                "Transactieregels", key, kLineReferenceNames[at], kLineReferenceColumns[at], line.textView(i));
            doc.optionalValue(6, kLineReferenceNames[at], line.textView(i));
        }
        if (Status s = writeVatAndCurrency(doc, line, lVatID, m_vatDetails, m_scratch); !s)
            return s;
        doc.close(5, "trLine");
        return Status::success();
    }

    Status journalEnd(const sqlite::Statement&, bool hadLines) override
    {
        if (hadLines)
            m_doc->close(4, "transaction");
        m_doc->close(3, "journal");
        return Status::success();
    }

    ExportRun& m_run;
    XmlDocument* m_doc = nullptr;
    LineVatDetails m_vatDetails { lNr };
    std::string m_scratch;
};

} // namespace

Status WriteXAF4(ROZazude& engine, JobContext& job)
{
    ExportRun run(engine, "40", job);
    Xaf4Writer writer(run);
    return run.finish(writer.write());
}

std::vector<std::string> xaf4LineStatements()
{
    const JournalLoop loop(kJournalColumns, kLineColumns);
    return { JournalLoop::summarySql(), loop.journalSql(), loop.lineSql(), LineVatDetails::sql() };
}

void registerXaf4Writer()
{
    ROZazude::registerWriter(
        "40", [](ROZazude& engine, const ROZazude::WriteRequest&, JobContext& job) { return WriteXAF4(engine, job); });
}

} // namespace tallyrin::exports
