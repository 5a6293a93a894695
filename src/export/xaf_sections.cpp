#include "export/xaf_sections.h"

#include "core/amount_rule.h"
#include "core/code_lookups.h"
#include "core/string_helpers.h"
#include "database/integrity_checks.h"
#include "export/export_values.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <variant>

namespace tallyrin::exports {

using namespace xaf;

namespace {

std::string joined(std::span<const std::string_view> names)
{
    std::string out;
    for (const std::string_view name : names) {
        if (!out.empty())
            out += ", ";
        out += name;
    }
    return out;
}

// Journal columns after the loop's key columns.
enum { jJrnID = 0, jDesc = JournalLoop::kJournalKeyColumns, jJrnTp, jOffsetAccID, jBankAccNr };

// The header's columns of Algemeen, then the company's.
constexpr std::string_view kHeaderColumns[]
    = { "fiscalYear", "startDate", "endDate", "curCode", "dateCreated", "softwareDesc", "softwareVersion" };
enum { gFiscalYear, gStartDate, gEndDate, gCurCode, gDateCreated, gSoftwareDesc, gSoftwareVersion, gOwnColumns };

// The opening balance's journal.
constexpr std::string_view kOpeningJournal = "*BB*";

// The journal types the schemas know.
constexpr std::string_view kJournalTypes = "BCGMOPSTYZ";

// A stored journal type as the schemas know it: its upper-case letter, or
// nothing when it is none of them.
std::string_view journalType(std::string_view stored, char& scratch)
{
    if (stored.size() != 1)
        return {};
    char c = stored[0];
    if (c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 'a' + 'A');
    if (kJournalTypes.find(c) == std::string_view::npos)
        return {};
    scratch = c;
    return { &scratch, 1 };
}

bool digitsAt(std::string_view text, std::size_t at, std::size_t count)
{
    if (text.size() < at + count)
        return false;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    return true;
}

// A stored date and time in the schema's form ("2023-03-01T10:00:00", a
// fraction and a zone allowed): as stored, or with a blank between date and
// time made a "T"; nothing for any other text.
std::optional<std::string> dateTimeText(std::string_view stored)
{
    if (stored.size() < 19 || !readDate(stored.substr(0, 10)) || (stored[10] != 'T' && stored[10] != ' ')
        || !digitsAt(stored, 11, 2) || stored[13] != ':' || !digitsAt(stored, 14, 2) || stored[16] != ':'
        || !digitsAt(stored, 17, 2))
        return std::nullopt;
    std::string_view rest = stored.substr(19);
    if (!rest.empty() && rest[0] == '.') {
        std::size_t digits = 1;
        while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9')
            ++digits;
        if (digits == 1)
            return std::nullopt;
        rest.remove_prefix(digits);
    }
    const bool zone = rest.empty() || rest == "Z"
        || (rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') && digitsAt(rest, 1, 2) && rest[3] == ':'
            && digitsAt(rest, 4, 2));
    if (!zone)
        return std::nullopt;
    std::string text(stored);
    text[10] = 'T';
    return text;
}

// The country codes of the 3.1 and 3.2.1 schemas (ISO 3166 alpha-2 as they
// list them, with AN, CS and UK); XAF 4.0 takes any two letters.
constexpr std::string_view kCountryCodes
    = "ADAEAFAGAIALAMANAOAQARASATAUAWAXAZBABBBDBEBFBGBHBIBJBLBMBNBOBQBRBSBTBVBWBYBZCACCCDCFCGCHCICKCLCMCNCOCRCSCUCV"
      "CWCXCYCZDEDJDKDMDODZECEEEGEHERESETFIFJFKFMFOFRGAGBGDGEGFGGGHGIGLGMGNGPGQGRGSGTGUGWGYHKHMHNHRHTHUIDIEILIMINIO"
      "IQIRISITJEJMJOJPKEKGKHKIKMKNKPKRKWKYKZLALBLCLILKLRLSLTLULVLYMAMCMDMEMFMGMHMKMLMMMNMOMPMQMRMSMTMUMVMWMXMYMZNA"
      "NCNENFNGNINLNONPNRNUNZOMPAPEPFPGPHPKPLPMPNPRPSPTPWPYQARERORSRURWSASBSCSDSESGSHSISJSKSLSMSNSOSRSSSTSVSXSYSZTC"
      "TDTFTGTHTJTKTLTMTNTOTRTTTVTWTZUAUGUKUMUSUYUZVAVCVEVGVIVNVUWFWSYEYTZAZMZW";

bool knownCountryCode(std::string_view code)
{
    if (code.size() != 2)
        return false;
    for (std::size_t at = 0; at + 2 <= kCountryCodes.size(); at += 2) {
        if (kCountryCodes.substr(at, 2) == code)
            return true;
    }
    return false;
}

// Country names that the common lookup does not hold, lower case without
// accents: English and Dutch names of common countries.
constexpr std::pair<std::string_view, std::string_view> kMoreCountryNames[]
    = { { "the netherlands", "NL" }, { "holland", "NL" }, { "norway", "NO" }, { "norge", "NO" }, { "sweden", "SE" },
          { "belgique", "BE" }, { "deutschland", "DE" }, { "luxembourg", "LU" }, { "ireland", "IE" },
          { "poland", "PL" }, { "greece", "GR" }, { "hungary", "HU" }, { "czech republic", "CZ" }, { "czechia", "CZ" },
          { "tsjechie", "CZ" }, { "japan", "JP" }, { "turkije", "TR" }, { "turkey", "TR" }, { "suriname", "SR" },
          { "curacao", "CW" }, { "estland", "EE" }, { "estonia", "EE" }, { "letland", "LV" }, { "latvia", "LV" },
          { "lithuania", "LT" }, { "slovakia", "SK" }, { "slovenie", "SI" }, { "slovenia", "SI" }, { "kroatie", "HR" },
          { "croatia", "HR" }, { "bulgarije", "BG" }, { "bulgaria", "BG" }, { "romania", "RO" }, { "cyprus", "CY" },
          { "malta", "MT" }, { "ijsland", "IS" }, { "iceland", "IS" }, { "rusland", "RU" }, { "russia", "RU" },
          { "oekraine", "UA" }, { "ukraine", "UA" }, { "marokko", "MA" }, { "morocco", "MA" }, { "zuid-afrika", "ZA" },
          { "south africa", "ZA" }, { "brazilie", "BR" }, { "brazil", "BR" }, { "mexico", "MX" }, { "indonesie", "ID" },
          { "indonesia", "ID" }, { "nieuw-zeeland", "NZ" }, { "new zealand", "NZ" } };

// Lower-case Latin letters with an accent (two bytes in UTF-8) as their plain letter.
std::string withoutAccents(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == 0xC3 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            char plain = 0;
            if (next >= 0xA0 && next <= 0xA5)
                plain = 'a';
            else if (next == 0xA7)
                plain = 'c';
            else if (next >= 0xA8 && next <= 0xAB)
                plain = 'e';
            else if (next >= 0xAC && next <= 0xAF)
                plain = 'i';
            else if (next >= 0xB2 && next <= 0xB6)
                plain = 'o';
            else if (next >= 0xB9 && next <= 0xBC)
                plain = 'u';
            if (plain) {
                out += plain;
                ++i;
                continue;
            }
        }
        out += static_cast<char>(c);
    }
    return std::string(trimmed(out));
}

// The ISO 3166 code the schemas want for a stored country: a known code in
// any letter case, or the code of a country name the lookups hold; nothing
// for any other text.
std::string countryCode(std::string_view stored)
{
    const std::string_view text = trimmed(stored);
    std::string code(text);
    if (code.size() == 2) {
        for (char& c : code)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        return knownCountryCode(code) ? code : std::string();
    }
    code = codes::sLand(text);
    if (knownCountryCode(code))
        return code;
    const std::string key = withoutAccents(toLowerUtf8(text));
    for (const auto& [name, iso] : kMoreCountryNames) {
        if (key == name)
            return std::string(iso);
    }
    return {};
}

// Account kinds in English words (lower case), as SAF-T files of other
// countries hold them: the balance sheet's and profit and loss.
constexpr std::pair<std::string_view, std::string_view> kEnglishAccountKinds[] = { { "asset", "B" }, { "assets", "B" },
    { "liability", "B" }, { "liabilities", "B" }, { "equity", "B" }, { "balance", "B" }, { "balance sheet", "B" },
    { "revenue", "P" }, { "revenues", "P" }, { "income", "P" }, { "expense", "P" }, { "expenses", "P" },
    { "cost", "P" }, { "costs", "P" }, { "sales", "P" }, { "profit and loss", "P" }, { "profit & loss", "P" } };

// Relation kinds in words and letters (lower case) other than the formats'
// own: a customer's (debiteur) and a supplier's (crediteur), or both.
constexpr std::pair<std::string_view, std::string_view> kRelationKindWords[]
    = { { "d", "C" }, { "deb", "C" }, { "debiteur", "C" }, { "klant", "C" }, { "debtor", "C" }, { "customer", "C" },
          { "cred", "S" }, { "crediteur", "S" }, { "leverancier", "S" }, { "creditor", "S" }, { "supplier", "S" },
          { "beide", "B" }, { "both", "B" } };

