/*
 * Renders short jobs through the stub plug-in and checks both ends: what the plug-in was told,
 * read from stub::log(), and what came out, gathered in a Captured buffer. The stub's behaviour
 * and log are shared by the whole process, so a test that renders calls stub::reset first; renders
 * that follow without a reset add to the same log. Two tests need no stub: one checks how MIDI
 * times become frames, the other the memory layout of HostEventList.
 */
#include "app/OfflineRenderer.h"

#include "StubPlugin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace korval {
namespace {

// Two channels are assumed: frames() halves the number of samples, so 128 values are 64 frames.
struct Captured {
    std::vector<double> samples; // interleaved
    std::int64_t frames() const { return static_cast<std::int64_t>(samples.size() / 2); }
};

// The returned callbacks hold a reference to out, so out must outlive them. Blocks are appended,
// and a buffer used for two renders would hold both.
RenderCallbacks capture(Captured& out)
{
    RenderCallbacks callbacks;
    callbacks.write = [&out](const double* interleaved, std::int64_t frames) {
        out.samples.insert(out.samples.end(), interleaved, interleaved + 2 * frames);
        return true;
    };
    return callbacks;
}

TimedEvent noteOn(std::int64_t frame, std::uint8_t note = 38)
{
    return {frame, 0x99, note, 100};
}

RenderJob jobWith(std::vector<TimedEvent> events, std::int64_t songFrames, std::int32_t blockSize = 64)
{
    RenderJob job;
    job.settings.blockSize = blockSize;
    job.events = std::move(events);
    job.songFrames = songFrames;
    return job;
}

// Walks back from the end until either channel is not zero; -1 for an empty or wholly silent
// buffer. The index is signed so that it can pass below zero.
std::int64_t lastSoundingFrame(const Captured& out)
{
    for (std::int64_t i = out.frames() - 1; i >= 0; --i) {
        if (out.samples[2 * static_cast<std::size_t>(i)] != 0.0 ||
            out.samples[2 * static_cast<std::size_t>(i) + 1] != 0.0)
            return i;
    }
    return -1;
}

TEST(OfflineRenderer, DrivesThePluginInTheOrderOfAHost)
{
    stub::reset({});
    RenderJob job = jobWith({noteOn(10)}, 100);
    job.settings.program = 2;
    job.settings.sampleRate = 48000;
    job.settings.precision = Precision::Double;
    // Listed out of index order to show that parameters are sent in the order given, and after the
    // program.
    job.settings.parameters = {{3, 0.75f}, {1, 0.125f}};
    job.end = RenderEnd::ExactLength;
    job.frames = 100;
    Captured out;
    const RenderResult result = renderSong(&stub::entry, job, capture(out));
    ASSERT_TRUE(result.ok) << result.error;
    // 100 frames in blocks of 64 make one block of 64 and one of 36. The event at frame 10 is
    // handed over before the first; the second has no events and gets no events call.
    const std::vector<std::string> expected = {
        "open",     "sampleRate 48000", "blockSize 64",     "precision 1",
        "mains 1",  "program 2",        "param 3 0.75",     "param 1 0.125",
        "events 1", "processDouble 64", "processDouble 36", "mains 0",
        "close"};
    EXPECT_EQ(stub::log().calls, expected);
    EXPECT_EQ(stub::log().versionAnswer, 2400);
    EXPECT_EQ(stub::log().wantMidiAnswer, 1);
    EXPECT_EQ(stub::log().liveInstances, 0);
}

class OfflineRendererBlockSize : public testing::TestWithParam<std::int32_t> {};

TEST_P(OfflineRendererBlockSize, EventsArriveAtTheirFramesInsideTheirBlocks)
{
    stub::reset({});
    // Frames 63 and 64, like 4095 and 4096, lie on either side of a block boundary for some sizes.
    // Frame 1000 holds two events whose order must survive, and 9999 is the last frame of the
    // song.
    const std::vector<TimedEvent> events = {
        noteOn(0),    noteOn(1),           {63, 0xB9, 40, 64}, noteOn(64, 36), noteOn(65),
        noteOn(1000), {1000, 0x89, 38, 0}, noteOn(4095),       noteOn(4096),   noteOn(9999, 49)};
    Captured out;
    RenderJob job = jobWith(events, 10000, GetParam());
    job.end = RenderEnd::FixedTail;
    job.frames = 0;
    const RenderResult result = renderSong(&stub::entry, job, capture(out));
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.frames, 10000);
    const auto& received = stub::log().events;
    ASSERT_EQ(received.size(), events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE("event " + std::to_string(i));
        EXPECT_EQ(received[i].frame, events[i].frame);
        EXPECT_GE(received[i].deltaFrames, 0);
        // The stub works out frame as block start plus delta, so a delta reaching past the block
        // would still give the right frame; this check catches it.
        EXPECT_LT(received[i].deltaFrames, received[i].blockFrames);
        EXPECT_EQ(received[i].status, events[i].status);
        EXPECT_EQ(received[i].data1, events[i].data1);
        EXPECT_EQ(received[i].data2, events[i].data2);
    }
}

