// Every reader's fixture imported, written in every auditfile format, checked
// against the format's public schema and read back: what the format carries
// comes back field by field.

#include "core/error_report.h"
#include "core/job_context.h"
#include "database/conversion_engine.h"
#include "export/flat_writer.h"
#include "export/xaf2_writer.h"
#include "export/xaf3_writer.h"
#include "export/xaf4_writer.h"
#include "import/flat_reader.h"
#include "platform/sqlite.h"
#include "support/financial_import.h"
#include "support/run_command.h"
#include "support/writable_database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace tallyrin;
using tallyrin::testing::FinancialImport;
namespace fs = std::filesystem;

namespace {

const std::string kFixtures = TALLYRIN_FIXTURES_DIR;

// Reads `file` of `typeCode` into the import's working database.
Status readInto(FinancialImport& import, const std::string& file, const std::string& typeCode)
{
    if (typeCode != "10")
        return import.read({ file }, typeCode);
    ROZazude engine;
    engine.fDatabase = import.database();
    engine.fAuditfileIN = { file };
    JobContext job;
    return import::ReadADF(engine, {}, job);
}

struct Format {
    const char* code;
    const char* readAs;
    const char* schema; // nullptr: no public schema
    // The root namespace written and the one of the schema, when they differ.
    const char* namespaceWritten;
    const char* namespaceOfSchema;
    std::function<Status(ROZazude&, JobContext&)> write;
};

const Format kFormats[] = {
    { "10", "10", nullptr, nullptr, nullptr,
        [](ROZazude& engine, JobContext& job) { return exports::WriteADF(engine, job); } },
    { "20", "20", "clair2-auditfile.xsd", nullptr, nullptr,
        [](ROZazude& engine, JobContext& job) { return exports::WriteXAF2(engine, job); } },
    { "31", "30", "XmlAuditfileFinancieel3.1.xsd", nullptr, nullptr,
        [](ROZazude& engine, JobContext& job) { return exports::WriteXAF3(engine, "31", job); } },
    { "32", "30", "XmlAuditfileFinancieel3.2.1.xsd", "http://www.auditfiles.nl/XAF/3.2\"",
        "http://www.odb.belastingdienst.nl/Belastingdienst/BCPP/1.0/structures/XmlAuditfileFinancieel3.2.1\"",
        [](ROZazude& engine, JobContext& job) { return exports::WriteXAF3(engine, "32", job); } },
    { "40", "40", "XmlAuditfileFinancieel4.0.xsd", nullptr, nullptr,
        [](ROZazude& engine, JobContext& job) { return exports::WriteXAF4(engine, job); } },
};

// xmllint's verdict on `file` against the format's schema.
tallyrin::testing::CommandResult validate(const Format& format, const fs::path& file)
{
    std::string checked = file.string();
    if (format.namespaceWritten) {
        std::string text = tallyrin::testing::readFile(checked);
        const std::size_t at = text.find(format.namespaceWritten);
        EXPECT_NE(at, std::string::npos);
        if (at != std::string::npos)
            text.replace(at, std::strlen(format.namespaceWritten), format.namespaceOfSchema);
        checked += ".checked.xml";
        tallyrin::testing::writeFile(checked, text);
    }
    return tallyrin::testing::runCommand("xmllint --noout --schema "
        + tallyrin::testing::shellQuote(kFixtures + "/schemas/" + format.schema) + " "
        + tallyrin::testing::shellQuote(checked));
}

// A compared field: its name, the SQL expression of its value (NULL and empty
// alike), and the group of rows it belongs to.
struct Field {
    const char* name;
    const char* expression;
};

struct Group {
    const char* name;
    const char* from; // FROM, WHERE and ORDER BY of the group's rows
    std::vector<Field> fields;
};

// The amount with the sign of its side.
#define SIGNED "(CASE WHEN upper(amntTp) = 'C' THEN -amnt ELSE amnt END)"
// The VAT amount with the sign of its side (0 without one).
#define SIGNED_VAT "(CASE WHEN upper(vatAmntTp) = 'D' THEN coalesce(vatAmnt, 0) ELSE 0 - coalesce(vatAmnt, 0) END)"

const Group kGroups[] = {
    { "company", "FROM Algemeen ORDER BY rowid", { { "companyName", "coalesce(companyName, '')" } } },
    { "company address", "FROM Adressen WHERE custSupID = '****' AND ADRESsoort = 'S' ORDER BY rowid",
        { { "own streetname", "coalesce(streetname, '')" }, { "own number", "coalesce(number, '')" },
            { "own city", "coalesce(city, '')" }, { "own postalCode", "coalesce(postalCode, '')" } } },
    { "accounts", "FROM Grootboek ORDER BY accID",
        { { "accID", "accID" }, { "accDesc", "coalesce(accDesc, '')" }, { "accTp", "coalesce(accTp, '')" } } },
    { "relations", "FROM Relaties ORDER BY custSupID",
        { { "custSupID", "custSupID" }, { "custSupName", "coalesce(custSupName, '')" },
            { "custSupTp", "coalesce(custSupTp, '')" } } },
    { "relation addresses",
        "FROM Adressen WHERE custSupID <> '****' AND coalesce(streetname, '') || coalesce(number, '') || "
        "coalesce(city, '') || coalesce(postalCode, '') || coalesce(country, '') <> '' ORDER BY custSupID, ADRESsoort",
        { { "address custSupID", "custSupID" }, { "address kind", "ADRESsoort" },
            { "streetname", "coalesce(streetname, '')" }, { "number", "coalesce(number, '')" },
            { "city", "coalesce(city, '')" }, { "postalCode", "coalesce(postalCode, '')" },
            { "country", "coalesce(country, '')" } } },
    { "journals", "FROM Dagboek ORDER BY jrnID",
        { { "jrnID", "jrnID" }, { "journal desc", "coalesce(\"desc\", '')" } } },
    // A line's side by its signed amount: a stored negative credit is a debit.
    { "totals", "FROM Transactieregels",
        { { "line count", "count(*)" }, { "debit total", "printf('%.2f', total(max(" SIGNED ", 0)))" },
            { "credit total", "printf('%.2f', total(max(-" SIGNED ", 0)))" },
            { "signed total", "printf('%.2f', total(" SIGNED "))" } } },
    { "opening balance", "FROM Transactieregels WHERE jrnID = '*BB*' ORDER BY accID, " SIGNED,
        { { "opening accID", "accID" }, { "opening amount", "printf('%.2f', " SIGNED ")" } } },
    { "lines", "FROM Transactieregels WHERE jrnID <> '*BB*' ORDER BY jrnID, Trnr, accID, " SIGNED ", \"desc\"",
        { { "line jrnID", "jrnID" }, { "Trnr", "coalesce(Trnr, '')" }, { "nr", "coalesce(nr, '')" },
            { "accID", "coalesce(accID, '')" }, { "docRef", "coalesce(docRef, '')" }, { "trDt", "coalesce(trDt, '')" },
            { "effDate", "coalesce(effDate, '')" }, { "Trdesc", "coalesce(Trdesc, '')" },
            { "periodNumber", "ltrim(coalesce(periodNumber, ''), '0')" }, { "desc", "coalesce(\"desc\", '')" },
            { "amount", "printf('%.2f', " SIGNED ")" }, { "line custSupID", "coalesce(custSupID, '')" },
            { "line vatID", "coalesce(vatID, '')" }, { "line vatPerc", "printf('%.2f', coalesce(vatPerc, 0))" },
            { "line vatAmnt", "printf('%.2f', " SIGNED_VAT ")" } } },
    { "VAT rows", "FROM BTWdetails ORDER BY jrnID, Trnr, nr, vatID",
        { { "VAT line", "coalesce(jrnID, '') || '/' || coalesce(Trnr, '') || '/' || coalesce(nr, '')" },
            { "VAT vatID", "coalesce(vatID, '')" }, { "VAT vatPerc", "printf('%.2f', coalesce(vatPerc, 0))" },
            { "VAT vatAmnt", "printf('%.2f', abs(coalesce(vatAmnt, 0)))" },
            // The side of the signed amount: a negative debit is a credit.
            { "VAT vatAmntTp",
                "CASE WHEN vatAmnt < 0 AND upper(vatAmntTp) = 'D' THEN 'C' WHEN vatAmnt < 0 AND upper(vatAmntTp) = 'C' "
                "THEN 'D' ELSE upper(coalesce(vatAmntTp, '')) END" } } },
};

// The fields each format cannot carry, as the test names them.
const struct {
    const char* format;
    std::set<std::string> fields;
} kLimits[] = {
    // Fixed-width records: no transaction description, street and number in
    // one field, no postal code of the company, one VAT code and percentage
    // per line without amount, relations and accounts only as far as lines
    // name them, texts no longer than their field.
    { "10",
        { "Trdesc", "streetname", "number", "own number", "own postalCode", "line vatPerc", "line vatAmnt",
            "VAT rows rows", "relations rows", "relation addresses rows", "accounts rows", "accDesc", "desc",
            "journal desc" } },
    // The header's address is the street name alone; a line's one VAT block
    // holds the amount or else the percentage; record ids are numbered
    // through the file.
    // Texts are cut at 50 characters, and a transaction number that several
    // journals hold gets its journal before it.
    { "20",
        { "own number", "nr", "line vatPerc", "VAT rows rows", "VAT line", "VAT vatPerc", "Trnr", "Trdesc", "desc",
            "accDesc", "journal desc" } },
    { "31", {} },
    { "32", {} },
    // Street addresses only: postal addresses are not written.
    { "40", { "relation addresses rows" } },
};

const std::set<std::string>& limitsOf(const std::string& format)
{
    for (const auto& limit : kLimits) {
        if (format == limit.format)
            return limit.fields;
    }
    static const std::set<std::string> none;
    return none;
}

// ---- What each schema carries, read from the schemas themselves ----

// Every "parent/child" pair of element names the schema declares, read once per schema.
std::set<std::string> readSchemaPairs(const std::string& schema);

const std::set<std::string>& schemaPairs(const std::string& schema)
{
    static std::map<std::string, std::set<std::string>> read;
    auto it = read.find(schema);
    if (it == read.end())
        it = read.emplace(schema, readSchemaPairs(schema)).first;
    return it->second;
}

std::set<std::string> readSchemaPairs(const std::string& schema)
{
    const std::string text = tallyrin::testing::readFile(kFixtures + "/schemas/" + schema);
    std::set<std::string> pairs;
    std::vector<std::string> open;
    for (std::size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
        const std::size_t end = text.find('>', at);
        if (end == std::string::npos)
            break;
        const std::string tag = text.substr(at, end - at + 1);
        const bool closing = tag.rfind("</", 0) == 0;
        const std::size_t colon = tag.find(':');
        const std::string local = colon == std::string::npos
            ? std::string()
            : tag.substr(colon + 1, tag.find_first_of(" \t\r\n>/", colon) - colon - 1);
        if (local != "element")
            continue;
        if (closing) {
            if (!open.empty())
                open.pop_back();
            continue;
        }
        const std::size_t name = tag.find("name=\"");
        if (name == std::string::npos)
            continue; // a reference
        const std::string element = tag.substr(name + 6, tag.find('"', name + 6) - name - 6);
        if (!open.empty())
            pairs.insert(open.back() + "/" + element);
        if (tag[tag.size() - 2] != '/')
            open.push_back(element);
    }
    return pairs;
}

// Rows of a working-database table whose columns a format writes under the
// same parent elements: the parents per format family ("20", "3x", "40").
struct Scope {
    const char* name;
    const char* table;
    const char* where;
    const char* parents20;
    const char* parents3x;
    const char* parents40;
    // A pair the schema must have for the scope to be written at all (none when empty).
    const char* required = "";
};

#define ADDRESS_NOT_EMPTY                                                                                              \
    " AND coalesce(streetname, '') || coalesce(number, '') || coalesce(city, '') || coalesce(postalCode, '') || "      \
    "coalesce(country, '') <> ''"

const Scope kScopes[] = {
    { "Algemeen", "Algemeen", "", "header", "header company", "header company" },
    { "own address", "Adressen", "WHERE custSupID = '****'", "header", "streetAddress postalAddress", "streetAddress" },
    { "street address", "Adressen", "WHERE custSupID <> '****' AND upper(ADRESsoort) = 'S'" ADDRESS_NOT_EMPTY,
        "streetAddress", "streetAddress", "streetAddress" },
    { "postal address", "Adressen", "WHERE custSupID <> '****' AND upper(ADRESsoort) <> 'S'" ADDRESS_NOT_EMPTY,
        "postalAddress", "postalAddress", "postalAddress" },
    { "Relaties", "Relaties", "", "customerSupplier", "customerSupplier", "customerSupplier" },
    { "Bankrekeningen", "Bankrekeningen", "", "bankAccount", "bankAccount", "bankAccount" },
    { "Logboek", "Logboek", "", "changeInfo", "changeInfo", "changeInfo" },
    { "Grootboek", "Grootboek", "", "ledgerAccount", "ledgerAccount", "ledgerAccount" },
    { "Basics", "Basics", "", "basic", "basic", "basic" },
    { "BTWcodes", "BTWcodes", "", "vatCode", "vatCode", "vatCode" },
    { "Perioden", "Perioden", "", "period", "period", "period" },
    { "Subadministratie", "Subadministratie", "", "subledger", "subledger", "subledger" },
    { "Subadmregel", "Subadmregel", "", "sbLine vat currency", "sbLine vat currency", "sbLine vat currency",
        "subledger/sbLine" },
    { "Dagboek", "Dagboek", "", "journal", "journal", "journal" },
    { "Transacties", "Transacties", "WHERE jrnID <> '*BB*'", "", "transaction", "transaction" },
    { "Transactieregels", "Transactieregels", "", "line transaction vat currency", "trLine transaction vat currency",
        "trLine transaction vat currency" },
    { "BTWdetails", "BTWdetails", "", "vat", "vat", "vat" },
};

// A column written under another element name than its own.
const struct {
    const char* family;
    const char* scope;
    const char* column;
    const char* element;
} kElementNames[] = {
    { "20", "Algemeen", "companyIdent", "companyID" },
    { "20", "Algemeen", "taxRegIdent", "taxRegistrationNr" },
    { "20", "Algemeen", "curCode", "currencyCode" },
    { "20", "Algemeen", "softwareDesc", "productID" },
    { "20", "Algemeen", "softwareVersion", "productVersion" },
    { "20", "own address", "streetname", "companyAddress" },
    { "20", "own address", "city", "companyCity" },
    { "20", "own address", "postalCode", "companyPostalCode" },
    { "20", "Relaties", "custSupTp", "type" },
    { "20", "Relaties", "taxRegIdent", "taxRegistrationNr" },
    { "20", "Relaties", "custSupName", "companyName" },
    { "20", "Grootboek", "accID", "accountID" },
    { "20", "Grootboek", "accDesc", "accountDesc" },
    { "20", "Grootboek", "accTp", "accountType" },
    { "20", "Dagboek", "jrnID", "journalID" },
    { "20", "Dagboek", "desc", "description" },
    { "20", "Dagboek", "jrnTp", "type" },
    { "20", "Transactieregels", "Trnr", "transactionID" },
    { "20", "Transactieregels", "Trdesc", "description" },
    { "20", "Transactieregels", "periodNumber", "period" },
    { "20", "Transactieregels", "trDt", "transactionDate" },
    { "20", "Transactieregels", "nr", "recordID" },
    { "20", "Transactieregels", "accID", "accountID" },
    { "20", "Transactieregels", "docRef", "documentID" },
    { "20", "Transactieregels", "effDate", "effectiveDate" },
    { "20", "Transactieregels", "desc", "description" },
    { "20", "Transactieregels", "amnt", "debitAmount" },
    { "20", "Transactieregels", "amntTp", "debitAmount" },
    { "20", "Transactieregels", "costID", "costDesc" },
    { "20", "Transactieregels", "prodID", "productDesc" },
    { "20", "Transactieregels", "projID", "projectDesc" },
    { "20", "Transactieregels", "vatID", "vatCode" },
    { "20", "Transactieregels", "vatPerc", "vatPercentage" },
    { "20", "Transactieregels", "vatAmnt", "vatAmount" },
    { "20", "Transactieregels", "vatAmntTp", "vatAmount" },
    { "20", "Transactieregels", "curCode", "currencyCode" },
    { "20", "Transactieregels", "curAmnt", "currencyDebitAmount" },
    { "20", "BTWdetails", "vatID", "vatCode" },
    { "20", "BTWdetails", "vatPerc", "vatPercentage" },
    { "20", "BTWdetails", "vatAmnt", "vatAmount" },
    { "20", "BTWdetails", "vatAmntTp", "vatAmount" },
    { "3x", "Transactieregels", "Trnr", "nr" },
    { "3x", "Transactieregels", "Trdesc", "desc" },
    { "40", "Grootboek", "leadReference", "RGScode" },
    { "40", "Transactieregels", "Trnr", "nr" },
    { "40", "Transactieregels", "Trdesc", "desc" },
    { "40", "Transactieregels", "costID", "cost" },
    { "40", "Transactieregels", "prodID", "product" },
    { "40", "Transactieregels", "projID", "project" },
    { "40", "Transactieregels", "sourceID", "Source" },
    { "40", "Transactieregels", "userID", "User" },
    { "40", "Transactieregels", "Settdate", "settDate" },
};

std::string familyOf(const std::string& format)
{
    return format == "31" || format == "32" ? "3x" : format;
}

// Whether the format's schema has an element for the column in the scope.
bool carries(
    const std::set<std::string>& pairs, const std::string& family, const Scope& scope, const std::string& column)
{
    if (*scope.required && !pairs.count(scope.required))
        return false;
    std::string element = column;
    for (const auto& name : kElementNames) {
        if (family == name.family && scope.name == std::string(name.scope) && column == name.column)
            element = name.element;
    }
    const std::string parents = family == "20" ? scope.parents20 : family == "3x" ? scope.parents3x : scope.parents40;
    std::size_t start = 0;
    while (start < parents.size()) {
        std::size_t end = parents.find(' ', start);
        if (end == std::string::npos)
            end = parents.size();
        if (pairs.count(parents.substr(start, end - start) + "/" + element))
            return true;
        start = end + 1;
    }
    return false;
}

// The value of a column as compared: NULL and empty alike, numbers (also
// stored as text) with four decimals, sides in capitals, amounts with the sign
// of their side.
std::string comparedValue(const std::string& table, const std::string& column)
{
    const std::string c = "\"" + column + "\"";
    if ((table == "Transactieregels" || table == "Subadmregel") && (column == "amnt" || column == "amntTp"))
        return "printf('%.2f', CASE WHEN upper(amntTp) = 'D' THEN amnt ELSE -amnt END)";
    if ((table == "Transactieregels" || table == "BTWdetails") && (column == "vatAmnt" || column == "vatAmntTp"))
        return "CASE WHEN coalesce(vatAmnt, '') = '' THEN '' ELSE printf('%.2f', CASE WHEN upper(vatAmntTp) = 'D' "
               "THEN vatAmnt ELSE -vatAmnt END) END";
    if (column.size() > 2 && column.compare(column.size() - 2, 2, "Tp") == 0)
        return "upper(coalesce(" + c + ", ''))";
    return "CASE WHEN typeof(" + c + ") IN ('integer', 'real') OR (" + c + " <> '' AND " + c
        + " NOT GLOB '*[^0-9.]*' AND " + c + " GLOB '*[0-9]*') THEN printf('%.4f', " + c + ") ELSE coalesce(" + c
        + ", '') END";
}

// The columns of the scope the format's schema carries whose values differ
// between the two imports, as "scope.column".
std::set<std::string> schemaDifferences(
    const FinancialImport& first, const FinancialImport& again, const std::string& format, const std::string& schema)
{
    const std::set<std::string>& pairs = schemaPairs(schema);
    const std::string family = familyOf(format);
    std::set<std::string> differing;
    // One connection to each database for all the queries: opening one reads the whole schema.
    auto firstDb = sqlite::Database::openReadOnly(first.database());
    auto againDb = sqlite::Database::openReadOnly(again.database());
    EXPECT_TRUE(firstDb.ok() && againDb.ok());
    if (!firstDb || !againDb)
        return differing;
    for (const Scope& scope : kScopes) {
        for (const std::string& column :
            FinancialImport::rows(*firstDb, std::string("SELECT name FROM pragma_table_info('") + scope.table + "')")) {
            if (!carries(pairs, family, scope, column))
                continue;
            const std::string sql = "SELECT " + comparedValue(scope.table, column) + " AS v FROM " + scope.table + " "
                + scope.where + " ORDER BY v";
            if (FinancialImport::rows(*firstDb, sql) != FinancialImport::rows(*againDb, sql))
                differing.insert(std::string(scope.name) + "." + column);
        }
    }
    return differing;
}

bool oneVatBlock(const std::string& xsd)
{
    return xsd.find("<xs:element name=\"vat\" minOccurs=\"0\">") != std::string::npos;
}

bool transactionKey(const std::string& xsd)
{
    return xsd.find("<xs:field xpath=\"transactionID\"/>") != std::string::npos;
}

bool descriptionsOf50(const std::string& xsd)
{
    const std::size_t description = xsd.find("<xs:element name=\"description\"");
    return description != std::string::npos
        && xsd.find("<xs:maxLength value=\"50\"/>", description) != std::string::npos;
}

bool percentageOrAmount(const std::string& xsd)
{
    const std::size_t vat = xsd.find("<xs:element name=\"vat\"");
    const std::size_t choice = xsd.find("<xs:choice>", vat);
    const std::size_t percentage = xsd.find("vatPercentage", vat);
    const std::size_t amount = xsd.find("vatAmount", vat);
    return vat != std::string::npos && choice < percentage && percentage < amount
        && xsd.find("</xs:choice>", choice) > amount;
}

// What a schema carries in a form that cannot hold every stored value, with
// the part of the schema that shows it.
const struct {
    const char* format;
    const char* field;
    std::function<bool(const std::string& xsd)> shown;
} kShapeLimits[] = {
    // Record ids are a key of the whole file.
    { "20", "nr",
        [](const std::string& xsd) { return xsd.find("<xs:field xpath=\"recordID\"/>") != std::string::npos; } },
    { "20", "Transactieregels.nr",
        [](const std::string& xsd) { return xsd.find("<xs:field xpath=\"recordID\"/>") != std::string::npos; } },
    // One VAT block per line holding the percentage or the amount.
    { "20", "VAT line",
        [](const std::string& xsd) { return xsd.find("<xs:field xpath=\"recordID\"/>") != std::string::npos; } },
    // One VAT block per line (no maxOccurs) holding the percentage or the amount.
    { "20", "VAT rows rows", oneVatBlock },
    { "20", "BTWdetails.vatID", oneVatBlock },
    { "20", "BTWdetails.vatAmnt", oneVatBlock },
    { "20", "BTWdetails.vatAmntTp", oneVatBlock },
    { "20", "line vatPerc", percentageOrAmount },
    // Transaction ids are a key of the whole file.
    { "20", "Trnr", transactionKey },
    { "20", "Transactieregels.Trnr", transactionKey },
    // Descriptions of at most 50 characters.
    { "20", "Trdesc", descriptionsOf50 },
    { "20", "Transactieregels.Trdesc", descriptionsOf50 },
    { "20", "desc", descriptionsOf50 },
    { "20", "Transactieregels.desc", descriptionsOf50 },
    { "20", "journal desc", descriptionsOf50 },
    { "20", "Dagboek.desc", descriptionsOf50 },
    { "20", "accDesc", descriptionsOf50 },
    { "20", "Grootboek.accDesc", descriptionsOf50 },
    { "20", "VAT vatPerc", percentageOrAmount },
    { "20", "Transactieregels.vatPerc", percentageOrAmount },
    { "20", "BTWdetails.vatPerc", percentageOrAmount },
};

// The column of a group's field that a claimed limit names.
const struct {
    const char* field;
    const char* scope;
    const char* column;
} kLimitColumns[] = {
    { "own number", "own address", "number" },
    { "relation addresses rows", "postal address", "streetname" },
};

bool shapeLimit(const std::string& format, const std::string& field)
{
    for (const auto& limit : kShapeLimits) {
        if (format == limit.format && field == limit.field)
            return true;
    }
    return false;
}

std::vector<std::string> splitRow(const std::string& row)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t bar; (bar = row.find('|', start)) != std::string::npos; start = bar + 1)
        parts.push_back(row.substr(start, bar - start));
    parts.push_back(row.substr(start));
    return parts;
}

