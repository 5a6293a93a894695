/*
 * Runs a modal file dialog built from the caller's choice, with the prompt as an extra row in its
 * layout.
 */
#include "core/ui/file_choice_dialog.h"

#include <QGridLayout>
#include <QLabel>

namespace tallyrin {

QStringList chooseWithPrompt(QWidget* parent, const FileChoice& choice)
{
    QFileDialog dialog(parent, choice.title, QString(), choice.filter);
    // Qt's own dialog is made of widgets; a platform dialog would leave no grid on screen to hold
    // the prompt.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(choice.mode);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (choice.mode == QFileDialog::Directory)
        dialog.setOption(QFileDialog::ShowDirsOnly);
    if (!choice.acceptText.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, choice.acceptText);
    // The dialog is the parent, so the label is destroyed with it on either return.
    auto* prompt = new QLabel(choice.prompt, &dialog);
    prompt->setObjectName(QStringLiteral("LBprompt"));
    prompt->setWordWrap(true);
    // The dialog of Qt's own lays its parts out in a grid: the prompt goes below them.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(prompt, grid->rowCount(), 0, 1, grid->columnCount());
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

} // namespace tallyrin
