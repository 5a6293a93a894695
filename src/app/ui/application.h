#pragma once

#include <QApplication>
#include <QObject>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace tallyrin::app {

// Takes the documents the system hands over (file-open events) and passes
// each existing one to a handler; documents that arrive before the handler is
// set wait for it. A file that does not exist is ignored; a relative path is
// made absolute.
class DocumentHandOver : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const std::filesystem::path&)>;
    explicit DocumentHandOver(QObject* parent = nullptr);

    void setHandler(Handler handler);
    // A document handed over by the system (App.Event_OpenDocument).
    void Event_OpenDocument(const std::filesystem::path& item);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Handler m_handler;
    std::vector<std::filesystem::path> m_pending;
};

// The document named on the command line: the first argument after the
// program that names an existing file, as a full path; nothing otherwise.
std::optional<std::filesystem::path> documentArgument(const QStringList& arguments);

// The application object: name "Tallyrin", version "2.15", quits when its last
// window closes, and hands documents from the system and the command line to
// the open flow through its DocumentHandOver.
class App : public QApplication {
    Q_OBJECT
public:
    App(int& argc, char** argv);
    DocumentHandOver& documents() { return *m_documents; }

private:
    DocumentHandOver* m_documents = nullptr;
};

} // namespace tallyrin::app
