// The standard functions the library itself applies to values: those of the
// equation language and the square of its power operator. The bulk loops of
// data objects know them by address and run them over whole value arrays,
// with the results these functions give value by value.
#pragma once
#ifndef TIDEWELL_INTERNAL
#error "foundation/MathFunctions.h is internal to Tidewell; include its public headers only"
#endif

namespace Vorn::math {

double Sqrt(double x);
double Abs(double x);
double Floor(double x);
double Ceil(double x);
// x to the power p, a square as one multiplication (the same result).
double Power(double x, double p);

} // namespace Vorn::math
