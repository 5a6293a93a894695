/*
 * Sets up the application object and gathers the documents it is asked to open. File-open events
 * pass through an event filter to DocumentHandOver, which queues them until a handler is set.
 * Command-line documents are found by separate functions that work on argument bytes, for which
 * App keeps a copy of argv.
 */
#include "app/ui/application.h"

#include "app/document_type.h"
#include "core/app_info.h"
#include "core/ui/text_fit.h"

#include <QFile>
#include <QFileOpenEvent>
#include <QLibraryInfo>
#include <QTranslator>

namespace tallyrin::app {

namespace fs = std::filesystem;

DocumentHandOver::DocumentHandOver(QObject* parent)
    : QObject(parent)
{
}

void DocumentHandOver::setHandler(Handler handler)
{
    m_handler = std::move(handler);
    // Clearing the handler leaves the queue alone; later documents wait again.
    if (!m_handler)
        return;
    std::vector<fs::path> pending;
    // The queue is emptied before the loop, so a handler that causes new documents to be queued
    // cannot disturb the iteration. Each path is checked again, and a file deleted while waiting
    // is dropped.
    pending.swap(m_pending);
    for (const auto& item : pending)
        Event_OpenDocument(item);
}

void DocumentHandOver::Event_OpenDocument(const fs::path& item)
{
    std::error_code ec;
    if (item.empty() || !fs::is_regular_file(item, ec))
        return;
    // Made absolute before queueing, so a later change of the current directory does not alter
    // which file is meant.
    const fs::path file = absoluteDocumentPath(item);
    if (m_handler)
        m_handler(file);
    else
        m_pending.push_back(file);
}

bool DocumentHandOver::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FileOpen) {
        const QString file = static_cast<QFileOpenEvent*>(event)->file();
        Event_OpenDocument(fs::path(QFile::encodeName(file).toStdString()));
        // Returning true stops the event here; other events go on to the base class.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

std::optional<fs::path> documentArgument(const std::vector<std::string>& arguments)
{
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const fs::path file(arguments[i]);
        std::error_code ec;
        if (fs::is_regular_file(file, ec))
            return absoluteDocumentPath(file);
    }
    return std::nullopt;
}

std::string unopenedArgumentsMessage(const std::vector<std::string>& arguments)
{
    std::string message;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument.empty() || argument.front() == '-')
            continue;
        std::error_code ec;
        // One lookup serves both tests: a folder gets "het is geen bestand.", a missing name the
        // other text.
        const fs::file_status status = fs::status(argument, ec);
        if (fs::is_regular_file(status))
            continue;
        // Shown as text; bytes that are no text show as replacement characters.
        const std::string shown = QFile::decodeName(QByteArray::fromStdString(argument)).toStdString();
        if (!message.empty())
            message += "\n";
        message += "Het bestand \"" + shown + "\" kan niet worden geopend: "
            + (fs::exists(status) ? "het is geen bestand." : "het bestaat niet of is niet bereikbaar.");
    }
    return message;
}

QTranslator* installQtTranslations(QCoreApplication& application, const QString& folder)
{
    auto* translator = new QTranslator(&application);
    if (!translator->load(QStringLiteral("qtbase_nl"), folder)) {
        // Deleted at once, as its parent would otherwise keep the unused translator until the
        // application ends.
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

App::App(int& argc, char** argv)
    : QApplication(argc, argv)
{
    setApplicationName(QString::fromUtf8(core::kAppName.data(), static_cast<qsizetype>(core::kAppName.size())));
    setApplicationVersion(
        QString::fromUtf8(core::kAppVersion.data(), static_cast<qsizetype>(core::kAppVersion.size())));
    setDesktopFileName("tallyrin");
    setQuitOnLastWindowClosed(true);
    m_documents = new DocumentHandOver(this);
    // Installed on the application itself, the object that receives file-open events; those
    // arriving before setHandler() are queued.
    installEventFilter(m_documents);
    // The framework's own dialogs and buttons in Dutch; English when the
    // translations are not installed.
    installQtTranslations(*this, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // Controls placed at fixed sizes grow to their texts in the font in use.
    fitWindowsToText(*this);
    // After the framework took its own options out of argv.
    m_rawArguments.assign(argv, argv + argc);
}

} // namespace tallyrin::app
