// SAF-T: the root, the header with the company's addresses, and the master
// files: ledger accounts, customers and suppliers with their addresses and bank
// accounts, and tax codes.

#include "import/saft_parser.h"

#include "core/code_lookups.h"
#include "core/string_helpers.h"
#include "import/saft_fields.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>

namespace tallyrin::import {

// Reads a SAF-T file as a stream of start and end elements and writes rows for the header, ledger
// accounts, relations and tax codes. Both handlers switch on m_phase: a start element opens a
// record and moves the phase down, an end element stores the field's text, and the container's end
// inserts the record and moves back up. The header settles the company ident and year that stamp
// puts on later rows, so it has to come first. Addresses and bank accounts that end before their
// owner's id is known wait in reusable lists. Cash-register files and Portuguese files without a
// ledger are refused on the way.
XMLsaft::XMLsaft(ImportRun& run, RowSink& rows)
    : XmlParserFrame(run, rows, /*stripPrefix=*/true, SpecialCharacters::Kept)
{
}

// Writes the ident and year as they stand at the moment of the call, so a record that waits for
// them must be stamped late, as endHeader does with the company's addresses.
void XMLsaft::stamp(Record& record, bool withoutYear)
{
    record.set(Col::companyIdent, m_companyId);
    if (!withoutYear)
        record.set(Col::fiscalYear, m_year);
}

// The count, not the vector's size, says how many records are waiting. After a relation with three
// waiting addresses the count goes back to 0 while the size stays 3, and the next address
// overwrites slot 0. Loops over a list must therefore stop at the count, or they would insert rows
// of an earlier relation.
void XMLsaft::wait(std::vector<Record>& waiting, std::size_t& count, const Record& record)
{
    if (count == waiting.size())
        waiting.push_back(record);
    else
        waiting[count] = record;
    ++count;
}

namespace {

// The SAF-T kinds the reader refuses, and why.
constexpr std::string_view kOnlyFinancial
    = "; alleen de financiële SAF-T auditfile (met grootboek en journaalposten) wordt ingelezen.";

// The first namespace the root element names that holds `part` (in small
// letters), without regard to case; empty for none.
std::string_view rootNamespace(const SaxAttributes& attributes, std::string_view part)
{
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        const std::string_view name = attributes.name(i);
        // Both the default namespace and the prefixed ones are looked at, since the root may
        // declare the standard under either.
        if (name != "xmlns" && !name.starts_with("xmlns:"))
            continue;
        // The folded copy serves the comparison only; the view returned is of the attribute's own
        // value, with its capitals, and does not outlive the attributes.
        std::string folded(attributes.value(i));
        // The cast matters: std::tolower is undefined for a negative char, which a non-ASCII byte
        // can be.
        for (char& c : folded)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (folded.find(part) != std::string::npos)
            return attributes.value(i);
    }
    return {};
}

} // namespace

void XMLsaft::refuseCashRegister(std::string_view why)
{
    refuse("Het bestand is een SAF-T kassabestand (SAF-T Cash Register, " + std::string(why) + ")"
        + std::string(kOnlyFinancial));
}

void XMLsaft::onStart(Tok token, const SaxAttributes& attributes)
{
    m_announced.start(token, m_run.laterPart);
    startInPhase(token, attributes);
    // startInPhase records only the elements its own phase needs; this also collects the text of
    // those that m_announced asks for.
    if (m_announced.wantsText(token))
        record(token);
}

void XMLsaft::onEnd(Tok token)
{
    // The text is passed on before endInPhase, whose handlers clear the tag and change the phase;
    // the report follows once both have dealt with the element.
    m_announced.end(token, text());
    endInPhase(token);
    m_announced.report(m_run);
}

