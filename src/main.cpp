#include "app/instance_lock.h"
#include "app/startup_mark.h"
#include "app/ui/application.h"
#include "app/ui/document_relay.h"
#include "app/ui/main_window.h"
#include "app/ui/startup_registrations.h"
#include "platform/file_size_signal.h"
#include "platform/folders.h"
#include "platform/time_zone.h"

#include <QMessageBox>
#include <QTimer>

#include <optional>
#include <string>
#include <vector>

int main(int argc, char* argv[])
{
    tallyrin::timezone::settle(); // before any thread
    tallyrin::filesize::ignoreLimitSignal(); // a write past ulimit -f fails and is reported
    tallyrin::app::App application(argc, argv);
    const std::optional<std::filesystem::path> document = tallyrin::app::documentArgument(application.rawArguments());

    // One running program owns the data folder; a second start hands its
    // document to that one and ends.
    std::optional<tallyrin::app::InstanceLock> lock;
    auto folder = tallyrin::folders::dataFolder();
    if (folder) {
        auto taken = tallyrin::app::InstanceLock::take(*folder);
        if (taken && !taken->held()) {
            std::vector<std::filesystem::path> files;
            if (document)
                files.push_back(*document);
            std::string failure;
            if (tallyrin::app::relayDocuments(*folder, files, 5000, &failure))
                return 0;
            QMessageBox::critical(nullptr, QStringLiteral("Tallyrin"),
                QString::fromStdString(tallyrin::app::relayFailedMessage(*folder, failure)));
            return 1;
        }
        if (taken)
            lock.emplace(std::move(*taken));
    }

    const auto registrations = tallyrin::app::registerStartupParts();
    tallyrin::app::MainWindow window;
    // Marks for a measurement of the start-up from outside (TALLYRIN_STARTUP_MARK).
    QObject::connect(
        &window, &tallyrin::app::MainWindow::firstPainted, [] { tallyrin::app::markStartupStep("painted"); });
    QObject::connect(
        &window, &tallyrin::app::MainWindow::startupCompleted, [] { tallyrin::app::markStartupStep("started"); });
    window.show(); // the first show runs the start-up work, the first paint the rest

    // Documents of a second start arrive as if dropped on the window.
    std::optional<tallyrin::app::DocumentRelay> relay;
    if (lock) {
        relay.emplace(*folder, [&window](const std::vector<std::filesystem::path>& files) {
            window.raise();
            window.activateWindow();
            window.openHandedOverFiles(files);
        });
        if (!relay->listening()) {
            QTimer::singleShot(0, &window, [&window, message = tallyrin::app::relayUnavailableMessage(*relay)] {
                QMessageBox::warning(&window, QStringLiteral("Tallyrin"), QString::fromStdString(message));
            });
        }
    }

    // A document handed over by the system, or named as the argument, goes
    // through the open flow once the event loop runs.
    application.documents().setHandler([&window](const std::filesystem::path& file) {
        QTimer::singleShot(0, &window, [&window, file] { window.openFileWhenShown(file); });
    });
    if (document)
        application.documents().Event_OpenDocument(*document);
    if (const std::string unopened = tallyrin::app::unopenedArgumentsMessage(application.rawArguments());
        !unopened.empty()) {
        QTimer::singleShot(0, &window, [&window, unopened] {
            QMessageBox::warning(&window, QStringLiteral("Tallyrin"), QString::fromStdString(unopened));
        });
    }

    return QApplication::exec();
}
