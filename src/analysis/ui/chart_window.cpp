/*
 * Shows a series as a chart in a dialog and lets the user save the picture or copy it. The
 * constructor builds the canvas and buttons, then Event_Open applies the stored size, the
 * position, the trend flag and the title. At each paint the canvas has CanvasMAIN_Paint read the
 * series again and render it into m_picture, which it then draws; saving and copying use that same
 * picture. Settings, the save dialog and messages go through ChartWindowServices, whose members
 * are tested before use because they may be empty.
 */
#include "analysis/ui/chart_window.h"

#include "analysis/number_text.h"
#include "analysis/ui/chart_picture.h"
#include "core/dataset.h"
#include "core/export_target.h"
#include "core/settings_store.h"

#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>

#include <cmath>

namespace tallyrin {

namespace {

// The size used unless both stored sizes are usable. The fixed geometry in the constructor belongs
// to it and agrees with resizeEvent: 890 - 40 = 850 and 538 - 88 = 450 for the canvas, 538 - 42 =
// 496 for the buttons.
constexpr int kWidth = 890;
constexpr int kHeight = 538;

// The drawing surface: shows the window's picture, rendered anew at each paint.
class ChartCanvas : public QWidget {
public:
    ChartCanvas(ADFWindowGrafisch* window, QWidget* parent)
        : QWidget(parent)
        , m_window(window)
    {
        // Qt then doesn't clear the background first, so paintEvent must cover the whole surface;
        // it can, because the picture is rendered at the canvas size.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Must come before the drawing, since it replaces the picture that pGrafiek returns.
        m_window->CanvasMAIN_Paint();
        QPainter painter(this);
        painter.drawImage(QPoint(0, 0), m_window->pGrafiek());
    }

private:
    ADFWindowGrafisch* m_window;
};

// A stored size read as a number, its whole part; 0 when it is none.
int storedSize(const std::string& text)
{
    const double value = analysis::leadingNumber(text).value_or(0.0);
    // The negated test also turns away NaN, and 32000 is the window's maximum size. A value of
    // 640.9 gives 640, while 0.4 is cut to 0 and so counts as no size.
    if (!(value > 0) || value > 32000)
        return 0;
    return static_cast<int>(std::trunc(value));
}

} // namespace

ChartWindowServices defaultChartWindowServices()
{
    ChartWindowServices services;
    services.setting = [](std::string_view tag) {
        const auto read = DECLenFUNCTIES::sGetALGEMEEN(tag);
        // A failed read and a setting that was never stored both become an empty string, so
        // callers have one case to handle.
        return read.ok() && read.value().has_value() ? *read.value() : std::string();
    };
    services.setSetting = [](std::string_view tag, std::string_view value) { DECLenFUNCTIES::SetALGEMEEN(tag, value); };
    services.saveFile = [](QWidget* parent, const QString& title, const QString& startFolder, const QString& name,
                            const QString& filter) {
        QFileDialog dialog(parent, title, startFolder, filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // Added when the user types a name without an extension: "chart" becomes "chart.png".
        dialog.setDefaultSuffix(QStringLiteral("png"));
        dialog.setLabelText(QFileDialog::Accept, title);
        dialog.selectFile(name);
        // The empty string tells PBsavePIC_Action that the user cancelled.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().front();
    };
    services.showMessage = [](QWidget* parent, const QString& text) { QMessageBox::information(parent, {}, text); };
    return services;
}

ADFWindowGrafisch::ADFWindowGrafisch(ChartInput input, QWidget* parent)
    : ADFWindowGrafisch(std::move(input), defaultChartWindowServices(), parent)
{
}

ADFWindowGrafisch::ADFWindowGrafisch(ChartInput input, ChartWindowServices services, QWidget* parent)
    : QDialog(parent)
    , m_services(std::move(services))
    , m_input(std::move(input))
{
    setObjectName("ADFWindowGrafisch");
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
        | Qt::WindowMinMaxButtonsHint);
    setWindowTitle(QStringLiteral("Untitled"));
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    // Qt holds back the resize event of a hidden widget until it is shown, so resizeEvent doesn't
    // run here, where the canvas and buttons it moves don't exist yet.
    resize(kWidth, kHeight);

    m_canvas = new ChartCanvas(this, this);
    m_canvas->setObjectName("CanvasMAIN");
    m_canvas->setGeometry(20, 20, 850, 450);

    const auto makeButton = [this](const char* name, const char* caption, int left) {
        auto* button = new QPushButton(QString::fromUtf8(caption), this);
        button->setObjectName(name);
        button->setGeometry(left, 496, 109, 22);
        // Qt makes buttons in a dialog autoDefault, which would let Enter press one of them.
        button->setAutoDefault(false);
        button->setDefault(false);
        return button;
    };
    m_ok = makeButton("PBok", "OK", 45);
    m_save = makeButton("PBsavePIC", "Opslaan", 721);
    m_clipboard = makeButton("PBpictoCLIPBORD", "Naar klembord", 580);
    // The Tab key goes from OK to save to clipboard, although the clipboard button stands to the
    // left of save.
    setTabOrder(m_ok, m_save);
    setTabOrder(m_save, m_clipboard);

    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_save, &QPushButton::clicked, this, &ADFWindowGrafisch::PBsavePIC_Action);
    connect(m_clipboard, &QPushButton::clicked, this, &ADFWindowGrafisch::PBpictoCLIPBORD_Action);