// The names of the group's fields whose values differ between the two
// imports; "<group> rows" when the number of rows differs.
std::set<std::string> differences(const FinancialImport& first, const FinancialImport& again, const Group& group)
{
    std::string sql;
    for (const Field& field : group.fields)
        sql += (sql.empty() ? "SELECT " : ", ") + std::string(field.expression);
    sql += std::string(" ") + group.from;
    const std::vector<std::string> before = first.rows(sql);
    const std::vector<std::string> after = again.rows(sql);
    if (before.size() != after.size())
        return { std::string(group.name) + " rows" };
    std::set<std::string> differing;
    for (std::size_t r = 0; r < before.size(); ++r) {
        const std::vector<std::string> a = splitRow(before[r]);
        const std::vector<std::string> b = splitRow(after[r]);
        for (std::size_t f = 0; f < group.fields.size(); ++f) {
            if (f >= a.size() || f >= b.size() || a[f] != b[f])
                differing.insert(group.fields[f].name);
        }
    }
    return differing;
}

const struct {
    const char* fixture;
    const char* typeCode;
    // Fields the source lacks that the XML formats ask for and the writers
    // make: line numbers, VAT details of a line's own VAT block.
    std::set<std::string> made;
    // Elements whose schema errors the source's missing values cause (reported
    // as warnings by the export): no creation date, currency or effective dates.
    std::set<std::string> invalid;
    // Fields XAF 3.1, 3.2 and 4.0 have no valid form for in this source, left
    // out and reported.
    std::set<std::string> leftOutOfXaf3And4 = {};
    // The same for XAF 2.0.
    std::set<std::string> leftOutOfXaf2 = {};
} kSources[] = {
    // No VAT percentage on a VAT row, which the 3.x and 4.0 blocks ask for.
    { "conversion/xaf20.xaf", "20", { "BTWdetails.vatPerc", "Transactieregels.vatPerc" }, {} },
    { "conversion/xaf32.xaf", "30", {}, {} },
    { "conversion/xaf40.xaf", "40", {}, {} },
    { "conversion/saft.xml", "saft", {}, {} },
    // Account type "GL" (written as the format's mixed kind M, B in XAF 4.0,
    // and reported), journal type "A" (written as "Z" and reported), no
    // header dates but the selection's periods.
    { "conversion/saft_no.xml", "saft",
        { "accTp", "Grootboek.accTp", "Dagboek.jrnTp", "Algemeen.startDate", "Algemeen.endDate" }, {} },
    // The SAF-T 1.0 shape: account kinds in English words (written as their
    // letter), a country name (written as its code) and one no code stands
    // for (left out), lines without ValueDate (written with the transaction's
    // date) and a line without RecordID (numbered above the transaction's
    // highest number); no journal type, which XAF 2.0 asks for.
    { "conversion/saft10.xml", "saft",
        { "accTp", "Grootboek.accTp", "country", "own address.country", "street address.country", "effDate",
            "Transactieregels.effDate", "nr", "Transactieregels.nr", "VAT line", "Dagboek.jrnTp" },
        {} },
    { "conversion/xaf321_subledgers.xaf", "30", {}, {} },
    // The shapes of packages' files: VAT on the other side than its line and
    // negative VAT, transaction numbers counted per journal, texts longer than
    // 50 characters and a relation without a name (XAF 2.0 asks for one and
    // gets its id).
    { "conversion/xaf32_package_shapes.xaf", "30", { "custSupName", "Relaties.custSupName" }, {} },
    // One subledger of the customers per transaction.
    { "conversion/xaf321_subledger_per_transaction.xaf", "30", {}, {} },
    { "xaf/xaf321_sample.xaf", "30", {}, {} },
    // The reader's sample of odd values. What the formats ask for that it
    // lacks: transactions without a date (written 1900-01-01) or period
    // (written 0), lines without effDate (the transaction's date), journals
    // without a type (XAF 2.0). What their schemas cannot hold: a period
    // without days (left out), the company's postal address beside its
    // street address (XAF 2.0 holds one, XAF 4.0 street addresses only), a
    // country name (its code), a subledger type C (CU), a subledger line's
    // currency without amount (left out) and VAT without percentage or side
    // (0.00, C); the opening balance's subledgers are written as subledgers
    // of the transactions, which the reader counts as subledgers of their
    // own. The reader itself names the journal without id and stores the
    // company address of XAF 2.0 with its year.
    { "xaf/xaf32_sample.xaf", "30",
        { "trDt", "Transactieregels.trDt", "Transactieregels.periodNumber", "effDate", "Transactieregels.effDate",
            "Dagboek.jrnTp", "Perioden.periodNumber", "Perioden.periodDesc", "Perioden.startDatePeriod",
            "Perioden.startTimePeriod", "Perioden.endDatePeriod", "Perioden.endTimePeriod", "own address.city",
            "own address.number", "own address.numberExtension", "own address.postalCode", "own address.streetname",
            "own address.country", "own address.fiscalYear", "Subadministratie.sbType", "Subadministratie.sbDesc",
            "Subadministratie.linesCount", "Subadministratie.totalDebit", "Subadministratie.totalCredit",
            "Subadmregel.curCode", "Subadmregel.vatPerc", "Subadmregel.vatAmntTp", "journal desc", "Dagboek.desc",
            "Transacties.trDt", "Transacties.periodNumber" },
        {} },
    // The XAF 4.0 sample: an account without kind (B, or M in XAF 3),
    // transactions without date or period, lines without effDate, a country
    // name; XAF 2.0's one VAT block holds the percentage, not the amount.
    { "xaf/xaf40_sample.xaf", "40",
        { "accTp", "Grootboek.accTp", "trDt", "Transactieregels.trDt", "Transactieregels.periodNumber", "effDate",
            "Transactieregels.effDate", "own address.country", "VAT vatAmntTp", "Transactieregels.vatAmnt",
            "Transactieregels.vatAmntTp", "Transacties.trDt", "Transacties.periodNumber" },
        {} },
    // No header dates, line numbers, journal types or effective dates (the
    // writers write the transaction's date); transactions without their own
    // date or period (written from their lines). No creation date or
    // currency: the export's date and, in XAF 3, EUR.
    { "conversion/fec.xml", "fecxml",
        { "nr", "Transactieregels.nr", "Algemeen.startDate", "Algemeen.dateCreated", "Algemeen.curCode",
            "Dagboek.jrnTp", "effDate", "Transactieregels.effDate", "Transacties.trDt", "Transacties.periodNumber" },
        { "amnt" } },
    // Lines without effective dates and VAT amounts, currencies without amounts;
    // no transactions of their own (the XAF readers make them from the lines).
    // VAT codes only in the lines (the writers list them; each line's block
    // becomes a VAT row), a currency without what its block needs. A VAT
    // code and percentage without an amount has no block in XAF 3.x and 4.0.
    { "flat/round_trip.adf", "10",
        { "VAT rows rows", "BTWcodes.vatID", "BTWcodes.vatDesc", "BTWcodes.vatToPayAccID", "BTWcodes.vatToClaimAccID",
            "BTWdetails.vatID", "BTWdetails.vatPerc", "BTWdetails.vatAmnt", "BTWdetails.vatAmntTp",
            "Transactieregels.vatPerc", "Transactieregels.curCode", "effDate", "Transactieregels.effDate",
            "Transacties.nr", "Transacties.desc", "Transacties.periodNumber", "Transacties.trDt", "Transacties.amnt",
            "Transacties.amntTp", "Transacties.sourceID", "Transacties.userID" },
        // VAT codes without a rate or an amount: no block in any XML format.
        { "amnt", "desc", "currency" }, { "line vatID", "Transactieregels.vatID" },
        { "line vatID", "Transactieregels.vatID" } },
};

