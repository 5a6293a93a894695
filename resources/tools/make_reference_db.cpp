// Build-time generator of the reference databases the program opens read-only.
//
//   make_reference_db countries  <iso_3166-1.json> <iso_3166-1.mo | -> <out.db>
//   make_reference_db currencies <iso_4217.json>   <iso_4217.mo | ->   <out.db>
//   make_reference_db countryalias <iso_3166-1.json> <aliases.csv> <out.db> [<iso_3166-1.mo>...]
//   make_reference_db rgs          <rgs-3.7.csv>                       <out.db>
//   make_reference_db cpi          <cpi.csv>                           <out.db>
//   make_reference_db payroll      <source.sql> <nationaliteit.csv>    <out.db>
//
// The ISO lists come from Debian's iso-codes data; a gettext catalogue, when
// given, supplies the Dutch names. The database is written beside its final name
// and renamed into place when complete.

#include "core/code_lookups.h"

#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool readWhole(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    out = buffer.str();
    return in.good() || in.eof();
}

// Translations of a GNU gettext .mo catalogue: msgid -> first msgstr.
bool readCatalogue(const std::string& path, std::map<std::string, std::string>& out)
{
    // The smallest header is seven 32-bit words, 28 bytes, so anything shorter is refused before a
    // field is looked at. When a later entry is bad the function returns false, but pairs read
    // before it are already in the map.
    std::string data;
    if (!readWhole(path, data) || data.size() < 28)
        return false;
    // Builds the number from single bytes, so the result does not depend on the byte order of the
    // machine. Reading past the end gives 0: a table entry outside the file then has length 0 and
    // is skipped as an empty msgid.
    const auto u32 = [&](std::size_t at, bool swap) -> std::uint32_t {
        if (at + 4 > data.size())
            return 0;
        const auto* b = reinterpret_cast<const unsigned char*>(data.data() + at);
        return swap
            ? (std::uint32_t { b[0] } << 24 | std::uint32_t { b[1] } << 16 | std::uint32_t { b[2] } << 8 | b[3])
            : (std::uint32_t { b[3] } << 24 | std::uint32_t { b[2] } << 16 | std::uint32_t { b[1] } << 8 | b[0]);
    };
    bool swap = false;
    // The magic number tells the file's byte order: it matches directly for a little-endian
    // catalogue, and only with the bytes reversed for a big-endian one. The order found here
    // applies to each later read.
    if (u32(0, false) != 0x950412deu) {
        if (u32(0, true) != 0x950412deu)
            return false;
        swap = true;
    }
    const std::uint32_t count = u32(8, swap);
    const std::uint32_t originals = u32(12, swap);
    const std::uint32_t translations = u32(16, swap);
    // Both tables hold eight bytes per string, its length and then its offset, and entry i of one
    // belongs to entry i of the other.
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t idLength = u32(originals + 8 * i, swap);
        const std::uint32_t idOffset = u32(originals + 8 * i + 4, swap);
        const std::uint32_t strLength = u32(translations + 8 * i, swap);
        const std::uint32_t strOffset = u32(translations + 8 * i + 4, swap);
        // Added in 64 bits because the sum can pass 32: offset 0xFFFFFFF0 with length 0x20 would
        // wrap to 0x10 and pass the check.
        if (std::uint64_t { idOffset } + idLength > data.size()
            || std::uint64_t { strOffset } + strLength > data.size())
            return false;
        std::string id = data.substr(idOffset, idLength);
        std::string text = data.substr(strOffset, strLength);
        // A msgid with a context is stored as context, byte 4, msgid. The context is cut off so
        // that a lookup by the plain English text finds it; if two contexts share a msgid, emplace
        // keeps the first.
        if (auto context = id.find('\x04'); context != std::string::npos)
            id.erase(0, context + 1);
        // Singular and plural forms are joined by a zero byte. Only the part before it is kept, in
        // the msgid as in the translation.
        if (auto plural = id.find('\0'); plural != std::string::npos)
            id.resize(plural);
        if (auto plural = text.find('\0'); plural != std::string::npos)
            text.resize(plural);
        // The entry with the empty msgid holds the catalogue's own metadata, not a translation,
        // and an empty msgstr means untranslated. Leaving both out lets callers fall back to the
        // English name.
        if (!id.empty() && !text.empty())
            out.emplace(std::move(id), std::move(text));
    }
    return true;
}

