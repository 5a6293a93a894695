// XAS payroll files read into a payroll working database and compared table
// by table with the rows worked out by hand, at several chunk sizes; small
// variations of the file; several files as parts of one administration;
// failing files that must leave nothing.

#include "support/financial_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// This file's names, apart from those of the files built with it.
namespace xas_import_test {

using namespace tallyrin;
using tallyrin::testing::FinancialImport;
using tallyrin::testing::replaced;
using tallyrin::testing::TableCase;

namespace {

using Rows = std::vector<std::string>;

// A row is one string with its columns joined by "|", a NULL spelled out and an empty text left as
// nothing. The difference matters: employee 222 has Persnr NULL in werknemer, but
// "222||1|NULL|NULL" in inkomstenverhoudingVast expects an empty Persnr beside a NULL NumIV.
// Queries that give several rows sort them by rowid, so the order of storing is compared too.
const std::vector<TableCase>& sampleTables()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // good and the runs at each chunk size share one list.
    static const std::vector<TableCase> cases = {
        { "the general row with the type from the namespace and the file's name",
            "SELECT BrCd, AandatAud, Bljr, TotLnLbPh, TotAantInkVrhVast, ADFtype, sourceFileName FROM Algemeen",
            { "1|2024-01-15|2023|1234.7|3.0|2.0|loon.xas" } },
        { "the employer: pc, Huisnr and Lbnr in their own columns",
            "SELECT Nm, postalCode, number, Lhnr, IndERDWGA, streetname FROM Inhoudingsplichtige",
            { "Bakkerij Één BV|3511AA|5|L001|J|NULL" } },
        { "levies: every unlisted element of the employer in order, a grouping element none",
            "SELECT SoortHeffing, InhAmt FROM InhoudingsplichtigeHeffing ORDER BY rowid",
            { "PrAok|0.5", "Wnpl|Utrecht", "AwfHg|1.2" } },
        { "a wage component without its unlisted element", "SELECT IdLncmp, OmsLncmp, LncmpCd FROM looncomponent",
            { "100|Salaris|NULL" } },
        { "a sector fund premium", "SELECT Sect, RisGrp, PrLnWgf FROM specPremieSectorfonds", { "33|NULL|1000.5" } },
        { "a code", "SELECT basicType, basicID, basicDesc FROM Basics", { "1|A|Omschrijving" } },
        { "employees: an eight-digit birth date gets its hyphens, a dashed one stays",
            "SELECT SofiNr, Persnr, Gebdat, SignNm FROM werknemer ORDER BY rowid",
            { "111|P1|1980-01-15|Jansen", "222|NULL|1990-02-03|NULL" } },
        { "an identity document", "SELECT SofiNr, Persnr, SrtLegbCd, NrLegb FROM legitimatiebewijs",
            { "111|P1|P|X1" } },
        { "a Dutch and a foreign address",
            "SELECT SofiNr, Persnr, SoortAdres, Pc, Wnpl, Huisnr, Landnm FROM adressen ORDER BY rowid",
            { "111|P1|NL|3511BB|Utrecht|7|NULL", "111|P1|BL|NULL|Gent|NULL|België" } },
        { "fixed income relations numbered per employee; the second employee's carries none of the first's numbers",
            "SELECT SofiNr, Persnr, inkVnr, NumIV, Ingdat FROM inkomstenverhoudingVast ORDER BY rowid",
            { "111|P1|1|1|2020-01-01", "111|P1|2|2|NULL", "222||1|NULL|NULL" } },
        { "a car", "SELECT SofiNr, Persnr, inkVnr, Kenteken, CatprijsAuto FROM auto", { "111|P1|1|AB-12-CD|30000.0" } },
        { "a sector", "SELECT SofiNr, inkVnr, Sect, DatEindSect FROM sector", { "111|1|33|2023-12-31" } },
        { "wage periods: fields after the period's records still reach it",
            "SELECT SofiNr, Persnr, Prdnr, inkVnr, Ingdat, Enddat FROM loontijdvak ORDER BY rowid",
            { "111|P1|1|1|2023-01-01|2023-01-31", "111|P1|2|1|NULL|NULL", "111|P1|1|2|NULL|NULL",
                "222||NULL|1|NULL|NULL" } },
        { "hours: one ended before its period's late Prdnr takes no other period's number",
            "SELECT SofiNr, Persnr, Prdnr, inkVnr, SrtUrnCd, AantUrn FROM urenregistratie ORDER BY rowid",
            { "111|P1|1|1|U|160.0", "111|P1||1|NULL|80.0" } },
        { "variable elements: one row per element without children; an empty relation is one row itself",
            "SELECT SofiNr, Persnr, Prdnr, inkVnr, Element, Waarde FROM VariabelDetailElement ORDER BY rowid",
            { "111|P1|1|1|CdAard|1", "111|P1|1|1|SrtIV|15", "111|P1|1|2|InkVrhVar|leeg" } },
        { "nothing in the variable relations' table", "SELECT count(*) FROM inkomstenverhoudingVariabel", { "0" } },
        { "wages per component: Rknr as IbanRknr",
            "SELECT SofiNr, Persnr, Prdnr, inkVnr, IdLncmp, IbanRknr, Bdr FROM wknrLooncomponent ORDER BY rowid",
            { "111|P1|1|1|100|NL01|2.7", "111|P1|1|1|101|NULL|2.7", "111|P1|2|1|100|NULL|10.0",
                "222|||1|100|NULL|1.0" } },
        { "a premium wage base", "SELECT SofiNr, Prdnr, inkVnr, IdGrPrLn, Bdr FROM wknrGrondslagPremieloon",
            { "111|1|1|G1|500.9" } },
    };
    return cases;
}

// The variations below replace literal pieces of this text, such as "19800115" and
// "<SignNm>Jansen</SignNm>", and the expected rows and totals follow from its contents. A change
// to the sample therefore has to be carried through to both.
std::string sample()
{
    return tallyrin::testing::fixtureText("xas/xas_sample.xas");
}

// The parameter is the chunk size: the same file must give the same tables, total and position
// however it is cut.
class XasSample : public ::testing::TestWithParam<std::size_t> { };

TEST_P(XasSample, FillsEveryTableAsWorkedOutByHand)
{
    FinancialImport import("SAL");
    // The name chosen here comes back as sourceFileName in the general row, without a directory.
    const std::string file = import.writeInput("loon.xas", sample());
    import::XmlImportOptions options;
    options.chunkSize = GetParam();
    const Status read = import.read({ file }, "XAS", options);
    ASSERT_TRUE(read.ok()) << read.error().message;
    tallyrin::testing::expectTables(import, sampleTables());
    // The total is the whole part of TotLnLbPh; each wage's Bdr moves the
    // position and the sum is cut to whole numbers at every step: 2.7, 2.7, 10, 1.
    EXPECT_EQ(import.job().total.load(), 1234);
    // Worked out: 0 + 2.7 is cut to 2, 2 + 2.7 to 4, then 4 + 10 = 14 and 14 + 1 = 15. Adding
    // first and cutting once would give 16.4 and so 16, which is how this value tells the two ways
    // apart.
    EXPECT_EQ(import.job().current.load(), 15);
    EXPECT_EQ(import.job().status.get(), "TRAN");
    // The message is evaluated only when the check fails, that is when the report has a row, so
    // front() is not called on an empty list.
    EXPECT_TRUE(import.report().empty()) << import.report().front();
}

// At size 1 each tag, and each letter of more than one byte, is spread over several chunks; 7 and
// 500 put the cuts at other places, and the large size is the plain run to compare them with.
INSTANTIATE_TEST_SUITE_P(ChunkSizes, XasSample, ::testing::Values(5'000'000, 1, 7, 500));

TEST(XasImport, VariationsOfTheFile)
{
    struct Case {
        const char* what;
        std::string text;
        bool deleteSpecial;
        const char* sql;
        Rows rows;
        std::int64_t total;
    };
    // Renaming the root takes two replacements, since start and end tag must still match. The
    // short namespace "ab" is stored whole as ADFtype, where the sample's own gives "2.0". With
    // special characters deleted, the "&" of "&amp;" is blanked before the text is parsed, so no
    // reference is left and "amp;" stays as plain letters: "J&amp;n/s?n" becomes "J amp;n s n".
    const std::vector<Case> cases = {
        { "root auditfile with a short namespace; a negative total is cut toward zero",
            replaced(replaced(replaced(sample(), "<Message xmlns=\"http://www.auditfiles.nl/XAS/2.0\">",
                                  "<auditfile xmlns=\"ab\">"),
                         "</Message>", "</auditfile>"),
                "1234.7", "-12.9"),
            false, "SELECT ADFtype, TotLnLbPh FROM Algemeen", { "ab|-12.9" }, -12 },
        { "another root stores nothing",
            replaced(replaced(sample(), "<Message ", "<Bericht "), "</Message>", "</Bericht>"), false,
            "SELECT (SELECT count(*) FROM Algemeen) + (SELECT count(*) FROM werknemer)", { "0" }, 0 },
        { "an employee inside the employer opens nothing: its fields are levies",
            replaced(sample(), "<PrAok>0.5</PrAok>", "<Wrknmr><SofiNr>9</SofiNr></Wrknmr>"), false,
            "SELECT SoortHeffing, InhAmt FROM InhoudingsplichtigeHeffing ORDER BY rowid",
            { "SofiNr|9.0", "Wnpl|Utrecht", "AwfHg|1.2" }, 1234 },
        { "the special characters become blanks, the text keeps its length",
            replaced(sample(), "<SignNm>Jansen</SignNm>", "<SignNm>J&amp;n/s?n</SignNm>"), true,
            "SELECT SignNm FROM werknemer WHERE SofiNr = '111'", { "J amp;n s n" }, 1234 },
        { "without the option they stay", replaced(sample(), "<SignNm>Jansen</SignNm>", "<SignNm>J&amp;n/s</SignNm>"),
            false, "SELECT SignNm FROM werknemer WHERE SofiNr = '111'", { "J&n/s" }, 1234 },
        { "a birth date of six characters stays", replaced(sample(), "19800115", "800115"), false,
            "SELECT Gebdat FROM werknemer WHERE SofiNr = '111'", { "800115" }, 1234 },
    };
    // Each variation gets an import of its own, so rows and totals of one case cannot add to those
    // of the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FinancialImport import("SAL");
        import::XmlImportOptions options;
        options.deleteSpecial = c.deleteSpecial;
        const Status read = import.read({ import.writeInput("l.xas", c.text) }, "XAS", options);
        ASSERT_TRUE(read.ok()) << read.error().message;
        EXPECT_EQ(import.rows(c.sql), c.rows);
        EXPECT_EQ(import.job().total.load(), c.total);
    }
}

