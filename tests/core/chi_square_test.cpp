/*
 * Checks the chi-square tail probability, the chance of a statistic at least this large, against
 * tables and closed forms. Ordinary values come first, then the far tail, invalid input and the
 * helper functions. Absolute tolerances suit p-values near one; for tiny ones the tests divide by
 * the expected value, so the error is relative.
 */
#include "core/chi_square.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tallyrin::Chisquare;

// Reference p-values: for even degrees the closed form
// p = e^(-x/2) * sum_{i<d/2} (x/2)^i / i!, for odd degrees the standard
// chi-square tables (1 df: 3.841 -> 0.05; 3 df: 7.815 -> 0.05).
TEST(ChiSquare, KnownValues)
{
    struct Case {
        std::int64_t degrees;
        double statistic;
        double p;
        double tolerance;
    };
    // Each term is built from the previous one, which avoids separate powers and factorials. For d
    // = 8 and x = 20 the terms are 1, 10, 50 and 166.67; their sum 227.67 times e^-10 gives
    // 0.01034.
    const auto evenTail = [](int d, double x) {
        double term = 1, sum = 1;
        for (int i = 1; i < d / 2; ++i) {
            term *= (x / 2) / i;
            sum += term;
        }
        return std::exp(-x / 2) * sum;
    };
    // Table values are rounded, hence 1e-4; closed forms allow 1e-12. At 60 the p-value is only
    // about 4.66e-10, so the tolerance must shrink with it to mean anything.
    const Case cases[] = {
        { 2, 0, 1.0, 0 },
        { 2, 5.991, 0.0500, 1e-4 },
        { 8, 15.507, 0.0500, 1e-4 },
        { 8, 2.733, 0.9500, 1e-4 },
        { 8, 20, evenTail(8, 20), 1e-12 },
        { 1, 3.841, 0.0500, 1e-4 },
        { 3, 7.815, 0.0500, 1e-4 },
        { 8, 0.029, evenTail(8, 0.029), 1e-12 },
        { 8, 60, evenTail(8, 60), 1e-18 },
        { 8, 66, evenTail(8, 66), 1e-20 },
        { 4, 9.488, evenTail(4, 9.488), 1e-12 },
        // A perfect fit is the most likely outcome, not the least.
        { 8, 0, 1.0, 0 },
        { 1, 0, 1.0, 0 },
        { 8, 1e-9, 1.0, 1e-12 },
        { 8, 0.02, evenTail(8, 0.02), 1e-12 },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Pvalue(c.degrees, c.statistic), c.p, c.tolerance) << c.degrees << " df, " << c.statistic;
    EXPECT_NEAR(Pvalue(8, 20), 0.01034, 1e-5);
    EXPECT_NEAR(Pvalue(8, 0.029), 0.9999999982, 1e-10);
    EXPECT_NEAR(Pvalue(8, 60) / 4.66e-10, 1.0, 1e-3);
}

TEST(ChiSquare, FarTailStaysRightWhereTheSeriesOverflows)
{
    // Past about 68.3 the series overflows; the tail is then computed apart.
    const auto tail8 = [](double x) {
        const double h = x / 2;
        return std::exp(-h) * (1 + h + h * h / 2 + h * h * h / 6);
    };
    for (const double x : { 69.0, 100.0, 300.0 })
        EXPECT_NEAR(Pvalue(8, x) / tail8(x), 1.0, 1e-9) << x;
    // e^-2500 is far below the smallest double, so the result is exactly zero.
    EXPECT_EQ(Pvalue(8, 5000), 0.0);
    // Zero is also the answer for bad input, so a tail that is still representable must stay above
    // it.
    EXPECT_GT(Pvalue(8, 69), 0.0);
}

TEST(ChiSquare, BadInputGivesZero)
{
    EXPECT_EQ(Pvalue(-1, 5), 0.0);
    EXPECT_EQ(Pvalue(8, -0.5), 0.0);
    EXPECT_EQ(Pvalue(0, 5), 0.0);
    // NaN fails every ordered comparison, so a test for a negative statistic does not catch it.
    EXPECT_EQ(Pvalue(8, std::nan("")), 0.0);
    EXPECT_EQ(Pvalue(2, std::nan("")), 0.0);
    EXPECT_EQ(Pvalue(8, std::numeric_limits<double>::infinity()), 0.0);
}

TEST(ChiSquare, GammaAndHelpers)
{
    // gamma(n) is (n-1)!, so 4 gives 6 and 10 gives 362880. The name is qualified because some
    // math.h headers declare a global gamma too.
    EXPECT_NEAR(tallyrin::Chisquare::gamma(4) / 6.0, 1.0, 1e-12);
    EXPECT_NEAR(tallyrin::Chisquare::gamma(0.5) / std::sqrt(M_PI), 1.0, 1e-12);
    EXPECT_NEAR(tallyrin::Chisquare::gamma(10) / 362880.0, 1.0, 1e-12);
    // With shape 1 the integral of e^-t from 0 to 2 is 1 - e^-2, about 0.8647.
    EXPECT_NEAR(igf(1, 2), 1 - std::exp(-2.0), 1e-14);
    EXPECT_EQ(igf(1, -1), 0.0);
    EXPECT_FALSE(bIsNumber(std::nan("")));
    EXPECT_TRUE(bIsNumber(0));
    // Infinity counts as a number here; only NaN is turned down.
    EXPECT_TRUE(bIsNumber(std::numeric_limits<double>::infinity()));
    EXPECT_TRUE(bIsNumber(-std::numeric_limits<double>::infinity()));
}