// Writes one database under a temporary name. The first error sticks: it is printed, later exec
// and insert calls do nothing, and finish returns false. So callers can issue their whole series
// of statements and test only the result of finish. If the object goes away without a successful
// finish, as on an early return, the temporary file is deleted and an existing target stays as it
// was.
class Output {
public:
    explicit Output(std::filesystem::path target)
        : m_target(std::move(target))
        , m_temp(m_target)
    {
        m_temp += ".tmp";
        // A leftover of an interrupted run would otherwise be opened as an existing database, and
        // CREATE TABLE would fail on the tables it already has.
        std::filesystem::remove(m_temp);
        if (sqlite3_open(m_temp.c_str(), &m_db) != SQLITE_OK)
            fail("cannot create");
    }
    ~Output()
    {
        // After a successful close finish has set the handle to null, so it is not closed twice.
        // The close comes before the removal of the file.
        if (m_db)
            sqlite3_close(m_db);
        if (!m_done)
            std::filesystem::remove(m_temp);
    }

    bool ok() const { return m_ok; }

    // Takes several statements separated by semicolons. The message is allocated by SQLite and
    // freed here; freeing null is harmless, so the path without an error needs no test.
    void exec(const std::string& sql)
    {
        char* message = nullptr;
        if (m_ok && sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK)
            fail(message ? message : "SQL error");
        sqlite3_free(message);
    }

    // Binds each value as text, in order, to the question marks of the statement. SQLite's column
    // affinity turns digits into numbers where the column is declared INTEGER, so "1" is stored
    // there as the integer 1.
    void insert(const std::string& sql, const std::vector<std::string>& values)
    {
        if (!m_ok)
            return;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            fail(sqlite3_errmsg(m_db));
            return;
        }
        // Parameters are numbered from 1, hence i + 1. A length of -1 reads up to the terminating
        // zero, and SQLITE_TRANSIENT makes SQLite take its own copy.
        for (std::size_t i = 0; i < values.size(); ++i)
            sqlite3_bind_text(statement, static_cast<int>(i + 1), values[i].c_str(), -1, SQLITE_TRANSIENT);
        // The error text is fetched before the finalize, which also has to run after a failed
        // step: an open statement would make the close in finish report busy.
        if (sqlite3_step(statement) != SQLITE_DONE)
            fail(sqlite3_errmsg(m_db));
        sqlite3_finalize(statement);
    }

    // Call it last, after COMMIT, because closing a connection with an open transaction rolls the
    // rows back. The file is closed before the rename, so the final name only ever refers to a
    // complete database. A failed rename leaves m_done false and the destructor then removes the
    // temporary file.
    bool finish()
    {
        if (!m_ok)
            return false;
        if (sqlite3_close(m_db) != SQLITE_OK)
            return false;
        m_db = nullptr;
        std::error_code ec;
        std::filesystem::rename(m_temp, m_target, ec);
        m_done = !ec;
        return m_done;
    }

private:
    // Only the first reason is printed, since later errors would mostly follow from it.
    void fail(const std::string& why)
    {
        if (m_ok)
            std::cerr << m_target.string() << ": " << why << "\n";
        m_ok = false;
    }

    // Must stay declared before m_temp: members are initialised in this order, and m_temp is
    // copied from m_target after the argument has been moved from.
    std::filesystem::path m_target;
    std::filesystem::path m_temp;
    sqlite3* m_db = nullptr;
    bool m_ok = true;
    bool m_done = false;
};

