/*
 * Wraps SQLite connections, prepared statements and transactions so that destructors release the
 * handles and failures come back as Status, Result or Error values. A Database opens and checks
 * its connection, then hands out Statements, either owned by the caller or kept in its cache under
 * their SQL text. A Statement goes through bind, step, column reads and reset in that order. Its
 * last result code is shared by those calls, so one failed bind stops the run and surfaces through
 * ok() and error(). A Transaction borrows a Database, which must outlive it.
 */
#include "platform/sqlite.h"

#include "platform/sqlite_gathered_writes.h"

#include <sqlite3.h>

#include <cstring>

namespace tallyrin::sqlite {

namespace {

// Joins `what` and SQLite's text as "what: text". With a connection the text is its latest
// message, so call this before anything else runs on it; with a null db it is the general text for
// `code`.
Error databaseError(sqlite3* db, int code, std::string_view what, const std::string& file)
{
    std::string message(what);
    message += ": ";
    message += db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    Error error = Error::make(ErrorKind::Database, std::move(message), file);
    error.code = code;
    return error;
}

} // namespace

// ---- Statement ----

Statement::Statement(sqlite3_stmt* stmt, sqlite3* db)
    : m_stmt(stmt)
    , m_db(db)
{
}

// The source keeps no statement, so its destructor finalizes nothing and valid() turns false
// there.
Statement::Statement(Statement&& other) noexcept
    : m_stmt(std::exchange(other.m_stmt, nullptr))
    , m_db(other.m_db)
    , m_lastCode(other.m_lastCode)
{
}

Statement& Statement::operator=(Statement&& other) noexcept
{
    // Without this test a self-move would finalize the statement and then keep the dead pointer.
    if (this != &other) {
        if (m_stmt)
            sqlite3_finalize(m_stmt);
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_db = other.m_db;
        m_lastCode = other.m_lastCode;
    }
    return *this;
}

Statement::~Statement()
{
    if (m_stmt)
        sqlite3_finalize(m_stmt);
}

Statement& Statement::bind(int index, std::string_view text)
{
    // A view with a null pointer still has to become text of length zero: SQLite binds a null
    // pointer as NULL, which compares differently.
    int rc = sqlite3_bind_text64(
        m_stmt, index, text.data() ? text.data() : "", text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    // Only a failure is stored, so a later bind that succeeds does not hide an earlier one that
    // failed. The code stays until reset() clears it.
    if (rc != SQLITE_OK)
        m_lastCode = rc;
    return *this;
}

// SQLite keeps only the pointer and the count. A container that grows or goes away between this
// call and a step leaves the statement reading freed memory. The count must fit an int.
Statement& Statement::bindArray(int index, std::span<const std::int64_t> values)
{
    // carray reads the elements and never writes them.
    int rc = sqlite3_carray_bind(m_stmt, index, const_cast<std::int64_t*>(values.data()),
        static_cast<int>(values.size()), SQLITE_CARRAY_INT64, SQLITE_STATIC);
    if (rc != SQLITE_OK)
        m_lastCode = rc;
    return *this;
}

Statement& Statement::bindStatic(int index, std::string_view text)
{
    int rc
        = sqlite3_bind_text64(m_stmt, index, text.data() ? text.data() : "", text.size(), SQLITE_STATIC, SQLITE_UTF8);
    if (rc != SQLITE_OK)
        m_lastCode = rc;
    return *this;
}

Statement& Statement::bind(int index, std::int64_t value)
{
    int rc = sqlite3_bind_int64(m_stmt, index, value);
    if (rc != SQLITE_OK)
        m_lastCode = rc;
    return *this;
}

Statement& Statement::bind(int index, double value)
{
    int rc = sqlite3_bind_double(m_stmt, index, value);
    if (rc != SQLITE_OK)
        m_lastCode = rc;
    return *this;
}

Statement& Statement::bind(int index, std::nullptr_t)
{
    int rc = sqlite3_bind_null(m_stmt, index);
    if (rc != SQLITE_OK)
        m_lastCode = rc;
    return *this;
}

Statement& Statement::bind(int index, const Value& value)
{
    // The type held by the variant picks the overload: an int64 binds as INTEGER, a double as
    // REAL, a string as copied text and nullptr as NULL.
    std::visit([&](const auto& v) { bind(index, v); }, value);
    return *this;
}

bool Statement::step()
{
    if (!ok()) // a failed bind: do not run the statement with a missing value
        return false;
    m_lastCode = sqlite3_step(m_stmt);
    // SQLITE_DONE and an error both give false here. ok() separates them, since it accepts 100
    // (row) and 101 (done) as well as 0.
    return m_lastCode == SQLITE_ROW;
}

// Rows the statement yields are stepped over and dropped. A bind error ends the loop at once and
// is returned like a step error.
Status Statement::run()
{
    while (step()) { }
    // The status is taken before reset(), which sets the code back to 0 and would turn every
    // failure into a success.
    Status status = ok() ? Status::success() : Status(error());
    reset();
    return status;
}

void Statement::reset()
{
    // sqlite3_reset repeats the error of the last step, which step() has already stored, so its
    // result is not used. With the code at 0 the statement can run again after a failure.
    sqlite3_reset(m_stmt);
    m_lastCode = 0;
}

// Sets every parameter to NULL, which reset() does not do. It also drops the pointers that
// bindStatic() and bindArray() left in the statement.
void Statement::clearBindings()
{
    sqlite3_clear_bindings(m_stmt);
}

// The text belongs to the connection, not to this statement: another call on the same connection
// may replace it, so read the error right after the failure.
Error Statement::error() const
{
    std::string message = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(m_lastCode);
    // For a parameter index out of range the text follows from the code alone, whatever the
    // connection reported last.
    if (m_lastCode == SQLITE_RANGE)
        message = sqlite3_errstr(m_lastCode);
    if (m_stmt) {
        message += " (";
        message += sqlite3_sql(m_stmt);
        message += ")";
    }
    Error error = Error::make(ErrorKind::Database, std::move(message));
    if (m_lastCode != 0)
        error.code = m_lastCode;
    return error;
}

int Statement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

std::string Statement::columnName(int index) const
{
    const char* name = sqlite3_column_name(m_stmt, index);
    return name ? name : "";
}

// Gives the first match when several result columns share a name. Letter case is ignored for ASCII
// only.
int Statement::columnIndex(std::string_view name) const
{
    int n = columnCount();
    for (int i = 0; i < n; ++i) {
        const char* c = sqlite3_column_name(m_stmt, i);
        // The lengths are compared first because sqlite3_strnicmp looks at no more than the given
        // count: "id" would otherwise match "id_old", whose first two characters agree.
        if (c && std::strlen(c) == name.size() && sqlite3_strnicmp(c, name.data(), static_cast<int>(name.size())) == 0)
            return i;
    }
    return -1;
}

// Keeps the -1 of columnIndex() away from the column functions, so that a misspelt name becomes an
// error carrying the SQL and not a value that looks real.
Result<int> Statement::requireColumn(std::string_view name) const
{
    const int index = columnIndex(name);
    if (index < 0) {
        std::string message = "no column \"" + std::string(name) + "\" in the result";
        if (m_stmt) {
            message += " (";
            message += sqlite3_sql(m_stmt);
            message += ")";
        }
        return Error::make(ErrorKind::Database, std::move(message));
    }
    return index;
}

bool Statement::isNull(int index) const
{
    return sqlite3_column_type(m_stmt, index) == SQLITE_NULL;
}

bool Statement::isEmpty(int index) const
{
    // The type is looked at before the size, because asking for the bytes of a number would make
    // SQLite convert it to text.
    switch (sqlite3_column_type(m_stmt, index)) {
    case SQLITE_NULL:
        return true;
    case SQLITE_TEXT:
    case SQLITE_BLOB:
        return sqlite3_column_bytes(m_stmt, index) == 0;
    default:
        return false;
    }
}

std::string_view Statement::textView(int index) const
{
    // The text must be fetched before its size: the fetch may convert the value, and the size has
    // to be that of the converted form. Do type checks such as isNull() before this call, as the
    // type is not defined after a conversion.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, index));
    if (!p)
        return {};
    return { p, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, index)) };
}