TEST_P(OfflineRendererBlockSize, SilentTailEndsWithTheLastSoundingFrame)
{
    // The song ends one frame after its last note; that note sounds from 40 frames later for 300.
    stub::Behaviour behaviour;
    // The second note sounds from 1000 + 40 = 1040 up to 1339, hence 1340 frames. The song ends at
    // 1001, so the tail has to carry on through 39 silent frames before the sound, even when a
    // block is a single frame.
    behaviour.soundFrames = 300;
    behaviour.delayFrames = 40;
    stub::reset(behaviour);
    Captured out;
    const RenderResult result =
        renderSong(&stub::entry, jobWith({noteOn(100), noteOn(1000)}, 1001, GetParam()), capture(out));
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.frames, 1340);
    EXPECT_EQ(out.frames(), 1340);
    EXPECT_EQ(lastSoundingFrame(out), 1339);
    EXPECT_DOUBLE_EQ(result.peak, 0.25);
    EXPECT_EQ(out.samples[2 * 1040], 0.25);
    EXPECT_EQ(out.samples[2 * 1039], 0.0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, OfflineRendererBlockSize, testing::Values(1, 7, 64, 512, 4096));

TEST(OfflineRenderer, FixedTailAndExactLengthRenderThatManyFrames)
{
    stub::reset({});
    Captured fixed;
    RenderJob job = jobWith({noteOn(5)}, 1000);
    job.end = RenderEnd::FixedTail;
    job.frames = 441;
    ASSERT_TRUE(renderSong(&stub::entry, job, capture(fixed)).ok);
    EXPECT_EQ(fixed.frames(), 1441);
    // The plug-in is asked for no more frames than are written: 1000 + 441 = 1441.
    EXPECT_EQ(stub::log().framesRendered, 1441);

    Captured exact;
    job.end = RenderEnd::ExactLength;
    job.frames = 77;
    ASSERT_TRUE(renderSong(&stub::entry, job, capture(exact)).ok);
    EXPECT_EQ(exact.frames(), 77);
}

TEST(OfflineRenderer, SilentSongIsWrittenWholeAndItsTailIsEmpty)
{
    stub::reset({});
    Captured out;
    const RenderResult result = renderSong(&stub::entry, jobWith({noteOn(10)}, 5000), capture(out));
    ASSERT_TRUE(result.ok);
    // Silence inside the song is kept; only silence after it is dropped, so no frame follows the
    // 5000.
    EXPECT_EQ(out.frames(), 5000);
    EXPECT_EQ(result.peak, 0.0);
}

TEST(OfflineRenderer, SilentTailStopsAtItsLimit)
{
    stub::Behaviour behaviour;
    // The stub then puts out 1e-9 without end, which is not zero, so the tail can't end on
    // silence. At 8000 Hz the limit of 80000 frames is ten seconds.
    behaviour.endless = true;
    stub::reset(behaviour);
    Captured out;
    RenderJob job = jobWith({}, 100, 512);
    job.settings.sampleRate = 8000;
    ASSERT_TRUE(renderSong(&stub::entry, job, capture(out)).ok);
    EXPECT_EQ(out.frames(), 100 + 80000);
}