// Columns a writer fills when the source leaves them empty, because the
// schema asks for them: the company's tax country (its own address's, else
// NL; reported).
const std::set<std::string> kMadeByWriters = { "Algemeen.taxRegistrationCountry" };

// The names of the elements xmllint's report refuses.
std::set<std::string> refusedElements(const std::string& report)
{
    std::set<std::string> names;
    const std::string mark = "Schemas validity error : Element '";
    for (std::size_t at = report.find(mark); at != std::string::npos; at = report.find(mark, at + 1)) {
        const std::size_t start = at + mark.size();
        const std::size_t end = report.find('\'', start);
        std::string name = report.substr(start, end - start);
        if (const std::size_t brace = name.rfind('}'); brace != std::string::npos)
            name.erase(0, brace + 1);
        names.insert(name);
    }
    return names;
}

TEST(ConversionTest, EveryReaderToEveryFormatKeepsWhatTheFormatCarries)
{
    // Each limit named is one that some source shows.
    std::map<std::string, std::set<std::string>> seen;
    for (const auto& source : kSources) {
        SCOPED_TRACE(source.fixture);
        FinancialImport first;
        const Status read = readInto(first, kFixtures + "/" + source.fixture, source.typeCode);
        ASSERT_TRUE(read.ok()) << read.error().message;
        for (const Format& format : kFormats) {
            SCOPED_TRACE(std::string("format ") + format.code);
            ROZazude engine;
            engine.fDatabase = first.database();
            engine.fAuditfileOUT = first.dir().path() / (std::string("out") + format.code + ".xaf");
            JobContext job;
            const Status written = format.write(engine, job);
            ASSERT_TRUE(written.ok()) << written.error().message;
            if (format.schema) {
                const auto verdict = validate(format, engine.fAuditfileOUT);
                if (source.invalid.empty()) {
                    EXPECT_EQ(verdict.exitCode, 0) << verdict.output;
                } else {
                    for (const std::string& element : refusedElements(verdict.output))
                        EXPECT_TRUE(source.invalid.count(element)) << verdict.output;
                }
            }
            FinancialImport again;
            const Status readBack = readInto(again, engine.fAuditfileOUT.string(), format.readAs);
            ASSERT_TRUE(readBack.ok()) << readBack.error().message;
            const std::set<std::string>& limits = limitsOf(format.code);
            std::set<std::string> lost;
            for (const Group& group : kGroups) {
                for (const std::string& field : differences(first, again, group)) {
                    if (limits.count(field))
                        seen[format.code].insert(field);
                    else if (!(format.schema && source.made.count(field))
                        && !(format.schema && familyOf(format.code) != "20" && source.leftOutOfXaf3And4.count(field))
                        && !(familyOf(format.code) == "20" && source.leftOutOfXaf2.count(field)))
                        lost.insert(field);
                }
            }
            EXPECT_EQ(lost, std::set<std::string>()) << "fields the format carries came back changed";
            if (!format.schema)
                continue;
            // Every column the schema has an element for comes back.
            std::set<std::string> lostOfSchema;
            for (const std::string& field : schemaDifferences(first, again, format.code, format.schema)) {
                if (!shapeLimit(format.code, field) && !source.made.count(field) && !kMadeByWriters.count(field)
                    && !(familyOf(format.code) != "20" && source.leftOutOfXaf3And4.count(field))
                    && !(familyOf(format.code) == "20" && source.leftOutOfXaf2.count(field)))
                    lostOfSchema.insert(field);
            }
            EXPECT_EQ(lostOfSchema, std::set<std::string>()) << "columns the schema carries came back changed";
        }
    }
    for (const auto& limit : kLimits)
        EXPECT_EQ(seen[limit.format], limit.fields) << limit.format;
}