// The subledger lines' columns, in the order of the schema's sbLine.
constexpr const char* kSubledgerLineColumns
    = "nr, jrnID, trNr, trLineNr, \"desc\", amnt, amntTp, docRef, recRef, matchKeyID, custSupID, invRef, "
      "invPurSalTp, invTp, invDt, invDueDt, mutTp, costID, prodID, projID, artGrpID, qntityID, qntity, vatID, "
      "vatPerc, vatAmnt, vatAmntTp, curCode, curAmnt";
enum {
    sNr,
    sJrnID,
    sTrNr,
    sTrLineNr,
    sDesc,
    sAmnt,
    sAmntTp,
    sDocRef,
    sRecRef,
    sMatchKeyID,
    sCustSupID,
    sInvRef,
    sInvPurSalTp,
    sInvTp,
    sInvDt,
    sInvDueDt,
    sMutTp,
    sCostID,
    sProdID,
    sProjID,
    sArtGrpID,
    sQntityID,
    sQntity,
    sVatID,
    sVatPerc,
    sVatAmnt,
    sVatAmntTp,
    sCurCode,
    sCurAmnt
};
constexpr std::string_view kSubledgerLineNames[] = { "nr", "jrnID", "trNr", "trLineNr", "desc", "amnt", "amntTp",
    "docRef", "recRef", "matchKeyID", "custSupID", "invRef", "invPurSalTp", "invTp", "invDt", "invDueDt", "mutTp",
    "costID", "prodID", "projID", "artGrpID", "qntityID", "qntity" };

// The transactions' own amounts, in the order of the journal loop's lines.
constexpr const char* kTransactionAmountsSql
    = "SELECT jrnID, companyIdent, fiscalYear, nr, amnt, amntTp FROM Transacties WHERE coalesce(nr, '') <> '' AND "
      "(coalesce(amnt, '') <> '' OR coalesce(amntTp, '') <> '') ORDER BY jrnID, companyIdent, fiscalYear, nr, rowid";

class XafSectionWriter final : public JournalVisitor {
public:
    XafSectionWriter(ExportRun& run, const XafLayout& layout)
        : m_run(run)
        , m_layout(layout)
        , m_lDesc(kFirstLineColumn + (layout.settlementDate ? 1 : 0))
        , m_lFirstReference(m_lDesc + 3)
        , m_lVatID(m_lFirstReference + static_cast<int>(layout.referenceColumns.size()))
        , m_vatDetails { lNr }
    {
        std::vector<std::string_view> general(std::begin(kHeaderColumns), std::end(kHeaderColumns));
        if (!layout.headerExtra.empty())
            general.push_back(layout.headerExtra);
        general.push_back(layout.companyIdent ? "companyIdent" : "Commercenr");
        general.insert(general.end(), { "companyName", "taxRegistrationCountry", "taxRegIdent" });
        if (!layout.companyIdent)
            general.push_back("companyIdent");
        m_generalColumns = std::move(general);
        for (std::size_t i = 0; i < layout.referenceElements.size(); ++i) {
            if (layout.referenceElements[i] == "qntity")
                m_quantityAt = static_cast<int>(i);
        }
    }

    Status write()
    {
        if (Status s = m_run.openDatabase(); !s)
            return s;
        m_run.setLengthLimits(m_layout.lengthLimits);
        auto general = m_run.prepare("SELECT * FROM Algemeen");
        if (!general)
            return general.error();
        auto generalColumns = ColumnIndex::of(*general, "Algemeen", m_generalColumns.data(), m_generalColumns.size());
        if (!generalColumns)
            return generalColumns.error();
        if (!general->step()) {
            if (!general->ok())
                return general->error();
            return Error::make(ErrorKind::Database, "De tabel Algemeen van de werkdatabase is leeg.");
        }

        if (Status s = m_run.createDocument(m_layout.encoding); !s)
            return s;
        m_doc = &m_run.document();
        m_run.phase("HEAD");
        for (const std::string& line : m_layout.prologue)
            m_doc->line(line);
        m_startDate = readDate(general->textView((*generalColumns)[gStartDate]));
        writeHeader(*general, *generalColumns);
        writeCompany(*general, *generalColumns);
        general = sqlite::Statement();

        for (Status (XafSectionWriter::*section)() :
            { &XafSectionWriter::writeCompanyAddresses, &XafSectionWriter::writeRelations,
                &XafSectionWriter::writeGeneralLedger, &XafSectionWriter::writeVatCodes,
                &XafSectionWriter::writePeriods, &XafSectionWriter::writeTransactions }) {
            if (Status s = (this->*section)(); !s)
                return s;
            if (Status s = m_run.stopped(); !s)
                return s;
        }
        warnCountries();
        if (m_amountsMade > 0)
            m_run.warnValue("Transactieregels", std::to_string(m_amountsMade) + " regels", "amnt", "",
                "leeg; als 0.00 geschreven (zonder zijde als C)");
        warnVatBlocks("Transactieregels", m_lineVatLacking);
        warnVatBlocks("Subadmregel", m_subledgerVatLacking);
        if (Status s = warnNotCarried(m_run, m_layout.notCarried, m_layout.name); !s)
            return s;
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
        if (!m_layout.headerExtra.empty()) {
            const std::string_view extra = row.textView(c[gOwnColumns]);
            m_run.checkElement("Algemeen", row.textView(c[gFiscalYear]), m_layout.headerExtra, extra);
            m_doc->optionalValue(2, m_layout.headerExtra, extra);
        }
        m_doc->close(1, "header");
    }

    void writeCompany(const sqlite::Statement& row, const ColumnIndex& c)
    {
        m_doc->open(1, "company");
        const int first = gOwnColumns + (m_layout.headerExtra.empty() ? 0 : 1);
        const std::string_view firstValue = row.textView(c[first]);
        const std::string_view name = row.textView(c[first + 1]);
        const std::string_view taxRegIdent = row.textView(c[first + 3]);
        const std::string_view key = m_layout.companyIdent ? firstValue : row.textView(c[gFiscalYear]);
        const std::string_view firstElement = m_generalColumns[static_cast<std::size_t>(first)];
        m_run.checkElement("Algemeen", key, firstElement, firstValue);
        m_run.checkElement("Algemeen", key, "companyName", name);
        m_run.checkElement("Algemeen", key, "taxRegIdent", taxRegIdent);
        if (m_layout.companyIdent) {
            m_doc->value(2, firstElement, firstValue);
        } else {
            // Without a Commercenr the company's identifier the database holds.
            const std::string_view ident = firstValue.empty() ? row.textView(c[first + 4]) : firstValue;
            m_run.checkElement("Algemeen", key, firstElement, ident);
            m_doc->optionalValue(2, firstElement, ident);
        }
        m_doc->value(2, "companyName", name);
        const std::string_view country = row.textView(c[first + 2]);
        writeCompanyCountry(*m_doc, country);
        if (characterCount(country) != 2)
            warnCompanyCountry(key, country);
        m_doc->value(2, "taxRegIdent", taxRegIdent);
    }

    // The company is written with taxRegistrationCountry NL: a warning when the
    // database gives it another country (its own, or its own address's).
    void warnCompanyCountry(std::string_view key, std::string_view stored)
    {
        std::string country(stored);
        if (country.empty()) {
            auto own = m_run.prepare("SELECT country FROM Adressen WHERE custSupID = '****' AND "
                                     "coalesce(country, '') <> '' ORDER BY ADRESsoort DESC, rowid LIMIT 1");
            if (own && own->step())
                country.assign(own->textView(0));
        }
        if (!country.empty() && codes::sLand(country) != "NL" && !equalsNoCase(country, "NLD"))
            m_run.warnValue("Algemeen", key, "taxRegistrationCountry", country,
                "geen tweeletterige landcode van het bedrijf; NL geschreven");
    }

    // ---- Addresses and bank accounts ----

    std::string addressSelect() const
    {
        return "SELECT ADRESsoort, " + joined(m_layout.addressFields) + " FROM Adressen";
    }

    void writeAddress(const sqlite::Statement& row, int depth, std::string_view custSupID)
    {
        const std::string_view kind = row.textView(0);
        const bool street = kind == "S" || kind == "s";
        if (!street && !m_layout.postalAddresses) {
            m_run.warnValue("Adressen", custSupID, "ADRESsoort", kind,
                "alleen straatadressen in XAF 4.0; dit adres is niet geschreven");
            return;
        }
        const std::string_view name = street ? "streetAddress" : "postalAddress";
        m_doc->open(depth, name);
        for (std::size_t i = 0; i < m_layout.addressFields.size(); ++i) {
            const int column = static_cast<int>(i) + 1;
            if (m_layout.addressFields[i] == "country") {
                writeCountry(depth + 1, row.textView(column));
                continue;
            }
            m_run.checkElement("Adressen", custSupID, m_layout.addressFields[i], row.textView(column));
            m_doc->optionalValue(depth + 1, m_layout.addressFields[i], row.textView(column));
        }
        m_doc->close(depth, name);
    }

