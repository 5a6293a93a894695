#pragma once

// The relation table of the joined-line exports (CSV, ODS): every current
// relation of the working database with its street and postal address, looked
// up by (custSupID, companyIdent, fiscalYear) with letter case ignored; of
// equal keys the first loaded is kept.

#include "platform/result.h"

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tallyrin::exports {

class ExportRun;

// Fields per relation, in the order of the exports' columns: type, name, street
// address line, postal code, city, country, the same four of the postal
// address, telephone, fax, e-mail, website, contact, tax number, chamber of
// commerce number, credit limit and supplier limit.
constexpr int kRelationFields = 19;

class RelationTable {
public:
    // The lookup key of the three parts, case folded.
    static void key(std::string& out, std::string_view id, std::string_view company, std::string_view year);

    // Adds the entry under `key` unless one is there.
    void add(const std::string& key, const std::array<std::string, kRelationFields>& fields);
    // The 19 fields of the entry, or nullptr.
    const std::string* find(const std::string& key) const
    {
        const auto it = m_index.find(key);
        return it == m_index.end() ? nullptr : &m_fields[it->second];
    }
    std::size_t size() const { return m_index.size(); }

private:
    std::unordered_map<std::string, std::size_t> m_index;
    std::vector<std::string> m_fields;
};

// Street name, " ", number and extension, trimmed at both ends.
std::string addressLine(std::string_view street, std::string_view number, std::string_view extension);

// Loads the relations with CUSTstatus "C" and their addresses on the run's
// database, under the status word "RELA" with the count as total.
Result<RelationTable> loadRelationTable(ExportRun& run);

} // namespace tallyrin::exports
