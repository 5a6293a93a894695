/*
 * Turns a set of filter choices into one SQL statement over a chosen table and runs it into a
 * result table. Control goes from filterQueryJob, which opens the database and wires up
 * cancelling, to buildFilterQuery and then runFilterQuery. The builder looks up the table, makes
 * the WHERE clause, then the flat or pivot SELECT, and joins the parts. A FilterQuery carries the
 * text with its values, column names and type letters; these are filled in step, because the
 * runner pairs them by position: values with placeholders, letters with columns.
 */
#include "jobs/filter_query.h"
#include "analysis/line_reader.h"

#include "core/amount_rule.h"
#include "core/dataset.h"
#include "core/job_context.h"
#include "core/string_helpers.h"
#include "jobs/query_values.h"
#include "platform/sqlite.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <iterator>
#include <utility>

namespace tallyrin::jobs {

namespace {

// Decides only the type letter of a column. The signed form is a separate matter: SqlText::valueOf
// gives it to amnt and vatAmnt alone.
constexpr std::array kAmountFields { "amnt", "qntity", "vatAmnt", "Bdr", "qnt", "lineAmntIn", "lineAmntEx" };

bool isAmountField(std::string_view field)
{
    return std::any_of(kAmountFields.begin(), kAmountFields.end(),
        [field](const char* amount) { return equalsNoCase(field, amount); });
}

// Works from the field's name, not from its declared type in the schema. A name outside the amount
// and date lists gets C.
char letterOf(std::string_view field)
{
    if (isAmountField(field))
        return 'R';
    if (equalsNoCase(field, "effDate") || equalsNoCase(field, "trDt"))
        return 'D';
    return 'C';
}

Error invalid(std::string message)
{
    return Error::make(ErrorKind::Invalid, std::move(message));
}

// The message is the connection's last error, so call this before another statement runs on the
// same connection and replaces it.
Error rejected(sqlite::Database& db, const std::string& sql)
{
    Error e = Error::make(ErrorKind::Database, "De database weigert de query: " + db.lastErrorMessage(), db.path());
    e.query = sql;
    return e;
}

// The chosen table as the schema has it, with its columns.
class CheckedTable {
public:
    // The name is compared without regard to case, and the row's own text is kept:
    // "transactieregels" finds Transactieregels and is used in that spelling from then on. Views
    // do not match, as only type 'table' is asked for. Trimming serves the test for an empty
    // choice; the name itself is bound as given.
    static Result<CheckedTable> find(sqlite::Database& db, std::string_view name)
    {
        if (trimmed(name).empty())
            return invalid("Er is geen tabel gekozen.");
        auto stmt = db.prepare("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE");
        if (!stmt)
            return stmt.error();
        stmt->bind(1, name);
        // No row can mean an unknown table or a failed read; ok() tells them apart, so that a
        // database error is not reported as a missing table.
        if (!stmt->step()) {
            if (!stmt->ok())
                return stmt->error();
            return invalid("De tabel \"" + std::string(name) + "\" bestaat niet in de werkdatabase.");
        }
        CheckedTable table;
        table.m_name = stmt->text(0);
        auto columns = db.columnNames(table.m_name);
        if (!columns)
            return columns.error();
        table.m_columns = std::move(*columns);
        return table;
    }

    const std::string& name() const { return m_name; }
    bool is(std::string_view name) const { return equalsNoCase(m_name, name); }

    // The field in the schema's spelling; an error for a name the table lacks.
    Result<std::string> field(std::string_view name) const
    {
        // Callers put the returned text in the SQL, never the name they asked with, so a field
        // that is not in the schema cannot reach the statement by this route.
        for (const std::string& column : m_columns)
            if (equalsNoCase(column, name))
                return column;
        return invalid("Het veld \"" + std::string(name) + "\" bestaat niet in de tabel \"" + m_name + "\".");
    }

private:
    std::string m_name;
    std::vector<std::string> m_columns;
};

// Pieces of SQL text over the checked table.
class SqlText {
public:
    // Quotes the table name once and puts it before each column. The prefix is needed with the
    // ledger join: accID, companyIdent and fiscalYear are in both tables and would be ambiguous
    // without it.
    explicit SqlText(const CheckedTable& table)
        : m_table(sqlite::quoteIdentifier(table.name()))
    {
    }

