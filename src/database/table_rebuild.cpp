/*
 * Builds and runs SQL that depends on the table layout SQLite itself reports, for two separate
 * jobs. One turns the columns of a template table into a CREATE TABLE statement, then drops and
 * recreates the target on the caller's connection. The other opens a database file itself,
 * collects the tables that have a given column, tests their unique keys for clashes, and then
 * updates them under a single transaction that is committed last. Errors travel back as Result or
 * Status values, and an early return after the transaction has begun skips the commit.
 */
#include "database/table_rebuild.h"

#include "core/dataset_cache.h"
#include "core/string_helpers.h"
#include "database/maintenance_connection.h"

#include <array>
#include <vector>

namespace tallyrin::database {

namespace {

using sqlite::quoteIdentifier;

// The clauses start with a comma because they are appended straight after the last column, before
// the closing parenthesis. SQLite rejects the CREATE TABLE when a column named here is not among
// the template's columns.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kKeys { {
    { "Adressen", " ,UNIQUE(custSupID, companyIdent, fiscalYear, ADRESsoort)" },
    { "Relaties", " ,UNIQUE(custSupID, companyIdent, fiscalYear)" },
    { "Grootboek", " ,UNIQUE(accID, companyIdent, fiscalYear)" },
    { "Dagboek", " ,UNIQUE(jrnID, companyIdent, fiscalYear)" },
} };

// The leading space separates the word from the quoted column name. "DOUBLE" gives " REAL", while
// "INTEGER" or "VARCHAR(20)" gives an empty string: the column then has no declared type and
// SQLite stores values in it without converting them.
std::string typeWord(std::string_view declared)
{
    const std::string lower = toLowerUtf8(declared);
    if (lower == "text")
        return " TEXT";
    if (lower == "real" || lower == "double" || lower == "double precision" || lower == "float")
        return " REAL";
    return {};
}

struct UniqueKey {
    std::string name;
    std::vector<std::string> columns;
};

// The unique keys of a table that include `column`.
Result<std::vector<UniqueKey>> uniqueKeysWith(sqlite::Database& db, const std::string& table, std::string_view column)
{
    std::vector<UniqueKey> keys;
    // The index list covers UNIQUE constraints and separate unique indexes alike. An INTEGER
    // PRIMARY KEY that is the rowid has no index, so it is not found here. The word unique is
    // quoted because it is an SQL keyword.
    auto list = db.prepare("SELECT name FROM pragma_index_list(?) WHERE \"unique\" = 1");
    if (!list)
        return list.error();
    list->bind(1, table);
    std::vector<std::string> names;
    while (list->step())
        names.push_back(list->text(0));
    if (!list->ok())
        return list->error();
    auto info = db.prepare("SELECT name FROM pragma_index_info(?) ORDER BY seqno");
    if (!info)
        return info.error();
    for (const std::string& name : names) {
        // One prepared statement serves all index names. SQLite refuses a new binding on a
        // statement that has been stepped and not reset, so the reset comes first.
        info->reset();
        info->bind(1, name);
        UniqueKey key { name, {} };
        bool includes = false;
        while (info->step()) {
            key.columns.push_back(info->text(0));
            // The loop goes on after a match, because the clash query and the refusal message need
            // the complete column list of the key.
            includes = includes || equalsNoCase(key.columns.back(), column);
        }
        if (!info->ok())
            return info->error();
        if (includes)
            keys.push_back(std::move(key));
    }
    return keys;
}

std::string joined(const std::vector<std::string>& names)
{
    std::string out;
    for (const std::string& n : names)
        out += (out.empty() ? "" : ", ") + n;
    return out;
}

} // namespace

// A template Dagboek with jrnID TEXT, companyIdent TEXT and fiscalYear INTEGER gives the list
// jrnID TEXT,companyIdent TEXT,fiscalYear with the names quoted, followed by the UNIQUE clause.
// Defaults, NOT NULL and other constraints of the template are not carried over.
Result<std::string> rebuildStatement(sqlite::Database& db, std::string_view newTable, std::string_view templateTable)
{
    auto info = db.prepare("SELECT name, type FROM pragma_table_info(?) ORDER BY cid");
    if (!info)
        return info.error();
    info->bind(1, templateTable);
    std::string columns;
    while (info->step())
        columns += (columns.empty() ? "" : ",") + quoteIdentifier(info->textView(0)) + typeWord(info->textView(1));
    if (!info->ok())
        return info->error();
    // SQLite returns no rows and no error for the columns of a table that does not exist, so an
    // empty list is the sign of it.
    if (columns.empty())
        return Error::make(ErrorKind::Database,
            "Tabel " + std::string(templateTable) + " bestaat niet of heeft geen kolommen", db.path());
    std::string sql = "CREATE TABLE " + quoteIdentifier(newTable) + " (" + columns;
    // The key follows the template's name, not the new table's, so a copy of Relaties under
    // another name gets the key too.
    for (const auto& [name, clause] : kKeys)
        if (equalsNoCase(name, templateTable))
            sql += clause;
    sql += ")";
    return sql;
}

