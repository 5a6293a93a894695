/*
 * Turns a result table into one JSON document, stores it in SQLite under a cache name, and builds
 * a table back from it. Saving runs toJson first and then replaces the row inside a transaction.
 * Loading fetches the row's text and passes it to fromJson, where the Reader takes the parser's
 * events and fills the Dataset as they arrive. The functions without a path call the path-taking
 * ones with workingDatabasePath(). The load functions turn a failed step into nullptr, so a
 * damaged entry looks like a missing one, while save and drop report the error.
 */
#include "core/dataset_cache.h"

#include "core/shared_state.h"
#include "core/string_helpers.h"
#include "core/working_connection.h"
#include "platform/sqlite.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <optional>
#include <vector>

namespace tallyrin::core {

// The cache writes its tables into the working database.
class CachedDatasetFile {
public:
    // Lookups open the file through here as well, so reading an entry also takes a connection with
    // write access.
    static Result<sqlite::Database> open(const std::filesystem::path& file)
    {
        return WorkingConnection::open(file, WorkingAccess::Write);
    }
};

} // namespace tallyrin::core

namespace tallyrin::DatasetCACHE {

namespace {

// The primary key allows one row per cache name, which is why save deletes the old row before it
// inserts. An existing table is left as it is, so a column added here would not appear in a
// database that already has the table.
constexpr const char* kCreateSql
    = "CREATE TABLE IF NOT EXISTS DatasetCacheJSON (cacheName TEXT PRIMARY KEY, sourceFile TEXT, companyIdent TEXT, "
      "fiscalYear TEXT, createdAt TEXT, progversie TEXT, jsonData TEXT)";

// Appends text as a JSON string; false when it is not valid UTF-8.
bool appendJsonString(std::string& out, std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    // On false, out keeps what was appended before the bad byte, so the caller has to discard it.
    // toJson does so by returning an error instead of its string.
    out.push_back('"');
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            switch (byte) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (byte < 0x20) {
                    out += "\\u00";
                    out.push_back(hex[byte >> 4]);
                    out.push_back(hex[byte & 0xF]);
                } else {
                    out.push_back(static_cast<char>(byte));
                }
            }
            ++i;
            continue;
        }
        std::size_t length = 0;
        // Range allowed for the second byte; a few lead bytes narrow it below.
        unsigned char min2 = 0x80, max2 = 0xBF;
        // C0 and C1 could only start an overlong form of an ASCII character, so two-byte leads
        // begin at C2.
        if (byte >= 0xC2 && byte <= 0xDF) {
            length = 2;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            length = 3;
            // E0 followed by less than A0 would be an overlong form, and ED followed by more than
            // 9F would encode a surrogate, which UTF-8 excludes.
            if (byte == 0xE0)
                min2 = 0xA0;
            if (byte == 0xED)
                max2 = 0x9F;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            length = 4;
            // F0 needs at least 90 to reach U+10000, and F4 at most 8F to stay within U+10FFFF.
            if (byte == 0xF0)
                min2 = 0x90;
            if (byte == 0xF4)
                max2 = 0x8F;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused before the loop can read past it.
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            // Only the second byte has the narrowed range; later ones just need the top bits 10.
            // E2 82 AC passes with length 3 and is copied unchanged.
            if (k == 1 ? (b < min2 || b > max2) : (b & 0xC0) != 0x80)
                return false;
        }
        out.append(text.substr(i, length));
        i += length;
    }
    out.push_back('"');
    return true;
}

Error invalidText(std::string_view where)
{
    return Error::make(ErrorKind::Invalid, "Tekst is geen geldige UTF-8 (" + std::string(where) + ")");
}

// Reads the cache document straight into a table, without building a JSON tree.
class Reader : public nlohmann::json_sax<nlohmann::json> {
public:
    // The table has to outlive the reader. After a refusal it is only partly filled, and fromJson
    // discards it.
    explicit Reader(Dataset& table)
        : m_table(table)
    {
    }

