/*
 * Shows product details in a small fixed-size window that is built wholly in its constructor.
 * instance hands out the window held in s_instance and makes it when there is none; OK closes it,
 * which deletes it and empties s_instance. Label2 acts as a link: it is a plain label, so
 * eventFilter watches it to colour it under the mouse and to pass the address to the opener when
 * it is pressed. Both pictures are drawn by LogoCanvas.
 */
#include "app/ui/about_window.h"

#include "app/web_addresses.h"
#include "app/window_geometry.h"
#include "core/shared_state.h"
#include "core/ui/pictures.h"
#include "core/ui/web_address.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

namespace tallyrin::app {

// A QPointer turns null when its window is deleted, so after a close instance makes a new one
// instead of returning a dead pointer.
QPointer<info> info::s_instance;

UrlOpener defaultUrlOpener()
{
    return [](const QUrl& url) { return openWebAddress(url); };
}

namespace {

// Paints a picture scaled to fit and centred.
class LogoCanvas : public QWidget {
public:
    LogoCanvas(QWidget* parent, QPixmap picture)
        : QWidget(parent)
        , m_picture(std::move(picture))
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Without a picture there is no size to scale from, so nothing is painted.
        if (m_picture.isNull())
            return;
        const PicturePlacement place = fitPicture(width(), height(), m_picture.width(), m_picture.height());
        QPainter painter(this);
        // A picture scaled without smoothing shows jagged edges.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(QRectF(place.x, place.y, place.width, place.height), m_picture,
            QRectF(0, 0, m_picture.width(), m_picture.height()));
    }

private:
    QPixmap m_picture;
};

bool darkMode(const QWidget& widget)
{
    // Lightness runs from 0 for black to 255 for white, so 128 is the middle.
    return widget.palette().color(QPalette::Window).lightness() < 128;
}

} // namespace

// While a window exists its address and opener stay in force and the arguments given here are
// ignored. The window is not shown here; that is left to the caller.
info* info::instance(QWidget* mainWindow, const QString& makerSite, UrlOpener opener)
{
    if (!s_instance)
        s_instance = new info(mainWindow, makerSite, std::move(opener));
    return s_instance;
}

info* info::current()
{
    return s_instance;
}

info::info(QWidget* mainWindow, const QString& makerSite, UrlOpener opener)
    : QWidget(mainWindow, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_makerSite(makerSite)
    , m_opener(std::move(opener))
{
    setObjectName("info");
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(576, 350);

    m_Rectangle1 = new QWidget(this);
    m_Rectangle1->setObjectName("Rectangle1");
    // The #Rectangle1 selector limits the rule to this widget; without it the label inside would
    // get the border too.
    m_Rectangle1->setStyleSheet("#Rectangle1 { background-color: #C00000; border: 1px solid black; }");
    m_Label1 = new QLabel("Tallyrin", m_Rectangle1);
    m_Label1->setObjectName("Label1");
    QFont titleFont = m_Label1->font();
    titleFont.setPointSize(25);
    titleFont.setBold(true);
    m_Label1->setFont(titleFont);
    m_Label1->setAlignment(Qt::AlignCenter);
    m_Label1->setStyleSheet("color: #FFFF80; background: transparent;");
    m_Canvas1 = new LogoCanvas(this, pictures::Tallyrin());
    m_Canvas1->setObjectName("Canvas1");
    m_OKknop = new QPushButton("OK", this);
    m_OKknop->setObjectName("OKknop");
    m_OKknop->setAutoDefault(false);
    m_Label2 = new QLabel(
        "Voor meer informatie over de maker en voor andere programma's kijk op " + m_makerSite + ".", this);
    m_Label2->setObjectName("Label2");
    m_Label2->setWordWrap(true);
    m_Label2->setAlignment(Qt::AlignCenter);
    m_Label2->setStyleSheet("color: black;");
    // Without this attribute Qt sends the label no hover events and eventFilter would never change
    // its colour.
    m_Label2->setAttribute(Qt::WA_Hover);
    m_Label2->installEventFilter(this);
    m_Canvas2 = new LogoCanvas(this, pictures::Velmora_jpg());
    m_Canvas2->setObjectName("Canvas2");
    // One line of 195 points in bold: the notice is kept short enough to fit.
    m_Label3 = new QLabel(QString::fromUtf8(kMakerNotice.data(), static_cast<qsizetype>(kMakerNotice.size())), this);
    m_Label3->setObjectName("Label3");
    QFont noticeFont = m_Label3->font();
    noticeFont.setBold(true);
    m_Label3->setFont(noticeFont);
    m_Label3->setStyleSheet("color: black;");

    m_Rectangle1->setGeometry(0, 0, 576, 53);
    // Counted from Rectangle1, its parent, and not from the window: 11 + 565 ends at the right
    // edge, 576.
    m_Label1->setGeometry(11, 4, 565, 36);
    m_Canvas1->setGeometry(0, 51, 289, 297);
    m_OKknop->setGeometry(357, 310, 152, 22);
    m_Label2->setGeometry(317, 198, 226, 92);
    m_Canvas2->setGeometry(384, 62, 98, 79);
    m_Label3->setGeometry(339, 156, 195, 20);

    connect(m_OKknop, &QPushButton::clicked, this, &info::OKknop_Action);

    // Open: centre on the main window, title with the version, background.
    if (mainWindow) {
        // setFixedSize has already set width and height, so the centre can be worked out before
        // the window is shown.
        const QRect frame = mainWindow->geometry();
        const Corner corner = centreOn(frame.x(), frame.y(), frame.width(), frame.height(), width(), height());
        move(corner.left, corner.top);
    }
    const QString title = "Tallyrin " + QString::fromStdString(DECLenFUNCTIES::sProgvers);
    m_Label1->setText(title);
    setWindowTitle(title);
    const bool dark = darkMode(*this);
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, dark ? Qt::black : Qt::white);
    setPalette(background);
}

void info::OKknop_Action()
{
    // WA_DeleteOnClose makes this delete the window too.
    close();
}

bool info::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_Label2) {
        switch (event->type()) {
        case QEvent::HoverEnter:
        case QEvent::HoverMove:
            m_Label2->setStyleSheet("color: rgba(255, 0, 0, 91);");
            break;
        case QEvent::HoverLeave:
            m_Label2->setStyleSheet("color: black;");
            break;
        // The press itself counts, with whichever mouse button.
        case QEvent::MouseButtonPress:
            // Only web addresses go to the browser.
            if (isWebAddress(m_makerSite.toStdString()) && m_opener)
                m_opener(QUrl(m_makerSite));
            // false lets the label handle the press as well.
            return false;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tallyrin::app
