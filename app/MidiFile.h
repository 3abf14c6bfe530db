// A small, strict reader of Standard MIDI Files (format 0 and 1): the channel messages of every
// track, merged in time order and placed in seconds through the file's tempo map.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace korval {

// One channel message (note on/off, controller, program change, pressure, pitch bend) at its place in
// the song.
struct MidiMessage {
    double seconds = 0.0;    // from the start of the song, through the tempo map
    std::uint64_t tick = 0;  // absolute position in the file's time division
    std::int32_t track = 0;  // 0-based index of the track chunk it came from
    std::uint8_t status = 0; // 0x80..0xEF: kind in the high four bits, channel 0..15 in the low four
    std::uint8_t data1 = 0;  // 0..127
    std::uint8_t data2 = 0;  // 0..127; 0 for the one-data-byte kinds (program change, channel pressure)

    int kind() const { return status & 0xF0; }
    int channel() const { return status & 0x0F; }
};

// One set-tempo event as it acts on the whole song.
struct TempoChange {
    std::uint64_t tick = 0;
    std::uint32_t microsecondsPerQuarter = 500000;
    double seconds = 0.0; // where the change falls in the song
};

class MidiFile {
public:
    // Files larger than this are refused before they are read: a drum part is a few kilobytes, and
    // every three bytes of a file can become one message in memory.
    static constexpr std::size_t kMaxFileBytes = 16u << 20;

    // Reads a whole file image. On failure returns false, leaves the reader empty and error() holds a
    // one-line reason (without the file name, which the caller knows).
    bool parse(std::span<const std::uint8_t> bytes);
    // Reads the file at path and parses it; I/O failures are reported the same way.
    bool load(const std::string& path);

    const std::string& error() const { return errorText; }

    int format() const { return fileFormat; }
    int trackCount() const { return tracks; }
    // Metrical division: ticks per quarter note. 0 when the file uses SMPTE division.
    int ticksPerQuarter() const { return quarterTicks; }
    // SMPTE division: 24, 25, 29 (29.97 drop-frame) or 30 frames per second and ticks per frame;
    // both 0 when the file uses metrical division.
    int smpteFramesPerSecond() const { return smpteRate; }
    int ticksPerFrame() const { return frameTicks; }

    // Channel messages of all tracks ordered by tick; equal ticks keep track order, then file order.
    const std::vector<MidiMessage>& messages() const { return allMessages; }
    // The set-tempo events of all tracks in the order they act (empty for SMPTE division, where the
    // time of a tick is fixed).
    const std::vector<TempoChange>& tempoMap() const { return tempoChanges; }
    // The song's end: the latest end-of-track event of any track, in ticks and in seconds.
    std::uint64_t lengthTicks() const { return endTick; }
    double lengthSeconds() const { return endSeconds; }

    // Seconds from the song's start to tick, through the tempo map (or the SMPTE rate).
    double secondsAt(std::uint64_t tick) const;

private:
    bool fail(std::string reason);
    void clear();
    bool parseHeader(std::span<const std::uint8_t> header);
    bool parseTrack(std::span<const std::uint8_t> chunk, std::size_t fileOffset, std::int32_t trackIndex);
    void buildTempoMap();

    std::string errorText;
    int fileFormat = 0;
    int tracks = 0;
    int quarterTicks = 0;
    int smpteRate = 0;
    int frameTicks = 0;
    std::vector<MidiMessage> allMessages;
    std::vector<TempoChange> tempoChanges;
    std::uint64_t endTick = 0;
    double endSeconds = 0.0;
};

} // namespace korval
