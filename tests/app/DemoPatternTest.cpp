/*
 * Checks the built-in demo song as a whole: its messages run in time order on one channel, use
 * each note from 35 to 51 and leave none held.
 */
#include "app/DemoPattern.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace korval {
namespace {

TEST(DemoPattern, PlaysEveryNoteOfTheKitInTimeOrderOnTheDrumChannel)
{
    const Song song = demoSong();
    std::set<int> notes;
    std::map<int, int> open;
    double previous = 0.0;
    for (const MidiMessage& message : song.messages) {
        EXPECT_GE(message.seconds, previous);
        previous = message.seconds;
        // Channels count from 0, so 9 is MIDI channel 10.
        EXPECT_EQ(message.channel(), 9);
        if (message.kind() == 0x90) {
            // A note-on of velocity 0 would act as a note-off and upset the count below.
            EXPECT_GT(message.data2, 0);
            notes.insert(message.data1);
            ++open[message.data1];
        } else {
            EXPECT_EQ(message.kind(), 0x80);
            --open[message.data1];
        }
    }
    std::set<int> every;
    for (int note = 35; note <= 51; ++note)
        every.insert(note);
    EXPECT_EQ(notes, every);
    for (const auto& [note, count] : open)
        EXPECT_EQ(count, 0) << "note " << note;
    // Four bars and a beat at 120 bpm; the last note-off falls inside it.
    EXPECT_DOUBLE_EQ(song.lengthSeconds, 8.5);
    EXPECT_LE(previous, song.lengthSeconds);
}

} // namespace
} // namespace korval