// One CSV file read whole: fields separated by ",", a field in double quotes
// may hold "," and a doubled quote. No field spans lines.
struct CsvFile {
    std::string path;
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    std::vector<int> lines; // the line number of each row
};

// Walks the line once, with quoted telling whether the position is inside quotes. For example,
// a,"b,""c""", gives three fields: a, then b,"c" and an empty one. Returns false for a quote left
// open, a quote in the middle of an unquoted field, or text after a closing quote, as in "a"b.
bool splitCsvLine(const std::string& line, std::vector<std::string>& fields)
{
    fields.clear();
    std::string field;
    bool quoted = false;
    // Remembers that the current field has had its closing quote; from then on only a comma or the
    // end of the line may follow.
    bool wasQuoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c != '"')
                field += c;
            else if (i + 1 < line.size() && line[i + 1] == '"')
                field += line[++i];
            else
                quoted = false;
        } else if (c == ',') {
            fields.push_back(std::move(field));
            // A moved-from string has no specified content, so it is cleared before the next field
            // is collected.
            field.clear();
            wasQuoted = false;
        } else if (c == '"' && field.empty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else if (c == '"' || wasQuoted) {
            return false;
        } else {
            field += c;
        }
    }
    // The last field has no comma after it and is stored here, even when empty. The result
    // therefore has at least one field, which readCsv relies on to tell whether it has the header.
    fields.push_back(std::move(field));
    return !quoted;
}

bool readCsv(const std::string& path, CsvFile& csv)
{
    std::string text;
    if (!readWhole(path, text)) {
        std::cerr << path << ": cannot read\n";
        return false;
    }
    csv.path = path;
    std::istringstream lines(text);
    std::string line;
    std::vector<std::string> fields;
    int number = 0;
    while (std::getline(lines, line)) {
        // Counted before blank lines are skipped, so that messages give the line as an editor
        // shows it.
        ++number;
        // Removed before the test for an empty line, so a blank line with a Windows line ending is
        // skipped too.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A UTF-8 byte order mark would become part of the first column name and make the header
        // comparison fail.
        if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0)
            line.erase(0, 3);
        if (line.empty())
            continue;
        if (!splitCsvLine(line, fields)) {
            std::cerr << path << ":" << number << ": unbalanced double quote\n";
            return false;
        }
        // The first line that is not blank is the header; later ones are measured against its
        // length.
        if (csv.header.empty()) {
            csv.header = fields;
            continue;
        }
        if (fields.size() != csv.header.size()) {
            std::cerr << path << ":" << number << ": " << fields.size() << " fields, the header has "
                      << csv.header.size() << "\n";
            return false;
        }
        csv.rows.push_back(fields);
        csv.lines.push_back(number);
    }
    if (csv.header.empty()) {
        std::cerr << path << ": no header line\n";
        return false;
    }
    return true;
}

// Compares names, number and order exactly, without trimming. The converters read cells by
// position, so a moved or added column has to stop the run here rather than fill the wrong
// database column.
bool expectHeader(const CsvFile& csv, const std::vector<std::string>& expected)
{
    if (csv.header == expected)
        return true;
    std::string names;
    for (const std::string& name : expected)
        names += (names.empty() ? "" : ",") + name;
    std::cerr << csv.path << ":1: expected the header " << names << "\n";
    return false;
}

