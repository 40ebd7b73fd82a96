/*
 * Thin wrappers on <cmath>; Power uses x * x only when p is exactly 2.0, and any other exponent
 * goes to std::pow.
 */
#include "foundation/MathFunctions.h"

#include <cmath>

namespace Vorn::math {

double Sqrt(double x) { return std::sqrt(x); }
double Abs(double x) { return std::fabs(x); }
double Floor(double x) { return std::floor(x); }
double Ceil(double x) { return std::ceil(x); }
double Power(double x, double p) { return p == 2.0 ? x * x : std::pow(x, p); }

} // namespace Vorn::math