    // An address's country as the schema's two-letter code; a name is written
    // as its code, and a text that gives none is left out. Both are reported
    // once per stored text.
    void writeCountry(int depth, std::string_view stored)
    {
        if (stored.empty())
            return;
        auto it = m_countries.find(stored);
        if (it == m_countries.end())
            it = m_countries.emplace(std::string(stored), CountryWritten { countryCode(stored), 0 }).first;
        CountryWritten& written = it->second;
        if (written.code != stored)
            ++written.addresses;
        if (!written.code.empty())
            m_doc->plainValue(depth, "country", written.code);
    }

    void warnCountries()
    {
        for (const auto& [stored, written] : m_countries) {
            if (written.addresses == 0)
                continue;
            m_run.warnValue("Adressen", std::to_string(written.addresses) + " adressen", "country", stored,
                written.code.empty() ? "geen landcode (ISO 3166); niet geschreven"
                                     : "geen landcode (ISO 3166); als " + written.code + " geschreven");
        }
    }

    Status writeCompanyAddresses()
    {
        auto addresses = m_run.prepare(addressSelect() + " WHERE custSupID = '****' ORDER BY ADRESsoort DESC, rowid");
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
        const std::span<const std::string_view> columnNames = m_layout.relationColumns;
        auto columns = ColumnIndex::of(*relations, "Relaties", columnNames.data(), columnNames.size());
        if (!columns)
            return columns.error();
        const int company = static_cast<int>(columnNames.size()) - 2;
        const int year = company + 1;
        int kindColumn = -1;
        int nameColumn = -1;
        // The columns the schema holds as amounts with two decimals.
        std::vector<bool> amountColumn(static_cast<std::size_t>(company), false);
        for (int i = 0; i < company; ++i) {
            const std::string_view name = columnNames[static_cast<std::size_t>(i)];
            if (name == "custSupTp")
                kindColumn = i;
            else if (name == "custSupName")
                nameColumn = i;
            else if (name == "custCreditLimit" || name == "supplierLimit" || name == "opBalDesc" || name == "clBalDesc")
                amountColumn[static_cast<std::size_t>(i)] = true;
        }
        // Addresses and bank accounts of the relation's own administration.
        auto addresses = m_run.prepare(addressSelect()
            + " WHERE custSupID = ?1 AND companyIdent IS ?2 AND fiscalYear IS ?3 AND ADRESstatus = 'C' "
              "ORDER BY ADRESsoort DESC, rowid");
        if (!addresses)
            return addresses.error();
        Result<sqlite::Statement> changes = sqlite::Statement();
        if (m_layout.changeLog) {
            changes = prepareChanges("REL");
            if (!changes)
                return changes.error();
        }
        Result<sqlite::Statement> banks = sqlite::Statement();
        if (m_layout.bankAccounts) {
            banks = m_run.prepare("SELECT bankAccNr, bankIdCd FROM Bankrekeningen WHERE custSupID = ?1 AND "
                                  "companyIdent IS ?2 AND fiscalYear IS ?3 AND BANKstatus = 'C' ORDER BY rowid");
            if (!banks)
                return banks.error();
        }

        const ColumnIndex& c = *columns;
        while (relations->step()) {
            const sqlite::Statement& row = *relations;
            m_doc->open(3, "customerSupplier");
            const std::string_view id = row.textView(c[0]);
            m_run.checkElement("Relaties", id, "custSupID", id);
            m_doc->value(4, "custSupID", id);
            for (int i = 1; i < company; ++i) {
                const std::string_view value = row.textView(c[i]);
                const std::string_view element = columnNames[static_cast<std::size_t>(i)];
                if (i == nameColumn && value.starts_with("** ") && value == database::missingRelationName(id)) {
                    m_doc->value(4, element, madeRelationName(id, value));
                    continue;
                }
                m_run.checkElement("Relaties", id, element, value);
                if (i == m_layout.relationTaxCountry) {
                    if (characterCount(value) == 2)
                        m_doc->value(4, element, value);
                    continue;
                }
                if (i == kindColumn) {
                    m_doc->optionalValue(4, element, relationKind(value));
                    continue;
                }
                if (amountColumn[static_cast<std::size_t>(i)]) {
                    writeRelationAmount(row, c[i], element, id);
                    continue;
                }
                m_doc->optionalValue(4, element, value);
            }
            const auto bindRelation = [&](sqlite::Statement& owned) {
                owned.reset();
                owned.bind(1, id);
                bindKeyPart(owned, 2, row, c[company]);
                bindKeyPart(owned, 3, row, c[year]);
            };
            bindRelation(*addresses);
            while (addresses->step()) {
                writeAddress(*addresses, 4, id);
                if (Status s = m_run.stopped(); !s)
                    return s;
            }
            if (!addresses->ok())
                return addresses->error();
            if (m_layout.bankAccounts) {
                bindRelation(*banks);
                if (Status s = writeBankAccounts(*banks, id); !s)
                    return s;
            }
            if (m_layout.changeLog) {
                bindRelation(*changes);
                if (Status s = writeChangeInfo(*changes, "Relaties", id, 4); !s)
                    return s;
            }
            m_doc->close(3, "customerSupplier");
            m_run.advance();
            if (Status s = m_run.stopped(); !s)
                return s;
        }
        if (!relations->ok())
            return relations->error();
        warnRelationKinds();
        if (m_madeNamesShortened > 0)
            m_run.warnValue("Relaties", std::to_string(m_madeNamesShortened) + " relaties", "custSupName",
                database::missingRelationName("..."),
                "door de import gemaakte naam langer dan " + std::to_string(m_madeNameLimit)
                    + " tekens; als \"** RELATION NUMBER: <custSupID> MISSING\" (of korter) geschreven");
        m_doc->close(2, "customersSuppliers");
        return Status::success();
    }

    // The kind a relation is written with: the stored kind when the format
    // knows it (in any letter case), a customer's or supplier's letter or
    // word (Dutch or English) as its kind, else none. A kind written other
    // than stored is reported once per stored kind, with the number of relations.
    std::string_view relationKind(std::string_view stored)
    {
        const std::string_view text = trimmed(stored);
        if (text.empty())
            return {};
        const std::string word = toLowerUtf8(text);
        std::string_view kind;
        if (word.size() == 1 && word[0] >= 'a' && word[0] <= 'z') {
            const std::size_t at = m_layout.relationKinds.find(static_cast<char>(word[0] - 'a' + 'A'));
            if (at != std::string_view::npos)
                kind = m_layout.relationKinds.substr(at, 1);
        }
        if (kind.empty()) {
            for (const auto& [name, letter] : kRelationKindWords) {
                if (word == name)
                    kind = letter;
            }
        }
        if (!equalsNoCase(kind, text))
            ++m_relationKindsWritten[{ std::string(stored), std::string(kind) }];
        return kind;
    }

    void warnRelationKinds()
    {
        std::string known;
        for (const char letter : m_layout.relationKinds)
            known += std::string(known.empty() ? "" : ", ") + letter;
        for (const auto& [written, relations] : m_relationKindsWritten) {
            m_run.warnValue("Relaties", std::to_string(relations) + " relaties", "custSupTp", written.first,
                "geen van " + known + "; "
                    + (written.second.empty() ? std::string("niet geschreven")
                                              : "als " + written.second + " geschreven"));
        }
        m_relationKindsWritten.clear();
    }

    // A relation's limit or balance in the text the database gives for it
    // when the schema takes that as an amount (digits with at most two
    // decimals); else with two decimals, or left out when it is no number,
    // each reported.
    void writeRelationAmount(const sqlite::Statement& row, int column, std::string_view element, std::string_view id)
    {
        if (row.isEmpty(column))
            return;
        const std::string_view text = row.textView(column);
        if (plainAmountText(text)) {
            m_doc->plainValue(4, element, text);
            return;
        }
        const sqlite::Value stored = row.value(column);
        double number = 0;
        if (const auto* real = std::get_if<double>(&stored)) {
            number = *real;
        } else if (const auto* whole = std::get_if<std::int64_t>(&stored)) {
            number = static_cast<double>(*whole);
        } else {
            m_run.warnValue("Relaties", id, element, text, "geen bedrag; niet geschreven");
            return;
        }
        m_scratch.clear();
        appendAmount(m_scratch, number);
        std::string exact;
        appendDecimal(exact, number);
        m_run.warnValue(
            "Relaties", id, element, exact, "geen bedrag met twee decimalen; als " + m_scratch + " geschreven");
        m_doc->plainValue(4, element, m_scratch);
    }

