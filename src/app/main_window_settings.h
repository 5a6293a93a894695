#pragma once

#include "core/settings_store.h"
#include "platform/result.h"

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tallyrin::app {

// The export choice of the main window: radio button, caption, output type
// code and the family of working database it needs (empty: any), from the table
// of output formats, in the order the family enabling walks them (RBdatabase last).
struct ExportChoice {
    std::string_view button;
    std::string_view caption;
    std::string_view code;
    std::string_view family;
};
std::span<const ExportChoice> exportChoices();

// The radio button of an output type code, or empty for an unknown code.
std::string_view exportButtonForCode(std::string_view code);
// The output type code of a radio button, or empty.
std::string_view exportCodeForButton(std::string_view button);

// What the stored settings set on the window at start-up.
struct StartupChoices {
    std::vector<std::pair<std::string_view, bool>> checkMarks; // menu item, checked
    std::string_view exportButton; // empty: keep the form's choice
};

// Reads the start-up settings into the shared option flags and returns the
// check marks of the setting items and the restored export choice. `setting`
// returns a setting's value, empty when absent.
StartupChoices readStartupSettings(const std::function<std::string(const std::string& tag)>& setting);

// The version record, in the settings database of the shared state: when the version stored under "Progversion" (last
// such row, tag compared without regard to case) differs from `version`, runs `upgrade` with the stored version (or
// `version` when none is stored) and stores `version`.
Status recordProgramVersion(
    std::string_view version, const std::function<void(const std::string& fromVersion)>& upgrade);

// Records the family of a restored parked database in its row of Swap.
Status recordSwapFamily(std::string_view code, std::string_view family);

} // namespace tallyrin::app
