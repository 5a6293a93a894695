// Every row of the parsers' field tables names an element that the published
// schema declares inside the record the table fills.

#include "import/xaa_fields.h"
#include "import/xaf2_fields.h"
#include "import/xaf_fields.h"
#include "import/xar_fields.h"
#include "platform/sax_reader.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

using namespace tallyrin;
using namespace tallyrin::import;

namespace {

// The names of the elements declared directly inside each element declaration
// of a schema (its anonymous type's sequence, choice or all), in lower case as
// the parsers compare them. A declaration is known by its name and by
// "parent/name".
class SchemaChildren final : public SaxHandler {
public:
    std::map<std::string, std::set<std::string>, std::less<>> children;

    void startElement(std::string_view name, const SaxAttributes& attributes) override
    {
        const bool element = name == "xsd:element" || name == "xs:element";
        if (element) {
            const std::string declared = lower(attributes.value("name"));
            if (!m_open.empty()) {
                children[m_open.back()].insert(declared);
                if (m_open.size() > 1)
                    children[m_open[m_open.size() - 2] + "/" + m_open.back()].insert(declared);
            }
            children[declared];
            m_open.push_back(declared);
        }
        m_isElement.push_back(element);
    }
    void endElement(std::string_view) override
    {
        if (m_isElement.back())
            m_open.pop_back();
        m_isElement.pop_back();
    }
    void characters(std::string_view) override { }

