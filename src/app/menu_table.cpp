/*
 * Describes the program's menus as constant tables and answers by item name which items may be
 * used when. menuBuilderEntries hands out the rows of one menu, from which a caller can build it
 * from top to bottom. Two separate rules then govern the items: menuItemEnabled looks up the
 * family in kFamilyTable, and itemsNeedingWorkingDatabase lists the items that depend on a working
 * database. Neither rule consults the other, so a caller has to combine them. The item name is the
 * link between the tables, so a renamed item must be renamed in each table that mentions it.
 */
#include "app/menu_table.h"

#include "core/string_helpers.h"

namespace tallyrin::app {

namespace {

using K = MenuEntryKind;
// Fills the fourth column of a row that has no set index. The rows that do have one use 0 or 1, so
// 0 is a real value there and must not be written to mean "nothing".
constexpr int none = kNoSetIndex;

// The columns are item name, caption, parent item, set index and kind. The parent column alone
// expresses the nesting: MIfecFlat hangs under MIoverigeExport, while MImanualImport, a few rows
// on, names FileMenu again and so is back at the first level. In all six menu tables the first row
// is the menu itself, with an empty parent, and a parent's row stands before the rows that name
// it, so one forward pass can attach everything. Keep to that order when adding rows.
constexpr MenuEntry kFileMenu[] = {
    { "FileMenu", "&Bestand", "", none, K::Menu },
    { "MexportDatabase", "Export database", "FileMenu", 0, K::Command },
    { "MimportDatabase", "Import database", "FileMenu", 0, K::Command },
    { "UntitledSeparator", "-", "FileMenu", none, K::Separator },
    { "MIoverigeExport", "Overige Exports", "FileMenu", none, K::Submenu },
    { "MIfecFlat", "FEC Audit File (flat file)", "MIoverigeExport", none, K::Command },
    { "MIexportGDPDU", "GDPDU (Duitsland)", "MIoverigeExport", none, K::Command },
    { "MIexportVisionplanner", "Visionplanner sjabloon", "MIoverigeExport", 1, K::Command },
    { "MImanualImport", "Manuele import", "FileMenu", none, K::Command },
    { "MIstreep", "-", "FileMenu", 1, K::Separator },
    { "MIexit", "Einde", "FileMenu", none, K::Command },
};

// The submenus hang directly under MIAnalyse and contain only commands and separators, so the
// nesting stops there. Each of these submenus has a row in kFamilyTable, which is why their
// commands have none of their own. MIadfINFO and MIsmartFilter have no family row either and stay
// enabled for every family. A new submenu without a family row would do the same.
constexpr MenuEntry kAnalyseMenu[] = {
    { "MIAnalyse", "Analyse", "", none, K::Menu },
    { "MIadfINFO", "Auditfile Info", "MIAnalyse", none, K::Command },
    { "MIsmartFilter", "Smart Filter", "MIAnalyse", none, K::Command },

    { "MIkobaOptions", "Externe kolommenbalans", "MIAnalyse", none, K::Submenu },
    { "MIkobaExternEDITOR", "Externe kolommenbalans import/edit", "MIkobaOptions", none, K::Command },
    { "MIkobaoptionstripe", "-", "MIkobaOptions", none, K::Separator },
    { "MIfinADFverglKOBAmetMUT", "Kolommenbalans BJ versus mutaties", "MIkobaOptions", none, K::Command },
    { "MIfinADFvergAANSbeginbalans", "Kolommenbalans VJ met beginbalans", "MIkobaOptions", none, K::Command },
    { "MIfinADFverglMapping", "Mapping", "MIkobaOptions", none, K::Command },
    { "MImappingPerEntiteit", "Mapping per entiteit", "MIkobaOptions", none, K::Command },
    { "MImappingDGB", "Mapping vs dagboek", "MIkobaOptions", none, K::Command },

    { "MIriskclaasication", "Risicoclassificatie", "MIAnalyse", none, K::Submenu },
    { "MIRISKcalculation", "Risicoclassificatie berekenen", "MIriskclaasication", none, K::Command },
    { "MIstreeprisk", "-", "MIriskclaasication", none, K::Separator },
    { "MIRISKsummary", "Samenvatting riskscore", "MIriskclaasication", none, K::Command },
    { "MIRISKflagsSUM", "Samenvatting per flag", "MIriskclaasication", none, K::Command },

    { "MIdash", "-", "MIAnalyse", none, K::Separator },

    { "MIverkennend", "Basis verkenning", "MIAnalyse", none, K::Submenu },
    { "MIgrootboek", "Proefsaldibalans", "MIverkennend", none, K::Command },
    { "MIperiodeBalans", "Periodebalans", "MIverkennend", none, K::Command },
    { "MIuitgebreidebalans", "Uitgebreide proefbalans", "MIverkennend", none, K::Command },
    { "MImeerjarenbalans", "Meerjarenbalans", "MIverkennend", none, K::Command },
    { "MImeerentiteitenBalans", "Multiple entiteiten balans", "MIverkennend", none, K::Command },
    { "MIdagboek", "Dagboeken", "MIverkennend", none, K::Command },
    { "MIgrbvsdagb", "Grootboek vs dagboek", "MIverkennend", none, K::Command },
    { "MIrelaties", "Relaties (saldo)", "MIverkennend", none, K::Command },
    { "MIrelatiesdetails", "Relatiedetails (adres, bank etc)", "MIverkennend", none, K::Command },
    { "MIgrbkaart", "Grootboekkaart", "MIverkennend", none, K::Command },
    { "MIverloopGRBgrafisch", "Grafisch verloop grootboeknr.", "MIverkennend", 0, K::Command },

    { "MIkwaliteit", "Kwaliteit", "MIAnalyse", none, K::Submenu },
    { "MIboekingenNOTzero", "Boekingen niet in evenwicht", "MIkwaliteit", none, K::Command },
    { "MIboekingenDOUBLE", "Dubbele boekingen", "MIkwaliteit", none, K::Command },
    { "MIstatistiek", "Statistiek", "MIkwaliteit", none, K::Command },

    { "MISubadministraties", "Subadministratie", "MIAnalyse", none, K::Submenu },
    { "MIsubADMoverzicht", "Overzicht subadministraties", "MISubadministraties", none, K::Command },
    { "MIsubadmisep01", "-", "MISubadministraties", none, K::Separator },
    { "MIsubADMdebsaldo", "Subadministratie saldo", "MISubadministraties", none, K::Command },
    { "MIsubADMdetails", "Subadministratie details", "MISubadministraties", none, K::Command },

    { "MIbasisDETAILS", "Basis details (XAF 3.x)", "MIAnalyse", none, K::Submenu },
    { "MIperioden", "Perioden", "MIbasisDETAILS", none, K::Command },
    { "MIBTWcodes", "BTWcodes", "MIbasisDETAILS", none, K::Command },
    { "MIprojecten", "Projecten", "MIbasisDETAILS", none, K::Command },
    { "MIproducts", "Producten", "MIbasisDETAILS", none, K::Command },
    { "MIcostIDs", "Kostendragers", "MIbasisDETAILS", none, K::Command },
    { "MIsourceID", "Bronnen", "MIbasisDETAILS", none, K::Command },
    { "MIusers", "Gebruikers", "MIbasisDETAILS", none, K::Command },

    { "MIrgsanalyse", "RGS analyses (XAF 3.x + RGS)", "MIAnalyse", none, K::Submenu },
    { "MIrgsBALRES", "RGS Balans en resultatenrekening", "MIrgsanalyse", none, K::Command },
    { "MIratioRGS", "Ratioanalyse per periode", "MIrgsanalyse", none, K::Command },
    { "MIkasverloop", "Verloop kas per periode", "MIrgsanalyse", none, K::Command },
    { "MIverloopBank", "Verloop bank per periode", "MIrgsanalyse", none, K::Command },

    { "MIFraude", "Fraude tools", "MIAnalyse", none, K::Submenu },
    { "MIbenford", "Benford Law basis", "MIFraude", none, K::Command },
    { "MIbenforddagb", "Benford Law uitgebreid", "MIFraude", none, K::Command },
    { "MIdayofweek", "Transacties per weekdag", "MIFraude", 0, K::Command },
    { "MIfeestdagen", "Transacties op feestdagen", "MIFraude", none, K::Command },
    { "MIdoubleBankAcc", "Dubbele bankrekeningnummers", "MIFraude", none, K::Command },
    { "MIrondebedragen", "Ronde bedragen", "MIFraude", none, K::Command },
    { "MIzoektermen", "Zoektermen (samenvatting)", "MIFraude", 0, K::Command },
    { "MIzoektermenDETAILS", "Zoektermen (details)", "MIFraude", none, K::Command },

    { "Midash2", "-", "MIAnalyse", none, K::Separator },

    { "MIxasLoonbasis", "XAS (Salaris) basisanalyses", "MIAnalyse", none, K::Submenu },
    { "MIxasInhoudingsplichtige", "Inhoudingsplichtige details", "MIxasLoonbasis", none, K::Command },
    { "MIxasWerknemersDetails", "Werknemers details", "MIxasLoonbasis", none, K::Command },
    { "MIxasAUTOoverzicht", "Auto's overzicht", "MIxasLoonbasis", none, K::Command },
    { "MIXASseperator10", "-", "MIxasLoonbasis", none, K::Separator },
    { "MIxasLoonstaat", "Loonstaat", "MIxasLoonbasis", none, K::Command },
    { "MIXASlooncomponenten", "Looncomponenten", "MIxasLoonbasis", none, K::Command },
    { "MIxasLoondetails", "Loondetails per wknr en prd", "MIxasLoonbasis", none, K::Command },
    { "MIxasPremiedruk", "Premiedruk", "MIxasLoonbasis", none, K::Command },
    { "MIxasSVdagen", "SV dagen", "MIxasLoonbasis", none, K::Command },
    { "MIXASseperator1", "-", "MIxasLoonbasis", none, K::Separator },
    { "MIxasNettoLoonperPeriode", "Nettoloon per periode", "MIxasLoonbasis", none, K::Command },
    { "MIxasNettoLoonPerMedewerker", "Nettoloon per medewerker", "MIxasLoonbasis", none, K::Command },
    { "MIxasNettoLoonDetails", "Nettoloon details", "MIxasLoonbasis", none, K::Command },

    { "MIxaaKassaBasis", "XAA (POS) basisanalyses", "MIAnalyse", none, K::Submenu },
    { "MixaaTranRegels", "Transactieregels", "MIxaaKassaBasis", none, K::Command },
    { "MixaaSeperator1", "-", "MIxaaKassaBasis", none, K::Separator },
    { "MixaaMedewerkers", "POS medewerkers", "MIxaaKassaBasis", none, K::Command },
    { "MixaaLocaties", "Locaties", "MIxaaKassaBasis", none, K::Command },
    { "MixaaKassaregisters", "Kassaregisters", "MIxaaKassaBasis", none, K::Command },
    { "MixaaArtikelen", "Artikelen", "MIxaaKassaBasis", 0, K::Command },
    { "MixaaRelaties", "Relaties", "MIxaaKassaBasis", none, K::Command },
    { "MixaaSeperator2", "-", "MIxaaKassaBasis", none, K::Separator },
    { "MixaaPerUur", "Transacties per uur", "MIxaaKassaBasis", 1, K::Command },

    { "MIxarBasis", "XAR (ritten) basisanalyse", "MIAnalyse", none, K::Submenu },
    { "MIxarBestuurders", "Bestuurders overzicht", "MIxarBasis", none, K::Command },
    { "MIxarVoertuigenOverzicht", "Voertuigen overzicht", "MIxarBasis", none, K::Command },
    { "MIxarRittenOverzicht", "Ritten overzicht", "MIxarBasis", none, K::Command },
};

// The menu and its one command both have a family row, while only the command is in the list of
// items that need a working database. That need therefore falls on MIautoExport and not on the
// menu title.
constexpr MenuEntry kAutomatiserenMenu[] = {
    { "MIAutomatiseren", "Automatiseren", "", none, K::Menu },
    { "MIautoExport", "Auto export", "MIAutomatiseren", none, K::Command },
};

// The menu title has no family row, but its direct children other than the separator do. For FIN
// that leaves six of them enabled, for SAL only MIxasBewerkingen, and for POS and RIT none,
// although the title itself stays enabled. A new direct child needs a family row to follow this
// pattern; without one it is enabled for all four.
constexpr MenuEntry kBewerkMenu[] = {
    { "MENUberwerkingen", "Bewerk", "", 1, K::Menu },
    { "MEMUrgsADD", "RGS codes bewerken", "MENUberwerkingen", none, K::Command },
    { "MIGRBsoortEDIT", "Aanpassen AccID", "MENUberwerkingen", none, K::Command },
    { "MIJRNomschEDIT", "Aanpassen jrnID", "MENUberwerkingen", none, K::Command },
    { "UntitledSeparator0", "-", "MENUberwerkingen", none, K::Separator },
    { "MENUsubVerrijken", "Aanpassen", "MENUberwerkingen", none, K::Submenu },
    { "MENUrelatiecodeTransactie", "Relatiecodes aan alle regels toevoegen transactie (XAF2/3)", "MENUsubVerrijken", 0,
        K::Command },
    { "MENUbtwVerrijk", "BTW-codes aan alle regels toevoegen transactie (XAF2/3)", "MENUsubVerrijken", none,
        K::Command },
    { "MIperiodeNRupdate", "Aanpassen periode nummers", "MENUsubVerrijken", none, K::Command },
    { "MIvoorloopnullen", "Voorloopnullen accID verwijderen", "MENUsubVerrijken", none, K::Command },
    { "MItranIDfill", "Trnr vullen met docRef", "MENUsubVerrijken", none, K::Command },
    { "MItranWisseldatums", "trDt en effDate omwisselen", "MENUsubVerrijken", none, K::Command },
    { "MIcountryFillrelaties", "taxRegistrationCountry vullen op basis adressen", "MENUsubVerrijken", none,
        K::Command },
    { "MIcounties2ISO2", "Landnamen naar ISO2 codes", "MENUsubVerrijken", none, K::Command },
    { "MIverwijderNulAccID", "Verwijderen accID zonder transacties", "MENUsubVerrijken", none, K::Command },
    { "MIxafANONIEM", "Anonimiseren", "MENUsubVerrijken", none, K::Command },
    { "MIline", "-", "MENUsubVerrijken", none, K::Separator },
    { "MIEpicor", "Reparatie Epicor auditfile", "MENUsubVerrijken", none, K::Command },
    { "MITwinfieldJaareinde", "Twinfield jaareinde verwijderen (per. 56)", "MENUsubVerrijken", none, K::Command },
    { "MENUsubCONV", "Conversies", "MENUberwerkingen", none, K::Submenu },
    { "MIcentenNAAReuro", "Bedragen delen door 100 (ADF)", "MENUsubCONV", 0, K::Command },
    { "MIUSAtoEURdatumADF", "USA naar NL datum notatie (ADF)", "MENUsubCONV", none, K::Command },
    { "MEMUsubMERGE", "Samenvoegen", "MENUberwerkingen", none, K::Submenu },
    { "MIadfMERGE", "Samenvoegen auditfiles", "MEMUsubMERGE", none, K::Command },
    { "MIxasBewerkingen", "XAS Bewerkingen", "MENUberwerkingen", none, K::Submenu },
    { "MIxasREMOVEbsn", "BSN nummers verwijderen", "MIxasBewerkingen", none, K::Command },
};

// The only table with Switch rows. Their names are the ones readStartupSettings returns with its
// check marks, so a renamed switch must be renamed there too or its stored state no longer reaches
// it. MIxlsx and MIods are two switches for one setting: start-up names just the one that is to be
// checked. The name MIstreep also occurs in kFileMenu, so names are not unique across the tables;
// both rows are separators, and neither rule table mentions them.
constexpr MenuEntry kInstellingenMenu[] = {
    { "SetupMenu", "&Instellingen", "", none, K::Menu },
    { "MIchecks", "Import opties", "SetupMenu", none, K::Submenu },
    { "MIcheckRelaties", "Alleen de relatietabel inlezen uit de eerste XAF (opgedeelde bestanden)", "MIchecks", none,
        K::Switch },
    { "MIopeninbalanceADF", "Alleen opening balance uit eerste XAF lezen (opgedeelde bestanden)", "MIchecks", none,
        K::Switch },
    { "MuniekeCompanyID", "Unieke CompanyID per auditfile (meerdere entiteiten)", "MIchecks", none, K::Switch },
    { "MperiodeNummer", "Voorloopnul periodenummers", "MIchecks", none, K::Switch },
    { "MIbijMultipleSortFiles", "Sorteren bestanden bij multiple", "MIchecks", none, K::Switch },
    { "MIbewerkinst", "Database opties", "SetupMenu", none, K::Submenu },
    { "MIDBcomprimeren", "DB altijd comprimeren", "MIbewerkinst", none, K::Switch },
    { "MIcasheverwijderen", "Cache verwijderen", "SetupMenu", none, K::Command },
    { "MIstreep", "-", "SetupMenu", 0, K::Separator },
    { "MXlsxODS", "Excel of ODS", "SetupMenu", none, K::Submenu },
    { "MIxlsx", "XLSX (excel)", "MXlsxODS", none, K::Switch },
    { "MIods", "ODS (open document)", "MXlsxODS", none, K::Switch },
    { "MIsetExcelSplit", "Instellen split Excelbestand", "SetupMenu", none, K::Command },
    { "MICSVbestandSplitsen", "CSV bestand ook splitsen", "SetupMenu", none, K::Switch },
    { "MIsttreep2", "-", "SetupMenu", none, K::Separator },
    { "MIzoektermenSetup", "Zoektermen bewerken", "SetupMenu", 1, K::Command },
    { "MImappingEDIT", "Eigen mappings bewerken", "SetupMenu", none, K::Command },
};

// Neither row occurs in the family table or the working database list, so no rule here disables
// them. The command finds its menu through the exact spelling InfoMemu; change both places
// together.
constexpr MenuEntry kInfoMenu[] = {
    { "InfoMemu", "Info", "", none, K::Menu },
    { "InfoM", "Info", "InfoMemu", none, K::Command },
};

// The position in this array is the builder number that menuBuilderEntries takes: 0 gives
// kFileMenu, 3 gives kBewerkMenu and 5 gives kInfoMenu. Moving a line therefore changes which menu
// a number stands for. A new table needs kMenuBuilderCount raised as well, since an extra
// initializer does not compile, while a count that is too high leaves empty spans at the end.
constexpr std::array<std::span<const MenuEntry>, kMenuBuilderCount> kBuilders = {
    kFileMenu,
    kAnalyseMenu,
    kAutomatiserenMenu,
    kBewerkMenu,
    kInstellingenMenu,
    kInfoMenu,
};

// Cell values for kFamilyTable below, whose four cells follow the order of its heading. Every row
// there is on for exactly one family. The rows name submenus and direct children of a menu, plus
// the menu MIAutomatiseren; commands inside a submenu are left out because the submenu's row
// covers them.
constexpr bool on = true;
constexpr bool off = false;

//                                          FIN  SAL  POS  RIT
constexpr FamilyMenuRow kFamilyTable[] = {
    { "MIoverigeExport", { on, off, off, off } },
    { "MIverkennend", { on, off, off, off } },
    { "MIkwaliteit", { on, off, off, off } },
    { "MIkobaOptions", { on, off, off, off } },
    { "MISubadministraties", { on, off, off, off } },
    { "MIbasisDETAILS", { on, off, off, off } },
    { "MIrgsanalyse", { on, off, off, off } },
    { "MIFraude", { on, off, off, off } },
    { "MIxasLoonbasis", { off, on, off, off } },
    { "MIxaaKassaBasis", { off, off, on, off } },
    { "MIxarBasis", { off, off, off, on } },
    { "MIriskclaasication", { on, off, off, off } },
    { "MIAutomatiseren", { on, off, off, off } },
    { "MIautoExport", { on, off, off, off } },
    { "MEMUrgsADD", { on, off, off, off } },
    { "MIGRBsoortEDIT", { on, off, off, off } },
    { "MIJRNomschEDIT", { on, off, off, off } },
    { "MEMUsubMERGE", { on, off, off, off } },
    { "MENUsubCONV", { on, off, off, off } },
    { "MENUsubVerrijken", { on, off, off, off } },
    { "MIxasBewerkingen", { off, on, off, off } },
};

} // namespace

// Returns a view of the constant rows, so nothing is copied and the result stays valid for the
// whole run.
std::span<const MenuEntry> menuBuilderEntries(int builder)
{
    // Tested while the number is still signed: -1 cast to size_t would become a huge index. A
    // number outside the range gives an empty span, so a loop over the result simply does nothing.
    if (builder < 0 || builder >= kMenuBuilderCount)
        return {};
    return kBuilders[static_cast<std::size_t>(builder)];
}

// Turns a family code into the enum value by its position in kFamilyCodes.
std::optional<MenuFamily> menuFamilyFromCode(std::string_view code)
{
    for (std::size_t i = 0; i < kFamilyCodes.size(); ++i) {
        // The cast holds only while the enumerators of MenuFamily have the values 0, 1, 2 and so
        // on in the order of kFamilyCodes: a match on the third code gives i = 2 and thus the
        // family with value 2. Reordering one of the two without the other would silently give the
        // wrong family.
        if (equalsNoCase(code, kFamilyCodes[i]))
            return static_cast<MenuFamily>(i);
    }
    // An unknown code is reported as no family and not mapped to a default, so the caller has to
    // decide what the menus show then.
    return std::nullopt;
}

// Gives out the same rows that menuItemEnabled searches, for a caller that wants to walk all
// family-dependent items in one go. An item that is missing here does not depend on the family, so
// such a walk should leave it as it is.
std::span<const FamilyMenuRow> familyMenuTable()
{
    return kFamilyTable;
}

// Lists the items that are of use only with a working database. Where a whole submenu depends on
// it, only the submenu is named, as with MIFraude. The risk submenu is the exception: its two
// summaries are named one by one, so that MIRISKcalculation stays outside the rule. Import, manual
// import and exit are absent as well, so this list does not stop a user without a database from
// getting one or leaving.
std::span<const std::string_view> itemsNeedingWorkingDatabase()
{
    // Static, because the returned span points into this array and would dangle if it were a local
    // that ends with the call.
    static constexpr std::string_view kItems[] = {
        // "Bestand": what writes the working database out.
        "MexportDatabase",
        "MIoverigeExport",
        // "Analyse", except the risk settings and calculation window.
        "MIadfINFO",
        "MIsmartFilter",
        "MIkobaOptions",
        "MIRISKsummary",
        "MIRISKflagsSUM",
        "MIverkennend",
        "MIkwaliteit",
        "MISubadministraties",
        "MIbasisDETAILS",
        "MIrgsanalyse",
        "MIFraude",
        "MIxasLoonbasis",
        "MIxaaKassaBasis",
        "MIxarBasis",
        // "Automatiseren", "Bewerk" and the result cache of "Instellingen".
        "MIautoExport",
        "MEMUrgsADD",
        "MIGRBsoortEDIT",
        "MIJRNomschEDIT",
        "MENUsubVerrijken",
        "MENUsubCONV",
        "MEMUsubMERGE",
        "MIxasBewerkingen",
        "MIcasheverwijderen",
    };
    return kItems;
}

// Tells whether the family allows an item, by the item's own row only. The parent is not
// consulted: MIxasLoonstaat has no row and gives true for FIN, although its submenu MIxasLoonbasis
// gives false. A caller that disables items one by one must therefore handle the submenu itself.
// The answer also says nothing about a working database being present; MIadfINFO gives true here
// and is still in the list above.
bool menuItemEnabled(std::string_view name, MenuFamily family)
{
    // A linear search in which upper and lower case count, unlike the family codes. The first row
    // with the name decides, so a second row for the same item would have no effect.
    for (const FamilyMenuRow& row : kFamilyTable) {
        if (row.name == name)
            return row.enabledFor(family);
    }
    // No row means no restriction. A name misspelled in kFamilyTable therefore shows up as an item
    // that is enabled for every family, not as an error.
    return true;
}

} // namespace tallyrin::app