    // Comes last, once the default size and title it may replace are set.
    Event_Open();
}

ADFWindowGrafisch::~ADFWindowGrafisch() = default;

void ADFWindowGrafisch::Event_Open()
{
    const int w = m_services.setting ? storedSize(m_services.setting("WDETwidth")) : 0;
    const int h = m_services.setting ? storedSize(m_services.setting("WDETheight")) : 0;
    // One usable size isn't enough: with only a width stored, the window stays at 890 by 538.
    // Sizes under 64 are raised to the minimum set in the constructor.
    if (w > 0 && h > 0)
        resize(w, h);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // Needs the final size, so it follows the resize. On a 1920 by 1080 screen at the origin,
        // the default window goes to 515, 271.
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    m_trend = m_input.trendLine;
    // With another instruction the title stays "Untitled" and CanvasMAIN_Paint leaves the picture
    // white.
    if (m_input.instruct == "1")
        setWindowTitle("Details - " + QString::fromStdString(m_input.windowName));
}

void ADFWindowGrafisch::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The canvas keeps its distance to all four edges, OK to the left and
    // bottom, the other two buttons to the right and bottom.
    m_canvas->setGeometry(20, 20, std::max(width() - 40, 0), std::max(height() - 88, 0));
    m_ok->move(45, height() - 42);
    m_save->move(width() - 169, height() - 42);
    m_clipboard->move(width() - 310, height() - 42);
}

void ADFWindowGrafisch::CanvasMAIN_Paint()
{
    const bool show = m_input.instruct == "1";
    // Without a series the list is empty, and renderChart still draws the axes and value ticks.
    const std::vector<ChartPoint> points
        = show && m_input.series ? chartPoints(*m_input.series) : std::vector<ChartPoint>();
    m_picture = renderChart(points, m_canvas->size(), m_trend, show, QLocale().decimalPoint().front());
}

void ADFWindowGrafisch::PBsavePIC_Action()
{
    if (!m_services.saveFile)
        return;
    // The folder of the previous save, or the user's documents folder when none is known.
    QString start = m_services.setting ? QString::fromStdString(m_services.setting("SaveFolder")) : QString();
    if (start.isEmpty())
        start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString title = QStringLiteral("Opslaan als PNG plaatje");
    const QString file
        = m_services.saveFile(this, title, start, QStringLiteral("grafiek.png"), QStringLiteral("PNG/Picture (*.png)"));
    if (file.isEmpty())
        return;
    // Checked before the folder is remembered and before anything is written, so a refused target
    // changes nothing.
    if (Status allowed = checkExportTarget(file.toStdString()); !allowed) {
        if (m_services.showMessage)
            m_services.showMessage(this, QString::fromStdString(allowed.error().message));
        return;
    }
    // Remembered before the write, so the next dialog starts here even if the write fails.
    if (m_services.setSetting)
        m_services.setSetting("SaveFolder", QDir::toNativeSeparators(QFileInfo(file).absolutePath()).toStdString());
    // Before the first paint there is no picture yet, so it is rendered now.
    if (m_picture.isNull())
        CanvasMAIN_Paint();
    // Written beside the target and renamed into place when complete.
    QSaveFile out(file);
    // The steps run in order and stop at the first failure. Without commit, QSaveFile discards its
    // temporary file and an existing target keeps its old content.
    if (!out.open(QIODevice::WriteOnly) || !m_picture.save(&out, "PNG") || !out.commit()) {
        if (m_services.showMessage)
            m_services.showMessage(this,
                "Het plaatje kon niet worden opgeslagen in " + QDir::toNativeSeparators(file) + ": "
                    + out.errorString());
    }
}

void ADFWindowGrafisch::PBpictoCLIPBORD_Action()
{
    // Unlike saving, copying doesn't render: before the first paint it does nothing and shows no
    // message.
    if (m_picture.isNull())
        return;
    QGuiApplication::clipboard()->setImage(m_picture);
    if (m_services.showMessage)
        m_services.showMessage(this, QStringLiteral("Afbeelding is naar klembord gekopieerd!"));
}

} // namespace tallyrin
