/*
 * Passes document paths from one process to another over a local socket, with both ends side by
 * side so they agree on name and format. relayDocuments packs the paths into one message,
 * connects, writes it and waits for a one-byte answer. On the other side accept() takes the
 * connection, readMessage unpacks it, the answer goes out and then the handler gets the list. Both
 * ends derive the socket from relaySocketPath, so they meet only when given the same data folder.
 * The waits block the calling thread.
 */
#include "app/ui/document_relay.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace tallyrin::app {

namespace {

constexpr std::uint32_t kEnd = 0xFFFFFFFFu;
// Must stay below kEnd, since a length field holds either a name's size or the end mark.
constexpr std::uint32_t kMaxName = 1u << 16;

QString socketName(const std::filesystem::path& dataFolder)
{
    // Both ends convert the path here and so arrive at the same name; it is absolute, which Qt
    // takes as the socket's full path on Unix.
    return QFile::decodeName(QByteArray::fromStdString(relaySocketPath(dataFolder).string()));
}

std::string failureText(const QLocalSocket& socket)
{
    return socket.errorString().toStdString();
}

// Reads the whole message of one client; false when it is not one.
bool readMessage(QLocalSocket& socket, std::vector<std::filesystem::path>& files)
{
    QByteArray bytes = socket.readAll();
    // At most 50 rounds of up to 100 ms, so a client that goes quiet holds the caller for about 5
    // seconds. Each round parses from the front again, which is why the list is cleared: a name
    // found in an earlier round would otherwise appear twice.
    for (int waited = 0; waited < 50; ++waited) {
        std::size_t at = 0;
        bool complete = false;
        files.clear();
        while (at + 4 <= static_cast<std::size_t>(bytes.size())) {
            std::uint32_t length = 0;
            std::memcpy(&length, bytes.constData() + at, 4);
            at += 4;
            // Tested before the size limit, which the end mark would exceed.
            if (length == kEnd) {
                complete = true;
                break;
            }
            if (length > kMaxName)
                return false;
            // The name has not fully arrived. With an 8-byte name and 10 bytes received, `at` is 4
            // and 4 + 8 > 10, so the round ends and waits for more.
            if (at + length > static_cast<std::size_t>(bytes.size()))
                break;
            files.emplace_back(std::string(bytes.constData() + at, length));
            at += length;
        }
        if (complete)
            return true;
        if (!socket.waitForReadyRead(100))
            continue;
        bytes += socket.readAll();
    }
    return false;
}

} // namespace

std::filesystem::path relaySocketPath(const std::filesystem::path& dataFolder)
{
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(dataFolder, ec).lexically_normal();
    // A trailing slash would change the hash: "/srv/data/" has no filename part and becomes
    // "/srv/data". The root itself is left alone.
    if (!absolute.has_filename() && absolute.has_parent_path() && absolute != absolute.root_path())
        absolute = absolute.parent_path();
    // 16 hex digits, 8 bytes of the digest, keep the name at a fixed length however long the
    // folder is. If no absolute path could be made, the folder is hashed as given.
    const QByteArray hash = QCryptographicHash::hash(
        QByteArray::fromStdString((ec ? dataFolder : absolute).string()), QCryptographicHash::Sha256)
                                .toHex()
                                .left(16);
    const std::string name = "tallyrin-" + hash.toStdString() + ".socket";
    // A socket's path has room for 107 bytes.
    constexpr std::size_t kRoom = 100;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        const std::filesystem::path folder(runtime);
        // The file name takes 32 characters (9 + 16 + 7), so with a separator a folder of up to 67
        // fits in kRoom; "/run/user/1000" gives 47. A longer or missing folder falls through to
        // the temporary one.
        if (std::filesystem::is_directory(folder, ec) && (folder / name).string().size() <= kRoom)
            return folder / name;
    }
    // The shared temporary folder: the user's id keeps users apart.
    return std::filesystem::path(QDir::tempPath().toStdString())
        / ("tallyrin-" + std::to_string(::getuid()) + "-" + hash.toStdString() + ".socket");
}