Status BUILDnewTABLE(sqlite::Database& db, std::string_view newTable, std::string_view templateTable)
{
    // The statement is made first, so a bad template leaves the old table in place.
    auto create = rebuildStatement(db, newTable, templateTable);
    if (!create)
        return create.error();
    // The layout has been read by now, so newTable may be the template itself, which is then
    // recreated empty. Drop and create are two statements; a caller that needs both or neither
    // must have a transaction open.
    if (Status s = db.exec("DROP TABLE IF EXISTS " + quoteIdentifier(newTable)); !s)
        return s;
    return db.exec(*create);
}

Status UPDATEinALLtables(
    const std::filesystem::path& file, std::string_view column, std::string_view oldValue, std::string_view newValue)
{
    auto opened = openWorking(file, Access::Maintenance);
    if (!opened)
        return opened.error();
    sqlite::Database& db = *opened;
    auto schema = SchemaSnapshot::read(db);
    if (!schema)
        return schema.error();

    struct Target {
        std::string table;
        std::string column;
    };
    std::vector<Target> targets;
    for (const std::string& table : schema->tables()) {
        std::string stored = schema->columnName(table, column);
        if (!stored.empty())
            targets.push_back({ table, stored });
    }
    // Equal values must stop here: in the clash query below a row would otherwise match itself and
    // the call would be refused.
    if (oldValue == newValue)
        return Status::success();

    sqlite::Transaction transaction(db, true);
    if (!transaction.beginStatus())
        return transaction.beginStatus();

    // A rename that would give a unique key the same values twice is refused
    // before anything changes, naming the table and the key.
    for (const Target& target : targets) {
        auto keys = uniqueKeysWith(db, target.table, target.column);
        if (!keys)
            return keys.error();
        for (const UniqueKey& key : *keys) {
            // Row a holds the old value, row b already holds the new one, and they agree in the
            // key's other columns. With the key (accID, companyIdent, fiscalYear), renaming 100 to
            // 200 is refused when 100/A/2023 and 200/A/2023 both exist, but not when the second is
            // 200/A/2022.
            std::string sql = "SELECT 1 FROM " + quoteIdentifier(target.table) + " a JOIN "
                + quoteIdentifier(target.table) + " b ON b." + quoteIdentifier(target.column) + " = ?2";
            // A comparison with = does not match NULL, which fits SQLite's rule that NULLs in a
            // unique key count as different. A key of one column adds no condition here.
            for (const std::string& other : key.columns)
                if (!equalsNoCase(other, target.column))
                    sql += " AND b." + quoteIdentifier(other) + " = a." + quoteIdentifier(other);
            sql += " WHERE a." + quoteIdentifier(target.column) + " = ?1 LIMIT 1";
            auto clash = db.prepare(sql);
            if (!clash)
                return clash.error();
            clash->bind(1, oldValue).bind(2, newValue);
            const bool found = clash->step();
            if (!clash->ok())
                return clash->error();
            if (found)
                return Error::make(ErrorKind::Invalid,
                    "Hernoemen van " + std::string(oldValue) + " naar " + std::string(newValue) + " geweigerd: tabel "
                        + target.table + " heeft die al in de unieke sleutel (" + joined(key.columns) + ")",
                    file.string());
        }
    }

    for (const Target& target : targets) {
        auto update = db.prepare("UPDATE " + quoteIdentifier(target.table) + " SET " + quoteIdentifier(target.column)
            + " = ?1 WHERE " + quoteIdentifier(target.column) + " = ?2");
        if (!update)
            return update.error();
        // The numbers are the other way round from the clash query: here ?1 is the new value and
        // ?2 the old one.
        update->bind(1, newValue).bind(2, oldValue);
        if (Status s = update->run(); !s)
            return s;
    }
    // Cached results name the old value; they go with the same commit.
    if (Status s = DatasetCACHE::dropWithin(db); !s)
        return s;
    return transaction.commit();
}

} // namespace tallyrin::database
