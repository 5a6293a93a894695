#pragma once

#include <QWidget>

#include <filesystem>
#include <memory>

namespace tallyrin {

class Dataset;

namespace views {

// Writes the whole table to `file` on a worker thread behind a modal progress
// window ("Bezig met exporteren naar ODS/Excel") with a cancel button; the
// window closes once the worker has ended and been joined. A failure is shown
// in a message box. Returns whether the export was done.
bool runTableExportWindow(
    QWidget* parent, std::shared_ptr<const Dataset> table, const std::filesystem::path& file, bool ods);

} // namespace views
} // namespace tallyrin
