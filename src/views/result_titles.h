/*
 * Keeps the window titles as compile-time views on string literals, so they stay valid for the
 * whole run and can be compared or copied without setup. Each text serves both as a caption and as
 * a key, so changing one character changes what a comparison against it accepts. Some texts are
 * equal to another or are the beginning of another. A caller therefore has to choose between
 * comparing the whole text, comparing a prefix, and comparing the title together with the family.
 */
#pragma once

// The titles the menu commands give their result windows. The drill-down and
// tooltip rules recognise a view by some of them, so both take them from here.

#include <string_view>

namespace tallyrin::views::titles {

// Ledger.
inline constexpr std::string_view kKobaVersusMutaties = "Vergelijk kolommenbalans met mutaties";
inline constexpr std::string_view kKobaVersusBeginbalans = "Vergelijk kolommenbalans met beginbalans";
// Also the beginning of the next two titles: a prefix test on this text accepts all three, so only
// a whole-text comparison singles it out.
inline constexpr std::string_view kMapping = "Mappingsoverzicht";
inline constexpr std::string_view kMappingPerEntiteit = "Mappingsoverzicht per entiteit";
inline constexpr std::string_view kMappingVersusDagboek = "Mappingsoverzicht versus dagboek";
inline constexpr std::string_view kRiskSummary = "Samenvatting risicoscore";
inline constexpr std::string_view kRiskFlags = "Samenvatting per flag";
inline constexpr std::string_view kProefsaldi = "Proefsaldi balans";
inline constexpr std::string_view kPeriodebalans = "Periodebalans";
inline constexpr std::string_view kUitgebreideProefbalans = "Uitgebreide proefbalans";
inline constexpr std::string_view kMeerjarenbalans = "Meerjarenbalans";
inline constexpr std::string_view kMeerEntiteitenBalans = "Multiple entiteiten balans";
inline constexpr std::string_view kDagboek = "Dagboek";
inline constexpr std::string_view kGrootboekVersusDagboek = "Grootboek versus Dagboek";
// The same text as kKassaRelaties and the beginning of kRelatiedetails, so neither equality nor a
// prefix identifies the ledger view without the family.
inline constexpr std::string_view kRelaties = "Relaties";
inline constexpr std::string_view kRelatiedetails = "Relatiesdetails";
inline constexpr std::string_view kNietInEvenwicht = "Boekingen niet in evenwicht";
inline constexpr std::string_view kDubbeleBoekingen = "(Mogelijke) dubbele boekingen";
inline constexpr std::string_view kStatistiek = "Statistiek";
// A complete title that nevertheless starts with the text of kSubadministratie; a prefix test on
// that shorter text accepts this one too.
inline constexpr std::string_view kSubadministratieOverzicht = "Subadministratie overzicht";
// Followed by the subledger kind.
inline constexpr std::string_view kSubadministratie = "Subadministratie";
// The trailing " - " belongs to the constant, so appended text needs no separator of its own. A
// finished title with such a suffix matches by prefix, not by equality.
inline constexpr std::string_view kSubadministratieSaldo = "Subadministratie (saldo) - ";
// Shares its first 18 characters, "Subadministratie (", with the saldo title; a prefix must reach
// past them to tell the two apart.
inline constexpr std::string_view kSubadministratieDetails = "Subadministratie (details) - ";
inline constexpr std::string_view kPerioden = "Perioden";
inline constexpr std::string_view kBtwCodes = "BTW codes";
inline constexpr std::string_view kProjecten = "Projecten";
inline constexpr std::string_view kProducten = "Producten";
inline constexpr std::string_view kKostendragers = "Kostendragers";
inline constexpr std::string_view kBronnen = "Bronnen";
inline constexpr std::string_view kGebruikers = "Gebruikers";
inline constexpr std::string_view kRgsBalansResultaat = "RGS Balans en resultatenrekening";
inline constexpr std::string_view kRatioanalyse = "Ratioanalyse per periode";
inline constexpr std::string_view kVerloopKas = "Verloop kas per eind periode";
inline constexpr std::string_view kVerloopBank = "Verloop banken per eind periode";
inline constexpr std::string_view kBenford = "Benfords Law - basis";
// The first 16 characters, "Transacties per ", are shared with kFeestdag and with
// kTransactiesPerUur of the cash register group, so the last word decides.
inline constexpr std::string_view kWeekdag = "Transacties per weekdag";
inline constexpr std::string_view kFeestdag = "Transacties per feestdag";
inline constexpr std::string_view kDubbeleBankrekeningen = "Dubbele bankrekeningnummers";
inline constexpr std::string_view kRondeBedragen = "Ronde bedragen";
inline constexpr std::string_view kZoektermSamenvatting = "Zoekterm analyse samenvatting";
inline constexpr std::string_view kZoektermDetails = "Zoekterm details";

// Payroll.
inline constexpr std::string_view kInhoudingsplichtige = "Inhoudingsplichtige details";
inline constexpr std::string_view kWerknemersDetails = "Werknemers details";
inline constexpr std::string_view kAutoOverzicht = "Auto overzicht";
inline constexpr std::string_view kLoonstaat = "Loonstaat";
inline constexpr std::string_view kLooncomponenten = "Looncomponenten";
inline constexpr std::string_view kLoondetails = "Loondetails per werknemer en periode";
inline constexpr std::string_view kPremiedruk = "Premiedruk";
inline constexpr std::string_view kSvDagen = "SV dagen";
inline constexpr std::string_view kNettoloonPerPeriode = "Nettoloon per periode";
inline constexpr std::string_view kNettoloonPerWerknemer = "Nettoloon per werknemer";
inline constexpr std::string_view kNettoloonDetails = "Nettoloon details";

// Cash register.
inline constexpr std::string_view kKassaTransactieregels = "Transactieregels";
inline constexpr std::string_view kPosWerknemers = "POS werknemers";
inline constexpr std::string_view kLocaties = "Locaties";
inline constexpr std::string_view kKassaregisters = "Kassaregisters";
inline constexpr std::string_view kArtikelen = "Artikelen";
// Compares equal to kRelaties; ViewContext carries the family beside the title, which can keep the
// ledger and cash register views apart.
inline constexpr std::string_view kKassaRelaties = "Relaties";
inline constexpr std::string_view kTransactiesPerUur = "Transacties per uur";

// Trips.
inline constexpr std::string_view kBestuurders = "Bestuurders overzicht";
inline constexpr std::string_view kVoertuigen = "Voertuigen overzicht";
inline constexpr std::string_view kRitten = "Ritten overzicht";

} // namespace tallyrin::views::titles
