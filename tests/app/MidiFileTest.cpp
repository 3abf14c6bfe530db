/*
 * Exercises the Standard MIDI File reader with files from the test data folder and with bytes
 * assembled in memory. Small builders wrap raw track bytes in chunks, so a test spells out only
 * the events it is about. Good input is checked message by message for tick, seconds and bytes.
 * Bad input must fail with a one-line reason and leave nothing of an earlier parse behind. Two
 * sweeps then cut and alter the good files byte by byte, and each result must be an orderly song
 * or an error.
 */
#include "app/MidiFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace korval {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string dataPath(const std::string& name)
{
    return std::string(KORVAL_TEST_DATA_DIR) + "/" + name;
}

// A missing file gives an empty vector rather than a failure; it shows up later, when the reader
// rejects empty input.
Bytes readData(const std::string& name)
{
    std::ifstream stream(dataPath(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// Takes ints so that computed values can stand in the braces without a narrowing error; only the
// low eight bits of each are kept.
void append(Bytes& out, std::initializer_list<int> bytes)
{
    for (int byte : bytes)
        out.push_back(static_cast<std::uint8_t>(byte));
}

// Exactly four characters of type are copied, so it must have at least that many. The length
// follows with its high byte first: a body of 300 bytes gives 0, 0, 1, 44.
void appendChunk(Bytes& out, const char* type, const Bytes& body)
{
    out.insert(out.end(), type, type + 4);
    const auto length = static_cast<std::uint32_t>(body.size());
    append(out, {static_cast<int>(length >> 24), static_cast<int>((length >> 16) & 0xFF),
                 static_cast<int>((length >> 8) & 0xFF), static_cast<int>(length & 0xFF)});
    out.insert(out.end(), body.begin(), body.end());
}

// A file with a 6-byte header and the given track bodies (delta times and events as raw bytes).
Bytes smf(int format, int trackCount, int divisionHigh, int divisionLow, const std::vector<Bytes>& tracks)
{
    // trackCount goes into the header as given and is not compared with the number of tracks, so a
    // test can declare two and supply one. Format and count must fit in one byte, as their high
    // bytes are fixed at 0.
    Bytes out;
    appendChunk(out, "MThd",
                Bytes{0, static_cast<std::uint8_t>(format), 0, static_cast<std::uint8_t>(trackCount),
                      static_cast<std::uint8_t>(divisionHigh), static_cast<std::uint8_t>(divisionLow)});
    for (const Bytes& track : tracks)
        appendChunk(out, "MTrk", track);
    return out;
}

// A note-on for note 36 on channel 9 at tick 0, then the end of the track 0x60 = 96 ticks later,
// which is one quarter at the division of 96 used in most tests.
const Bytes kOneNote = {0x00, 0x99, 36, 100, 0x60, 0xFF, 0x2F, 0x00};

struct ExpectedMessage {
    std::uint64_t tick;
    double seconds;
    int status;
    int data1;
    int data2;
};

// The size assertion protects the indexing below, but it returns only from this helper; the
// calling test goes on.
void expectMessages(const MidiFile& file, const std::vector<ExpectedMessage>& expected)
{
    ASSERT_EQ(file.messages().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const MidiMessage& message = file.messages()[i];
        SCOPED_TRACE("message " + std::to_string(i));
        EXPECT_EQ(message.tick, expected[i].tick);
        EXPECT_NEAR(message.seconds, expected[i].seconds, 1e-12);
        EXPECT_EQ(message.status, expected[i].status);
        EXPECT_EQ(message.data1, expected[i].data1);
        EXPECT_EQ(message.data2, expected[i].data2);
    }
}

TEST(MidiFile, ConductorAndDrumTrackTempoChangesPlaceNotesInSeconds)
{
    MidiFile file;
    ASSERT_TRUE(file.load(dataPath("conductor_tempo.mid"))) << file.error();
    EXPECT_EQ(file.format(), 1);
    EXPECT_EQ(file.trackCount(), 2);
    EXPECT_EQ(file.ticksPerQuarter(), 96);
    // 120 bpm until tick 384 (conductor), 60 bpm until tick 768 (conductor), then 240 bpm (drum track).
    expectMessages(file, {{0, 0.0, 0x99, 36, 100},
                          {48, 0.25, 0x89, 36, 0},
                          {192, 1.0, 0x99, 36, 100},
                          {240, 1.25, 0x89, 36, 0},
                          {384, 2.0, 0x99, 36, 100},
                          {432, 2.5, 0x89, 36, 0},
                          {576, 4.0, 0x99, 36, 100},
                          {624, 4.5, 0x89, 36, 0},
                          {768, 6.0, 0x99, 36, 100},
                          {816, 6.125, 0x89, 36, 0},
                          {960, 6.5, 0x99, 36, 100},
                          {1008, 6.625, 0x89, 36, 0}});
    ASSERT_EQ(file.tempoMap().size(), 3u);
    // 250000 microseconds per quarter are 240 bpm. The change falls at tick 768: four quarters at
    // 0.5 s and four at 1 s make 6.0 s.
    EXPECT_EQ(file.tempoMap()[2].microsecondsPerQuarter, 250000u);
    EXPECT_DOUBLE_EQ(file.tempoMap()[2].seconds, 6.0);
    // The length runs to the end of the tracks, past the last message at tick 1008: 384 ticks
    // after the last tempo change are four quarters of 0.25 s, so 6.0 + 1.0 s.
    EXPECT_EQ(file.lengthTicks(), 1152u);
    EXPECT_DOUBLE_EQ(file.lengthSeconds(), 7.0);
}

TEST(MidiFile, RunningStatusCarriesOverSystemExclusiveAndMetaEvents)
{
    MidiFile file;
    ASSERT_TRUE(file.load(dataPath("running_status.mid"))) << file.error();
    expectMessages(file, {{0, 0.0, 0x99, 36, 100},
                          {240, 0.25, 0x99, 38, 80},
                          {480, 0.5, 0x99, 42, 96},
                          {720, 0.75, 0x99, 46, 112},
                          {960, 1.0, 0x89, 36, 0},
                          {960, 1.0, 0x89, 38, 0}});
    EXPECT_DOUBLE_EQ(file.lengthSeconds(), 1.5);
}

// By MIDI convention a note-on of velocity 0 releases the note. The reader must pass it on with
// status 0x90 and leave that meaning to its callers.
TEST(MidiFile, VelocityZeroNoteOnsAreKeptAsTheyAre)
{
    MidiFile file;
    ASSERT_TRUE(file.load(dataPath("velocity_zero.mid"))) << file.error();
    expectMessages(file, {{0, 0.0, 0x90, 36, 100},
                          {48, 0.25, 0x90, 36, 0},
                          {96, 0.5, 0x90, 38, 90},
                          {144, 0.75, 0x90, 38, 0}});
}

TEST(MidiFile, SmpteDivisionFixesTheTickLengthAndIgnoresTempo)
{
    MidiFile file;
    ASSERT_TRUE(file.load(dataPath("smpte.mid"))) << file.error();
    // 25 frames of 40 ticks make 1000 ticks a second, so tick 250 falls at 0.25 s. A zero
    // ticksPerQuarter() and an empty tempo map go with this kind of division.
    EXPECT_EQ(file.smpteFramesPerSecond(), 25);
    EXPECT_EQ(file.ticksPerFrame(), 40);
    EXPECT_EQ(file.ticksPerQuarter(), 0);
    EXPECT_TRUE(file.tempoMap().empty());
    expectMessages(file, {{0, 0.0, 0x99, 36, 100},
                          {250, 0.25, 0x99, 38, 100},
                          {500, 0.5, 0x99, 42, 100},
                          {1000, 1.0, 0x99, 49, 100}});
    EXPECT_DOUBLE_EQ(file.lengthSeconds(), 1.5);
}

TEST(MidiFile, DropFrameRateIsTwentyNinePointNineSeven)
{
    MidiFile file;
    // 0xE3 is -29 as a signed byte, which stands for 30000 / 1001 frames a second, here with 100
    // ticks a frame.
    ASSERT_TRUE(file.parse(smf(0, 1, 0xE3, 100, {kOneNote}))) << file.error();
    EXPECT_EQ(file.smpteFramesPerSecond(), 29);
    // 30000 ticks are 300 frames, and 300 * 1001 / 30000 is 10.01 s. A plain 29 frames a second
    // would give about 10.34 s.
    EXPECT_NEAR(file.secondsAt(30000), 10.01, 1e-12);
}

TEST(MidiFile, UnknownChunksAreSkippedByTheirLength)
{
    MidiFile file;
    ASSERT_TRUE(file.load(dataPath("unknown_chunk.mid"))) << file.error();
    expectMessages(file, {{0, 0.0, 0x99, 36, 100}, {96, 0.5, 0x99, 38, 100}});
    EXPECT_DOUBLE_EQ(file.lengthSeconds(), 1.0);
}

TEST(MidiFile, MessagesOfEveryChannelAreKeptWithTheirChannel)
{
    MidiFile file;
    ASSERT_TRUE(file.load(dataPath("channels.mid"))) << file.error();
    ASSERT_EQ(file.messages().size(), 5u);
    const int expectedChannels[] = {0, 9, 9, 9, 15};
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(file.messages()[i].channel(), expectedChannels[i]);
    // 0xB0 is a control change: messages other than notes are kept too.
    EXPECT_EQ(file.messages()[2].kind(), 0xB0);
}

TEST(MidiFile, TracksMergeInTickOrderAndTheLaterTrackWinsATempoTie)
{
    // Track 1 sets 60 bpm at tick 0, track 2 sets 30 bpm at tick 0 and plays at tick 96.
    const Bytes first = {0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x60, 0x90, 40, 1, 0x00, 0xFF, 0x2F, 0x00};
    // 0x1E8480 is 2000000 microseconds per quarter, against 0x0F4240, or 1000000, in the first
    // track.
    const Bytes second = {0x00, 0xFF, 0x51, 0x03, 0x1E, 0x84, 0x80, 0x30, 0x90, 41,
                          2,    0x30, 0x90, 42,   3,    0x00, 0xFF, 0x2F, 0x00};
    MidiFile file;
    ASSERT_TRUE(file.parse(smf(1, 2, 0, 96, {first, second}))) << file.error();
    // Tick 48 is half a quarter, 1.0 s at 30 bpm; had the first track's tempo won, it would be 0.5
    // s. At tick 96 the first track's note 40 comes before the second track's note 42.
    expectMessages(file, {{48, 1.0, 0x90, 41, 2}, {96, 2.0, 0x90, 40, 1}, {96, 2.0, 0x90, 42, 3}});
}

TEST(MidiFile, LongerHeaderAndBytesAfterTheLastTrackAreIgnored)
{
    Bytes bytes;
    // The header declares eight bytes instead of six. The reader has to go by that length to find
    // the track chunk, not by a fixed offset.
    appendChunk(bytes, "MThd", Bytes{0, 0, 0, 1, 0, 96, 0xAA, 0xBB});
    appendChunk(bytes, "MTrk", kOneNote);
    // Three bytes are too few even for the eight-byte head of a chunk.
    append(bytes, {0x12, 0x34, 0x56});
    MidiFile file;
    ASSERT_TRUE(file.parse(bytes)) << file.error();
    EXPECT_EQ(file.messages().size(), 1u);
}

struct BadInput {
    // Also becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    Bytes bytes;
    const char* reason; // a part of the one-line error
};

std::vector<BadInput> badInputs()
{
    // The file declares one track, but a second header comes where the track should be; the reader
    // must name that and not the missing track.
    Bytes twoHeaders = smf(0, 1, 0, 96, {});
    appendChunk(twoHeaders, "MThd", Bytes{0, 0, 0, 1, 0, 96});
    // Offsets in the reasons count from the start of the file. For DataWithoutRunningStatus the
    // header chunk takes 14 bytes and the track chunk's head 8, so the delta time is byte 22 and
    // the stray data byte, 36 or 0x24, is byte 23. In the SMPTE rows 0xE5 is -27, a rate that does
    // not exist, and 0xE7 is -25, a good rate with no ticks.
    return {
        {"TruncatedFile", readData("truncated.mid"), "truncated: chunk \"MTrk\""},
        {"FormatTwo", readData("format2.mid"), "format 2"},
        {"Empty", {}, "is empty"},
        {"NotMidi", {'R', 'I', 'F', 'X', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}, "not a Standard MIDI File"},
        {"RiffWrapped", {'R', 'I', 'F', 'F', 0, 0, 0, 4, 'R', 'M', 'I', 'D'}, "RIFF-wrapped"},
        {"ShortHeader", {'M', 'T', 'h', 'd', 0, 0, 0, 4, 0, 0, 0, 1}, "header chunk of 4 bytes"},
        {"HeaderPastEnd", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0}, "truncated: header"},
        {"UnknownFormat", smf(3, 1, 0, 96, {kOneNote}), "unknown format 3"},
        {"NoTracks", smf(1, 0, 0, 96, {}), "no tracks"},
        {"FormatZeroWithTwoTracks", smf(0, 2, 0, 96, {kOneNote, kOneNote}),
         "format 0 file declares 2 tracks"},
        {"ZeroDivision", smf(0, 1, 0, 0, {kOneNote}), "0 ticks per quarter"},
        {"BadSmpteRate", smf(0, 1, 0xE5, 40, {kOneNote}), "27 frames per second"},
        {"ZeroTicksPerFrame", smf(0, 1, 0xE7, 0, {kOneNote}), "0 ticks per frame"},
        {"MissingTrack", smf(1, 2, 0, 96, {kOneNote}), "1 of 2 declared tracks"},
        {"DataWithoutRunningStatus", smf(0, 1, 0, 96, {{0x00, 36, 100, 0x00, 0xFF, 0x2F, 0x00}}),
         "byte 23: data byte 0x24 without a running status"},
        {"DeltaOfFiveBytes", smf(0, 1, 0, 96, {{0x81, 0x81, 0x81, 0x81, 0x01, 0x99, 36, 100}}),
         "delta time longer than four bytes"},
        {"StatusWhereDataBelongs", smf(0, 1, 0, 96, {{0x00, 0x99, 36, 0x90, 0x00, 0xFF, 0x2F, 0x00}}),
         "status byte 0x90 where a data byte belongs"},
        {"SystemRealTimeByte", smf(0, 1, 0, 96, {{0x00, 0xF8, 0x00, 0xFF, 0x2F, 0x00}}), "status byte 0xF8"},
        {"NoEndOfTrack", smf(0, 1, 0, 96, {{0x00, 0x99, 36, 100}}), "track 1 has no end-of-track event"},
        {"NoteCutByChunkEnd", smf(0, 1, 0, 96, {{0x00, 0x99, 36}}), "runs past the end of the track chunk"},
        {"DeltaCutByChunkEnd", smf(0, 1, 0, 96, {{0x00, 0x99, 36, 100, 0x81}}), "runs past the end"},
        {"SysexPastChunkEnd", smf(0, 1, 0, 96, {{0x00, 0xF0, 0x10, 0x7E, 0xF7}}),
         "system-exclusive event runs past"},
        {"MetaPastChunkEnd", smf(0, 1, 0, 96, {{0x00, 0xFF, 0x01, 0x10, 'a'}}), "meta event runs past"},
        {"ShortSetTempo", smf(0, 1, 0, 96, {{0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1, 0x00, 0xFF, 0x2F, 0x00}}),
         "set-tempo event of 2 bytes"},
        {"ZeroTempo", smf(0, 1, 0, 96, {{0x00, 0xFF, 0x51, 0x03, 0, 0, 0, 0x00, 0xFF, 0x2F, 0x00}}),
         "set-tempo of 0"},
        {"SecondHeader", twoHeaders, "second header chunk"},
    };
}

void PrintTo(const BadInput& input, std::ostream* out)
{
    *out << input.name;
}

class MidiFileBadInput : public testing::TestWithParam<BadInput> {};

TEST_P(MidiFileBadInput, IsRejectedWithItsReasonAndLeavesNothing)
{
    MidiFile file;
    // Fills the reader first, so that the empty results below prove that a failed parse clears the
    // earlier song.
    ASSERT_TRUE(file.parse(smf(0, 1, 0, 96, {kOneNote})));
    EXPECT_FALSE(file.parse(GetParam().bytes));
    EXPECT_NE(file.error().find(GetParam().reason), std::string::npos) << file.error();
    // The reason must fit on one line.
    EXPECT_EQ(file.error().find('\n'), std::string::npos);
    EXPECT_TRUE(file.messages().empty());
    EXPECT_EQ(file.trackCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, MidiFileBadInput, testing::ValuesIn(badInputs()),
                         [](const testing::TestParamInfo<BadInput>& info) { return info.param.name; });

TEST(MidiFile, MissingFileIsReported)
{
    MidiFile file;
    EXPECT_FALSE(file.load(dataPath("no_such_file.mid")));
    // Compared whole, so the message carries no path; a caller that wants the name shown has to
    // add it.
    EXPECT_EQ(file.error(), "cannot be opened for reading");
}

// Both sweeps below run over these files. A file added here is parsed about once per byte as a
// prefix and six times per byte as a mutation, each time in full, so it should be short and must
// parse without error.
const char* const kGoodFiles[] = {"conductor_tempo.mid", "running_status.mid", "velocity_zero.mid",
                                  "smpte.mid",           "unknown_chunk.mid",  "channels.mid",
                                  "timing_probe.mid"};

// Each prefix is copied into a buffer of its exact size, so a read past the end is caught by the
// address sanitizer build. A cut can only pass unnoticed in bytes the reader ignores (after the last
// declared track), and then the song is the whole file's.
TEST(MidiFile, EveryPrefixOfAGoodFileIsRejectedUnlessOnlyIgnoredBytesAreCut)
{
    for (const char* name : kGoodFiles) {
        const Bytes whole = readData(name);
        MidiFile reference;
        ASSERT_TRUE(reference.parse(whole)) << name << ": " << reference.error();
        // Starts at 1 because empty input has a reason of its own, "is empty", which does not
        // contain "truncated".
        for (std::size_t length = 1; length < whole.size(); ++length) {
            const Bytes prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
            MidiFile file;
            if (file.parse(prefix)) {
                EXPECT_EQ(file.messages().size(), reference.messages().size())
                    << name << " cut to " << length;
                EXPECT_EQ(file.lengthTicks(), reference.lengthTicks());
            } else {
                // This holds for the shortest cuts as well: three bytes of "MThd" must count as
                // truncated, not as some other kind of file.
                EXPECT_NE(file.error().find("truncated"), std::string::npos)
                    << name << " cut to " << length << ": " << file.error();
            }
        }
    }
}

// Every byte of every good file replaced by a few telling values: the reader either accepts the
// result with its messages in order or rejects it with a reason, and never reads out of bounds.
TEST(MidiFile, SingleByteMutationsAreAcceptedInOrderOrRejected)
{
    for (const char* name : kGoodFiles) {
        const Bytes whole = readData(name);
        for (std::size_t position = 0; position < whole.size(); ++position) {
            // 0x7F is the largest data byte and 0x80 the smallest status byte, also the
            // continuation bit of a delta time. The last value flips one bit, 0x24 to 0x64 for
            // example, so it always differs from the original; the fixed ones may equal it, and
            // then the file is simply good.
            for (int value : {0x00, 0x01, 0x7F, 0x80, 0xFF, whole[position] ^ 0x40}) {
                Bytes mutated = whole;
                mutated[position] = static_cast<std::uint8_t>(value);
                MidiFile file;
                if (file.parse(mutated)) {
                    const auto& messages = file.messages();
                    for (std::size_t i = 1; i < messages.size(); ++i) {
                        // Equal neighbours are allowed, since several messages can share a tick.
                        ASSERT_LE(messages[i - 1].tick, messages[i].tick);
                        ASSERT_LE(messages[i - 1].seconds, messages[i].seconds);
                    }
                    // The song's length must reach at least to its last message, even when a delta
                    // time was altered.
                    for (const MidiMessage& message : messages)
                        ASSERT_LE(message.tick, file.lengthTicks());
                } else {
                    ASSERT_FALSE(file.error().empty());
                    ASSERT_TRUE(file.messages().empty());
                }
            }
        }
    }
}

} // namespace
} // namespace korval