TEST(ConversionTest, EveryClaimedLimitIsOneOfTheSchema)
{
    for (const auto& limit : kLimits) {
        const Format& format = *std::find_if(std::begin(kFormats), std::end(kFormats),
            [&](const Format& f) { return f.code == std::string(limit.format); });
        if (!format.schema)
            continue;
        const std::string xsd = tallyrin::testing::readFile(kFixtures + "/schemas/" + format.schema);
        const std::set<std::string>& pairs = schemaPairs(format.schema);
        for (const std::string& field : limit.fields) {
            SCOPED_TRACE(std::string(limit.format) + " " + field);
            bool shown = false;
            for (const auto& shape : kShapeLimits) {
                if (field == shape.field && std::string(limit.format) == shape.format)
                    shown = shape.shown(xsd);
            }
            for (const auto& column : kLimitColumns) {
                if (field != column.field)
                    continue;
                const Scope& scope = *std::find_if(std::begin(kScopes), std::end(kScopes),
                    [&](const Scope& s) { return s.name == std::string(column.scope); });
                shown = !carries(pairs, familyOf(limit.format), scope, column.column);
            }
            EXPECT_TRUE(shown) << "a limit the schema does not show";
        }
    }
    // The pairs read from the schemas are the schemas' own.
    EXPECT_TRUE(schemaPairs("XmlAuditfileFinancieel3.2.1.xsd").count("trLine/workCostArrRef"));
    EXPECT_TRUE(schemaPairs("XmlAuditfileFinancieel3.1.xsd").count("sbLine/qntity"));
    EXPECT_FALSE(schemaPairs("XmlAuditfileFinancieel4.0.xsd").count("trLine/qntity"));
    EXPECT_TRUE(schemaPairs("clair2-auditfile.xsd").count("vat/vatAmount"));
    EXPECT_FALSE(schemaPairs("clair2-auditfile.xsd").count("postalAddress/property"));
}

