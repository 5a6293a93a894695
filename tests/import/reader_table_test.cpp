/*
 * Checks that the reader table agrees with the code that works from it: lookup by code, the
 * progress display, the XML type predicates and the registry. The first test walks readerTable()
 * row by row, then registers the XML readers and holds the registry against the same rows. The
 * second pins the two extension lists as exact strings, order included, so an added or moved
 * extension shows up here.
 */
#include "core/registry_in_use.h"
#include "database/conversion_engine.h"
#include "database/type_detection.h"
#include "import/financial_xml_reader.h"
#include "import/reader_table.h"
#include "import/status_display.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace tallyrin;
using namespace tallyrin::import;

// Every reader of the table is read by all that lists readers: the status
// window shows its rows, the XML driver has its parser and registers it.
TEST(ReaderTable, EveryReaderHasItsRowsItsExtensionsAndItsRegistration)
{
    std::set<std::string> codes;
    for (const ReaderRow& reader : readerTable()) {
        SCOPED_TRACE(std::string(reader.code));
        EXPECT_TRUE(codes.insert(std::string(reader.code)).second) << "listed twice";
        // Compares addresses, so findReader has to return the table's own row and not an equal
        // copy.
        EXPECT_EQ(findReader(reader.code), &reader);
        EXPECT_FALSE(reader.extensions.empty());
        // Stops the test here, since an empty list would let the loop below pass without checking
        // anything.
        ASSERT_FALSE(reader.statusRows.empty());
        for (const StatusPhase& row : reader.statusRows) {
            ProgressSnapshot snapshot { "READ", std::string(reader.code), std::string(row.word), 1, 2, 1, 1 };
            EXPECT_EQ(progressView(snapshot).phaseText, std::string(row.text)) << row.word;
        }
        EXPECT_EQ(readsXmlType(reader.code), reader.parser != nullptr);
        EXPECT_EQ(readsFinancialXmlType(reader.code),
            reader.parser != nullptr && reader.family == database::kFamilyFinancial);
    }
    for (const char* code : { "xaf3", "00", "" })
        EXPECT_EQ(findReader(code), nullptr) << code;
    EXPECT_EQ(findReader("xaa"), findReader(database::kTypeCashRegister));

    InUse<ROZazude::Registry> registry;
    registerFinancialXmlReaders();
    // The equality works both ways: a row without a parser must stay unregistered.
    for (const ReaderRow& reader : readerTable())
        EXPECT_EQ(ROZazude::hasReader(reader.code), reader.parser != nullptr) << reader.code;
}

TEST(ReaderTable, ExtensionsAreListedOnceAndDocumentsCarryAMimeType)
{
    std::string all;
    for (const ReaderExtension& e : readerExtensions(false))
        all += std::string(e.extension) + " ";
    EXPECT_EQ(all, "adf xaf xml xas xaa xar ");
    std::string documents;
    for (const ReaderExtension& e : readerExtensions(true))
        documents += std::string(e.extension) + "=" + std::string(e.mimeType) + " ";
    // Of the six extensions above, xml, xas and xar drop out; the rest keep their order.
    EXPECT_EQ(documents, "adf=text/x-adf xaf=application/x-xaf+xml xaa=application/x-xaa+xml ");
}