// The caller must already own the data folder, because any socket of this name is removed, a
// running owner's included. As a child of the relay, m_server stops listening when the relay is
// destroyed.
DocumentRelay::DocumentRelay(const std::filesystem::path& dataFolder, Handler handler, QObject* parent)
    : QObject(parent)
    , m_server(new QLocalServer(this))
    , m_handler(std::move(handler))
{
    const QString name = socketName(dataFolder);
    // Only the owner of the folder listens: a socket left by one that died goes.
    QLocalServer::removeServer(name);
    // Takes effect only when set before listen(); it limits the socket to the current user.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (m_server->listen(name))
        connect(m_server, &QLocalServer::newConnection, this, &DocumentRelay::accept);
    else
        m_error = "de verbinding " + name.toStdString() + " kan niet worden gemaakt ("
            + m_server->errorString().toStdString() + ")";
}

bool DocumentRelay::listening() const
{
    return m_server->isListening();
}

std::string DocumentRelay::error() const
{
    return m_error;
}

void DocumentRelay::accept()
{
    // One signal may stand for several waiting clients, so the queue is drained until it gives
    // null.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // The server is the socket's parent and would keep it for its own lifetime; this pointer
        // deletes it after each round, also on the early continue.
        std::unique_ptr<QLocalSocket> owned(socket);
        std::vector<std::filesystem::path> files;
        if (!readMessage(*socket, files))
            continue;
        // Answered before the handler runs, so the sender does not wait for whatever the handler
        // does. "1" therefore means received, not opened.
        socket->write("1", 1);
        socket->waitForBytesWritten(1000);
        socket->disconnectFromServer();
        if (m_handler)
            m_handler(files);
    }
}

// Only a failed connection is tried again. Once the message is being written a failure is final,
// so the same files are not sent twice.
bool relayDocuments(const std::filesystem::path& dataFolder, const std::vector<std::filesystem::path>& files,
    int timeoutMilliseconds, std::string* failure)
{
    std::string reason;
    const auto failed = [&](std::string what) {
        if (failure)
            *failure = std::move(what);
        return false;
    };
    // One deadline covers connecting, writing and waiting for the answer together.
    QDeadlineTimer deadline(timeoutMilliseconds);
    QByteArray message;
    for (const auto& file : files) {
        const std::string name = file.string();
        const auto length = static_cast<std::uint32_t>(name.size());
        message.append(reinterpret_cast<const char*>(&length), 4);
        message.append(name.data(), static_cast<qsizetype>(name.size()));
    }
    message.append(reinterpret_cast<const char*>(&kEnd), 4);
    // The owner may have taken the lock a moment ago and not listen yet.
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketName(dataFolder));
        // A try gets 1000 ms or what is left: with 300 ms remaining it waits 300.
        if (!socket.waitForConnected(static_cast<int>(std::min<qint64>(1000, deadline.remainingTime())))) {
            reason = "geen verbinding met " + relaySocketPath(dataFolder).string() + " (" + failureText(socket) + ")";
            // Without a listener the connection can fail at once; the pause keeps the loop from
            // spinning.
            QThread::msleep(100);
            continue;
        }
        socket.write(message);
        if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
            return failed("de bestanden konden niet worden verstuurd (" + failureText(socket) + ")");
        while (socket.bytesAvailable() < 1) {
            if (deadline.hasExpired() || !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
                return failed("het venster gaf geen antwoord");
        }
        if (socket.read(1) == "1")
            return true;
        return failed("het venster weigerde de bestanden");
    }
    // `reason` holds the last connection error; it is empty when the deadline had passed before
    // the first try.
    return failed(reason.empty() ? "geen verbinding met " + relaySocketPath(dataFolder).string() : reason);
}

std::string relayFailedMessage(const std::filesystem::path& dataFolder, const std::string& failure)
{
    return "Tallyrin is al geopend met de datamap " + dataFolder.string()
        + ", maar de bestanden konden niet aan dat venster worden doorgegeven"
        + (failure.empty() ? std::string() : ": " + failure) + ". Sluit het andere venster en probeer het opnieuw.";
}

std::string relayUnavailableMessage(const DocumentRelay& relay)
{
    // Meant for a relay whose listening() is false, as only then does error() hold text.
    return "Bestanden die Tallyrin bij een tweede start krijgt, kunnen niet aan dit venster worden doorgegeven: "
        + relay.error() + ".";
}

} // namespace tallyrin::app
