// The host-test pattern written out as a MIDI file, a Lua table and LMMS note elements.
#include "tests/hosts/HostPattern.h"

#include <cstdio>
#include <fstream>
#include <vector>

namespace korval::hosts {
namespace {

constexpr std::int32_t kTicksPerBeat = kMidiTicksPerBeat;
constexpr std::int32_t kNoteOffTicks = kTicksPerBeat / 8; // a sixteenth note's worth of sounding time

// Splits the value into 7-bit groups from the low end, then writes them in reverse, with the top
// bit set on each byte but the last. For example, 480 is 3 * 128 + 96 and becomes 0x83 0x60.
void appendVariableLength(std::vector<unsigned char>& bytes, std::uint32_t value)
{
    // Five groups of 7 bits hold 35 bits, enough for any 32-bit value.
    unsigned char groups[5] = {};
    int count = 0;
    // The body runs at least once, so a delta of zero still yields the one byte the format needs.
    do {
        groups[count++] = static_cast<unsigned char>(value & 0x7Fu);
        value >>= 7;
    } while (value != 0);
    while (count > 1)
        bytes.push_back(static_cast<unsigned char>(groups[--count] | 0x80u));
    bytes.push_back(groups[0]);
}

// Writes the lowest width bytes of value, highest first, and drops anything above them: 500000 in
// three bytes gives 07 A1 20.
void appendBigEndian(std::vector<unsigned char>& bytes, std::uint32_t value, int width)
{
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
        bytes.push_back(static_cast<unsigned char>((value >> shift) & 0xFFu));
}

} // namespace

// Builds the whole file in memory before opening the output. leadInTicks must not go below -480,
// because the first hit is at beat 1 and its delta would turn negative and wrap in the unsigned
// cast.
bool writePatternMidiFile(const std::string& path, std::int32_t leadInTicks)
{
    struct TimedMessage {
        std::int32_t tick = 0;
        unsigned char status = 0;
        unsigned char data1 = 0;
        unsigned char data2 = 0;
    };
    std::vector<TimedMessage> messages;
    for (const PatternHit& hit : kPatternHits) {
        const std::int32_t tick = leadInTicks + hit.beat * kTicksPerBeat;
        messages.push_back(
            {tick, 0x90, static_cast<unsigned char>(hit.note), static_cast<unsigned char>(hit.velocity)});
        messages.push_back({tick + kNoteOffTicks, 0x80, static_cast<unsigned char>(hit.note), 0});
    }
    // Hits are a beat apart and note-offs come a sixteenth after their note-on, so the list is already
    // in time order.

    std::vector<unsigned char> track;
    const std::uint32_t microsecondsPerBeat = static_cast<std::uint32_t>(60.0e6 / kPatternTempo);
    // Tempo event at delta zero, ahead of the notes, so it governs the lead-in as well; its last
    // byte announces the three data bytes that follow.
    track.insert(track.end(), {0x00, 0xFF, 0x51, 0x03});
    appendBigEndian(track, microsecondsPerBeat, 3);
    std::int32_t previous = 0;
    for (const TimedMessage& message : messages) {
        // Event times are stored as distances from the event before. Without a lead-in the first
        // ones are 480, 60 and 420.
        appendVariableLength(track, static_cast<std::uint32_t>(message.tick - previous));
        track.insert(track.end(), {message.status, message.data1, message.data2});
        previous = message.tick;
    }
    // The end-of-track event carries the remaining silence: the last note-off is at tick 19260 and
    // the song ends at 21120, so its delta is 1860 whatever the lead-in.
    appendVariableLength(track,
                         static_cast<std::uint32_t>(leadInTicks + kPatternBeats * kTicksPerBeat - previous));
    track.insert(track.end(), {0xFF, 0x2F, 0x00});

    std::vector<unsigned char> file{'M', 'T', 'h', 'd'};
    appendBigEndian(file, 6, 4);
    appendBigEndian(file, 0, 2); // format 0
    appendBigEndian(file, 1, 2); // one track
    appendBigEndian(file, kTicksPerBeat, 2);
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    // The chunk header needs the track's byte count, which is why the track is assembled in its
    // own buffer first.
    appendBigEndian(file, static_cast<std::uint32_t>(track.size()), 4);
    file.insert(file.end(), track.begin(), track.end());

    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return static_cast<bool>(out);
}

std::string patternLuaTable()
{
    std::string table = "{\n";
    char row[96];
    for (const PatternHit& hit : kPatternHits) {
        // The first row reads 0.500000, 36, 100. The instrument name sits in a Lua comment, so the
        // line break must stay or the next row would be commented out.
        std::snprintf(row, sizeof row, "\t{ %.6f, %d, %d }, -- %s\n", secondsAtBeat(hit.beat), hit.note,
                      hit.velocity, kPatternInstruments[hit.instrument].name);
        table += row;
    }
    return table + "}";
}

std::string patternLmmsNotes()
{
    std::string notes;
    char element[160];
    for (const PatternHit& hit : kPatternHits) {
        // Positions count from the start of the song: the first hit gets pos 48 and len 6.
        std::snprintf(element, sizeof element,
                      "        <note pos=\"%d\" len=\"%d\" key=\"%d\" vol=\"%d\" pan=\"0\"/>\n",
                      hit.beat * kLmmsTicksPerBeat, kLmmsTicksPerBeat / 8, hit.note, hit.velocity);
        notes += element;
    }
    return notes;
}

} // namespace korval::hosts
