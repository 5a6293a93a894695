#pragma once

#include <cstdint>

namespace tallyrin::Chisquare {

// Upper-tail p-value of a chi-square statistic with `degrees` degrees of
// freedom: 1 - γ(d/2, x/2) / Γ(d/2); 1 for a statistic of 0. 0 for a negative,
// infinite or NaN statistic or fewer than one degree of freedom.
double Pvalue(std::int64_t degrees, double statistic);
// Lower incomplete gamma function γ(s, z) from its power series (201 terms).
double igf(double s, double z);
// Γ(n) for n > 0, Spouge's approximation with a = 15.
double gamma(double n);
// False exactly for NaN.
bool bIsNumber(double value);

} // namespace tallyrin::Chisquare
