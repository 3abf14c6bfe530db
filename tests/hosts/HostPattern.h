// The drum pattern every host test plays: each instrument on its own, a beat apart, three times over,
// written out for each host in its own form (a MIDI file for our renderer, a note table for the
// Ardour generator, note elements for an LMMS project), so that every host plays the same notes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace korval::hosts {

struct PatternInstrument {
    std::int32_t beat = 0;     // position in beats within one pass
    std::int32_t note = 0;     // MIDI note number
    std::int32_t velocity = 0; // MIDI velocity 1..127
    const char* name = "";
};

inline constexpr double kPatternTempo = 120.0; // beats per minute: one beat is half a second

// One hit per instrument and pass, nothing sounding together, so each hit's level can be read on its
// own. The instruments that ring longest come last; a beat apart, every hit still stands well clear
// of the tail before it. Two velocities, so a host that scales or drops velocities shows.
inline constexpr std::array<PatternInstrument, 11> kPatternInstruments{{
    {1, 36, 100, "bass drum"},
    {2, 38, 100, "snare"},
    {3, 41, 100, "low tom"},
    {4, 45, 64, "mid tom"},
    {5, 48, 100, "high tom"},
    {6, 37, 100, "note 37"},
    {7, 39, 100, "clap"},
    {8, 42, 64, "closed hat"},
    {9, 46, 100, "open hat"},
    {10, 49, 100, "crash"},
    {12, 51, 100, "ride"},
}};

// The pass is played three times, so an instrument whose level moves from hit to hit by itself (noise
// ringing a resonant filter) is judged by the mean of three hits.
inline constexpr std::int32_t kPatternPasses = 3;
inline constexpr std::int32_t kPassBeats = 14; // the ride rings out for 3 beats before the next pass

struct PatternHit {
    std::int32_t beat = 0; // position in beats from the start of the song
    std::int32_t note = 0;
    std::int32_t velocity = 0;
    std::size_t instrument = 0; // index into kPatternInstruments
};

inline constexpr std::array<PatternHit, kPatternPasses * kPatternInstruments.size()> kPatternHits = [] {
    std::array<PatternHit, kPatternPasses * kPatternInstruments.size()> hits{};
    std::size_t next = 0;
    for (std::int32_t pass = 0; pass < kPatternPasses; ++pass) {
        for (std::size_t i = 0; i < kPatternInstruments.size(); ++i) {
            const PatternInstrument& instrument = kPatternInstruments[i];
            hits[next++] = {pass * kPassBeats + instrument.beat, instrument.note, instrument.velocity, i};
        }
    }
    return hits;
}();

// Length of the song every host renders: the last hit plus its ring-out.
inline constexpr std::int32_t kPatternBeats = (kPatternPasses - 1) * kPassBeats + 16;

inline constexpr double secondsAtBeat(double beat)
{
    return beat * 60.0 / kPatternTempo;
}

inline constexpr std::int32_t kMidiTicksPerBeat = 480;
inline constexpr std::int32_t kLmmsTicksPerBeat = 48; // LMMS: 192 ticks to a 4/4 bar

// A Standard MIDI File (format 0, kMidiTicksPerBeat, the pattern's tempo) with a note-on and a short
// note-off for each hit on channel 1, everything moved leadInTicks later, ending kPatternBeats after
// the lead-in. Returns false when it cannot be written.
bool writePatternMidiFile(const std::string& path, std::int32_t leadInTicks = 0);

// The hits as a Lua table of {seconds, note, velocity} rows.
std::string patternLuaTable();

// The hits as LMMS note elements at 48 ticks per beat. LMMS passes a note's key on as the MIDI note
// number (with the track's base note left at its default) and plays it with velocity
// vol x base velocity / 100, so with the track's base velocity at 100 vol is the velocity itself.
std::string patternLmmsNotes();

} // namespace korval::hosts