    // Each scalar event becomes a Value with its spelling in text and, for integers and flags, the
    // number beside it. A handler that returns false makes sax_parse stop and return false.
    bool null() override { return scalar(Value { Kind::Null, {}, 0 }); }
    bool boolean(bool v) override { return scalar(Value { Kind::Bool, v ? "true" : "false", v ? 1 : 0 }); }
    bool number_integer(number_integer_t v) override { return scalar(Value { Kind::Int, std::to_string(v), v }); }
    bool number_unsigned(number_unsigned_t v) override
    {
        return scalar(Value { Kind::Int, std::to_string(v), static_cast<std::int64_t>(v) });
    }
    bool number_float(number_float_t, const string_t& text) override
    {
        // The parser hands the number's text with its "." turned into the
        // process locale's decimal mark: the document's own text is wanted.
        std::string plain = text;
        // Whatever is not a digit, sign or exponent must be the decimal mark: under a comma locale
        // "1,5e3" becomes "1.5e3" again.
        for (char& c : plain)
            if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == 'e' || c == 'E'))
                c = '.';
        return scalar(Value { Kind::Float, std::move(plain), 0 });
    }
    bool string(string_t& v) override { return scalar(Value { Kind::String, std::move(v), 0 }); }
    bool binary(binary_t&) override { return false; }

    bool key(string_t& k) override
    {
        m_key = std::move(k);
        return true;
    }

    bool start_object(std::size_t) override
    {
        // top() answers Skip for an empty stack, so the root has to be recognised by the empty
        // stack first; otherwise the whole document would be skipped.
        const Context parent = top();
        if (m_stack.empty()) {
            m_stack.push_back(Context::Top);
        } else if (parent == Context::Columns) {
            m_stack.push_back(Context::Column);
            // Cleared so that a column lacking a name or type cannot take over those of the column
            // before it.
            m_name.reset();
            m_type.reset();
        } else if (parent == Context::Top || parent == Context::Skip) {
            // An object given for "columns" or "data" lands here too; its seen flag stays false,
            // so finish refuses the document.
            m_stack.push_back(Context::Skip); // an unknown key, or colcount of another kind
        } else {
            return false;
        }
        return true;
    }

    bool end_object() override
    {
        if (top() == Context::Column) {
            // The head is added at the closing brace because name and type may come in either
            // order.
            if (!m_name || !m_type)
                return false;
            m_table.AddHead(*m_name, *m_type);
        }
        m_stack.pop_back();
        return true;
    }

    bool start_array(std::size_t) override
    {
        // An array is accepted as a member of the root, as a row within data, or inside skipped
        // content. A root array, or one nested in a row, a column or the tag list, is refused.
        const Context parent = top();
        if (m_stack.empty())
            return false;
        if (parent == Context::Top && m_key == "columns") {
            m_stack.push_back(Context::Columns);
            // Records that the array was present, even when it is empty.
            m_seen.columns = true;
        } else if (parent == Context::Top && m_key == "data") {
            m_stack.push_back(Context::Data);
            m_seen.data = true;
        } else if (parent == Context::Top && m_key == "rowtags")
            m_stack.push_back(Context::RowTags);
        else if (parent == Context::Data)
            m_stack.push_back(Context::DataRow);
        else if (parent == Context::Top || parent == Context::Skip)
            m_stack.push_back(Context::Skip);
        else
            return false;
        return true;
    }

    bool end_array() override
    {
        m_stack.pop_back();
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

    bool finish()
    {
        // Call this after a successful parse. The documents 5 and {} parse without trouble yet
        // hold no table, so the required parts are checked here. Missing rowtags are accepted.
        if (!m_seen.columns || !m_seen.data || !m_rowcount)
            return false;
        m_table.setRowcount(*m_rowcount);
        // Without a stored flag, the presence of tags decides.
        m_table.bRowtag = m_bRowtag ? *m_bRowtag : m_table.rowtagCount() > 0;
        return true;
    }

private:
    // One entry on the stack per open brace or bracket. Each accepted start must push exactly
    // once, since the end handlers pop without checking.
    enum class Context { Top, Columns, Column, Data, DataRow, RowTags, Skip };
    enum class Kind { Null, Bool, Int, Float, String };
    struct Value {
        Kind kind;
        std::string text;
        std::int64_t number;
    };

    Context top() const { return m_stack.empty() ? Context::Skip : m_stack.back(); }

    static std::optional<std::int64_t> integer(const Value& v)
    {
        if (v.kind == Kind::Int)
            return v.number;
        if (v.kind == Kind::String) {
            std::int64_t n = 0;
            // A number written as text counts only when all of it is used: "12" gives 12, while
            // "12a" stops early and gives nothing. Overflow sets ec and gives nothing either.
            const std::string_view t = trimmed(v.text);
            auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
            if (ec == std::errc() && end == t.data() + t.size())
                return n;
        }
        return std::nullopt;
    }

    // Cells and tags are texts; numbers and flags keep their JSON spelling, null is empty.
    static std::string text(Value& v) { return v.kind == Kind::Null ? std::string() : std::move(v.text); }

    bool scalar(Value v)
    {
        switch (top()) {
        case Context::Top:
            if (m_key == "rowcount") {
                m_rowcount = integer(v);
                return m_rowcount && *m_rowcount >= 0;
            }
            if (m_key == "bRowtag") {
                if (v.kind != Kind::Bool)
                    return false;
                m_bRowtag = v.number != 0;
                return true;
            }
            // These three must be arrays, so a scalar or null under them is refused. Other keys,
            // colcount among them, are ignored.
            return m_key != "columns" && m_key != "data" && m_key != "rowtags";
        case Context::Column:
            if (m_key == "name") {
                if (v.kind != Kind::String)
                    return false;
                m_name = std::move(v.text);
            } else if (m_key == "type") {
                m_type = integer(v);
                return m_type.has_value();
            }
            return true;
        case Context::DataRow:
            // Cells are handed over without any mark between rows, so their order in the document
            // is what places them.
            m_table.appendCell(text(v));
            return true;
        case Context::RowTags:
            m_table.appendRowTag(text(v));
            return true;
        case Context::Skip:
            return true;
        case Context::Columns:
        case Context::Data:
            return false;
        }
        return false;
    }

    Dataset& m_table;
    std::vector<Context> m_stack;
    std::string m_key;
    std::optional<std::string> m_name;
    std::optional<std::int64_t> m_type;
    std::optional<std::int64_t> m_rowcount;
    std::optional<bool> m_bRowtag;
    struct {
        bool columns = false;
        bool data = false;
    } m_seen;
};

