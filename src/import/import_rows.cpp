#include "import/import_rows.h"

namespace tallyrin::import {

namespace {

constexpr std::string_view kColumnNames[] = {
#define TALLYRIN_COLUMN_NAME(name) #name,
    TALLYRIN_IMPORT_COLUMNS(TALLYRIN_COLUMN_NAME)
#undef TALLYRIN_COLUMN_NAME
};
static_assert(std::size(kColumnNames) == kColumnCount);

using C = Col;

// The columns of the financial working database that the XML parsers write.
constexpr Col kAlgemeen[] = { C::ADFtype, C::sourceFileName, C::fiscalYear, C::startDate, C::endDate, C::curCode,
    C::dateCreated, C::softwareDesc, C::softwareVersion, C::RGSVersion, C::commerceNr, C::companyIdent, C::companyName,
    C::taxRegistrationCountry, C::taxRegIdent };
constexpr Col kAdressen[] = { C::custSupID, C::ADRESsoort, C::ADRESstatus, C::streetname, C::number, C::numberExtension,
    C::property, C::city, C::postalCode, C::region, C::country, C::companyIdent, C::fiscalYear };
constexpr Col kRelaties[] = { C::custSupID, C::CUSTstatus, C::custSupName, C::contact, C::telephone, C::fax, C::eMail,
    C::website, C::commerceNr, C::taxRegistrationCountry, C::taxRegIdent, C::relationshipID, C::custSupTp,
    C::custSupGrpID, C::custCreditLimit, C::supplierLimit, C::opBalDesc, C::opBalTp, C::clBalDesc, C::clBalTp,
    C::companyIdent, C::fiscalYear };
constexpr Col kBankrekeningen[]
    = { C::custSupID, C::BANKstatus, C::bankAccNr, C::bankIdCd, C::companyIdent, C::fiscalYear };
constexpr Col kLogboek[]
    = { C::ID, C::LOGsoort, C::userID, C::changeDateTime, C::changeDescription, C::companyIdent, C::fiscalYear };
constexpr Col kGrootboek[] = { C::accID, C::accDesc, C::accTp, C::leadCode, C::leadDescription, C::leadReference,
    C::leadCrossRef, C::companyIdent, C::fiscalYear };
constexpr Col kBasics[] = { C::basicType, C::basicID, C::basicDesc, C::companyIdent, C::fiscalYear };
constexpr Col kBTWcodes[]
    = { C::vatID, C::vatDesc, C::vatToPayAccID, C::vatToClaimAccID, C::companyIdent, C::fiscalYear };
constexpr Col kPerioden[] = { C::periodNumber, C::periodDesc, C::startDatePeriod, C::startTimePeriod, C::endDatePeriod,
    C::endTimePeriod, C::companyIdent, C::fiscalYear };
constexpr Col kDagboek[]
    = { C::jrnID, C::desc, C::jrnTp, C::offsetAccID, C::bankAccNr, C::companyIdent, C::fiscalYear };
constexpr Col kTransacties[] = { C::nr, C::jrnID, C::desc, C::periodNumber, C::trDt, C::amnt, C::amntTp, C::sourceID,
    C::userID, C::companyIdent, C::fiscalYear };
constexpr Col kTransactieregels[] = { C::Trnr, C::jrnID, C::periodNumber, C::trDt, C::Trdesc, C::sourceID, C::userID,
    C::nr, C::accID, C::docRef, C::effDate, C::Settdate, C::desc, C::amnt, C::amntTp, C::amntOriginalSign, C::recRef,
    C::matchKeyID, C::custSupID, C::invRef, C::orderRef, C::receivingDocRef, C::shipDocRef, C::costID, C::prodID,
    C::projID, C::artGrpID, C::workCostArrRef, C::qntityID, C::qntity, C::bankAccNr, C::offsetBankAccNr, C::bankIdCd,
    C::curCode, C::curAmnt, C::vatID, C::vatPerc, C::vatAmnt, C::vatAmntTp, C::companyIdent, C::fiscalYear };
constexpr Col kBTWdetails[] = { C::Trnr, C::jrnID, C::nr, C::Soort, C::vatID, C::vatPerc, C::vatAmnt, C::vatAmntTp,
    C::companyIdent, C::fiscalYear };
constexpr Col kSubadministratie[] = { C::sbSoort, C::sbType, C::sbDesc, C::linesCount, C::totalDebit, C::totalCredit,
    C::companyIdent, C::fiscalYear };
constexpr Col kSubadmregel[] = { C::sbType, C::nr, C::jrnID, C::Trnr, C::trLineNr, C::desc, C::amnt, C::amntTp,
    C::docRef, C::recRef, C::matchKeyID, C::custSupID, C::invRef, C::invPurSalTp, C::invTp, C::invDt, C::invDueDt,
    C::mutTp, C::costID, C::prodID, C::projID, C::artGrpID, C::qntityID, C::qntity, C::vatID, C::vatPerc, C::vatAmnt,
    C::vatAmntTp, C::curCode, C::curAmnt, C::companyIdent, C::fiscalYear };

struct TableDef {
    std::string_view name;
    const Col* columns;
    std::size_t count;
};

template <std::size_t N> constexpr TableDef def(std::string_view name, const Col (&columns)[N])
{
    static_assert(N <= kMaxTableColumns);
    return { name, columns, N };
}

constexpr TableDef kTables[] = {
    def("Algemeen", kAlgemeen),
    def("Adressen", kAdressen),
    def("Relaties", kRelaties),
    def("Bankrekeningen", kBankrekeningen),
    def("Logboek", kLogboek),
    def("Grootboek", kGrootboek),
    def("Basics", kBasics),
    def("BTWcodes", kBTWcodes),
    def("Perioden", kPerioden),
    def("Dagboek", kDagboek),
    def("Transacties", kTransacties),
    def("Transactieregels", kTransactieregels),
    def("BTWdetails", kBTWdetails),
    def("Subadministratie", kSubadministratie),
    def("Subadmregel", kSubadmregel),
};
static_assert(std::size(kTables) == kTableCount);

constexpr ColumnSlots makeSlots()
{
    ColumnSlots slots {};
    for (std::size_t t = 0; t < kTableCount; ++t) {
        for (auto& s : slots[t])
            s = -1;
        for (std::size_t i = 0; i < kTables[t].count; ++i)
            slots[t][static_cast<std::size_t>(kTables[t].columns[i])] = static_cast<std::int8_t>(i);
    }
    return slots;
}

} // namespace

std::string_view tableName(Table table)
{
    return kTables[static_cast<std::size_t>(table)].name;
}

std::string_view columnName(Col column)
{
    return kColumnNames[static_cast<std::size_t>(column)];
}

std::size_t tableColumnCount(Table table)
{
    return kTables[static_cast<std::size_t>(table)].count;
}

Col tableColumn(Table table, std::size_t slot)
{
    return kTables[static_cast<std::size_t>(table)].columns[slot];
}

constinit const ColumnSlots kColumnSlots = makeSlots();

} // namespace tallyrin::import
