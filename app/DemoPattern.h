// The built-in demo part: a few bars that play every note of the kit, so that a render needs no file.
#pragma once

#include "app/MidiFile.h"

#include <vector>

namespace korval {

struct Song {
    std::vector<MidiMessage> messages; // channel messages in time order
    double lengthSeconds = 0.0;        // the song's end; the render's tail follows it
};

// Four bars at 120 beats per minute on channel 10 and a closing crash on the fifth downbeat: a
// groove, open and pedal hats, clap, rimshot, ride, and a fill across the six tom notes, so every
// note from 35 to 51 sounds at least once. Each note-on is followed by its note-off a sixteenth later.
Song demoSong();

} // namespace korval