TEST(XasImport, PartsOfOneAdministrationAreEachReadWithFreshNumbers)
{
    FinancialImport import("SAL");
    // The later parts hold only employees that start with a wage period before
    // their numbers: they must not take the numbers of the part before.
    const std::string later = "<?xml version=\"1.0\"?>\n<Message xmlns=\"http://www.auditfiles.nl/XAS/2.0\">"
                              "<Wrknmr><InkVrhVst><Lntdvk><LnPrLncmp><Bdr>3</Bdr></LnPrLncmp></Lntdvk></InkVrhVst>"
                              "<SofiNr>S{n}</SofiNr></Wrknmr></Message>\n";
    std::vector<std::string> files { import.writeInput("loon_1.xas", sample()) };
    // Gives the two later parts employees S2 and S3, which makes their rows in werknemer tell the
    // parts apart.
    for (const char* part : { "2", "3" })
        files.push_back(import.writeInput(std::string("loon_") + part + ".xas", replaced(later, "{n}", part)));
    import::XmlImportOptions options;
    options.multipleFiles = true;
    options.partsOfOne = true;
    const Status read = import.read(files, "XAS", options);
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(import.rows("SELECT SofiNr, Persnr FROM werknemer ORDER BY rowid"),
        (Rows { "111|P1", "222|NULL", "S2|NULL", "S3|NULL" }));
    // The sample alone stores four rows here, so rowid 5 and 6 belong to the later parts. Their
    // wage is stored before SofiNr is read, which leaves SofiNr, Persnr and Prdnr empty; numbers
    // carried over from the first part would show up as 222. The 1 in both rows shows that inkVnr
    // starts again in each part.
    EXPECT_EQ(import.rows("SELECT SofiNr, Persnr, Prdnr, inkVnr, Bdr FROM wknrLooncomponent WHERE rowid > 4 "
                          "ORDER BY rowid"),
        (Rows { "|||1|3.0", "|||1|3.0" }));
    EXPECT_EQ(import.rows("SELECT sourceFileName FROM Algemeen"), (Rows { "loon_1.xas" }));
    EXPECT_EQ(import.job().fileCurrent.load(), 3);
}