    const std::string& table() const { return m_table; }
    std::string column(std::string_view field) const { return m_table + "." + sqlite::quoteIdentifier(field); }
    // The amount or VAT amount signed by its side: debit positive, credit negative.
    std::string signedAmount(std::string_view amount, std::string_view side) const
    {
        return core::signedAmountSql(column(amount), column(side));
    }
    // The column, or its signed form for the amount and the VAT amount.
    std::string valueOf(std::string_view field, bool signedAmounts) const
    {
        if (signedAmounts && equalsNoCase(field, "amnt"))
            return signedAmount(field, "amntTp");
        if (signedAmounts && equalsNoCase(field, "vatAmnt"))
            return signedAmount(field, "vatAmntTp");
        return column(field);
    }

private:
    std::string m_table;
};

bool isFinancial(std::string_view family)
{
    return equalsNoCase(family, "FIN");
}

// Asked by the flat SELECT for the extra columns and by buildFilterQuery for the join, so the two
// agree. Grootboek itself is left out: joined to itself under the same name, its columns would be
// ambiguous.
bool joinsLedger(const SmartFilterChoices& choices, const CheckedTable& table, std::string_view family)
{
    return choices.ledgerDetails && isFinancial(family) && !table.is("Grootboek");
}

// Adds to the SQL, the column names and the letters together. For example, accID and amnt from
// Transactieregels in family FIN, with signed amounts and ledger details, give the columns accID,
// accDesc, accTp, RGScode and Saldo with the letters CCCCR, followed in the SQL by the row id.
Status buildFlatSelect(const SmartFilterChoices& choices, const CheckedTable& table, std::string_view family,
    const SqlText& sql, FilterQuery& query)
{
    if (choices.fields.empty())
        return invalid("Er zijn geen velden gekozen.");
    const bool financial = isFinancial(family);
    const bool signedAmounts = financial && choices.signedAmounts;
    const bool details = joinsLedger(choices, table, family);
    query.sql = "SELECT ";
    for (std::size_t i = 0; i < choices.fields.size(); ++i) {
        auto field = table.field(choices.fields[i]);
        if (!field)
            return field.error();
        if (i > 0)
            query.sql += ", ";
        if (signedAmounts && equalsNoCase(*field, "amnt")) {
            query.sql += sql.valueOf(*field, true) + " AS \"Saldo\"";
            query.columns.emplace_back("Saldo");
        } else if (signedAmounts && equalsNoCase(*field, "vatAmnt")) {
            query.sql += sql.valueOf(*field, true) + " AS \"vatSaldo\"";
            query.columns.emplace_back("vatSaldo");
        } else {
            query.sql += sql.column(*field);
            query.columns.push_back(*field);
        }
        // The letter follows the source field, not the shown name: amnt gives R, where Saldo would
        // give C.
        query.letters += letterOf(*field);
        if (details && equalsNoCase(*field, "accID")) {
            query.sql += ", \"Grootboek\".\"accDesc\", \"Grootboek\".\"accTp\", "
                         "\"Grootboek\".\"leadReference\" AS \"RGScode\"";
            query.columns.insert(query.columns.end(), { "accDesc", "accTp", "RGScode" });
            query.letters += "CCC";
        }
    }
    // The row id must stay last and is not entered in columns or letters. The runner finds it at
    // the index just past the shown columns, and buildFilterQuery cuts it off the end of the text.
    if (financial && table.is("Transactieregels")) {
        query.sql += ", " + sql.table() + ".rowid";
        query.rowTags = true;
    }
    return {};
}

// The distinct values of the column field over the whole table, as text, in the
// database's order; at most kPivotColumnLimit of them.
Result<std::vector<std::string>> pivotColumnValues(
    sqlite::Database& db, const SqlText& sql, std::string_view columnField, const JobContext* context, bool& cut)
{
    const std::string text = "SELECT DISTINCT " + sql.column(columnField) + " FROM " + sql.table();
    auto stmt = db.prepare(text);
    if (!stmt)
        return rejected(db, text);
    std::vector<std::string> values;
    cut = false;
    bool empty = false; // NULL and the empty text make one column
    while (stmt->step()) {
        if (context && context->cancelRequested())
            return Error::cancelled();
        const std::string_view value = stmt->textView(0);
        // The first empty value passes and sets the flag; a second one is skipped. DISTINCT can
        // return both NULL and '', which read the same here. For other values the test stops at
        // empty(), so the flag is left alone.
        if (value.empty() && std::exchange(empty, true))
            continue;
        // Tested before adding and after the double empty value is skipped, so exactly 255 values
        // do not count as cut; only a 256th does.
        if (values.size() == kPivotColumnLimit) {
            cut = true; // the rest would be dropped: no need to read it
            break;
        }
        values.emplace_back(value);
    }
    // An interrupted statement also ends as failed. Asking for the cancel first keeps it from
    // being reported as a rejected query.
    if (!stmt->ok()) {
        if (context && context->cancelRequested())
            return Error::cancelled();
        return rejected(db, text);
    }
    return values;
}

Status buildPivotSelect(sqlite::Database& db, const SmartFilterChoices& choices, const CheckedTable& table,
    const SqlText& sql, const JobContext* context, FilterQuery& query, std::string& groupBy)
{
    auto rowField = table.field(choices.pivotRowField);
    if (!rowField)
        return rowField.error();
    auto columnField = table.field(choices.pivotColumnField);
    if (!columnField)
        return columnField.error();

    const std::string operation = toLowerUtf8(choices.pivotOperation);
    const char* aggregate = nullptr;
    const char* otherwise = "NULL"; // rows of other column values take no part
    char letter = 'R';
    // The ELSE value matters per aggregate. With 10 under value A and 30 under value B in one
    // group, the average for A is taken over 10 and NULL and gives 10; a 0 would make it 5. For a
    // sum the 0 is harmless, and gives 0 instead of NULL where a group has no matching row.
    if (operation == "som") {
        aggregate = "SUM";
        otherwise = "0";
    } else if (operation == "gemiddeld") {
        aggregate = "AVG";
    } else if (operation == "hoogste") {
        aggregate = "MAX";
    } else if (operation == "laagste") {
        aggregate = "MIN";
    } else if (operation == "aantal") {
        // Counting is a sum of ones: a matching row adds 1, another row 0.
        aggregate = "SUM";
        otherwise = "0";
        letter = 'I';
    }
    std::string cell = "1";
    // A count needs no value field, so the choice is not looked up then and may be empty; the
    // other four operations fail on an unknown one.
    if (aggregate && letter == 'R') {
        auto valueField = table.field(choices.pivotValueField);
        if (!valueField)
            return valueField.error();
        cell = sql.valueOf(*valueField, choices.signedAmounts);
    }

    // An operation outside the five gives the row column alone: its values are
    // not needed then.
    std::vector<std::string> values;
    if (aggregate) {
        // The limit is applied while reading and the sort comes afterwards, so the kept values are
        // ordered among themselves.
        auto found = pivotColumnValues(db, sql, *columnField, context, query.pivotCut);
        if (!found)
            return found.error();
        values = sortedPivotValues(std::move(*found));
        query.pivotColumnField = *columnField;
    }

    const std::string rowItem = sql.valueOf(*rowField, choices.signedAmounts);
    const std::string test = sql.valueOf(*columnField, choices.signedAmounts);
    query.sql = "SELECT " + rowItem;
    query.columns.push_back(*rowField);
    query.letters = "S";
    // Each value adds one placeholder, one bound value, one column name and one letter, in the
    // same order. Three values under "som" thus give the letters SRRR, the S being the row
    // field's.
    for (const std::string& value : values) {
        std::string name = sColnaam(value);
        if (name.empty())
            name = "LEEG";
        // The empty value's column also takes the rows without a value.
        const std::string match = value.empty() ? "(" + test + " = ? OR " + test + " IS NULL)" : test + " = ?";
        query.sql += std::string(", ") + aggregate + "(CASE WHEN " + match + " THEN " + cell + " ELSE " + otherwise
            + " END) AS " + sqlite::quoteIdentifier(name);
        query.values.push_back(value);
        query.columns.push_back(std::move(name));
        query.letters += letter;
    }
    // Handed back apart from the SELECT because FROM and WHERE still have to come before it.
    // Without an aggregate, this grouping alone brings the result down to one row per row value.
    groupBy = " GROUP BY " + sql.column(*rowField);
    return {};
}

// The WHERE clause of the criteria and its values.
struct WhereClause {
    // Holds one value for each placeholder in sql, in the same order; both stay empty when there
    // are no criteria.
    std::string sql;
    std::vector<std::string> values;
};

// Reads three parallel lists, so their lengths must be equal: entry k of each makes one condition.
// All conditions are joined with AND. They test the column as stored, not its signed form.
Result<WhereClause> whereClause(const SmartFilterChoices& choices, const CheckedTable& table, const SqlText& sql)
{
    const std::size_t n = choices.criterionFields.size();
    if (choices.criterionOperators.size() != n || choices.criterionValues.size() != n)
        return invalid("De criteria van het filter zijn onvolledig.");
    WhereClause where;
    for (std::size_t k = 0; k < n; ++k) {
        auto field = table.field(choices.criterionFields[k]);
        if (!field)
            return field.error();
        where.sql += k == 0 ? " WHERE " : " AND ";
        where.sql += sql.column(*field);
        // Operators match in any case. Greater and less follow SQLite's column affinity: a numeric
        // column turns the bound text "100" into a number, while a text column compares character
        // by character, so "9" is greater than "100". A NULL field also fails "bevat niet",
        // because NOT LIKE on NULL gives NULL.
        const std::string op = toLowerUtf8(choices.criterionOperators[k]);
        const std::string& value = choices.criterionValues[k];
        if (op == "gelijk aan" || op == "ongelijk aan") {
            // The number of placeholders comes from the split parts: three parts give three
            // placeholders and three bound values.
            std::vector<std::string> parts = splitwaarde(value);
            where.sql += (op == "gelijk aan" ? " IN (" : " NOT IN (") + sqlite::placeholders(parts.size()) + ")";
            std::move(parts.begin(), parts.end(), std::back_inserter(where.values));
        } else if (op == "bevat" || op == "bevat niet") {
            where.sql += op == "bevat" ? " LIKE ?" : " NOT LIKE ?";
            where.values.push_back("%" + value + "%");
        } else if (op == "groter dan" || op == "kleiner dan") {
            where.sql += op == "groter dan" ? " > ?" : " < ?";
            where.values.push_back(value);
        } else {
            // Fails rather than skips the criterion, since leaving out a condition would quietly
            // widen the selection.
            return invalid(
                "Onbekende vergelijking \"" + choices.criterionOperators[k] + "\" bij het veld \"" + *field + "\".");
        }
    }
    return where;
}

} // namespace

std::vector<std::string> sortedPivotValues(std::vector<std::string> values)
{
    // The first pass finds the longest value, which the padding in the second pass needs.
    std::size_t longest = 0;
    std::vector<std::size_t> lengths;
    lengths.reserve(values.size());
    for (const std::string& v : values) {
        // Characters, not bytes: every byte but a UTF-8 continuation byte starts one.
        const auto n = static_cast<std::size_t>(
            std::count_if(v.begin(), v.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
        lengths.push_back(n);
        longest = std::max(longest, n);
    }
    // The padded lower-case key serves only for comparing. The value travels beside it unchanged,
    // because the pivot binds it to match the stored text.
    struct Keyed {
        std::string key;
        std::string value;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(values.size());
    // Braced initialisers are evaluated from left to right, so the key is built before the value
    // is moved out; swapping the members would read an emptied string. Padding puts shorter values
    // first whatever their letters: "zz" beside "aaa" becomes " zz", and a space sorts before a
    // letter.
    for (std::size_t i = 0; i < values.size(); ++i)
        keyed.push_back(
            { toLowerUtf8(tallyrin::Repeat(" ", static_cast<std::int64_t>(longest - lengths[i])) + values[i]),
                std::move(values[i]) });
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    std::vector<std::string> sorted;
    sorted.reserve(keyed.size());
    for (Keyed& k : keyed)
        sorted.push_back(std::move(k.value));
    return sorted;
}

Result<FilterQuery> buildFilterQuery(
    sqlite::Database& db, const SmartFilterChoices& choices, std::string_view family, const JobContext* context)
{
    auto table = CheckedTable::find(db, choices.table);
    if (!table)
        return table.error();
    const SqlText sql(*table);
    // Built first, so that its names are checked before the pivot reads a value.
    auto where = whereClause(choices, *table, sql);
    if (!where)
        return where.error();
    FilterQuery query;
    std::string groupBy;
    const Status select = choices.pivot ? buildPivotSelect(db, choices, *table, sql, context, query, groupBy)
                                        : buildFlatSelect(choices, *table, family, sql, query);
    if (!select)
        return select.error();

    // The ledger is matched on account, company and year, as the account alone could match another
    // company's or year's row. Being an inner join, it drops lines without a ledger row, also when
    // accID is not among the chosen fields, and it applies to the pivot too.
    std::string from = " FROM " + sql.table();
    if (joinsLedger(choices, *table, family))
        from += " INNER JOIN \"Grootboek\" ON (" + sql.column("accID") + "=\"Grootboek\".\"accID\") AND ("
            + sql.column("companyIdent") + "=\"Grootboek\".\"companyIdent\") AND (" + sql.column("fiscalYear")
            + "=\"Grootboek\".\"fiscalYear\")";
    const std::string rowid = ", " + sql.table() + ".rowid";
    // Has to run while the text still ends in the row id, so before FROM is added. The 7 is the
    // length of "SELECT ": from "SELECT a, T.rowid", 17 characters, less 7 and the 9 of ",
    // T.rowid", the 1 character "a" is left. The criteria are not repeated, since the ids passed
    // in as a JSON array already select the lines, but the join stays for the ledger columns.
    if (!choices.pivot && query.rowTags && query.sql.ends_with(rowid)) {
        // The same cells by row id: the row id first, then the shown columns.
        const std::string shown = query.sql.substr(7, query.sql.size() - 7 - rowid.size());
        query.lines = "SELECT " + sql.table() + ".rowid, " + shown + from + " WHERE " + sql.table()
            + ".rowid IN (SELECT value FROM json_each(?1))";
    }
    query.sql += from;
    query.sql += where->sql;
    // The pivot's CASE placeholders stand before WHERE in the text, so the criteria values go
    // behind the values already there.
    std::move(where->values.begin(), where->values.end(), std::back_inserter(query.values));
    query.sql += groupBy;
    return query;
}

Result<std::shared_ptr<Dataset>> runFilterQuery(sqlite::Database& db, const FilterQuery& query, JobProgress& progress)
{
    JobContext& context = progress.context;
    auto stmt = db.prepare(query.sql);
    if (!stmt)
        return rejected(db, query.sql);
    // SQLite numbers its parameters from 1, the vector from 0.
    for (std::size_t i = 0; i < query.values.size(); ++i)
        stmt->bind(static_cast<int>(i + 1), query.values[i]);

    const auto columns = static_cast<int>(query.columns.size());
    // The loops below read cells by index and the row id at index columns, so a statement of
    // another width is refused before any row is read.
    if (stmt->columnCount() != columns + (query.rowTags ? 1 : 0))
        return Error::make(ErrorKind::Invalid, "De query geeft andere kolommen dan verwacht.");
    // The reader sees the database before the lines are found in it.
    std::shared_ptr<LineReader> reader;
    if (!query.lines.empty()) {
        auto opened = analysis::SqlLineReader::open(db.path(), query.lines);
        if (!opened)
            return rejected(db, query.lines);
        reader = std::move(*opened);
    }
    auto table = std::make_shared<Dataset>();
    for (int c = 0; c < columns; ++c)
        table->AddHead(query.columns[static_cast<std::size_t>(c)],
            Dataset::typeFromLetter(std::string_view(&query.letters[static_cast<std::size_t>(c)], 1)));
    table->bRowtag = query.rowTags;

    // The number of rows is known when the query has returned.
    auto counted = db.prepare("SELECT COUNT(*) FROM (" + query.sql + ")");
    if (!counted)
        return rejected(db, query.sql);
    // The count wraps the same SQL, placeholders included, so it needs the same values bound once
    // more.
    for (std::size_t i = 0; i < query.values.size(); ++i)
        counted->bind(static_cast<int>(i + 1), query.values[i]);
    const bool countRead = counted->step();
    // A cancel interrupts the count as well and makes step() fail, so it is asked for before the
    // failure is looked at.
    if (context.cancelRequested())
        return Error::cancelled();
    if (!countRead)
        return rejected(db, query.sql);
    const std::int64_t total = counted->int64(0);
    // Lets go of the count's statement before the rows are read.
    counted.value() = {};

    context.current.store(0);
    context.total.store(total);
    bool more = stmt->step(); // the query has returned with its first row
    progress.phase = Working;
    std::int64_t rows = 0;
    tallyrin::detail::GrowingBlock<std::int64_t> ids; // of the lines, with a reader
    std::vector<std::string_view> row(static_cast<std::size_t>(columns));
    for (; more; more = stmt->step()) {
        // With a reader only the row id is kept and the cells are fetched later by id. Without one
        // the views point into the current row and end with the next step, so they are handed over
        // in the same pass.
        if (reader) {
            ids.push_back(stmt->int64(columns));
        } else {
            for (int c = 0; c < columns; ++c)
                row[static_cast<std::size_t>(c)] = stmt->textView(c);
            table->appendRow(row);
        }
        if (query.rowTags)
            table->appendRowTag(stmt->textView(columns));
        ++rows;
        context.current.store(rows, std::memory_order_relaxed);
        // Asks at rows 1024, 2048 and so on, which keeps the check cheap in a long read.
        if ((rows & 1023) == 0 && context.cancelRequested())
            return Error::cancelled();
    }
    // The loop ends alike on the last row, an interrupt and an error. A cancel comes first, even
    // when all rows were read; ok() then separates an error from a normal end.
    if (context.cancelRequested())
        return Error::cancelled();
    if (!stmt->ok())
        return rejected(db, query.sql);
    // In this form the first table holds only headings and row tags. Its headings, numbered from
    // 1, go to the line cells together with the reader and the ids. The result is a new Dataset,
    // so the row tag flag and the tags have to be set on it again.
    if (reader) {
        std::vector<LineCells::Head> heads;
        for (std::int64_t c = 1; c <= table->colcount(); ++c)
            heads.push_back({ table->GetHead(c), table->GetType(c) });
        auto cells = std::make_shared<const LineCells>(std::move(heads), std::move(reader), std::move(ids));
        cells->readAhead(LineCells::kFirstRows);
        Dataset lines = Dataset::ofLines(std::move(cells));
        lines.bRowtag = true;
        lines.copyTrimmedRowtags(*table);
        return std::make_shared<Dataset>(std::move(lines));
    }
    table->setRowcount(rows);
    return table;
}

Result<JobOutput> filterQueryJob(
    const JobCommonInputs& request, const SmartFilterChoices& choices, JobProgress& progress)
{
    std::error_code ec;
    // Gives a missing file its own message before SQLite is asked to open it. The error code
    // overload does not throw; a path that cannot be examined counts as not found too.
    if (!std::filesystem::is_regular_file(request.database, ec))
        return Error::make(ErrorKind::Io, "De werkdatabase is niet gevonden.", request.database.string());
    auto db = sqlite::Database::openReadOnly(request.database.string());
    if (!db)
        return db.error();

    JobContext& context = progress.context;
    context.setInterrupter([&connection = *db] { connection.interrupt(); });
    // Locals are destroyed in reverse order, so this one, declared after db, clears the
    // interrupter first on every return below. Otherwise a late cancel could call interrupt() on a
    // closed connection.
    struct ClearInterrupter {
        JobContext& context;
        ~ClearInterrupter() { context.clearInterrupter(); }
    } clearFirst { context }; // before the connection goes

    auto query = buildFilterQuery(*db, choices, request.family, &context);
    if (!query)
        return query.error();
    // SQLite's interrupt only stops statements that are running. A cancel that falls between
    // building and running is therefore caught by asking here.
    if (context.cancelRequested())
        return Error::cancelled();
    auto table = runFilterQuery(*db, *query, progress);
    if (!table)
        return table.error();

    JobOutput output;
    output.table = std::move(*table);
    // Only a pivot sets this flag. The cut table is still a successful result, so the user learns
    // of the missing values through the notice and not through an error.
    if (query->pivotCut)
        output.notice = "De draaitabel toont alleen de eerste " + std::to_string(kPivotColumnLimit)
            + " waarden van het veld \"" + query->pivotColumnField + "\"; de overige waarden zijn weggelaten.";
    return output;
}

void registerFilterQueryJob()
{
    registerJob<JobCode::FilterQuery>(filterQueryJob);
}

} // namespace tallyrin::jobs