    // Digits with an optional minus and at most two decimals after a point,
    // twenty in all.
    static bool plainAmountText(std::string_view text)
    {
        if (!text.empty() && text[0] == '-')
            text.remove_prefix(1);
        const std::size_t point = text.find('.');
        const std::string_view whole = text.substr(0, point);
        const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
        const auto digits
            = [](std::string_view part) { return part.find_first_not_of("0123456789") == std::string_view::npos; };
        return !whole.empty() && whole.size() + fraction.size() <= 20 && digits(whole) && digits(fraction)
            && (point == std::string_view::npos || (!fraction.empty() && fraction.size() <= 2));
    }

    // The name the import gave a relation that the lines use and the
    // relation table lacks, in as many characters as the format allows: whole,
    // else without its last words, else as "** <id> MISSING".
    std::string madeRelationName(std::string_view id, std::string_view made)
    {
        std::size_t limit = 0;
        for (const ExportRun::ElementLimit& l : m_layout.lengthLimits) {
            if (l.element == "custSupName")
                limit = l.maxCharacters;
        }
        if (limit == 0 || characterCount(made) <= limit)
            return std::string(made);
        ++m_madeNamesShortened;
        m_madeNameLimit = limit;
        return madeNameWithin(id, made, limit);
    }

    // A relation's bank accounts; one without a number, which the schema asks
    // for, is left out and reported.
    Status writeBankAccounts(sqlite::Statement& banks, std::string_view id)
    {
        while (banks.step()) {
            if (trimmed(banks.textView(0)).empty()) {
                const std::string_view bankIdCd = banks.textView(1);
                std::string reason = "bankrekening zonder rekeningnummer";
                if (!bankIdCd.empty())
                    reason += " (bankIdCd \"" + std::string(bankIdCd) + "\")";
                m_run.warnValue("Bankrekeningen", id, "bankAccNr", banks.textView(0), reason + "; niet geschreven");
                continue;
            }
            m_run.checkElement("Bankrekeningen", id, "bankAccNr", banks.textView(0));
            m_run.checkElement("Bankrekeningen", id, "bankIdCd", banks.textView(1));
            m_doc->open(4, "bankAccount");
            m_doc->optionalValue(5, "bankAccNr", banks.textView(0));
            m_doc->optionalValue(5, "bankIdCd", banks.textView(1));
            m_doc->close(4, "bankAccount");
        }
        return banks.ok() ? Status::success() : Status(banks.error());
    }

    // ---- Change log ----

    // The change entries of one owner (?1) of one administration (?2, ?3);
    // the readers store them without a year.
    Result<sqlite::Statement> prepareChanges(std::string_view kind)
    {
        return m_run.prepare("SELECT userID, changeDateTime, changeDescription FROM Logboek WHERE ID = ?1 AND "
                             "companyIdent IS ?2 AND (fiscalYear IS ?3 OR coalesce(fiscalYear, '') = '') AND "
                             "LOGsoort = '"
            + std::string(kind) + "' ORDER BY rowid");
    }

    // The owner's first change entry as its changeInfo; the format holds one,
    // so the others are reported.
    Status writeChangeInfo(sqlite::Statement& changes, std::string_view owner, std::string_view id, int depth)
    {
        bool first = true;
        while (changes.step()) {
            const std::string_view description = changes.textView(2);
            if (!first) {
                m_run.warnValue("Logboek", id, "changeInfo",
                    std::string(changes.textView(1)) + " " + std::string(description),
                    "meer dan een wijziging van " + std::string(owner) + "; alleen de eerste geschreven");
                continue;
            }
            first = false;
            m_doc->open(depth, "changeInfo");
            m_run.checkElement("Logboek", id, "userID", changes.textView(0));
            m_doc->optionalValue(depth + 1, "userID", changes.textView(0));
            const std::string_view stored = changes.textView(1);
            if (const auto dateTime = dateTimeText(stored))
                m_doc->value(depth + 1, "changeDateTime", *dateTime);
            else if (!stored.empty())
                m_run.warnValue("Logboek", id, "changeDateTime", stored, "geen datum en tijd");
            m_run.checkElement("Logboek", id, "changeDescription", description);
            m_doc->optionalValue(depth + 1, "changeDescription", description);
            m_doc->close(depth, "changeInfo");
        }
        return changes.ok() ? Status::success() : Status(changes.error());
    }

    // Rows the format has no place for, reported once with their count.
    Status warnRowsNotWritten(std::string_view table, std::string_view column, std::string_view what)
    {
        auto count = m_run.count("SELECT count(*) FROM " + std::string(table));
        if (!count)
            return count.error();
        if (*count > 0)
            m_run.warnValue(table, "", column, std::to_string(*count) + " rijen",
                std::string(what) + " kent " + std::string(m_layout.name) + " niet; niet geschreven");
        return Status::success();
    }

    // ---- General ledger, basics, VAT codes, periods ----

    bool isAccountKind(std::string_view kind) const
    {
        return kind.size() == 1 && kind[0] >= 'A' && kind[0] <= 'Z'
            && m_layout.accountKinds.find(std::string("'") + kind[0] + "'") != std::string_view::npos;
    }

    // The accounts of the opening balance (journal "*BB*"), by accID,
    // companyIdent and fiscalYear: read only when some account's kind is none
    // of the format's.
    Status readOpeningBalanceAccounts()
    {
        auto others = m_run.count("SELECT count(*) FROM Grootboek WHERE coalesce(accTp, '') NOT IN ("
            + std::string(m_layout.accountKinds) + ")");
        if (!others)
            return others.error();
        if (*others == 0)
            return Status::success();
        auto rows = m_run.prepare(
            "SELECT DISTINCT accID, companyIdent, fiscalYear FROM Transactieregels WHERE jrnID = '*BB*'");
        if (!rows)
            return rows.error();
        while (rows->step())
            m_openingAccounts.insert(administrationKey(*rows, 0, 1, 2));
        return rows->ok() ? Status::success() : Status(rows->error());
    }

    static std::string administrationKey(const sqlite::Statement& row, int accID, int company, int year)
    {
        std::string key(row.textView(accID));
        key += '\x1f';
        key += row.isNull(company) ? std::string_view("\x1e") : row.textView(company);
        key += '\x1f';
        key += row.isNull(year) ? std::string_view("\x1e") : row.textView(year);
        return key;
    }

    // The kind an account is written with: the stored kind when the format
    // knows it (a kind word, Dutch or English, as its letter); else the kind its RGS code gives
    // (a code of the balance sheet begins with B, one of profit and loss with
    // W); else B for an account of the opening balance; else the format's
    // mixed kind M, or B where the format has no M. A kind written other than
    // stored is reported once per stored kind and kind written, with the
    // number of accounts.
    std::string_view accountKind(std::string_view stored, const sqlite::Statement& row, const ColumnIndex& c)
    {
        m_kind = codes::sGrootboeksoort(trimmed(stored));
        if (m_kind.size() == 1 && m_kind[0] >= 'a' && m_kind[0] <= 'z')
            m_kind[0] = static_cast<char>(m_kind[0] - 'a' + 'A');
        const char* basis = "";
        if (!isAccountKind(m_kind)) {
            // English kind words, as other SAF-T files hold them.
            const std::string word = toLowerUtf8(trimmed(stored));
            m_kind.clear();
            for (const auto& [name, kind] : kEnglishAccountKinds) {
                if (word == name) {
                    m_kind = kind;
                    basis = "naar de soort";
                }
            }
        }
        if (!isAccountKind(m_kind)) {
            m_kind.clear();
            for (const int column : { c[1], c[2] }) {
                const std::string_view code = trimmed(row.textView(column));
                const bool rgs = code.size() >= 3 && (code[0] == 'B' || code[0] == 'W') && code[1] >= 'A'
                    && code[1] <= 'Z' && code[2] >= 'a' && code[2] <= 'z';
                if (rgs && m_kind.empty()) {
                    m_kind = code[0] == 'B' ? "B" : "P";
                    basis = "naar de RGS-code";
                }
            }
            if (m_kind.empty() && m_openingAccounts.count(administrationKey(row, c[0], c[3], c[4]))) {
                m_kind = "B";
                basis = "rekening van de beginbalans";
            }
            if (m_kind.empty()) {
                m_kind = isAccountKind("M") ? "M" : "B";
                basis = "soort niet af te leiden";
            }
        }
        if (!equalsNoCase(m_kind, stored)) {
            std::string reason = "geen van " + std::string(m_layout.accountKinds) + "; als " + m_kind + " geschreven";
            if (*basis)
                reason += std::string(" (") + basis + ")";
            ++m_kindsWritten[{ std::string(stored), reason }];
        }
        return m_kind;
    }

    void warnAccountKinds()
    {
        for (const auto& [written, accounts] : m_kindsWritten)
            m_run.warnValue(
                "Grootboek", std::to_string(accounts) + " rekeningen", "accTp", written.first, written.second);
        m_kindsWritten.clear();
    }