TEST(XasImport, AFailingFileLeavesNothingOfItself)
{
    const std::string whole = sample();
    // The last field is the chunk size. The second file lacks just the end tag of the root, so its
    // records are complete and still must not stay. In the third, one letter differs in case,
    // which is enough for a mismatch because XML names are case-sensitive; a chunk of half the
    // file plus one byte leaves the first chunk well formed, so the error comes after a good part
    // has been read.
    const std::vector<tallyrin::testing::DamagedFile> files = {
        { "a file cut off halfway", whole.substr(0, whole.size() / 2), 5'000'000 },
        { "a file cut off just before its last end tag", whole.substr(0, whole.rfind("</Message>")), 5'000'000 },
        { "a wrong end tag in the second chunk", replaced(whole, "</GrPrln>", "</GrPrLn>"), whole.size() / 2 + 1 },
    };
    // Counts cannot be negative, so the sum is zero only when each of the five tables is empty.
    tallyrin::testing::expectDamagedFilesLeaveNothing("SAL", "XAS", "kapot.xas", files,
        "SELECT (SELECT count(*) FROM Algemeen) + (SELECT count(*) FROM Inhoudingsplichtige) + "
        "(SELECT count(*) FROM InhoudingsplichtigeHeffing) + (SELECT count(*) FROM werknemer) + "
        "(SELECT count(*) FROM wknrLooncomponent)");
}

} // namespace

} // namespace xas_import_test
