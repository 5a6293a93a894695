#include "app/ui/application.h"
#include "app/ui/main_window.h"
#include "app/ui/startup_registrations.h"

#include <QMessageBox>
#include <QTimer>

int main(int argc, char* argv[])
{
    tallyrin::app::App application(argc, argv);
    tallyrin::app::registerStartupParts();

    tallyrin::app::MainWindow window;
    window.show(); // the first show runs the start-up work

    // A document handed over by the system, or named as the argument, goes
    // through the open flow once the event loop runs.
    application.documents().setHandler([&window](const std::filesystem::path& file) {
        QTimer::singleShot(0, &window, [&window, file] { window.openFile(file); });
    });
    if (auto document = tallyrin::app::documentArgument(application.rawArguments()))
        application.documents().Event_OpenDocument(*document);
    if (const std::string unopened = tallyrin::app::unopenedArgumentsMessage(application.rawArguments());
        !unopened.empty()) {
        QTimer::singleShot(0, &window, [&window, unopened] {
            QMessageBox::warning(&window, QStringLiteral("Tallyrin"), QString::fromStdString(unopened));
        });
    }

    return QApplication::exec();
}
