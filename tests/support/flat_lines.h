#pragma once

// Lines of flat CLAIR 1.00 auditfiles for tests, built field by field at their
// character positions.

#include <cstddef>
#include <string>
#include <vector>

namespace tallyrin::testing {

struct FlatField {
    std::size_t position; // 1-based character position
    std::string text; // UTF-8
};

// Blanks with each text put at its position; at least `length` characters long.
std::string flatLine(const std::vector<FlatField>& fields, std::size_t length = 0);

struct FlatHeader {
    std::string identification = "CLAIR1.00.00";
    std::string software;
    std::string company;
    std::string year;
    std::string taxId;
    std::string name;
    std::string street;
    std::string city;
    std::string count;
    std::string created;
};
// A header line of 242 characters.
std::string flatHeader(const FlatHeader& header);

struct FlatTransaction {
    std::string jrnID, jrnDesc, period, trnr, nr, trDt, accID, accKind, leadCode, accDesc, effDate, docRef;
    std::string costID, projID, prodID, desc, debit, credit, vatID, curCode, rate;
    std::string custSupID, relKind, taxId, relName, street, postalCode, city, country;
};
// A transaction line of 496 characters.
std::string flatTransaction(const FlatTransaction& line);

} // namespace tallyrin::testing
