// The XAF sections of addresses, customers and suppliers with their bank
// accounts, and the change log of relations and ledger accounts.

#include "export/xaf_section_writer.h"

#include "core/code_lookups.h"
#include "core/string_helpers.h"
#include "database/integrity_checks.h"

#include <variant>

namespace tallyrin::exports::xaf {

namespace {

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

} // namespace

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

namespace {

// Relation kinds in words and letters (lower case) other than the formats'
// own: a customer's (debiteur) and a supplier's (crediteur), or both.
constexpr std::pair<std::string_view, std::string_view> kRelationKindWords[]
    = { { "d", "C" }, { "deb", "C" }, { "debiteur", "C" }, { "klant", "C" }, { "debtor", "C" }, { "customer", "C" },
          { "cred", "S" }, { "crediteur", "S" }, { "leverancier", "S" }, { "creditor", "S" }, { "supplier", "S" },
          { "beide", "B" }, { "both", "B" } };

// Digits with an optional minus and at most two decimals after a point,
// twenty in all.
bool plainAmountText(std::string_view text)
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

} // namespace

std::string XafSectionWriter::addressSelect() const
{
    return "SELECT ADRESsoort, " + joined(m_layout.addressFields) + " FROM Adressen";
}

void XafSectionWriter::writeAddress(const sqlite::Statement& row, int depth, std::string_view custSupID)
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
        m_doc->optionalValue(depth + 1, m_layout.addressFields[i],
            m_run.checkElement("Adressen", custSupID, m_layout.addressFields[i], row.textView(column)));
    }
    m_doc->close(depth, name);
}

// An address's country as the schema's two-letter code; a name is written
// as its code, and a text that gives none is left out. Both are reported
// once per stored text.
void XafSectionWriter::writeCountry(int depth, std::string_view stored)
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

void XafSectionWriter::warnCountries()
{
    for (const auto& [stored, written] : m_countries) {
        if (written.addresses == 0)
            continue;
        m_run.warnValue("Adressen", std::to_string(written.addresses) + " adressen", "country", stored,
            written.code.empty() ? "geen landcode (ISO 3166); niet geschreven"
                                 : "geen landcode (ISO 3166); als " + written.code + " geschreven");
    }
}

Status XafSectionWriter::writeRelations()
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
            const std::string_view written = m_run.checkElement("Relaties", id, element, value);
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
            m_doc->optionalValue(4, element, written);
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
std::string_view XafSectionWriter::relationKind(std::string_view stored)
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

void XafSectionWriter::warnRelationKinds()
{
    std::string known;
    for (const char letter : m_layout.relationKinds)
        known += std::string(known.empty() ? "" : ", ") + letter;
    for (const auto& [written, relations] : m_relationKindsWritten) {
        m_run.warnValue("Relaties", std::to_string(relations) + " relaties", "custSupTp", written.first,
            "geen van " + known + "; "
                + (written.second.empty() ? std::string("niet geschreven") : "als " + written.second + " geschreven"));
    }
    m_relationKindsWritten.clear();
}

// A relation's limit or balance in the text the database gives for it
// when the schema takes that as an amount (digits with at most two
// decimals); else with two decimals, or left out when it is no number,
// each reported.
void XafSectionWriter::writeRelationAmount(
    const sqlite::Statement& row, int column, std::string_view element, std::string_view id)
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
    m_run.warnValue("Relaties", id, element, exact, "geen bedrag met twee decimalen; als " + m_scratch + " geschreven");
    m_doc->plainValue(4, element, m_scratch);
}

// The name the import gave a relation that the lines use and the
// relation table lacks, in as many characters as the format allows: whole,
// else without its last words, else as "** <id> MISSING".
std::string XafSectionWriter::madeRelationName(std::string_view id, std::string_view made)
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
Status XafSectionWriter::writeBankAccounts(sqlite::Statement& banks, std::string_view id)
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

// The change entries of one owner (?1) of one administration (?2, ?3);
// the readers store them without a year.
Result<sqlite::Statement> XafSectionWriter::prepareChanges(std::string_view kind)
{
    return m_run.prepare("SELECT userID, changeDateTime, changeDescription FROM Logboek WHERE ID = ?1 AND "
                         "companyIdent IS ?2 AND (fiscalYear IS ?3 OR coalesce(fiscalYear, '') = '') AND "
                         "LOGsoort = '"
        + std::string(kind) + "' ORDER BY rowid");
}

// The owner's first change entry as its changeInfo; the format holds one,
// so the others are reported.
Status XafSectionWriter::writeChangeInfo(
    sqlite::Statement& changes, std::string_view owner, std::string_view id, int depth)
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
        m_doc->optionalValue(
            depth + 1, "changeDescription", m_run.checkElement("Logboek", id, "changeDescription", description));
        m_doc->close(depth, "changeInfo");
    }
    return changes.ok() ? Status::success() : Status(changes.error());
}

} // namespace tallyrin::exports::xaf
