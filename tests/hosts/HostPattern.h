// The drum pattern every host test plays: one hit of each instrument, a beat apart, written out for
// each host in its own form (a MIDI file for our renderer, a note table for the Ardour generator, note
// elements for an LMMS project), so that every host plays exactly the same notes.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace korval::hosts {

struct PatternHit {
    std::int32_t beat = 0;     // position in beats from the start of the song
    std::int32_t note = 0;     // MIDI note number
    std::int32_t velocity = 0; // MIDI velocity 1..127
    const char* instrument = "";
};

inline constexpr double kPatternTempo = 120.0; // beats per minute: one beat is half a second

// One hit per instrument, nothing sounding together, so each hit's level can be read on its own. The
// instruments that ring longest come last; a beat apart, every hit still stands well clear of the
// tail before it. Two velocities, so a host that scales or drops velocities shows.
inline constexpr std::array<PatternHit, 11> kPatternHits{{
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

// Length of the song every host renders: the last hit plus its ring-out.
inline constexpr std::int32_t kPatternBeats = 16;

inline constexpr double secondsAtBeat(double beat)
{
    return beat * 60.0 / kPatternTempo;
}

inline constexpr std::int32_t kMidiTicksPerBeat = 480;

// A Standard MIDI File (format 0, kMidiTicksPerBeat, the pattern's tempo) with a note-on and a short
// note-off for each hit on channel 1, everything moved leadInTicks later, ending kPatternBeats after
// the lead-in. Returns false when it cannot be written.
bool writePatternMidiFile(const std::string& path, std::int32_t leadInTicks = 0);

// The hits as a Lua table of {seconds, note, velocity} rows.
std::string patternLuaTable();

// The hits as LMMS note elements at 48 ticks per beat; key is the note's number in LMMS's own key
// numbering (MIDI note minus 12) and vol its velocity scaled so a base velocity of 127 plays it back.
std::string patternLmmsNotes();

} // namespace korval::hosts
