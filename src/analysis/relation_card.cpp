/*
 * Builds a two-column card of one relation from three queries: master data, addresses and bank
 * accounts. currentRows writes each of them, limited to rows with status 'C' and bound to the
 * relation number. Empty values get no row, and a failing query returns its error instead of a
 * partial card.
 */
#include "analysis/analysis_engine.h"

#include <array>
#include <span>
#include <string>

namespace tallyrin {

namespace {

// These names are both the selected columns and the labels on the card, so their order is also the
// order of the rows.
constexpr std::array<std::string_view, 11> kRelationFields { "custSupName", "custSupTp", "contact", "telephone", "fax",
    "eMail", "website", "commerceNr", "taxRegistrationCountry", "taxRegIdent", "relationshipID" };
constexpr std::array<std::string_view, 8> kAddressFields { "streetname", "number", "numberExtension", "property",
    "city", "postalCode", "region", "country" };

std::string columnList(std::span<const std::string_view> fields)
{
    std::string s;
    for (std::string_view f : fields) {
        if (!s.empty())
            s += ", ";
        s += f;
    }
    return s;
}

// Columns, table and status column go into the text as they are and must come from constants; only
// the relation number is bound.
AnalysisQuery currentRows(
    std::string columns, std::string_view table, std::string_view status, const std::string& relation)
{
    AnalysisQuery q;
    q.sql = "SELECT " + columns + " FROM " + std::string(table) + " WHERE " + std::string(status)
        + " = 'C' AND custSupID = ?";
    q.params.emplace_back(relation);
    return q;
}

} // namespace

// The relation's current master data, addresses and bank accounts as
// "Element"/"Inhoud" rows, over every entity and year. A number without a
// current relation row shows its addresses and bank accounts only.
AnalysisResult ADFanalyse::DSrelationDetails(const std::string& relation)
{
    auto db = connect();
    if (!db)
        return db.error();
    AnalysisOutput out;
    Dataset& card = *out.table;
    card.AddHead("Element", Dataset::Text);
    card.AddHead("Inhoud", Dataset::Text);

    AnalysisQuery master = currentRows(columnList(kRelationFields), "Relaties", "CUSTstatus", relation);
    master.sql += " LIMIT 1";
    auto relationRow = execute(*db, master);
    if (!relationRow)
        return relationRow.error();
    if ((*relationRow)->rowcount() > 0) {
        for (std::size_t c = 0; c < kRelationFields.size(); ++c) {
            // Rows and columns count from 1, the field array from 0.
            const std::string_view value = (*relationRow)->cellView(1, static_cast<std::int64_t>(c + 1));
            if (!value.empty())
                card.appendRow({ kRelationFields[c], value });
        }
    }

    auto addresses
        = execute(*db, currentRows("ADRESsoort, " + columnList(kAddressFields), "Adressen", "ADRESstatus", relation));
    if (!addresses)
        return addresses.error();
    const Dataset& a = **addresses;
    for (std::int64_t r = 1; r <= a.rowcount(); ++r) {
        const std::string_view kind = a.cellView(r, 1);
        // Any kind other than S or s, an empty one included, is labelled as postal: city becomes
        // "STREETcity" or "POSTALcity".
        const std::string prefix = (kind == "S" || kind == "s") ? "STREET" : "POSTAL";
        for (std::size_t c = 0; c < kAddressFields.size(); ++c) {
            // ADRESsoort takes column 1, so field 0 is in column 2.
            const std::string_view value = a.cellView(r, static_cast<std::int64_t>(c + 2));
            if (!value.empty())
                card.appendRow({ prefix + std::string(kAddressFields[c]), value });
        }
    }

    auto banks = execute(*db, currentRows("bankAccNr", "Bankrekeningen", "BANKstatus", relation));
    if (!banks)
        return banks.error();
    for (std::int64_t k = 1; k <= (*banks)->rowcount(); ++k) {
        const std::string_view number = (*banks)->cellView(k, 1);
        // A skipped row still uses up its number, so the labels can have gaps.
        if (number.empty())
            continue;
        std::string label = "bankAccNr";
        // Pads to two digits: row 3 gives "bankAccNr03", row 12 "bankAccNr12".
        if (k < 10)
            label += '0';
        label += std::to_string(k);
        card.appendRow({ label, number });
    }
    return out;
}

} // namespace tallyrin
