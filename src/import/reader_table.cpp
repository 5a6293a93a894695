/*
 * Keeps one fixed table that ties each audit file type to its family, the function that makes its
 * parser, its status phases and its file extensions. Callers walk the whole table, look up one row
 * by type code, or ask for the distinct extensions. The rows refer to constant arrays that several
 * types share, so a change to one of those arrays reaches every type that uses it.
 */
#include "import/reader_table.h"

#include "database/type_detection.h"
#include "import/fec_xml_parser.h"
#include "import/saft_parser.h"
#include "import/status_display.h"
#include "import/xaa_parser.h"
#include "import/xaf2_parser.h"
#include "import/xaf3_parser.h"
#include "import/xaf4_parser.h"
#include "import/xar_parser.h"
#include "import/xas_parser.h"

#include <algorithm>
#include <array>

namespace tallyrin::import {

namespace {

// Gives every parser class a maker with the same signature, so that its address can stand in the
// table and the caller needs no parser type.
template <typename Parser> std::unique_ptr<XmlParserFrame> parserOf(ImportRun& run, RowSink& rows)
{
    return std::make_unique<Parser>(run, rows);
}

using Kind = PhaseCounter;

constexpr std::string_view kStartReading = "Start inlezen auditfile";
constexpr std::string_view kReadingLines = "Lezen van transactieregels";

// Accounts and relations come after the lines here, with a full counter; in kXmlRows they come
// before the lines and are only counted.
constexpr std::array<StatusPhase, 4> kFlatRows { { { "START", kStartReading, Kind::Start },
    { "TRAN", kReadingLines, Kind::Counting }, { "GRB", "Grootboek details toevoegen database", Kind::Full },
    { "REL", "Relaties toevoegen aan database", Kind::Full } } };
constexpr std::array<StatusPhase, 4> kXmlRows { { { "START", kStartReading, Kind::Start },
    { "GRB", "Grootboek details inlezen", Kind::CountOnly }, { "REL", "Relatie details inlezen", Kind::CountOnly },
    { "TRAN", kReadingLines, Kind::Counting } } };
constexpr std::array<StatusPhase, 2> kFecRows { { { "START", kStartReading, Kind::Start },
    { "TRAN", kReadingLines, Kind::Counting } } };
constexpr std::array<StatusPhase, 1> kPayrollRows {
    { { "TRAN", "Lezen van looncomponenten (bedrag)", Kind::Counting } }
};

constexpr std::array<ReaderExtension, 1> kAdf { { { "adf", "text/x-adf" } } };
constexpr std::array<ReaderExtension, 1> kXaf { { { "xaf", "application/x-xaf+xml" } } };
// An empty MIME type keeps an extension out of the list that readerExtensions gives for documents
// only.
constexpr std::array<ReaderExtension, 1> kXml { { { "xml", "" } } };
constexpr std::array<ReaderExtension, 1> kXas { { { "xas", "" } } };
constexpr std::array<ReaderExtension, 1> kXaa { { { "xaa", "application/x-xaa+xml" } } };
constexpr std::array<ReaderExtension, 1> kXar { { { "xar", "" } } };

// The flat type has no parser maker, so test that pointer before calling it. The order of the rows
// is also the order in which extensions are listed.
const std::array<ReaderRow, 9> kReaders { {
    { database::kTypeFlat, database::kFamilyFinancial, nullptr, kFlatRows, kAdf },
    { database::kTypeXaf2, database::kFamilyFinancial, &parserOf<XMLxaf2>, kXmlRows, kXaf },
    { database::kTypeXaf3, database::kFamilyFinancial, &parserOf<XMLxaf3>, kXmlRows, kXaf },
    { database::kTypeXaf4, database::kFamilyFinancial, &parserOf<XMLxaf4>, kXmlRows, kXaf },
    { database::kTypeSaft, database::kFamilyFinancial, &parserOf<XMLsaft>, kXmlRows, kXml },
    { database::kTypeFecXml, database::kFamilyFinancial, &parserOf<XMLfecXML>, kFecRows, kXml },
    { database::kTypePayroll, database::kFamilyPayroll, &parserOf<XMLxas>, kPayrollRows, kXas },
    { database::kTypeCashRegister, database::kFamilyCashRegister, &parserOf<XMLxaa>, kXmlRows, kXaa },
    { database::kTypeTrip, database::kFamilyTrip, &parserOf<XMLxar>, kXmlRows, kXar },
} };

} // namespace

std::span<const ReaderRow> readerTable()
{
    return kReaders;
}

// The pointer refers to the static table, so it stays valid and must not be freed; an unknown code
// gives null.
const ReaderRow* findReader(std::string_view code)
{
    for (const ReaderRow& row : kReaders) {
        if (sameCode(row.code, code))
            return &row;
    }
    return nullptr;
}

std::vector<ReaderExtension> readerExtensions(bool documentsOnly)
{
    std::vector<ReaderExtension> found;
    for (const ReaderRow& row : kReaders) {
        for (const ReaderExtension& e : row.extensions) {
            // The three XAF types share "xaf", which must be listed once. The full list is adf,
            // xaf, xml, xas, xaa, xar; with documentsOnly it is adf, xaf, xaa.
            const bool listed = std::any_of(
                found.begin(), found.end(), [&](const ReaderExtension& f) { return f.extension == e.extension; });
            if (!listed && (!documentsOnly || !e.mimeType.empty()))
                found.push_back(e);
        }
    }
    return found;
}

} // namespace tallyrin::import
