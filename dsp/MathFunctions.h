// Every transcendental function the engine's set-up code uses, in one place, so that the values it
// produces can be made independent of the platform's maths library without touching the callers.
#pragma once

#include <cmath>

namespace korval::math {

inline double sin(double x) { return std::sin(x); }
inline double cos(double x) { return std::cos(x); }
inline double tan(double x) { return std::tan(x); }
inline double atan(double x) { return std::atan(x); }
inline double pow(double x, double y) { return std::pow(x, y); }
inline double exp(double x) { return std::exp(x); }
inline double sqrt(double x) { return std::sqrt(x); }

} // namespace korval::math
