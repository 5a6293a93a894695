#include "app/document_type.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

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
    EXPECT_NE(
        desktop.find("\nMimeType=" + std::string(AuditfileFTgroup::Auditfile().mimeTypes) + "\n"), std::string::npos);
    const std::string mime = readFile(packaging + "tallyrin-mime.xml");
    for (const char* type : { "text/x-adf", "application/x-xaf+xml", "application/x-xaa+xml" })
        EXPECT_NE(mime.find("type=\"" + std::string(type) + "\""), std::string::npos) << type;
    for (const char* glob : { "*.adf", "*.xaf", "*.xaa" })
        EXPECT_NE(mime.find("pattern=\"" + std::string(glob) + "\""), std::string::npos) << glob;
}

TEST(DocumentType, RecognisesItsExtensionsInAnyCase)
{
    for (const char* name : { "a.xaf", "/x/B.XAF", "c.adf", "d.Xaa" })
        EXPECT_TRUE(isAuditfileName(name)) << name;
    for (const char* name : { "a.xml", "b.xas", "xaf", "c.xaf.txt", "" })
        EXPECT_FALSE(isAuditfileName(name)) << name;
}
