// The transcendental values of the engine's fixed tables, committed as exact hexadecimal literals
// (resources/MathTables.cpp, written by tools/MathTableGenerator.cpp) and compiled into every target,
// so that neither the build machine's nor a target's maths library or floating-point environment can
// change them.
#pragma once

#include <cstdint>

namespace korval::math::tables {

// Angle steps per turn of the sine and cosine table and of both wave tables.
constexpr std::int32_t kAngleSteps = 4096;

// The two angle steps those tables are filled with: the single-precision turn 6.2831855 divided by N
// in single precision, and the double-precision turn divided by N. Angle i is i times the step,
// formed in double precision.
constexpr double kSingleAngleStep = static_cast<double>(6.2831855f / static_cast<float>(kAngleSteps));
constexpr double kDoubleAngleStep = 6.283185307179586 / static_cast<double>(kAngleSteps);

// sin and cos of i x step for i = 0..kAngleSteps, one pair of arrays per step.
extern const double kSineOfSingleStep[kAngleSteps + 1];
extern const double kCosineOfSingleStep[kAngleSteps + 1];
extern const double kSineOfDoubleStep[kAngleSteps + 1];
extern const double kCosineOfDoubleStep[kAngleSteps + 1];

// Exponents of the power table: k / kExpPointsPerOctave for |k| <= kExpSteps, that is -8..8 octaves
// at 512 points per octave.
constexpr std::int32_t kExpPointsPerOctave = 512;
constexpr std::int32_t kExpOctaves = 8;
constexpr std::int32_t kExpSteps = kExpOctaves * kExpPointsPerOctave;

// 2^(k / 512) at index k + kExpSteps, for k = -kExpSteps..kExpSteps.
extern const double kPowersOfTwo[2 * kExpSteps + 1];

} // namespace korval::math::tables
