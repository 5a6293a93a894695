#include "export/xaf3_writer.h"

#include "core/job_context.h"
#include "database/conversion_engine.h"
#include "export/export_run.h"
#include "export/export_values.h"
#include "export/journal_loop.h"
#include "export/xml_document.h"

namespace tallyrin::exports {

namespace {

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>";
constexpr std::string_view kRoot31
    = "<auditfile xmlns=\"http://www.auditfiles.nl/XAF/3.1\" "
      "xmlns:str=\"http://www.ec-design.nl/Abz/BCPP/1.0/structures\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xsi:schemaLocation=\"http://www.auditfiles.nl/XAF/3.1 ..\\xml\\AuditfileFinancieelVersie3.1.xsd\">";
constexpr std::string_view kRoot32Line1 = "<auditfile xmlns=\"http://www.auditfiles.nl/XAF/3.2\" "
                                          "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                                          "xsi:schemaLocation=\"http://www.auditfiles.nl/XAF/3.2";
constexpr std::string_view kRoot32Line2 = "XmlAuditfileFinancieel3.2.xsd\">";

// ---- Columns read, by section ----

constexpr std::string_view kGeneralColumns[] = { "fiscalYear", "startDate", "endDate", "curCode", "dateCreated",
    "softwareDesc", "softwareVersion", "companyIdent", "companyName", "taxRegistrationCountry", "taxRegIdent" };
enum {
    gFiscalYear,
    gStartDate,
    gEndDate,
    gCurCode,
    gDateCreated,
    gSoftwareDesc,
    gSoftwareVersion,
    gCompanyIdent,
    gCompanyName,
    gTaxCountry,
    gTaxRegIdent
};

constexpr std::string_view kAddressFields[]
    = { "streetname", "number", "numberExtension", "property", "city", "postalCode", "region", "country" };
constexpr const char* kAddressSelect = "SELECT ADRESsoort, streetname, number, numberExtension, property, city, "
                                       "postalCode, region, country FROM Adressen";

constexpr std::string_view kRelationColumns[] = { "custSupID", "custSupName", "contact", "telephone", "fax", "eMail",
    "website", "commerceNr", "taxRegistrationCountry", "taxRegIdent", "relationshipID", "custSupTp", "custSupGrpID",
    "custCreditLimit", "supplierLimit", "companyIdent", "fiscalYear" };
enum { rCustSupID, rFirstOptional = 1, rTaxCountry = 8, rTaxRegIdent = 9, rSupplierLimit = 14, rCompany, rYear };

constexpr std::string_view kLedgerColumns[]
    = { "accID", "accDesc", "accTp", "leadCode", "leadDescription", "leadReference", "leadCrossRef" };
constexpr std::string_view kBasicColumns[] = { "basicType", "basicID", "basicDesc" };
constexpr std::string_view kVatColumns[] = { "vatID", "vatDesc", "vatToPayAccID", "vatToClaimAccID" };
constexpr std::string_view kPeriodColumns[]
    = { "periodNumber", "periodDesc", "startDatePeriod", "startTimePeriod", "endDatePeriod", "endTimePeriod" };

// Journal columns after the loop's key columns.
enum { jJrnID = 0, jDesc = JournalLoop::kJournalKeyColumns, jJrnTp, jOffsetAccID, jBankAccNr };
constexpr const char* kJournalColumns = "\"desc\", jrnTp, offsetAccID, bankAccNr";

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
    lDesc,
    lAmnt,
    lAmntTp,
    lRecRef,
    lMatchKeyID,
    lCustSupID,
    lInvRef,
    lOrderRef,
    lReceivingDocRef,
    lShipDocRef,
    lCostID,
    lProdID,
    lProjID,
    lArtGrpID,
    lVatID,
    lVatPerc,
    lVatAmnt,
    lVatAmntTp,
    lCurCode,
    lCurAmnt,
};
constexpr const char* kLineColumns
    = "periodNumber, trDt, Trdesc, sourceID, userID, nr, accID, docRef, effDate, \"desc\", amnt, amntTp, recRef, "
      "matchKeyID, custSupID, invRef, orderRef, receivingDocRef, shipDocRef, costID, prodID, projID, artGrpID, "
      "vatID, vatPerc, vatAmnt, vatAmntTp, curCode, curAmnt";
// The optional text elements of a line, from recRef to artGrpID.
constexpr std::string_view kLineReferenceNames[] = { "recRef", "matchKeyID", "custSupID", "invRef", "orderRef",
    "receivingDocRef", "shipDocRef", "costID", "prodID", "projID", "artGrpID" };

// The longest texts the schema allows (the same in 3.1 and 3.2).
constexpr ExportRun::ElementLimit kLengthLimits[] = { { "accDesc", 999 }, { "accID", 35 }, { "artGrpID", 35 },
    { "bankAccNr", 35 }, { "bankIdCd", 35 }, { "basicID", 35 }, { "city", 50 }, { "commerceNr", 999 },
    { "companyIdent", 35 }, { "companyName", 999 }, { "contact", 50 }, { "costID", 35 }, { "custSupGrpID", 35 },
    { "custSupID", 35 }, { "custSupName", 50 }, { "docRef", 999 }, { "fax", 30 }, { "invRef", 999 }, { "jrnID", 35 },
    { "leadCode", 999 }, { "leadCrossRef", 999 }, { "leadDescription", 999 }, { "leadReference", 999 },
    { "matchKeyID", 35 }, { "nr", 35 }, { "number", 15 }, { "numberExtension", 999 }, { "offsetAccID", 35 },
    { "orderRef", 999 }, { "periodDesc", 50 }, { "postalCode", 10 }, { "prodID", 35 }, { "projID", 35 },
    { "property", 50 }, { "recRef", 999 }, { "receivingDocRef", 999 }, { "region", 50 }, { "relationshipID", 35 },
    { "shipDocRef", 999 }, { "softwareDesc", 50 }, { "softwareVersion", 20 }, { "sourceID", 35 },
    { "streetname", 999 }, { "taxRegIdent", 30 }, { "telephone", 30 }, { "userID", 35 }, { "vatDesc", 999 },
    { "vatID", 35 }, { "vatToClaimAccID", 35 }, { "vatToPayAccID", 35 } };

class Xaf3Writer final : public JournalVisitor {
public:
    Xaf3Writer(ExportRun& run, std::string_view version)
        : m_run(run)
        , m_version(version)
    {
    }

