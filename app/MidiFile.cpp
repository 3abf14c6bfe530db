// Standard MIDI File reader: chunk walk, track event decoding and the tempo map.
#include "app/MidiFile.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <utility>

namespace korval {

namespace {

// Reads a Standard MIDI File into one list of channel messages, each with a time in seconds.
// load() fetches the bytes and parse() does the rest: parseHeader() sets the time division,
// parseTrack() runs once per track chunk and collects messages and tempo changes at absolute
// ticks, and both lists are then sorted by tick. Seconds come last, because secondsAt() needs the
// tempo map that buildTempoMap() completes. Errors go through fail(), which empties the object, so
// a failed read leaves a reason and no partial song.
constexpr std::uint32_t kDefaultMicrosecondsPerQuarter = 500000; // 120 beats per minute

// Assembled byte by byte, so the result does not depend on the machine's byte order or on
// alignment. The caller must have checked that four bytes are there.
std::uint32_t readBigEndian32(const std::uint8_t* bytes)
{
    return (static_cast<std::uint32_t>(bytes[0]) << 24) | (static_cast<std::uint32_t>(bytes[1]) << 16) |
           (static_cast<std::uint32_t>(bytes[2]) << 8) | static_cast<std::uint32_t>(bytes[3]);
}

std::uint32_t readBigEndian16(const std::uint8_t* bytes)
{
    return (static_cast<std::uint32_t>(bytes[0]) << 8) | static_cast<std::uint32_t>(bytes[1]);
}

std::string hexByte(std::uint8_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(value));
    return text;
}

// Four chunk-type bytes shown as text, with anything unprintable as '?'.
std::string chunkName(const std::uint8_t* bytes)
{
    std::string name;
    for (int i = 0; i < 4; ++i)
        name += (bytes[i] >= 0x20 && bytes[i] < 0x7F) ? static_cast<char>(bytes[i]) : '?';
    return name;
}

// Walks one track chunk; every read is checked against the chunk's end.
class TrackCursor {
public:
    TrackCursor(std::span<const std::uint8_t> chunk, std::size_t fileOffset)
        : bytes(chunk), baseOffset(fileOffset)
    {
    }

    bool atEnd() const { return position >= bytes.size(); }
    // Cannot wrap below zero: readByte() and skip() check before they advance, so position stays
    // at or below the size.
    std::size_t remaining() const { return bytes.size() - position; }
    // Position in the whole file rather than in the chunk, for use in error messages.
    std::size_t fileOffset() const { return baseOffset + position; }

    bool readByte(std::uint8_t& value)
    {
        if (atEnd())
            return false;
        value = bytes[position++];
        return true;
    }

    // Lets parseTrack() look at a possible status byte and leave it in place when it turns out to
    // be a data byte.
    bool peekByte(std::uint8_t& value) const
    {
        if (atEnd())
            return false;
        value = bytes[position];
        return true;
    }

    // A variable-length quantity: seven bits per byte, most significant first, at most four bytes.
    enum class Quantity { Ok, PastEnd, TooLong };
    Quantity readQuantity(std::uint32_t& value)
    {
        value = 0;
        for (int count = 0; count < 4; ++count) {
            std::uint8_t byte = 0;
            if (!readByte(byte))
                return Quantity::PastEnd;
            // The bytes 0x81 0x48 give 1, then (1 << 7) | 0x48 = 200. The clear top bit of 0x48
            // ends the quantity.
            value = (value << 7) | (byte & 0x7Fu);
            if ((byte & 0x80u) == 0)
                return Quantity::Ok;
        }
        // The fourth byte still announced another. Four bytes reach at most 0x0FFFFFFF, so value
        // cannot overflow.
        return Quantity::TooLong;
    }

    bool skip(std::uint32_t count)
    {
        // Comparing with what remains, rather than adding to position first, rules out overflow.
        // On failure the cursor does not move.
        if (count > remaining())
            return false;
        position += count;
        return true;
    }

    // May point one past the end of the chunk, so a caller has to check the length before reading
    // through it.
    const std::uint8_t* here() const { return bytes.data() + position; }

private:
    std::span<const std::uint8_t> bytes;
    std::size_t baseOffset = 0;
    std::size_t position = 0;
};

} // namespace

