// Synthesis of the three cymbal recordings the module carries: a crash, a ride and a hi-hat recording
// holding a closed hit followed by an open hit. Unsigned 8-bit mono at 32000 Hz, 128 meaning zero.
// Every value is formed by portable arithmetic, so the bytes are the same on every machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korval::recordings {

constexpr double kRecordingRate = 32000.0;
constexpr std::size_t kCrashSize = 32420;
constexpr std::size_t kRideSize = 32608;
constexpr std::size_t kHihatsSize = 31140;
// The open hit occupies the hi-hat recording from this sample on; the closed hit lies before it and
// has died away to within 4 of 128 from kClosedSilentFrom on.
constexpr std::size_t kHihatsSplit = 6633;
constexpr std::size_t kClosedSilentFrom = 5800;

std::vector<std::uint8_t> synthesiseCrash();
std::vector<std::uint8_t> synthesiseRide();
std::vector<std::uint8_t> synthesiseHihats();

} // namespace korval::recordings