std::string Statement::text(int index) const
{
    return std::string(textView(index));
}
std::int64_t Statement::int64(int index) const
{
    return sqlite3_column_int64(m_stmt, index);
}
double Statement::real(int index) const
{
    return sqlite3_column_double(m_stmt, index);
}

// Copies the column into a Value that outlives the next step. A blob has no alternative of its own
// and arrives as a string with the same bytes.
Value Statement::value(int index) const
{
    switch (sqlite3_column_type(m_stmt, index)) {
    case SQLITE_NULL:
        return nullptr;
    case SQLITE_INTEGER:
        return int64(index);
    case SQLITE_FLOAT:
        return real(index);
    default:
        return text(index);
    }
}

// Each by-name read searches the columns again. In a loop over many rows, call columnIndex() once
// and read by index.
Result<std::string> Statement::text(std::string_view column) const
{
    auto i = requireColumn(column);
    if (!i)
        return i.error();
    return text(*i);
}

// A NULL column reads as 0 here and is no error; isNull() tells it from a stored 0.
Result<std::int64_t> Statement::int64(std::string_view column) const
{
    auto i = requireColumn(column);
    if (!i)
        return i.error();
    return int64(*i);
}

Result<double> Statement::real(std::string_view column) const
{
    auto i = requireColumn(column);
    if (!i)
        return i.error();
    return real(*i);
}

