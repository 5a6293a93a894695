#pragma once

#include <QFileDialog>
#include <QString>

#include <functional>

namespace tallyrin::testing {

// What the file dialog that `action` showed offered.
struct SeenFileDialog {
    bool shown = false;
    QString title;
    QString prompt; // the text of its label "LBprompt"; empty without one
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
};

// Runs `action`, answering the first file dialog it shows with `answer`
// selected, or cancelling it when `answer` is empty.
SeenFileDialog answerFileDialog(const std::function<void()>& action, const QString& answer = {});

} // namespace tallyrin::testing