TEST(OfflineRenderer, CancelAndWriteFailureStopTheRenderWithAReason)
{
    stub::reset({});
    std::atomic<bool> cancel{true};
    Captured out;
    RenderCallbacks callbacks = capture(out);
    callbacks.cancel = &cancel;
    RenderResult result = renderSong(&stub::entry, jobWith({}, 1000), callbacks);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "interrupted");

    callbacks.cancel = nullptr;
    callbacks.write = [](const double*, std::int64_t) { return false; };
    result = renderSong(&stub::entry, jobWith({}, 1000), callbacks);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "the output could not be written");
    // The log has not been reset between the two renders, so zero covers both.
    EXPECT_EQ(stub::log().liveInstances, 0);
}

TEST(OfflineRenderer, MissingInstanceOrPrecisionIsReported)
{
    stub::Behaviour behaviour;
    behaviour.makeInstance = false;
    stub::reset(behaviour);
    Captured out;
    RenderResult result = renderSong(&stub::entry, jobWith({}, 10), capture(out));
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("no instance"), std::string::npos);

    // Back to the defaults, or the missing instance would hide the precision error.
    behaviour = {};
    behaviour.offerDouble = false;
    stub::reset(behaviour);
    RenderJob job = jobWith({}, 10);
    job.settings.precision = Precision::Double;
    result = renderSong(&stub::entry, job, capture(out));
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("double precision"), std::string::npos);
    // Here an instance was made before double precision was found missing; it must still be
    // closed.
    EXPECT_EQ(stub::log().liveInstances, 0);
}

TEST(OfflineRenderer, RendersOnFreshThreadsRepeatExactly)
{
    // The stub delays each note by a draw of the per-thread random sequence.
    stub::Behaviour behaviour;
    // A draw adds up to 49 frames and a note lasts 20, 69 together, less than the 100 between
    // notes: the sounds never overlap, and a changed delay shows in the samples.
    behaviour.soundFrames = 20;
    behaviour.randomDelay = true;
    stub::reset(behaviour);
    RenderJob job = jobWith({noteOn(0), noteOn(100), noteOn(200), noteOn(300)}, 400);
    job.end = RenderEnd::ExactLength;
    job.frames = 500;
    Captured first;
    Captured second;
    ASSERT_TRUE(renderOnFreshThread(&stub::entry, job, capture(first)).ok);
    ASSERT_TRUE(renderOnFreshThread(&stub::entry, job, capture(second)).ok);
    EXPECT_EQ(first.samples, second.samples);

    // On one thread the sequence runs on, so a second render hears other delays.
    Captured third;
    Captured fourth;
    ASSERT_TRUE(renderSong(&stub::entry, job, capture(third)).ok);
    ASSERT_TRUE(renderSong(&stub::entry, job, capture(fourth)).ok);
    EXPECT_NE(third.samples, fourth.samples);
}

TEST(OfflineRenderer, SongEventsLandOnTheNearestFrame)
{
    std::vector<MidiMessage> messages(4);
    messages[0] = {0.0, 0, 0, 0x99, 36, 100};
    messages[1] = {0.5 / 44100.0, 0, 0, 0x99, 38, 100};  // a half frame rounds away from zero
    messages[2] = {1.49 / 44100.0, 0, 0, 0x90, 42, 100}; // channel 1
    messages[3] = {2.0, 0, 0, 0x89, 36, 0};
    const std::vector<TimedEvent> all = eventsAtRate(messages, 44100, -1);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].frame, 0);
    EXPECT_EQ(all[1].frame, 1);
    EXPECT_EQ(all[2].frame, 1);
    EXPECT_EQ(all[3].frame, 88200);
    EXPECT_EQ(all[3].status, 0x89);

    // Channels count from zero here: 9 keeps status 0x99 and 0x89 and drops 0x90, so three of four
    // remain, the last being the note-off at two seconds. The -1 above keeps them all.
    const std::vector<TimedEvent> drums = eventsAtRate(messages, 44100, 9);
    ASSERT_EQ(drums.size(), 3u);
    EXPECT_EQ(drums[2].data1, 36);

    EXPECT_EQ(songFramesAtRate(3.0, all, 44100), 132300);
    // A length of one second is 44100 frames, but the last event sits at 88200, so the song is
    // stretched to hold that frame: 88201.
    EXPECT_EQ(songFramesAtRate(1.0, all, 44100), 88201);
    EXPECT_EQ(songFramesAtRate(0.0, {}, 44100), 0);
}