Result<bool> Statement::isNull(std::string_view column) const
{
    auto i = requireColumn(column);
    if (!i)
        return i.error();
    return isNull(*i);
}

// ---- Database ----

Database::Database(Database&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr))
    , m_path(std::move(other.m_path))
    , m_cache(std::move(other.m_cache))
{
}

Database& Database::operator=(Database&& other) noexcept
{
    if (this != &other) {
        // This object's own statements and connection must go first, or their handles would be
        // lost when the members are overwritten.
        close();
        m_db = std::exchange(other.m_db, nullptr);
        m_path = std::move(other.m_path);
        // Cached statements point to the SQLite handle and not to the Database object, so they
        // stay usable after the move.
        m_cache = std::move(other.m_cache);
    }
    return *this;
}

Database::~Database()
{
    close();
}

Result<Database> Database::openReadOnly(const std::string& path, std::string_view key)
{
    return openWithMode(path, OpenMode::ReadOnly, key);
}

Result<Database> Database::open(WriteAccess, const std::string& path, OpenMode mode, std::string_view key)
{
    return openWithMode(path, mode, key);
}

// Turns the mode into open flags, opens the file, configures the connection, sets the key and then
// reads the schema. The order matters: the cipher settings have to be there before the key, and
// the key before the first read.
Result<Database> Database::openWithMode(const std::string& path, OpenMode mode, std::string_view key)
{
    // URI names are only read by attachReadOnly(); a plain path never starts with "file:".
    int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
    const char* layer = nullptr;
    switch (mode) {
    case OpenMode::ReadWrite:
        flags |= SQLITE_OPEN_READWRITE;
        break;
    case OpenMode::ReadWriteGathered:
        if (!key.empty())
            return Error::make(ErrorKind::Invalid, "cannot open an encrypted database for gathered writes", path);
        layer = gatheredWritesLayer();
        // A null layer name would make SQLite use its default file layer without a word, so a
        // failed registration has to stop here.
        if (!layer)
            return Error::make(ErrorKind::Database, "cannot open database: no file layer for gathered writes", path);
        flags |= SQLITE_OPEN_READWRITE;
        break;
    case OpenMode::ReadWriteCreate:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
    case OpenMode::ReadOnly:
        flags |= SQLITE_OPEN_READONLY;
        break;
    }
    sqlite3* handle = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &handle, flags, layer);
    // A failed open usually still hands back a handle. It holds the error text, so the Error is
    // built first and the handle closed after.
    if (rc != SQLITE_OK) {
        Error e = databaseError(handle, rc, "cannot open database", path);
        sqlite3_close_v2(handle);
        return e;
    }
    // From here on db owns the handle, and each early return below closes it. The error in such a
    // return is built before db is destroyed.
    Database db;
    db.m_db = handle;
    db.m_path = path;
    sqlite3_extended_result_codes(handle, 1);
    // A locked file is retried for up to 5000 ms, that is 5 seconds, before a call gives
    // SQLITE_BUSY.
    sqlite3_busy_timeout(handle, 5000);
    // Keys are random, so they need no slow key stretching: one round keeps
    // opening cheap. Set as this connection's default, so ATTACH ... KEY uses it too.
    sqlite3mc_config(handle, "default:cipher", sqlite3mc_cipher_index("chacha20"));
    sqlite3mc_config_cipher(handle, "chacha20", "default:kdf_iter", 1);
    // Setting a key does not test it. A wrong one is noticed only when a page is read, by the
    // query below.
    if (!key.empty()) {
        rc = sqlite3_key_v2(handle, "main", key.data(), static_cast<int>(key.size()));
        if (rc != SQLITE_OK)
            return databaseError(handle, rc, "cannot set database key", path);
    }
    // Reading the schema proves the file is a database we can read (and the key fits).
    rc = sqlite3_exec(handle, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return databaseError(handle, rc, "cannot read database", path);
    return db;
}

