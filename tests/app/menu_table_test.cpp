#include "app/menu_table.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

using namespace tallyrin::app;

TEST(MenuTable, SixMenusWhoseEntriesFollowTheirParents)
{
    const std::vector<std::pair<std::string, std::string>> titles
        = { { "FileMenu", "&Bestand" }, { "MIAnalyse", "Analyse" }, { "MIAutomatiseren", "Automatiseren" },
              { "MENUberwerkingen", "Bewerk" }, { "SetupMenu", "&Instellingen" }, { "InfoMemu", "Info" } };
    std::map<std::string, std::set<int>> indexesByName;
    for (int builder = 0; builder < kMenuBuilderCount; ++builder) {
        const auto entries = menuBuilderEntries(builder);
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(std::string(entries[0].name), titles[builder].first);
        EXPECT_EQ(std::string(entries[0].caption), titles[builder].second);
        EXPECT_EQ(entries[0].kind, MenuEntryKind::Menu);
        EXPECT_TRUE(entries[0].parent.empty());

        std::set<std::string> menusSoFar;
        for (const MenuEntry& entry : entries) {
            SCOPED_TRACE(std::string(entry.name));
            if (&entry != &entries[0]) {
                EXPECT_EQ(menusSoFar.count(std::string(entry.parent)), 1u); // parent built before, in this menu
            }
            if (entry.kind == MenuEntryKind::Menu || entry.kind == MenuEntryKind::Submenu)
                menusSoFar.insert(std::string(entry.name));
            EXPECT_EQ(entry.kind == MenuEntryKind::Separator, entry.caption == "-");
            indexesByName[std::string(entry.name)].insert(entry.setIndex);
        }
    }
    EXPECT_TRUE(menuBuilderEntries(kMenuBuilderCount).empty());

    // Names are unique, except the numbered set MIstreep with members 1 and 0.
    std::map<std::string, std::set<int>> numberedSets;
    for (const auto& [name, indexes] : indexesByName) {
        if (indexes.size() > 1 || *indexes.begin() != kNoSetIndex)
            numberedSets[name] = indexes;
    }
    const std::map<std::string, std::set<int>> expected = {
        { "MexportDatabase", { 0 } },
        { "MimportDatabase", { 0 } },
        { "MIexportVisionplanner", { 1 } },
        { "MIstreep", { 0, 1 } },
        { "MIverloopGRBgrafisch", { 0 } },
        { "MIdayofweek", { 0 } },
        { "MIzoektermen", { 0 } },
        { "MixaaArtikelen", { 0 } },
        { "MixaaPerUur", { 1 } },
        { "MENUberwerkingen", { 1 } },
        { "MENUrelatiecodeTransactie", { 0 } },
        { "MIcentenNAAReuro", { 0 } },
        { "MIzoektermenSetup", { 1 } },
    };
    EXPECT_EQ(numberedSets, expected);
}

