#pragma once

#include <QFontMetricsF>
#include <QImage>
#include <QSize>
#include <QString>

#include <vector>

namespace tallyrin {

class Dataset;

// One point of a time series: its date as seconds from a fixed epoch (days at
// midnight, so a day is always 86,400 seconds) and its value.
struct ChartPoint {
    double time = 0;
    double value = 0;
};

// The points of a two-column series ("Date", "Data"), read in pairs in row
// order. A value that does not begin with a number counts as 0; a row whose
// date is no "yyyy-mm-dd" date is left out.
std::vector<ChartPoint> chartPoints(const Dataset& series);

// A value label: two decimals, a minus sign only below zero, the locale's
// decimal separator and the other of "," and "." between groups of three digits.
QString chartValueLabel(double value, QChar decimalSeparator);

// A date under the time axis, at its left edge.
struct ChartDateLabel {
    double left = 0;
    QString text;
};
// The first date at the axis and the twelve grid dates, leaving out each
// label that would run into the one kept before it in `metrics`' font.
std::vector<ChartDateLabel> chartDateLabels(
    const std::vector<ChartPoint>& points, QSize size, const QFontMetricsF& metrics);

// The step chart of the points on a white picture of `size` (axis, zero line,
// eleven value ticks, twelve dated grid lines, the series in blue and, with
// `trend`, the trend line in red). Without `drawContent` the picture stays white.
QImage renderChart(
    const std::vector<ChartPoint>& points, QSize size, bool trend, bool drawContent, QChar decimalSeparator);

} // namespace tallyrin
