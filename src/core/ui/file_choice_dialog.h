#pragma once

// File and folder dialogs that show a prompt above their buttons (the
// platform's own dialogs have no place for one).

#include <QFileDialog>
#include <QString>
#include <QStringList>

namespace tallyrin {

inline constexpr const char* kSpreadsheetFilePrompt = "Kies een CSV, XLS of XLSX bestand.";

struct FileChoice {
    QString title;
    QString prompt; // shown in the label "LBprompt"
    QString filter; // empty for a folder
    QFileDialog::FileMode mode = QFileDialog::ExistingFile;
    QString acceptText; // the accept button's caption; empty keeps the dialog's own
};

// Shows the dialog modally; the chosen files or folder, empty when cancelled.
QStringList chooseWithPrompt(QWidget* parent, const FileChoice& choice);

} // namespace tallyrin