void Database::close()
{
    // Cached statements are finalized while their connection still exists. Pointers obtained from
    // cached() are dead after this.
    m_cache.clear();
    if (m_db) {
        // Statements that callers still own from prepare() do not block this: sqlite3_close_v2
        // puts off the real close until the last of them is finalized.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

Error Database::lastError(std::string_view what) const
{
    return databaseError(m_db, sqlite3_errcode(m_db), what, m_path);
}

// Runs all statements in `sql` in turn and drops their rows. It stops at the first failure;
// outside a transaction, the ones before it stay in effect.
Status Database::exec(const std::string& sql)
{
    char* message = nullptr;
    int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        // SQLite allocated the message, so it is copied before being freed. It can be null, and
        // then the code supplies the text.
        std::string text = message ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        return Error::make(ErrorKind::Database, text + " (" + sql + ")", m_path);
    }
    return Status::success();
}

// Compiles the first statement in `sql` and ignores what follows it. Text holding nothing but
// blanks or comments succeeds with no statement, so valid() is false on the result.
Result<Statement> Database::prepare(std::string_view sql)
{
    sqlite3_stmt* stmt = nullptr;
    int rc
        = sqlite3_prepare_v3(m_db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        Error e = lastError("cannot prepare statement");
        e.message += " (" + std::string(sql) + ")";
        return e;
    }
    return Statement(stmt, m_db);
}

// The pointer stays good while other statements are added, because map nodes do not move. Asking
// again for the same text returns the same Statement and resets it, so do not ask for a text whose
// rows are still being read.
Result<Statement*> Database::cached(const std::string& sql)
{
    auto it = m_cache.find(sql);
    if (it == m_cache.end()) {
        auto prepared = prepare(sql);
        if (!prepared)
            return prepared.error();
        it = m_cache.emplace(sql, std::move(prepared.value())).first;
    } else {
        // A reused statement starts with no rows, no old error code and all parameters NULL, like
        // a fresh one.
        it->second.reset();
        it->second.clearBindings();
    }
    return &it->second;
}

Status Database::attach(const std::string& path, const std::string& alias, std::string_view key)
{
    // The alias becomes part of the SQL text, so only a plain identifier gets through. The path
    // and the key are bound and need no quoting.
    if (!isPlainIdentifier(alias))
        return Error::make(ErrorKind::Invalid, "invalid database alias: " + alias, m_path);
    auto stmt = prepare("ATTACH DATABASE ? AS " + quoteIdentifier(alias) + " KEY ?");
    if (!stmt)
        return stmt.error();
    stmt->bind(1, path).bind(2, key);
    return stmt->run();
}

Status Database::attachReadOnly(const std::string& path, const std::string& alias)
{
    if (!isPlainIdentifier(alias))
        return Error::make(ErrorKind::Invalid, "invalid database alias: " + alias, m_path);
    // A file URI with mode=ro: every byte but the plain path characters escaped.
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    // Escaping keeps a '?' or '#' in the path from ending it early and swallowing the mode. A
    // space is 0x20, with high half 2 and low half 0, and becomes "%20"; '?' (0x3F) becomes "%3F".
    // The unsigned type keeps bytes above 127 from giving a negative index.
    for (unsigned char c : path) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '.'
            || c == '_' || c == '-' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    uri += "?mode=ro";
    // An empty key: the file is plain, whatever key the main database has.
    auto stmt = prepare("ATTACH DATABASE ? AS " + quoteIdentifier(alias) + " KEY ?");
    if (!stmt)
        return stmt.error();
    stmt->bind(1, uri).bind(2, std::string_view());
    return stmt->run();
}

Status Database::detach(const std::string& alias)
{
    if (!isPlainIdentifier(alias))
        return Error::make(ErrorKind::Invalid, "invalid database alias: " + alias, m_path);
    return exec("DETACH DATABASE " + quoteIdentifier(alias));
}

Status Database::insertRecord(const std::string& table, const std::vector<std::pair<std::string, Value>>& record)
{
    if (record.empty())
        return Error::make(ErrorKind::Invalid, "no columns to insert into " + table, m_path);
    // For table t and columns a and b the text is INSERT INTO "t" ("a", "b") VALUES (?, ?). It
    // doubles as the cache key, so the same columns in another order make a second statement.
    std::string sql = "INSERT INTO " + quoteIdentifier(table) + " (";
    for (std::size_t i = 0; i < record.size(); ++i) {
        if (i)
            sql += ", ";
        sql += quoteIdentifier(record[i].first);
    }
    sql += ") VALUES (" + placeholders(record.size()) + ")";
    auto stmt = cached(sql);
    if (!stmt)
        return stmt.error();
    // Parameters count from 1, so record[0] goes to parameter 1. A bind that fails is reported by
    // run(), which also resets the statement for the next row.
    for (std::size_t i = 0; i < record.size(); ++i)
        (*stmt)->bind(static_cast<int>(i + 1), record[i].second);
    return (*stmt)->run();
}

// The outer optional tells "no row" from "a NULL": no row gives an empty optional, a NULL gives
// one that holds nullptr.
Result<std::optional<Value>> Database::scalar(const std::string& sql, const std::vector<Value>& params)
{
    auto stmt = prepare(sql);
    if (!stmt)
        return stmt.error();
    for (std::size_t i = 0; i < params.size(); ++i)
        stmt->bind(static_cast<int>(i + 1), params[i]);
    if (stmt->step())
        return std::optional<Value>(stmt->value(0));
    if (!stmt->ok())
        return stmt->error();
    return std::optional<Value>();
}

Result<bool> Database::tableExists(const std::string& table, const std::string& schema)
{
    if (!isPlainIdentifier(schema))
        return Error::make(ErrorKind::Invalid, "invalid database alias: " + schema, m_path);
    // A schema name cannot be a bound parameter, hence the check above; the table name can be and
    // is.
    auto stmt = prepare("SELECT 1 FROM " + quoteIdentifier(schema)
        + ".sqlite_master WHERE type IN ('table','view') AND name = ? COLLATE NOCASE");
    if (!stmt)
        return stmt.error();
    stmt->bind(1, table);
    if (stmt->step())
        return true;
    if (!stmt->ok())
        return stmt->error();
    return false;
}

// SQLite's own tables that have a schema row are listed too, such as sqlite_sequence.
Result<std::vector<std::string>> Database::tableNames()
{
    auto stmt = prepare("SELECT name FROM sqlite_master WHERE type = 'table'");
    if (!stmt)
        return stmt.error();
    std::vector<std::string> names;
    while (stmt->step())
        names.push_back(stmt->text(0));
    // The loop ends in the same way at the last row and at a failure; this check keeps a partial
    // list from passing as complete.
    if (!stmt->ok())
        return stmt->error();
    return names;
}

Result<std::vector<std::string>> Database::columnNames(const std::string& table)
{
    std::vector<std::string> names;
    auto stmt = prepare("SELECT name FROM pragma_table_info(?)");
    if (!stmt)
        return stmt.error();
    stmt->bind(1, table);
    while (stmt->step())
        names.push_back(stmt->text(0));
    if (!stmt->ok())
        return stmt->error();
    return names;
}

std::int64_t Database::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_db);
}
int Database::changes() const
{
    return sqlite3_changes(m_db);
}
void Database::setRealTextDigits(int digits)
{
    if (m_db)
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_FP_DIGITS, digits, nullptr);
}
std::string Database::lastErrorMessage() const
{
    return m_db ? sqlite3_errmsg(m_db) : "database not open";
}
// SQLite allows this call from another thread while a statement runs, provided the connection is
// not closed meanwhile. The running step then fails with SQLITE_INTERRUPT.
void Database::interrupt()
{
    if (m_db)
        sqlite3_interrupt(m_db);
}