    Status writeGeneralLedger()
    {
        m_doc->open(2, "generalLedger");
        auto accounts = m_run.count("SELECT count(*) FROM Grootboek");
        if (!accounts)
            return accounts.error();
        m_run.phase("GROOT", *accounts);
        if (Status s = readOpeningBalanceAccounts(); !s)
            return s;
        RowList ledger { "SELECT * FROM Grootboek ORDER BY accID, rowid", "Grootboek", {}, "ledgerAccount", 3,
            m_layout.ledgerColumns, m_layout.ledgerElements, true, 2 };
        std::size_t kindColumn = m_layout.ledgerColumns.size();
        for (std::size_t i = 0; i < m_layout.ledgerColumns.size(); ++i) {
            if (m_layout.ledgerColumns[i] == "accTp")
                kindColumn = i;
        }
        std::optional<ColumnIndex> kindSources;
        Status kindStatus = Status::success();
        ledger.written
            = [&](std::size_t column, std::string_view value, const sqlite::Statement& row) -> std::string_view {
            if (column != kindColumn)
                return value;
            if (!kindSources) {
                constexpr std::string_view kSources[]
                    = { "accID", "leadReference", "leadCode", "companyIdent", "fiscalYear" };
                auto index = ColumnIndex::of(row, "Grootboek", kSources);
                if (!index) {
                    kindStatus = index.error();
                    return value;
                }
                kindSources = *index;
            }
            return accountKind(value, row, *kindSources);
        };
        Result<sqlite::Statement> changes = sqlite::Statement();
        std::optional<ColumnIndex> administration;
        if (m_layout.changeLog) {
            changes = prepareChanges("GRB");
            if (!changes)
                return changes.error();
            ledger.after = [&](const sqlite::Statement& row) -> Status {
                if (!administration) {
                    constexpr std::string_view kKey[] = { "accID", "companyIdent", "fiscalYear" };
                    auto index = ColumnIndex::of(row, "Grootboek", kKey);
                    if (!index)
                        return index.error();
                    administration = *index;
                }
                const ColumnIndex& c = *administration;
                changes->reset();
                changes->bind(1, row.textView(c[0]));
                bindKeyPart(*changes, 2, row, c[1]);
                bindKeyPart(*changes, 3, row, c[2]);
                return writeChangeInfo(*changes, "Grootboek", row.textView(c[0]), 4);
            };
        }
        auto written = writeRows(m_run, ledger);
        if (!written)
            return written.error();
        if (!kindStatus)
            return kindStatus;
        warnAccountKinds();
        if (m_layout.basics) {
            constexpr std::string_view kBasicColumns[] = { "basicType", "basicID", "basicDesc" };
            auto basics = m_run.count("SELECT count(*) FROM Basics");
            if (!basics)
                return basics.error();
            m_run.phase("BASIC", *basics);
            auto basicsWritten = writeRows(m_run,
                { "SELECT * FROM Basics ORDER BY rowid", "Basics", "basics", "basic", 4, kBasicColumns, {}, true });
            if (!basicsWritten)
                return basicsWritten.error();
        }
        m_doc->close(2, "generalLedger");
        return Status::success();
    }

