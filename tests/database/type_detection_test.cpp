/*
 * Checks how an input's type is found from its leading bytes, at three levels that build on each
 * other. The first test feeds strings to detectInputType and compares the code and family it
 * returns. The second writes files and goes through detectInputFile, which adds a message when no
 * type is found. The last drives the engine, where GetTypeADF returns the code and leaves the
 * family in detectedFamily, so the state left by one call is what the next step of the test starts
 * from.
 */
#include "core/shared_state.h"
#include "database/conversion_engine.h"
#include "database/type_detection.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

using namespace tallyrin;
using namespace tallyrin::database;
using tallyrin::testing::TempDir;
using tallyrin::testing::writeFile;

namespace {

// One row of the table below. The sample is a std::string and not a plain pointer because some
// samples contain zero bytes and others are joined from parts.
struct HeadCase {
    const char* name;
    std::string sample;
    const char* code;
    const char* family;
};

// The three bytes of the UTF-8 byte order mark. Samples that start with it must get the same
// answer as those without it.
const std::string kBom = "\xEF\xBB\xBF";
const std::string kXmlDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// Writes the mark FF FE and then each character followed by a zero byte, so "<a" becomes FF FE 3C
// 00 61 00. This is valid UTF-16 for ASCII input only, because the high byte is fixed at zero.
std::string utf16le(std::string_view ascii)
{
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

} // namespace

TEST(TypeDetection, RecognisesEveryInputKindByItsHead)
{
    // Exactly one sample of spaces: whatever is appended to it starts at the first byte that
    // detection must not look at.
    const std::string padding(kDetectionSampleSize, ' ');
    // Several rows fix which mark wins. A header version of CLAIR3.2.00 gives 20 although the
    // namespace says XAF/3.2, and UNKNOWN gives 20 only beside the product line; otherwise the
    // namespace decides and gives 30. The binary sample passes its length of 7 because its first
    // byte is zero and would end a plain literal at once. In the last row ten characters,
    // "<comptabil", fit in the sample and four fall outside, so the cut mark must not count.
    const HeadCase cases[] = {
        { "flat", "CLAIR1.00.00 00000001 Demo BV\r\n", "10", "FIN" },
        { "flat lower case", "clair1.00.00 00000001\r\n", "10", "FIN" },
        { "flat with byte order mark", kBom + "CLAIR1.00.00 00000001\r\n", "10", "FIN" },
        { "flat mark not at the start", " CLAIR1.00.00", "00", "RIT" },
        { "xaf 2 clair2", kXmlDecl + "<auditfile><header><auditfileVersion>CLAIR2.00.00</auditfileVersion>", "20",
            "FIN" },
        { "xaf 2 version 1.0", "<auditfile><header><auditfileVersion>1.01</auditfileVersion>", "20", "FIN" },
        { "xaf 2 clair3.2 header wins over the xaf 3 namespace",
            "<auditfile xmlns=\"http://www.auditfiles.nl/XAF/3.2\"><header><auditfileVersion>CLAIR3.2.00", "20",
            "FIN" },
        { "xaf 2 unknown version with the product line",
            "<header><auditFileVersion>UNKNOWN</auditFileVersion><productID>Epicor ERP</productID>", "20", "FIN" },
        { "unknown version without the product line goes on",
            "<auditfile xmlns=\"http://www.auditfiles.nl/XAF/3.1\"><auditFileVersion>UNKNOWN</auditFileVersion>", "30",
            "FIN" },
        { "unknown version alone", "<auditFileVersion>UNKNOWN</auditFileVersion>", "00", "RIT" },
        { "xaf 3.1", kXmlDecl + "<auditfile xmlns=\"http://www.auditfiles.nl/XAF/3.1\">", "30", "FIN" },
        { "xaf 3.2 upper case with byte order mark", kBom + "<AUDITFILE XMLNS=\"HTTP://WWW.AUDITFILES.NL/XAF/3.2\">",
            "30", "FIN" },
        { "xaf 3.2.1, the tax administration's release",
            kXmlDecl
                + "<auditfile xmlns=\"http://www.odb.belastingdienst.nl/Belastingdienst/BCPP/1.0/structures/"
                  "XmlAuditfileFinancieel3.2.1\">",
            "30", "FIN" },
        { "xaf 4.0", kXmlDecl + "<Xaf xmlns=\"http://www.auditfiles.nl/structures/XmlauditfileXAF_4.0\">", "40",
            "FIN" },
        { "saf-t", kXmlDecl + "<AuditFile xmlns=\"urn:OECD:StandardAuditFile-Tax:PT_1.04_01\">", "saft", "FIN" },
        { "fec xml", kXmlDecl + "<comptabilite><exercice>", "fecxml", "FIN" },
        { "xas namespace", kXmlDecl + "<auditfile xmlns=\"http://www.auditfiles.nl/XAS/2023\">", "XAS", "SAL" },
        { "xas path", "<Auditfile xmlns=\"urn:x/structures/AuditfileSalaris-Versie2023\">", "XAS", "SAL" },
        { "xas by header and message", kXmlDecl + "<Auditfile><BrAlg><Message>", "XAS", "SAL" },
        { "xas header without message", kXmlDecl + "<Auditfile><BrAlg>", "00", "RIT" },
        { "xaa", kXmlDecl + "<auditfile xmlns=\"http://www.auditfiles.nl/XAA/1.0\">", "XAA", "POS" },
        { "xar", kXmlDecl + "<auditfile xmlns=\"http://www.auditfiles.nl/XAR/2.3\">", "XAR", "RIT" },
        { "xar tax administration form", kXmlDecl + "<ritten xmlns=\"www.belastingdienst.nl/XAR/1.2\">", "XAR", "RIT" },
        { "other xml", kXmlDecl + "<note>hallo</note>", "00", "RIT" },
        { "empty", "", "00", "RIT" },
        { "binary", std::string("\x00\x01\x02PK\x03\x04", 7), "00", "RIT" },
        { "utf-16 is not recognised", utf16le("<auditfile xmlns=\"http://www.auditfiles.nl/XAF/3.2\">"), "00", "RIT" },
        { "namespace inside the sample, header beyond it",
            "<auditfile xmlns=\"http://www.auditfiles.nl/XAF/3.2\">" + padding + "<header>", "30", "FIN" },
        { "mark beyond the sample", padding + "<auditfile xmlns=\"http://www.auditfiles.nl/XAF/3.2\">", "00", "RIT" },
        { "mark crossing the end of the sample", padding.substr(10) + "<comptabilite>", "00", "RIT" },
    };
    // The checks do not stop at a mismatch, so one run reports each failing row by its name.
    for (const HeadCase& c : cases) {
        InputType type = detectInputType(c.sample);
        EXPECT_EQ(type.code, c.code) << c.name;
        EXPECT_EQ(type.family, c.family) << c.name;
    }
}

TEST(TypeDetection, FileReadsOnlyItsHeadAndExplainsWhatItDoesNotKnow)
{
    TempDir dir;
    const std::string xaf = dir.file("input.xml"); // the name plays no part
    // The namespace stands in the head, while the mark of another type, fecxml in the table above,
    // follows more than three sample sizes later. The answer must remain 30.
    writeFile(xaf,
        kXmlDecl + "<auditfile xmlns=\"http://www.auditfiles.nl/XAF/3.2\">" + std::string(3 * kDetectionSampleSize, 'x')
            + "<comptabilite>");
    FileDetection found = detectInputFile(xaf);
    EXPECT_EQ(found.code, "30");
    EXPECT_EQ(found.family, "FIN");
    EXPECT_EQ(found.message, "");

    // The code is "00" in each of these cases, so only the family and the message can tell them
    // apart.
    struct FailCase {
        const char* name;
        std::string path;
        const char* family; // empty: the file was not read
        const char* messagePart;
    };
    // Three files that can be opened but yield no type. The path missing.xaf is used below without
    // being created.
    writeFile(dir.file("empty.xaf"), "");
    writeFile(dir.file("note.xml"), kXmlDecl + "<note/>");
    writeFile(dir.file("wide.xaf"), utf16le("<auditfile xmlns=\"http://www.auditfiles.nl/XAF/3.2\">"));
    const FailCase cases[] = {
        { "missing", dir.file("missing.xaf"), "", "bestaat niet" },
        { "folder", dir.path().string(), "", "map" },
        { "no path", "", "", "Geen invoerbestand" },
        { "empty", dir.file("empty.xaf"), "RIT", "leeg" },
        { "not recognised", dir.file("note.xml"), "RIT", "niet herkend" },
        { "utf-16", dir.file("wide.xaf"), "RIT", "UTF-16" },
    };
    for (const FailCase& c : cases) {
        FileDetection d = detectInputFile(c.path);
        EXPECT_EQ(d.code, "00") << c.name;
        EXPECT_EQ(d.family, c.family) << c.name;
        EXPECT_NE(d.message.find(c.messagePart), std::string::npos) << c.name << ": " << d.message;
        // The message has to name the file, so that a user with several inputs knows which one is
        // meant.
        EXPECT_NE(d.message.find(c.path), std::string::npos) << c.name << ": " << d.message;
    }
}

TEST(TypeDetection, EngineSetsTheFamilyOnlyWhenItReadTheFile)
{
    TempDir dir;
    writeFile(dir.file("loon.xml"), kXmlDecl + "<auditfile xmlns=\"http://www.auditfiles.nl/XAS/2023\">");
    writeFile(dir.file("note.xml"), kXmlDecl + "<note/>");

    ROZazude engine;
    // A family that no file in this test leads to. If it is still there after a call, the call did
    // not write the field.
    engine.detectedFamily = "POS";
    EXPECT_EQ(engine.GetTypeADF(), "00"); // a fresh object has no input
    EXPECT_EQ(engine.detectedFamily, "POS");
    EXPECT_NE(engine.detectionMessage(), "");

    // A path that cannot be read leaves the family alone, just like having no input at all.
    engine.fAuditfileIN = { dir.file("missing.xaf") };
    EXPECT_EQ(engine.GetTypeADF(), "00");
    EXPECT_EQ(engine.detectedFamily, "POS");

    engine.fAuditfileIN = { dir.file("loon.xml"), dir.file("note.xml") }; // element 0 decides
    EXPECT_EQ(engine.GetTypeADF(), "XAS");
    EXPECT_EQ(engine.detectedFamily, "SAL");
    // The text left by the failed calls before this one must be gone after a success.
    EXPECT_EQ(engine.detectionMessage(), "");

    // This file was read but not recognised, which does replace the family: SAL from the previous
    // step becomes RIT.
    engine.fAuditfileIN = { dir.file("note.xml") };
    EXPECT_EQ(engine.GetTypeADF(), "00");
    EXPECT_EQ(engine.detectedFamily, "RIT");
}
