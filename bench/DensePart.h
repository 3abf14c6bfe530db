// The dense benchmark part: one minute at 44.1 kHz of every instrument, sixteenth hats, as timed MIDI
// events on the drum channel, played by the renderer and plug-in benchmarks alike.
#pragma once

#include "app/OfflineRenderer.h"

#include <cstdint>
#include <vector>

namespace korval::bench {

inline constexpr std::int32_t kDenseSampleRate = 44100;
inline constexpr double kDenseSeconds = 60.0;
inline constexpr double kDenseStepSeconds = 0.125; // sixteenths at 120 bpm

// Every step has a closed or open hat; every note 35..51 sounds in every bar of sixteen steps:
// kicks on the beats, snares and clap on the back beats, rimshot, the six tom notes, ride eighths
// and a crash on each downbeat.
inline std::vector<TimedEvent> densePart()
{
    struct Hit {
        int step;
        std::uint8_t note;
    };
    const Hit bar[] = {{0, 36}, {4, 35}, {8, 36}, {12, 35}, {4, 38},  {12, 40}, {12, 39}, {3, 37},
                       {6, 41}, {7, 43}, {9, 45}, {10, 47}, {13, 48}, {15, 50}, {0, 49},  {0, 51},
                       {2, 51}, {4, 51}, {6, 51}, {8, 51},  {10, 51}, {12, 51}, {14, 51}, {5, 44}};
    std::vector<TimedEvent> events;
    const int steps = static_cast<int>(kDenseSeconds / kDenseStepSeconds);
    for (int step = 0; step < steps; ++step) {
        const auto frame = static_cast<std::int64_t>(step * kDenseStepSeconds * kDenseSampleRate);
        const int inBar = step % 16;
        events.push_back({frame, 0x99, static_cast<std::uint8_t>(inBar % 4 == 2 ? 46 : 42), 100});
        for (const Hit& hit : bar) {
            if (hit.step == inBar)
                events.push_back({frame, 0x99, hit.note, static_cast<std::uint8_t>(80 + 3 * inBar)});
        }
    }
    return events;
}

} // namespace korval::bench
