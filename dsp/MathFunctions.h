// Every transcendental function the engine's set-up code uses, in one place, giving the same bits on
// every platform whatever its maths library.
#pragma once

#include "dsp/LaneSet.h"

namespace korval::math {
KORVAL_LANES_BEGIN

// The values are platform independent: none of these calls the platform's maths library. The angles and
// exponents the engine's tables are filled with (see dsp/MathTables.h) get the values tabulated at build
// time; every other argument is evaluated by our own routines with double-precision basic arithmetic
// only (adds, multiplies, divides, square roots), which IEEE 754 rounds the same way everywhere, to
// within one or two units in the last place of the exact result (three for tan). Set-up code only:
// these loop and branch.
double sin(double x);
double cos(double x);
double tan(double x);
double atan(double x);
double exp(double x);
double pow(double x, double y);

// The square root is one of IEEE 754's correctly rounded basic operations; it is wrapped here only so
// that every call of this kind goes through one place.
double sqrt(double x);

KORVAL_LANES_END
} // namespace korval::math
