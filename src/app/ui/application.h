#pragma once

#include <QApplication>
#include <QObject>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QTranslator;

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
// The arguments are the bytes the system gave (App::rawArguments), so a name
// that is no valid text in any encoding still names its file.
std::optional<std::filesystem::path> documentArgument(const std::vector<std::string>& arguments);

// What to tell the user about the arguments after the program that name no
// file that can be opened (options, "-…", aside); empty when there are none.
std::string unopenedArgumentsMessage(const std::vector<std::string>& arguments);

// The application object: name "Tallyrin", version "2.15", quits when its last
// window closes, and hands documents from the system and the command line to
// the open flow through its DocumentHandOver.
// Installs the framework's Dutch translations from `folder`, owned by the
// application; nothing installed (null) when they are not there.
QTranslator* installQtTranslations(QCoreApplication& application, const QString& folder);

class App : public QApplication {
    Q_OBJECT
public:
    App(int& argc, char** argv);
    DocumentHandOver& documents() { return *m_documents; }
    // The arguments as bytes, without the options the framework took.
    const std::vector<std::string>& rawArguments() const { return m_rawArguments; }

private:
    DocumentHandOver* m_documents = nullptr;
    std::vector<std::string> m_rawArguments;
};

} // namespace tallyrin::app
