/*
 * Holds the table definitions of four database families and creates a working database from such a
 * list. A caller gets a list by family code or through one of the accessors and passes it to
 * createWorkingDatabase, which opens or makes the file and adds the tables that aren't there yet.
 * Tables are matched by name alone, so calling it again on a complete file changes nothing unless
 * the risk table is to be dropped. The upgrade takes its missing tables from the financial list; a
 * column added to a definition here reaches existing tables only through a step there.
 */
#include "database/working_schema.h"

#include "core/string_helpers.h"
#include "database/drilldown_indexes.h"
#include "database/write_access.h"
#include "platform/sqlite.h"

#include <array>
#include <string>
#include <system_error>
#include <vector>

namespace tallyrin::database {

namespace {

// Financial family: flat auditfiles, XAF 2.0, 3.x and 4.0, SAF-T, FEC XML and manual imports.
constexpr std::array kFinancial {
    TableSchema { "Generiek", "CREATE TABLE Generiek (veld TEXT, info TEXT)" },
    TableSchema { "Algemeen",
        "CREATE TABLE Algemeen (fiscalYear TEXT, startDate TEXT, endDate TEXT, curCode TEXT, dateCreated TEXT, "
        "softwareDesc TEXT, softwareVersion TEXT, RGSVersion TEXT, ADFtype TEXT, companyIdent TEXT, "
        "Commercenr TEXT, companyName TEXT, taxRegistrationCountry TEXT, taxRegIdent TEXT, "
        "sourceFileName TEXT)" },
    TableSchema { "Adressen",
        "CREATE TABLE Adressen (custSupID TEXT, ADRESsoort TEXT, ADRESstatus TEXT, streetname TEXT, "
        "number TEXT, numberExtension TEXT, property TEXT, city TEXT, postalCode TEXT, region TEXT, "
        "country TEXT, companyIdent TEXT, fiscalYear TEXT, "
        "UNIQUE (custSupID, companyIdent, fiscalYear, ADRESsoort))" },
    TableSchema { "Relaties",
        "CREATE TABLE Relaties (custSupID TEXT, CUSTstatus TEXT, custSupName TEXT, contact TEXT, "
        "telephone TEXT, fax TEXT, eMail TEXT, website TEXT, commerceNr TEXT, taxRegistrationCountry TEXT, "
        "taxRegIdent TEXT, relationshipID TEXT, custSupTp TEXT, opBalDesc REAL, opBalTp TEXT, "
        "clBalDesc REAL, clBalTp TEXT, custSupGrpID TEXT, custCreditLimit REAL, supplierLimit REAL, "
        "companyIdent TEXT, fiscalYear TEXT, UNIQUE (custSupID, companyIdent, fiscalYear))" },
    TableSchema { "Bankrekeningen",
        "CREATE TABLE Bankrekeningen (custSupID TEXT, BANKstatus TEXT, bankAccNr TEXT, bankIdCd TEXT, "
        "companyIdent TEXT, fiscalYear TEXT, "
        "UNIQUE (custSupID, companyIdent, fiscalYear, bankAccNr, BANKstatus))" },
    TableSchema { "Logboek",
        "CREATE TABLE Logboek (ID TEXT, LOGsoort TEXT, userID TEXT, changeDateTime TEXT, "
        "changeDescription TEXT, companyIdent TEXT, fiscalYear TEXT)" },
    TableSchema { "Grootboek",
        "CREATE TABLE Grootboek (accID TEXT, accDesc TEXT, accTp TEXT, leadCode TEXT, leadDescription TEXT, "
        "leadReference TEXT, leadCrossRef TEXT, CUSTOMmap1 TEXT, companyIdent TEXT, fiscalYear TEXT, "
        "UNIQUE (accID, companyIdent, fiscalYear))" },
    TableSchema { "Basics",
        "CREATE TABLE Basics (basicType TEXT, basicID TEXT, basicDesc TEXT, companyIdent TEXT, "
        "fiscalYear TEXT)" },
    TableSchema { "BTWcodes",
        "CREATE TABLE BTWcodes (vatID TEXT, vatDesc TEXT, vatToPayAccID TEXT, vatToClaimAccID TEXT, "
        "companyIdent TEXT, fiscalYear TEXT)" },
    TableSchema { "Perioden",
        "CREATE TABLE Perioden (periodNumber TEXT, periodDesc TEXT, startDatePeriod TEXT, "
        "startTimePeriod TEXT, endDatePeriod TEXT, endTimePeriod TEXT, companyIdent TEXT, fiscalYear TEXT)" },
    TableSchema { "Subadministratie",
        "CREATE TABLE Subadministratie (sbType TEXT, sbSoort TEXT, sbDesc TEXT, linesCount INTEGER, "
        "totalDebit REAL, totalCredit REAL, companyIdent TEXT, fiscalYear TEXT)" },
    TableSchema { "Subadmregel",
        "CREATE TABLE Subadmregel (sbType TEXT, nr TEXT, jrnID TEXT, trNr TEXT, trLineNr TEXT, desc TEXT, "
        "amnt REAL, amntTp TEXT, docRef TEXT, recRef TEXT, matchKeyID TEXT, custSupID TEXT, invRef, "
        "invPurSalTp, invTp TEXT, invDt TEXT, invDueDt TEXT, mutTp TEXT, costID TEXT, prodID TEXT, "
        "projID TEXT, artGrpID TEXT, qntityID TEXT, qntity REAL, curCode TEXT, curAmnt REAL, vatID TEXT, "
        "vatPerc REAL, vatAmnt REAL, vatAmntTp TEXT, companyIdent TEXT, fiscalYear TEXT, subledgerRowID INTEGER)" },
    TableSchema { "Dagboek",
        "CREATE TABLE Dagboek (jrnID TEXT, desc TEXT, jrnTp TEXT, offsetAccID TEXT, bankAccNr TEXT, "
        "companyIdent TEXT, fiscalYear TEXT, UNIQUE (jrnID, companyIdent, fiscalYear))" },
    TableSchema { "Transacties",
        "CREATE TABLE Transacties (nr TEXT, jrnID TEXT, desc TEXT, periodNumber TEXT, trDt TEXT, amnt REAL, "
        "amntTp TEXT, sourceID TEXT, userID TEXT, companyIdent TEXT, fiscalYear TEXT)" },
    TableSchema { "Transactieregels",
        "CREATE TABLE Transactieregels (Trnr TEXT, jrnID TEXT, periodNumber TEXT, trDt TEXT, Trdesc TEXT, "
        "sourceID TEXT, userID TEXT, nr TEXT, accID TEXT, docRef TEXT, effDate TEXT, Settdate TEXT, "
        "desc TEXT, amnt REAL, amntTp TEXT, amntOriginalSign TEXT, recRef TEXT, matchKeyID TEXT, "
        "custSupID TEXT, invRef TEXT, orderRef TEXT, receivingDocRef TEXT, shipDocRef TEXT, costID TEXT, "
        "prodID TEXT, projID TEXT, artGrpID TEXT, workCostArrRef TEXT, qntityID TEXT, qntity REAL, "
        "bankAccNr TEXT, bankIdCd TEXT, offsetBankAccNr TEXT, curCode TEXT, curAmnt REAL, vatID TEXT, "
        "vatPerc REAL, vatAmnt REAL, vatAmntTp TEXT, companyIdent TEXT, fiscalYear TEXT)" },
    TableSchema { "BTWdetails",
        "CREATE TABLE BTWdetails (Trnr TEXT, jrnID TEXT, nr TEXT, Soort TEXT, vatID TEXT, vatPerc TEXT, "
        "vatAmnt REAL, vatAmntTp TEXT, companyIdent TEXT, fiscalYear TEXT, lineRowID INTEGER)" },
    TableSchema { "Kolommenbalans",
        "CREATE TABLE Kolommenbalans (accID TEXT, accDesc TEXT, CUSTOMmap1 TEXT, AmtCurrent REAL, "
        "AmtPrevious REAL, mappingGroup TEXT, companyIdent TEXT, fiscalYear TEXT, "
        "UNIQUE (accID, companyIdent, fiscalYear))" },
    TableSchema { "RisicoclassificatieTR",
        "CREATE TABLE RisicoclassificatieTR (trRowID INTEGER, amnt REAL, z2_abs REAL, roundScore INTEGER, "
        "flag_Z2 INTEGER, flag_Round INTEGER, flag_jrnID INTEGER, flag_sign INTEGER, flag_words INTEGER, "
        "Words TEXT, flag_weekend INTEGER, flag_holiday INTEGER, flag_error INTEGER, flag_amnt INTEGER, "
        "flag_rare INTEGER, RiskScore INTEGER, UNIQUE (trRowID))" },
};

// Payroll family (XAS): no keys, no companyIdent or fiscalYear.
constexpr std::array kPayroll {
    TableSchema { "Generiek", "CREATE TABLE Generiek (veld TEXT, info TEXT)" },
    TableSchema { "Algemeen",
        "CREATE TABLE Algemeen (BrCd TEXT, AandatAud TEXT, Bljr TEXT, TotLnLbPh REAL, "
        "TotAantInkVrhVast REAL, AudfileBstmdVCd TEXT, ADFtype TEXT, sourceFileName TEXT)" },
    TableSchema { "Inhoudingsplichtige",
        "CREATE TABLE Inhoudingsplichtige (Nm TEXT, TwDlNm TEXT, IndERDWGA TEXT, IngdatERDWGA TEXT, "
        "EnddatERDWGA TEXT, IndERDZW TEXT, IngdatERDZW TEXT, EnddatERDZW TEXT, streetname TEXT, number TEXT, "
        "numberExtension TEXT, city TEXT, postalCode TEXT, country TEXT, Lhnr TEXT, KlntnrLsb TEXT, "
        "RelNr TEXT, ValCd TEXT, NmAppl TEXT, VerAppl TEXT)" },
    TableSchema {
        "InhoudingsplichtigeHeffing", "CREATE TABLE InhoudingsplichtigeHeffing (SoortHeffing TEXT, InhAmt REAL)" },
    TableSchema { "looncomponent",
        "CREATE TABLE looncomponent (IdLncmp TEXT, OmsLncmp TEXT, LncmpCd TEXT, WzBlCd TEXT, "
        "BrutoNetto TEXT, LncmpTypeCd TEXT)" },
    TableSchema { "werknemer",
        "CREATE TABLE werknemer (SofiNr TEXT, Persnr TEXT, Gebdat TEXT, SignNm TEXT, Voorl TEXT, Voorv TEXT, "
        "Gesl TEXT, Nat TEXT)" },
    TableSchema { "legitimatiebewijs",
        "CREATE TABLE legitimatiebewijs (SofiNr TEXT, Persnr TEXT, SrtLegbCd TEXT, NrLegb TEXT, DatAfg TEXT, "
        "DatGtm TEXT, PltsAfg TEXT)" },
    TableSchema { "adressen",
        "CREATE TABLE adressen (SofiNr TEXT, Persnr TEXT, SoortAdres TEXT, Ingdat TEXT, Enddat TEXT, "
        "Locoms TEXT, Pc TEXT, Wnpl TEXT, Straat TEXT, Huisnr TEXT, HuisToev TEXT, RegBtl TEXT, LandCd TEXT, "
        "Landnm TEXT)" },
    TableSchema { "inkomstenverhoudingVast",
        "CREATE TABLE inkomstenverhoudingVast (SofiNr TEXT, Persnr TEXT, inkVnr TEXT, NumIV TEXT, "
        "Ingdat TEXT, Enddat TEXT, RdEndDnstvbndOm TEXT, CdRdnEindArbov TEXT, RdBeeindCd TEXT, "
        "RdnEindFlx TEXT, SrtInkCd TEXT, BrpOms TEXT, CAOCd TEXT, CdCaoInl TEXT, AanslnrUWV TEXT, "
        "JrlnTbBzBel REAL)" },
    TableSchema { "sector",
        "CREATE TABLE sector (SofiNr TEXT, Persnr TEXT, inkVnr TEXT, DatAanvSect TEXT, DatEindSect TEXT, "
        "Sect TEXT)" },
    TableSchema { "auto",
        "CREATE TABLE auto (SofiNr TEXT, Persnr TEXT, inkVnr TEXT, Ingdat TEXT, Enddat TEXT, Kenteken TEXT, "
        "LandCd TEXT, GebrAuto TEXT, CdRdnGnBijt TEXT, CatprijsAuto REAL, Bijtelperc REAL, WrdPrGebrAut REAL, "
        "WrknBijdrAut REAL)" },
    TableSchema { "loontijdvak",
        "CREATE TABLE loontijdvak (SofiNr TEXT, Persnr TEXT, Prdnr TEXT, inkVnr TEXT, Ingdat TEXT, "
        "Enddat TEXT, AantSV TEXT)" },
    TableSchema { "urenregistratie",
        "CREATE TABLE urenregistratie (SofiNr TEXT, Persnr TEXT, Prdnr TEXT, inkVnr TEXT, SrtUrnCd TEXT, "
        "AantUrn REAL, BdrTar REAL, projID TEXT)" },
    TableSchema { "inkomstenverhoudingVariabel",
        "CREATE TABLE inkomstenverhoudingVariabel (SofiNr TEXT, Persnr TEXT, Prdnr TEXT, inkVnr TEXT)" },
    TableSchema { "VariabelDetailElement",
        "CREATE TABLE VariabelDetailElement (SofiNr TEXT, Persnr TEXT, Prdnr TEXT, inkVnr TEXT, "
        "Element TEXT, Waarde TEXT)" },
    TableSchema { "wknrLooncomponent",
        "CREATE TABLE wknrLooncomponent (SofiNr TEXT, Persnr TEXT, Prdnr TEXT, inkVnr TEXT, IdLncmp TEXT, "
        "LnOverPrdnr TEXT, IbanRknr TEXT, Bdr REAL)" },
    TableSchema { "wknrGrondslagPremieloon",
        "CREATE TABLE wknrGrondslagPremieloon (SofiNr TEXT, Persnr TEXT, Prdnr TEXT, inkVnr TEXT, "
        "IdGrPrLn TEXT, Bdr REAL)" },
    TableSchema { "specPremieSectorfonds",
        "CREATE TABLE specPremieSectorfonds (Sect TEXT, RisGrp TEXT, PrLnWgf REAL, PrWgf REAL)" },
    TableSchema { "Basics", "CREATE TABLE Basics (basicType TEXT, basicID TEXT, basicDesc TEXT)" },
};

// Cash-register family (XAA).
constexpr std::array kCashRegister {
    TableSchema { "Generiek", "CREATE TABLE Generiek (veld TEXT, info TEXT)" },
    TableSchema { "Algemeen",
        "CREATE TABLE Algemeen (fiscalYear TEXT, startDate TEXT, endDate TEXT, curCode TEXT, dateCreated TEXT, "
        "softwareDesc TEXT, softwareVersion TEXT, compID TEXT, ADFtype TEXT, companyIdent TEXT, "
        "companyName TEXT, taxRegistrationCountry TEXT, taxRegIdent TEXT, sourceFileName TEXT)" },
    TableSchema { "Adressen",
        "CREATE TABLE Adressen (custSupID TEXT, ADRESsoort TEXT, ADRESstatus TEXT, streetname TEXT, "
        "number TEXT, numberExtension TEXT, property TEXT, city TEXT, postalCode TEXT, region TEXT, "
        "country TEXT, companyIdent TEXT, fiscalYear TEXT, "
        "UNIQUE (custSupID, companyIdent, fiscalYear, ADRESsoort))" },
    TableSchema { "Relaties",
        "CREATE TABLE Relaties (custSupID TEXT, CUSTstatus TEXT, custSupName TEXT, contact TEXT, "
        "telephone TEXT, fax TEXT, eMail TEXT, website TEXT, commerceNr TEXT, taxRegistrationCountry TEXT, "
        "taxRegIdent TEXT, custSupTp TEXT, companyIdent TEXT, fiscalYear TEXT, "
        "UNIQUE (custSupID, companyIdent, fiscalYear))" },
    TableSchema { "Medewerkers",
        "CREATE TABLE Medewerkers (empID TEXT, dateOfEntry TEXT, timeOfEntry TEXT, firstName TEXT, "
        "surname TEXT, roleType TEXT, companyIdent TEXT, fiscalYear TEXT)" },
    TableSchema { "Artikelen",
        "CREATE TABLE Artikelen (artID TEXT, dateOfEntry TEXT, artGroupID TEXT, artDesc TEXT, "
        "companyIdent TEXT, fiscalYear TEXT)" },
    TableSchema { "Grootboek",
        "CREATE TABLE Grootboek (accID TEXT, accDesc TEXT, accTp TEXT, taxoRef TEXT, entryPointRef TEXT, "
        "conceptRef TEXT, companyIdent TEXT, fiscalYear TEXT, UNIQUE (accID, companyIdent, fiscalYear))" },
    TableSchema { "Basics",
        "CREATE TABLE Basics (basicType TEXT, basicID TEXT, basicDesc TEXT, predefinedBasicID TEXT, "
        "companyIdent TEXT, fiscalYear TEXT)" },
    TableSchema { "BTWcodes",
        "CREATE TABLE BTWcodes (vatID TEXT, vatDesc TEXT, vatToPayAccID TEXT, vatToClaimAccID TEXT, "
        "dateOfEntry TEXT, standardVatCode TEXT, companyIdent TEXT, fiscalYear TEXT)" },
    TableSchema { "Perioden",
        "CREATE TABLE Perioden (periodNumber TEXT, periodDesc TEXT, startDatePeriod TEXT, "
        "startTimePeriod TEXT, endDatePeriod TEXT, endTimePeriod TEXT, companyIdent TEXT, fiscalYear TEXT)" },
    TableSchema { "Locaties",
        "CREATE TABLE Locaties (name TEXT, streetname TEXT, number TEXT, numberExtension TEXT, property TEXT, "
        "city TEXT, postalCode TEXT, region TEXT, country TEXT, companyIdent TEXT, fiscalYear TEXT)" },
    TableSchema { "Kassaregisters",
        "CREATE TABLE Kassaregisters (registerID TEXT, regDesc TEXT, locationName TEXT, "
        "totTransAmntIn TEXT, totTransAmntEx TEXT, companyIdent TEXT, fiscalYear TEXT)" },
    TableSchema { "Events",
        "CREATE TABLE Events (eventID TEXT, locationName TEXT, registerID TEXT, eventType TEXT, "
        "transID TEXT, empID TEXT, eventDate TEXT, eventTime TEXT, eventText TEXT, companyIdent TEXT, "
        "fiscalYear TEXT)" },
    TableSchema { "Kassatransacties",
        "CREATE TABLE Kassatransacties (nr TEXT, transID TEXT, transType TEXT, transAmntIn REAL, "
        "transAmntEx REAL, totVatAmnt REAL, totDscAmnt REAL, totRaiseAmnt REAL, totPaidAmnt REAL, "
        "amntTp TEXT, jrnID TEXT, empID TEXT, custSupID TEXT, periodNumber INTEGER, transDate TEXT, "
        "transTime TEXT, bookDate TEXT, bookTime TEXT, invoiceID TEXT, refID TEXT, desc TEXT, "
        "locationName TEXT, registerID TEXT, companyIdent TEXT, fiscalYear TEXT)" },
    TableSchema { "Kassatransactieregels",
        "CREATE TABLE Kassatransactieregels (Trnr TEXT, transID TEXT, transType TEXT, nr TEXT, lineID TEXT, "
        "lineType TEXT, artGroupID TEXT, artID TEXT, qnt REAL, lineAmntIn REAL, lineAmntEx REAL, "
        "totLineDscAmnt REAL, totLineRaiseAmnt REAL, amntTp TEXT, ppu REAL, costPrice REAL, costID TEXT, "
        "costObjID TEXT, projID TEXT, empID TEXT, lineAmntInAccID TEXT, stockAccID TEXT, "
        "costPriceAccID TEXT, cashTransLineDescr TEXT, lineDate TEXT, lineTime TEXT, jrnID TEXT, "
        "RGSRefExt TEXT, periodNumber INTEGER, transDate TEXT, transTime TEXT, bookDate TEXT, bookTime TEXT, "
        "invoiceID TEXT, refID TEXT, desc TEXT, custSupID TEXT, vatID TEXT, vatPerc TEXT, vatAmnt REAL, "
        "vatAmntTp TEXT, vatBasAmnt TEXT, locationName TEXT, registerID TEXT, companyIdent TEXT, "
        "fiscalYear TEXT)" },
    TableSchema { "BTWdetails",
        "CREATE TABLE BTWdetails (Trnr TEXT, jrnID TEXT, nr TEXT, Soort TEXT, vatID TEXT, vatPerc TEXT, "
        "vatAmnt REAL, vatAmntTp TEXT, vatBasAmnt TEXT, companyIdent TEXT, fiscalYear TEXT, lineRowID INTEGER)" },
};

// Trip-registration family (XAR). The foreign keys are declarations only: the
// program never switches their enforcement on.
constexpr std::array kTrip {
    TableSchema { "Generiek", "CREATE TABLE Generiek (veld TEXT, info TEXT)" },
    TableSchema { "Algemeen",
        "CREATE TABLE Algemeen (fileFormat TEXT, fileFormatVersion TEXT, dateTimeCreated TEXT, "
        "reportingType TEXT, reportingStartDateTime TEXT, reportingEndDateTime TEXT, "
        "ITServiceProvider_name TEXT, ITServiceProvider_identificationNr TEXT, employerName TEXT, "
        "registrationNr TEXT, sofiNr TEXT)" },
    TableSchema { "Bestuurders",
        "CREATE TABLE Bestuurders (driverID TEXT PRIMARY KEY, fiscalStatusCode INTEGER, bsn TEXT, "
        "initials TEXT, prefix TEXT, familyName TEXT, streetname TEXT, number TEXT, numberExtension TEXT, "
        "locationDescription TEXT, postalCode TEXT, city TEXT, country TEXT)" },
    TableSchema { "Voertuigen",
        "CREATE TABLE Voertuigen (vehicleID TEXT PRIMARY KEY, vehicleRegistrationNr TEXT, VIN TEXT, "
        "vehicleRegistrationType INTEGER, vehicleName TEXT, vehicleMake TEXT, vehicleModel TEXT, "
        "country TEXT)" },
    TableSchema { "Voertuigsystemen",
        "CREATE TABLE Voertuigsystemen (vehicleSystemID TEXT PRIMARY KEY, distanceDeterminationType TEXT, "
        "locationDeterminationType TEXT, productName TEXT, hardwareDesc TEXT, hardwareVersion TEXT, "
        "softwareDesc TEXT, softwareVersion TEXT, firmwareVersion TEXT, qualityMark TEXT, "
        "qualityMarkNr TEXT, qualityMarkCertNr TEXT)" },
    TableSchema { "Gebruiksperioden",
        "CREATE TABLE Gebruiksperioden (usePeriodID TEXT PRIMARY KEY, driverID TEXT NOT NULL, "
        "vehicleID TEXT NOT NULL, usePeriodStartDateTime TEXT NOT NULL, usePeriodEndDateTime TEXT)" },
    TableSchema { "VoertuigEnSysteem",
        "CREATE TABLE VoertuigEnSysteem (vehicleAndVehicleSystemID TEXT PRIMARY KEY, "
        "vehicleID TEXT NOT NULL, vehicleSystemID TEXT NOT NULL, startDateTime TEXT NOT NULL, "
        "endDateTime TEXT)" },
    TableSchema { "Ritten",
        "CREATE TABLE Ritten (tripID TEXT PRIMARY KEY, history TEXT, vehicleID TEXT NOT NULL, "
        "driverID TEXT NOT NULL, tripRegType TEXT, tripType TEXT, tripMixedIndicator TEXT, "
        "tripCommuteIndicator TEXT, tripDescription TEXT, tripDistance REAL, tripStartDateTime TEXT, "
        "tripEndDateTime TEXT, startStreetname TEXT, startNumber TEXT, startNumberExtension TEXT, "
        "startPostalCode TEXT, startCity TEXT, startRegion TEXT, startCountry TEXT, "
        "startLocationDescription TEXT, endStreetname TEXT, endNumber TEXT, endNumberExtension TEXT, "
        "endPostalCode TEXT, endCity TEXT, endRegion TEXT, endCountry TEXT, endLocationDescription TEXT, "
        "vehicleOdoMeterCountStart REAL, vehicleOdoMeterCountEnd REAL, vehicleOdoMeterCountEndDateTime TEXT, "
        "privateDistance REAL, businessDistance REAL, commuteDistance REAL, deviantIndicator INTEGER, "
        "deviantDistance REAL, deviantDescription TEXT, startPointDateTime TEXT, startLat REAL, "
        "startLon REAL, startSat INTEGER, startFix INTEGER, startDop REAL, startPoiID TEXT, "
        "endPointDateTime TEXT, endLat REAL, endLon REAL, endSat INTEGER, endFix INTEGER, endDop REAL, "
        "endPoiID TEXT, changeByUserName TEXT, changeDateTime TEXT, changeDescription TEXT, "
        "FOREIGN KEY (vehicleID) REFERENCES Voertuigen (vehicleID), "
        "FOREIGN KEY (driverID) REFERENCES Bestuurders (driverID))" },
    TableSchema { "Ritdetailpunten",
        "CREATE TABLE Ritdetailpunten (tripDetailPointID INTEGER PRIMARY KEY AUTOINCREMENT, "
        "tripID TEXT NOT NULL, pointDateTime TEXT NOT NULL, lat REAL NOT NULL, lon REAL NOT NULL, "
        "sat INTEGER, fix INTEGER, dop REAL, poiID TEXT, odo REAL, "
        "FOREIGN KEY (tripID) REFERENCES Ritten (tripID))" },
    TableSchema { "Pois",
        "CREATE TABLE Pois (poiID TEXT PRIMARY KEY, poiName TEXT, poiType INTEGER NOT NULL, "
        "startDateTime TEXT, endDateTime TEXT, lat REAL, lon REAL, driverID TEXT, streetname TEXT NOT NULL, "
        "number TEXT, locationDescription TEXT, postalCode TEXT NOT NULL, city TEXT NOT NULL, region TEXT, "
        "country TEXT NOT NULL)" },
    TableSchema { "Events",
        "CREATE TABLE Events (eventID TEXT PRIMARY KEY, vehicleSystemID TEXT NOT NULL, "
        "dateTime TEXT NOT NULL, predefinedEventType TEXT, customEventTypeID TEXT, "
        "FOREIGN KEY (vehicleSystemID) REFERENCES Voertuigsystemen (vehicleSystemID))" },
    TableSchema { "CustomEventTypes",
        "CREATE TABLE CustomEventTypes (customEventTypeID TEXT PRIMARY KEY, customEventType TEXT NOT NULL, "
        "customEventTypeDescription TEXT NOT NULL)" },
};

// Puts the common text for a failed creation before the detail and passes the path separately, so
// callers of createWorkingDatabase get one form of message whether the cause is an empty path, a
// folder, a CREATE TABLE or the commit.
Error createError(const std::filesystem::path& file, std::string_view detail)
{
    return Error::make(ErrorKind::Database, std::string(kCreateFailedMessage) + std::string(detail), file.string());
}

} // namespace

// Apart from Generiek and RisicoclassificatieTR these tables carry companyIdent and fiscalYear,
// and where they have a UNIQUE set it includes both. Account "1000" of company "001" can stand
// once under "2022" and once under "2023", but a second row for "2023" is refused. SQLite counts
// NULLs as different from each other, so rows with a NULL in such a set aren't held to it. The
// span points to a constant array and stays valid for the whole run.
std::span<const TableSchema> financialTables()
{
    return kFinancial;
}
// Without keys the database refuses no duplicates, so writing the same rows twice stores them
// twice. Names such as Algemeen and Basics also occur in other lists with other columns: here
// Algemeen has BrCd and Bljr and no fiscalYear, so a query written for one family may not run on
// another. wknrLooncomponent already has LnOverPrdnr, the column the upgrade adds to older payroll
// files.
std::span<const TableSchema> payrollTables()
{
    return kPayroll;
}
// Column types differ between tables, which matters in comparisons. Kassatransacties stores its
// amounts as REAL, but the totals of Kassaregisters are TEXT, where "9" sorts after "10" unless
// cast. periodNumber is TEXT in Perioden and INTEGER in the two transaction tables; SQLite then
// compares numerically, so "01" matches 1. Adressen, Relaties and Grootboek refuse a second row
// with the same key values; the other tables accept repeats.
std::span<const TableSchema> cashRegisterTables()
{
    return kCashRegister;
}
// Apart from Generiek and Algemeen these tables have a primary key, so a second trip with the same
// tripID is refused. Because the foreign keys aren't enforced, a trip may name a vehicle that
// Voertuigen doesn't hold, but vehicleID and driverID are NOT NULL and can't be left out.
// Ritdetailpunten numbers its own points: with tripDetailPointID left out or NULL, SQLite assigns
// the next value and doesn't reuse the numbers of deleted rows.
std::span<const TableSchema> tripTables()
{
    return kTrip;
}

// The comparison is exact, whereas UPDATEadfDB ignores case: "FIN" gives the financial tables here
// and "fin" the empty list.
std::span<const TableSchema> tablesOfFamily(std::string_view family)
{
    if (family == "FIN")
        return kFinancial;
    if (family == "SAL")
        return kPayroll;
    if (family == "POS")
        return kCashRegister;
    if (family == "RIT")
        return kTrip;
    // An unknown code isn't reported as an error. Passed on to createWorkingDatabase, the empty
    // list adds no tables and can still end in success, so a caller that needs tables has to test
    // for an empty span.
    return {};
}

// Works in a fixed order: check the path, make the folder, open the file, drop the risk table if
// asked, read the names of the tables present, then create the absent ones in one transaction. The
// names are read after the drop because they decide what gets created. The list must name each
// table once: names created in the loop aren't added to the ones read earlier, so a repeat would
// run its CREATE TABLE twice and fail.
Status createWorkingDatabase(const std::filesystem::path& file, std::span<const TableSchema> tables, bool dropRisk)
{
    // SQLite takes an empty name as a request for a temporary database that disappears on closing,
    // so without this test the creation could seem to succeed and leave no file.
    if (file.empty())
        return createError(file, "geen databasebestand opgegeven");
    installWorkingOpener();

    std::error_code ec;
    // A bare name such as "werk.sqlite" has an empty parent path and refers to the current folder,
    // so there is nothing to create.
    const std::filesystem::path folder = file.parent_path();
    if (!folder.empty() && !std::filesystem::exists(folder, ec)) {
        // create_directory makes a single level. For "data/2023/werk.sqlite" it makes "2023" when
        // "data" exists; without "data" it sets the error code and the creation stops here. The
        // test is on the code and not on the return value, which is also false when the folder has
        // appeared in the meantime.
        std::filesystem::create_directory(folder, ec);
        if (ec)
            return createError(file, "map " + folder.string() + " kan niet gemaakt worden: " + ec.message());
    }

    // Has to be asked before the open, which may itself make the file. An existing file is opened
    // without the create mode, a new one with it; if the question itself fails, the file counts as
    // new.
    const bool existed = std::filesystem::exists(file, ec);
    auto opened = sqlite::Database::open(WriteAccessGrant::grant(), file.string(),
        existed ? sqlite::OpenMode::ReadWrite : sqlite::OpenMode::ReadWriteCreate);
    if (!opened) {
        // Prefixes the message of the original error and keeps the rest of it, where createError
        // would build a new error of kind Database.
        Error e = opened.error();
        e.message = std::string(kCreateFailedMessage) + e.message;
        return e;
    }
    sqlite::Database& db = opened.value();

    if (dropRisk) {
        // Runs ahead of the transaction, so it takes effect at once and stays in effect when a
        // later table can't be created. IF EXISTS lets a new file, or one without the table, pass.
        // When the given list contains this table, the loop below makes it again, empty.
        Status dropped = db.exec("DROP TABLE IF EXISTS " + std::string(kRiskTable));
        if (!dropped)
            return dropped;
    }

    auto names = db.tableNames();
    if (!names)
        return names.error();
    // Refers to the vector inside names, which stays alive until the function returns.
    const std::vector<std::string>& present = *names;
    // SQLite ignores the case of ASCII letters in table names, so this comparison has to do the
    // same. With an exact one, a file holding "adressen" would seem to lack "Adressen", and the
    // CREATE TABLE would fail because the table exists.
    auto isPresent = [&](std::string_view name) {
        for (const std::string& p : present)
            if (equalsNoCase(p, name))
                return true;
        return false;
    };

    // Makes the new tables one unit: if the tenth statement fails, the nine before it aren't
    // committed either. Without it SQLite would commit each statement by itself and could leave a
    // partly built file. Declared after the database, it is also destroyed before it.
    sqlite::Transaction transaction(db);
    if (!transaction.beginStatus())
        return transaction.beginStatus();
    for (const TableSchema& table : tables) {
        // A table that is present stays as it is, rows and columns included. Its columns aren't
        // compared with the definition, so an older form of the table keeps its older columns
        // here.
        if (isPresent(table.name))
            continue;
        // The statements have no IF NOT EXISTS and depend on the test above. That test uses the
        // entry's name while SQLite uses the one in the statement, so the two have to agree: if
        // they differed, the first call would succeed and the next would try to create the same
        // table again.
        Status created = db.exec(std::string(table.createSql));
        if (!created)
            return createError(file, created.error().message);
    }
    // The tables become permanent only with the commit, which can still fail, for example on a
    // full disk or a lock held by another connection.
    Status committed = transaction.commit();
    if (!committed)
        return createError(file, committed.error().message);
    return Status::success();
}

} // namespace tallyrin::database
