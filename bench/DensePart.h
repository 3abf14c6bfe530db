// The dense benchmark part: every instrument, sixteenth hats at 120 bpm, as timed MIDI events on the
// drum channel at 44.1 kHz, played by the renderer and plug-in benchmarks alike (one minute unless
// told otherwise). The same hits, step by step, make the Standard MIDI File that times the renderer
// program against other renderers.
#pragma once

#include "app/OfflineRenderer.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace korval::bench {

inline constexpr std::int32_t kDenseSampleRate = 44100;
inline constexpr double kDenseSeconds = 60.0;
inline constexpr double kDenseStepSeconds = 0.125; // sixteenths at 120 bpm
inline constexpr std::uint8_t kDenseStatus = 0x99; // note on, drum channel

// The whole steps that fit in seconds.
inline int denseSteps(double seconds)
{
    return static_cast<int>(seconds / kDenseStepSeconds);
}

// Calls hit(step, note, velocity) for every note of the part in order: step after step, each step's
// hat first. Every step has a closed or open hat; every note 35..51 sounds in every bar of sixteen
// steps: kicks on the beats, snares and clap on the back beats, rimshot, the six tom notes, ride
// eighths and a crash on each downbeat.
template <typename Hit> void forEachDenseHit(double seconds, Hit&& hit)
{
    struct BarHit {
        int step;
        std::uint8_t note;
    };
    const BarHit bar[] = {{0, 36}, {4, 35}, {8, 36}, {12, 35}, {4, 38},  {12, 40}, {12, 39}, {3, 37},
                          {6, 41}, {7, 43}, {9, 45}, {10, 47}, {13, 48}, {15, 50}, {0, 49},  {0, 51},
                          {2, 51}, {4, 51}, {6, 51}, {8, 51},  {10, 51}, {12, 51}, {14, 51}, {5, 44}};
    const int steps = denseSteps(seconds);
    for (int step = 0; step < steps; ++step) {
        const int inBar = step % 16;
        hit(step, static_cast<std::uint8_t>(inBar % 4 == 2 ? 46 : 42), std::uint8_t{100});
        for (const BarHit& barHit : bar) {
            if (barHit.step == inBar)
                hit(step, barHit.note, static_cast<std::uint8_t>(80 + 3 * inBar));
        }
    }
}

// The part's events, each at the frame nearest its time as the renderer places a MIDI file's.
inline std::vector<TimedEvent> densePart(double seconds = kDenseSeconds)
{
    std::vector<TimedEvent> events;
    forEachDenseHit(seconds, [&events](int step, std::uint8_t note, std::uint8_t velocity) {
        const auto frame =
            static_cast<std::int64_t>(std::llround(step * kDenseStepSeconds * kDenseSampleRate));
        events.push_back({frame, kDenseStatus, note, velocity});
    });
    return events;
}

} // namespace korval::bench
