/*
 * A new table is built from the shown one with columns added or one taken out; the shown table
 * itself is not changed. The line enrichments treat row tags as row ids, fetch their values in
 * batches and use RowidSlots to lead each tag to its found row. The country enrichments match on
 * cell contents through hash maps instead. Both kinds end in copyWith, which asks a callback for
 * the new cells row by row. An empty pointer as result means there was nothing to do, which
 * callers must keep apart from an error.
 */
#include "views/column_enrichment.h"

#include "core/dataset.h"
#include "core/string_helpers.h"
#include "views/derived_tables.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tallyrin::views {

namespace {

// The fields that may be named in a query on Transactieregels. Column names cannot be bound as
// parameters, so a requested field must match this list before it enters a statement.
constexpr std::array<std::string_view, 41> kLineFields = { "Trnr", "jrnID", "periodNumber", "trDt", "Trdesc",
    "sourceID", "userID", "nr", "accID", "docRef", "effDate", "Settdate", "desc", "amnt", "amntTp", "amntOriginalSign",
    "recRef", "matchKeyID", "custSupID", "invRef", "orderRef", "receivingDocRef", "shipDocRef", "costID", "prodID",
    "projID", "artGrpID", "workCostArrRef", "qntityID", "qntity", "bankAccNr", "bankIdCd", "offsetBankAccNr", "curCode",
    "curAmnt", "vatID", "vatPerc", "vatAmnt", "vatAmntTp", "companyIdent", "fiscalYear" };

// The same kind of list for RisicoclassificatieTR. "RiskScore" is special: asking for it also
// brings an explanation column.
constexpr std::array<std::string_view, 16> kRiskFields
    = { "trRowID", "amnt", "z2_abs", "roundScore", "flag_Z2", "flag_Round", "flag_jrnID", "flag_sign", "flag_words",
          "Words", "flag_weekend", "flag_holiday", "flag_error", "flag_amnt", "flag_rare", "RiskScore" };

// Each flag that is 1 adds its label with ", " behind it, and RTRIM strips the trailing commas and
// spaces: flags Z2 and weekend give "Z-score, Weekend". A NULL flag falls to ELSE and adds
// nothing. The text ends at "IN (", because batchSql supplies the parameters and the closing
// bracket.
constexpr std::string_view kScoreSql
    = "SELECT trRowID, RiskScore AS F, RTRIM(  (CASE WHEN flag_Z2 = 1 THEN 'Z-score, ' ELSE '' END) ||   (CASE "
      "WHEN flag_Round = 1 THEN 'Round amount, ' ELSE '' END) ||   (CASE WHEN flag_jrnID = 1 THEN 'Manual booking, "
      "' ELSE '' END) ||   (CASE WHEN flag_sign = 1 THEN 'Sign anomaly, ' ELSE '' END) ||   (CASE WHEN flag_words "
      "= 1 THEN 'Keywords, ' ELSE '' END) ||   (CASE WHEN flag_weekend = 1 THEN 'Weekend, ' ELSE '' END) ||   "
      "(CASE WHEN flag_amnt = 1 THEN 'Amnt size, ' ELSE '' END) ||   (CASE WHEN flag_rare = 1 THEN 'Rare use "
      "AccID, ' ELSE '' END) ||   (CASE WHEN flag_error = 1 THEN 'Error, ' ELSE '' END) ||   (CASE WHEN "
      "flag_holiday = 1 THEN 'Holiday, ' ELSE '' END) , ', ') AS Explanation FROM RisicoclassificatieTR WHERE "
      "trRowID IN (";

// Heading and type code for a column to be added, passed on to AddHead as they are.
struct NewColumn {
    std::string name;
    std::int64_t type = 1;
};

// The listed spelling of a field, case aside; empty when it is not listed.
std::string_view listedField(std::span<const std::string_view> fields, std::string_view name)
{
    // The list's own spelling is returned rather than the caller's, so the statement and a default
    // heading do not depend on how the field was typed.
    for (const std::string_view listed : fields)
        if (equalsNoCase(listed, name))
            return listed;
    return {};
}

// A row id as SQLite writes it: digits without leading zeros, maybe "-".
std::optional<std::int64_t> rowidOfText(std::string_view text)
{
    const std::size_t digits = (!text.empty() && text.front() == '-') ? 1 : 0;
    // Refuses an empty text, a lone "-", "007", "-0" and "-07", but accepts "0". One spelling per
    // number is what lets enrichByTags compare tags as integers.
    if (text.size() <= digits || (text[digits] == '0' && text.size() > digits + 1) || (digits && text[1] == '0'))
        return std::nullopt;
    std::int64_t value = 0;
    const auto read = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must have been consumed, so "12a" is no row id; a number outside 64 bits is
    // refused through the error code.
    if (read.ec != std::errc() || read.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The number a key names for binding; leading zeros allowed.
std::optional<std::int64_t> wholeNumber(std::string_view text)
{
    // Unlike rowidOfText this takes "007" as 7, so it must not be used to decide whether two texts
    // are the same key.
    std::int64_t value = 0;
    const auto read = std::from_chars(text.data(), text.data() + text.size(), value);
    if (read.ec != std::errc() || read.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The prefix must end with an open bracket: "... IN (" with three keys becomes "... IN (?,?,?)"
// followed by the suffix.
std::string batchSql(std::string_view prefix, std::size_t keys, std::string_view suffix)
{
    std::string sql(prefix);
    sql.reserve(prefix.size() + 2 * keys + suffix.size() + 1);
    for (std::size_t k = 0; k < keys; ++k) {
        if (k > 0)
            sql += ',';
        sql += '?';
    }
    sql += ')';
    sql += suffix;
    return sql;
}

// Runs prefix + one "?" per key + ")" + suffix over the keys, 500 at a time;
// the statement of a whole batch is prepared once.
template <typename Bind, typename OnRow>
Status runBatches(
    sqlite::Database& db, std::string_view prefix, std::string_view suffix, std::size_t count, Bind bind, OnRow onRow)
{
    // With 1200 keys and batches of 500, the first two rounds share `whole` and the last 200 keys
    // get a statement of their own, so two statements are prepared in total. With no keys the loop
    // does not run and the result is success.
    sqlite::Statement whole;
    for (std::size_t from = 0; from < count; from += kEnrichmentBatch) {
        const std::size_t n = std::min(kEnrichmentBatch, count - from);
        sqlite::Statement last;
        sqlite::Statement* statement = &whole;
        // A shorter batch has fewer parameters and cannot reuse `whole`, so it gets a statement
        // that lives for this round only.
        if (n < kEnrichmentBatch || !whole.valid()) {
            auto prepared = db.prepare(batchSql(prefix, n, suffix));
            if (!prepared.ok())
                return prepared.error();
            (n < kEnrichmentBatch ? last : whole) = std::move(prepared.value());
            statement = n < kEnrichmentBatch ? &last : &whole;
        } else {
            // A statement that has been stepped must be reset before SQLite accepts new bindings.
            whole.reset();
        }
        // SQLite numbers its parameters from 1 within each statement, while the key index runs on
        // over all batches.
        for (std::size_t k = 0; k < n; ++k)
            bind(*statement, static_cast<int>(k) + 1, from + k);
        while (statement->step())
            onRow(*statement);
        // Rows already handed to onRow are not taken back on a failure, so a caller must discard
        // what it collected.
        if (!statement->ok())
            return statement->error();
    }
    return Status::success();
}

// A database NULL becomes an empty text, the same as a blank cell.
std::string textOf(const sqlite::Statement& statement, int column)
{
    return statement.isNull(column) ? std::string() : statement.text(column);
}

// The copy with `added` after column `insertAfter` (0: none); `values(row, out)`
// fills one value per added column. Tags go trimmed when the table has them.
template <typename Values>
std::shared_ptr<Dataset> copyWith(
    const Dataset& shown, std::int64_t insertAfter, std::span<const NewColumn> added, Values values)
{
    Dataset columns;
    // Outside this range `columns` stays without headings, and the copy then receives no new
    // columns.
    if (insertAfter >= 1 && insertAfter <= shown.colcount()) {
        for (const NewColumn& column : added)
            columns.AddHead(column.name, column.type);
        columns.reserve(static_cast<std::size_t>(shown.rowcount()) * added.size(), 0);
        // Room for two values, so `added` may hold at most two columns. The array is reused for
        // each row; a callback must clear it first or a row without a match would show its
        // predecessor's values.
        std::array<std::string_view, 2> cells;
        for (std::int64_t r = 1; r <= shown.rowcount(); ++r) {
            values(r, cells);
            // Cells are appended row by row in heading order, so exactly one per added column is
            // needed to keep later rows aligned.
            for (std::size_t k = 0; k < added.size(); ++k)
                columns.appendCell(cells[k]);
        }
    }
    auto copy = std::make_shared<Dataset>(shown.withColumnsOf(columns, insertAfter));
    if (shown.bRowtag)
        copy->copyTrimmedRowtags(shown);
    copy->bRowtag = shown.bRowtag;
    return copy;
}

Error openFailed(const Error& why)
{
    return Error::make(ErrorKind::Database, "De database kan niet worden geopend: " + why.message);
}

Error lookupFailed(std::string_view column, const Error& why)
{
    return Error::make(
        ErrorKind::Database, "Fout opgetreden bij het toevoegen van kolom " + std::string(column) + ": " + why.message);
}

// A slot per row id: a table over the range of the ids when they lie close
// together, else a hash map.
class RowidSlots {
public:
    // The two highest values are states and not row numbers: an id not entered yet, and an id
    // entered by a tag but without a found row. A slot below kNoValue is a real row number.
    static constexpr std::uint32_t kUnseen = UINT32_MAX;
    static constexpr std::uint32_t kNoValue = UINT32_MAX - 1;

    // For ids within [low, high], `count` of them (empty when low > high).
    RowidSlots(std::int64_t low, std::int64_t high, std::size_t count)
        : m_low(low)
    {
        // Without ids the range arrives reversed; the table and the map then stay empty and find
        // gives nullptr.
        if (low > high)
            return;
        // Subtracted as unsigned, because the distance between a very low and a very high id can
        // exceed the signed range.
        const std::uint64_t span = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
        // For 500 ids the limit is 3024: ids 1 to 3000 have a span of 2999 and get a table of 3000
        // slots, while ids spread wider go into the map. This bounds the memory used by a few
        // distant ids.
        if (span < 4 * static_cast<std::uint64_t>(count) + 1024)
            m_table.assign(static_cast<std::size_t>(span) + 1, kUnseen);
        else
            m_map.reserve(count);
    }

    // The slot of an id within the range; kUnseen when new.
    std::uint32_t& at(std::int64_t id)
    {
        // A filled table is also the sign of which storage is in use. There is no bounds check
        // here, so the id must lie within the range given to the constructor.
        if (!m_table.empty())
            return m_table[index(id)];
        return m_map.try_emplace(id, kUnseen).first->second;
    }

    // The slot of `id`, nullptr when there is none.
    std::uint32_t* find(std::int64_t id)
    {
        // The database may return ids outside the range. One below `low` wraps to a very large
        // unsigned index, so the single comparison with the size covers both ends.
        if (!m_table.empty()) {
            const std::uint64_t i = index(id);
            return i < m_table.size() ? &m_table[i] : nullptr;
        }
        const auto it = m_map.find(id);
        return it == m_map.end() ? nullptr : &it->second;
    }

private:
    std::uint64_t index(std::int64_t id) const
    {
        return static_cast<std::uint64_t>(id) - static_cast<std::uint64_t>(m_low);
    }

    // Subtracted from an id to get its table index; not used when the ids are in the map.
    std::int64_t m_low;
    std::vector<std::uint32_t> m_table;
    std::unordered_map<std::int64_t, std::uint32_t> m_map;
};

// The frame of the line enrichments: tags as keys, looked up in batches.
struct TagLookup {
    // Only a view, so the text it was made from must outlive the look-up. The first selected
    // column must be the row id, followed by one value for each entry in `columns`.
    std::string_view sqlPrefix; // ends in "IN ("
    std::vector<NewColumn> columns; // one or two
    bool riskMessage = false; // failures of the look-up carry kRiskErrorMessage
};

// Works in three passes: read the tags and find their range, collect the distinct keys while
// marking their slots, then query and copy. The database is opened only after the keys are known,
// so a table without usable tags does not touch it.
Enriched enrichByTags(
    const Dataset& shown, std::int64_t insertColumn, const TagLookup& lookup, const DatabaseOpener& openDatabase)
{
    if (shown.rowcount() == 0 || shown.colcount() == 0 || shown.rowtagCount() == 0)
        return std::shared_ptr<Dataset>();
    // A position outside the table means after the last column. 0 is left alone, and copyWith then
    // adds no column.
    if (insertColumn < 0 || insertColumn > shown.colcount())
        insertColumn = shown.colcount();

    // Each tag's row id; the tags that name one are compared as numbers.
    const auto tagCount = static_cast<std::size_t>(shown.rowtagCount());
    std::vector<std::optional<std::int64_t>> rowids(tagCount);
    // Starting values reversed on purpose: the first id sets both, and if no tag names a row id
    // they stay reversed, which RowidSlots takes as empty.
    std::int64_t low = INT64_MAX;
    std::int64_t high = INT64_MIN;
    std::size_t named = 0;
    for (std::size_t t = 0; t < tagCount; ++t) {
        rowids[t] = rowidOfText(trimmed(shown.sRowtag(static_cast<std::int64_t>(t) + 1)));
        if (rowids[t]) {
            low = std::min(low, *rowids[t]);
            high = std::max(high, *rowids[t]);
            ++named;
        }
    }
    RowidSlots slots(low, high, named);
    // The distinct tag texts in order of appearance. A row id has one
    // spelling, so equal numbers mean equal texts.
    std::unordered_set<std::string_view> seenOther;
    std::vector<std::string_view> keys;
    for (std::size_t t = 0; t < tagCount; ++t) {
        const std::string_view key = trimmed(shown.sRowtag(static_cast<std::int64_t>(t) + 1));
        if (rowids[t]) {
            std::uint32_t& slot = slots.at(*rowids[t]);
            if (slot == RowidSlots::kUnseen) {
                // Marks the id as requested, so a repeated tag is not queried twice and a returned
                // row can be recognised as wanted.
                slot = RowidSlots::kNoValue;
                keys.push_back(key);
            }
        } else if (!key.empty() && seenOther.insert(key).second) {
            keys.push_back(key);
        }
    }
    // Tags that are all blank leave nothing to look up.
    if (keys.empty())
        return std::shared_ptr<Dataset>();

    auto db = openDatabase();
    if (!db.ok())
        return openFailed(db.error());
    const std::size_t width = lookup.columns.size();
    // Values of the rows found, `width` a row; a tag's slot holds its row's
    // number, the last row of a row id winning.
    TextArena found;
    // Row ids are bound as integers and other tags that are no number as NULL, which matches
    // nothing in an IN list but keeps the parameter count equal to the batch size.
    const Status run = runBatches(
        *db, lookup.sqlPrefix, {}, keys.size(),
        [&keys](sqlite::Statement& statement, int parameter, std::size_t key) {
            if (const auto number = wholeNumber(keys[key]))
                statement.bind(parameter, *number);
            else
                statement.bind(parameter, nullptr);
        },
        [&found, &slots, width](sqlite::Statement& statement) {
            // The row number is taken before its values are appended. With two columns and four
            // values stored, the slot becomes 2 and the values land at positions 4 and 5. A second
            // row for the same id overwrites the slot, so the earlier values stay stored but are
            // no longer reached.
            std::uint32_t* slot = slots.find(statement.int64(0));
            if (!slot || *slot == RowidSlots::kUnseen)
                return; // no tag reads this row id
            *slot = static_cast<std::uint32_t>(found.size() / width);
            for (std::size_t k = 0; k < width; ++k)
                found.push_back(statement.textView(static_cast<int>(k) + 1));
        });
    if (!run.ok()) {
        if (lookup.riskMessage)
            return Error::make(ErrorKind::Database, std::string(kRiskErrorMessage));
        return lookupFailed(lookup.columns.front().name, run.error());
    }

    // Runs for each row of the copy; rows beyond the tags, tags that are no row id and ids without
    // a found row keep blank cells.
    return copyWith(shown, insertColumn, lookup.columns,
        [&rowids, &slots, &found, width](std::int64_t row, std::array<std::string_view, 2>& cells) {
            cells = {};
            const auto t = static_cast<std::size_t>(row - 1);
            if (t >= rowids.size() || !rowids[t])
                return;
            // The dereference relies on the second pass having entered every row id among the
            // tags, so find cannot return nullptr here.
            const std::uint32_t slot = *slots.find(*rowids[t]);
            if (slot >= RowidSlots::kNoValue)
                return;
            for (std::size_t k = 0; k < width; ++k)
                cells[k] = found.at(slot * width + k);
        });
}

// Raises only the letters a to z; other characters pass unchanged. Both sides of a country match
// go through this, so " nl" in a cell meets "NL" in the reference table.
std::string upperTrimmed(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return std::string(trimmed(upper));
}

// Position from 1 of the last column named `name`, case aside; 0 for none.
std::int64_t lastColumnNamed(const Dataset& table, std::string_view name)
{
    // The scan goes on after a match, so with duplicate headings the rightmost column is used.
    std::int64_t found = 0;
    for (std::int64_t c = 1; c <= table.colcount(); ++c)
        if (equalsNoCase(table.GetHead(c), name))
            found = c;
    return found;
}

// Identifies a relation. Entity and year stay empty when the shown table lacks one of those
// columns, and both the stored keys and the searched keys must then leave them empty.
struct RelationKey {
    std::string code;
    std::string entity;
    std::string year;
    bool operator==(const RelationKey&) const = default;
};

// Multiplying between the parts makes the hash depend on their order, so equal texts in swapped
// fields do not simply cancel out. Overflow wraps, as unsigned arithmetic does.
struct RelationKeyHash {
    std::size_t operator()(const RelationKey& key) const
    {
        const std::hash<std::string> hash;
        std::size_t h = hash(key.code);
        h = h * 1000003 ^ hash(key.entity);
        return h * 1000003 ^ hash(key.year);
    }
};

// An integer score as text; empty for a value that is no whole number.
std::string scoreText(const sqlite::Value& value)
{
    if (const auto* number = std::get_if<std::int64_t>(&value))
        return std::to_string(*number);
    if (const auto* real = std::get_if<double>(&value)) {
        // The limit lies just under the largest 64-bit integer, so the conversion cannot overflow.
        // 42.0 gives "42", while 42.5 and infinity give an empty text.
        if (std::isfinite(*real) && std::trunc(*real) == *real && std::fabs(*real) < 9.0e18)
            return std::to_string(static_cast<std::int64_t>(*real));
        return {};
    }
    if (const auto* text = std::get_if<std::string>(&value)) {
        if (const auto number = wholeNumber(trimmed(*text)))
            return std::to_string(*number);
    }
    return {};
}

// The country look-ups: the whole reference table into a map by code, then the copy.
Enriched enrichByCountry(const Dataset& shown, std::int64_t insertColumn, const NewColumn& column,
    const DatabaseOpener& openDatabase, std::string_view sql, std::optional<std::int64_t> year, bool score)
{
    // The database is opened before the column is sought, so if both fail the caller gets the
    // opening error.
    auto db = openDatabase();
    if (!db.ok())
        return openFailed(db.error());
    // findColumn counts from 0 and reports absence as negative, while cellView counts from 1;
    // hence the key + 1 in the copy below.
    const std::int64_t key = findColumn(shown, "Country");
    if (key < 0)
        return Error::make(ErrorKind::Invalid, "De tabel heeft geen kolom Country.");
    auto statement = db->prepare(sql);
    if (!statement.ok())
        return lookupFailed(column.name, statement.error());
    // Only a statement with a year condition has a parameter to bind.
    if (year)
        statement->bind(1, *year);
    std::unordered_map<std::string, std::string> values;
    while (statement->step()) {
        std::string code = upperTrimmed(textOf(*statement, 0));
        if (code.empty())
            continue;
        // Assignment lets a later row replace an earlier one with the same code, so the ORDER BY
        // rowid in the callers' statements makes the last row win consistently.
        values[std::move(code)] = score ? scoreText(statement->value(1)) : textOf(*statement, 1);
    }
    if (!statement->ok())
        return lookupFailed(column.name, statement->error());

    const NewColumn added[] = { column };
    return copyWith(
        shown, insertColumn, added, [&shown, &values, key](std::int64_t row, std::array<std::string_view, 2>& cells) {
            cells = {};
            const std::string code = upperTrimmed(shown.cellView(row, key + 1));
            if (code.empty())
                return;
            if (const auto it = values.find(code); it != values.end())
                cells[0] = it->second;
        });
}

} // namespace

// Nothing is opened here; each call of the returned function makes a new read-only connection, and
// a missing file shows up only then. The path is held by the function itself.
DatabaseOpener readOnlyOpener(std::filesystem::path file)
{
    return [file = std::move(file)]() -> Result<sqlite::Database> {
        return sqlite::Database::openReadOnly(file.string());
    };
}

std::span<const std::string_view> transactionLineFields()
{
    return kLineFields;
}

std::span<const std::string_view> riskFields()
{
    return kRiskFields;
}

Enriched ADDdagboeknaam(const Dataset& shown, std::int64_t insertColumn, const DatabaseOpener& workingDatabase)
{
    // The join is on entity and year as well as the journal, since one code can stand for
    // different journals elsewhere. LEFT JOIN keeps a line without a matching journal, with NULL
    // as its name.
    const TagLookup lookup { "SELECT t.rowid, d.desc AS DagboekNaam FROM Transactieregels t LEFT JOIN Dagboek d ON "
                             "t.jrnID = d.jrnID AND t.companyIdent = d.companyIdent AND t.fiscalYear = d.fiscalYear "
                             "WHERE t.rowid IN (",
        { { "JrnDesc", 1 } } };
    return enrichByTags(shown, insertColumn, lookup, workingDatabase);
}

Enriched ADDgrootboeknaam(const Dataset& shown, std::int64_t insertColumn, const DatabaseOpener& workingDatabase)
{
    const TagLookup lookup { "SELECT t.rowid, g.accDesc AS GrootboekNaam FROM Transactieregels t LEFT JOIN "
                             "Grootboek g ON t.accID = g.accID AND t.companyIdent = g.companyIdent AND t.fiscalYear = "
                             "g.fiscalYear WHERE t.rowid IN (",
        { { "AccDesc", 1 } } };
    return enrichByTags(shown, insertColumn, lookup, workingDatabase);
}

Enriched ADDcustomMapping(const Dataset& shown, std::int64_t insertColumn, const DatabaseOpener& workingDatabase)
{
    const TagLookup lookup { "SELECT t.rowid, kb.CUSTOMmap1 FROM Transactieregels t LEFT JOIN Kolommenbalans kb ON "
                             "t.accID = kb.accID AND t.companyIdent = kb.companyIdent AND t.fiscalYear = "
                             "kb.fiscalYear WHERE t.rowid IN (",
        { { "Mapping", 1 } } };
    return enrichByTags(shown, insertColumn, lookup, workingDatabase);
}

Enriched ADDtransactieregelsGEN(const Dataset& shown, std::int64_t insertColumn, std::string_view field,
    std::string_view heading, const DatabaseOpener& workingDatabase)
{
    // Repeats the test of enrichByTags so that an empty table is settled before the field is
    // looked at.
    if (shown.rowcount() == 0 || shown.colcount() == 0 || shown.rowtagCount() == 0)
        return std::shared_ptr<Dataset>();
    const std::string_view listed = listedField(kLineFields, trimmed(field));
    if (listed.empty())
        return std::shared_ptr<Dataset>();
    // Only a listed name reaches the statement.
    const std::string sql
        = "SELECT rowid, " + sqlite::quoteIdentifier(listed) + " AS F FROM Transactieregels WHERE rowid IN (";
    // `sql` is a local string that the look-up only views, so it must stay alive until
    // enrichByTags returns. A blank heading is replaced by the field's listed spelling; any other
    // is used untrimmed.
    const TagLookup lookup { sql, { { trimmed(heading).empty() ? std::string(listed) : std::string(heading), 1 } } };
    return enrichByTags(shown, insertColumn, lookup, workingDatabase);
}

Enriched ADDriskclassificatieGEN(const Dataset& shown, std::int64_t insertColumn, std::string_view field,
    std::string_view heading, const DatabaseOpener& workingDatabase)
{
    if (shown.rowcount() == 0 || shown.colcount() == 0 || shown.rowtagCount() == 0)
        return std::shared_ptr<Dataset>();
    const std::string_view listed = listedField(kRiskFields, trimmed(field));
    if (listed.empty())
        return std::shared_ptr<Dataset>();
    const std::string name = trimmed(heading).empty() ? std::string(listed) : std::string(heading);
    // The comparison may be exact because `listed` already has the list's spelling, however the
    // caller wrote it.
    const bool scoreMode = listed == "RiskScore";
    const std::string sql = scoreMode
        ? std::string(kScoreSql)
        : "SELECT trRowID, " + sqlite::quoteIdentifier(listed) + " AS F FROM RisicoclassificatieTR WHERE trRowID IN (";
    // The final true makes a failed look-up report the fixed risk message; a failure to open the
    // database keeps its own text.
    TagLookup lookup { sql, { { name, 1 } }, true };
    // The score statement returns two values per row, and the number of columns here must match,
    // because it sets the stride at which they are stored.
    if (scoreMode)
        lookup.columns.push_back({ "RiskExplanation", 1 });
    return enrichByTags(shown, insertColumn, lookup, workingDatabase);
}

Enriched DELkolom(const Dataset& shown, std::int64_t position, bool windowRowtag)
{
    if (shown.colcount() == 0 || position < 1 || position > shown.colcount())
        return std::shared_ptr<Dataset>();
    auto copy = std::make_shared<Dataset>();
    // Removing the only column leaves a table without cells, so its row count is set by hand. The
    // tags are taken over unchanged here, whatever windowRowtag says.
    if (shown.colcount() == 1) {
        for (std::int64_t t = 1; t <= shown.rowtagCount(); ++t)
            copy->appendRowTag(shown.sRowtag(t));
        copy->setRowcount(shown.rowcount());
        copy->bRowtag = shown.bRowtag;
        return copy;
    }
    for (std::int64_t c = 1; c <= shown.colcount(); ++c)
        if (c != position)
            copy->AddHead(shown.GetHead(c), shown.GetType(c));
    copy->reserve(static_cast<std::size_t>(shown.rowcount() * copy->colcount()), 0);
    for (std::int64_t r = 1; r <= shown.rowcount(); ++r) {
        // Cells are appended in the order of the headings made above, with the same column left
        // out, so both loops must use the same test.
        for (std::int64_t c = 1; c <= shown.colcount(); ++c)
            if (c != position)
                copy->appendCell(shown.cellView(r, c));
        if (windowRowtag)
            copy->appendRowTag(trimmed(shown.sRowtag(r)));
    }
    copy->setRowcount(shown.rowcount());
    copy->bRowtag = shown.bRowtag;
    return copy;
}

Enriched ADDcountry(const Dataset& shown, std::int64_t insertColumn, const DatabaseOpener& workingDatabase)
{
    const std::int64_t codeColumn = lastColumnNamed(shown, "custSupID");
    if (codeColumn == 0)
        return Error::make(ErrorKind::Invalid, "De tabel heeft geen kolom custSupID.");
    const std::int64_t entityColumn = lastColumnNamed(shown, "companyIdent");
    const std::int64_t yearColumn = lastColumnNamed(shown, "fiscalYear");
    // Entity and year narrow the match only when both columns exist; with just one of them the
    // relation code alone decides.
    const bool threeParts = entityColumn > 0 && yearColumn > 0;

    auto db = workingDatabase();
    if (!db.ok())
        return openFailed(db.error());
    // Texts of their own: a line's cell is read again once its page has gone.
    std::unordered_set<std::string> seen;
    std::vector<std::string> codes;
    for (std::int64_t r = 1; r <= shown.rowcount(); ++r) {
        const std::string_view code = trimmed(shown.cellView(r, codeColumn));
        if (!code.empty() && seen.emplace(code).second)
            codes.emplace_back(code);
    }
    std::unordered_map<RelationKey, std::string, RelationKeyHash> countries;
    // The first relation row of a key wins; rowid order makes "first" fixed.
    const Status run = runBatches(
        *db, "SELECT custSupID, companyIdent, fiscalYear, taxRegistrationCountry FROM Relaties WHERE custSupID IN (",
        " ORDER BY rowid", codes.size(),
        [&codes](
            sqlite::Statement& statement, int parameter, std::size_t key) { statement.bind(parameter, codes[key]); },
        [&countries, threeParts](sqlite::Statement& statement) {
            // The parts are trimmed here and again when the rows are read, so padding on either
            // side does not prevent a match.
            RelationKey key { std::string(trimmed(textOf(statement, 0))), {}, {} };
            if (threeParts) {
                key.entity = std::string(trimmed(textOf(statement, 1)));
                key.year = std::string(trimmed(textOf(statement, 2)));
            }
            // try_emplace leaves an existing entry alone. Without entity and year, relations from
            // several years share one key and the row with the lowest rowid supplies the country,
            // even if its country is blank.
            countries.try_emplace(std::move(key), std::string(trimmed(textOf(statement, 3))));
        });
    if (!run.ok())
        return lookupFailed("Country", run.error());

    // Unlike the line enrichments, a position outside the table becomes 0 here, and the copy then
    // gets no new column.
    if (insertColumn < 1 || insertColumn > shown.colcount())
        insertColumn = 0;
    const NewColumn added[] = { { "Country", 4 } };
    // Shared by all rows, so the callback must set the code each time; entity and year keep their
    // empty start when threeParts is false.
    RelationKey key;
    return copyWith(shown, insertColumn, added, [&](std::int64_t row, std::array<std::string_view, 2>& cells) {
        cells = {};
        key.code = trimmed(shown.cellView(row, codeColumn));
        if (key.code.empty())
            return;
        if (threeParts) {
            key.entity = trimmed(shown.cellView(row, entityColumn));
            key.year = trimmed(shown.cellView(row, yearColumn));
        }
        if (const auto it = countries.find(key); it != countries.end())
            cells[0] = it->second;
    });
}

Enriched ADDcpiindex(
    const Dataset& shown, std::string_view year, std::int64_t insertColumn, const DatabaseOpener& scores)
{
    // The year must be a whole number because it is bound as an integer; this is checked before
    // any database is opened.
    const auto number = wholeNumber(trimmed(year));
    if (!number)
        return Error::make(ErrorKind::Invalid, "Ongeldig jaar: " + std::string(year));
    if (insertColumn < 1 || insertColumn > shown.colcount())
        insertColumn = 0;
    return enrichByCountry(shown, insertColumn, { "CPIscore_" + std::string(year), 5 }, scores,
        "SELECT ISO2, CPIscore FROM CPIindex WHERE YEAR = ? ORDER BY rowid", number, true);
}

Enriched ADDcountryname(const Dataset& shown, std::int64_t insertColumn, const DatabaseOpener& countries)
{
    if (insertColumn < 1 || insertColumn > shown.colcount())
        insertColumn = 0;
    // The reference table has no year to select on, so nothing is bound, and the names are copied
    // as text instead of going through scoreText.
    return enrichByCountry(shown, insertColumn, { "countryname", 4 }, countries,
        "SELECT ISO, countryname FROM \"ISO landen\" ORDER BY rowid", std::nullopt, false);
}

} // namespace tallyrin::views