Result<sqlite::Database> openExisting(const std::filesystem::path& database)
{
    if (!std::filesystem::exists(database))
        return Error::make(ErrorKind::Io, "Database bestaat niet", database.string());
    return core::CachedDatasetFile::open(database);
}

bool blank(std::string_view name)
{
    return trimmed(name).empty();
}

} // namespace

Result<std::string> toJson(const Dataset& table)
{
    std::string out;
    // Only a starting guess; the string still grows when the cells are longer.
    out.reserve(static_cast<std::size_t>(64 + table.storedCells() * 4));
    out += "{\"rowcount\":" + std::to_string(table.rowcount());
    out += ",\"colcount\":" + std::to_string(table.colcount());
    out += ",\"bRowtag\":";
    out += table.bRowtag ? "true" : "false";
    out += ",\"columns\":[";
    for (std::int64_t c = 1; c <= table.colcount(); ++c) {
        if (c > 1)
            out.push_back(',');
        out += "{\"name\":";
        if (!appendJsonString(out, table.GetHead(c)))
            return invalidText("kolomnaam " + std::to_string(c));
        out += ",\"type\":" + std::to_string(table.GetType(c)) + "}";
    }
    out += "],\"data\":[";
    for (std::int64_t r = 1; r <= table.rowcount(); ++r) {
        out += r > 1 ? ",[" : "[";
        for (std::int64_t c = 1; c <= table.colcount(); ++c) {
            if (c > 1)
                out.push_back(',');
            // Every cell is written as a JSON string, whatever its column's type. One row with the
            // cells 1 and a gives [["1","a"]].
            if (!appendJsonString(out, table.cellView(r, c)))
                return invalidText("rij " + std::to_string(r) + ", kolom " + std::to_string(c));
        }
        out.push_back(']');
    }
    out += "],\"rowtags\":[";
    // With the flag off, tags are left out and the key holds an empty array.
    if (table.bRowtag) {
        for (std::int64_t r = 1; r <= table.rowtagCount(); ++r) {
            if (r > 1)
                out.push_back(',');
            if (!appendJsonString(out, table.sRowtag(r)))
                return invalidText("rijlabel " + std::to_string(r));
        }
    }
    out += "]}";
    return out;
}

Result<Dataset> fromJson(std::string_view json)
{
    Dataset table;
    Reader reader(table);
    bool ok = false;
    try {
        // finish runs only after a successful parse. An exception thrown while the table is being
        // filled ends as the same Parse error.
        ok = nlohmann::json::sax_parse(json, &reader) && reader.finish();
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok)
        return Error::make(ErrorKind::Parse, "Cache is geen leesbare tabel");
    return table;
}

bool exists(const std::filesystem::path& database, std::string_view cacheName)
{
    if (blank(cacheName))
        return false;
    auto db = openExisting(database);
    if (!db.ok())
        return false;
    // Without the cache table the query itself fails, which counts as not found.
    auto found = db->scalar("SELECT cacheName FROM DatasetCacheJSON WHERE cacheName = ?", { std::string(cacheName) });
    return found.ok() && found.value().has_value();
}

