#include "export/xaf3_writer.h"

#include "core/job_context.h"
#include "database/conversion_engine.h"
#include "export/export_run.h"
#include "export/xaf_sections.h"

namespace tallyrin::exports {

namespace {

constexpr std::string_view kRoot31
    = "<auditfile xmlns=\"http://www.auditfiles.nl/XAF/3.1\" "
      "xmlns:str=\"http://www.ec-design.nl/Abz/BCPP/1.0/structures\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xsi:schemaLocation=\"http://www.auditfiles.nl/XAF/3.1 ..\\xml\\AuditfileFinancieelVersie3.1.xsd\">";
constexpr std::string_view kRoot32Line1 = "<auditfile xmlns=\"http://www.auditfiles.nl/XAF/3.2\" "
                                          "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                                          "xsi:schemaLocation=\"http://www.auditfiles.nl/XAF/3.2";
constexpr std::string_view kRoot32Line2 = "XmlAuditfileFinancieel3.2.xsd\">";

constexpr std::string_view kAddressFields[]
    = { "streetname", "number", "numberExtension", "property", "city", "postalCode", "region", "country" };
constexpr std::string_view kRelationColumns[] = { "custSupID", "custSupName", "contact", "telephone", "fax", "eMail",
    "website", "commerceNr", "taxRegistrationCountry", "taxRegIdent", "relationshipID", "custSupTp", "custSupGrpID",
    "custCreditLimit", "supplierLimit", "companyIdent", "fiscalYear" };
constexpr std::string_view kLedgerColumns[]
    = { "accID", "accDesc", "accTp", "leadCode", "leadDescription", "leadReference", "leadCrossRef" };
constexpr std::string_view kPeriodColumns[]
    = { "periodNumber", "periodDesc", "startDatePeriod", "startTimePeriod", "endDatePeriod", "endTimePeriod" };
// The optional elements of a line, from recRef to bankIdCd (qntity a whole number).
constexpr std::string_view kLineReferenceNames[]
    = { "recRef", "matchKeyID", "custSupID", "invRef", "orderRef", "receivingDocRef", "shipDocRef", "costID", "prodID",
          "projID", "artGrpID", "workCostArrRef", "qntityID", "qntity", "bankAccNr", "bankIdCd" };

// The longest texts the schema allows (the same in 3.1 and 3.2).
constexpr ExportRun::ElementLimit kLengthLimits[] = { { "accDesc", 999 }, { "accID", 35 }, { "artGrpID", 35 },
    { "bankAccNr", 35 }, { "bankIdCd", 35 }, { "basicID", 35 }, { "city", 50 }, { "commerceNr", 999 },
    { "companyIdent", 35 }, { "companyName", 999 }, { "contact", 50 }, { "costID", 35 }, { "custSupGrpID", 35 },
    { "custSupID", 35 }, { "custSupName", 50 }, { "docRef", 999 }, { "fax", 30 }, { "invRef", 999 }, { "jrnID", 35 },
    { "leadCode", 999 }, { "leadCrossRef", 999 }, { "leadDescription", 999 }, { "leadReference", 999 },
    { "matchKeyID", 35 }, { "nr", 35 }, { "number", 15 }, { "numberExtension", 999 }, { "offsetAccID", 35 },
    { "orderRef", 999 }, { "periodDesc", 50 }, { "postalCode", 10 }, { "prodID", 35 }, { "projID", 35 },
    { "qntityID", 35 }, { "property", 50 }, { "recRef", 999 }, { "receivingDocRef", 999 }, { "region", 50 },
    { "relationshipID", 35 }, { "shipDocRef", 999 }, { "softwareDesc", 50 }, { "softwareVersion", 20 },
    { "sourceID", 35 }, { "streetname", 999 }, { "taxRegIdent", 30 }, { "telephone", 30 }, { "userID", 35 },
    { "vatDesc", 999 }, { "vatID", 35 }, { "vatToClaimAccID", 35 }, { "vatToPayAccID", 35 }, { "workCostArrRef", 999 },
    { "changeDescription", 999 }, { "sbDesc", 9999 }, { "trNr", 35 }, { "trLineNr", 35 } };

// What the working database holds that the format has no element for.
constexpr NotCarried kNotCarried[] = { { "Algemeen", "RGSVersion" }, { "Algemeen", "Commercenr" },
    { "Relaties", "opBalDesc" }, { "Relaties", "opBalTp" }, { "Relaties", "clBalDesc" }, { "Relaties", "clBalTp" },
    { "Transactieregels", "Settdate" }, { "Transactieregels", "offsetBankAccNr" } };

XafLayout layout(std::string_view version)
{
    XafLayout l;
    l.encoding = XmlEncoding::Latin1;
    if (version == "31")
        l.prologue = { std::string(kLatin1Declaration), std::string(kRoot31) };
    else
        l.prologue = { std::string(kLatin1Declaration), std::string(kRoot32Line1), std::string(kRoot32Line2) };
    l.lengthLimits = kLengthLimits;
    l.name = version == "31" ? "XAF 3.1" : "XAF 3.2";
    l.companyIdent = true;
    l.addressFields = kAddressFields;
    l.postalAddresses = true;
    l.relationColumns = kRelationColumns;
    l.relationTaxCountry = 8;
    l.relationKinds = "BCOS";
    l.bankAccounts = true;
    l.changeLog = true;
    l.subledgers = true;
    // The 3.2.1 schema the 3.2 files are checked against counts lines and
    // quantities from 1 to 9999; every line is written all the same.
    l.transactionsNeedLines = version != "31";
    if (version != "31") {
        l.quantityMin = 1;
        l.quantityMax = 9999;
        l.countMax = 9999;
        l.countSchema = "XAF 3.2.1";
        l.periodMax = 367;
    }
    l.accountKinds = "'B', 'M', 'P'";
    l.ledgerColumns = kLedgerColumns;
    l.basics = true;
    l.periodColumns = kPeriodColumns;
    l.journalBankAccount = true;
    l.transactionAmount = true;
    l.sourceElement = "sourceID";
    l.userElement = "userID";
    l.reportStoredNumber = false;
    l.lastTransactionDepth = 3;
    l.settlementDate = false;
    l.referenceElements = kLineReferenceNames;
    l.referenceColumns = kLineReferenceNames;
    l.notCarried = kNotCarried;
    return l;
}

} // namespace

Status WriteXAF3(ROZazude& engine, std::string_view version, JobContext& job)
{
    ExportRun run(engine, version, job);
    if (version != "31" && version != "32")
        return run.finish(Error::make(ErrorKind::Invalid, "Onbekende XAF-versie \"" + std::string(version) + "\"."));
    return run.finish(writeXaf(run, layout(version)));
}

std::vector<std::string> xaf3LineStatements()
{
    return xafLineStatements(layout("32"));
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
