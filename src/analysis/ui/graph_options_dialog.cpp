/*
 * Builds a fixed-size modal dialog for a chart's date column and three switches, and converts
 * those options to and from a text of four fields separated by bars. The constructor makes the
 * controls and centres the window; OK turns the controls into the answer text and then accepts.
 * askChartOptions does without that text and reads the controls directly once exec() has returned
 * Accepted.
 */
#include "analysis/ui/graph_options_dialog.h"

#include "core/ui/dialog_buttons.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

namespace tallyrin {

namespace {

constexpr const char* kTrue = "true";
constexpr const char* kFalse = "false";

// Matches the exact lower-case words, so "True", "1" or an empty field gives nullopt, which the
// parser treats as a malformed answer and not as false.
std::optional<bool> flag(std::string_view field)
{
    if (field == kTrue)
        return true;
    if (field == kFalse)
        return false;
    return std::nullopt;
}

} // namespace

std::string chartOptionsAnswer(const ChartOptions& options)
{
    std::string answer = options.dateColumn;
    // The parser reads the switches back by position, so this order has to change in both places
    // or not at all.
    for (bool on : { options.flipSign, options.trendLine, options.cumulative }) {
        answer += '|';
        answer += on ? kTrue : kFalse;
    }
    return answer;
}

std::optional<ChartOptions> parseChartOptionsAnswer(std::string_view answer)
{
    std::string_view fields[4];
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t bar = answer.find('|', start);
        // Tested before the store below, so a fifth field is refused instead of landing past the
        // array. "effDate|false|false|true|" fails here, because its last bar opens an empty fifth
        // field.
        if (count == 4)
            return std::nullopt;
        fields[count++] = answer.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
        if (bar == std::string_view::npos)
            break;
        start = bar + 1;
    }
    // Too few fields end here: an empty answer leaves the loop with count 1.
    if (count != 4 || (fields[0] != "trDt" && fields[0] != "effDate"))
        return std::nullopt;
    const auto sign = flag(fields[1]);
    const auto trend = flag(fields[2]);
    const auto cumulative = flag(fields[3]);
    if (!sign || !trend || !cumulative)
        return std::nullopt;
    return ChartOptions { std::string(fields[0]), *sign, *trend, *cumulative };
}

WindowGraphKeuze::WindowGraphKeuze(QWidget* parent)
    : QDialog(parent)
{
    setObjectName("WindowGraphKeuze");
    setWindowTitle(QStringLiteral("Grafiek instellingen"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(418, 232);
    setModal(true);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName("PBok");
    m_ok->setGeometry(153, 183, 112, 29);

    m_dateType = new QGroupBox(QStringLiteral("Datum soort"), this);
    m_dateType->setObjectName("GBdateType");
    m_dateType->setGeometry(20, 20, 177, 136);
    // Positions inside the group box are window positions less its corner.
    m_trdt = new QRadioButton(QStringLiteral("trDt"), m_dateType);
    m_trdt->setObjectName("RBtrdt");
    m_trdt->setGeometry(10, 36, 92, 20);
    m_effdate = new QRadioButton(QStringLiteral("effDate"), m_dateType);
    m_effdate->setObjectName("RBeffdate");
    m_effdate->setGeometry(10, 78, 92, 20);
    // Radio buttons with the same parent exclude one another. Ticking this one matches the default
    // of ChartOptions::dateColumn.
    m_effdate->setChecked(true);

    const auto makeCheck = [this](const char* name, const char* caption, int top, bool on) {
        auto* box = new QCheckBox(QString::fromUtf8(caption), this);
        box->setObjectName(name);
        box->setGeometry(229, top, 137, 20);
        box->setChecked(on);
        return box;
    };
    m_sign = makeCheck("CBsignAmnt", "Teken wisselen", 65, false);
    m_trend = makeCheck("CBtrendlijn", "Trendlijn", 97, false);
    m_cumulative = makeCheck("CBcumulatief", "Cumulatief", 33, true);

    setTabOrder(m_ok, m_trdt);
    setTabOrder(m_trdt, m_effdate);
    setTabOrder(m_effdate, m_sign);
    setTabOrder(m_sign, m_trend);
    setTabOrder(m_trend, m_cumulative);

    connect(m_ok, &QPushButton::clicked, this, &WindowGraphKeuze::PBok_Action);
    withoutDefaultOrCancelButton(*this);
    Event_Open();
}

void WindowGraphKeuze::Event_Open()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // The screen's own corner is added because it need not be at 0,0. On a 1920 wide screen
        // starting at 0 the left edge becomes (1920 - 418) / 2 = 751.
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
}

ChartOptions WindowGraphKeuze::chosen() const
{
    ChartOptions options;
    options.dateColumn = m_trdt->isChecked() ? "trDt" : "effDate";
    options.flipSign = m_sign->isChecked();
    options.trendLine = m_trend->isChecked();
    options.cumulative = m_cumulative->isChecked();
    return options;
}

void WindowGraphKeuze::PBok_Action()
{
    // Set before accept(), so the answer is already there for whatever reacts to the dialog being
    // accepted.
    m_answer = chartOptionsAnswer(chosen());
    accept();
}

std::optional<ChartOptions> askChartOptions(QWidget* parent)
{
    // A new dialog per showing, so every showing starts from the initial choices.
    WindowGraphKeuze dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // exec() has hidden the dialog but not destroyed it, so its controls can still be read.
    return dialog.chosen();
}

} // namespace tallyrin
