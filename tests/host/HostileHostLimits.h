// Limits that hold for any host, however it drives the plug-in, for the tests that drive it hard.
#pragma once

namespace korval::testing {

// The largest output magnitude (either channel, either precision) a rendering may reach while a host
// sets parameters to legal values (0..1) every 32 frames, at random or switched between 0 and 1, with
// notes playing. Filters whose coefficients jump while they ring pump themselves up until their
// runaway guard empties them; the loudest such rendering measured, over every kit, rates from the
// lowest accepted to 192 kHz and many seeds, reached about 1.2e4 (the Elektro kit, every parameter
// switched); held parameters stay below 16.
inline constexpr double kAutomationOutputBound = 1e5;

} // namespace korval::testing
