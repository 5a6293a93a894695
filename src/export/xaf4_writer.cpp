#include "export/xaf4_writer.h"

#include "core/job_context.h"
#include "database/conversion_engine.h"
#include "export/export_run.h"
#include "export/xaf_sections.h"

namespace tallyrin::exports {

namespace {

std::string rootLine()
{
    const std::string ns(kXaf4Namespace);
    return "<auditfile xmlns=\"" + ns + "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:str=\"" + ns
        + "\" xsi:schemaLocation=\"" + ns + " XmlAuditfileXAF_4.0.xsd\">";
}

constexpr std::string_view kAddressFields[]
    = { "streetname", "number", "numberExtension", "city", "postalCode", "country" };
constexpr std::string_view kRelationColumns[]
    = { "custSupID", "custSupName", "eMail", "commerceNr", "taxRegistrationCountry", "taxRegIdent", "custSupTp",
          "opBalDesc", "opBalTp", "clBalDesc", "clBalTp", "companyIdent", "fiscalYear" };
constexpr std::string_view kLedgerColumns[] = { "accID", "accDesc", "accTp", "leadReference" };
constexpr std::string_view kLedgerElements[] = { "accID", "accDesc", "accTp", "RGScode" };
constexpr std::string_view kPeriodColumns[] = { "periodNumber", "startDatePeriod", "endDatePeriod" };
// The optional text elements of a line, from custSupID to offsetBankAccNr.
constexpr std::string_view kLineReferenceNames[] = { "custSupID", "invRef", "receivingDocRef", "shipDocRef", "cost",
    "product", "project", "workCostArrRef", "bankAccNr", "offsetBankAccNr" };
constexpr std::string_view kLineReferenceColumns[] = { "custSupID", "invRef", "receivingDocRef", "shipDocRef", "costID",
    "prodID", "projID", "workCostArrRef", "bankAccNr", "offsetBankAccNr" };

// The longest texts the schema allows.
constexpr ExportRun::ElementLimit kLengthLimits[] = { { "Commercenr", 100 }, { "RGSVersion", 20 }, { "RGScode", 255 },
    { "Source", 999 }, { "User", 999 }, { "accDesc", 255 }, { "accID", 35 }, { "bankAccNr", 35 }, { "city", 50 },
    { "commerceNr", 100 }, { "companyName", 255 }, { "cost", 999 }, { "custSupID", 35 }, { "custSupName", 50 },
    { "docRef", 255 }, { "invRef", 255 }, { "jrnID", 35 }, { "nr", 35 }, { "number", 15 }, { "numberExtension", 999 },
    { "offsetAccID", 35 }, { "offsetBankAccNr", 35 }, { "postalCode", 10 }, { "product", 999 }, { "project", 999 },
    { "receivingDocRef", 255 }, { "shipDocRef", 255 }, { "softwareDesc", 50 }, { "softwareVersion", 20 },
    { "streetname", 100 }, { "taxRegIdent", 30 }, { "vatDesc", 100 }, { "vatID", 35 }, { "vatToClaimAccID", 35 },
    { "vatToPayAccID", 35 }, { "workCostArrRef", 255 } };

// What the working database holds that the format has no element for.
constexpr NotCarried kNotCarried[] = { { "Algemeen", "companyIdent",
                                           "coalesce(Commercenr, '') NOT IN ('', companyIdent)" },
    { "Adressen", "property" }, { "Adressen", "region" }, { "Relaties", "contact" }, { "Relaties", "telephone" },
    { "Relaties", "fax" }, { "Relaties", "website" }, { "Relaties", "relationshipID" }, { "Relaties", "custSupGrpID" },
    { "Relaties", "custCreditLimit" }, { "Relaties", "supplierLimit" }, { "Bankrekeningen", "bankAccNr" },
    { "Logboek", "ID" }, { "Grootboek", "leadCode" }, { "Grootboek", "leadDescription" },
    { "Grootboek", "leadCrossRef" }, { "Basics", "basicID" }, { "Perioden", "periodDesc" },
    { "Perioden", "startTimePeriod" }, { "Perioden", "endTimePeriod" }, { "Subadmregel", "sbType" },
    { "Transacties", "amnt" }, { "Dagboek", "bankAccNr" }, { "Transactieregels", "recRef" },
    { "Transactieregels", "matchKeyID" }, { "Transactieregels", "orderRef" }, { "Transactieregels", "artGrpID" },
    { "Transactieregels", "qntityID" }, { "Transactieregels", "qntity" }, { "Transactieregels", "bankIdCd" } };

XafLayout layout()
{
    XafLayout l;
    l.encoding = XmlEncoding::Utf8;
    l.prologue = { std::string(kUtf8Declaration), rootLine() };
    l.lengthLimits = kLengthLimits;
    l.headerExtra = "RGSVersion";
    l.name = "XAF 4.0";
    l.companyIdent = false;
    // The format has street addresses only: another kind is left out and reported.
    l.addressFields = kAddressFields;
    l.postalAddresses = false;
    l.relationColumns = kRelationColumns;
    l.relationTaxCountry = 4;
    l.relationKinds = "BCS";
    l.bankAccounts = false;
    l.accountKinds = "'B', 'P'";
    l.ledgerColumns = kLedgerColumns;
    l.ledgerElements = kLedgerElements;
    l.basics = false;
    l.periodColumns = kPeriodColumns;
    l.journalBankAccount = false;
    l.sourceElement = "Source";
    l.userElement = "User";
    // The report names the stored transaction number, empty for a generated key.
    l.reportStoredNumber = true;
    l.lastTransactionDepth = 4;
    l.settlementDate = true;
    l.referenceElements = kLineReferenceNames;
    l.referenceColumns = kLineReferenceColumns;
    l.notCarried = kNotCarried;
    return l;
}

} // namespace

Status WriteXAF4(ROZazude& engine, JobContext& job)
{
    ExportRun run(engine, "40", job);
    return run.finish(writeXaf(run, layout()));
}

std::vector<std::string> xaf4LineStatements()
{
    return xafLineStatements(layout());
}

void registerXaf4Writer()
{
    ROZazude::registerWriter(
        "40", [](ROZazude& engine, const ROZazude::WriteRequest&, JobContext& job) { return WriteXAF4(engine, job); });
}

} // namespace tallyrin::exports