namespace {

using K = MenuEntryKind;

struct Item {
    const char* name;
    const char* caption;
    const char* parent; // empty for the bar
    int setIndex;
    MenuEntryKind kind;
};

// Every item of the six menus, left to right, each in the order it is
// appended: a submenu's title directly before its items.
const std::vector<std::vector<Item>> kMenus = {
    {
        { "FileMenu", "&Bestand", "", kNoSetIndex, K::Menu },
        { "MexportDatabase", "Export database", "FileMenu", 0, K::Command },
        { "MimportDatabase", "Import database", "FileMenu", 0, K::Command },
        { "UntitledSeparator", "-", "FileMenu", kNoSetIndex, K::Separator },
        { "MIoverigeExport", "Overige Exports", "FileMenu", kNoSetIndex, K::Submenu },
        { "MIfecFlat", "FEC Audit File (flat file)", "MIoverigeExport", kNoSetIndex, K::Command },
        { "MIexportGDPDU", "GDPDU (Duitsland)", "MIoverigeExport", kNoSetIndex, K::Command },
        { "MIexportVisionplanner", "Visionplanner sjabloon", "MIoverigeExport", 1, K::Command },
        { "MImanualImport", "Manuele import", "FileMenu", kNoSetIndex, K::Command },
        { "MIstreep", "-", "FileMenu", 1, K::Separator },
        { "MIexit", "Einde", "FileMenu", kNoSetIndex, K::Command },
    },
    {
        { "MIAnalyse", "Analyse", "", kNoSetIndex, K::Menu },
        { "MIadfINFO", "Auditfile Info", "MIAnalyse", kNoSetIndex, K::Command },
        { "MIsmartFilter", "Smart Filter", "MIAnalyse", kNoSetIndex, K::Command },
        { "MIkobaOptions", "Externe kolommenbalans", "MIAnalyse", kNoSetIndex, K::Submenu },
        { "MIkobaExternEDITOR", "Externe kolommenbalans import/edit", "MIkobaOptions", kNoSetIndex, K::Command },
        { "MIkobaoptionstripe", "-", "MIkobaOptions", kNoSetIndex, K::Separator },
        { "MIfinADFverglKOBAmetMUT", "Kolommenbalans BJ versus mutaties", "MIkobaOptions", kNoSetIndex, K::Command },
        { "MIfinADFvergAANSbeginbalans", "Kolommenbalans VJ met beginbalans", "MIkobaOptions", kNoSetIndex,
            K::Command },
        { "MIfinADFverglMapping", "Mapping", "MIkobaOptions", kNoSetIndex, K::Command },
        { "MImappingPerEntiteit", "Mapping per entiteit", "MIkobaOptions", kNoSetIndex, K::Command },
        { "MImappingDGB", "Mapping vs dagboek", "MIkobaOptions", kNoSetIndex, K::Command },
        { "MIriskclaasication", "Risicoclassificatie", "MIAnalyse", kNoSetIndex, K::Submenu },
        { "MIRISKcalculation", "Risicoclassificatie berekenen", "MIriskclaasication", kNoSetIndex, K::Command },
        { "MIstreeprisk", "-", "MIriskclaasication", kNoSetIndex, K::Separator },
        { "MIRISKsummary", "Samenvatting riskscore", "MIriskclaasication", kNoSetIndex, K::Command },
        { "MIRISKflagsSUM", "Samenvatting per flag", "MIriskclaasication", kNoSetIndex, K::Command },
        { "MIdash", "-", "MIAnalyse", kNoSetIndex, K::Separator },
        { "MIverkennend", "Basis verkenning", "MIAnalyse", kNoSetIndex, K::Submenu },
        { "MIgrootboek", "Proefsaldibalans", "MIverkennend", kNoSetIndex, K::Command },
        { "MIperiodeBalans", "Periodebalans", "MIverkennend", kNoSetIndex, K::Command },
        { "MIuitgebreidebalans", "Uitgebreide proefbalans", "MIverkennend", kNoSetIndex, K::Command },
        { "MImeerjarenbalans", "Meerjarenbalans", "MIverkennend", kNoSetIndex, K::Command },
        { "MImeerentiteitenBalans", "Multiple entiteiten balans", "MIverkennend", kNoSetIndex, K::Command },
        { "MIdagboek", "Dagboeken", "MIverkennend", kNoSetIndex, K::Command },
        { "MIgrbvsdagb", "Grootboek vs dagboek", "MIverkennend", kNoSetIndex, K::Command },
        { "MIrelaties", "Relaties (saldo)", "MIverkennend", kNoSetIndex, K::Command },
        { "MIrelatiesdetails", "Relatiedetails (adres, bank etc)", "MIverkennend", kNoSetIndex, K::Command },
        { "MIgrbkaart", "Grootboekkaart", "MIverkennend", kNoSetIndex, K::Command },
        { "MIverloopGRBgrafisch", "Grafisch verloop grootboeknr.", "MIverkennend", 0, K::Command },
        { "MIkwaliteit", "Kwaliteit", "MIAnalyse", kNoSetIndex, K::Submenu },
        { "MIboekingenNOTzero", "Boekingen niet in evenwicht", "MIkwaliteit", kNoSetIndex, K::Command },
        { "MIboekingenDOUBLE", "Dubbele boekingen", "MIkwaliteit", kNoSetIndex, K::Command },
        { "MIstatistiek", "Statistiek", "MIkwaliteit", kNoSetIndex, K::Command },
        { "MISubadministraties", "Subadministratie", "MIAnalyse", kNoSetIndex, K::Submenu },
        { "MIsubADMoverzicht", "Overzicht subadministraties", "MISubadministraties", kNoSetIndex, K::Command },
        { "MIsubadmisep01", "-", "MISubadministraties", kNoSetIndex, K::Separator },
        { "MIsubADMdebsaldo", "Subadministratie saldo", "MISubadministraties", kNoSetIndex, K::Command },
        { "MIsubADMdetails", "Subadministratie details", "MISubadministraties", kNoSetIndex, K::Command },
        { "MIbasisDETAILS", "Basis details (XAF 3.x)", "MIAnalyse", kNoSetIndex, K::Submenu },
        { "MIperioden", "Perioden", "MIbasisDETAILS", kNoSetIndex, K::Command },
        { "MIBTWcodes", "BTWcodes", "MIbasisDETAILS", kNoSetIndex, K::Command },
        { "MIprojecten", "Projecten", "MIbasisDETAILS", kNoSetIndex, K::Command },
        { "MIproducts", "Producten", "MIbasisDETAILS", kNoSetIndex, K::Command },
        { "MIcostIDs", "Kostendragers", "MIbasisDETAILS", kNoSetIndex, K::Command },
        { "MIsourceID", "Bronnen", "MIbasisDETAILS", kNoSetIndex, K::Command },
        { "MIusers", "Gebruikers", "MIbasisDETAILS", kNoSetIndex, K::Command },
        { "MIrgsanalyse", "RGS analyses (XAF 3.x + RGS)", "MIAnalyse", kNoSetIndex, K::Submenu },
        { "MIrgsBALRES", "RGS Balans en resultatenrekening", "MIrgsanalyse", kNoSetIndex, K::Command },
        { "MIratioRGS", "Ratioanalyse per periode", "MIrgsanalyse", kNoSetIndex, K::Command },
        { "MIkasverloop", "Verloop kas per periode", "MIrgsanalyse", kNoSetIndex, K::Command },
        { "MIverloopBank", "Verloop bank per periode", "MIrgsanalyse", kNoSetIndex, K::Command },
        { "MIFraude", "Fraude tools", "MIAnalyse", kNoSetIndex, K::Submenu },
        { "MIbenford", "Benford Law basis", "MIFraude", kNoSetIndex, K::Command },
        { "MIbenforddagb", "Benford Law uitgebreid", "MIFraude", kNoSetIndex, K::Command },
        { "MIdayofweek", "Transacties per weekdag", "MIFraude", 0, K::Command },
        { "MIfeestdagen", "Transacties op feestdagen", "MIFraude", kNoSetIndex, K::Command },
        { "MIdoubleBankAcc", "Dubbele bankrekeningnummers", "MIFraude", kNoSetIndex, K::Command },
        { "MIrondebedragen", "Ronde bedragen", "MIFraude", kNoSetIndex, K::Command },
        { "MIzoektermen", "Zoektermen (samenvatting)", "MIFraude", 0, K::Command },
        { "MIzoektermenDETAILS", "Zoektermen (details)", "MIFraude", kNoSetIndex, K::Command },
        { "Midash2", "-", "MIAnalyse", kNoSetIndex, K::Separator },
        { "MIxasLoonbasis", "XAS (Salaris) basisanalyses", "MIAnalyse", kNoSetIndex, K::Submenu },
        { "MIxasInhoudingsplichtige", "Inhoudingsplichtige details", "MIxasLoonbasis", kNoSetIndex, K::Command },
        { "MIxasWerknemersDetails", "Werknemers details", "MIxasLoonbasis", kNoSetIndex, K::Command },
        { "MIxasAUTOoverzicht", "Auto's overzicht", "MIxasLoonbasis", kNoSetIndex, K::Command },
        { "MIXASseperator10", "-", "MIxasLoonbasis", kNoSetIndex, K::Separator },
        { "MIxasLoonstaat", "Loonstaat", "MIxasLoonbasis", kNoSetIndex, K::Command },
        { "MIXASlooncomponenten", "Looncomponenten", "MIxasLoonbasis", kNoSetIndex, K::Command },
        { "MIxasLoondetails", "Loondetails per wknr en prd", "MIxasLoonbasis", kNoSetIndex, K::Command },
        { "MIxasPremiedruk", "Premiedruk", "MIxasLoonbasis", kNoSetIndex, K::Command },
        { "MIxasSVdagen", "SV dagen", "MIxasLoonbasis", kNoSetIndex, K::Command },
        { "MIXASseperator1", "-", "MIxasLoonbasis", kNoSetIndex, K::Separator },
        { "MIxasNettoLoonperPeriode", "Nettoloon per periode", "MIxasLoonbasis", kNoSetIndex, K::Command },
        { "MIxasNettoLoonPerMedewerker", "Nettoloon per medewerker", "MIxasLoonbasis", kNoSetIndex, K::Command },
        { "MIxasNettoLoonDetails", "Nettoloon details", "MIxasLoonbasis", kNoSetIndex, K::Command },
        { "MIxaaKassaBasis", "XAA (POS) basisanalyses", "MIAnalyse", kNoSetIndex, K::Submenu },
        { "MixaaTranRegels", "Transactieregels", "MIxaaKassaBasis", kNoSetIndex, K::Command },
        { "MixaaSeperator1", "-", "MIxaaKassaBasis", kNoSetIndex, K::Separator },
        { "MixaaMedewerkers", "POS medewerkers", "MIxaaKassaBasis", kNoSetIndex, K::Command },
        { "MixaaLocaties", "Locaties", "MIxaaKassaBasis", kNoSetIndex, K::Command },
        { "MixaaKassaregisters", "Kassaregisters", "MIxaaKassaBasis", kNoSetIndex, K::Command },
        { "MixaaArtikelen", "Artikelen", "MIxaaKassaBasis", 0, K::Command },
        { "MixaaRelaties", "Relaties", "MIxaaKassaBasis", kNoSetIndex, K::Command },
        { "MixaaSeperator2", "-", "MIxaaKassaBasis", kNoSetIndex, K::Separator },
        { "MixaaPerUur", "Transacties per uur", "MIxaaKassaBasis", 1, K::Command },
        { "MIxarBasis", "XAR (ritten) basisanalyse", "MIAnalyse", kNoSetIndex, K::Submenu },
        { "MIxarBestuurders", "Bestuurders overzicht", "MIxarBasis", kNoSetIndex, K::Command },
        { "MIxarVoertuigenOverzicht", "Voertuigen overzicht", "MIxarBasis", kNoSetIndex, K::Command },
        { "MIxarRittenOverzicht", "Ritten overzicht", "MIxarBasis", kNoSetIndex, K::Command },
    },
    {
        { "MIAutomatiseren", "Automatiseren", "", kNoSetIndex, K::Menu },
        { "MIautoExport", "Auto export", "MIAutomatiseren", kNoSetIndex, K::Command },
    },
    {
        { "MENUberwerkingen", "Bewerk", "", 1, K::Menu },
        { "MEMUrgsADD", "RGS codes bewerken", "MENUberwerkingen", kNoSetIndex, K::Command },
        { "MIGRBsoortEDIT", "Aanpassen AccID", "MENUberwerkingen", kNoSetIndex, K::Command },
        { "MIJRNomschEDIT", "Aanpassen jrnID", "MENUberwerkingen", kNoSetIndex, K::Command },
        { "UntitledSeparator0", "-", "MENUberwerkingen", kNoSetIndex, K::Separator },
        { "MENUsubVerrijken", "Aanpassen", "MENUberwerkingen", kNoSetIndex, K::Submenu },
        { "MENUrelatiecodeTransactie", "Relatiecodes aan alle regels toevoegen transactie (XAF2/3)", "MENUsubVerrijken",
            0, K::Command },
        { "MENUbtwVerrijk", "BTW-codes aan alle regels toevoegen transactie (XAF2/3)", "MENUsubVerrijken", kNoSetIndex,
            K::Command },
        { "MIperiodeNRupdate", "Aanpassen periode nummers", "MENUsubVerrijken", kNoSetIndex, K::Command },
        { "MIvoorloopnullen", "Voorloopnullen accID verwijderen", "MENUsubVerrijken", kNoSetIndex, K::Command },
        { "MItranIDfill", "Trnr vullen met docRef", "MENUsubVerrijken", kNoSetIndex, K::Command },
        { "MItranWisseldatums", "trDt en effDate omwisselen", "MENUsubVerrijken", kNoSetIndex, K::Command },
        { "MIcountryFillrelaties", "taxRegistrationCountry vullen op basis adressen", "MENUsubVerrijken", kNoSetIndex,
            K::Command },
        { "MIcounties2ISO2", "Landnamen naar ISO2 codes", "MENUsubVerrijken", kNoSetIndex, K::Command },
        { "MIverwijderNulAccID", "Verwijderen accID zonder transacties", "MENUsubVerrijken", kNoSetIndex, K::Command },
        { "MIxafANONIEM", "Anonimiseren", "MENUsubVerrijken", kNoSetIndex, K::Command },
        { "MIline", "-", "MENUsubVerrijken", kNoSetIndex, K::Separator },
        { "MIEpicor", "Reparatie Epicor auditfile", "MENUsubVerrijken", kNoSetIndex, K::Command },
        { "MITwinfieldJaareinde", "Twinfield jaareinde verwijderen (per. 56)", "MENUsubVerrijken", kNoSetIndex,
            K::Command },
        { "MENUsubCONV", "Conversies", "MENUberwerkingen", kNoSetIndex, K::Submenu },
        { "MIcentenNAAReuro", "Bedragen delen door 100 (ADF)", "MENUsubCONV", 0, K::Command },
        { "MIUSAtoEURdatumADF", "USA naar NL datum notatie (ADF)", "MENUsubCONV", kNoSetIndex, K::Command },
        { "MEMUsubMERGE", "Samenvoegen", "MENUberwerkingen", kNoSetIndex, K::Submenu },
        { "MIadfMERGE", "Samenvoegen auditfiles", "MEMUsubMERGE", kNoSetIndex, K::Command },
        { "MIxasBewerkingen", "XAS Bewerkingen", "MENUberwerkingen", kNoSetIndex, K::Submenu },
        { "MIxasREMOVEbsn", "BSN nummers verwijderen", "MIxasBewerkingen", kNoSetIndex, K::Command },
    },
    {
        { "SetupMenu", "&Instellingen", "", kNoSetIndex, K::Menu },
        { "MIchecks", "Import opties", "SetupMenu", kNoSetIndex, K::Submenu },
        { "MIcheckRelaties", "Alleen de relatietabel inlezen uit de eerste XAF (opgedeelde bestanden)", "MIchecks",
            kNoSetIndex, K::Switch },
        { "MIopeninbalanceADF", "Alleen opening balance uit eerste XAF lezen (opgedeelde bestanden)", "MIchecks",
            kNoSetIndex, K::Switch },
        { "MuniekeCompanyID", "Unieke CompanyID per auditfile (meerdere entiteiten)", "MIchecks", kNoSetIndex,
            K::Switch },
        { "MperiodeNummer", "Voorloopnul periodenummers", "MIchecks", kNoSetIndex, K::Switch },
        { "MIbijMultipleSortFiles", "Sorteren bestanden bij multiple", "MIchecks", kNoSetIndex, K::Switch },
        { "MIbewerkinst", "Database opties", "SetupMenu", kNoSetIndex, K::Submenu },
        { "MIDBcomprimeren", "DB altijd comprimeren", "MIbewerkinst", kNoSetIndex, K::Switch },
        { "MIcasheverwijderen", "Cache verwijderen", "SetupMenu", kNoSetIndex, K::Command },
        { "MIstreep", "-", "SetupMenu", 0, K::Separator },
        { "MXlsxODS", "Excel of ODS", "SetupMenu", kNoSetIndex, K::Submenu },
        { "MIxlsx", "XLSX (excel)", "MXlsxODS", kNoSetIndex, K::Switch },
        { "MIods", "ODS (open document)", "MXlsxODS", kNoSetIndex, K::Switch },
        { "MIsetExcelSplit", "Instellen split Excelbestand", "SetupMenu", kNoSetIndex, K::Command },
        { "MICSVbestandSplitsen", "CSV bestand ook splitsen", "SetupMenu", kNoSetIndex, K::Switch },
        { "MIsttreep2", "-", "SetupMenu", kNoSetIndex, K::Separator },
        { "MIzoektermenSetup", "Zoektermen bewerken", "SetupMenu", 1, K::Command },
        { "MImappingEDIT", "Eigen mappings bewerken", "SetupMenu", kNoSetIndex, K::Command },
    },
    {
        { "InfoMemu", "Info", "", kNoSetIndex, K::Menu },
        { "InfoM", "Info", "InfoMemu", kNoSetIndex, K::Command },
    },
};

std::string kindText(MenuEntryKind kind)
{
    switch (kind) {
    case K::Menu:
        return "menu";
    case K::Submenu:
        return "submenu";
    case K::Command:
        return "command";
    case K::Switch:
        return "switch";
    case K::Separator:
        return "separator";
    }
    return "?";
}

std::string line(
    std::string_view name, std::string_view caption, std::string_view parent, int setIndex, MenuEntryKind kind)
{
    return std::string(name) + " \"" + std::string(caption) + "\" in " + std::string(parent.empty() ? "bar" : parent)
        + (setIndex == kNoSetIndex ? std::string() : " #" + std::to_string(setIndex)) + " " + kindText(kind);
}

} // namespace

