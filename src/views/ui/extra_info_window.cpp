/*
 * Shows a short text in a fixed-size dialog, with each "|" turned into a line break. The
 * constructor builds the controls, connects the buttons and fills the box last; the copy button
 * reads the text back from the box, so what the user typed there is copied too.
 */
#include "views/ui/extra_info_window.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>

namespace tallyrin::views {

WindowShowExtraInfo::WindowShowExtraInfo(
    const std::string& text, QWidget* parent, std::function<void(const QString&)> setClipboard)
    : QDialog(parent)
    , m_setClipboard(std::move(setClipboard))
{
    setWindowTitle(QStringLiteral("Extra info"));
    setFixedSize(kWidth, kHeight);
    setWindowFlags(
        (windowFlags() | Qt::WindowCloseButtonHint) & ~(Qt::WindowMinMaxButtonsHint | Qt::WindowContextHelpButtonHint));

    m_info = new QPlainTextEdit(this);
    m_info->setObjectName(QStringLiteral("TAinfo"));
    m_info->setGeometry(20, 10, 494, 178);
    // Tab moves on to the buttons instead of typing a tab character.
    m_info->setTabChangesFocus(true);
    m_info->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_info->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_clipboard = new QPushButton(QStringLiteral("Klembord"), this);
    m_clipboard->setObjectName(QStringLiteral("PBklembord"));
    m_clipboard->setGeometry(40, 210, 144, 31);
    m_clipboard->setAutoDefault(false);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("PBok"));
    m_ok->setGeometry(333, 210, 144, 31);
    m_ok->setAutoDefault(false);

    connect(m_clipboard, &QPushButton::clicked, this, [this] { PBklembord_Action(); });
    connect(m_ok, &QPushButton::clicked, this, [this] { accept(); });

    QString lines = QString::fromStdString(text);
    // "a|b" becomes two lines, and "a||b" keeps a blank line between them.
    lines.replace(QLatin1Char('|'), QLatin1Char('\n'));
    m_info->setPlainText(lines);
}

void WindowShowExtraInfo::PBklembord_Action()
{
    const QString text = m_info->toPlainText();
    // A function handed in by the caller takes the place of the system clipboard.
    if (m_setClipboard)
        m_setClipboard(text);
    else
        QGuiApplication::clipboard()->setText(text);
}

} // namespace tallyrin::views