void MidiFile::clear()
{
    fileFormat = 0;
    tracks = 0;
    quarterTicks = 0;
    smpteRate = 0;
    frameTicks = 0;
    allMessages.clear();
    tempoChanges.clear();
    endTick = 0;
    endSeconds = 0.0;
}

// The reason arrives by value, already built from fields such as tracks before clear() resets
// them. Returning false lets callers write "return fail(...)".
bool MidiFile::fail(std::string reason)
{
    clear();
    errorText = std::move(reason);
    return false;
}

bool MidiFile::load(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        return fail("cannot be opened for reading");
    stream.seekg(0, std::ios::end);
    const std::streamoff size = stream.tellg();
    // tellg() gives -1 when the stream cannot report a position, so this must come before the cast
    // to unsigned below.
    if (size < 0)
        return fail("cannot be read");
    // Checked before the buffer is allocated, so an oversized file costs no memory. The shift by
    // 20 turns bytes into MiB for the message.
    if (static_cast<std::uint64_t>(size) > kMaxFileBytes)
        return fail("is larger than " + std::to_string(kMaxFileBytes >> 20) +
                    " MiB, too large for a MIDI file");
    stream.seekg(0, std::ios::beg);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // An empty file skips the read and goes on to parse(), which has its own message for it.
    if (size > 0 && !stream.read(reinterpret_cast<char*>(bytes.data()), size))
        return fail("cannot be read");
    return parse(bytes);
}

bool MidiFile::parseHeader(std::span<const std::uint8_t> header)
{
    // A longer header is accepted: its extra bytes are ignored here, and parse() steps over them
    // by the declared length.
    if (header.size() < 6)
        return fail("header chunk of " + std::to_string(header.size()) + " bytes (needs 6)");
    fileFormat = static_cast<int>(readBigEndian16(header.data()));
    tracks = static_cast<int>(readBigEndian16(header.data() + 2));
    const std::uint8_t divisionHigh = header[4];
    const std::uint8_t divisionLow = header[5];

    if (fileFormat == 2)
        return fail("format 2 (independent sequences) is not supported; only formats 0 and 1 are");
    if (fileFormat != 0 && fileFormat != 1)
        return fail("unknown format " + std::to_string(fileFormat));
    if (tracks == 0)
        return fail("declares no tracks");
    if (fileFormat == 0 && tracks != 1)
        return fail("format 0 file declares " + std::to_string(tracks) + " tracks (format 0 holds one)");

    // The top bit selects the time division: clear means ticks per quarter note, set means SMPTE
    // frames. One of quarterTicks and smpteRate is therefore nonzero after success, and
    // secondsAt() chooses by that.
    if ((divisionHigh & 0x80u) == 0) {
        quarterTicks = static_cast<int>(readBigEndian16(header.data() + 4));
        if (quarterTicks == 0)
            return fail("division of 0 ticks per quarter note");
    } else {
        // The high byte is the negative frame rate in two's complement: -24, -25, -29 or -30.
        const int rate = 256 - static_cast<int>(divisionHigh);
        // A high byte of 0xE7 is 231, and 256 - 231 = 25 frames per second.
        if (rate != 24 && rate != 25 && rate != 29 && rate != 30)
            return fail("SMPTE division with " + std::to_string(rate) +
                        " frames per second (needs 24, 25, 29 or 30)");
        if (divisionLow == 0)
            return fail("SMPTE division with 0 ticks per frame");
        smpteRate = rate;
        frameTicks = static_cast<int>(divisionLow);
    }
    return true;
}