TEST(MenuTable, EveryMenuHoldsTheItemsOfItsTableInOrder)
{
    ASSERT_EQ(kMenus.size(), static_cast<std::size_t>(kMenuBuilderCount));
    for (int builder = 0; builder < kMenuBuilderCount; ++builder) {
        SCOPED_TRACE(builder);
        std::vector<std::string> expected;
        for (const Item& item : kMenus[static_cast<std::size_t>(builder)])
            expected.push_back(line(item.name, item.caption, item.parent, item.setIndex, item.kind));
        std::vector<std::string> built;
        for (const MenuEntry& entry : menuBuilderEntries(builder))
            built.push_back(line(entry.name, entry.caption, entry.parent, entry.setIndex, entry.kind));
        EXPECT_EQ(built, expected);
    }
}

TEST(MenuTable, FamilyTableNamesBuiltItemsAndCodesMatchWithoutCase)
{
    std::set<std::string> built;
    for (int builder = 0; builder < kMenuBuilderCount; ++builder) {
        for (const MenuEntry& entry : menuBuilderEntries(builder)) {
            if (entry.kind != MenuEntryKind::Separator)
                built.insert(std::string(entry.name));
        }
    }
    EXPECT_EQ(familyMenuTable().size(), 21u);
    for (const FamilyMenuRow& row : familyMenuTable())
        EXPECT_EQ(built.count(std::string(row.name)), 1u) << row.name;

    EXPECT_EQ(menuFamilyFromCode("fin"), MenuFamily::FIN);
    EXPECT_EQ(menuFamilyFromCode("Sal"), MenuFamily::SAL);
    EXPECT_EQ(menuFamilyFromCode("POS"), MenuFamily::POS);
    EXPECT_EQ(menuFamilyFromCode("rit"), MenuFamily::RIT);
    EXPECT_EQ(menuFamilyFromCode(""), std::nullopt);
    EXPECT_EQ(menuFamilyFromCode("FINX"), std::nullopt);
    // Items the table does not name are enabled for every family.
    EXPECT_TRUE(menuItemEnabled("MIadfINFO", MenuFamily::RIT));
    EXPECT_FALSE(menuItemEnabled("MIAutomatiseren", MenuFamily::SAL));
}
