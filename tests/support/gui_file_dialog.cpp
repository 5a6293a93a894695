/*
 * Answers a modal file dialog from a timer, because action() does not return while the dialog is
 * open. The timer therefore has to start before action() runs.
 */
#include "support/gui_file_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

namespace tallyrin::testing {

SeenFileDialog answerFileDialog(const std::function<void()>& action, const QString& answer)
{
    SeenFileDialog seen;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&seen, &answer] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // Once one dialog has been answered, later ones are left alone.
        if (!dialog || seen.shown)
            return;
        seen.shown = true;
        seen.title = dialog->windowTitle();
        seen.mode = dialog->fileMode();
        if (auto* prompt = dialog->findChild<QLabel*>(QStringLiteral("LBprompt")))
            seen.prompt = prompt->text();
        if (answer.isEmpty()) {
            dialog->reject();
        } else {
            dialog->selectFile(answer);
            // accept() is protected in QFileDialog but public in QDialog; the virtual call still
            // reaches QFileDialog's own version.
            static_cast<QDialog*>(dialog)->accept(); // QFileDialog checks the selection
        }
    });
    driver.start(10);
    action();
    return seen;
}

} // namespace tallyrin::testing
