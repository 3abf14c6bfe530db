// The demo part as a table of sixteenth-note steps.
#include "app/DemoPattern.h"

#include <algorithm>
#include <cstdint>

namespace korval {

namespace {

constexpr double kBeatsPerMinute = 120.0;
constexpr double kStepSeconds = 60.0 / kBeatsPerMinute / 4.0; // one sixteenth note
constexpr int kStepsPerBar = 16;
constexpr std::uint8_t kChannel = 9; // channel 10, the drum channel

struct Hit {
    int step; // sixteenths from the start of the part
    std::uint8_t note;
    std::uint8_t velocity;
};

void addBar(std::vector<Hit>& hits, int bar, std::uint8_t note, std::initializer_list<int> steps,
            std::uint8_t velocity)
{
    for (int step : steps)
        hits.push_back({bar * kStepsPerBar + step, note, velocity});
}

std::vector<Hit> demoHits()
{
    std::vector<Hit> hits;
    // Bar 1: four on the floor, sixteenth closed hats with accented eighths, snare on two and four.
    addBar(hits, 0, 36, {0, 4, 8, 12}, 120);
    addBar(hits, 0, 42, {0, 2, 4, 6, 8, 10, 12, 14}, 100);
    addBar(hits, 0, 42, {1, 3, 5, 7, 9, 11, 13, 15}, 64);
    addBar(hits, 0, 38, {4, 12}, 110);
    // Bar 2: open hats on the off-beats, clap on two and four, rimshot (cowbell, scratch), a second kick.
    addBar(hits, 1, 36, {0, 4, 8, 12}, 120);
    addBar(hits, 1, 35, {14}, 90);
    addBar(hits, 1, 42, {0, 4, 8, 12}, 96);
    addBar(hits, 1, 46, {2, 6, 10, 14}, 100);
    addBar(hits, 1, 39, {4, 12}, 110);
    addBar(hits, 1, 37, {3, 11}, 90);
    // Bar 3: ride in eighths, pedal hats, the second snare note with a ghost note.
    addBar(hits, 2, 36, {0, 4, 8, 12}, 120);
    addBar(hits, 2, 51, {0, 4, 8, 12}, 104);
    addBar(hits, 2, 51, {2, 6, 10, 14}, 80);
    addBar(hits, 2, 44, {2, 6, 10, 14}, 80);
    addBar(hits, 2, 40, {4, 12}, 105);
    addBar(hits, 2, 38, {7}, 50);
    addBar(hits, 2, 37, {6, 14}, 85);
    // Bar 4: a fill down the six tom notes into clap and snare.
    addBar(hits, 3, 36, {0, 4, 8}, 120);
    addBar(hits, 3, 42, {0, 2, 4, 6}, 96);
    addBar(hits, 3, 38, {4}, 110);
    addBar(hits, 3, 50, {8}, 110);
    addBar(hits, 3, 48, {9}, 105);
    addBar(hits, 3, 47, {10}, 110);
    addBar(hits, 3, 45, {11}, 105);
    addBar(hits, 3, 43, {12}, 110);
    addBar(hits, 3, 41, {13}, 115);
    addBar(hits, 3, 39, {14}, 100);
    addBar(hits, 3, 38, {15}, 120);
    // The fifth downbeat: crash and kick, left to ring out in the tail.
    addBar(hits, 4, 49, {0}, 120);
    addBar(hits, 4, 36, {0}, 120);
    return hits;
}

} // namespace

Song demoSong()
{
    Song song;
    for (const Hit& hit : demoHits()) {
        MidiMessage on;
        on.status = static_cast<std::uint8_t>(0x90 | kChannel);
        on.data1 = hit.note;
        on.data2 = hit.velocity;
        on.seconds = hit.step * kStepSeconds;
        MidiMessage off = on;
        off.status = static_cast<std::uint8_t>(0x80 | kChannel);
        off.data2 = 0;
        off.seconds = (hit.step + 1) * kStepSeconds;
        song.messages.push_back(on);
        song.messages.push_back(off);
    }
    // Time order; at one time the note-offs go first, as a sequencer sends them.
    std::stable_sort(song.messages.begin(), song.messages.end(),
                     [](const MidiMessage& a, const MidiMessage& b) {
                         if (a.seconds != b.seconds)
                             return a.seconds < b.seconds;
                         return a.kind() == 0x80 && b.kind() != 0x80;
                     });
    // The part ends one beat into the fifth bar.
    song.lengthSeconds = (4 * kStepsPerBar + 4) * kStepSeconds;
    return song;
}

} // namespace korval