// From file to plug-in: each note-on of the hand-made files reaches the instance at the frame nearest
// its time through the tempo map, whatever the rate.
TEST(OfflineRenderer, FileNotesReachThePluginAtTheFramesOfTheirTimes)
{
    struct Case {
        const char* file;
        std::vector<double> noteOnSeconds;
    };
    const Case cases[] = {
        {"timing_probe.mid", {50.0 / 192.0, 3.35, 4.4 + 232.0 / 96.0 * 0.8}},
        {"conductor_tempo.mid", {0.0, 1.0, 2.0, 4.0, 6.0, 6.5}},
        {"smpte.mid", {0.0, 0.25, 0.5, 1.0}},
    };
    for (const Case& c : cases) {
        MidiFile file;
        ASSERT_TRUE(file.load(std::string(KORVAL_TEST_DATA_DIR) + "/" + c.file)) << file.error();
        for (const std::int32_t rate : {8000, 44100, 48000, 96000, 192000}) {
            stub::reset({});
            RenderJob job;
            job.settings.sampleRate = rate;
            job.events = eventsAtRate(file.messages(), rate, -1);
            job.songFrames = songFramesAtRate(file.lengthSeconds(), job.events, rate);
            job.end = RenderEnd::FixedTail;
            Captured out;
            ASSERT_TRUE(renderSong(&stub::entry, job, capture(out)).ok);
            std::vector<std::int64_t> noteOns;
            for (const stub::ReceivedEvent& event : stub::log().events) {
                if ((event.status & 0xF0) == 0x90 && event.data2 > 0)
                    noteOns.push_back(event.frame);
            }
            ASSERT_EQ(noteOns.size(), c.noteOnSeconds.size()) << c.file;
            for (std::size_t i = 0; i < noteOns.size(); ++i) {
                const double exact = c.noteOnSeconds[i] * rate;
                // Rounding may move a note by half a frame at most: 50/192 s at 44100 Hz is
                // 11484.375 and lands on 11484. The 1e-6 allows for the error of the
                // floating-point product.
                EXPECT_LE(std::fabs(static_cast<double>(noteOns[i]) - exact), 0.5 + 1e-6)
                    << c.file << " note " << i << " at " << rate << " Hz";
            }
            EXPECT_EQ(out.frames(), std::llround(file.lengthSeconds() * rate));
        }
    }
}

TEST(HostEventList, CarriesEveryEventBehindItsHeader)
{
    HostEventList list;
    for (std::int32_t i = 0; i < 5; ++i)
        list.add(i * 3, 0x99, static_cast<std::uint8_t>(36 + i), 100);
    const vst::VstEvents* events = list.list();
    ASSERT_EQ(events->numEvents, 5);
    vst::VstEvent* pointers[5];
    // The pointers are copied from the offset of the events field, as the list runs on behind the
    // header beyond the array declared there.
    std::memcpy(pointers, reinterpret_cast<const unsigned char*>(events) + offsetof(vst::VstEvents, events),
                sizeof pointers);
    for (std::int32_t i = 0; i < 5; ++i) {
        const auto* midi = reinterpret_cast<const vst::VstMidiEvent*>(pointers[i]);
        EXPECT_EQ(midi->type, vst::kVstMidiType);
        EXPECT_EQ(midi->byteSize, 32);
        EXPECT_EQ(midi->deltaFrames, i * 3);
        EXPECT_EQ(static_cast<std::uint8_t>(midi->midiData[1]), 36 + i);
    }
}

} // namespace
} // namespace korval