Status Database::flushCache()
{
    // Busy: a page could not be written now; it stays for the commit.
    const int rc = sqlite3_db_cacheflush(m_db);
    // The null connection makes databaseError take its text from rc and not from whatever the
    // connection last reported.
    if (rc != SQLITE_OK && rc != SQLITE_BUSY)
        return databaseError(nullptr, rc, "cache flush", m_path);
    return Status::success();
}

// Asks SQLite itself, so the answer is also right after an error that made SQLite roll back on its
// own.
bool Database::inTransaction() const
{
    return m_db && !sqlite3_get_autocommit(m_db);
}

// ---- Transaction ----

Transaction::Transaction(Database& db, bool immediate)
    : m_db(db)
{
    // IMMEDIATE asks for the write lock now; a plain BEGIN takes its locks when the first
    // statements need them. If this fails, commit() returns an error and rollback() does nothing,
    // so check active() or beginStatus() first.
    m_begin = m_db.exec(immediate ? "BEGIN IMMEDIATE" : "BEGIN");
    m_active = m_begin.ok();
}

Transaction::~Transaction()
{
    rollback();
}

Status Transaction::commit()
{
    if (!m_active)
        return Error::make(ErrorKind::Database, "no active transaction", m_db.path());
    Status status = m_db.exec("COMMIT");
    // A failed COMMIT, for instance on a busy file, can leave the transaction open. It is rolled
    // back here so that the connection can begin another.
    if (!status) {
        rollback();
        return status;
    }
    m_active = false;
    return status;
}

