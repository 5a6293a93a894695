/*
 * Describes XAF 4.0 as data for the XAF writer that 3.1 and 3.2 also use. Output code "40" leads
 * to WriteXAF4, which builds the layout and hands it to writeXafFile; the same layout yields the
 * line statements. The tables pair database columns with element names where the two differ, and
 * name the stored columns that the format cannot hold. No state is kept between calls.
 */
#include "export/xaf4_writer.h"

#include "core/job_context.h"
#include "database/conversion_engine.h"
#include "export/export_run.h"
#include "export/xaf_sections.h"

namespace tallyrin::exports {

namespace {
// Names of this writer alone, apart from those of the writers it is built with.
namespace xaf4_writer {

// The namespace appears three times: as the default, under the str prefix and as the first half of
// the schemaLocation pair, where the space before the file name separates the halves.
std::string rootLine()
{
    // Copied into a std::string because a string_view cannot be joined to a string with the +
    // operator here.
    const std::string ns(kXaf4Namespace);
    return "<auditfile xmlns=\"" + ns + "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:str=\"" + ns
        + "\" xsi:schemaLocation=\"" + ns + " XmlAuditfileXAF_4.0.xsd\">";
}

constexpr std::string_view kAddressFields[]
    = { "streetname", "number", "numberExtension", "city", "postalCode", "country" };
// taxRegistrationCountry is at index 4, counted from 0, which layout repeats as
// relationTaxCountry; keep the two in step. A column added here that kNotCarried lists must be
// removed there, or it would be both written and listed as not carried.
constexpr std::string_view kRelationColumns[]
    = { "custSupID", "custSupName", "eMail", "commerceNr", "taxRegistrationCountry", "taxRegIdent", "custSupTp",
          "opBalDesc", "opBalTp", "clBalDesc", "clBalTp", "companyIdent", "fiscalYear" };
constexpr std::string_view kLedgerColumns[] = { "accID", "accDesc", "accTp", "leadReference" };
// Matched by position with kLedgerColumns, so leadReference at index 3 is written as RGScode. The
// length limits go by the element name: RGScode, 255.
constexpr std::string_view kLedgerElements[] = { "accID", "accDesc", "accTp", "RGScode" };
constexpr std::string_view kPeriodColumns[] = { "periodNumber", "startDatePeriod", "endDatePeriod" };
// The optional text elements of a line, from custSupID to offsetBankAccNr.
constexpr std::string_view kLineReferenceNames[] = { "custSupID", "invRef", "receivingDocRef", "shipDocRef", "cost",
    "product", "project", "workCostArrRef", "bankAccNr", "offsetBankAccNr" };
// Matched by position with kLineReferenceNames: costID, prodID and projID at indexes 4 to 6 become
// cost, product and project. Both arrays need the same length and order, or values land in the
// wrong elements.
constexpr std::string_view kLineReferenceColumns[] = { "custSupID", "invRef", "receivingDocRef", "shipDocRef", "costID",
    "prodID", "projID", "workCostArrRef", "bankAccNr", "offsetBankAccNr" };

// The longest values the schema allows; a text (kText) is cut to its length, an
// id or code is written whole.
constexpr ExportRun::ElementLimit kLengthLimits[] = { { "Commercenr", 100 }, { "RGSVersion", 20 }, { "RGScode", 255 },
    { "Source", 999 }, { "User", 999 }, { "accDesc", 255, kText }, { "accID", 35 }, { "bankAccNr", 35 },
    { "city", 50, kText }, { "commerceNr", 100 }, { "companyName", 255, kText }, { "cost", 999 }, { "custSupID", 35 },
    { "custSupName", 50, kText }, { "docRef", 255 }, { "invRef", 255 }, { "jrnID", 35 }, { "nr", 35 },
    { "number", 15, kText }, { "numberExtension", 999, kText }, { "offsetAccID", 35 }, { "offsetBankAccNr", 35 },
    { "postalCode", 10 }, { "product", 999 }, { "project", 999 }, { "receivingDocRef", 255 }, { "shipDocRef", 255 },
    { "softwareDesc", 50, kText }, { "softwareVersion", 20 }, { "streetname", 100, kText }, { "taxRegIdent", 30 },
    { "vatDesc", 100, kText }, { "vatID", 35 }, { "vatToClaimAccID", 35 }, { "vatToPayAccID", 35 },
    { "workCostArrRef", 255 } };

// What the working database holds that the format has no element for.
constexpr NotCarried kNotCarried[] = { { "Algemeen", "companyIdent",
                                           "coalesce(Commercenr, '') <> coalesce(companyIdent, '')" },
    { "Adressen", "property" }, { "Adressen", "region" }, { "Relaties", "contact" }, { "Relaties", "telephone" },
    { "Relaties", "fax" }, { "Relaties", "website" }, { "Relaties", "relationshipID" }, { "Relaties", "custSupGrpID" },
    { "Relaties", "custCreditLimit" }, { "Relaties", "supplierLimit" }, { "Bankrekeningen", "bankAccNr" },
    { "Logboek", "ID" }, { "Grootboek", "leadCode" }, { "Grootboek", "leadDescription" },
    { "Grootboek", "leadCrossRef" }, { "Basics", "basicID" }, { "Perioden", "periodDesc" },
    { "Perioden", "startTimePeriod" }, { "Perioden", "endTimePeriod" }, { "Subadmregel", "sbType" },
    { "Transacties", "amnt" }, { "Dagboek", "bankAccNr" }, { "Transactieregels", "recRef" },
    { "Transactieregels", "matchKeyID" }, { "Transactieregels", "orderRef" }, { "Transactieregels", "artGrpID" },
    { "Transactieregels", "qntityID" }, { "Transactieregels", "qntity" }, { "Transactieregels", "bankIdCd" } };

// The format has street addresses only: another kind is left out and
// reported. The report names the stored transaction number, empty for a
// generated key.
XafLayout layout()
{
    // Setting headerExtra adds RGSVersion to the header and moves the company's columns one place
    // further in the row of Algemeen. With companyIdent false, the company's first element is left
    // out when empty, and reports on the company are keyed by fiscal year. Fields not named here,
    // such as changeLog, subledgers and the count limits, keep the defaults of XafLayout.
    return { .encoding = XmlEncoding::Utf8,
        .prologue = { std::string(kUtf8Declaration), rootLine() },
        .lengthLimits = kLengthLimits,
        .headerExtra = "RGSVersion",
        .name = "XAF 4.0",
        .companyIdent = false,
        .addressFields = kAddressFields,
        .postalAddresses = false,
        .relationColumns = kRelationColumns,
        .relationTaxCountry = 4,
        .relationKinds = "BCS",
        .bankAccounts = false,
        .accountKinds = "'B', 'P'",
        .ledgerColumns = kLedgerColumns,
        .ledgerElements = kLedgerElements,
        .basics = false,
        .periodColumns = kPeriodColumns,
        .journalBankAccount = false,
        .sourceElement = "Source",
        .userElement = "User",
        .reportStoredNumber = true,
        .lastTransactionDepth = 4,
        .notCarried = kNotCarried,
        .settlementDate = true,
        .referenceElements = kLineReferenceNames,
        .referenceColumns = kLineReferenceColumns };
}

} // namespace xaf4_writer
} // namespace

Status WriteXAF4(ROZazude& engine, JobContext& job)
{
    return writeXafFile(engine, "40", xaf4_writer::layout(), job);
}

std::vector<std::string> xaf4LineStatements()
{
    return xafLineStatements(xaf4_writer::layout());
}

void registerXaf4Writer()
{
    // The request is ignored because this writer has a single output code, so WriteXAF4 needs no
    // version argument and no check of one.
    ROZazude::registerWriter(
        "40", [](ROZazude& engine, const ROZazude::WriteRequest&, JobContext& job) { return WriteXAF4(engine, job); });
}

} // namespace tallyrin::exports