bool MidiFile::parse(std::span<const std::uint8_t> bytes)
{
    clear();
    errorText.clear();

    static constexpr std::uint8_t kHeaderType[4] = {'M', 'T', 'h', 'd'};
    if (bytes.empty())
        return fail("is empty");
    // Compares only as many bytes as exist, up to four. A file cut off after "MT" thus passes here
    // and is reported below as truncated, not as some other kind of file.
    if (!std::equal(bytes.begin(),
                    bytes.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(bytes.size(), 4)),
                    kHeaderType)) {
        if (bytes.size() >= 4 && chunkName(bytes.data()) == "RIFF")
            return fail("is a RIFF-wrapped MIDI file; only plain Standard MIDI Files are read");
        return fail("is not a Standard MIDI File (no MThd header)");
    }
    if (bytes.size() < 8)
        return fail("truncated: " + std::to_string(bytes.size()) + " bytes end inside the header chunk");
    const std::uint32_t headerLength = readBigEndian32(bytes.data() + 4);
    // The subtraction cannot wrap, since at least 8 bytes are known to be present.
    if (headerLength > bytes.size() - 8)
        return fail("truncated: header chunk declares " + std::to_string(headerLength) + " bytes, " +
                    std::to_string(bytes.size() - 8) + " remain");
    if (!parseHeader(bytes.subspan(8, headerLength)))
        return false;

    // Chunks after the header: track chunks in order, anything else skipped by its length. Bytes after
    // the last declared track are not looked at.
    std::size_t offset = 8 + static_cast<std::size_t>(headerLength);
    std::int32_t tracksRead = 0;
    while (tracksRead < tracks) {
        // offset stays at or below the file size, because each chunk length is checked before it
        // is added. Ending exactly on a chunk boundary gets a message of its own, with the count
        // of tracks found.
        if (bytes.size() - offset < 8) {
            if (offset == bytes.size())
                return fail("truncated: " + std::to_string(tracksRead) + " of " + std::to_string(tracks) +
                            " declared tracks present");
            return fail("truncated: incomplete chunk header at byte " + std::to_string(offset));
        }
        const std::string type = chunkName(bytes.data() + offset);
        const std::uint32_t length = readBigEndian32(bytes.data() + offset + 4);
        const std::size_t bodyOffset = offset + 8;
        // Checked for skipped chunks too, which keeps both the subspan and the next offset inside
        // the file.
        if (length > bytes.size() - bodyOffset)
            return fail("truncated: chunk \"" + type + "\" at byte " + std::to_string(offset) + " declares " +
                        std::to_string(length) + " bytes, " + std::to_string(bytes.size() - bodyOffset) +
                        " remain");
        if (type == "MTrk") {
            if (!parseTrack(bytes.subspan(bodyOffset, length), bodyOffset, tracksRead))
                return false;
            ++tracksRead;
        } else if (type == "MThd") {
            return fail("second header chunk at byte " + std::to_string(offset));
        }
        // The next chunk is found from the declared length, not from where parseTrack() stopped,
        // so bytes after an end-of-track event do no harm.
        offset = bodyOffset + length;
    }

    // Merge: a stable sort keeps track order, then file order, for messages at the same tick.
    std::stable_sort(allMessages.begin(), allMessages.end(),
                     [](const MidiMessage& a, const MidiMessage& b) { return a.tick < b.tick; });
    if (smpteRate != 0) {
        // A tick has a fixed length in SMPTE time; set-tempo events there are checked but do not act.
        tempoChanges.clear();
    } else {
        // The tracks left their set-tempo events in track order. Of several changes at one tick the last
        // one in track order is the one that holds.
        std::stable_sort(tempoChanges.begin(), tempoChanges.end(),
                         [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
        std::vector<TempoChange> merged;
        for (const TempoChange& change : tempoChanges) {
            if (!merged.empty() && merged.back().tick == change.tick)
                merged.back().microsecondsPerQuarter = change.microsecondsPerQuarter;
            else
                merged.push_back(change);
        }
        tempoChanges = std::move(merged);
        buildTempoMap();
    }
    // Has to follow the tempo step above, since secondsAt() searches the sorted changes and uses
    // their start times.
    for (MidiMessage& message : allMessages)
        message.seconds = secondsAt(message.tick);
    // endTick is the latest end-of-track tick of all the tracks. Ticks do not decrease within a
    // track and each must have that event, so no message lies beyond it.
    endSeconds = secondsAt(endTick);
    return true;
}

bool MidiFile::parseTrack(std::span<const std::uint8_t> chunk, std::size_t fileOffset,
                          std::int32_t trackIndex)
{
    TrackCursor cursor(chunk, fileOffset);
    const std::string where = "track " + std::to_string(trackIndex + 1);
    // Puts the track, counted from 1, and the byte's place in the file before the reason, and
    // returns false like fail().
    auto corrupt = [&](std::size_t at, const std::string& what) {
        return fail(where + ", byte " + std::to_string(at) + ": " + what);
    };

    // Absolute tick within the track. Every event's delta is added, including those of skipped
    // events, or later messages would come too early.
    std::uint64_t tick = 0;
    std::uint8_t runningStatus = 0;
    while (!cursor.atEnd()) {
        const std::size_t eventOffset = cursor.fileOffset();
        std::uint32_t delta = 0;
        const TrackCursor::Quantity quantity = cursor.readQuantity(delta);
        if (quantity == TrackCursor::Quantity::TooLong)
            return corrupt(eventOffset, "delta time longer than four bytes");
        if (quantity == TrackCursor::Quantity::PastEnd)
            return corrupt(eventOffset, "event runs past the end of the track chunk");
        tick += delta;

        const std::size_t statusOffset = cursor.fileOffset();
        std::uint8_t status = 0;
        if (!cursor.peekByte(status))
            return corrupt(statusOffset, "event runs past the end of the track chunk");
        // A byte below 0x80 is not consumed here, because it is the first data byte of the
        // repeated message and is read as such below.
        if (status >= 0x80) {
            cursor.skip(1);
        } else {
            // Running status: the data bytes of another message of the last channel kind. It survives
            // system-exclusive and meta events, as lenient players let it.
            if (runningStatus == 0)
                return corrupt(statusOffset, "data byte " + hexByte(status) + " without a running status");
            status = runningStatus;
        }

        if (status < 0xF0) {
            // Only channel statuses are stored, so a status taken from here always leads back into
            // this branch.
            runningStatus = status;
            // Program change (0xC0) and channel pressure (0xD0) carry one data byte, the other
            // channel messages two. The low four bits hold the channel and are masked off. A
            // missing second byte stays 0 in the message.
            const int dataCount = ((status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0) ? 1 : 2;
            std::uint8_t data[2] = {0, 0};
            for (int i = 0; i < dataCount; ++i) {
                const std::size_t dataOffset = cursor.fileOffset();
                if (!cursor.readByte(data[i]))
                    return corrupt(dataOffset, "event runs past the end of the track chunk");
                if (data[i] >= 0x80)
                    return corrupt(dataOffset,
                                   "status byte " + hexByte(data[i]) + " where a data byte belongs");
            }
            MidiMessage message;
            message.tick = tick;
            message.track = trackIndex;
            message.status = status;
            message.data1 = data[0];
            message.data2 = data[1];
            allMessages.push_back(message);
            continue;
        }

        if (status == 0xF0 || status == 0xF7) {
            // System exclusive (or its continuation): a length, then that many bytes, all skipped.
            std::uint32_t length = 0;
            const std::size_t lengthOffset = cursor.fileOffset();
            const TrackCursor::Quantity lengthRead = cursor.readQuantity(length);
            if (lengthRead == TrackCursor::Quantity::TooLong)
                return corrupt(lengthOffset, "system-exclusive length longer than four bytes");
            // skip() runs only if the length was read in full, and a length beyond the chunk is an
            // error rather than cut short.
            if (lengthRead == TrackCursor::Quantity::PastEnd || !cursor.skip(length))
                return corrupt(statusOffset, "system-exclusive event runs past the end of the track chunk");
            continue;
        }

        if (status == 0xFF) {
            std::uint8_t type = 0;
            std::uint32_t length = 0;
            if (!cursor.readByte(type))
                return corrupt(statusOffset, "meta event runs past the end of the track chunk");
            const std::size_t lengthOffset = cursor.fileOffset();
            const TrackCursor::Quantity lengthRead = cursor.readQuantity(length);
            if (lengthRead == TrackCursor::Quantity::TooLong)
                return corrupt(lengthOffset, "meta event length longer than four bytes");
            if (type >= 0x80)
                return corrupt(statusOffset, "meta event type " + hexByte(type) + " is not a data byte");
            // Taken before skip() moves the cursor past the body. It is read through only after
            // skip() has confirmed that length bytes are there.
            const std::uint8_t* body = cursor.here();
            if (lengthRead == TrackCursor::Quantity::PastEnd || !cursor.skip(length))
                return corrupt(statusOffset, "meta event runs past the end of the track chunk");
            // The one successful way out of this method. The maximum keeps the longest track's
            // end, whatever order the tracks come in.
            if (type == 0x2F) {
                // End of track: whatever follows in the chunk is not part of the track.
                endTick = std::max(endTick, tick);
                return true;
            }
            if (type == 0x51) {
                if (length != 3)
                    return corrupt(statusOffset,
                                   "set-tempo event of " + std::to_string(length) + " bytes (needs 3)");
                // The bytes 07 A1 20 give 458752 + 41216 + 32 = 500000 microseconds, or 120 beats
                // per minute.
                const std::uint32_t tempo = (static_cast<std::uint32_t>(body[0]) << 16) |
                                            (static_cast<std::uint32_t>(body[1]) << 8) |
                                            static_cast<std::uint32_t>(body[2]);
                if (tempo == 0)
                    return corrupt(statusOffset, "set-tempo of 0 microseconds per quarter note");
                // The start time is a placeholder until buildTempoMap() fills it in, as changes
                // from later tracks may still come before this one.
                tempoChanges.push_back({tick, tempo, 0.0});
            }
            // Other meta events, such as text or key signatures, have been stepped over by their
            // length.
            continue;
        }

        // Left here are 0xF1 to 0xFE: system common and real-time messages, which belong to a live
        // connection.
        return corrupt(statusOffset, "status byte " + hexByte(status) + " does not belong in a MIDI file");
    }
    // Reached when the bytes run out between events, and also for an empty chunk.
    return fail(where + " has no end-of-track event");
}

void MidiFile::buildTempoMap()
{
    // Each change starts a segment of constant speed; a segment's start time is the previous one's
    // plus its whole ticks at the previous speed, so rounding does not build up within a segment.
    std::uint64_t previousTick = 0;
    double previousSeconds = 0.0;
    // The default speed holds from tick 0 to the first change. A change at tick 0 closes a segment
    // of no length and replaces it at once.
    std::uint32_t previousTempo = kDefaultMicrosecondsPerQuarter;
    for (TempoChange& change : tempoChanges) {
        // The changes must be sorted, or the unsigned tick difference would wrap. At 480 ticks per
        // quarter, a change at tick 960 starts at 960 * 500000 / (480 * 1e6) = 1.0 second. If it
        // sets 250000, a change at tick 1440 starts at 1.0 + 0.25 = 1.25.
        change.seconds = previousSeconds + static_cast<double>(change.tick - previousTick) *
                                               static_cast<double>(previousTempo) /
                                               (static_cast<double>(quarterTicks) * 1e6);
        previousTick = change.tick;
        previousSeconds = change.seconds;
        previousTempo = change.microsecondsPerQuarter;
    }
}

double MidiFile::secondsAt(std::uint64_t tick) const
{
    if (smpteRate != 0) {
        // 29 stands for the 29.97 frames per second of drop-frame time code.
        const double framesPerSecond = smpteRate == 29 ? 30000.0 / 1001.0 : static_cast<double>(smpteRate);
        // At 25 frames per second and 40 ticks per frame there are 1000 ticks per second, so tick
        // 1500 falls at 1.5 seconds.
        return static_cast<double>(tick) / (framesPerSecond * static_cast<double>(frameTicks));
    }
    // Both divisions are 0 while no file is loaded; this avoids dividing by zero.
    if (quarterTicks == 0)
        return 0.0;
    // These values serve a tick before the first change, or a file with no tempo event.
    std::uint64_t startTick = 0;
    double startSeconds = 0.0;
    std::uint32_t tempo = kDefaultMicrosecondsPerQuarter;
    // The last change at or before tick.
    auto after =
        std::upper_bound(tempoChanges.begin(), tempoChanges.end(), tick,
                         [](std::uint64_t value, const TempoChange& change) { return value < change.tick; });
    // upper_bound finds the first change after tick, so the one before it holds. A change exactly
    // at tick is included, with zero ticks elapsed in its segment.
    if (after != tempoChanges.begin()) {
        const TempoChange& change = *std::prev(after);
        startTick = change.tick;
        startSeconds = change.seconds;
        tempo = change.microsecondsPerQuarter;
    }
    // Measured from the start of the segment, with the same formula as buildTempoMap(), so the
    // time runs on without a jump where the tempo changes.
    return startSeconds + static_cast<double>(tick - startTick) * static_cast<double>(tempo) /
                              (static_cast<double>(quarterTicks) * 1e6);
}

} // namespace korval