    static std::string lower(std::string_view name)
    {
        std::string text(name);
        for (char& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }

private:
    std::vector<std::string> m_open;
    std::vector<bool> m_isElement;
};

SchemaChildren readSchema(const std::string& file)
{
    std::ifstream in(std::string(TALLYRIN_FIXTURES_DIR) + "/schemas/" + file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    SchemaChildren schema;
    SaxReader reader(schema);
    const Status status = reader.feed(bytes.str(), true);
    EXPECT_TRUE(status.ok()) << file;
    EXPECT_FALSE(schema.children.empty()) << file;
    return schema;
}

struct TableCase {
    const char* name;
    std::vector<std::string> schemas; // the versions the parser reads
    // The elements (or "parent/element") whose children the table's record is read from.
    std::vector<std::string> records;
    std::span<const ElementField> rows;
    // Elements read beyond the schemas: names that files are known to write.
    std::set<std::string, std::less<>> beyondSchema;
};

std::vector<TableCase> tableCases()
{
    const std::vector<std::string> xaf3 = { "XmlAuditfileFinancieel3.1.xsd", "XmlAuditfileFinancieel3.2.1.xsd" };
    const std::vector<std::string> xaf4 = { "XmlAuditfileFinancieel4.0.xsd" };
    const std::vector<std::string> xaf2 = { "clair2-auditfile.xsd" };
    const std::vector<std::string> xaa = { "XmlAuditfileAfrekensystemen3.2.xsd" };
    const std::vector<std::string> xar = { "XmlAuditfileRrs1.2.xsd" };
    return {
        { "XAR general data", xar, { "header", "ITServiceProvider", "employer" }, xar::kGeneralFields.rows(), {} },
        // "usePeriod" is the earlier name of "vehicleUse".
        { "XAR use period", xar, { "vehicleUse" }, xar::kUsePeriodFields.rows(),
            { "usePeriodID", "usePeriodStartDateTime", "usePeriodEndDateTime" } },
        { "XAR trip start", xar, { "start", "start/address" }, xar::kStartFields.rows(), { "numberExtension" } },
        { "XAR trip end", xar, { "end", "end/address" }, xar::kEndFields.rows(), { "numberExtension" } },
        { "XAR same-name fields", xar,
            { "driver", "vehicle", "vehicleSystem", "vehicleAndVehicleSystem", "trip", "point", "poi", "event",
                "customEventTypeDefinition", "address", "addressNL", "changeInfo" },
            xar::kSameNameFields.rows(),
            { "qualityMarkCertNr", "tripStartDateTime", "tripEndDateTime", "vehicleOdoMeterCountStart",
                "vehicleOdoMeterCountEnd", "vehicleOdoMeterCountEndDateTime" } },
        { "XAA header", xaa, { "header" }, xaa::kHeaderFields.rows(), {} },
        { "XAA company", xaa, { "company" }, xaa::kCompanyFields.rows(), {} },
        { "XAA address", xaa, { "streetAddress", "postalAddress" }, xaf::kAddressFields.rows(), {} },
        // Names of earlier releases of the cash-register auditfile.
        { "XAA relation", xaa, { "customerSupplier" }, xaa::kRelationFields.rows(),
            { "custSupName", "commerceNr", "custSupTp" } },
        { "XAA ledger account", xaa, { "ledgerAccount", "ledgerAccount/taxonomy", "taxonomy/entryPoint" },
            xaa::kLedgerFields.rows(), { "accDesct" } },
        { "XAA master record", xaa, { "basic", "vatCode", "period", "employee", "employee/employeeRole", "article" },
            xaa::kMasterFields.rows(), { "vatCode", "standardVatCode" } },
        { "XAA location", xaa, { "location", "location/streetAddress" }, xaa::kLocationFields.rows(), {} },
        { "XAA cash register", xaa, { "cashregister" }, xaa::kRegisterFields.rows(), {} },
        { "XAA event", xaa, { "event" }, xaa::kEventFields.rows(), {} },
        { "XAA cash transaction", xaa, { "cashtransaction" }, xaa::kTransactionFields.rows(), {} },
        { "XAA line", xaa, { "ctLine" }, xaa::kLineFields.rows(), {} },
        { "XAA line VAT", xaa, { "ctLine/vat" }, xaa::kVatFields.rows(), {} },
        { "XAF 2 header", xaf2, { "header" }, xaf2::kHeaderFields.rows(),
            { "SoftwareCompanyName", "AuditFileDateCreated" } },
        { "XAF 2 company address", xaf2, { "header" }, xaf2::kCompanyAddressFields.rows(), {} },
        { "XAF 2 ledger account", xaf2, { "ledgerAccount" }, xaf2::kLedgerFields.rows(), {} },
        { "XAF 2 relation", xaf2, { "customerSupplier" }, xaf2::kRelationFields.rows(), {} },
        { "XAF 2 address", xaf2, { "streetAddress", "postalAddress" }, xaf2::kAddressFields.rows(), {} },
        { "XAF 2 transaction", xaf2, { "transaction" }, xaf2::kTransactionFields.rows(), {} },
        { "XAF 2 line", xaf2, { "line", "line/vat", "line/currency" }, xaf2::kLineFields.rows(), {} },
        { "XAF 3 address", xaf3, { "streetAddress", "postalAddress" }, xaf::kAddressFields.rows(), {} },
        { "XAF 3 opening line", xaf3, { "obLine" }, xaf::kOpeningLineFields.rows(), {} },
        { "XAF 3 header", xaf3, { "header" }, xaf3::kHeaderFields.rows(), {} },
        { "XAF 3 company", xaf3, { "company" }, xaf3::kCompanyFields.rows(), {} },
        { "XAF 3 relation", xaf3, { "customerSupplier" }, xaf3::kRelationFields.rows(), {} },
        { "XAF 3 bank account", xaf3, { "bankAccount" }, xaf3::kBankFields.rows(), {} },
        { "XAF 3 change entry", xaf3, { "changeInfo" }, xaf3::kChangeFields.rows(), {} },
        { "XAF 3 ledger account", xaf3, { "ledgerAccount" }, xaf3::kLedgerFields.rows(), { "accDesct" } },
        { "XAF 3 basic, VAT code, period", xaf3, { "basic", "vatCode", "period" }, xaf3::kListItemFields.rows(), {} },
        { "XAF 3 journal", xaf3, { "journal" }, xaf3::kJournalFields.rows(), {} },
        { "XAF 3 transaction", xaf3, { "transaction" }, xaf3::kTransactionFields.rows(), {} },
        { "XAF 3 line", xaf3, { "trLine" }, xaf3::kLineFields.rows(), {} },
        { "XAF 3 line currency", xaf3, { "trLine/currency" }, xaf::kCurrencyFields.rows(), { "curAmntREAL" } },
        { "XAF 3 line VAT", xaf3, { "trLine/vat" }, xaf::kVatFields.rows(), {} },
        { "XAF 3 subledger", xaf3, { "subledger" }, xaf3::kSubledgerFields.rows(), {} },
        { "XAF 3 subledger line", xaf3, { "sbLine", "sbLine/vat", "sbLine/currency", "obSbLine" },
            xaf3::kSubledgerLineFields.rows(), {} },
        { "XAF 3 opening subledger line", xaf3, { "obSubledger", "obSbLine" }, xaf3::kOpeningSubledgerLineFields.rows(),
            {} },
        { "XAF 4 header", xaf4, { "header" }, xaf4::kHeaderFields.rows(), {} },
        { "XAF 4 company", xaf4, { "company" }, xaf4::kCompanyFields.rows(), {} },
        { "XAF 4 address", xaf4, { "streetAddress" }, xaf4::kAddressFields.rows(), {} },
        { "XAF 4 opening line", xaf4, { "obLine" }, xaf::kOpeningLineFields.rows(), {} },
        { "XAF 4 relation", xaf4, { "customerSupplier" }, xaf4::kRelationFields.rows(), {} },
        { "XAF 4 ledger account", xaf4, { "ledgerAccount" }, xaf4::kLedgerFields.rows(), { "accDesct" } },
        { "XAF 4 VAT code, period", xaf4, { "vatCode", "period" }, xaf4::kListItemFields.rows(), { "periodDesc" } },
        { "XAF 4 journal", xaf4, { "journal" }, xaf4::kJournalFields.rows(), {} },
        { "XAF 4 transaction", xaf4, { "transaction" }, xaf4::kTransactionFields.rows(), {} },
        { "XAF 4 line", xaf4, { "trLine" }, xaf4::kLineFields.rows(), {} },
        { "XAF 4 line currency", xaf4, { "trLine/currency" }, xaf::kCurrencyFields.rows(), { "curAmntREAL" } },
        { "XAF 4 line VAT", xaf4, { "trLine/vat" }, xaf::kVatFields.rows(), {} },
    };
}

TEST(ElementFieldsTest, EveryRowIsAChildOfItsRecordInTheSchema)
{
    std::map<std::string, SchemaChildren> schemas;
    for (const TableCase& c : tableCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.rows.empty());
        for (const std::string& file : c.schemas) {
            if (!schemas.contains(file))
                schemas.emplace(file, readSchema(file));
        }
        for (const ElementField& row : c.rows) {
            const std::string element = SchemaChildren::lower(tokenName(row.element));
            bool declared = false;
            for (const std::string& file : c.schemas) {
                const auto& children = schemas.at(file).children;
                for (const std::string& record : c.records) {
                    const auto found = children.find(SchemaChildren::lower(record));
                    ASSERT_NE(found, children.end()) << record << " in " << file;
                    declared = declared || found->second.contains(element);
                }
            }
            if (c.beyondSchema.contains(tokenName(row.element)))
                EXPECT_FALSE(declared) << element << " is declared after all";
            else
                EXPECT_TRUE(declared) << element << " is not declared in " << c.records.front();
        }
    }
}

// A table finds each row under its own element, nothing under any other token,
// and is complete at compile time.
TEST(ElementFieldsTest, LookupFindsEachRowUnderItsElementOnly)
{
    static constexpr ElementFields kFields { {
        { Tok::auditfile, Col::ADFtype },
        { Tok::accDesct, Col::accDesc, FieldText::Trimmed },
        { Tok::IdGrPrLn, Col::IdGrPrLn, FieldText::TrimmedIfAny },
    } };
    static_assert(kFields.find(Tok::accDesct)->column == Col::accDesc);
    std::size_t found = 0;
    for (std::size_t t = 0; t < kTokenCount; ++t) {
        const Tok token = static_cast<Tok>(t);
        if (const ElementField* row = kFields.find(token)) {
            EXPECT_EQ(row->element, token);
            ++found;
        }
    }
    EXPECT_EQ(found, 3u);
    EXPECT_EQ(kFields.find(Tok::IdGrPrLn)->text, FieldText::TrimmedIfAny);
    EXPECT_EQ(kFields.find(Tok::Unknown), nullptr);
}

} // namespace