namespace {

std::shared_ptr<Dataset> loadEntry(
    const std::filesystem::path& database, std::string_view cacheName, const std::string_view* sourceFile)
{
    if (blank(cacheName))
        return nullptr;
    auto db = openExisting(database);
    if (!db.ok())
        return nullptr;
    // A null pointer means any source. A pointer to an empty text is a real condition, and
    // COALESCE lets it match entries whose source is NULL as well as ''.
    auto statement = db->prepare(sourceFile
            ? "SELECT jsonData FROM DatasetCacheJSON WHERE cacheName = ? AND COALESCE(sourceFile, '') = ?"
            : "SELECT jsonData FROM DatasetCacheJSON WHERE cacheName = ?");
    if (!statement.ok())
        return nullptr;
    statement->bind(1, cacheName);
    if (sourceFile)
        statement->bind(2, *sourceFile);
    if (!statement->step())
        return nullptr;
    // SQLite keeps a column's text only until the statement moves on or is finalised, so the parse
    // has to be done while this row is current.
    const std::string_view json = statement->textView(0);
    if (blank(json))
        return nullptr;
    auto table = fromJson(json);
    if (!table.ok())
        return nullptr;
    // Each load builds a new Dataset, so changing it does not touch the stored entry.
    return std::make_shared<Dataset>(std::move(table.value()));
}

} // namespace

std::shared_ptr<Dataset> load(const std::filesystem::path& database, std::string_view cacheName)
{
    return loadEntry(database, cacheName, nullptr);
}

std::shared_ptr<Dataset> loadStoredFrom(
    const std::filesystem::path& database, std::string_view cacheName, std::string_view sourceFile)
{
    return loadEntry(database, cacheName, &sourceFile);
}

Status save(const std::filesystem::path& database, const Dataset& table, std::string_view cacheName,
    std::string_view sourceFile, std::string_view companyIdent, std::string_view fiscalYear)
{
    if (blank(cacheName))
        return Error::make(ErrorKind::Invalid, "Lege cachenaam");
    // Converting comes before opening, so text that cannot be stored leaves the database
    // untouched.
    auto json = toJson(table);
    if (!json.ok())
        return json.error();
    auto db = openExisting(database);
    if (!db.ok())
        return db.error();
    // Runs before the transaction begins, so a new table stays even when a later step fails.
    if (Status created = db->exec(kCreateSql); !created.ok())
        return created;
    // Replace the entry in one step, so a failing insert keeps the former one.
    sqlite::Transaction transaction(*db);
    if (!transaction.beginStatus().ok())
        return transaction.beginStatus();
    auto remove = db->prepare("DELETE FROM DatasetCacheJSON WHERE cacheName = ?");
    if (!remove.ok())
        return remove.error();
    remove->bind(1, cacheName);
    if (Status s = remove->run(); !s.ok())
        return s;
    auto insert = db->prepare("INSERT INTO DatasetCacheJSON (cacheName, sourceFile, companyIdent, fiscalYear, "
                              "createdAt, progversie, jsonData) VALUES (?, ?, ?, ?, datetime('now'), ?, ?)");
    if (!insert.ok())
        return insert.error();
    // createdAt comes from datetime('now'), which is UTC, and has no placeholder. Parameter 5
    // therefore fills the sixth column, progversie, and parameter 6 the seventh, jsonData.
    insert->bind(1, cacheName)
        .bind(2, sourceFile)
        .bind(3, companyIdent)
        .bind(4, fiscalYear)
        .bind(5, DECLenFUNCTIES::sProgvers)
        .bind(6, json.value());
    if (Status s = insert->run(); !s.ok())
        return s;
    return transaction.commit();
}

Result<bool> drop(const std::filesystem::path& database)
{
    // Checked before openExisting, which reports a missing file as an error; here it means there
    // was nothing to drop.
    std::error_code missing;
    if (!std::filesystem::exists(database, missing))
        return false;
    auto db = openExisting(database);
    if (!db.ok())
        return db.error();
    // Asked first because DROP TABLE IF EXISTS succeeds either way and could not tell true from
    // false.
    auto exists = db->tableExists("DatasetCacheJSON");
    if (!exists.ok())
        return exists.error();
    if (!*exists)
        return false;
    if (Status dropped = dropWithin(*db); !dropped.ok())
        return dropped.error();
    return true;
}

Status dropWithin(sqlite::Database& db)
{
    return db.exec("DROP TABLE IF EXISTS DatasetCacheJSON");
}

bool DatasetCacheJSONExists(std::string_view cacheName)
{
    return exists(workingDatabasePath(), cacheName);
}

std::shared_ptr<Dataset> LoadDatasetFromCacheAsJSON(std::string_view cacheName)
{
    return load(workingDatabasePath(), cacheName);
}

bool SaveDatasetToCacheAsJSON(const Dataset* table, std::string_view cacheName, std::string_view sourceFile,
    std::string_view companyIdent, std::string_view fiscalYear)
{
    if (table == nullptr)
        return false;
    // Only success or failure comes back; save gives the error itself.
    return save(workingDatabasePath(), *table, cacheName, sourceFile, companyIdent, fiscalYear).ok();
}

Result<bool> DatasetCacheDelete()
{
    return drop(workingDatabasePath());
}

} // namespace tallyrin::DatasetCACHE
