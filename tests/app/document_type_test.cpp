/*
 * Holds the document type to one set of file kinds across the places that state it: its own
 * extension and MIME strings, the packaged desktop entry and MIME description, the reader table
 * and the open dialog's filter. The packaging check reads its files from the source tree and needs
 * xmllint installed. A new document extension has to be added in step in these places.
 */
#include "app/document_type.h"
#include "import/reader_table.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

using namespace tallyrin::app;
using tallyrin::testing::readFile;
using tallyrin::testing::runCommand;
using tallyrin::testing::shellQuote;

TEST(DocumentType, DesktopEntryAndMimeTypesAgree)
{
    EXPECT_EQ(AuditfileFTgroup::All(), "text/ADF");
    EXPECT_EQ(AuditfileFTgroup::Auditfile().extensions, ".xaf;.adf;xaa");

    const std::string packaging = std::string(TALLYRIN_SOURCE_DIR) + "/packaging/";
    auto lint = runCommand("xmllint --noout " + shellQuote(packaging + "tallyrin-mime.xml"));
    EXPECT_EQ(lint.exitCode, 0) << lint.output;

    const std::string desktop = readFile(packaging + "tallyrin.desktop");
    EXPECT_NE(desktop.find("\nExec=tallyrin %f\n"), std::string::npos);
    // The newlines on both sides match the whole line, so an extra, missing or reordered type
    // fails.
    EXPECT_NE(
        desktop.find("\nMimeType=" + std::string(AuditfileFTgroup::Auditfile().mimeTypes) + "\n"), std::string::npos);
    const std::string mime = readFile(packaging + "tallyrin-mime.xml");
    for (const tallyrin::import::ReaderExtension& e : tallyrin::import::readerExtensions(true)) {
        EXPECT_NE(mime.find("type=\"" + std::string(e.mimeType) + "\""), std::string::npos) << e.mimeType;
        EXPECT_NE(mime.find("pattern=\"*." + std::string(e.extension) + "\""), std::string::npos) << e.extension;
    }
}

// The document type's extensions, as its property writes them, are the reader
// table's document extensions; the open dialog offers every extension of it.
TEST(DocumentType, ExtensionsComeFromTheReaderTable)
{
    std::set<std::string> named;
    std::stringstream listed(std::string(AuditfileFTgroup::Auditfile().extensions));
    // A part may come with or without its dot: ".xaf;.adf;xaa" gives xaf, adf and xaa, the bare
    // form the reader table uses.
    for (std::string part; std::getline(listed, part, ';');)
        named.insert(part.starts_with('.') ? part.substr(1) : part);
    std::set<std::string> documents;
    for (const tallyrin::import::ReaderExtension& e : tallyrin::import::readerExtensions(true))
        documents.insert(std::string(e.extension));
    EXPECT_EQ(named, documents);
    EXPECT_EQ(AuditfileFTgroup::Auditfile().mimeTypes, "text/x-adf;application/x-xaf+xml;application/x-xaa+xml;");
    EXPECT_EQ(auditfileDialogFilter(),
        "auditfiles (*.adf *.xaf *.xml *.xas *.xaa *.xar *.ADF *.XAF *.XML *.XAS *.XAA *.XAR)");
}

TEST(DocumentType, RecognisesItsExtensionsInAnyCase)
{
    for (const char* name : { "a.xaf", "/x/B.XAF", "c.adf", "d.Xaa" })
        EXPECT_TRUE(isAuditfileName(name)) << name;
    // The dialog offers .xml and .xas, yet they are not document names. A bare "xaf" has no
    // extension, and in "c.xaf.txt" the last extension decides.
    for (const char* name : { "a.xml", "b.xas", "xaf", "c.xaf.txt", "" })
        EXPECT_FALSE(isAuditfileName(name)) << name;
}
