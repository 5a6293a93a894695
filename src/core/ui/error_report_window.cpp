/*
 * Shows the collected error rows in a modal window, from which the user can mail them or copy them
 * to the clipboard. resetErrorReport starts a new report with the current dark mode;
 * showErrorReportIfFlagged opens the window when the error flag is set. The constructor takes
 * captions, language and rows from the shared error state once. After that the text box is the
 * source: both the mail link and the clipboard copy read what it holds at the moment of the click.
 */
#include "core/ui/error_report_window.h"

#include "core/app_info.h"
#include "core/error_report.h"
#include "core/mailto_link.h"
#include "core/service_settings.h"
#include "core/shared_state.h"
#include "core/ui/dialog_buttons.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>

namespace tallyrin {

namespace {

constexpr int kReportWidth = 680;
constexpr int kReportHeight = 558;

// The name set at run time wins; the built-in one fills in while that is empty.
std::string programName()
{
    if (!DECLenFUNCTIES::sProgname.empty())
        return DECLenFUNCTIES::sProgname;
    return std::string(core::kAppName);
}

} // namespace

// Upper-casing first makes "en" and "EN" the same. A code other than EN, DE or FR, an empty one
// included, falls through to the Dutch texts.
ErrorWindowCaptions errorWindowCaptions(const QString& language)
{
    const QString code = language.toUpper();
    if (code == QLatin1String("EN"))
        return { QStringLiteral("Error details"),
            QStringLiteral("An error has occurred. Below you will find the details of the error message(s):"),
            QStringLiteral("e-mail to Velmora"), QStringLiteral("to clipboard"), QStringLiteral("OK") };
    if (code == QLatin1String("DE"))
        return { QStringLiteral("Fehlerdetails"),
            QStringLiteral("Ein Fehler ist aufgetreten. Nachfolgend finden Sie die Details der Fehlermeldung(en):"),
            QStringLiteral("E-Mail an Velmora"), QStringLiteral("Zur Zwischenablage"), QStringLiteral("OK") };
    if (code == QLatin1String("FR"))
        return { QStringLiteral("Détails de l'erreur"),
            QStringLiteral("Une erreur est survenue. Vous trouverez ci-dessous les détails du ou des messages "
                           "d'erreur :"),
            QStringLiteral("e-mail à Velmora"), QStringLiteral("presse-papiers"), QStringLiteral("d'accord") };
    return { QStringLiteral("Foutmelding details"),
        QStringLiteral("Er is een fout opgetreden. Hieronder treft u de details van foutmelding(en) aan:"),
        QStringLiteral("e-mail naar Velmora"), QStringLiteral("naar klembord"), QStringLiteral("OK") };
}

QPoint centredOn(const QRect& frame, const QSize& size)
{
    // A frame at (100, 100) of 1000 by 800 puts a window of 680 by 558 at (260, 221). Around a 400
    // by 300 frame at (0, 0) the result would be (-140, -129), which the clamp turns into (0, 0).
    const int left = static_cast<int>(frame.left() + (frame.width() - size.width()) / 2.0);
    const int top = static_cast<int>(frame.top() + (frame.height() - size.height()) / 2.0);
    return { std::max(left, 0), std::max(top, 0) };
}

bool systemDarkMode()
{
    // Dark means that the window background is darker than the text on it, judged by the
    // application's palette.
    const QPalette palette = QGuiApplication::palette();
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

void resetErrorReport()
{
    ErrorModule::HeaderFacts facts = ErrorModule::defaultHeaderFacts();
    // Has to be set before ResetERROR, which takes the facts as its input.
    facts.darkMode = systemDarkMode();
    ErrorModule::ResetERROR(facts);
}

bool showErrorReportIfFlagged(QWidget* mainWindow, const QString& supportMail)
{
    // The result is true only when a window was shown, and comes after the user has closed it.
    // Nothing here clears the flag.
    if (!ErrorModule::bIsError)
        return false;
    WindowSHOWerror window(mainWindow, supportMail);
    window.exec();
    return true;
}

WindowSHOWerror::WindowSHOWerror(QWidget* mainWindow, QString supportMail, UrlOpener opener)
    : QDialog(mainWindow, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_supportMail(std::move(supportMail))
    , m_opener(std::move(opener))
{
    setObjectName("WindowSHOWerror");
    setModal(true);
    setFixedSize(kReportWidth, kReportHeight);
    // A caller can pass its own opener and receive the link itself; without one the desktop's
    // handler opens it.
    if (!m_opener)
        m_opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    if (m_supportMail.isEmpty())
        m_supportMail = QString::fromStdString(core::currentSupportMail());

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName("TAerrorMessage");
    m_text->setGeometry(29, 57, 622, 433);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Tab would otherwise be typed into the report, since the text box is left editable.
    m_text->setTabChangesFocus(true);

    m_label = new QLabel(this);
    m_label->setObjectName("LBerror");
    m_label->setGeometry(31, 20, 622, 25);
    m_label->setWordWrap(true);
    m_label->setTextInteractionFlags(Qt::NoTextInteraction);

    const auto makeButton = [this](const char* name, int left, int width) {
        auto* button = new QPushButton(this);
        button->setObjectName(name);
        button->setGeometry(left, 506, width, 28);
        return button;
    };
    m_email = makeButton("PBemail", 39, 163);
    m_ok = makeButton("PBok", 479, 159);
    m_clipboard = makeButton("PBklembord", 262, 163);
    // The order is text, e-mail, OK, clipboard, which differs from the screen, where the clipboard
    // button stands in the middle.
    setTabOrder(m_text, m_email);
    setTabOrder(m_email, m_ok);
    setTabOrder(m_ok, m_clipboard);

    connect(m_email, &QPushButton::clicked, this, &WindowSHOWerror::PBemail_Action);
    connect(m_clipboard, &QPushButton::clicked, this, &WindowSHOWerror::PBklembord_Action);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    withoutDefaultOrCancelButton(*this);

    // The fixed size was set above, so size() is already final here. Without a main window the
    // position is left to Qt and the window system.
    if (mainWindow)
        move(centredOn(mainWindow->frameGeometry(), size()));
    const ErrorWindowCaptions captions = errorWindowCaptions(QString::fromStdString(ErrorModule::sERRORLanguage()));
    setWindowTitle(captions.title);
    m_label->setText(captions.label);
    m_email->setText(captions.email);
    m_clipboard->setText(captions.clipboard);
    m_ok->setText(captions.ok);
    // A copy of the rows as they are now; errors added while the window is open do not appear in
    // it.
    m_text->setPlainText(reportText(ErrorModule::sErrorData()));
}

QString WindowSHOWerror::reportText(const std::vector<std::string>& rows)
{
    std::string joined;
    std::size_t size = 0;
    // One extra per row for its newline: "ab" and "c" need 3 + 2 = 5 bytes. The last row gets a
    // newline too, and no rows give an empty text.
    for (const std::string& row : rows)
        size += row.size() + 1;
    joined.reserve(size);
    for (const std::string& row : rows) {
        joined += row;
        joined += '\n';
    }
    return QString::fromStdString(joined);
}

QUrl WindowSHOWerror::mailLink() const
{
    MaitoLink link;
    link.email = m_supportMail.toStdString();
    link.subject = "Error: " + programName();
    // Taken from the text box and not from the stored rows, so what the user changed or removed
    // there counts for the mail as well.
    link.body = m_text->toPlainText().toStdString();
    // fromEncoded takes the link as already percent-encoded, so existing escapes are not encoded a
    // second time.
    return QUrl::fromEncoded(QByteArray::fromStdString(link.Create()), QUrl::TolerantMode);
}

void WindowSHOWerror::PBemail_Action()
{
    // The window stays open afterwards, so the user can still copy the report or press OK.
    m_opener(mailLink());
}

void WindowSHOWerror::PBklembord_Action()
{
    QGuiApplication::clipboard()->setText(m_text->toPlainText());
}

} // namespace tallyrin
