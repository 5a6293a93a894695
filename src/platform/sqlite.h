#pragma once

#include "platform/result.h"

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tallyrin::core {
class WriteAccessGrant;
}
namespace tallyrin::database {
class WriteAccessGrant;
}
namespace tallyrin::testing {
class WriteAccessGrant;
}

namespace tallyrin::sqlite {

// The folder where every connection's temp files go (large sorts in a file
// temp store). Set once at start-up, before a worker opens a database.
void setTemporaryFolder(const std::string& folder);

// A value bound to or read from a statement.
using Value = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

enum class OpenMode {
    ReadWrite,
    ReadWriteCreate,
    ReadOnly,
    // Read-write for a connection that adds many pages: page writes that follow
    // one another go to the file together. No key, and no WAL journal.
    ReadWriteGathered,
};

class Database;

// The right to open a database that the connection may write. Only the
// database area's own writers (database::WriteAccessGrant), the settings store
// and the core's opener for the working database before the database area
// installs its own (core::WriteAccessGrant), and the tests' and tools' support
// can make one: every other source opens read-only or gets its connection from
// database::openWorking, and a read-write open there does not compile.
class WriteAccess {
private:
    WriteAccess() = default;
    friend class core::WriteAccessGrant;
    friend class database::WriteAccessGrant;
    friend class testing::WriteAccessGrant;
};

// A prepared statement, reset and rebound for every row it is used for.
class Statement {
public:
    Statement() = default;
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    bool valid() const { return m_stmt != nullptr; }

    // Parameters are 1-based. Text is copied by SQLite.
    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    Statement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
    // Binds text without copying it: SQLite reads the bytes at every step until
    // the parameter is bound again, so they must stay valid that long. For bulk loads.
    Statement& bindStatic(int index, std::string_view text);
    // Binds the values, not copied, as the array of carray(?index); the same
    // lifetime rule as bindStatic.
    Statement& bindArray(int index, std::span<const std::int64_t> values);
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
    Statement& bind(int index, double value);
    Statement& bind(int index, std::nullptr_t);
    Statement& bind(int index, const Value& value);
    Statement& bind(int, bool) = delete;

    // Runs one step: true while a row is available. After false, check ok().
    bool step();
    // Runs the statement to its end, then resets it for reuse.
    Status run();
    void reset(); // keeps the bindings
    void clearBindings();
    bool ok() const { return m_lastCode == 0 || m_lastCode == 100 || m_lastCode == 101; }
    Error error() const;

    int columnCount() const;
    std::string columnName(int index) const;
    int columnIndex(std::string_view name) const; // -1 when unknown
    bool isNull(int index) const;
    // NULL, or a text or blob without bytes; a number never is. Converts nothing.
    bool isEmpty(int index) const;
    std::string text(int index) const;
    std::string_view textView(int index) const; // valid until the next step
    std::int64_t int64(int index) const;
    double real(int index) const;
    Value value(int index) const;
    // By column name (any case); a name the statement does not have is an error.
    Result<std::string> text(std::string_view column) const;
    Result<std::int64_t> int64(std::string_view column) const;
    Result<double> real(std::string_view column) const;
    Result<bool> isNull(std::string_view column) const;

    sqlite3_stmt* handle() const { return m_stmt; }

private:
    friend class Database;
    Statement(sqlite3_stmt* stmt, sqlite3* db);
    Result<int> requireColumn(std::string_view name) const;
    sqlite3_stmt* m_stmt = nullptr;
    sqlite3* m_db = nullptr;
    int m_lastCode = 0;
};

// One connection. Each routine that needs a database opens its own.
class Database {
public:
    Database() = default;
    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();

    // An empty key opens a plain file; otherwise the file is encrypted with it.
    static Result<Database> open(WriteAccess access, const std::string& path, OpenMode mode = OpenMode::ReadWriteCreate,
        std::string_view key = {});
    // An existing file that the connection can read and never write. The
    // areas above the database area open files only this way.
    static Result<Database> openReadOnly(const std::string& path, std::string_view key = {});
    void close();
    bool isOpen() const { return m_db != nullptr; }
    const std::string& path() const { return m_path; }

    Status exec(const std::string& sql);
    Result<Statement> prepare(std::string_view sql);
    // Statement cached on the connection by its text: prepared once, reset on each call.
    Result<Statement*> cached(const std::string& sql);

    // Attaches another database file under an alias (a plain identifier).
    Status attach(const std::string& path, const std::string& alias, std::string_view key = {});
    // Attaches a plain database file that this connection can read but never write.
    Status attachReadOnly(const std::string& path, const std::string& alias);
    Status detach(const std::string& alias);

    // Inserts one row by table and column names; the statement is cached per
    // table and column set. Names are quoted; values are bound.
    Status insertRecord(const std::string& table, const std::vector<std::pair<std::string, Value>>& record);

    // First column of the first row, or nothing.
    Result<std::optional<Value>> scalar(const std::string& sql, const std::vector<Value>& params = {});
    // Whether a table or view of that name (any case) exists; an error when the
    // schema cannot be read.
    Result<bool> tableExists(const std::string& table, const std::string& schema = "main");
    // The names of the main schema's tables (not views).
    Result<std::vector<std::string>> tableNames();
    // The columns of a table in their order; empty for a table that does not exist.
    Result<std::vector<std::string>> columnNames(const std::string& table);

    std::int64_t lastInsertRowId() const;
    int changes() const;
    std::string lastErrorMessage() const;
    void interrupt();
    bool inTransaction() const;
    // Writes the changed pages of the cache to the file, inside the open
    // transaction, so that its commit has less left to write.
    Status flushCache();

    // Real numbers this connection turns into text get `digits` significant
    // digits (3 to 23; SQLite's own text has 15, the library's default is 17).
    void setRealTextDigits(int digits);

    sqlite3* handle() const { return m_db; }

    // Runs `sql` (an index build or another large sort) with the temp store
    // in files, so that its memory stays flat whatever the table's size; the
    // connection's own temp store comes back afterwards. A connection that
    // holds temp tables keeps its temp store (a switch would drop them).
    Status execSortingToFile(const std::string& sql);

private:
    static Result<Database> openWithMode(const std::string& path, OpenMode mode, std::string_view key);
    Error lastError(std::string_view what) const;
    sqlite3* m_db = nullptr;
    std::string m_path;
    std::map<std::string, Statement, std::less<>> m_cache;
};

// Rolls back unless committed.
class Transaction {
public:
    explicit Transaction(Database& db, bool immediate = false);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    bool active() const { return m_active; }
    const Status& beginStatus() const { return m_begin; }
    Status commit();
    void rollback();

private:
    Database& m_db;
    bool m_active = false;
    Status m_begin;
};

// Quotes an identifier for SQL text: "name" with inner quotes doubled.
std::string quoteIdentifier(std::string_view name);
// True for [A-Za-z_][A-Za-z0-9_]*.
bool isPlainIdentifier(std::string_view name);
// "?, ?, ?" for an IN list of n values.
std::string placeholders(std::size_t n);

} // namespace tallyrin::sqlite
