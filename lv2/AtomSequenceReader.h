// Reads the MIDI messages of an atom sequence as a host hands it to the plug-in, checking every event
// header and body against the sequence's own length before reading it.
#pragma once

#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <cstring>

namespace korval::lv2 {

// One complete MIDI channel message and the frame of the block it belongs to, as the sequence gave it.
struct MidiMessage {
    std::int64_t frame = 0;
    std::uint8_t bytes[3] = {0, 0, 0}; // status, then the data bytes; zero where the message has none
};

class AtomSequenceReader {
public:
    // The URIDs the host mapped for the types the reader looks for.
    AtomSequenceReader(LV2_URID sequenceType, LV2_URID midiEventType)
        : sequenceType(sequenceType), midiEventType(midiEventType)
    {
    }

    // Calls visit(const MidiMessage&) for every MIDI channel message of sequence, in the sequence's
    // order, each at its frame. The sequence's unit field is not read: every host stamps an input
    // port's events in frames, and some leave the field uninitialised (Ardour 7 does), so it may hold
    // anything. Skipped: a buffer that is not a sequence, events of other types, system messages (system
    // exclusive included: none of them plays anything), data bytes without a status byte and messages cut
    // short. Reading stops at the first event whose header or body would reach past the sequence's length.
    template <typename Visit> void forEachMessage(const LV2_Atom_Sequence* sequence, Visit&& visit) const
    {
        if (sequence == nullptr || sequence->atom.type != sequenceType)
            return;
        const std::uint32_t length = sequence->atom.size;
        if (length < sizeof(LV2_Atom_Sequence_Body))
            return;
        const auto* body = reinterpret_cast<const unsigned char*>(&sequence->body);
        std::uint64_t offset = sizeof(LV2_Atom_Sequence_Body);
        while (length - offset >= sizeof(LV2_Atom_Event)) {
            LV2_Atom_Event event;
            std::memcpy(&event, body + offset, sizeof(event));
            const std::uint64_t bodyStart = offset + sizeof(LV2_Atom_Event);
            if (event.body.size > length - bodyStart)
                return;
            if (event.body.type == midiEventType) {
                MidiMessage message;
                if (readChannelMessage(body + bodyStart, event.body.size, message)) {
                    message.frame = event.time.frames;
                    visit(static_cast<const MidiMessage&>(message));
                }
            }
            // Events are padded to 8 bytes; the last one's padding may lie past the sequence's end.
            offset = bodyStart + ((static_cast<std::uint64_t>(event.body.size) + 7u) & ~std::uint64_t{7});
            if (offset >= length)
                return;
        }
    }

    // The channel message in the first size bytes of data, if they hold a whole one: a status byte
    // 0x80..0xEF followed by its one or two data bytes. Bytes after the message are not read.
    static bool readChannelMessage(const unsigned char* data, std::uint32_t size, MidiMessage& message)
    {
        if (size < 1)
            return false;
        const std::uint8_t status = data[0];
        if (status < 0x80 || status >= 0xF0)
            return false;
        const std::uint32_t kind = status & 0xF0u;
        const std::uint32_t messageLength = kind == 0xC0 || kind == 0xD0 ? 2 : 3;
        if (size < messageLength)
            return false;
        for (std::uint32_t i = 0; i < messageLength; ++i)
            message.bytes[i] = data[i];
        return true;
    }

private:
    LV2_URID sequenceType = 0;
    LV2_URID midiEventType = 0;
};

} // namespace korval::lv2
