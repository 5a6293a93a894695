#pragma once

// Files handed from a second start of the program to the one that owns the
// data folder (InstanceLock), through a local socket named after that folder
// (relaySocketPath). The owner opens them as if they were dropped on its window.
//
// The message: for each file a 4-byte length (machine order) and the name's
// bytes, then a length of 0xFFFFFFFF; the owner answers one byte "1".

#include <QObject>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class QLocalServer;

namespace tallyrin::app {

// The owner's side: listens while it exists.
class DocumentRelay : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const std::vector<std::filesystem::path>& files)>;
    DocumentRelay(const std::filesystem::path& dataFolder, Handler handler, QObject* parent = nullptr);
    // False when the socket could not be made; what failed in error().
    bool listening() const;
    std::string error() const;

private:
    void accept();
    QLocalServer* m_server = nullptr;
    Handler m_handler;
    std::string m_error;
};

// The socket of a data folder: "tallyrin-<hash of the folder>.socket" in the
// user's runtime folder ($XDG_RUNTIME_DIR), else in the temporary folder with
// the user's id in the name; short enough for any data folder.
std::filesystem::path relaySocketPath(const std::filesystem::path& dataFolder);

// The second start's side: hands the files (none: the owner's window is only
// brought forward) to the owner; false when no owner answered in time, with
// what failed in `failure` when given.
bool relayDocuments(const std::filesystem::path& dataFolder, const std::vector<std::filesystem::path>& files,
    int timeoutMilliseconds = 5000, std::string* failure = nullptr);

// The message shown when a second start cannot hand its files over.
std::string relayFailedMessage(const std::filesystem::path& dataFolder, const std::string& failure = {});
// The message the owner shows when its relay could not be made.
std::string relayUnavailableMessage(const DocumentRelay& relay);

} // namespace tallyrin::app