void Transaction::rollback()
{
    if (m_active) {
        // Nothing to report: a rollback that fails leaves the transaction to be
        // undone by SQLite when the connection closes.
        if (m_db.inTransaction())
            (void)m_db.exec("ROLLBACK");
        m_active = false;
    }
}

// ---- helpers ----

std::string quoteIdentifier(std::string_view name)
{
    std::string quoted;
    quoted.reserve(name.size() + 2);
    quoted += '"';
    // A quote inside the name is doubled, so a"b becomes "a""b" and cannot end the identifier
    // early.
    for (char c : name) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

bool isPlainIdentifier(std::string_view name)
{
    if (name.empty())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        bool digit = c >= '0' && c <= '9';
        // A digit is fine anywhere but in front: "a1" passes and "1a" does not.
        if (!(letter || (digit && i > 0)))
            return false;
    }
    return true;
}

std::string placeholders(std::size_t n)
{
    std::string s;
    // n marks and n - 1 separators take 3n - 2 characters: 7 for n = 3, within the 9 reserved.
    // Zero gives an empty string.
    s.reserve(n * 3);
    for (std::size_t i = 0; i < n; ++i) {
        if (i)
            s += ", ";
        s += '?';
    }
    return s;
}

void setTemporaryFolder(const std::string& folder)
{
    char* previous = sqlite3_temp_directory;
    // SQLite expects this pointer to come from its own allocator, hence sqlite3_mprintf. An empty
    // folder sets null, which returns the choice to SQLite. The old string is freed only after it
    // has been replaced.
    sqlite3_temp_directory = folder.empty() ? nullptr : sqlite3_mprintf("%s", folder.c_str());
    sqlite3_free(previous);
}

Status Database::execSortingToFile(const std::string& sql)
{
    // The connection's own temp store: 0 default, 1 files, 2 memory.
    std::int64_t previous = 0;
    {
        // The inner scope finalizes this query before the setting is changed.
        auto store = prepare("PRAGMA temp_store");
        if (store && store->step())
            previous = store->int64(0);
    }
    bool switched = false;
    if (previous != 1) {
        // Switches only when the query ran to its end without a row, so a temp schema that has
        // entries or cannot be read leaves the setting alone.
        auto temp = prepare("SELECT 1 FROM temp.sqlite_master LIMIT 1");
        if (temp && !temp->step() && temp->ok())
            switched = exec("PRAGMA temp_store = FILE").ok();
    }
    Status done = exec(sql);
    // Restores the setting whether or not `sql` succeeded; with 0 before, the store goes 0, 1, 0.
    // The Status returned is that of `sql` alone.
    if (switched)
        (void)exec("PRAGMA temp_store = " + std::to_string(previous));
    return done;
}

} // namespace tallyrin::sqlite
