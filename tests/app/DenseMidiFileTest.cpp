// The dense benchmark part written as a Standard MIDI File and read back by the renderer's reader: the
// renderer program must play exactly the events the in-process benchmarks play.
#include "bench/DenseMidiFile.h"
#include "app/MidiFile.h"
#include "app/OfflineRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace korval {
namespace {

using bench::denseMidiFile;
using bench::densePart;
using bench::kDenseSampleRate;

TEST(DenseMidiFile, ReadsBackAsTheDensePartWithANoteOffAfterEveryNote)
{
    // Whole and partial steps, and the one- and ten-minute lengths the renderer is timed on.
    for (const double seconds : {0.3, 1.0, 60.0, 61.3, 600.0}) {
        SCOPED_TRACE("seconds " + std::to_string(seconds));
        const std::vector<std::uint8_t> bytes = denseMidiFile(seconds);
        MidiFile file;
        ASSERT_TRUE(file.parse(bytes)) << file.error();
        EXPECT_EQ(file.format(), 0);
        EXPECT_EQ(file.trackCount(), 1);
        EXPECT_EQ(file.ticksPerQuarter(), 480);
        ASSERT_EQ(file.tempoMap().size(), 1u);
        EXPECT_EQ(file.tempoMap()[0].tick, 0u);
        EXPECT_EQ(file.tempoMap()[0].microsecondsPerQuarter, 500000u);
        EXPECT_NEAR(file.lengthSeconds(), seconds, 1e-9);

        // Every message is on the drum channel: the note ons are the part, frame for frame.
        const std::vector<TimedEvent> all = eventsAtRate(file.messages(), kDenseSampleRate, 9);
        ASSERT_EQ(all.size(), file.messages().size());
        std::vector<TimedEvent> notes;
        for (const TimedEvent& event : all) {
            if (event.status == 0x99)
                notes.push_back(event);
        }
        const std::vector<TimedEvent> expected = densePart(seconds);
        ASSERT_FALSE(expected.empty());
        ASSERT_EQ(notes.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE("note " + std::to_string(i));
            ASSERT_EQ(notes[i].frame, expected[i].frame);
            ASSERT_EQ(notes[i].status, expected[i].status);
            ASSERT_EQ(notes[i].data1, expected[i].data1);
            ASSERT_EQ(notes[i].data2, expected[i].data2);
        }

        // Each note ends a thirty-second after it starts, before the next step's notes, with the
        // note ons and note offs in matching order.
        std::vector<const MidiMessage*> ons;
        std::vector<const MidiMessage*> offs;
        for (const MidiMessage& message : file.messages()) {
            if (message.kind() == 0x90) {
                ons.push_back(&message);
            } else {
                ASSERT_EQ(message.status, 0x89);
                ASSERT_EQ(message.data2, 64);
                offs.push_back(&message);
            }
        }
        ASSERT_EQ(offs.size(), ons.size());
        for (std::size_t i = 0; i < ons.size(); ++i) {
            SCOPED_TRACE("note " + std::to_string(i));
            ASSERT_EQ(offs[i]->data1, ons[i]->data1);
            ASSERT_EQ(offs[i]->tick, ons[i]->tick + 60);
        }

        // The renderer plays the part's whole length, no more.
        EXPECT_EQ(songFramesAtRate(file.lengthSeconds(), all, kDenseSampleRate),
                  std::llround(seconds * kDenseSampleRate));
    }
}

} // namespace
} // namespace korval
