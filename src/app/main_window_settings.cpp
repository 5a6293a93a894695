/*
 * Connects the main window's choices to the stored settings. The export choices are drawn once
 * from the output format table, and both lookups between button and code search that list. At
 * start-up readStartupSettings loads the shared flags and turns them into check marks and an
 * export button. The two record functions write to the settings database and pass its errors on as
 * a Status.
 */
#include "app/main_window_settings.h"

#include "core/output_formats.h"
#include "core/shared_state.h"
#include "core/string_helpers.h"

#include <vector>

namespace tallyrin::app {

namespace {

// The formats that have an export button, in the table's order.
const std::vector<ExportChoice>& exportChoiceList()
{
    // Built on first use and kept. The entries are string views, so the text of the format table
    // must stay in place for the rest of the run.
    static const std::vector<ExportChoice> choices = [] {
        std::vector<ExportChoice> list;
        for (const OutputFormat& format : outputFormats()) {
            if (!format.button.empty())
                list.push_back(ExportChoice { format.button, format.name, format.code, format.family });
        }
        return list;
    }();
    return choices;
}

} // namespace

std::span<const ExportChoice> exportChoices()
{
    return exportChoiceList();
}

std::string_view exportButtonForCode(std::string_view code)
{
    for (const ExportChoice& choice : exportChoiceList()) {
        if (choice.code == code)
            return choice.button;
    }
    return {};
}

std::string_view exportCodeForButton(std::string_view button)
{
    for (const ExportChoice& choice : exportChoiceList()) {
        if (choice.button == button)
            return choice.code;
    }
    // An empty button also ends here, since formats without a button are not in the list.
    return {};
}

StartupChoices readStartupSettings(const std::function<std::string(const std::string& tag)>& setting)
{
    // Must come first: the check marks below are read from the flags this call fills.
    loadOptionsFromSettings(setting);

    using namespace DeclaratiesADF;
    StartupChoices choices;
    // The check mark of MIcheckRelaties shows the flag inverted.
    choices.checkMarks = {
        { "MIcheckRelaties", !bCheckRelaties.load() },
        { "MuniekeCompanyID", bUniekeCompanyID.load() },
        { "MperiodeNummer", bPeriode.load() },
        { "MIopeninbalanceADF", bOBonlyFirstxaf.load() },
        { bODS.load() ? "MIods" : "MIxlsx", true },
        { "MIDBcomprimeren", DECLenFUNCTIES::bComprimeren.load() },
        { "MIbijMultipleSortFiles", DECLenFUNCTIES::bSortADFfiles.load() },
        { "MICSVbestandSplitsen", equalsNoCase(setting("CSVsplit"), "true") },
    };
    // An absent or unknown code gives an empty view, which leaves the form's own choice standing.
    choices.exportButton = exportButtonForCode(setting("LASTEXPORT"));
    return choices;
}

Status recordProgramVersion(
    std::string_view version, const std::function<void(const std::string& fromVersion)>& upgrade)
{
    const core::SettingsLocation location = core::settingsLocation();
    std::string stored;
    {
        // The block closes the query and its connection before upgrade and writeSetting run.
        auto db = core::openSettings();
        if (!db)
            return db.error();
        auto rows = db->prepare("SELECT * FROM Algemeen");
        if (!rows)
            return rows.error();
        const int tag = rows->columnIndex("Tag");
        const int info = rows->columnIndex("Info");
        if (tag < 0 || info < 0)
            return Error::make(ErrorKind::Database, "Tabel Algemeen mist de kolom Tag of Info", location.file);
        while (rows->step()) {
            if (equalsNoCase(rows->textView(tag), "Progversion"))
                stored = rows->text(info);
        }
        // step() also returns false on a failure; without this test a broken read would pass for a
        // missing version and start the upgrade.
        if (!rows->ok())
            return rows->error();
    }
    if (equalsNoCase(stored, version))
        return Status::success();
    if (upgrade)
        upgrade(stored.empty() ? std::string(version) : stored);
    // Written last, so an upgrade that throws leaves the old version stored and runs again at the
    // next start.
    return core::writeSetting(location, "Progversion", version);
}

Status recordSwapFamily(std::string_view code, std::string_view family)
{
    auto db = core::openSettings();
    if (!db)
        return db.error();
    auto update = db->prepare("UPDATE Swap SET Soort = ? WHERE Code = ?");
    if (!update)
        return update.error();
    // The family is parameter 1 and the code parameter 2, the reverse of the function's arguments.
    // A code without a row in Swap updates nothing, which SQL does not treat as an error.
    update->bind(1, family).bind(2, code);
    return update->run();
}

} // namespace tallyrin::app
