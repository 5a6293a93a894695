#include "core/chi_square.h"

#include <cmath>

namespace tallyrin::Chisquare {

namespace {

// Upper incomplete gamma Q(s, z) = Γ(s, z) / Γ(s) by Lentz's continued fraction;
// stable where the power series overflows (z well above s).
double upperRegularized(double s, double z)
{
    constexpr double tiny = 1e-300;
    double b = z + 1.0 - s;
    double c = 1.0 / tiny;
    double d = 1.0 / b;
    double h = d;
    for (int i = 1; i <= 1000; ++i) {
        const double an = -i * (i - s);
        b += 2.0;
        d = an * d + b;
        if (std::fabs(d) < tiny)
            d = tiny;
        c = b + an / c;
        if (std::fabs(c) < tiny)
            c = tiny;
        d = 1.0 / d;
        const double delta = d * c;
        h *= delta;
        if (std::fabs(delta - 1.0) < 1e-15)
            break;
    }
    return std::exp(-z + s * std::log(z) - std::lgamma(s)) * h;
}

} // namespace

double Pvalue(std::int64_t degrees, double statistic)
{
    if (statistic < 0 || degrees < 1 || !std::isfinite(statistic))
        return 0;
    const double k = static_cast<double>(degrees) * 0.5;
    const double x = 0.5 * statistic;
    if (degrees == 2)
        return std::exp(x * -1);
    const double g = igf(k, x);
    if (!bIsNumber(g))
        return upperRegularized(k, x); // the series overflowed: far in the tail
    // A tiny γ means a near-perfect fit: p close to 1, never 0.
    const double p = 1 - g / gamma(k);
    // Far in the tail the subtraction keeps only a few digits; the continued
    // fraction gives them all.
    return p < 1e-6 ? upperRegularized(k, x) : p;
}

double igf(double s, double z)
{
    if (z < 0)
        return 0;
    double scale = 1 / s;
    scale = scale * std::pow(z, s);
    scale = scale * std::exp(z * -1);
    double sum = 1;
    double numerator = 1;
    double denominator = 1;
    double t = s;
    for (int i = 0; i <= 200; ++i) {
        numerator = z * numerator;
        t = 1 + t;
        denominator = t * denominator;
        sum = numerator / denominator + sum;
    }
    return scale * sum;
}

double gamma(double n)
{
    double scale = std::pow(n + 15, n + 0.5);
    scale = scale * std::exp(-1 * (n + 15));
    scale = scale / n;
    double sum = 2.5066282746310007;
    double f = 1;
    double z = n;
    for (int step = 1; step <= 15; ++step) {
        z = 1 + z;
        double c = std::pow(15.0 - step, step - 0.5);
        c = c * std::exp(15.0 - step);
        c = c / f;
        sum = c / z + sum;
        f = f * (-1.0 * step);
    }
    return scale * sum;
}

bool bIsNumber(double value)
{
    return !std::isnan(value);
}

} // namespace tallyrin::Chisquare
