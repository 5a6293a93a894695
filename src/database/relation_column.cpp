/*
 * Builds a copy of a table with one extra text column that holds, per row, an attribute of the
 * relation its transaction line belongs to. ADDrelatiesGEN collects the distinct row ids from the
 * row tags, lookUp fetches a value for them in batches through a temporary id table, and a second
 * pass over the rows writes the old cells and the new value together. The lookup closes its
 * connection before the new table is built. The input table is not changed, so after a failure or
 * cancel the caller still has it as it was.
 */
#include "database/relation_column.h"

#include "core/job_context.h"
#include "core/string_helpers.h"
#include "database/maintenance_connection.h"
#include "platform/sqlite.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tallyrin::database {

namespace {

// An identifier cannot be bound as a parameter, so the field goes into the SQL text; relationField
// lets only these names through, in this spelling.
constexpr std::array<std::string_view, 22> kRelationFields { "custSupID", "CUSTstatus", "custSupName", "contact",
    "telephone", "fax", "eMail", "website", "commerceNr", "taxRegistrationCountry", "taxRegIdent", "relationshipID",
    "custSupTp", "opBalDesc", "opBalTp", "clBalDesc", "clBalTp", "custSupGrpID", "custCreditLimit", "supplierLimit",
    "companyIdent", "fiscalYear" };

std::optional<std::int64_t> wholeNumber(std::string_view text)
{
    // The whole text must be a number: "12a", "+5" and an empty text give nothing, while "007"
    // gives 7.
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// A line's own custSupID decides the relation. A line without one borrows it from its transaction,
// but only when the lines of that transaction name exactly one: with "", "D100" and "D100" the
// empty line gets D100, while "", "D100" and "D200" leave it the fallback ''. A transaction is the
// set of lines with the same jrnID, Trnr, companyIdent and fiscalYear, taken from the whole table
// and not just from the batch.
std::string lookupSql(std::string_view field)
{
    const std::string nonEmpty = "t.custSupID IS NOT NULL AND t.custSupID <> ''";
    // CROSS JOIN keeps the batch's ids outside: the lines are found by row id,
    // never by a scan of the whole table.
    return "WITH base AS (SELECT t.rowid AS rid, t.custSupID, t.jrnID, t.Trnr, t.companyIdent, t.fiscalYear "
           "FROM temp.temp_ids i CROSS JOIN Transactieregels t ON t.rowid = i.rowid), "
           "tx_keys AS (SELECT DISTINCT jrnID, Trnr, companyIdent, fiscalYear FROM base), "
           "tx_unique AS (SELECT k.jrnID, k.Trnr, k.companyIdent, k.fiscalYear, "
           "CASE WHEN count(DISTINCT CASE WHEN "
        + nonEmpty + " THEN t.custSupID END) = 1 THEN min(CASE WHEN " + nonEmpty
        + " THEN t.custSupID END) ELSE '' END AS fallbackCustSupID "
          "FROM tx_keys k JOIN Transactieregels t ON t.jrnID = k.jrnID AND t.Trnr = k.Trnr "
          "AND t.companyIdent = k.companyIdent AND t.fiscalYear = k.fiscalYear "
          "GROUP BY k.jrnID, k.Trnr, k.companyIdent, k.fiscalYear) "
          "SELECT b.rid, r."
        + sqlite::quoteIdentifier(field)
        + " AS outValue FROM base b LEFT JOIN tx_unique x ON x.jrnID = b.jrnID AND x.Trnr = b.Trnr "
          "AND x.companyIdent = b.companyIdent AND x.fiscalYear = b.fiscalYear "
          "LEFT JOIN Relaties r ON r.companyIdent = b.companyIdent AND r.fiscalYear = b.fiscalYear "
          "AND r.custSupID = CASE WHEN b.custSupID IS NOT NULL AND b.custSupID <> '' THEN b.custSupID "
          "ELSE x.fallbackCustSupID END";
}

Result<std::unordered_map<std::int64_t, std::string>> lookUp(
    const RelationColumnRequest& request, std::string_view field, const std::vector<std::int64_t>& ids, JobContext& job)
{
    // The CREATE INDEX statements below write to the database, so a read-only connection would not
    // do.
    auto opened = openWorking(request.database, Access::Maintenance);
    if (!opened)
        return opened.error();
    sqlite::Database& db = *opened;
    // Declared after the connection and so destroyed before it: the cancel is unregistered while
    // the connection still exists.
    CancelThroughInterrupt cancel(job, db);
    // A cancel interrupts the running statement, which then reports an ordinary failure; this
    // turns it back into a cancel for the caller.
    auto fail = [&](Status s) -> Error { return cancelledOr(job, std::move(s)).error(); };

    // Speed settings of this read; they end with the connection.
    for (const char* pragma : { "PRAGMA temp_store = MEMORY", "PRAGMA cache_size = -200000" })
        if (Status s = db.exec(pragma); !s)
            return fail(s);
    if (auto mapped = db.scalar("PRAGMA mmap_size = 268435456"); !mapped)
        return fail(mapped.error());
    // The temporary table has to exist before the two statements below are prepared, since
    // preparing resolves its name. The first index includes custSupID, so the fallback can be
    // worked out from the index without reading the lines themselves.
    for (const char* sql :
        { "DROP TABLE IF EXISTS temp.temp_ids", "CREATE TEMP TABLE temp_ids (rowid INTEGER PRIMARY KEY)",
            "CREATE INDEX IF NOT EXISTS idx_tr_txkey_cust ON Transactieregels(jrnID, Trnr, companyIdent, fiscalYear, "
            "custSupID)",
            "CREATE INDEX IF NOT EXISTS idx_rel_key ON Relaties(custSupID, companyIdent, fiscalYear)" })
        if (Status s = db.exec(sql); !s)
            return fail(s);
    auto insert = db.prepare("INSERT OR IGNORE INTO temp.temp_ids(rowid) VALUES (?)");
    if (!insert)
        return fail(insert.error());
    auto query = db.prepare(lookupSql(field));
    if (!query)
        return fail(query.error());

    std::unordered_map<std::int64_t, std::string> values;
    values.reserve(ids.size());
    // With 12,000 ids the batches run from 0 to 5,000, from 5,000 to 10,000 and from 10,000 to
    // 12,000, the upper bound excluded.
    for (std::size_t from = 0; from < ids.size(); from += kRelationBatchSize) {
        if (Status s = checkCancel(job); !s)
            return s.error();
        const std::size_t to = std::min(ids.size(), from + static_cast<std::size_t>(kRelationBatchSize));
        // The batch's ids go in and out in one transaction of the temporary table.
        sqlite::Transaction batch(db);
        if (!batch.beginStatus())
            return fail(batch.beginStatus());
        // Ids left from the previous batch would be looked up again with this one.
        if (Status s = db.exec("DELETE FROM temp.temp_ids"); !s)
            return fail(s);
        for (std::size_t i = from; i < to; ++i) {
            insert->reset();
            insert->bind(1, ids[i]);
            if (Status s = insert->run(); !s)
                return fail(s);
        }
        query->reset();
        // A line without a matching relation reads NULL here and gets the empty text. When several
        // relations match one line, the value read last stays.
        while (query->step())
            values[query->int64(0)] = query->isNull(1) ? std::string() : query->text(1);
        if (!query->ok())
            return fail(query->error());
        // Ends the read of temp_ids before the commit and before the next batch empties the table.
        query->reset();
        if (Status s = batch.commit(); !s)
            return fail(s);
        job.current = static_cast<std::int64_t>(to) - 1;
    }
    if (Status s = db.exec("DROP TABLE IF EXISTS temp.temp_ids"); !s)
        return fail(s);
    if (auto unmapped = db.scalar("PRAGMA mmap_size = 0"); !unmapped)
        return fail(unmapped.error());
    return values;
}

} // namespace

std::optional<std::string_view> relationField(std::string_view field)
{
    const std::string_view name = trimmed(field);
    for (std::string_view known : kRelationFields)
        if (equalsNoCase(known, name))
            return known;
    return std::nullopt;
}

RelationColumnRequest relationColumnRequest(std::string_view parameter)
{
    RelationColumnRequest request;
    const auto bar = parameter.find('|');
    const std::string_view column = trimmed(parameter.substr(0, bar));
    request.field = bar == std::string_view::npos ? std::string() : std::string(parameter.substr(bar + 1));
    std::int64_t clicked = 0;
    // "3|website" means the fourth column was clicked and gives position 4, since positions count
    // from 1. Text that is not a number leaves clicked at 0 and so gives position 1. Without a bar
    // the field is empty, and the job then returns its input.
    std::from_chars(column.data(), column.data() + column.size(), clicked);
    request.position = clicked + 1;
    return request;
}

Result<std::shared_ptr<const Dataset>> ADDrelatiesGEN(const RelationColumnRequest& request, JobContext& job)
{
    const std::shared_ptr<const Dataset>& input = request.table;
    if (!input)
        return Error::make(ErrorKind::Invalid, "Geen tabel om aan te vullen");
    const std::int64_t rows = input->rowcount();
    const std::int64_t columns = input->colcount();
    if (rows == 0 || columns == 0 || input->rowtagCount() == 0)
        return input;
    const auto field = relationField(request.field);
    if (!field)
        return input;
    std::int64_t position = request.position;
    if (position < 0 || position > columns)
        position = columns;
    const std::string fieldAsPassed(trimmed(request.field));
    const std::string heading = trimmed(request.heading).empty() ? fieldAsPassed : request.heading;

    // The distinct tags, in the order first met.
    std::vector<std::int64_t> ids;
    {
        std::unordered_set<std::int64_t> seen;
        for (std::int64_t r = 1; r <= input->rowtagCount(); ++r) {
            const std::string_view tag = trimmed(input->sRowtag(r));
            if (tag.empty())
                continue;
            // Rows may share a tag, and its id is then looked up once. A tag that is not a whole
            // number is passed over.
            if (auto id = wholeNumber(tag); id && seen.insert(*id).second)
                ids.push_back(*id);
        }
    }
    if (ids.empty())
        return input;

    // One total serves both phases: the lookup counts ids against it, then the build starts over
    // and counts rows.
    job.total = rows;
    job.current = 0;
    auto phase = [&](std::string_view text) {
        if (request.onPhase)
            request.onPhase(text);
        else
            job.status.set(std::string(text) + fieldAsPassed);
    };
    phase(kRelationLookupPhase);
    auto values = lookUp(request, *field, ids, job);
    if (!values)
        return values.error();

    phase(kRelationBuildPhase);
    auto output = std::make_shared<Dataset>();
    // Here k = 0 stands for the place before the first column, so the loop covers position 0 too.
    // Position 2 with columns A, B and C gives A, B, new, C; the cells below must be appended in
    // the same order.
    for (std::int64_t k = 0; k <= columns; ++k) {
        if (k >= 1)
            output->AddHead(input->GetHead(k), input->GetType(k));
        if (k == position)
            output->AddHead(heading, Dataset::Text);
    }
    output->reserve(static_cast<std::size_t>(rows * (columns + 1)), 0);
    static const std::string empty;
    for (std::int64_t r = 1; r <= rows; ++r) {
        // True at every 4096th row, so a cancel is noticed without the cost of a check per row.
        if ((r & 0xFFF) == 0)
            if (Status s = checkCancel(job); !s)
                return s.error();
        const std::string_view tag = trimmed(input->sRowtag(r));
        if (input->bRowtag)
            output->appendRowTag(tag);
        const std::string* value = &empty;
        // A tag without a number or a value leaves the pointer at the empty text. Each row still
        // gets exactly one new cell, which keeps the later cells in their columns.
        if (auto id = wholeNumber(tag)) {
            auto found = values->find(*id);
            if (found != values->end())
                value = &found->second;
        }
        if (position == 0)
            output->appendCell(*value);
        for (std::int64_t k = 1; k <= columns; ++k) {
            output->appendCell(input->cellView(r, k));
            if (k == position)
                output->appendCell(*value);
        }
        job.current = r - 1;
    }
    output->setRowcount(rows);
    output->bRowtag = input->bRowtag;
    return std::shared_ptr<const Dataset>(std::move(output));
}

} // namespace tallyrin::database
