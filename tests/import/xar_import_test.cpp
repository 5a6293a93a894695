// XAR trip-registration files read into a trip working database and compared
// table by table with the rows worked out by hand, at several chunk sizes;
// rows the tables refuse; several files as parts of one administration;
// failing files that must leave nothing.

#include "support/financial_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// This file's names, apart from those of the files built with it.
namespace xar_import_test {

using namespace tallyrin;
using tallyrin::testing::FinancialImport;
using tallyrin::testing::replaced;
using tallyrin::testing::TableCase;

namespace {

using Rows = std::vector<std::string>;

// Built at the first call and shared by all chunk sizes. Values that the file lacks are expected
// as NULL, except the driver's country, which becomes NL; the vehicle without a country keeps
// NULL.
const std::vector<TableCase>& sampleTables()
{
    // The detail points are numbered through, 1 to 4, over both trips: three belong to T1 and one
    // to T2. Trip T2 shows that nothing is carried over: it has a start city but no end city,
    // although T1 had both.
    static const std::vector<TableCase> cases = {
        { "one general row with the header, the service provider and the employer after the drivers",
            "SELECT fileFormat, fileFormatVersion, dateTimeCreated, reportingStartDateTime, reportingEndDateTime, "
            "ITServiceProvider_name, ITServiceProvider_identificationNr, employerName, registrationNr, sofiNr, "
            "reportingType FROM Algemeen",
            { "XAR|1.0|2024-01-10T09:00:00|2023-01-01T00:00:00|2023-12-31T23:59:59|Ritten & Co|IT-77|Transport "
              "BV|L123|123456782|NULL" } },
        { "drivers: a capital in the element, a driver without country gets NL",
            "SELECT driverID, fiscalStatusCode, initials, familyName, city, country FROM Bestuurders ORDER BY rowid",
            { "D1|1|J.|Jansen|Gent|BE", "D2|NULL|NULL|Özdemir|Utrecht|NL" } },
        { "a vehicle: VIN in small letters, no country default",
            "SELECT vehicleID, vehicleRegistrationNr, VIN, vehicleMake, country FROM Voertuigen",
            { "V1|AB-12-CD|WVW123|Merk|NULL" } },
        { "a vehicle system", "SELECT vehicleSystemID, productName, softwareVersion FROM Voertuigsystemen",
            { "S1|Kastje|2.1" } },
        { "use periods in both vocabularies",
            "SELECT usePeriodID, driverID, vehicleID, usePeriodStartDateTime, usePeriodEndDateTime "
            "FROM Gebruiksperioden ORDER BY rowid",
            { "U1|D1|V1|2023-01-01T00:00:00|NULL", "U2|D2|V1|2023-06-01T00:00:00|2023-06-30T00:00:00" } },
        { "a link of vehicle and system",
            "SELECT vehicleAndVehicleSystemID, vehicleID, vehicleSystemID, startDateTime, endDateTime "
            "FROM VoertuigEnSysteem",
            { "L1|V1|S1|2023-01-01T00:00:00|NULL" } },
        { "trips: start and end columns only from inside their block, nothing carried to the next trip",
            "SELECT tripID, vehicleID, driverID, tripType, tripDistance, startStreetname, startNumber, startCity, "
            "startPointDateTime, startLat, startLon, endStreetname, endCity, endLat, endLon FROM Ritten "
            "ORDER BY rowid",
            { "T1|V1|D1|B|42.5|Stationsplein|1|Utrecht|2023-03-01T08:00:00|52.09|5.11|Dam|Amsterdam|52.37|NULL",
                "T2|V1|D2|NULL|NULL|NULL|NULL|Amsterdam|NULL|NULL|NULL|Kade|NULL|NULL|NULL" } },
        { "detail points with their own trip's id, also the one before tripID and the one inside end",
            "SELECT tripDetailPointID, tripID, pointDateTime, lat, lon, odo FROM Ritdetailpunten ORDER BY rowid",
            { "1|T1|2023-03-01T08:00:00|52.1|5.1|NULL", "2|T1|2023-03-01T08:40:00|52.37|4.89|1042.0",
                "3|T1|2023-03-01T08:20:00|52.2|5.0|NULL", "4|T2|2023-03-02T10:00:00|52.3|4.9|NULL" } },
        { "a point of interest", "SELECT poiID, poiName, poiType, streetname, postalCode, city, country FROM Pois",
            { "P1|Kantoor|1|Kade|3511AA|Utrecht|NL" } },
        { "events around a custom type definition",
            "SELECT eventID, vehicleSystemID, dateTime, predefinedEventType, customEventTypeID FROM Events "
            "ORDER BY rowid",
            { "E1|S1|2023-03-01T07:59:00|ON|NULL", "E2|S1|2023-03-01T09:00:00|NULL|C1" } },
        { "a custom event type",
            "SELECT customEventTypeID, customEventType, customEventTypeDescription FROM "
            "CustomEventTypes",
            { "C1|Tanken|Brandstof" } },
    };
    return cases;
}

// Returns a text of its own on each call, so a test can change or cut it without touching what
// another test gets.
std::string sample()
{
    return tallyrin::testing::fixtureText("xar/xar_sample.xar");
}

// The parameter is the chunk size. Only the sample's table comparison uses this fixture; the other
// tests in the file are plain ones with their own inputs.
class XarSample : public ::testing::TestWithParam<std::size_t> { };

TEST_P(XarSample, FillsEveryTableAsWorkedOutByHand)
{
    // The trip tables need a database of kind RIT, so it is named here, where the XAF tests leave
    // the argument out.
    FinancialImport import("RIT");
    const std::string file = import.writeInput("ritten.xar", sample());
    import::XmlImportOptions options;
    options.chunkSize = GetParam();
    // Both names matter: RIT above chooses the database, XAR here the format that is read.
    const Status read = import.read({ file }, "XAR", options);
    ASSERT_TRUE(read.ok()) << read.error().message;
    tallyrin::testing::expectTables(import, sampleTables());
    // An empty report means that no table refused a row of the sample. The message calls front()
    // only when there is a first row to show.
    EXPECT_TRUE(import.report().empty()) << import.report().front();
}

// With 1 and 7, tags, dates and the two bytes of the Ö are cut by chunk borders; with 500 the
// borders fall inside some of the records. All four sizes must give the same rows.
INSTANTIATE_TEST_SUITE_P(ChunkSizes, XarSample, ::testing::Values(5'000'000, 1, 7, 500));

// Each case changes the sample text in one respect and looks at two tables: Algemeen, which gets
// its row even without drivers, and Bestuurders, where the names show what happened to the
// characters.
TEST(XarImport, GeneralDataAndSpecialCharacters)
{
    // general and drivers are the complete rows expected from the two queries below; an empty list
    // means that the table must have no rows, not that it is left unchecked.
    struct Case {
        const char* what;
        std::string text;
        bool deleteSpecial;
        Rows general;
        Rows drivers;
    };
    // The lambda is called at once, so that the text can be cut in steps and still end up in a
    // constant.
    const std::string noDrivers = [] {
        std::string text = sample();
        // The two blanks before the tag are part of the search text, so the indentation goes too.
        // The sample must contain this text: erase throws when it is given npos as its start.
        const std::size_t from = text.find("  <drivers>");
        // 11 is the length of the end tag, 10 characters, plus its line break, so the next line
        // moves up without leaving a blank one.
        const std::size_t to = text.find("</drivers>\n") + 11;
        return text.erase(from, to - from);
    }();
    // In the second case J?a#n/s\e*n gives J a n s e n: one blank for each special character.
    // Özdemir begins with two blanks because the Ö is two bytes in UTF-8. The third case writes
    // the ampersand as an entity, so it tests the character after decoding. The last two change
    // the root: an extra element around auditfile does no harm, but with another name in its place
    // nothing is stored.
    const std::vector<Case> cases = {
        { "a file without drivers still has its general row", noDrivers, false, { "XAR|Ritten & Co|Transport BV" },
            {} },
        { "the six special characters become blanks, and so do the bytes of a letter beyond ASCII",
            replaced(replaced(sample(), "Jansen", "J?a#n/s\\e*n"), "Ritten &amp; Co", "Ritten/Co"), true,
            { "XAR|Ritten Co|Transport BV" }, { "D1|J a n s e n", "D2|  zdemir" } },
        { "without the option they stay", replaced(sample(), "Jansen", "J/s&amp;n"), false,
            { "XAR|Ritten & Co|Transport BV" }, { "D1|J/s&n", "D2|Özdemir" } },
        { "an auditfile inside another root is read",
            replaced(replaced(sample(), "<auditfile ", "<export><auditfile "), "</auditfile>", "</auditfile></export>"),
            false, { "XAR|Ritten & Co|Transport BV" }, { "D1|Jansen", "D2|Özdemir" } },
        { "another root stores nothing",
            replaced(replaced(sample(), "<auditfile ", "<tripfile "), "</auditfile>", "</tripfile>"), false, {}, {} },
    };
    for (const Case& c : cases) {
        // Names the case in failure messages, since the checks below are the same lines for all of
        // them.
        SCOPED_TRACE(c.what);
        // A new import for each case; a general row left from an earlier one would spoil the cases
        // that expect none.
        FinancialImport import("RIT");
        import::XmlImportOptions options;
        options.deleteSpecial = c.deleteSpecial;
        const Status read = import.read({ import.writeInput("r.xar", c.text) }, "XAR", options);
        // Holds for the foreign root as well: such a file is read without an error and merely
        // yields no rows.
        ASSERT_TRUE(read.ok()) << read.error().message;
        // No order is given, as no case expects more than one general row.
        EXPECT_EQ(import.rows("SELECT fileFormat, ITServiceProvider_name, employerName FROM Algemeen"), c.general);
        EXPECT_EQ(import.rows("SELECT driverID, familyName FROM Bestuurders ORDER BY rowid"), c.drivers);
    }
}

// The text is damaged in two ways that leave it well-formed XML: a key that occurs twice and a
// missing reference. Such rows are dropped and counted per table, while the rest of the file is
// stored.
TEST(XarImport, RowsTheTablesRefuseAreCountedInTheReport)
{
    // A driver met twice and a use period without its driver.
    std::string text = replaced(sample(), "<driverID>D2</driverID>", "<driverID>D1</driverID>");
    // The search text runs on to the start date, so that it matches the driver inside a use period
    // and not a driverID elsewhere. The period that loses its driver is U1, as the expected rows
    // show.
    text = replaced(text, "<driverID>D1</driverID>\n      <vehicleID>V1</vehicleID>\n      <usePeriodStartDateTime>",
        "<vehicleID>V1</vehicleID>\n      <usePeriodStartDateTime>");
    FinancialImport import("RIT");
    const Status read = import.read({ import.writeInput("dubbel.xar", text) }, "XAR");
    // Refused rows do not make the read fail; they are found in the report alone.
    ASSERT_TRUE(read.ok()) << read.error().message;
    // The first driver with the key stays and the later one is refused: Jansen remains and Özdemir
    // is gone.
    EXPECT_EQ(import.rows("SELECT driverID, familyName FROM Bestuurders"), (Rows { "D1|Jansen" }));
    EXPECT_EQ(import.rows("SELECT usePeriodID FROM Gebruiksperioden"), (Rows { "U2" }));
    // The rows are joined into one text, each ended by a line break, so that a search can cover
    // the end of a row too.
    std::string report;
    for (const std::string& row : import.report())
        report += row + "\n";
    // The line break closes the number: without it a count of 10 or more beginning with 1 would
    // pass as well.
    EXPECT_NE(report.find("  Bestuurders : 1\n"), std::string::npos) << report;
    EXPECT_NE(report.find("  Gebruiksperioden : 1\n"), std::string::npos) << report;
    // The report must also say which file the refused rows came from.
    EXPECT_NE(report.find("dubbel.xar"), std::string::npos) << report;
    // A table that refused nothing gets no count, not even a zero.
    EXPECT_EQ(report.find("Ritten :"), std::string::npos) << report;
}

// A file valid against the 1.2 schema: odometer counts on the trip and its
// points, a start address without a street, addresses as one text, an earlier version of a trip in
// its history, and points of interest without (part of) an address.
TEST(XarImport, Version12TripsKeepTheirCountsAndAddressesAndNotTheirHistory)
{
    // Once with the large size and once with 11, so that the history and the address texts, which
    // have to be told apart by where they stand, are also read in small pieces.
    for (const std::size_t chunk : { std::size_t { 5'000'000 }, std::size_t { 11 } }) {
        SCOPED_TRACE(chunk);
        // Made inside the loop, so the second size does not meet the keys of the first, which the
        // tables would refuse.
        FinancialImport import("RIT");
        import::XmlImportOptions options;
        options.chunkSize = chunk;
        const Status read
            = import.read({ import.writeInput("ritten.xar", tallyrin::testing::fixtureText("xar/xar_trips_1_2.xar")) },
                "XAR", options);
        ASSERT_TRUE(read.ok()) << read.error().message;
        // The earlier version of a trip must be passed over silently: it may not appear as a
        // refused row either.
        EXPECT_TRUE(import.report().empty()) << import.report().front();
        // The points' counts are the trip's start and end count; the trip's own
        // count stands in for a start point that is missing.
        EXPECT_EQ(import.rows("SELECT tripID, vehicleID, driverID, tripDescription, tripDistance, startStreetname, "
                              "startPostalCode, startCity, vehicleOdoMeterCountStart, vehicleOdoMeterCountEnd, "
                              "endStreetname, endNumber, endCity FROM Ritten ORDER BY rowid"),
            (Rows { "T1|V1|D1|Klant|42.5|NULL|3511 AA|Utrecht|15010.0|15052.0|Dam|1|Amsterdam",
                "T2|V1|D1|NULL|5.0|NULL|NULL|NULL|15100.0|15105.0|NULL|NULL|NULL" }));
        // A point's address text goes with its location description; that of
        // the earlier version nowhere.
        EXPECT_EQ(import.rows("SELECT tripID, startLocationDescription, endLocationDescription FROM Ritten ORDER BY "
                              "rowid"),
            (Rows { "T1|NULL|Dam 1 Amsterdam, bij het paleis", "T2|Stationsplein 1, Utrecht|Kerkstraat 5, Zeist" }));
        // One row is expected: the start and end points of a trip fill the columns of Ritten and
        // not this table. The count 15030.0 lies between T1's start of 15010.0 and end of 15052.0,
        // so a mix-up of the three would be seen.
        EXPECT_EQ(import.rows("SELECT tripID, pointDateTime, odo FROM Ritdetailpunten ORDER BY rowid"),
            (Rows { "T1|2024-03-01T08:20:00|15030.0" }));
        // Missing parts of an address are empty texts here, while a missing name is NULL: P1 has
        // four empty columns after its NULL, and P2 lacks only street and country.
        EXPECT_EQ(import.rows("SELECT poiID, poiName, streetname, postalCode, city, country FROM Pois ORDER BY rowid"),
            (Rows { "P1|NULL||||", "P2|Kantoor||3511 AA|Utrecht|" }));
    }
}

// Three copies of the sample that differ in their trip ids are read in one call. Trips and points
// must come in from each part, while the other records repeat the same keys.
TEST(XarImport, PartsOfOneAdministrationAreEachRead)
{
    // One import for the three files, since their rows have to meet in the same tables.
    FinancialImport import("RIT");
    std::vector<std::string> files;
    for (const char* part : { "1", "2", "3" }) {
        // Gives T1 a different id in each part, A1 to A3, and the next step does the same for T2
        // with B1 to B3. With equal ids the trips would be repeated keys like the drivers, and the
        // counts per trip below would mean nothing.
        std::string text = replaced(sample(), "<tripID>T1</tripID>", std::string("<tripID>A") + part + "</tripID>");
        text = replaced(text, "<tripID>T2</tripID>", std::string("<tripID>B") + part + "</tripID>");
        // Each part has its own file name, which the report needs to tell them apart.
        files.push_back(import.writeInput(std::string("rit_") + part + ".xar", text));
    }
    import::XmlImportOptions options;
    // Both options are set: the first for reading several files, the second for treating them as
    // parts of one administration.
    options.multipleFiles = true;
    options.partsOfOne = true;
    const Status read = import.read(files, "XAR", options);
    // The repeated keys of parts 2 and 3 may not make the read fail.
    ASSERT_TRUE(read.ok()) << read.error().message;
    // The general row is stored once per file and not once per administration.
    EXPECT_EQ(import.rows("SELECT count(*) FROM Algemeen"), (Rows { "3" }));
    // As in the sample, the first trip has three points and the second one. A point tied to a trip
    // of another part would shift these numbers.
    EXPECT_EQ(import.rows("SELECT tripID, count(*) FROM Ritdetailpunten GROUP BY tripID ORDER BY tripID"),
        (Rows { "A1|3", "A2|3", "A3|3", "B1|1", "B2|1", "B3|1" }));
    // The file counter ends at the number of files, so all three were reached.
    EXPECT_EQ(import.job().fileCurrent.load(), 3);
    // The master data of the later parts repeat the first part's keys.
    std::string report;
    for (const std::string& row : import.report())
        report += row + "\n";
    // Only the later parts are looked for: their drivers and vehicles are the ones that come
    // second and are refused.
    EXPECT_NE(report.find("rit_2.xar"), std::string::npos) << report;
    EXPECT_NE(report.find("rit_3.xar"), std::string::npos) << report;
}

// The damage sits in places where much has already been read, so rows may be waiting or written
// when the error is found. After the failure the tables must be empty all the same.
TEST(XarImport, AFailingFileLeavesNothingOfItself)
{
    // Kept in one variable, because the cuts and the chunk size below are worked out from the
    // length of this same text.
    const std::string whole = sample();
    // Each entry is a title, the text and the chunk size. In the second, all records are complete
    // and just the closing of the root is missing, so the fault appears only at the end of the
    // input. In the third, half the length plus one gives two chunks: for a text of 1000 bytes the
    // first would take 501, and the wrong tag comes after rows of the first chunk have been
    // handled.
    const std::vector<tallyrin::testing::DamagedFile> files = {
        { "a file cut off halfway", whole.substr(0, whole.size() / 2), 5'000'000 },
        { "a file cut off just before its last end tag", whole.substr(0, whole.rfind("</auditfile>")), 5'000'000 },
        { "a wrong end tag in the second chunk", replaced(whole, "</poi>", "</punt>"), whole.size() / 2 + 1 },
    };
    // The four counts are added into one number. As a count cannot be negative, the sum is zero
    // only when all four tables are empty.
    tallyrin::testing::expectDamagedFilesLeaveNothing("RIT", "XAR", "kapot.xar", files,
        "SELECT (SELECT count(*) FROM Bestuurders) + (SELECT count(*) FROM Ritten) + "
        "(SELECT count(*) FROM Ritdetailpunten) + (SELECT count(*) FROM Algemeen)");
}

} // namespace

} // namespace xar_import_test