    Status writeVatCodes()
    {
        constexpr std::string_view kVatColumns[] = { "vatID", "vatDesc", "vatToPayAccID", "vatToClaimAccID" };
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

    // The periods whose number, first and last day the schema can carry, with
    // dates and times in its forms; a period without them is left out, and a
    // time that reads as none, reported once each with a count.
    Status writePeriods()
    {
        RowList periods { "SELECT * FROM Perioden ORDER BY rowid", "Perioden", "periods", "period", 3,
            m_layout.periodColumns };
        std::int64_t leftOut = 0;
        std::int64_t timesLeftOut = 0;
        std::string scratch;
        periods.keep = [&](const sqlite::Statement& row, const std::vector<int>& columns) {
            bool carried = true;
            for (std::size_t i = 0; i < m_layout.periodColumns.size(); ++i) {
                const std::string_view name = m_layout.periodColumns[i];
                const std::string_view value = row.textView(columns[i]);
                if (name == "periodNumber")
                    carried = carried && !value.empty() && value.size() <= 3
                        && value.find_first_not_of("0123456789") == std::string_view::npos
                        && leadingWholeNumber(value) <= m_layout.periodMax;
                else if (name == "startDatePeriod" || name == "endDatePeriod")
                    carried = carried && readDate(value).has_value();
            }
            if (!carried)
                ++leftOut;
            return carried;
        };
        periods.written = [&](std::size_t i, std::string_view value, const sqlite::Statement&) -> std::string_view {
            const std::string_view name = m_layout.periodColumns[i];
            if (name == "startDatePeriod" || name == "endDatePeriod") {
                scratch = dateText(*readDate(value));
                return scratch;
            }
            if ((name == "startTimePeriod" || name == "endTimePeriod") && !value.empty()) {
                // A time zone ("Z", "+01:00") is kept behind the time.
                std::string_view zone;
                if (value.back() == 'Z' || value.back() == 'z')
                    zone = value.substr(value.size() - 1);
                else if (value.size() > 6 && (value[value.size() - 6] == '+' || value[value.size() - 6] == '-')
                    && digitsAt(value, value.size() - 5, 2) && value[value.size() - 3] == ':'
                    && digitsAt(value, value.size() - 2, 2)) {
                    // An offset of at most 14:00, as the schema's times take.
                    const std::string_view offset = value.substr(value.size() - 5);
                    const int hours = (offset[0] - '0') * 10 + (offset[1] - '0');
                    const int minutes = (offset[3] - '0') * 10 + (offset[4] - '0');
                    if (minutes <= 59 && (hours < 14 || (hours == 14 && minutes == 0)))
                        zone = value.substr(value.size() - 6);
                }
                const auto time = readTimeOfDay(value.substr(0, value.size() - zone.size()));
                if (!time) {
                    ++timesLeftOut;
                    return {};
                }
                char text[9];
                std::snprintf(text, sizeof text, "%02d:%02d:%02d", time->hour, time->minute, time->second);
                scratch = text;
                if (!time->fraction.empty())
                    scratch += "." + std::string(time->fraction);
                if (zone == "z")
                    zone = "Z";
                scratch += zone;
                return scratch;
            }
            return value;
        };
        auto written = writeRows(m_run, periods);
        if (!written)
            return written.error();
        if (leftOut > 0)
            m_run.warnValue("Perioden", std::to_string(leftOut) + " perioden", "periodNumber", "",
                "zonder periodenummer, begin- of einddatum die het formaat kent; niet geschreven");
        if (timesLeftOut > 0)
            m_run.warnValue("Perioden", std::to_string(timesLeftOut) + " tijden", "startTimePeriod, endTimePeriod", "",
                "geen tijd (uu:mm:ss); niet geschreven");
        return Status::success();
    }

    // ---- Transactions ----

    // A count past the highest the schema's type takes is written all the
    // same, and reported once per table: `value` names the count.
    bool pastCountMax(std::int64_t count) const { return m_layout.countMax > 0 && count > m_layout.countMax; }
    void warnCount(std::string_view table, const std::string& value)
    {
        const std::string limit = std::to_string(m_layout.countMax);
        m_run.warnValue(table, "", "linesCount", value,
            "hoger dan " + limit + "; alle regels geschreven, maar een strikte controle tegen het "
                + std::string(m_layout.countSchema) + "-schema, dat ten hoogste " + limit
                + " telt, kan dit aantal weigeren");
    }

    Status writeTransactions()
    {
        auto summary = JournalLoop::summary(m_run);
        if (!summary)
            return summary.error();
        if (pastCountMax(summary->lines))
            warnCount("Transactieregels", std::to_string(summary->lines) + " regels");
        if (summary->lines == 0 && m_layout.transactionsNeedLines) {
            // The schema counts at least one line: no transactions at all.
            m_run.phase("TRAN", 0);
            if (Status s = warnRowsNotWritten("Dagboek", "jrnID", "Dagboeken zonder regels"); !s)
                return s;
            if (m_layout.subledgers)
                return warnRowsNotWritten("Subadmregel", "sbLine", "Subadministraties zonder regels");
            return Status::success();
        }
        m_doc->open(2, "transactions");
        m_scratch.assign(std::to_string(summary->lines));
        m_doc->plainValue(3, "linesCount", m_scratch);
        m_run.phase("TRAN", summary->lines);
        m_doc->centsValue(3, "totalDebit", summary->debitCents);
        m_doc->centsValue(3, "totalCredit", summary->creditCents);

        if (Status s = m_vatDetails.open(m_run); !s)
            return s;
        if (m_layout.transactionAmount) {
            if (Status s = openTransactionAmounts(); !s)
                return s;
        }
        JournalLoop loop(m_layout.journalColumns(), m_layout.lineColumns());
        if (Status s = loop.run(m_run, *this); !s)
            return s;
        warnLinesMade();
        if (m_layout.subledgers) {
            if (Status s = writeSubledgers(); !s)
                return s;
        }
        m_doc->close(2, "transactions");
        return Status::success();
    }

    // ---- Subledgers ----

    // Every subledger of Subadministratie with the lines the import tied to
    // it, in one pass over those lines in the order of their subledgers; then
    // the lines tied to none, one subledger per type and administration with
    // the count and totals of its lines: first those of the opening balance
    // (journal "*BB*", which the opening balance's lines are written in),
    // then any other (of a database read before lines were tied).
    Status writeSubledgers()
    {
        constexpr const char* kUntied
            = "(subledgerRowID IS NULL OR subledgerRowID NOT IN (SELECT rowid FROM Subadministratie))";
        auto ledgers = m_run.prepare(
            std::string(
                "SELECT sbType, sbDesc, linesCount, totalDebit, totalCredit, companyIdent, fiscalYear, 0 AS kind, "
                "rowid AS position, coalesce(linesCount, '') = '' AS uncounted FROM Subadministratie UNION ALL SELECT "
                "sbType, NULL, count(*), total(CASE WHEN amntTp IN ('D', 'd') THEN amnt END), total(CASE WHEN amntTp "
                "IN ('D', 'd') THEN NULL ELSE amnt END), companyIdent, fiscalYear, 2 - (jrnID IS '*BB*'), "
                "min(rowid), 0 FROM Subadmregel WHERE ")
            + kUntied + " GROUP BY jrnID IS '*BB*', sbType, companyIdent, fiscalYear ORDER BY kind, position");
        // A subledger without a stored count or total is written with the count
        // or total of its lines.
        auto counted = m_run.prepare("SELECT count(*), total(CASE WHEN amntTp IN ('D', 'd') THEN amnt END), "
                                     "total(CASE WHEN amntTp IN ('D', 'd') THEN NULL ELSE amnt END) FROM Subadmregel "
                                     "WHERE subledgerRowID = ?1");
        if (!counted)
            return counted.error();
        std::int64_t countsOfLines = 0;
        std::int64_t totalsOfLines = 0;
        if (!ledgers)
            return ledgers.error();
        auto tied = m_run.prepare(std::string("SELECT ") + kSubledgerLineColumns
            + ", subledgerRowID FROM Subadmregel WHERE subledgerRowID IN (SELECT rowid FROM Subadministratie) "
              "ORDER BY subledgerRowID, rowid");
        if (!tied)
            return tied.error();
        constexpr int kTiedTo = sCurAmnt + 1;
        bool haveTied = tied->step();
        if (!tied->ok())
            return tied->error();
        auto untied
            = m_run.prepare(std::string("SELECT ") + kSubledgerLineColumns + " FROM Subadmregel WHERE " + kUntied
                + " AND sbType IS ?1 AND companyIdent IS ?2 AND fiscalYear IS ?3 AND (jrnID IS '*BB*') = ?4 "
                  "ORDER BY rowid");
        if (!untied)
            return untied.error();
        bool any = false;
        std::int64_t countsPastMax = 0;
        while (ledgers->step()) {
            const sqlite::Statement& ledger = *ledgers;
            if (!any)
                m_doc->open(3, "subledgers");
            any = true;
            const std::string_view type = ledger.textView(0);
            m_doc->open(4, "subledger");
            writeSubledgerType(type);
            m_run.checkElement("Subadministratie", type, "sbDesc", ledger.textView(1));
            m_doc->optionalValue(5, "sbDesc", ledger.textView(1));
            const bool ownTotals = ledger.int64(7) == 0 && (ledger.isEmpty(3) || ledger.isEmpty(4));
            if (ledger.int64(9) != 0 || ownTotals) {
                counted->reset();
                counted->bind(1, ledger.int64(8));
                if (!counted->step())
                    return counted->ok() ? Error::make(ErrorKind::Database, "Geen telling van de subadministratie.")
                                         : counted->error();
            }
            if (ledger.int64(9) != 0) {
                const std::int64_t lines = counted->int64(0);
                m_scratch = std::to_string(lines);
                m_doc->plainValue(5, "linesCount", m_scratch);
                ++countsOfLines;
                if (pastCountMax(lines))
                    ++countsPastMax;
            } else {
                m_doc->plainValue(5, "linesCount", ledger.textView(2));
                if (pastCountMax(ledger.int64(2)))
                    ++countsPastMax;
            }
            for (const auto& [column, name] : { std::pair { 3, "totalDebit" }, std::pair { 4, "totalCredit" } }) {
                if (!ledger.isEmpty(column)) {
                    writeAmountOf(*m_doc, 5, name, ledger, column, m_scratch);
                } else if (ledger.int64(7) == 0) {
                    writeAmount(*m_doc, 5, name, counted->real(column - 2), m_scratch);
                    ++totalsOfLines;
                } else {
                    m_doc->plainValue(5, name, "0.00");
                }
            }
            const std::int64_t kind = ledger.int64(7);
            if (kind == 0) {
                const std::int64_t id = ledger.int64(8);
                while (haveTied && tied->int64(kTiedTo) == id) {
                    writeSubledgerLine(*tied, type);
                    if (Status s = m_run.stopped(); !s)
                        return s;
                    haveTied = tied->step();
                }
                if (!tied->ok())
                    return tied->error();
            } else {
                untied->reset();
                untied->bind(1, type);
                bindKeyPart(*untied, 2, ledger, 5);
                bindKeyPart(*untied, 3, ledger, 6);
                untied->bind(4, kind == 1 ? 1 : 0);
                while (untied->step()) {
                    writeSubledgerLine(*untied, type);
                    if (Status s = m_run.stopped(); !s)
                        return s;
                }
                if (!untied->ok())
                    return untied->error();
            }
            m_doc->close(4, "subledger");
        }
        if (!ledgers->ok())
            return ledgers->error();
        if (countsPastMax > 0)
            warnCount("Subadministratie", std::to_string(countsPastMax) + " subadministraties");
        if (countsOfLines > 0)
            m_run.warnValue("Subadministratie", std::to_string(countsOfLines) + " subadministraties", "linesCount", "",
                "leeg; het aantal van hun regels geschreven");
        if (totalsOfLines > 0)
            m_run.warnValue("Subadministratie", std::to_string(totalsOfLines) + " totalen", "totalDebit, totalCredit",
                "", "leeg; het totaal van hun regels geschreven");
        for (const auto& [types, subledgers] : m_subledgerTypesWritten)
            m_run.warnValue("Subadministratie", std::to_string(subledgers) + " subadministraties", "sbType",
                types.first, "geen subadministratiesoort van het formaat; als " + types.second + " geschreven");
        if (any)
            m_doc->close(3, "subledgers");
        return Status::success();
    }

    // The schema's subledger types; "C" and "S", the kinds of relations, are
    // its customers' and suppliers' types, any other is "ZZ". A type changed
    // is reported once, with the number of subledgers.
    void writeSubledgerType(std::string_view stored)
    {
        std::string_view type = stored;
        if (equalsNoCase(stored, "C"))
            type = "CU";
        else if (equalsNoCase(stored, "S"))
            type = "SU";
        else if (!equalsNoCase(stored, "CS") && !equalsNoCase(stored, "CU") && !equalsNoCase(stored, "SU")
            && !equalsNoCase(stored, "ZZ"))
            type = "ZZ";
        if (type != stored && !(type.size() == stored.size() && equalsNoCase(type, stored)))
            ++m_subledgerTypesWritten[{ std::string(stored), std::string(type) }];
        if (type.size() == stored.size() && equalsNoCase(type, stored)) {
            std::string upper(stored);
            for (char& c : upper)
                c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
            m_doc->value(5, "sbType", upper);
        } else {
            m_doc->plainValue(5, "sbType", type);
        }
    }

    void writeSubledgerLine(const sqlite::Statement& line, std::string_view type)
    {
        XmlDocument& doc = *m_doc;
        std::string key(type);
        key += '/';
        key += line.textView(sNr);
        doc.open(5, "sbLine");
        for (int column = sNr; column <= sQntity; ++column) {
            const std::string_view name = kSubledgerLineNames[column];
            const std::string_view value = line.textView(column);
            switch (column) {
            case sNr:
            case sJrnID:
            case sTrNr:
            case sTrLineNr:
                m_run.checkElement("Subadmregel", key, name, value);
                doc.value(6, name, value);
                break;
            case sAmnt:
                if (!line.isEmpty(sAmnt))
                    writeAmountOf(doc, 6, "amnt", line, sAmnt, m_scratch);
                break;
            case sAmntTp:
                writeSide(doc, 6, "amntTp", value, "Subadmregel", key);
                break;
            case sInvDt:
            case sInvDueDt:
                if (value.empty())
                    break;
                if (const auto date = readDate(value))
                    doc.dateValue(6, name, *date);
                else
                    m_run.warnValue("Subadmregel", key, name, value, "geen datum");
                break;
            case sQntity:
                writeQuantity(doc, line, sQntity, "Subadmregel", key);
                break;
            default:
                m_run.checkElement("Subadmregel", key, name, value);
                doc.optionalValue(6, name, value);
                break;
            }
        }
        if (!line.textView(sVatID).empty())
            writeVatBlock(doc, 6, line, sVatID, line, sVatPerc, m_subledgerVatLacking, m_scratch);
        if (!line.textView(sCurCode).empty() && !line.isEmpty(sCurAmnt)) {
            doc.open(6, "currency");
            doc.value(7, "curCode", line.textView(sCurCode));
            writeAmountOf(doc, 7, "curAmnt", line, sCurAmnt, m_scratch);
            doc.close(6, "currency");
        }
        doc.close(5, "sbLine");
    }

    // A side as "D" or "C"; any other as "C", the side the amount rule reads
    // it as, reported.
    void writeSide(XmlDocument& doc, int depth, std::string_view name, std::string_view stored, std::string_view table,
        std::string_view key)
    {
        std::string_view side = sideLetter(stored);
        if (side.empty()) {
            m_run.warnValue(table, key, name, stored, "geen D of C; als C (credit) geschreven");
            side = "C";
        }
        doc.plainValue(depth, name, side);
    }

    // A quantity the schema allows (a whole number in its range) in plain
    // digits; any other is left out and reported.
    void writeQuantity(
        XmlDocument& doc, const sqlite::Statement& row, int column, std::string_view table, std::string_view key)
    {
        if (row.isEmpty(column))
            return;
        // A text the import found no number in as stored (the run's report names it).
        if (isStoredText(row, column)) {
            doc.value(6, "qntity", row.textView(column));
            return;
        }
        const double value = row.real(column);
        const bool whole = std::isfinite(value) && std::floor(value) == value;
        if (!whole || value < static_cast<double>(m_layout.quantityMin)
            || value > static_cast<double>(m_layout.quantityMax)) {
            m_run.warnValue(table, key, "qntity", row.textView(column),
                "geen geheel getal van " + std::to_string(m_layout.quantityMin) + " tot "
                    + std::to_string(m_layout.quantityMax) + "; niet geschreven");
            return;
        }
        m_scratch.assign(std::to_string(static_cast<std::int64_t>(value)));
        doc.plainValue(6, "qntity", m_scratch);
    }

    Status journalStart(const sqlite::Statement& journal) override
    {
        m_doc->open(3, "journal");
        const std::string_view id = journal.textView(jJrnID);
        m_run.checkElement("Dagboek", id, "jrnID", id);
        m_run.checkElement("Dagboek", id, "offsetAccID", journal.textView(jOffsetAccID));
        if (m_layout.journalBankAccount)
            m_run.checkElement("Dagboek", id, "bankAccNr", journal.textView(jBankAccNr));
        m_doc->value(4, "jrnID", id);
        m_doc->value(4, "desc", journal.textView(jDesc));
        const std::string_view stored = journal.textView(jJrnTp);
        char letter = 0;
        std::string_view type = journalType(stored, letter);
        if (type.empty() && !stored.empty()) {
            m_run.warnValue("Dagboek", id, "jrnTp", stored, "geen dagboeksoort van het formaat; als Z geschreven");
            type = "Z";
        }
        m_doc->optionalValue(4, "jrnTp", type);
        m_doc->optionalValue(4, "offsetAccID", journal.textView(jOffsetAccID));
        if (m_layout.journalBankAccount)
            m_doc->optionalValue(4, "bankAccNr", journal.textView(jBankAccNr));
        return Status::success();
    }

    // The transaction a line's date report names.
    std::string_view reportedTransaction(const sqlite::Statement& line, std::string_view key) const
    {
        return m_layout.reportStoredNumber ? line.textView(lTrnr) : key;
    }

    Status transactionStart(const sqlite::Statement& line, std::string_view key, bool) override
    {
        m_highestNumber = 0;
        if (m_transactionOpen)
            m_doc->close(4, "transaction");
        m_transactionOpen = true;
        m_doc->open(4, "transaction");
        m_run.checkElement("Transactieregels", key, "nr", "Trnr", key);
        m_run.checkElement("Transactieregels", key, m_layout.sourceElement, "sourceID", line.textView(lSourceID));
        m_run.checkElement("Transactieregels", key, m_layout.userElement, "userID", line.textView(lUserID));
        m_doc->value(5, "nr", key);
        m_doc->value(5, "desc", line.textView(lTrdesc));
        writePeriodNumber(line.textView(lPeriodNumber));
        TransactionDate date = transactionDate(line, lTrDt, lEffDate);
        // The opening balance without a date is dated on the first day of the fiscal year.
        if (date.missing && m_startDate && line.textView(lJrnID) == kOpeningJournal) {
            date.date = m_startDate;
            ++m_openingBalancesDated;
        }
        m_transactionDate = date.date;
        if (date.date)
            m_doc->dateValue(5, "trDt", *date.date);
        else
            m_run.reportDate(
                date.shown, reportedTransaction(line, key), line.textView(lJrnID), "trDt", m_run.position());
        if (m_layout.transactionAmount) {
            if (Status s = writeTransactionAmount(line, key); !s)
                return s;
        }
        m_doc->optionalValue(5, m_layout.sourceElement, line.textView(lSourceID));
        m_doc->optionalValue(5, m_layout.userElement, line.textView(lUserID));
        return Status::success();
    }

    // The transactions' own amounts (Transacties), in the order of the loop's
    // lines (journal, administration, number) so that one pass serves them all.
    Status openTransactionAmounts()
    {
        auto rows = m_run.prepare(kTransactionAmountsSql);
        if (!rows)
            return rows.error();
        m_amounts = std::move(rows.value());
        m_haveAmount = m_amounts.step();
        return m_amounts.ok() ? Status::success() : Status(m_amounts.error());
    }

    // The stored amount of the transaction the line begins, with its side,
    // when the transaction has a number; of several rows of one number the first.
    Status writeTransactionAmount(const sqlite::Statement& line, std::string_view key)
    {
        if (line.isEmpty(lTrnr))
            return Status::success();
        int order = -1;
        while (m_haveAmount) {
            order = 0;
            for (int i = 0; i < 4 && order == 0; ++i)
                order = compareColumns(m_amounts, i, line, i == 3 ? static_cast<int>(lTrnr) : i);
            if (order >= 0)
                break;
            m_haveAmount = m_amounts.step();
            if (!m_amounts.ok())
                return m_amounts.error();
        }
        if (!m_haveAmount || order != 0)
            return Status::success();
        if (!m_amounts.isEmpty(4))
            writeAmountOf(*m_doc, 5, "amnt", m_amounts, 4, m_scratch);
        if (!m_amounts.textView(5).empty())
            writeSide(*m_doc, 5, "amntTp", m_amounts.textView(5), "Transacties", key);
        // Another row of the same number, whose lines are written in this transaction, is counted.
        for (;;) {
            m_haveAmount = m_amounts.step();
            if (!m_amounts.ok())
                return m_amounts.error();
            if (!m_haveAmount)
                break;
            order = 0;
            for (int i = 0; i < 4 && order == 0; ++i)
                order = compareColumns(m_amounts, i, line, i == 3 ? static_cast<int>(lTrnr) : i);
            if (order != 0)
                break;
            ++m_amountsLeftOut;
        }
        return Status::success();
    }

    // effDate or settDate: the date when it reads as one, nothing when empty,
    // a report when unreadable. The schemas ask for effDate: a line without a
    // readable one gets its own transaction date (trDt), or else the date its
    // transaction is written with, counted for the report.
    void lineDate(const sqlite::Statement& line, std::string_view key, int column, std::string_view name)
    {
        const std::string_view stored = line.textView(column);
        if (!stored.empty()) {
            if (const auto date = readDate(stored)) {
                m_doc->dateValue(6, name, *date);
                return;
            }
            m_run.reportDate(stored, reportedTransaction(line, key), line.textView(lJrnID), name, m_run.position());
        }
        if (name != "effDate")
            return;
        if (const auto own = readDate(line.textView(lTrDt))) {
            m_doc->dateValue(6, name, *own);
            ++m_effDatesOfTransaction;
        } else if (m_transactionDate) {
            m_doc->dateValue(6, name, *m_transactionDate);
            ++m_effDatesOfTransaction;
        } else {
            ++m_effDatesLeftOut;
        }
    }

    Status line(const sqlite::Statement& line, std::string_view key, std::int64_t& lineCounter) override
    {
        XmlDocument& doc = *m_doc;
        doc.open(5, "trLine");
        const std::string_view nr = line.textView(lNr);
        if (nr.empty()) {
            // The loop brings a transaction's numbered lines first: a line
            // without a number gets one above the highest used in it.
            m_scratch.assign(std::to_string(m_highestNumber + ++lineCounter));
            doc.plainValue(6, "nr", m_scratch);
            // Warnings about the line name it by that number.
            m_run.setWarningLine(m_scratch);
            ++m_linesNumbered;
        } else {
            m_run.checkElement("Transactieregels", key, "nr", nr);
            doc.value(6, "nr", nr);
            noteNumber(nr);
        }
        // Each column is read once, here and for the references below: the
        // XAF 4.0 writer's instructions 2.7 % fewer (14.01 to 13.63 G for four
        // runs of 100,000 lines).
        const std::string_view accID = line.textView(lAccID);
        const std::string_view docRef = line.textView(lDocRef);
        m_run.checkElement("Transactieregels", key, "accID", accID);
        m_run.checkElement("Transactieregels", key, "docRef", docRef);
        doc.valueOrSelfClosing(6, "accID", accID);
        doc.valueOrSelfClosing(6, "docRef", docRef);
        lineDate(line, key, lEffDate, "effDate");
        if (m_layout.settlementDate)
            lineDate(line, key, lEffDate + 1, "settDate");
        doc.optionalValue(6, "desc", line.textView(m_lDesc));
        // The schemas ask for an amount and a side: a line without an amount
        // is written 0.00, as the totals count it, and without a side as well
        // on side C.
        if (!line.isEmpty(m_lDesc + 1)) {
            writeAmountOf(doc, 6, "amnt", line, m_lDesc + 1, m_scratch);
        } else {
            doc.plainValue(6, "amnt", "0.00");
            ++m_amountsMade;
        }
        if (!line.isEmpty(m_lDesc + 1) || !line.textView(m_lDesc + 2).empty())
            writeSide(doc, 6, "amntTp", line.textView(m_lDesc + 2), "Transactieregels", key);
        else
            doc.plainValue(6, "amntTp", "C");
        for (std::size_t at = 0; at < m_layout.referenceColumns.size(); ++at) {
            const int column = m_lFirstReference + static_cast<int>(at);
            if (static_cast<int>(at) == m_quantityAt) {
                writeQuantity(doc, line, column, "Transactieregels", key);
                continue;
            }
            const std::string_view value = line.textView(column);
            m_run.checkElement(
                "Transactieregels", key, m_layout.referenceElements[at], m_layout.referenceColumns[at], value);
            doc.optionalValue(6, m_layout.referenceElements[at], value);
        }
        if (Status s = writeVatAndCurrency(doc, line, m_lVatID, m_vatDetails, m_lineVatLacking, m_scratch); !s)
            return s;
        doc.close(5, "trLine");
        return Status::success();
    }

    Status journalEnd(const sqlite::Statement&, bool) override
    {
        if (m_transactionOpen)
            m_doc->close(m_layout.lastTransactionDepth, "transaction");
        m_transactionOpen = false;
        m_doc->close(3, "journal");
        return Status::success();
    }

    // A transaction's period as the schema's whole number; an empty or other
    // one as 0, the period of no period, reported once per stored value.
    void writePeriodNumber(std::string_view stored)
    {
        std::int64_t value = 0;
        bool whole = !stored.empty() && stored.size() <= 6;
        for (const char c : stored) {
            if (c < '0' || c > '9')
                whole = false;
            else
                value = value * 10 + (c - '0');
        }
        if (whole && value <= m_layout.periodMax) {
            m_doc->plainValue(5, "periodNumber", stored);
            return;
        }
        m_doc->plainValue(5, "periodNumber", "0");
        ++m_periodsAsZero[std::string(stored)];
    }

    // A stored line number of digits alone raises the transaction's highest number.
    void noteNumber(std::string_view nr)
    {
        if (nr.size() > 15)
            return;
        std::int64_t value = 0;
        for (const char c : nr) {
            if (c < '0' || c > '9')
                return;
            value = value * 10 + (c - '0');
        }
        m_highestNumber = std::max(m_highestNumber, value);
    }

    // What the lines were written with that they did not hold: one warning each.
    void warnLinesMade()
    {
        if (m_amountsLeftOut > 0)
            m_run.warnValue("Transacties", std::to_string(m_amountsLeftOut) + " transacties", "amnt", "",
                "nummer meer dan eens in zijn dagboek; de regels in een transactie en alleen het eerste bedrag "
                "geschreven");
        if (m_openingBalancesDated > 0)
            m_run.warnValue("Transactieregels", std::to_string(m_openingBalancesDated) + " transacties", "trDt", "",
                "beginbalans (dagboek " + std::string(kOpeningJournal)
                    + ") zonder datum; geschreven met de eerste dag van het boekjaar (startDate "
                    + dateText(*m_startDate) + ")");
        for (const auto& [stored, transactions] : m_periodsAsZero)
            m_run.warnValue("Transactieregels", std::to_string(transactions) + " transacties", "periodNumber", stored,
                "geen periodenummer van 0 tot " + std::to_string(m_layout.periodMax) + "; als 0 geschreven");
        if (m_linesNumbered > 0)
            m_run.warnValue("Transactieregels", std::to_string(m_linesNumbered) + " regels", "nr", "",
                "leeg; genummerd boven het hoogste nummer van hun transactie");
        if (m_effDatesOfTransaction > 0)
            m_run.warnValue("Transactieregels", std::to_string(m_effDatesOfTransaction) + " regels", "effDate", "",
                "leeg of geen datum; de datum van de transactie geschreven");
        if (m_effDatesLeftOut > 0)
            m_run.warnValue("Transactieregels", std::to_string(m_effDatesLeftOut) + " regels", "effDate", "",
                "leeg of geen datum, en de transactie heeft geen datum; niet geschreven");
    }

    // What the vat blocks lacked: one warning per VAT code and kind, with the
    // number of blocks.
    void warnVatBlocks(std::string_view table, const VatBlocksLacking& lacking)
    {
        const std::string name(m_layout.name);
        for (const auto& [code, blocks] : lacking.amount)
            m_run.warnValue(table, std::to_string(blocks) + " regels", "vatID", code,
                "BTW-code zonder BTW-bedrag; het BTW-blok is niet geschreven (" + name + " vraagt een bedrag)");
        for (const auto& [code, blocks] : lacking.percentage)
            m_run.warnValue(table, std::to_string(blocks) + " regels", "vatID", code,
                "BTW-code met bedrag zonder BTW-percentage; het percentage als 0.00 geschreven");
        for (const auto& [code, blocks] : lacking.side)
            m_run.warnValue(table, std::to_string(blocks) + " regels", "vatID", code,
                "BTW-bedrag zonder D of C; als C (credit) geschreven");
    }

    struct CountryWritten {
        std::string code;
        std::int64_t addresses = 0;
    };

    ExportRun& m_run;
    const XafLayout& m_layout;
    std::vector<std::string_view> m_generalColumns;
    std::map<std::string, CountryWritten, std::less<>> m_countries;
    std::set<std::string> m_openingAccounts;
    std::map<std::pair<std::string, std::string>, std::int64_t> m_kindsWritten;
    std::map<std::pair<std::string, std::string>, std::int64_t> m_relationKindsWritten;
    std::int64_t m_madeNamesShortened = 0;
    std::size_t m_madeNameLimit = 0;
    std::string m_kind;
    // Transactions: the date of the one being written, and whether one is open.
    std::optional<CalendarDate> m_transactionDate;
    bool m_transactionOpen = false;
    // Subledger types written as another (stored, written), with their subledgers.
    std::map<std::pair<std::string, std::string>, std::int64_t> m_subledgerTypesWritten;
    // The header's first day of the fiscal year, and the opening balances dated with it.
    std::optional<CalendarDate> m_startDate;
    std::int64_t m_openingBalancesDated = 0;
    std::int64_t m_highestNumber = 0;
    std::map<std::string, std::int64_t> m_periodsAsZero;
    std::int64_t m_linesNumbered = 0;
    std::int64_t m_effDatesOfTransaction = 0;
    std::int64_t m_effDatesLeftOut = 0;
    const int m_lDesc;
    const int m_lFirstReference;
    const int m_lVatID;
    int m_quantityAt = -1;
    XmlDocument* m_doc = nullptr;
    LineVatDetails m_vatDetails;
    std::int64_t m_amountsMade = 0;
    VatBlocksLacking m_lineVatLacking;
    VatBlocksLacking m_subledgerVatLacking;
    // The transactions' own amounts, and whether the statement is on a row.
    sqlite::Statement m_amounts;
    bool m_haveAmount = false;
    std::int64_t m_amountsLeftOut = 0;
    std::string m_scratch;
};

} // namespace

std::string XafLayout::journalColumns() const
{
    return journalBankAccount ? "\"desc\", jrnTp, offsetAccID, bankAccNr" : "\"desc\", jrnTp, offsetAccID";
}

std::string XafLayout::lineColumns() const
{
    std::string columns = "periodNumber, trDt, Trdesc, sourceID, userID, nr, accID, docRef, effDate, ";
    if (settlementDate)
        columns += "Settdate, ";
    columns += "\"desc\", amnt, amntTp, " + joined(referenceColumns)
        + ", vatID, vatPerc, vatAmnt, vatAmntTp, curCode, curAmnt";
    return columns;
}

Status writeXaf(ExportRun& run, const XafLayout& layout)
{
    XafSectionWriter writer(run, layout);
    return writer.write();
}

std::vector<std::string> xafLineStatements(const XafLayout& layout)
{
    const JournalLoop loop(layout.journalColumns(), layout.lineColumns());
    std::vector<std::string> statements { JournalLoop::summarySql(), loop.journalSql(), loop.lineSql(),
        LineVatDetails::sql() };
    if (layout.transactionAmount)
        statements.emplace_back(kTransactionAmountsSql);
    return statements;
}

} // namespace tallyrin::exports
