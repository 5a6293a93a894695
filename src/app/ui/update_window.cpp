/*
 * Shows the release notes in a single window that can stay open beside the rest of the program.
 * showUpdateWindow builds the product page address, gets the window through instance(), fills in
 * the notes and brings it forward. Closing deletes the window, and the shared pointer to it then
 * clears itself.
 */
#include "app/ui/update_window.h"

#include "app/web_addresses.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace tallyrin::app {

// A QPointer turns null when its widget is destroyed, so after a close instance() makes a new
// window instead of returning a dangling one.
QPointer<Updatebeschikbaar> Updatebeschikbaar::s_instance;

// While a window exists, the parent, page and opener passed here are ignored and the first ones
// stay in use.
Updatebeschikbaar* Updatebeschikbaar::instance(QWidget* parent, const QString& productPage, UrlOpener opener)
{
    if (!s_instance)
        s_instance = new Updatebeschikbaar(parent, productPage, std::move(opener));
    return s_instance;
}

Updatebeschikbaar* Updatebeschikbaar::current()
{
    return s_instance;
}

Updatebeschikbaar::Updatebeschikbaar(QWidget* parent, const QString& productPage, UrlOpener opener)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_productPage(productPage)
    , m_opener(std::move(opener))
{
    setObjectName("Updatebeschikbaar");
    // Without this a closed window would only be hidden, and instance() would keep returning it
    // with its old page.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Nieuwe versie");
    setFixedSize(536, 297);

    m_Label1 = new QLabel("Een nieuwe versie van de Tallyrin is beschikbaar!", this);
    m_Label1->setObjectName("Label1");
    m_Label1->setAlignment(Qt::AlignCenter);
    m_TAupdate = new QPlainTextEdit(this);
    m_TAupdate->setObjectName("TAupdate");
    m_TAupdate->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_Button1 = new QPushButton("Ga naar website", this);
    m_Button1->setObjectName("Button1");
    m_Button2 = new QPushButton("Annuleren", this);
    m_Button2->setObjectName("Button2");

    m_Label1->setGeometry(13, 8, 503, 19);
    m_TAupdate->setGeometry(13, 39, 513, 150);
    m_Button1->setGeometry(175, 201, 203, 32);
    m_Button2->setGeometry(175, 245, 203, 32);

    connect(m_Button1, &QPushButton::clicked, this, &Updatebeschikbaar::Button1_Action);
    connect(m_Button2, &QPushButton::clicked, this, &Updatebeschikbaar::Button2_Action);
}

void Updatebeschikbaar::setNotes(const std::string& notes)
{
    // The bytes are read as UTF-8 with an explicit length; CR LF then becomes a single LF, one
    // line break each.
    QString text = QString::fromUtf8(notes.data(), static_cast<qsizetype>(notes.size()));
    text.replace("\r\n", "\n");
    m_TAupdate->setPlainText(text);
}

void Updatebeschikbaar::Button1_Action()
{
    // Only web addresses go to the browser; the window stays open.
    if (isWebAddress(m_productPage.toStdString()) && m_opener)
        m_opener(QUrl(m_productPage));
}

void Updatebeschikbaar::Button2_Action()
{
    close();
}

void showUpdateWindow(QWidget* parent, const std::string& notes, const std::string& site)
{
    const QString page = QString::fromStdString(makerSite(site) + std::string(kProductPagePath));
    Updatebeschikbaar* window = Updatebeschikbaar::instance(parent, page);
    window->setNotes(notes);
    window->show();
    // A window that was already open may lie behind others; show() alone would not bring it
    // forward.
    window->raise();
}

} // namespace tallyrin::app