TEST(ConversionTest, StoredValuesTheSchemaRefusesAreWrittenAsStoredAndReported)
{
    // A SAF-T general-ledger account kind "GL" (a stored value the schemas
    // refuse, now written as one they take), for XAF 2.0 a description
    // longer than its 50 characters, and for XAF 3.2 and 4.0 one of 1000
    // two-byte characters (limits 999 and 255 characters): each cut there,
    // whole in the report.
    FinancialImport source;
    const Status read = source.read({ kFixtures + "/saft/saft_sample.xml" }, "saft");
    ASSERT_TRUE(read.ok()) << read.error().message;
    ASSERT_EQ(source.rows("SELECT accTp FROM Grootboek WHERE accID = '8000'"), std::vector<std::string> { "GL" });
    const std::string longText(51, 'x');
    std::string longerText;
    for (int i = 0; i < 1000; ++i)
        longerText += "\u00e9";
    {
        auto db = tallyrin::testing::openWritable(source.database());
        ASSERT_TRUE(db->exec("UPDATE Grootboek SET accDesc = '" + longText + "' WHERE accID = '1300';").ok());
        ASSERT_TRUE(db->exec("UPDATE Grootboek SET accDesc = '" + longerText + "' WHERE accID = '8000';").ok());
    }
    const struct {
        const char* format;
        std::string written;
        std::string warning;
        bool valid = true;
    } cases[] = {
        // The kind "GL" is written as one the format has, and reported.
        { "32", "<accTp>M</accTp>",
            "Tabel / sleutel / kolom : Grootboek / 1 rekeningen / accTp  --->  \"GL\": geen van 'B', 'M', 'P'; als M "
            "geschreven (soort niet af te leiden)" },
        { "40", "<accTp>B</accTp>",
            "Tabel / sleutel / kolom : Grootboek / 1 rekeningen / accTp  --->  \"GL\": geen van 'B', 'P'; als B "
            "geschreven (soort niet af te leiden)" },
        { "20", "<accountDesc>" + longText.substr(0, 50) + "</accountDesc>",
            "Tabel / sleutel / kolom : Grootboek / 1300 / accDesc  --->  \"" + longText + "\": ingekort tot 50 tekens",
            true },
        { "32", "<accDesc>" + std::string(999, '\xE9') + "</accDesc>",
            "Tabel / sleutel / kolom : Grootboek / 8000 / accDesc  --->  \"" + longerText
                + "\": ingekort tot 999 tekens",
            true },
        { "40", "<accDesc>" + longerText.substr(0, 2 * 255) + "</accDesc>",
            "Tabel / sleutel / kolom : Grootboek / 8000 / accDesc  --->  \"" + longerText
                + "\": ingekort tot 255 tekens",
            true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const Format& format = *std::find_if(
            std::begin(kFormats), std::end(kFormats), [&](const Format& f) { return f.code == std::string(c.format); });
        ROZazude engine;
        engine.fDatabase = source.database();
        engine.fAuditfileOUT = source.dir().path() / (std::string("out") + c.format + ".xaf");
        JobContext job;
        ErrorModule::ResetERROR();
        ASSERT_TRUE(format.write(engine, job).ok());
        ErrorModule::AddERRORblock(engine.errorRows);
        EXPECT_NE(tallyrin::testing::readFile(engine.fAuditfileOUT.string()).find(c.written), std::string::npos);
        const std::vector<std::string> rows = ErrorModule::sErrorData();
        EXPECT_NE(std::find(rows.begin(), rows.end(), c.warning), rows.end());
        EXPECT_TRUE(ErrorModule::bIsError.load());
        EXPECT_EQ(validate(format, engine.fAuditfileOUT).exitCode == 0, c.valid);
    }

    // Limits count characters: as many two-byte characters as allowed are no warning.
    const struct {
        const char* format;
        int characters;
    } atLimit[] = { { "32", 999 }, { "40", 255 } };
    for (const auto& c : atLimit) {
        SCOPED_TRACE(c.format);
        std::string text;
        for (int i = 0; i < c.characters; ++i)
            text += "\u00e9";
        {
            auto db = tallyrin::testing::openWritable(source.database());
            ASSERT_TRUE(db->exec("UPDATE Grootboek SET accDesc = '" + text + "' WHERE accID = '8000';").ok());
        }
        const Format& format = *std::find_if(
            std::begin(kFormats), std::end(kFormats), [&](const Format& f) { return f.code == std::string(c.format); });
        ROZazude engine;
        engine.fDatabase = source.database();
        engine.fAuditfileOUT = source.dir().path() / (std::string("limit") + c.format + ".xaf");
        JobContext job;
        ErrorModule::ResetERROR();
        ASSERT_TRUE(format.write(engine, job).ok());
        ErrorModule::AddERRORblock(engine.errorRows);
        for (const std::string& row : ErrorModule::sErrorData())
            EXPECT_EQ(row.find("8000 / accDesc"), std::string::npos) << row;
    }
}

} // namespace
