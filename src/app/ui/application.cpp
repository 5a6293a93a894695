#include "app/ui/application.h"

#include "app/document_type.h"
#include "core/app_info.h"

#include <QFileOpenEvent>

namespace tallyrin::app {

namespace fs = std::filesystem;

DocumentHandOver::DocumentHandOver(QObject* parent)
    : QObject(parent)
{
}

void DocumentHandOver::setHandler(Handler handler)
{
    m_handler = std::move(handler);
    if (!m_handler)
        return;
    std::vector<fs::path> pending;
    pending.swap(m_pending);
    for (const auto& item : pending)
        Event_OpenDocument(item);
}

void DocumentHandOver::Event_OpenDocument(const fs::path& item)
{
    std::error_code ec;
    if (item.empty() || !fs::is_regular_file(item, ec))
        return;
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
        Event_OpenDocument(fs::path(file.toStdString()));
        return true;
    }
    return QObject::eventFilter(watched, event);
}

std::optional<fs::path> documentArgument(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const fs::path file(arguments[i].toStdString());
        std::error_code ec;
        if (fs::is_regular_file(file, ec))
            return absoluteDocumentPath(file);
    }
    return std::nullopt;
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
    installEventFilter(m_documents);
}

} // namespace tallyrin::app
