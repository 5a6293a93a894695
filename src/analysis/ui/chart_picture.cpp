/*
 * Turns a two-column series of dates and values into points and draws them as a stepped line with
 * axes, grid and labels on a picture in memory. The list from chartPoints goes to renderChart,
 * which passes it on to chartDateLabels; both take the first and last point as the ends of the
 * time range, so they count on rows in date order. Both work out the left margin and the seconds
 * per pixel for themselves, and those formulas must stay equal or the dates drift away from their
 * grid lines.
 */
#include "analysis/ui/chart_picture.h"

#include "analysis/number_text.h"
#include "core/dataset.h"

#include <QDate>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tallyrin {

namespace {

constexpr double kSecondsPerDay = 86400.0;

QString dateLabel(double time)
{
    // A grid time can fall within a day; floor takes it back to that day, so 2460000.58 days is
    // labelled as Julian day 2460000.
    return QDate::fromJulianDay(static_cast<qint64>(std::floor(time / kSecondsPerDay))).toString("yyyy-MM-dd");
}

} // namespace

std::vector<ChartPoint> chartPoints(const Dataset& series)
{
    std::vector<ChartPoint> points;
    // Pair i sits in cells 2i and 2i + 1. Halving drops an unpaired last cell: 7 cells give 3
    // pairs.
    const std::int64_t pairs = series.storedCells() / 2;
    points.reserve(static_cast<std::size_t>(pairs));
    for (std::int64_t i = 0; i < pairs; ++i) {
        const std::string_view dateText = series.storedCell(2 * i);
        const QDate date = QDate::fromString(
            QString::fromUtf8(dateText.data(), static_cast<qsizetype>(dateText.size())), "yyyy-MM-dd");
        if (!date.isValid())
            continue;
        // A row with a date but no number stays in as a point at 0, so it counts in the mean and
        // the trend.
        const double value = analysis::leadingNumber(series.storedCell(2 * i + 1)).value_or(0.0);
        points.push_back({ static_cast<double>(date.toJulianDay()) * kSecondsPerDay, value });
    }
    return points;
}

QString chartValueLabel(double value, QChar decimalSeparator)
{
    QString text = QString::number(value, 'f', 2);
    // A small negative value such as -0.004 rounds to "-0.00" and must lose its sign.
    if (text == QLatin1String("-0.00"))
        text = QStringLiteral("0.00");
    const QChar group = decimalSeparator == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    text[point] = decimalSeparator;
    const qsizetype firstDigit = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    // Works from right to left, so an insertion doesn't shift the places still to come: 1234567.89
    // gets separators at 4 and then 1, giving 1,234,567.89. Stopping at firstDigit keeps one from
    // landing right after the minus sign, as in -123,456.00.
    for (qsizetype at = point - 3; at > firstDigit; at -= 3)
        text.insert(at, group);
    return text;
}

std::vector<ChartDateLabel> chartDateLabels(
    const std::vector<ChartPoint>& points, QSize size, const QFontMetricsF& metrics)
{
    std::vector<ChartDateLabel> labels;
    if (points.empty())
        return labels;
    const double W = size.width();
    const double x0 = 0.05 * W + 100;
    const double tFirst = points.front().time;
    const double range = points.back().time - tFirst;
    // Seconds per pixel. At W = 850 the axis is at 142.5 and 665 pixels remain up to 0.95 * W, so
    // a range of 665 days gives 86400, one day per pixel.
    const double f = range != 0 ? range / std::max(0.9 * W - 100, 1.0) : 1.0;
    const double gap = metrics.horizontalAdvance(QLatin1Char(' '));
    double right = -1e300;
    const auto add = [&](double left, double time) {
        const QString text = dateLabel(time);
        // A dropped label leaves right as it was, so the next is measured against the last one
        // kept. At W = 850 with labels 60 wide and a gap of 3, the first starts at 117.5, the one
        // at 172.9 falls short of 180.5 and is dropped, and the one at 228.3 is kept.
        if (left < right + gap)
            return; // it would run into the label before it
        labels.push_back({ left, text });
        right = left + metrics.horizontalAdvance(text);
    };
    add(x0 - 25, tFirst);
    if (range != 0) {
        for (int k = 1; k <= 12; ++k) {
            // Multiplying before dividing makes k = 12 land exactly on the last date; a rounding
            // loss there would let floor name the day before.
            const double tk = tFirst + k * range / 12;
            add(x0 + (tk - tFirst) / f - 25, tk);
        }
    }
    return labels;
}

