#pragma once

// Small .xlsx packages written part by part, for reader tests that need what
// a writer library does not make (inline strings, booleans, errors, a missing
// or wrong dimension, the 1904 date system, prefixed element names).

#include <filesystem>
#include <string>

namespace tallyrin::testing {

struct XlsxParts {
    std::string sheetData; // the inside of <sheetData>
    std::string dimension; // the ref of <dimension>; none when empty
    std::string sharedStrings; // the <si> elements; no part when empty
    std::string numberFormats; // <numFmt> elements
    std::string cellFormats = "<xf numFmtId=\"0\"/>"; // the <xf> elements of cellXfs
    bool date1904 = false;
};

// Writes the package; false when it could not be written.
bool writeXlsxPackage(const std::filesystem::path& file, const XlsxParts& parts);

} // namespace tallyrin::testing
