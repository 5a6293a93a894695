#pragma once

// The switches of the settings menu (check mark, shared flag and stored
// setting flipped together), the format pair and the row limit of split
// exports. A setting that cannot be stored is told, and mark and flag stay.

#include "platform/result.h"

#include <QString>

#include <functional>
#include <map>
#include <string>

class QWidget;

namespace tallyrin::app {

class MainWindow;

inline constexpr const char* kRowLimitPrompt
    = "Geef op hoeveel regels maximaal per sheet (minimaal 100.000 en maximaal 1.048.570";

struct SettingsCommandServices {
    std::function<Status(const std::string& key, const std::string& value)> store;
    std::function<void(QWidget* parent, const QString& text)> showMessage;
    // ADFtextInputWindow on the prompt and the initial text; its answer.
    std::function<std::string(QWidget* parent, const std::string& prompt, const std::string& initial)> askText;
};
SettingsCommandServices defaultSettingsCommandServices();

// Adds the switch, format and row-limit commands of the settings menu.
void addSettingsMenuCommands(std::map<std::string, std::function<void(MainWindow&, int)>, std::less<>>& commands,
    std::function<SettingsCommandServices()> make = defaultSettingsCommandServices);

} // namespace tallyrin::app