QImage renderChart(
    const std::vector<ChartPoint>& points, QSize size, bool trend, bool drawContent, QChar decimalSeparator)
{
    // A QImage without width or height is null and can't be painted on, so an empty size becomes
    // one pixel.
    QImage picture(std::max(size.width(), 1), std::max(size.height(), 1), QImage::Format_RGB32);
    picture.fill(Qt::white);
    if (!drawContent)
        return picture;

    const double W = size.width();
    const double H = size.height();
    const double x0 = 0.05 * W + 100;
    QPainter painter(&picture);
    painter.setPen(QColor(0, 0, 0));
    painter.drawLine(QPointF(x0, 0.05 * H), QPointF(x0, 0.95 * H - 50));

    double sum = 0;
    // Both extremes start at 0, which keeps the zero line inside the scale: values from 20 to 50
    // are drawn on a scale from 0 to 50.
    double max = 0;
    double min = 0;
    for (const ChartPoint& p : points) {
        sum += p.value;
        max = std::max(max, p.value);
        min = std::min(min, p.value);
    }
    const double n = static_cast<double>(points.size());
    const double mean = points.empty() ? 0.0 : sum / n;
    const double tFirst = points.empty() ? 0.0 : points.front().time;
    const double tLast = points.empty() ? 0.0 : points.back().time;
    const double tMid = (tFirst + tLast) / 2;

    // Least squares around the middle of the range. All points on one date
    // have no slope: the trend is then the mean.
    double slope = 0;
    double intercept = mean;
    if (trend && !points.empty()) {
        double sxy = 0;
        double sxx = 0;
        for (const ChartPoint& p : points) {
            sxy += (p.value - mean) * (p.time - tMid);
            sxx += (p.time - tMid) * (p.time - tMid);
        }
        if (sxx > 0) {
            slope = sxy / sxx;
            // Makes the line pass through the mean at tMid.
            intercept = mean - slope * tMid;
        }
    }

    // A canvas too small for the margins keeps a one-pixel scale instead of
    // dividing by zero or a negative span.
    const double span = std::fabs(max) + std::fabs(min);
    // Value units per pixel. With H = 450 there are 310 pixels for the span, so a span of 620
    // gives 2; the largest value lies at y = 45 and the smallest at 355. A series of zeros has no
    // span and takes 1.
    double g = span / std::max(0.8 * H - 50, 1.0);
    if (g == 0)
        g = 1;
    const auto y = [&](double v) { return 0.1 * H + (max - v) / g; };
    const double range = tLast - tFirst;
    const double f = range != 0 ? range / std::max(0.9 * W - 100, 1.0) : 1.0;
    const auto x = [&](double t) { return x0 + (t - tFirst) / f; };

    painter.drawLine(QPointF(x0, y(0)), QPointF(0.95 * W, y(0)));

    QFont font(QStringLiteral("Helvetica"));
    font.setPointSizeF(10);
    painter.setFont(font);
    for (int l = 1; l <= 11; ++l) {
        // Ten equal steps lead from max at l = 1 down to min at l = 11, because span equals max -
        // min when max >= 0 >= min.
        const double v = max - (l - 1) * span / 10;
        painter.drawLine(QPointF(x0 - 5, y(v)), QPointF(x0 + 5, y(v)));
        painter.drawText(QPointF(0.05 * W, y(v) + 3), chartValueLabel(v, decimalSeparator));
    }
    // A series on one date has no time span to divide: no grid, its date at the axis.
    if (range != 0) {
        for (int k = 1; k <= 12; ++k) {
            const double tk = tFirst + k * range / 12;
            painter.drawLine(QPointF(x(tk), 0.05 * H), QPointF(x(tk), 0.95 * H - 50));
        }
    }
    // The metrics are taken for the picture itself, so the measured widths match the text drawn on
    // it.
    for (const ChartDateLabel& label : chartDateLabels(points, size, QFontMetricsF(font, &picture)))
        painter.drawText(QPointF(label.left, H - 30), label.text);

    painter.setPen(QColor(0, 0, 255));
    QPointF previous;
    bool first = true;
    for (const ChartPoint& p : points) {
        const QPointF here(x(p.time), y(p.value));
        if (first) {
            previous = here;
            first = false;
        }
        // A value holds until the next date: first a level line at the old height to the new date,
        // then a vertical one to the new value. The first point is its own predecessor, which
        // gives both lines no length.
        painter.drawLine(QPointF(here.x(), previous.y()), previous);
        painter.drawLine(here, QPointF(here.x(), previous.y()));
        painter.drawEllipse(QRectF(here.x() - 2, here.y() - 2, 5, 5));
        previous = here;
    }
    if (trend && !points.empty()) {
        painter.setPen(QColor(255, 0, 0));
        // x0 is also x(tFirst), so the line spans the series from its first to its last date.
        painter.drawLine(QPointF(x0, y(slope * tFirst + intercept)), QPointF(x(tLast), y(slope * tLast + intercept)));
    }
    return picture;
}

} // namespace tallyrin