void XMLsaft::startInPhase(Tok token, const SaxAttributes& attributes)
{
    switch (m_phase) {
    case SaftPhase::BeforeRoot:
        if (token == Tok::auditfile) {
            // "urn:StandardAuditFile-Taxation-CashRegister:NO"
            if (const std::string_view ns = rootNamespace(attributes, "cashregister"); !ns.empty()) {
                // The phase stays at BeforeRoot, so nothing below this root opens a record.
                refuseCashRegister("namespace " + std::string(ns));
                return;
            }
            // "urn:OECD:StandardAuditFile-Tax:PT_1.04_01"
            m_portuguese = !rootNamespace(attributes, "standardauditfile-tax:pt_").empty();
            // Becomes true only when the root element closes in the Root phase.
            m_endTag = false;
            m_phase = SaftPhase::Root;
        } else {
            refuse("Het hoofdelement van het bestand is <" + std::string(startName())
                + ">; een SAF-T auditfile heeft als hoofdelement <AuditFile>.");
        }
        return;
    case SaftPhase::Root:
        if (token == Tok::header) {
            m_header.reset(Table::Algemeen);
            m_header.set(Col::sourceFileName, m_run.sourceFile.filename().string());
            m_phase = SaftPhase::Header;
        } else if (token == Tok::MasterFiles) {
            m_run.setStatus("REL");
            // The count restarts for each main part: here it counts relations, in the ledger
            // entries it counts lines.
            m_run.setCount(0);
            m_phase = SaftPhase::MasterFiles;
        } else if (token == Tok::GeneralLedgerEntries) {
            m_run.setStatus("TRAN");
            m_run.setCount(0);
            m_phase = SaftPhase::LedgerEntries;
        } else if (token == Tok::company || token == Tok::location || token == Tok::cashregister) {
            // The company and its cash registers beside the header: the
            // cash-register standard's layout, whatever its namespace.
            refuseCashRegister("element <" + std::string(startName()) + "> in <AuditFile>");
        }
        return;
    case SaftPhase::Header:
        if (token == Tok::address || token == Tok::companyAddress) {
            m_address.reset(Table::Adressen);
            // The company's own addresses share a table with those of relations; this fixed id
            // takes the place of a relation's id.
            m_address.set(Col::custSupID, xaf::kOwnAddress);
            m_address.set(Col::ADRESsoort, "S");
            m_address.set(Col::ADRESstatus, "C");
            m_phase = SaftPhase::CompanyAddress;
        } else if (token == Tok::AuditFileSender) {
            // The sender's name, tax number and address are not the company's.
            skipElement();
        } else {
            record(token);
        }
        return;
    case SaftPhase::MasterFiles:
        switch (token) {
        case Tok::Account:
        case Tok::generalLedger:
            m_ledger.reset(Table::Grootboek);
            // Accounts and relations share one phase; the element that closes decides which record
            // is inserted.
            m_phase = SaftPhase::AccountOrRelation;
            return;
        case Tok::Customer:
        case Tok::Supplier:
            m_relation.reset(Table::Relaties);
            m_relation.set(Col::CUSTstatus, "C");
            m_relation.set(Col::custSupTp, token == Tok::Customer ? "C" : "S");
            // Id, names and waiting lists are emptied for each relation, so that one without an id
            // or contact does not take over those of its predecessor.
            m_relationId.clear();
            m_firstName.clear();
            m_lastName.clear();
            m_waitingAddressCount = 0;
            m_waitingBankCount = 0;
            m_phase = SaftPhase::AccountOrRelation;
            return;
        case Tok::TaxCodeDetails:
            m_taxCode.reset(Table::BTWcodes);
            m_phase = SaftPhase::TaxCode;
            return;
        default:
            return;
        }
    case SaftPhase::AccountOrRelation:
        if (token == Tok::address || token == Tok::BillingAddress) {
            m_address.reset(Table::Adressen);
            // The address kind is left open on purpose: endRelationAddressOrBank gives the default
            // only when no AddressType has filled it.
            m_address.set(Col::ADRESstatus, "C");
            m_phase = SaftPhase::RelationPart;
        } else if (token == Tok::bankAccount) {
            m_bank.reset(Table::Bankrekeningen);
            // Still empty when the account comes before the relation's id; the end of the account
            // uses that to decide whether the record must wait.
            m_bank.set(Col::custSupID, m_relationId);
            m_bank.set(Col::BANKstatus, "C");
            m_phase = SaftPhase::RelationPart;
        } else {
            record(token);
        }
        return;
    case SaftPhase::CompanyAddress:
    case SaftPhase::RelationPart:
    case SaftPhase::TaxCode:
        record(token);
        return;
    default:
        startLedgerEntries(token);
        return;
    }
}

