/*
 * Loads the current relations with their two addresses into a table that is searched by a folded
 * key. loadRelationTable reads each relation, finds its street and postal address with a second
 * statement and hands the 19 fields to add(). The fields of all entries stand one after another in
 * a single vector, and the index maps a key to the place of its first field. Fill the table before
 * using find(): its pointer leads into that vector, which a later add() may move.
 */
#include "export/relation_table.h"

#include "export/export_run.h"

#include <cctype>

namespace tallyrin::exports {

namespace {

// std::tolower is undefined for negative values, so each byte goes through unsigned char first.
void foldInto(std::string& out, std::string_view text)
{
    for (char c : text)
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

} // namespace

void RelationTable::key(std::string& out, std::string_view id, std::string_view company, std::string_view year)
{
    out.clear();
    foldInto(out, id);
    // The zero byte keeps the parts apart: without it, id "1" with company "23" and id "12" with
    // company "3" would share a key.
    out += '\0';
    foldInto(out, company);
    out += '\0';
    foldInto(out, year);
}

void RelationTable::add(const std::string& key, const std::array<std::string, kRelationFields>& fields)
{
    if (m_index.contains(key))
        return;
    // The size is taken before the fields are appended, so it is where this entry starts: the
    // third relation begins at 38.
    m_index.emplace(key, m_fields.size());
    m_fields.insert(m_fields.end(), fields.begin(), fields.end());
}

// "Kade", "12" and "a" give "Kade 12a". Three empty parts leave only the joining blank, which the
// trimming turns into an empty text.
std::string addressLine(std::string_view street, std::string_view number, std::string_view extension)
{
    std::string line;
    line.reserve(street.size() + number.size() + extension.size() + 1);
    line += street;
    line += ' ';
    line += number;
    line += extension;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t begin = 0;
    while (begin < line.size() && blank(line[begin]))
        ++begin;
    std::size_t end = line.size();
    while (end > begin && blank(line[end - 1]))
        --end;
    return line.substr(begin, end - begin);
}

Result<RelationTable> loadRelationTable(ExportRun& run)
{
    static constexpr std::string_view kRelationsSql = "SELECT * FROM Relaties WHERE CUSTstatus='C'";
    static constexpr std::string_view kColumns[]
        = { "custSupTp", "custSupName", "telephone", "fax", "eMail", "website", "contact", "taxRegIdent", "commerceNr",
              "custCreditLimit", "supplierLimit", "custSupID", "companyIdent", "fiscalYear" };
    static constexpr const char* kAddressSql
        = "SELECT streetname, number, numberExtension, postalCode, city, country FROM Adressen WHERE "
          "ADRESstatus='C' AND ADRESsoort=?1 AND custSupID=?2 AND companyIdent=?3 AND fiscalYear=?4";
    static constexpr std::string_view kCountSql = "SELECT count(*) FROM Relaties WHERE CUSTstatus='C'";
    run.traceQuery(std::string(kCountSql));
    auto count = run.count(kCountSql);
    if (!count)
        return count.error();
    run.traceQuery(std::string(kRelationsSql));
    auto relations = run.prepare(kRelationsSql);
    if (!relations)
        return relations.error();
    // Finds the columns of the SELECT * by name; c[i] below follows the order of kColumns, so a
    // change there must be matched here.
    auto columns = ColumnIndex::of(*relations, "Relaties", kColumns);
    if (!columns)
        return columns.error();
    run.traceQuery(kAddressSql);
    auto addresses = run.prepare(kAddressSql);
    if (!addresses)
        return addresses.error();
    run.phase("RELA", *count);
    const ColumnIndex& c = *columns;
    RelationTable table;
    std::array<std::string, kRelationFields> fields;
    std::string key;
    while (relations->step()) {
        const sqlite::Statement& row = *relations;
        fields[0] = row.textView(c[0]);
        fields[1] = row.textView(c[1]);
        // Columns 2 to 10 land in fields 10 to 18, which leaves fields 2 to 9 for the two
        // addresses.
        for (int i = 2; i <= 10; ++i)
            fields[static_cast<std::size_t>(i + 8)] = row.textView(c[i]);
        const std::string_view id = row.textView(c[11]);
        const std::string_view company = row.textView(c[12]);
        const std::string_view year = row.textView(c[13]);
        for (int kind = 0; kind < 2; ++kind) {
            const char* soort = kind == 0 ? "S" : "P";
            run.traceQuery(std::string(kAddressSql) + " -- " + soort + ", '" + std::string(id) + "', '"
                + std::string(company) + "', '" + std::string(year) + "'");
            // The statement is prepared once and reused; SQLite refuses to bind to a stepped
            // statement that has not been reset.
            addresses->reset();
            addresses->bind(1, std::string_view(soort));
            addresses->bind(2, id);
            addresses->bind(3, company);
            addresses->bind(4, year);
            const std::size_t first = kind == 0 ? 2 : 6;
            // Only the first matching address is used. No row can also mean a failed step, which
            // ok() tells apart below.
            if (addresses->step()) {
                fields[first] = addressLine(addresses->textView(0), addresses->textView(1), addresses->textView(2));
                fields[first + 1] = addresses->textView(3);
                fields[first + 2] = addresses->textView(4);
                fields[first + 3] = addresses->textView(5);
            } else {
                if (!addresses->ok())
                    return addresses->error();
                // The array is reused for every relation, so an address left uncleared would pass
                // to the next one.
                for (std::size_t i = first; i < first + 4; ++i)
                    fields[i].clear();
            }
        }
        RelationTable::key(key, id, company, year);
        table.add(key, fields);
        run.advance();
        if (Status s = run.stopped(); !s)
            return s.error();
    }
    if (!relations->ok()) {
        run.traceQuery(std::string(kRelationsSql));
        return relations->error();
    }
    return table;
}

} // namespace tallyrin::exports
