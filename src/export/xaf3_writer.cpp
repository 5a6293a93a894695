/*
 * Describes XAF 3.1 and 3.2 as data and leaves the writing to writeXafFile, which the 4.0 format
 * uses too. A registered output code reaches WriteXAF3, which accepts only "31" and "32", has
 * layout build the XafLayout for that version and passes it on. The column and length tables serve
 * both versions; what differs between them is chosen inside layout. No state is kept between
 * calls.
 */
#include "export/xaf3_writer.h"

#include "core/job_context.h"
#include "database/conversion_engine.h"
#include "export/export_run.h"
#include "export/xaf_sections.h"

namespace tallyrin::exports {

namespace {
// Names of this writer alone, apart from those of the writers it is built with.
namespace xaf3_writer {

// The doubled backslashes put single ones in the file, so the schema path there reads
// ..\xml\AuditfileFinancieelVersie3.1.xsd.
constexpr std::string_view kRoot31
    = "<auditfile xmlns=\"http://www.auditfiles.nl/XAF/3.1\" "
      "xmlns:str=\"http://www.ec-design.nl/Abz/BCPP/1.0/structures\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xsi:schemaLocation=\"http://www.auditfiles.nl/XAF/3.1 ..\\xml\\AuditfileFinancieelVersie3.1.xsd\">";
// The schemaLocation attribute is left open here and closed by kRoot32Line2, so the two must stay
// adjacent and in this order. Neither string has a space between the namespace and the schema file
// name, so whitespace has to come between the entries for the attribute to read as a pair.
constexpr std::string_view kRoot32Line1 = "<auditfile xmlns=\"http://www.auditfiles.nl/XAF/3.2\" "
                                          "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                                          "xsi:schemaLocation=\"http://www.auditfiles.nl/XAF/3.2";
constexpr std::string_view kRoot32Line2 = "XmlAuditfileFinancieel3.2.xsd\">";

constexpr std::string_view kAddressFields[]
    = { "streetname", "number", "numberExtension", "property", "city", "postalCode", "region", "country" };
// taxRegistrationCountry stands at index 8, counted from 0, and layout gives that number as
// relationTaxCountry. A column added or removed before it changes the number too.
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

// The longest values the schema allows; a text (kText) is cut to its length, an
// id or code is written whole (the same in 3.1 and 3.2).
constexpr ExportRun::ElementLimit kLengthLimits[] = { { "accDesc", 999, kText }, { "accID", 35 }, { "artGrpID", 35 },
    { "bankAccNr", 35 }, { "bankIdCd", 35 }, { "basicID", 35 }, { "city", 50, kText }, { "commerceNr", 999 },
    { "companyIdent", 35 }, { "companyName", 999, kText }, { "contact", 50, kText }, { "costID", 35 },
    { "custSupGrpID", 35 }, { "custSupID", 35 }, { "custSupName", 50, kText }, { "docRef", 999 }, { "fax", 30 },
    { "invRef", 999 }, { "jrnID", 35 }, { "leadCode", 999 }, { "leadCrossRef", 999 }, { "leadDescription", 999, kText },
    { "leadReference", 999 }, { "matchKeyID", 35 }, { "nr", 35 }, { "number", 15, kText },
    { "numberExtension", 999, kText }, { "offsetAccID", 35 }, { "orderRef", 999 }, { "periodDesc", 50, kText },
    { "postalCode", 10 }, { "prodID", 35 }, { "projID", 35 }, { "qntityID", 35 }, { "property", 50, kText },
    { "recRef", 999 }, { "receivingDocRef", 999 }, { "region", 50, kText }, { "relationshipID", 35 },
    { "shipDocRef", 999 }, { "softwareDesc", 50, kText }, { "softwareVersion", 20 }, { "sourceID", 35 },
    { "streetname", 999, kText }, { "taxRegIdent", 30 }, { "telephone", 30 }, { "userID", 35 },
    { "vatDesc", 999, kText }, { "vatID", 35 }, { "vatToClaimAccID", 35 }, { "vatToPayAccID", 35 },
    { "workCostArrRef", 999 }, { "changeDescription", 999, kText }, { "sbDesc", 9999, kText }, { "trNr", 35 },
    { "trLineNr", 35 } };

// What the working database holds that the format has no element for.
constexpr NotCarried kNotCarried[] = { { "Algemeen", "RGSVersion" }, { "Algemeen", "Commercenr" },
    { "Relaties", "opBalDesc" }, { "Relaties", "opBalTp" }, { "Relaties", "clBalDesc" }, { "Relaties", "clBalTp" },
    { "Transactieregels", "Settdate" }, { "Transactieregels", "offsetBankAccNr" } };

// A version other than "31" gets the 3.2 values, so the caller must check it first. The
// initialisers have to follow the order in which XafLayout declares its fields; those not named,
// such as headerExtra and ledgerElements, keep their defaults. 9999999999 does not fit in 32 bits,
// so quantityMax needs a wider type.
XafLayout layout(std::string_view version)
{
    // For "31" the prologue ends up with two strings, for "32" with three, because the 3.2 root
    // element is split in two.
    const bool v31 = version == "31";
    std::vector<std::string> prologue { std::string(kLatin1Declaration), std::string(v31 ? kRoot31 : kRoot32Line1) };
    if (!v31)
        prologue.emplace_back(kRoot32Line2);
    // The 3.2.1 schema the 3.2 files are checked against counts lines and
    // quantities from 1 to 9999; every line is written all the same.
    return { .encoding = XmlEncoding::Latin1,
        .prologue = std::move(prologue),
        .lengthLimits = kLengthLimits,
        .name = v31 ? "XAF 3.1" : "XAF 3.2",
        .companyIdent = true,
        .addressFields = kAddressFields,
        .postalAddresses = true,
        .relationColumns = kRelationColumns,
        .relationTaxCountry = 8,
        .relationKinds = "BCOS",
        .bankAccounts = true,
        .changeLog = true,
        .accountKinds = "'B', 'M', 'P'",
        .ledgerColumns = kLedgerColumns,
        .basics = true,
        .periodColumns = kPeriodColumns,
        .transactionsNeedLines = !v31,
        .countMax = v31 ? 0 : 9999,
        .countSchema = v31 ? "" : "XAF 3.2.1",
        .periodMax = v31 ? 999 : 367,
        .subledgers = true,
        .journalBankAccount = true,
        .transactionAmount = true,
        .sourceElement = "sourceID",
        .userElement = "userID",
        .reportStoredNumber = false,
        .lastTransactionDepth = 3,
        .currencyRequired = true,
        .notCarried = kNotCarried,
        .settlementDate = false,
        .quantityMin = v31 ? 0 : 1,
        .quantityMax = v31 ? 9999999999 : 9999,
        .referenceElements = kLineReferenceNames,
        .referenceColumns = kLineReferenceNames };
}

} // namespace xaf3_writer
} // namespace

Status WriteXAF3(ROZazude& engine, std::string_view version, JobContext& job)
{
    // Checked before layout is called, which would take a code such as "40" for 3.2. The run is
    // made only to pass the error through finish; writeXafFile is not reached.
    if (version != "31" && version != "32") {
        ExportRun run(engine, version, job);
        return run.finish(Error::make(ErrorKind::Invalid, "Onbekende XAF-versie \"" + std::string(version) + "\"."));
    }
    return writeXafFile(engine, version, xaf3_writer::layout(version), job);
}

std::vector<std::string> xaf3LineStatements()
{
    // The 3.2 layout stands for both versions: they share the line reference columns and differ in
    // the prologue, the name, transactionsNeedLines and the count, period and quantity limits.
    return xafLineStatements(xaf3_writer::layout("32"));
}

void registerXaf3Writer()
{
    // One lambda serves both codes because it takes the version from the request. A code added
    // here must also pass the check in WriteXAF3, or its exports end in the unknown-version error.
    for (std::string_view code : { "31", "32" }) {
        ROZazude::registerWriter(code, [](ROZazude& engine, const ROZazude::WriteRequest& request, JobContext& job) {
            return WriteXAF3(engine, request.outputCode, job);
        });
    }
}

} // namespace tallyrin::exports