    Status write()
    {
        if (m_version != "31" && m_version != "32")
            return Error::make(ErrorKind::Invalid, "Onbekende XAF-versie \"" + std::string(m_version) + "\".");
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

        if (Status s = m_run.createDocument(XmlEncoding::Latin1); !s)
            return s;
        m_doc = &m_run.document();
        m_run.phase("HEAD");
        m_doc->line(kDeclaration);
        if (m_version == "31") {
            m_doc->line(kRoot31);
        } else {
            m_doc->line(kRoot32Line1);
            m_doc->line(kRoot32Line2);
        }
        writeHeader(*general, *generalColumns);
        writeCompany(*general, *generalColumns);
        general = sqlite::Statement();

        for (Status (Xaf3Writer::*section)() :
            { &Xaf3Writer::writeCompanyAddresses, &Xaf3Writer::writeRelations, &Xaf3Writer::writeGeneralLedger,
                &Xaf3Writer::writeVatCodes, &Xaf3Writer::writePeriods, &Xaf3Writer::writeTransactions }) {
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
        m_doc->close(1, "header");
    }

    void writeCompany(const sqlite::Statement& row, const ColumnIndex& c)
    {
        m_doc->open(1, "company");
        const std::string_view company = row.textView(c[gCompanyIdent]);
        m_run.checkElement("Algemeen", company, "companyIdent", company);
        m_run.checkElement("Algemeen", company, "companyName", row.textView(c[gCompanyName]));
        m_run.checkElement("Algemeen", company, "taxRegIdent", row.textView(c[gTaxRegIdent]));
        m_doc->value(2, "companyIdent", company);
        m_doc->value(2, "companyName", row.textView(c[gCompanyName]));
        writeCompanyCountry(*m_doc, row.textView(c[gTaxCountry]));
        m_doc->value(2, "taxRegIdent", row.textView(c[gTaxRegIdent]));
    }

    // ---- Addresses and bank accounts ----

    void writeAddress(const sqlite::Statement& row, int depth, std::string_view custSupID)
    {
        const std::string_view kind = row.textView(0);
        const std::string_view name = (kind == "S" || kind == "s") ? "streetAddress" : "postalAddress";
        m_doc->open(depth, name);
        for (int i = 0; i < 8; ++i) {
            m_run.checkElement("Adressen", custSupID, kAddressFields[i], row.textView(i + 1));
            m_doc->optionalValue(depth + 1, kAddressFields[i], row.textView(i + 1));
        }
        m_doc->close(depth, name);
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
        // Addresses and bank accounts of the relation's own administration.
        auto addresses = m_run.prepare(std::string(kAddressSelect)
            + " WHERE custSupID = ?1 AND companyIdent IS ?2 AND fiscalYear IS ?3 AND ADRESstatus = 'C' "
              "ORDER BY ADRESsoort DESC, rowid");
        if (!addresses)
            return addresses.error();
        auto banks = m_run.prepare("SELECT bankAccNr, bankIdCd FROM Bankrekeningen WHERE custSupID = ?1 AND "
                                   "companyIdent IS ?2 AND fiscalYear IS ?3 AND BANKstatus = 'C' ORDER BY rowid");
        if (!banks)
            return banks.error();

        const ColumnIndex& c = *columns;
        while (relations->step()) {
            const sqlite::Statement& row = *relations;
            m_doc->open(3, "customerSupplier");
            const std::string_view id = row.textView(c[rCustSupID]);
            m_run.checkElement("Relaties", id, "custSupID", id);
            m_doc->value(4, "custSupID", id);
            for (int i = rFirstOptional; i <= rSupplierLimit; ++i) {
                const std::string_view value = row.textView(c[i]);
                m_run.checkElement("Relaties", id, kRelationColumns[i], value);
                if (i == rTaxCountry) {
                    if (characterCount(value) == 2)
                        m_doc->value(4, kRelationColumns[i], value);
                    continue;
                }
                m_doc->optionalValue(4, kRelationColumns[i], value);
            }
            for (sqlite::Statement* owned : { &*addresses, &*banks }) {
                owned->reset();
                owned->bind(1, row.textView(c[rCustSupID]));
                bindKeyPart(*owned, 2, row, c[rCompany]);
                bindKeyPart(*owned, 3, row, c[rYear]);
            }
            while (addresses->step())
                writeAddress(*addresses, 4, id);
            if (!addresses->ok())
                return addresses->error();
            while (banks->step()) {
                m_run.checkElement("Bankrekeningen", id, "bankAccNr", banks->textView(0));
                m_run.checkElement("Bankrekeningen", id, "bankIdCd", banks->textView(1));
                m_doc->open(4, "bankAccount");
                m_doc->optionalValue(5, "bankAccNr", banks->textView(0));
                m_doc->optionalValue(5, "bankIdCd", banks->textView(1));
                m_doc->close(4, "bankAccount");
            }
            if (!banks->ok())
                return banks->error();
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

    // ---- General ledger, basics, VAT codes, periods ----

    Result<std::int64_t> rowCount(const std::string& table) { return m_run.count("SELECT count(*) FROM " + table); }

    Status writeGeneralLedger()
    {
        m_doc->open(2, "generalLedger");
        auto accounts = rowCount("Grootboek");
        if (!accounts)
            return accounts.error();
        m_run.phase("GROOT", *accounts);
        if (Status s = warnAccountKinds(m_run, "'B', 'M', 'P'"); !s)
            return s;
        auto written = writeRows(m_run,
            { "SELECT * FROM Grootboek ORDER BY accID, rowid", "Grootboek", {}, "ledgerAccount", 3, kLedgerColumns, {},
                true, 2 });
        if (!written)
            return written.error();
        auto basics = rowCount("Basics");
        if (!basics)
            return basics.error();
        m_run.phase("BASIC", *basics);
        auto basicsWritten = writeRows(
            m_run, { "SELECT * FROM Basics ORDER BY rowid", "Basics", "basics", "basic", 4, kBasicColumns, {}, true });
        if (!basicsWritten)
            return basicsWritten.error();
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
        m_scratch.clear();
        appendCount(m_scratch, summary->lines);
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

    static void appendCount(std::string& out, std::int64_t value) { out += std::to_string(value); }

    Status journalStart(const sqlite::Statement& journal) override
    {
        m_doc->open(3, "journal");
        const std::string_view id = journal.textView(jJrnID);
        m_run.checkElement("Dagboek", id, "jrnID", id);
        m_run.checkElement("Dagboek", id, "offsetAccID", journal.textView(jOffsetAccID));
        m_run.checkElement("Dagboek", id, "bankAccNr", journal.textView(jBankAccNr));
        m_doc->value(4, "jrnID", id);
        m_doc->value(4, "desc", journal.textView(jDesc));
        m_doc->optionalValue(4, "jrnTp", journal.textView(jJrnTp));
        m_doc->optionalValue(4, "offsetAccID", journal.textView(jOffsetAccID));
        m_doc->optionalValue(4, "bankAccNr", journal.textView(jBankAccNr));
        return Status::success();
    }

    Status transactionStart(const sqlite::Statement& line, std::string_view key, bool previousOpen) override
    {
        if (previousOpen)
            m_doc->close(4, "transaction");
        m_doc->open(4, "transaction");
        m_run.checkElement("Transactieregels", key, "nr", "Trnr", key);
        m_run.checkElement("Transactieregels", key, "sourceID", line.textView(lSourceID));
        m_run.checkElement("Transactieregels", key, "userID", line.textView(lUserID));
        m_doc->value(5, "nr", key);
        m_doc->value(5, "desc", line.textView(lTrdesc));
        m_doc->valueOrSelfClosing(5, "periodNumber", line.textView(lPeriodNumber));
        transactionDate(line, key);
        m_doc->optionalValue(5, "sourceID", line.textView(lSourceID));
        m_doc->optionalValue(5, "userID", line.textView(lUserID));
        return Status::success();
    }

    void transactionDate(const sqlite::Statement& line, std::string_view key)
    {
        const TransactionDate date = exports::transactionDate(line, lTrDt, lEffDate);
        if (date.date) {
            m_doc->dateValue(5, "trDt", *date.date);
            return;
        }
        m_run.reportDate(date.shown, key, line.textView(lJrnID), "trDt", m_run.position());
    }

    Status line(const sqlite::Statement& line, std::string_view key, std::int64_t& lineCounter) override
    {
        XmlDocument& doc = *m_doc;
        doc.open(5, "trLine");
        const std::string_view nr = line.textView(lNr);
        if (nr.empty()) {
            m_scratch.clear();
            appendCount(m_scratch, ++lineCounter);
            doc.plainValue(6, "nr", m_scratch);
        } else {
            m_run.checkElement("Transactieregels", key, "nr", nr);
            doc.value(6, "nr", nr);
        }
        m_run.checkElement("Transactieregels", key, "accID", line.textView(lAccID));
        m_run.checkElement("Transactieregels", key, "docRef", line.textView(lDocRef));
        doc.valueOrSelfClosing(6, "accID", line.textView(lAccID));
        doc.valueOrSelfClosing(6, "docRef", line.textView(lDocRef));
        const std::string_view effDate = line.textView(lEffDate);
        if (effDate.empty())
            m_run.warnValue("Transactieregels", key, "effDate", effDate, "leeg");
        if (!effDate.empty()) {
            if (const auto date = readDate(effDate)) {
                doc.dateValue(6, "effDate", *date);
            } else {
                m_run.reportDate(effDate, key, line.textView(lJrnID), "effDate", m_run.position());
            }
        }
        doc.optionalValue(6, "desc", line.textView(lDesc));
        if (!line.isEmpty(lAmnt))
            writeAmount(doc, 6, "amnt", line.real(lAmnt), m_scratch);
        doc.optionalValue(6, "amntTp", line.textView(lAmntTp));
        for (int i = lRecRef; i <= lArtGrpID; ++i) {
            m_run.checkElement("Transactieregels", key, kLineReferenceNames[i - lRecRef], line.textView(i));
            doc.optionalValue(6, kLineReferenceNames[i - lRecRef], line.textView(i));
        }
        if (Status s = writeVatAndCurrency(doc, line, lVatID, m_vatDetails, m_scratch); !s)
            return s;
        doc.close(5, "trLine");
        return Status::success();
    }

    Status journalEnd(const sqlite::Statement&, bool hadLines) override
    {
        if (hadLines)
            m_doc->close(3, "transaction");
        m_doc->close(3, "journal");
        return Status::success();
    }

    ExportRun& m_run;
    std::string_view m_version;
    XmlDocument* m_doc = nullptr;
    LineVatDetails m_vatDetails { lNr };
    std::string m_scratch;
};

} // namespace

Status WriteXAF3(ROZazude& engine, std::string_view version, JobContext& job)
{
    ExportRun run(engine, version, job);
    Xaf3Writer writer(run, version);
    return run.finish(writer.write());
}

std::vector<std::string> xaf3LineStatements()
{
    const JournalLoop loop(kJournalColumns, kLineColumns);
    return { JournalLoop::summarySql(), loop.journalSql(), loop.lineSql(), LineVatDetails::sql() };
}

void registerXaf3Writer()
{
    for (std::string_view code : { "31", "32" }) {
        ROZazude::registerWriter(code, [](ROZazude& engine, const ROZazude::WriteRequest& request, JobContext& job) {
            return WriteXAF3(engine, request.outputCode, job);
        });
    }
}

} // namespace tallyrin::exports
