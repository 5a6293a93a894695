/*
 * Builds the settings menu handlers and the services they run on. Each handler works out the new
 * value, stores it through the services and, only after that succeeded, updates the check marks
 * and the shared atomic flags that other code reads. The handlers are kept in the command map
 * under the name of their menu item, and the services are made anew each time a command runs.
 */
#include "app/ui/settings_menu_commands.h"

#include "app/row_limit.h"
#include "app/ui/main_window.h"
#include "core/settings_store.h"
#include "core/shared_state.h"
#include "core/ui/text_input_window.h"

#include <QAction>
#include <QMessageBox>

#include <atomic>

namespace tallyrin::app {

namespace {

// Ties a menu item to its setting key and shared flag. The stored text is the value of the flag,
// or of the mark when there is no flag.
struct Switch {
    const char* item;
    const char* key;
    std::atomic<bool>* flag; // null: the setting alone
    bool inverted; // the flag is the opposite of the mark
};

// The menu handlers keep references to these entries, so the table must live as long as the
// program.
const Switch kSwitches[] = {
    { "MIcheckRelaties", "CheckRelations", &DeclaratiesADF::bCheckRelaties, true },
    { "MIopeninbalanceADF", "OnlyFirstOB", &DeclaratiesADF::bOBonlyFirstxaf, false },
    { "MuniekeCompanyID", "UniekeCompanyID", &DeclaratiesADF::bUniekeCompanyID, false },
    { "MperiodeNummer", "PrefixPeriode", &DeclaratiesADF::bPeriode, false },
    { "MIbijMultipleSortFiles", "SortADFfiles", &DECLenFUNCTIES::bSortADFfiles, false },
    { "MIDBcomprimeren", "DBcompress", &DECLenFUNCTIES::bComprimeren, false },
    { "MICSVbestandSplitsen", "CSVsplit", nullptr, false },
};

const char* text(bool value)
{
    return value ? "true" : "false";
}

// Stores first; only a stored setting moves the mark and the flag.
bool stored(QWidget* parent, const SettingsCommandServices& s, const std::string& key, const std::string& value)
{
    Status done = s.store(key, value);
    if (!done)
        s.showMessage(
            parent, "De instelling kon niet worden opgeslagen. Fout : " + QString::fromStdString(done.error().message));
    return done.ok();
}

// Example: MIcheckRelaties is inverted, so going from unmarked to marked stores "false" under
// CheckRelations and sets bCheckRelaties to false. A menu without the item is left alone and
// nothing is stored.
void flipSwitch(MainWindow& window, const Switch& entry, const SettingsCommandServices& s)
{
    QAction* item = window.menuItem(entry.item);
    if (!item)
        return;
    const bool mark = !item->isChecked();
    const bool flag = entry.inverted ? !mark : mark;
    if (!stored(&window, s, entry.key, text(entry.flag ? flag : mark)))
        return;
    item->setChecked(mark);
    if (entry.flag)
        entry.flag->store(flag);
}

// Both items are needed, because one value sets both marks: exactly one of the pair is meant to be
// on afterwards. Choosing MIxlsx while it is marked gives odsOn true, and while it is unmarked
// false.
void chooseFormat(MainWindow& window, bool chosenIsOds, const SettingsCommandServices& s)
{
    QAction* ods = window.menuItem("MIods");
    QAction* xlsx = window.menuItem("MIxlsx");
    if (!ods || !xlsx)
        return;
    // The unmarked item of the pair is chosen; the marked one gives the other.
    const bool odsOn = chosenIsOds ? !ods->isChecked() : xlsx->isChecked();
    if (!stored(&window, s, "ODS", text(odsOn)))
        return;
    ods->setChecked(odsOn);
    xlsx->setChecked(!odsOn);
    DeclaratiesADF::bODS.store(odsOn);
}

void setRowLimit(MainWindow& window, const SettingsCommandServices& s)
{
    // The limit in use is the initial text; an empty answer changes nothing.
    const std::string answer = s.askText(&window, kRowLimitPrompt, std::to_string(DeclaratiesADF::ISplitSET.load()));
    if (answer.empty())
        return;
    const std::int64_t rows = parseRowLimit(answer);
    // A refused number never reaches the settings, and the message names the limit that stays in
    // force.
    if (!rowLimitAccepted(rows)) {
        s.showMessage(&window,
            "Aantal regels moet minimaal 100.000 zijn en maximaal 1.048.570. Het aantal regels blijft nu op "
                + QString::number(DeclaratiesADF::ISplitSET.load()) + " staan.");
        return;
    }
    if (stored(&window, s, "EXCELSPLIT", std::to_string(rows)))
        DeclaratiesADF::ISplitSET.store(rows);
}

} // namespace

SettingsCommandServices defaultSettingsCommandServices()
{
    SettingsCommandServices s;
    s.store = [](const std::string& key, const std::string& value) {
        return core::writeSetting(core::settingsLocation(), key, value);
    };
    s.showMessage = [](QWidget* parent, const QString& message) {
        QMessageBox box(QMessageBox::NoIcon, QString(), message, QMessageBox::Ok, parent);
        box.exec();
    };
    s.askText = [](QWidget* parent, const std::string& prompt, const std::string& initial) {
        // exec() blocks until the dialog closes, so the answer is read from a finished dialog that
        // still exists.
        ADFtextInputWindow dialog(QString::fromStdString(prompt), QString::fromStdString(initial), false, parent);
        dialog.exec();
        return dialog.answer();
    };
    return s;
}

void addSettingsMenuCommands(std::map<std::string, std::function<void(MainWindow&, int)>, std::less<>>& commands,
    std::function<SettingsCommandServices()> make)
{
    // The entry is captured by reference, which holds because kSwitches is static; make is copied,
    // as the handler outlives this call.
    for (const Switch& entry : kSwitches)
        commands[entry.item] = [&entry, make](MainWindow& w, int) { flipSwitch(w, entry, make()); };
    commands["MIods"] = [make](MainWindow& w, int) { chooseFormat(w, true, make()); };
    commands["MIxlsx"] = [make](MainWindow& w, int) { chooseFormat(w, false, make()); };
    commands["MIsetExcelSplit"] = [make](MainWindow& w, int) { setRowLimit(w, make()); };
}

} // namespace tallyrin::app