void XMLsaft::endInPhase(Tok token)
{
    // `field` is the element whose text was being collected, `token` the element that closes. The
    // tag is read first and then cleared before a handler runs, so that a container closing after
    // its last child does not store that child's text a second time.
    const Tok field = tag();
    switch (m_phase) {
    case SaftPhase::BeforeRoot:
        return;
    case SaftPhase::Root:
        if (token == Tok::auditfile) {
            m_endTag = true;
            m_phase = SaftPhase::BeforeRoot;
        }
        return;
    case SaftPhase::Header:
        clearTag();
        endHeader(field, token);
        return;
    case SaftPhase::CompanyAddress:
        clearTag();
        endCompanyAddress(field, token);
        return;
    case SaftPhase::MasterFiles:
        if (token == Tok::MasterFiles)
            m_phase = SaftPhase::Root;
        return;
    case SaftPhase::AccountOrRelation:
        clearTag();
        endAccountOrRelation(field, token);
        return;
    case SaftPhase::RelationPart:
        clearTag();
        endRelationAddressOrBank(field, token);
        return;
    case SaftPhase::TaxCode:
        clearTag();
        endTaxCode(field, token);
        return;
    default:
        clearTag();
        endLedgerEntries(field, token);
        return;
    }
}

namespace {

// The first (or last) day of a period of the selection as "yyyy-mm-dd": the
// period is the month of the year; nothing for another period or year.
std::optional<std::string> periodDate(std::string_view period, std::string_view year, bool last)
{
    const auto digits = [](std::string_view text) {
        return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // With only digits let through, at most two for the period and exactly four for the year, the
    // std::stoi calls below can neither throw nor overflow.
    if (!digits(period) || period.size() > 2 || !digits(year) || year.size() != 4)
        return std::nullopt;
    const int month = std::stoi(std::string(period));
    if (month < 1 || month > 12)
        return std::nullopt;
    const int y = std::stoi(std::string(year));
    int day = 1;
    if (last) {
        constexpr int kDays[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
        // Period 2 of 2024 ends on 29 February, of 2023 on the 28th; 1900 is no leap year, 2000 is
        // one.
        const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        day = month == 2 && leap ? 29 : kDays[month - 1];
    }
    // Ten characters and the terminating zero; the checks above keep year, month and day within
    // their widths.
    char text[11];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, month, day);
    return std::string(text);
}

} // namespace

void XMLsaft::endHeader(Tok field, Tok token)
{
    switch (field) {
    case Tok::TaxAccountingBasis: {
        // SAF-T PT: C accounting and I accounting with invoicing hold a ledger;
        // every other basis holds invoices, receipts or transport documents
        // only. Other countries give the element other values ("A" in Norway).
        const std::string_view basis = trimmedText();
        if (m_portuguese
            && (basis == "F" || basis == "P" || basis == "R" || basis == "S" || basis == "T" || basis == "E")) {
            refuse("Het bestand is een SAF-T facturatiebestand (SAF-T PT met TaxAccountingBasis \"" + std::string(basis)
                + "\": facturen, ontvangstbewijzen of vervoersdocumenten zonder grootboek)"
                + std::string(kOnlyFinancial));
            return;
        }
        break;
    }
    case Tok::AuditFileVersion:
        // A version of "1.0" gives "1.0SAFT".
        m_scratch = text();
        m_scratch += "SAFT";
        m_header.set(Col::ADFtype, m_scratch);
        break;
    case Tok::companyID:
        m_companyId = text();
        // With this option the file's own ident is dropped even when it is filled in; the fallback
        // below is for a text that is blank.
        if (m_run.options().uniqueCompanyIdent)
            m_companyId = m_run.nextUniqueCompanyIdent();
        if (trimmed(m_companyId).empty())
            m_companyId = m_run.fallbackCompanyIdent();
        m_header.set(Col::companyIdent, m_companyId);
        // Keeps the end of the header from drawing a second unique ident for the same file.
        m_companyIdSeen = true;
        break;
    case Tok::PeriodStart:
        // Period numbers and years may come in either order, so they are only kept here and turned
        // into dates when the header ends.
        m_periodStart = trimmedText();
        break;
    case Tok::PeriodEnd:
        m_periodEnd = trimmedText();
        break;
    case Tok::PeriodEndYear:
        m_periodEndYear = trimmedText();
        break;
    default:
        if (const ElementField* row = setField(m_header, saft::kHeaderFields, field);
            row && row->column == Col::fiscalYear)
            m_year = text();
        // Kept apart from m_year, which a fiscalYear element may also set, because the period
        // dates need the year the selection starts in.
        if (field == Tok::PeriodStartYear)
            m_periodStartYear = trimmedText();
        break;
    }
    if (token != Tok::header)
        return;
    // A selection by periods gives the dates its months span, where no dates were given.
    if (m_header.get(Col::startDate).empty()) {
        // Period "1" of 2024 gives "2024-01-01". A period that is not a month, such as "13", gives
        // nothing and the date stays empty.
        if (const auto date = periodDate(m_periodStart, m_periodStartYear, false))
            m_header.set(Col::startDate, *date);
    }
    if (m_header.get(Col::endDate).empty()) {
        // Without an end year the selection is taken to end in the year it starts: period "12"
        // with start year 2024 gives "2024-12-31".
        if (const auto date
            = periodDate(m_periodEnd, m_periodEndYear.empty() ? m_periodStartYear : m_periodEndYear, true))
            m_header.set(Col::endDate, *date);
    }
    // Has to follow the period dates, as the start date may only just have been derived:
    // "2024-01-01" gives the year "2024". m_year is set as well, because stamp reads that and not
    // the header record.
    if (m_header.get(Col::fiscalYear).empty() && !m_header.get(Col::startDate).empty()) {
        m_year = m_header.get(Col::startDate).substr(0, 4);
        m_header.set(Col::fiscalYear, m_year);
    }
    // A file that names no company gets the ident of a file without one, on
    // every row, the company's addresses included.
    if (!m_companyIdSeen) {
        m_companyId
            = m_run.options().uniqueCompanyIdent ? m_run.nextUniqueCompanyIdent() : m_run.fallbackCompanyIdent();
        m_header.set(Col::companyIdent, m_companyId);
        m_companyIdSeen = true;
    }
    insert(m_header);
    for (std::size_t i = 0; i < m_companyAddressCount; ++i) {
        // The addresses were not stamped when they ended, since the company's id may come after
        // them in the header.
        stamp(m_companyAddresses[i], /*withoutYear=*/true);
        insert(m_companyAddresses[i]);
    }
    m_companyAddressCount = 0;
    m_phase = SaftPhase::Root;
}

// An address is only set aside here; the end of the header stamps and inserts it.
void XMLsaft::endCompanyAddress(Tok field, Tok token)
{
    setField(m_address, saft::kCompanyAddressFields, field);
    if (token == Tok::address || token == Tok::companyAddress) {
        wait(m_companyAddresses, m_companyAddressCount, m_address);
        m_phase = SaftPhase::Header;
    }
}

void XMLsaft::endAccountOrRelation(Tok field, Tok token)
{
    // The ledger account's and the relation's rules both run; each writes
    // only to its own record.
    switch (field) {
    case Tok::accountType:
        m_ledger.set(Col::accTp, codes::sGrootboeksoort(trimmedText()));
        break;
    case Tok::CustomerID:
    case Tok::SupplierID:
        // The kind from the enclosing element goes before the number, so customer 1001 becomes
        // "C1001". Transaction lines build their relation id in the same form, so the two must
        // change together.
        m_relationId = m_relation.get(Col::custSupTp);
        m_relationId += trimmedText();
        m_relation.set(Col::custSupID, m_relationId);
        break;
    case Tok::FirstName:
        m_firstName = text();
        break;
    case Tok::LastName:
        m_lastName = text();
        break;
    default:
        // No element is in both tables, so the order does not matter now; an element added to both
        // would reach the ledger record only.
        if (!setField(m_ledger, saft::kLedgerFields, field))
            setField(m_relation, saft::kRelationFields, field);
        break;
    }
    switch (token) {
    case Tok::Account:
    case Tok::generalLedger:
        stamp(m_ledger);
        insert(m_ledger);
        m_phase = SaftPhase::MasterFiles;
        return;
    case Tok::Customer:
    case Tok::Supplier:
        // A contact given in the file wins. Trimming removes the joining space when either name is
        // missing.
        if (m_relation.get(Col::contact).empty()) {
            m_scratch = m_firstName;
            m_scratch += ' ';
            m_scratch += m_lastName;
            m_relation.set(Col::contact, trimmed(m_scratch));
        }
        stamp(m_relation);
        insert(m_relation);
        m_run.countOne();
        m_phase = SaftPhase::MasterFiles;
        // The addresses and bank accounts that came before the id.
        for (std::size_t i = 0; i < m_waitingAddressCount; ++i) {
            // These records were stamped when they ended, so only the id is still to be filled in.
            m_waitingAddresses[i].set(Col::custSupID, m_relationId);
            insert(m_waitingAddresses[i]);
        }
        for (std::size_t i = 0; i < m_waitingBankCount; ++i) {
            m_waitingBanks[i].set(Col::custSupID, m_relationId);
            insert(m_waitingBanks[i]);
        }
        m_waitingAddressCount = 0;
        m_waitingBankCount = 0;
        return;
    default:
        return;
    }
}

void XMLsaft::endRelationAddressOrBank(Tok field, Tok token)
{
    // "StreetAddress" in any case gives "S" and any other text "P", while an address without the
    // element gets "S" further down.
    if (field == Tok::AddressType)
        m_address.set(Col::ADRESsoort, equalsNoCase(text(), "StreetAddress") ? "S" : "P");
    else if (!setField(m_address, saft::kRelationAddressFields, field))
        setField(m_bank, saft::kBankFields, field);
    if (token == Tok::address || token == Tok::BillingAddress) {
        if (m_address.get(Col::ADRESsoort).empty())
            m_address.set(Col::ADRESsoort, "S");
        // Stamped before the choice below, so that a copy put in the waiting list already carries
        // ident and year.
        stamp(m_address);
        if (m_relationId.empty()) {
            wait(m_waitingAddresses, m_waitingAddressCount, m_address);
        } else {
            m_address.set(Col::custSupID, m_relationId);
            insert(m_address);
        }
        m_phase = SaftPhase::AccountOrRelation;
    } else if (token == Tok::bankAccount) {
        stamp(m_bank);
        // The account's id was fixed when it opened, whereas an address looks at m_relationId only
        // when it closes.
        if (m_bank.get(Col::custSupID).empty())
            wait(m_waitingBanks, m_waitingBankCount, m_bank);
        else
            insert(m_bank);
        m_phase = SaftPhase::AccountOrRelation;
    }
}

// Runs for each ended element inside the tax code; the row is stamped and inserted only when
// TaxCodeDetails itself closes.
void XMLsaft::endTaxCode(Tok field, Tok token)
{
    setField(m_taxCode, saft::kTaxCodeFields, field);
    if (token == Tok::TaxCodeDetails) {
        stamp(m_taxCode);
        insert(m_taxCode);
        m_phase = SaftPhase::MasterFiles;
    }
}

} // namespace tallyrin::import
