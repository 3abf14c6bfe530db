// The dense benchmark part as a Standard MIDI File, the way a drum part leaves a sequencer: format 0,
// 480 ticks per quarter, 120 bpm (500000 us per quarter) in 4/4, every note on the drum channel with
// its note off a thirty-second later, and the track ending at the part's length.
#pragma once

#include "bench/DensePart.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace korval::bench {

inline constexpr int kDenseTicksPerQuarter = 480;
inline constexpr std::uint32_t kDenseTempo = 500000; // microseconds per quarter: 120 bpm
inline constexpr std::uint32_t kDenseStepTicks = kDenseTicksPerQuarter / 4;
inline constexpr std::uint32_t kDenseNoteTicks = kDenseTicksPerQuarter / 8;
inline constexpr std::uint8_t kDenseNoteOff = 0x89;
inline constexpr std::uint8_t kDenseReleaseVelocity = 64;

namespace detail {

inline void appendQuantity(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    std::uint8_t groups[5];
    int count = 0;
    do {
        groups[count++] = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (count > 1)
        out.push_back(static_cast<std::uint8_t>(groups[--count] | 0x80));
    out.push_back(groups[0]);
}

inline void appendBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
{
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
}

} // namespace detail

// The file image of densePart(seconds).
inline std::vector<std::uint8_t> denseMidiFile(double seconds = kDenseSeconds)
{
    struct Hit {
        std::uint32_t tick;
        std::uint8_t note;
        std::uint8_t velocity;
    };
    std::vector<Hit> hits;
    forEachDenseHit(seconds, [&hits](int step, std::uint8_t note, std::uint8_t velocity) {
        hits.push_back({static_cast<std::uint32_t>(step) * kDenseStepTicks, note, velocity});
    });

    std::vector<std::uint8_t> track;
    std::uint32_t now = 0;
    auto event = [&](std::uint32_t tick, std::initializer_list<std::uint8_t> bytes) {
        detail::appendQuantity(track, tick - now);
        now = tick;
        track.insert(track.end(), bytes);
    };
    constexpr std::string_view name = "Dense drum part";
    event(0, {0xFF, 0x03, static_cast<std::uint8_t>(name.size())});
    track.insert(track.end(), name.begin(), name.end());
    event(0, {0xFF, 0x51, 0x03, static_cast<std::uint8_t>(kDenseTempo >> 16),
              static_cast<std::uint8_t>((kDenseTempo >> 8) & 0xFF),
              static_cast<std::uint8_t>(kDenseTempo & 0xFF)});
    event(0, {0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08}); // 4/4, a click every quarter
    // A step's notes all start on its tick and all end before the next step's start.
    for (std::size_t first = 0; first < hits.size();) {
        std::size_t last = first;
        while (last < hits.size() && hits[last].tick == hits[first].tick)
            ++last;
        for (std::size_t i = first; i < last; ++i)
            event(hits[i].tick, {kDenseStatus, hits[i].note, hits[i].velocity});
        for (std::size_t i = first; i < last; ++i)
            event(hits[i].tick + kDenseNoteTicks, {kDenseNoteOff, hits[i].note, kDenseReleaseVelocity});
        first = last;
    }
    const auto ticksPerSecond = static_cast<double>(kDenseTicksPerQuarter) * 1e6 / kDenseTempo;
    const auto end = std::max(now, static_cast<std::uint32_t>(std::llround(seconds * ticksPerSecond)));
    event(end, {0xFF, 0x2F, 0x00});

    std::vector<std::uint8_t> file = {'M', 'T', 'h', 'd'};
    detail::appendBigEndian(file, 6, 4);
    detail::appendBigEndian(file, 0, 2); // format 0
    detail::appendBigEndian(file, 1, 2); // one track
    detail::appendBigEndian(file, kDenseTicksPerQuarter, 2);
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    detail::appendBigEndian(file, static_cast<std::uint32_t>(track.size()), 4);
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

} // namespace korval::bench
