#include "import/reference_tally.h"

namespace tallyrin::import {

namespace {

// The value of a column of the row, or nothing when it is NULL.
const std::string_view* value(Table table, std::uint64_t mask, const std::string_view* values, Col column)
{
    const int slot = columnSlot(table, column);
    if (slot < 0 || !(mask & (std::uint64_t { 1 } << slot)))
        return nullptr;
    return &values[slot];
}

} // namespace

ReferenceTally::Administration* ReferenceTally::administration(std::string_view company, std::string_view year)
{
    if (m_last < m_administrations.size() && m_administrations[m_last].company == company
        && m_administrations[m_last].year == year)
        return &m_administrations[m_last];
    for (std::size_t i = 0; i < m_administrations.size(); ++i) {
        if (m_administrations[i].company == company && m_administrations[i].year == year) {
            m_last = i;
            return &m_administrations[i];
        }
    }
    m_administrations.push_back({ std::string(company), std::string(year), {}, {} });
    m_last = m_administrations.size() - 1;
    return &m_administrations.back();
}

void ReferenceTally::row(Table table, std::uint64_t mask, const std::string_view* values)
{
    const bool line = table == Table::Transactieregels || table == Table::Subadmregel;
    const bool master = table == Table::Grootboek || table == Table::Relaties || table == Table::Dagboek;
    if (!line && !master)
        return;
    const std::string_view* company = value(table, mask, values, Col::companyIdent);
    const std::string_view* year = value(table, mask, values, Col::fiscalYear);
    if (!company || !year) {
        // A line without company or year matches by NULL in the checks; leave it to them.
        m_uncertain = m_uncertain || line;
        return;
    }
    Administration* a = administration(*company, *year);
    if (master) {
        const Col column = table == Table::Grootboek ? Col::accID
            : table == Table::Relaties               ? Col::custSupID
                                                     : Col::jrnID;
        const Kind kind = table == Table::Grootboek ? Account : table == Table::Relaties ? Relation : Journal;
        if (const std::string_view* id = value(table, mask, values, column))
            a->masters[kind].add(*id);
        return;
    }
    // The checks leave empty account and relation ids alone, but not empty journal ids.
    if (table == Table::Transactieregels) {
        if (const std::string_view* id = value(table, mask, values, Col::accID); id && !id->empty())
            a->used[Account].add(*id);
    }
    if (const std::string_view* id = value(table, mask, values, Col::custSupID); id && !id->empty())
        a->used[Relation].add(*id);
    if (const std::string_view* id = value(table, mask, values, Col::jrnID))
        a->used[Journal].add(*id);
}

bool ReferenceTally::mayHaveDanglingReferences() const
{
    if (m_uncertain)
        return true;
    for (const Administration& a : m_administrations) {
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
