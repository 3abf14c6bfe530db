// Limits that hold for any host, however it drives the plug-in, for the tests that drive it hard.
#pragma once

#include "host/DrumPlugin.h"

#include <array>
#include <cmath>
#include <limits>

namespace korval::testing {

// Sample rates an instance must ignore, keeping its rate: not finite, not positive, absurdly low, and
// everything just below the lowest rate it accepts.
inline const std::array<float, 18> kIgnoredSampleRates = {0.0f,
                                                          -44100.0f,
                                                          std::numeric_limits<float>::infinity(),
                                                          -std::numeric_limits<float>::infinity(),
                                                          std::numeric_limits<float>::quiet_NaN(),
                                                          1e-38f,
                                                          1e-30f,
                                                          0.001f,
                                                          1.0f,
                                                          1.5f,
                                                          2.0f,
                                                          5.0f,
                                                          10.0f,
                                                          20.0f,
                                                          50.0f,
                                                          100.0f,
                                                          4000.0f,
                                                          std::nextafter(kLowestSampleRate, 0.0f)};

// The largest output magnitude (either channel, either precision) a rendering may reach while a host
// sets parameters to legal values (0..1) every 32 frames, at random or switched between 0 and 1, with
// notes playing. Filters whose coefficients jump while they ring pump themselves up until their
// runaway guard empties them. The loudest such rendering measured, over every kit, rates from 6 to
// 192 kHz and 19 seeds each, reached 3356 (the Elektro kit, every parameter switched; random values:
// 1638); with parameters held and hits apart every kit stays below 9. The bound leaves a factor of 9
// for what longer runs may find.
inline constexpr double kAutomationOutputBound = 3e4;

} // namespace korval::testing