// Blanks and no-break spaces at both ends removed.
std::string trimCell(std::string_view text)
{
    constexpr std::string_view noBreakSpace = "\xC2\xA0";
    for (;;) {
        if (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        else if (text.starts_with(noBreakSpace))
            text.remove_prefix(noBreakSpace.size());
        else if (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
            text.remove_suffix(1);
        else if (text.ends_with(noBreakSpace))
            text.remove_suffix(noBreakSpace.size());
        else
            return std::string(text);
    }
}

// The row is an index into csv.rows, not a line number; the line is looked up, because skipped
// blank lines make the two drift apart.
void complain(const CsvFile& csv, std::size_t row, const std::string& what)
{
    std::cerr << csv.path << ":" << csv.lines[row] << ": " << what << "\n";
}

bool loadJsonList(const std::string& path, const char* key, nlohmann::json& list)
{
    std::string text;
    if (!readWhole(path, text)) {
        std::cerr << path << ": cannot read\n";
        return false;
    }
    // A syntax error and a missing key both arrive as exceptions and are reported the same way.
    try {
        list = nlohmann::json::parse(text).at(key);
    } catch (const std::exception& e) {
        std::cerr << path << ": " << e.what() << "\n";
        return false;
    }
    return list.is_array();
}

// A path of "-" means no catalogue: the map stays empty, the call succeeds and the English names
// are used instead.
bool loadNames(const std::string& moPath, std::map<std::string, std::string>& names)
{
    if (moPath == "-")
        return true;
    if (!readCatalogue(moPath, names)) {
        std::cerr << moPath << ": not a readable gettext catalogue\n";
        return false;
    }
    return true;
}

const char* kOriginIso = "Debian iso-codes (ISO 3166-1 / ISO 4217), Dutch names from its nl translations";

// Gives one row per entry that has a two-letter code and a name; others are skipped silently. If
// the catalogue turns Germany into Duitsland, the row is Duitsland, DE, Germany. Without a
// translation the English name fills both name columns.
int countries(const std::string& jsonPath, const std::string& moPath, const std::string& out)
{
    nlohmann::json list;
    std::map<std::string, std::string> dutch;
    if (!loadJsonList(jsonPath, "3166-1", list) || !loadNames(moPath, dutch))
        return 1;
    Output db(out);
    // The BEGIN puts the inserts into one transaction; without it SQLite would commit each row
    // separately, which is much slower.
    db.exec("CREATE TABLE \"ISO landen\" (countryname TEXT, ISO TEXT, englishname TEXT);"
            "CREATE TABLE herkomst (bron TEXT);BEGIN;");
    db.insert("INSERT INTO herkomst VALUES (?)", { kOriginIso });
    for (const auto& entry : list) {
        const std::string code = entry.value("alpha_2", "");
        const std::string english = entry.value("name", "");
        if (code.size() != 2 || english.empty())
            continue;
        const auto translated = dutch.find(english);
        db.insert("INSERT INTO \"ISO landen\" VALUES (?, ?, ?)",
            { translated == dutch.end() ? english : translated->second, code, english });
    }
    db.exec("COMMIT;");
    return db.finish() ? 0 : 1;
}

// Works like countries, but requires a three-letter code and stores the code first, before the two
// names.
int currencies(const std::string& jsonPath, const std::string& moPath, const std::string& out)
{
    nlohmann::json list;
    std::map<std::string, std::string> dutch;
    if (!loadJsonList(jsonPath, "4217", list) || !loadNames(moPath, dutch))
        return 1;
    Output db(out);
    db.exec("CREATE TABLE isovaluta (CURcode TEXT, CURname TEXT, englishname TEXT);"
            "CREATE TABLE herkomst (bron TEXT);BEGIN;");
    db.insert("INSERT INTO herkomst VALUES (?)", { kOriginIso });
    for (const auto& entry : list) {
        const std::string code = entry.value("alpha_3", "");
        const std::string english = entry.value("name", "");
        if (code.size() != 3 || english.empty())
            continue;
        const auto translated = dutch.find(english);
        db.insert("INSERT INTO isovaluta VALUES (?, ?, ?)",
            { code, translated == dutch.end() ? english : translated->second, english });
    }
    db.exec("COMMIT;");
    return db.finish() ? 0 : 1;
}

// Country names in key form (the program's own normaliser) to ISO codes: the
// ISO list's names and three-letter codes, their translations in the given
// catalogues, and the aliases of the readable list, which win. A key that the
// ISO names give two codes is left out and listed.
int countryAliases(const std::string& jsonPath, const std::string& csvPath, const std::string& out,
    const std::vector<std::string>& catalogues)
{
    nlohmann::json list;
    if (!loadJsonList(jsonPath, "3166-1", list))
        return 1;
    std::vector<std::map<std::string, std::string>> translations(catalogues.size());
    for (std::size_t i = 0; i < catalogues.size(); ++i)
        if (!loadNames(catalogues[i], translations[i]))
            return 1;

    // A set of codes per key, so that several names of one country leading to the same key count
    // once, while a second country shows up as a second code.
    std::map<std::string, std::set<std::string>> generated;
    const auto add = [&](const std::string& name, const std::string& code) {
        const std::string key = tallyrin::codes::sNormalizeCountryKey(name);
        // Keys of one or two bytes are not generated; such an alias can only come in through the
        // readable list.
        if (key.size() > 2)
            generated[key].insert(code);
    };
    for (const auto& entry : list) {
        const std::string code = entry.value("alpha_2", "");
        if (code.size() != 2)
            continue;
        add(entry.value("alpha_3", ""), code);
        for (const char* field : { "name", "common_name", "official_name" }) {
            const std::string name = entry.value(field, "");
            if (name.empty())
                continue;
            // The catalogues are keyed by the English text, so each form of the name is looked up
            // separately in each of them.
            add(name, code);
            for (const auto& catalogue : translations)
                if (auto found = catalogue.find(name); found != catalogue.end())
                    add(found->second, code);
        }
    }

    std::map<std::string, std::string> aliases;
    std::string csv;
    if (!readWhole(csvPath, csv)) {
        std::cerr << csvPath << ": cannot read\n";
        return 1;
    }
    std::map<std::string, std::string> curated;
    std::istringstream lines(csv);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        // Split at the last comma, so an alias may hold commas itself: "Korea, Republic of,KR"
        // gives the alias "Korea, Republic of" and the code KR. The code is not trimmed, so
        // "Holland, NL" is refused for its three-character code " NL".
        const auto comma = line.rfind(',');
        const std::string code = comma == std::string::npos ? std::string() : line.substr(comma + 1);
        const std::string key
            = comma == std::string::npos ? std::string() : tallyrin::codes::sNormalizeCountryKey(line.substr(0, comma));
        if (code.size() != 2 || key.empty()) {
            std::cerr << csvPath << ":" << number << ": expected alias,ISO2\n";
            return 1;
        }
        // When two lines give the same key, the later one wins.
        curated[key] = code;
    }
    for (const auto& [key, codes] : generated) {
        // Tested before the number of codes, so a conflict settled by the readable list is not
        // reported as left out.
        if (curated.count(key))
            continue;
        if (codes.size() == 1) {
            aliases[key] = *codes.begin();
            continue;
        }
        std::string all;
        for (const std::string& c : codes)
            all += (all.empty() ? "" : " ") + c;
        std::cout << "countryalias: key \"" << key << "\" left out, it names " << all << "\n";
    }
    for (const auto& [key, code] : curated)
        aliases[key] = code;

    // Opened only after the input has been read and checked, so a bad input file stops the run
    // before a temporary database exists.
    Output db(out);
    db.exec("CREATE TABLE countryalias (alias TEXT PRIMARY KEY, ISO2 TEXT);"
            "CREATE TABLE herkomst (bron TEXT);BEGIN;");
    db.insert("INSERT INTO herkomst VALUES (?)",
        { "Debian iso-codes (ISO 3166-1 names and translations) and resources/countryalias.csv" });
    for (const auto& [key, code] : aliases)
        db.insert("INSERT INTO countryalias VALUES (?, ?)", { key, code });
    db.exec("COMMIT;");
    return db.finish() ? 0 : 1;
}

// Only ASCII digits count, whatever the locale, and the length must match exactly.
bool isDigits(std::string_view text, std::size_t length)
{
    return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The published columns of the RGS list, in order; "EZ/VOF" and "WoCo" stand
// in both filter groups.
const std::vector<std::string> kRgsHeader { "Referentiecode", "ReferentieOmslagcode", "Sortering", "Referentienummer",
    "Omschrijving (verkort)", "Omschrijving", "D/C", "Nivo", "Basis", "Uitgebr", "EZ/VOF", "ZZP", "WoCo", "Inactief",
    "BB", "Agro", "WKR", "EZ/VOF", "BV", "WoCo", "Bank", "OZW-Coop-Sticht-FWO", "Afrek syst", "Nivo5", "Uitbr5",
    "Stichting", "OZW", "FWO", "Coop" };
// Counted from 0, so this is the ninth column, "Basis". The names in kRgsFilterColumns must match
// the header from here on in number and order. The second "EZ/VOF" and "WoCo" have a suffix there
// because a table cannot have two columns of the same name.
constexpr std::size_t kRgsFirstFilter = 8;
// The filter columns as stored: columns 9 to 14 are chosen by the kind of
// entity, columns 15 to 29 drop codes an entity does not use.
const std::vector<std::string> kRgsFilterColumns { "Basis", "Uitgebr", "EZ/VOF", "ZZP", "WoCo", "Inactief", "BB",
    "Agro", "WKR", "EZ/VOF vervallen", "BV", "WoCo vervallen", "Bank", "OZW-Coop-Sticht-FWO", "Afrek syst", "Nivo5",
    "Uitbr5", "Stichting", "OZW", "FWO", "Coop" };

// The RGS list in its published order. Cells are trimmed and D/C is upper
// case; every code must follow its parent's run and begin with its code.
int rgsCodes(const std::string& csvPath, const std::string& out)
{
    CsvFile csv;
    if (!readCsv(csvPath, csv) || !expectHeader(csv, kRgsHeader))
        return 1;
    // The INSERT below names no columns, so this order must equal that of values: 8 fixed columns
    // and 21 filters, 29 in all. It differs from the order in the CSV file.
    std::string columns = "Referentiecode TEXT, Nivo INTEGER, Omschrijving TEXT, \"Omschrijving(verkort)\" TEXT, "
                          "\"D/C\" TEXT, ReferentieOmslagcode TEXT, Sortering TEXT, Referentienummer TEXT";
    std::string marks = "?, ?, ?, ?, ?, ?, ?, ?";
    for (const std::string& name : kRgsFilterColumns) {
        columns += ", \"" + name + "\" INTEGER";
        marks += ", ?";
    }
    Output db(out);
    db.exec("CREATE TABLE RGScodes (" + columns + ");CREATE TABLE herkomst (bron TEXT);BEGIN;");
    db.insert("INSERT INTO herkomst VALUES (?)",
        { "Taakgroep RGS, Referentie Grootboekschema 3.7, definitieve versie (werkblad Totaal-RGS3.7-def), "
          "resources/reference-data/rgs-3.7.csv" });
    std::set<std::string> seen;
    // With B, BIva and BIvaKou on levels 1 to 3, a following BMva of level 2 is checked against B,
    // after which the list is B, BMva.
    std::vector<std::string> ancestors; // the codes above the row, level 1 first
    for (std::size_t r = 0; r < csv.rows.size(); ++r) {
        std::vector<std::string> cell;
        for (const std::string& field : csv.rows[r])
            cell.push_back(trimCell(field));
        const std::string& code = cell[0];
        const std::string& levelText = cell[7];
        std::string side = cell[6];
        for (char& c : side)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (code.empty() || !seen.insert(code).second) {
            complain(csv, r, code.empty() ? "empty Referentiecode" : "Referentiecode " + code + " occurs twice");
            return 1;
        }
        // One digit from 1 to 9. Refusing 0 matters because level - 1 is computed unsigned below
        // and would wrap.
        if (levelText.size() != 1 || levelText[0] < '1' || levelText[0] > '9') {
            complain(csv, r, "Nivo \"" + levelText + "\" is no level");
            return 1;
        }
        const std::size_t level = static_cast<std::size_t>(levelText[0] - '0');
        // The first test refuses a skipped level, such as 3 straight after 1, and any first row
        // that is not level 1. It also keeps the index level - 2 within the list for the second
        // test.
        if (level > ancestors.size() + 1 || (level > 1 && code.rfind(ancestors[level - 2], 0) != 0)) {
            complain(csv, r,
                code + " (level " + levelText + ") does not follow a parent of level " + std::to_string(level - 1)
                    + " whose code it begins with");
            return 1;
        }
        // Drops the previous row's code of this level and everything deeper. The check above
        // ensures this never lengthens the list.
        ancestors.resize(level - 1);
        ancestors.push_back(code);
        if (side != "D" && side != "C" && !side.empty()) {
            complain(csv, r, "D/C \"" + cell[6] + "\" is neither D nor C");
            return 1;
        }
        // The first eight values, rearranged from file order to table order; the side is the
        // upper-case copy, while the error message above shows the cell as written.
        std::vector<std::string> values { code, levelText, cell[5], cell[4], side, cell[1], cell[2], cell[3] };
        for (std::size_t c = kRgsFirstFilter; c < cell.size(); ++c) {
            if (cell[c] != "1" && !cell[c].empty()) {
                complain(csv, r, "filter " + kRgsHeader[c] + " holds \"" + cell[c] + "\", not 1 or nothing");
                return 1;
            }
            // An empty filter is stored as 0 rather than as empty text, so the column holds only 0
            // and 1.
            values.push_back(cell[c].empty() ? "0" : "1");
        }
        db.insert("INSERT INTO RGScodes VALUES (" + marks + ")", values);
    }
    // The program opens the file read-only: the index its statements look
    // codes up by is made here.
    db.exec("CREATE INDEX idx_rgs_nivo_ref ON RGScodes(Nivo, Referentiecode);COMMIT;");
    return db.finish() ? 0 : 1;
}

const std::vector<std::string> kCpiHeader { "ISO2", "Country / Territory", "ISO3", "Year", "Region", "CPI score",
    "Rank", "Standard error", "Number of sources" };

// The score of every country and year; a country without an ISO 3166 alpha-2
// code cannot be looked up and is left out.
int cpiScores(const std::string& csvPath, const std::string& out)
{
    CsvFile csv;
    if (!readCsv(csvPath, csv) || !expectHeader(csv, kCpiHeader))
        return 1;
    Output db(out);
    db.exec("CREATE TABLE CPIindex (ISO2 TEXT, CPIscore INTEGER, YEAR INTEGER);"
            "CREATE TABLE herkomst (bron TEXT);BEGIN;");
    db.insert("INSERT INTO herkomst VALUES (?)",
        { "Corruption Perceptions Index 2025 by Transparency International is licensed under CC BY 4.0 "
          "(https://www.transparency.org/cpi); the scores 2012-2025 of CPI2025_Results.xlsx, "
          "resources/reference-data/cpi.csv" });
    std::set<std::string> seen;
    std::set<std::string> leftOut;
    for (std::size_t r = 0; r < csv.rows.size(); ++r) {
        const std::string code = trimCell(csv.rows[r][0]);
        const std::string year = trimCell(csv.rows[r][3]);
        const std::string score = trimCell(csv.rows[r][5]);
        if (code.empty()) {
            // A country has a row for each year, so the set keeps the notice to one per name.
            if (leftOut.insert(trimCell(csv.rows[r][1])).second)
                std::cout << "cpi: " << trimCell(csv.rows[r][1]) << " left out, it has no ISO2 code\n";
            continue;
        }
        // The order of the tests matters: std::stoi runs only on one to three digits, so it can
        // neither throw nor overflow. 100 passes, while 101 and 7.5 are refused.
        if (code.size() != 2 || !isDigits(year, 4) || score.empty() || score.size() > 3
            || !std::all_of(score.begin(), score.end(), [](char c) { return c >= '0' && c <= '9'; })
            || std::stoi(score) > 100) {
            complain(csv, r, "expected an ISO2 code, a year and a score from 0 to 100");
            return 1;
        }
        // The code has two characters and the year four, so joined text such as NL2025 stands for
        // exactly one pair.
        if (!seen.insert(code + year).second) {
            complain(csv, r, code + " " + year + " occurs twice");
            return 1;
        }
        // The values are in column order: score before year, unlike in the file.
        db.insert("INSERT INTO CPIindex VALUES (?, CAST(? AS INTEGER), CAST(? AS INTEGER))", { code, score, year });
    }
    db.exec("COMMIT;");
    return db.finish() ? 0 : 1;
}

const std::vector<std::string> kNationalityHeader { "05.11 Nationaliteitscode", "05.12 Omschrijving",
    "99.98 Datum ingang", "99.99 Datum einde" };

// The payroll explanations of the SQL text, with the nationality table read
// from its own list.
int payrollCodes(const std::string& sqlPath, const std::string& csvPath, const std::string& out)
{
    std::string sql;
    if (!readWhole(sqlPath, sql)) {
        std::cerr << sqlPath << ": cannot read\n";
        return 1;
    }
    CsvFile csv;
    if (!readCsv(csvPath, csv) || !expectHeader(csv, kNationalityHeader))
        return 1;
    Output db(out);
    db.exec("BEGIN;");
    // Runs inside the transaction opened above, so the SQL text must not contain its own BEGIN or
    // COMMIT. It has to come before the loop, which inserts into XASnat without creating it here.
    db.exec(sql);
    std::set<std::string> seen;
    for (std::size_t r = 0; r < csv.rows.size(); ++r) {
        const std::string code = trimCell(csv.rows[r][0]);
        const std::string description = trimCell(csv.rows[r][1]);
        // The insert into seen comes last, so only a well-formed code is recorded. The two date
        // columns are required in the header but are not stored.
        if (!isDigits(code, 4) || description.empty() || !seen.insert(code).second) {
            complain(csv, r, "expected a new code of four digits and its description");
            return 1;
        }
        db.insert("INSERT INTO XASnat (Code, Omschrijving) VALUES (?, ?)", { code, description });
    }
    db.exec("COMMIT;");
    return db.finish() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // The exit status is 0 when the database is in place, 1 when a conversion failed and 2 when
    // the arguments match no form.
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "countries")
        return countries(args[1], args[2], args[3]);
    if (args.size() == 4 && args[0] == "currencies")
        return currencies(args[1], args[2], args[3]);
    if (args.size() == 3 && args[0] == "rgs")
        return rgsCodes(args[1], args[2]);
    if (args.size() == 3 && args[0] == "cpi")
        return cpiScores(args[1], args[2]);
    if (args.size() == 4 && args[0] == "payroll")
        return payrollCodes(args[1], args[2], args[3]);
    // The catalogues are optional: with exactly four arguments the range is empty and only the ISO
    // list's own names and the aliases are used.
    if (args.size() >= 4 && args[0] == "countryalias")
        return countryAliases(args[1], args[2], args[3], std::vector<std::string>(args.begin() + 4, args.end()));
    std::cerr << "usage: make_reference_db countries|currencies <json> <mo|-> <out> | "
                 "countryalias <json> <csv> <out> [<mo>...] | rgs <csv> <out> | cpi <csv> <out> | "
                 "payroll <file.sql> <nationalities.csv> <out>\n";
    return 2;
}
