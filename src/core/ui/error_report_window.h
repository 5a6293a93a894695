#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tallyrin {

struct ErrorWindowCaptions {
    QString title;
    QString label;
    QString email;
    QString clipboard;
    QString ok;
};

// Captions for a caption language ("EN", "DE", "FR" without regard to case);
// any other value gives the Dutch texts.
ErrorWindowCaptions errorWindowCaptions(const QString& language);

// Top-left corner that centres a window of `size` on `frame`, never below 0.
QPoint centredOn(const QRect& frame, const QSize& size);

// Whether the system shows dark mode (judged from the application palette).
bool systemDarkMode();

// Starts a fresh error report for a job: ResetERROR with this system's dark mode.
void resetErrorReport();

// Shows the error report window modally when a job set the error flag.
// Returns whether it was shown. An empty supportMail means the setting's.
bool showErrorReportIfFlagged(QWidget* mainWindow, const QString& supportMail = {});

// Shows the rows of the error report and lets the user copy them or mail them
// to the support mailbox.
class WindowSHOWerror : public QDialog {
    Q_OBJECT
public:
    // Opens a link; returns whether the system could open it.
    using UrlOpener = std::function<bool(const QUrl&)>;

    // `mainWindow` is the window to centre on; an empty `supportMail` means the
    // mailbox of the settings (core::currentSupportMail); `opener` defaults to
    // the desktop's.
    explicit WindowSHOWerror(QWidget* mainWindow = nullptr, QString supportMail = {}, UrlOpener opener = {});

    QPlainTextEdit* TAerrorMessage() const { return m_text; }
    QLabel* LBerror() const { return m_label; }
    QPushButton* PBemail() const { return m_email; }
    QPushButton* PBok() const { return m_ok; }
    QPushButton* PBklembord() const { return m_clipboard; }

    // The rows each followed by a line end.
    static QString reportText(const std::vector<std::string>& rows);
    // The "mailto:" link for the current text of the text area.
    QUrl mailLink() const;

private:
    void PBemail_Action();
    void PBklembord_Action();

    QPlainTextEdit* m_text = nullptr;
    QLabel* m_label = nullptr;
    QPushButton* m_email = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_clipboard = nullptr;
    QString m_supportMail;
    UrlOpener m_opener;
};

} // namespace tallyrin
