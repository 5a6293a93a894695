#include "import/reference_tally.h"

#include <optional>

namespace tallyrin::import {

namespace {

// The value of a column of the row, or nothing when it is NULL.
std::optional<std::string_view> value(const Record& record, Col column)
{
    if (!record.isSet(column))
        return std::nullopt;
    return record.get(column);
}

} // namespace

void ReferenceTally::row(const Record& record)
{
    const Table table = record.table();
    const bool line = table == Table::Transactieregels || table == Table::Subadmregel;
    const bool master = table == Table::Grootboek || table == Table::Relaties || table == Table::Dagboek;
    if (!line && !master)
        return;
    const std::optional<std::string_view> company = value(record, Col::companyIdent);
    const std::optional<std::string_view> year = value(record, Col::fiscalYear);
    if (!company || !year) {
        // A line without company or year matches by NULL in the checks; leave it to them.
        m_uncertain = m_uncertain || line;
        return;
    }
    Administration* a = &m_administrations.of(*company, *year);
    if (master) {
        const Col column = table == Table::Grootboek ? Col::accID
            : table == Table::Relaties               ? Col::custSupID
                                                     : Col::jrnID;
        const Kind kind = table == Table::Grootboek ? Account : table == Table::Relaties ? Relation : Journal;
        if (const std::optional<std::string_view> id = value(record, column))
            a->masters[kind].add(*id);
        return;
    }
    // The checks leave empty account and relation ids alone, but not empty journal ids.
    if (table == Table::Transactieregels) {
        if (const std::optional<std::string_view> id = value(record, Col::accID); id && !id->empty())
            a->used[Account].add(*id);
    }
    if (const std::optional<std::string_view> id = value(record, Col::custSupID); id && !id->empty())
        a->used[Relation].add(*id);
    if (const std::optional<std::string_view> id = value(record, Col::jrnID))
        a->used[Journal].add(*id);
}

bool ReferenceTally::mayHaveDanglingReferences() const
{
    if (m_uncertain)
        return true;
    for (const auto& entry : m_administrations) {
        const Administration& a = entry.value;
        for (std::size_t kind = 0; kind < KindCount; ++kind) {
            bool missing = false;
            a.used[kind].forEach([&](std::string_view id) { missing = missing || !a.masters[kind].contains(id); });
            if (missing)
                return true;
        }
    }
    return false;
}

} // namespace tallyrin::import
