// The validator's fixed checks, driving the module through its entry function like a host: every rate,
// block size, precision and kit; automation; hostile values; rate changes while sounding; event floods;
// many instances; open and close cycles.
#include "host/DrumPlugin.h"
#include "host/EventQueue.h"
#include "tests/validator/ValidatorSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace korval::validator {
namespace {

using namespace vst;
using testing::MidiMessage;
using testing::TestHost;

// Loads the plug-in through TestHost, feeds it notes, parameters, rates or raw opcodes, and
// inspects the blocks it renders into a GuardedOutput. The empty fixture carries the tests that
// run once in float and once in double; the plain tests pick a precision themselves. Rendering
// happens inside onFreshThread and random engines are seeded through caseSeed, so a run repeats
// with the same base seed. A failed ASSERT inside such a lambda leaves only that lambda, and the
// loops around it go on to the next case.
template <typename T> class Validator : public ::testing::Test {
};
using Precisions = ::testing::Types<float, double>;
// GoogleTest names the two suites Validator/0 for float and Validator/1 for double.
TYPED_TEST_SUITE(Validator, Precisions);

// Programs 0 to 2 are played, and the opcode test requires the current program to stay in that
// range. A kit added to the plug-in is not covered until this number is raised.
constexpr std::int32_t kKitCount = 3;

std::uint64_t caseSeed(std::uint64_t a, std::uint64_t b = 0, std::uint64_t c = 0)
{
    // Unsigned arithmetic, so a large base seed wraps harmlessly. With base seed 1, rate 44100 and
    // kit 2 this gives 1000003 + 349227900 + 262 = 350228165. Tests that don't pass a rate as a
    // use a small number of their own, 1 to 7 so far; a new test should take an unused one to get
    // its own sequence.
    return baseSeed() * 1000003u + a * 7919u + b * 131u + c;
}

TYPED_TEST(Validator, EveryRateBlockSizeAndKitRendersCleanBlocksWithNotesOffAndOn)
{
    using T = TypeParam;
    for (float rate : acceptedRates()) {
        for (std::int32_t kit = 0; kit < kKitCount; ++kit) {
            // One instance plays all the block sizes of a rate and kit in turn, so state left by
            // one size is carried into the next.
            onFreshThread([&] {
                TestHost host;
                ASSERT_TRUE(host.loaded());
                host.setSampleRate(rate);
                GuardedOutput<T> output(8192);
                std::mt19937_64 random(
                    caseSeed(static_cast<std::uint64_t>(rate), static_cast<std::uint64_t>(kit)));
                for (std::int32_t frames : blockSizes()) {
                    const std::string where = "rate " + std::to_string(rate) + " kit " + std::to_string(kit) +
                                              " block " + std::to_string(frames);
                    // Notes still waiting from the last block size play, then the program change silences
                    // every voice.
                    renderBlock(host.effect(), output, 8192, T(0));
                    host.setProgram(kit);
                    // Notes off: every sample written, and written as exact zeros (replacing, not adding).
                    for (std::int32_t done = 0; done < std::max(frames, 1024); done += frames) {
                        // 0.75 lies within the bound, so check alone would accept a frame left
                        // unwritten; silent is what catches it.
                        renderBlock(host.effect(), output, frames, T(0.75));
                        ASSERT_EQ(output.check(frames, kSteadyOutputBound), "") << where;
                        ASSERT_TRUE(output.silent(frames)) << where;
                    }
                    // Notes on: the buffers start far above the bound, so a sample not written or added to
                    // shows.
                    double loudest = 0.0;
                    // Starting at 0, the counter turns negative at the first block, which
                    // therefore gets notes.
                    std::int32_t untilNotes = 0;
                    for (std::int32_t done = 0; done < std::max(4 * frames, 4096); done += frames) {
                        // A few notes every 256 frames or so.
                        untilNotes -= frames;
                        // The test is made once a block, so the spacing is rounded up to whole
                        // blocks: at 100 frames the counter goes 256, 156, 56, -44 and notes come
                        // every third block, while blocks above 256 frames get notes each time.
                        if (untilNotes < 0) {
                            untilNotes = 256;
                            host.sendEvents(
                                randomNotes(random, frames, 1 + static_cast<std::int32_t>(random() % 3)));
                        }
                        renderBlock(host.effect(), output, frames, T(1000));
                        ASSERT_EQ(output.check(frames, kSteadyOutputBound), "") << where;
                        loudest = std::max(loudest, output.peak(frames));
                    }
                    // Without this, a plug-in that ignored the notes and wrote zeros would pass
                    // the checks above.
                    EXPECT_GT(loudest, 0.0) << where;
                }
            });
        }
    }
}

// Every parameter set every 32 frames while notes play: values drawn at random in 0..1, or each switched
// between 0 and 1.
TYPED_TEST(Validator, AutomationOfEveryParameterEvery32FramesStaysBounded)
{
    using T = TypeParam;
    // The two ends of acceptedRates and a common rate between them.
    const float rates[] = {kLowestSampleRate, 44100.0f, 192000.0f};
    for (float rate : rates) {
        for (std::int32_t kit = 0; kit < kKitCount; ++kit) {
            for (bool switched : {false, true}) {
                onFreshThread([&] {
                    TestHost host;
                    ASSERT_TRUE(host.loaded());
                    host.setSampleRate(rate);
                    host.setProgram(kit);
                    // switched enters as 0 or 1, so the two modes draw different sequences. The
                    // seed in the failure message is this derived value, not the base seed.
                    const std::uint64_t seed =
                        caseSeed(static_cast<std::uint64_t>(rate), static_cast<std::uint64_t>(kit), switched);
                    std::mt19937_64 random(seed);
                    // char rather than bool, because vector<bool> hands out proxies that the auto&
                    // below could not bind to. The random start values keep the parameters from
                    // all switching in the same direction at once.
                    std::vector<char> high(kParameterCount);
                    for (std::size_t index = 0; index < high.size(); ++index)
                        high[index] = static_cast<char>(random() % 2);
                    GuardedOutput<T> output(32);
                    double loudest = 0.0;
                    std::int32_t untilNote = 0;
                    // About one second of sound: 44100 / 32 gives 1378 blocks, or 44096 frames.
                    const auto blocks = static_cast<std::int32_t>(rate) / 32;
                    for (std::int32_t block = 0; block < blocks; ++block) {
                        for (std::int32_t index = 0; index < kParameterCount; ++index) {
                            auto& level = high[static_cast<std::size_t>(index)];
                            level = level == 0 ? 1 : 0;
                            // Switched mode sends the flipped state. Random mode draws one of
                            // 1000001 steps, so both 0 and 1 can occur.
                            const float value = switched
                                                    ? (level ? 1.0f : 0.0f)
                                                    : static_cast<float>(random() % 1000001) / 1000000.0f;
                            host.setParameter(index, value);
                        }
                        std::vector<MidiMessage> notes;
                        // After the subtraction untilNote is the next note's frame less 32, so a
                        // negative value falls in this block. From 0 it becomes -32, a note at
                        // frame 0; a step of 25 gives -7, a second note at frame 25; another 25
                        // gives 18, which waits for the next block. Steps run from 25 to 300
                        // frames, and half the notes are forced to velocity 127.
                        for (untilNote -= 32; untilNote < 0;
                             untilNote += 25 + static_cast<std::int32_t>(random() % 276))
                            notes.push_back(
                                {std::clamp(untilNote + 32, 0, 31), 0x90,
                                 static_cast<std::uint8_t>(35 + random() % 17),
                                 static_cast<std::uint8_t>(random() % 2 == 0 ? 127 : 1 + random() % 127)});
                        if (!notes.empty())
                            host.sendEvents(notes);
                        // The fill has to stay above kAutomationOutputBound, or a sample the
                        // plug-in skipped would pass as output.
                        renderBlock(host.effect(), output, 32, T(1e6));
                        ASSERT_EQ(output.check(32, testing::kAutomationOutputBound), "")
                            << "rate " << rate << " kit " << kit << (switched ? " switched" : " random")
                            << " block " << block << " seed " << seed;
                        loudest = std::max(loudest, output.peak(32));
                    }
                    EXPECT_GT(loudest, 0.0);
                });
            }
        }
    }
}

// Texts handed to the host: exactly limit + 1 bytes written at most, the last a zero.
void expectTextWithin(TestHost& host, VstInt32 opcode, VstInt32 index, std::size_t limit,
                      const std::string& where)
{
    // Much larger than any limit passed in, so an overrun lands in this array and can be seen.
    // With limit 8, bytes 0 to 8 may change and 9 to 127 must keep 0x7F.
    char text[128];
    std::memset(text, 0x7F, sizeof(text));
    host.dispatch(opcode, index, 0, text, 0.0f);
    for (std::size_t i = limit + 1; i < sizeof(text); ++i)
        ASSERT_EQ(text[i], 0x7F) << where << ": opcode " << opcode << " index " << index << " wrote byte "
                                 << i;
    // An unchanged first byte is taken to mean that no text was written. Otherwise the zero must
    // stand at text[limit] itself, so a two-letter text also has to clear byte 8.
    if (text[0] != 0x7F) {
        EXPECT_EQ(text[limit], '\0') << where << ": opcode " << opcode << " index " << index;
    }
}

const std::vector<float>& hostileValues()
{
    // Besides values outside 0..1, the list has awkward ones within it: negative zero, the
    // smallest subnormal and the largest step of epsilon below 1.
    static const std::vector<float> values = {std::numeric_limits<float>::quiet_NaN(),
                                              -std::numeric_limits<float>::quiet_NaN(),
                                              std::numeric_limits<float>::infinity(),
                                              -std::numeric_limits<float>::infinity(),
                                              std::numeric_limits<float>::max(),
                                              -std::numeric_limits<float>::max(),
                                              1e30f,
                                              -1e30f,
                                              2e8f,
                                              -2e7f,
                                              -1.0f,
                                              2.0f,
                                              -0.0f,
                                              std::numeric_limits<float>::denorm_min(),
                                              1.0f - std::numeric_limits<float>::epsilon()};
    return values;
}

TYPED_TEST(Validator, HostileParameterValuesAreKeptAndPlayBounded)
{
    using T = TypeParam;
    onFreshThread([&] {
        TestHost host;
        ASSERT_TRUE(host.loaded());
        GuardedOutput<T> output(256);
        std::mt19937_64 random(caseSeed(1));
        for (std::int32_t kit = 0; kit < kKitCount; ++kit) {
            host.setProgram(kit);
            for (float value : hostileValues()) {
                const std::string where = "kit " + std::to_string(kit) + " value " + std::to_string(value);
                for (std::int32_t index = 0; index < kParameterCount; ++index) {
                    host.setParameter(index, value);
                    const float back = host.getParameter(index);
                    // NaN is tested as such because its bits need not survive the trip. The others
                    // are compared by bytes, since == would accept 0.0 for -0.0. A value clamped
                    // when stored would fail here: limiting belongs to rendering, not to what the
                    // host reads back.
                    if (std::isnan(value)) {
                        EXPECT_TRUE(std::isnan(back)) << where;
                    } else {
                        EXPECT_EQ(std::memcmp(&back, &value, sizeof(float)), 0)
                            << where << " index " << index;
                    }
                    // Texts are requested while the hostile value is in place, so formatting
                    // infinity or 1e30 must also fit in 8 characters and the zero.
                    expectTextWithin(host, effGetParamDisplay, index, 8, where);
                    expectTextWithin(host, effGetParamName, index, 8, where);
                    expectTextWithin(host, effGetParamLabel, index, 8, where);
                }
                for (int block = 0; block < 8; ++block) {
                    host.sendEvents(randomNotes(random, 256, 3));
                    // Hostile values are limited to 0..1 (NaN as 0): each set of them is a jump of every
                    // parameter, as automation makes.
                    renderBlock(host.effect(), output, 256, T(1e6));
                    ASSERT_EQ(output.check(256, testing::kAutomationOutputBound), "") << where;
                }
            }
        }
        // Indices outside 0..47: nothing stored, 0 read, no text written.
        for (VstInt32 index :
             {-1, 48, 49, 1000, std::numeric_limits<VstInt32>::min(), std::numeric_limits<VstInt32>::max()}) {
            // 0.3 is not 0, so a value stored by mistake would show when read back.
            host.setParameter(index, 0.3f);
            EXPECT_EQ(host.getParameter(index), 0.0f) << index;
            for (VstInt32 opcode : {effGetParamDisplay, effGetParamName, effGetParamLabel}) {
                char text[32];
                std::memset(text, 0x7F, sizeof(text));
                host.dispatch(opcode, index, 0, text, 0.0f);
                // Even an empty text would put its terminating zero in the first byte, so this
                // byte alone shows whether anything was written.
                EXPECT_EQ(text[0], 0x7F) << "opcode " << opcode << " index " << index;
            }
        }
    });
}

// Levels set just above 0 with the master at its top: samples that small would be subnormal.
TYPED_TEST(Validator, TinyLevelsRenderNoSubnormalSamples)
{
    using T = TypeParam;
    // Parameter indices, not amounts. They have to follow the plug-in's numbering: a level missing
    // here would keep its program's setting and hide the tiny signal under a normal one.
    const std::int32_t levels[] = {0, 7, 12, 16, 20, 24, 26, 34, 39, 43};
    // The first two are subnormal floats already. The others are normal, but multiplying by a
    // quiet sample takes them there: 1e-30 times 1e-9 is 1e-39, below the smallest normal float of
    // about 1.2e-38.
    for (float value : {std::numeric_limits<float>::denorm_min(), 1e-38f, 1e-30f, 1e-20f}) {
        for (std::int32_t kit = 0; kit < kKitCount; ++kit) {
            onFreshThread([&] {
                TestHost host;
                ASSERT_TRUE(host.loaded());
                host.setProgram(kit);
                for (std::int32_t index : levels)
                    host.setParameter(index, value);
                host.setParameter(kMasterLevelIndex, 1.0f);
                GuardedOutput<T> output(512);
                std::mt19937_64 random(caseSeed(7, static_cast<std::uint64_t>(kit)));
                for (int block = 0; block < 100; ++block) {
                    host.sendEvents(randomNotes(random, 512, 2));
                    // A fill of 1000 is beyond the steady bound, so a skipped sample fails as well
                    // as a subnormal one.
                    renderBlock(host.effect(), output, 512, T(1000));
                    ASSERT_EQ(output.check(512, kSteadyOutputBound), "")
                        << "level " << value << " kit " << kit;
                }
            });
        }
    }
}

TEST(Validator, EveryOpcodeWithHostileArgumentsLeavesTheInstanceSound)
{
    onFreshThread([&] {
        TestHost host;
        ASSERT_TRUE(host.loaded());
        GuardedOutput<float> output(128);
        std::mt19937_64 random(caseSeed(2));
        // Each of these serves as both the index and the value argument; they all fit in 32 bits,
        // so the cast to index below changes none of them.
        const VstIntPtr values[] = {0,
                                    1,
                                    -1,
                                    2,
                                    3,
                                    48,
                                    1 << 20,
                                    std::numeric_limits<VstInt32>::max(),
                                    std::numeric_limits<VstInt32>::min()};
        const float opts[] = {0.0f,
                              -1.0f,
                              44100.0f,
                              1e30f,
                              std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity()};
        std::vector<VstInt32> opcodes;
        // Runs from -4 to 129, so negative numbers are tried along with the opcodes themselves;
        // the two extremes follow.
        for (VstInt32 opcode = -4; opcode < 130; ++opcode)
            opcodes.push_back(opcode);
        opcodes.push_back(std::numeric_limits<VstInt32>::max());
        opcodes.push_back(std::numeric_limits<VstInt32>::min());
        for (VstInt32 opcode : opcodes) {
            // Closing ends the instance and event lists have a test of their own.
            if (opcode == effClose || opcode == effProcessEvents)
                continue;
            for (VstIntPtr value : values) {
                // A zeroed buffer: any text the plug-in reads from it is empty, and anything it writes fits.
                std::vector<char> buffer(4096, 0);
                void* arrangement[2] = {buffer.data(), buffer.data()};
                // This opcode passes an address in the value argument. A number such as 48 would
                // be followed as a pointer, so it gets a real array that lives through both calls.
                const VstIntPtr argument =
                    opcode == effGetSpeakerArrangement ? reinterpret_cast<VstIntPtr>(&arrangement[0]) : value;
                const auto index = static_cast<VstInt32>(value);
                const float opt = opts[random() % std::size(opts)];
                // The same arguments go in twice, with a buffer and then with null, so an opcode
                // that uses its pointer must cope with having none.
                host.dispatch(opcode, index, argument, buffer.data(), opt);
                host.dispatch(opcode, index, argument, nullptr, opt);
                // Text and small records may use the first 256 bytes; a nonzero byte after them
                // means a write of unexpected length.
                ASSERT_TRUE(std::all_of(buffer.begin() + 256, buffer.end(), [](char c) { return c == 0; }))
                    << "opcode " << opcode << " wrote far into the host's buffer";
            }
            // Playing after each opcode ties damage to the opcode named in the message, though the
            // instance also carries the effects of those before it.
            host.sendEvents(randomNotes(random, 128, 2));
            renderBlock(host.effect(), output, 128, 1000.0f);
            ASSERT_EQ(output.check(128, kSteadyOutputBound), "") << "after opcode " << opcode;
        }
        // effSetProgram was among the opcodes, with values such as -1, 3 and 48, and none of them
        // may become the current program.
        EXPECT_GE(host.program(), 0);
        EXPECT_LT(host.program(), kKitCount);
    });
}

TEST(Validator, HostileEventListsAreReadSafely)
{
    onFreshThread([&] {
        TestHost host;
        ASSERT_TRUE(host.loaded());
        // The lists below are malformed on purpose, so they go straight to the dispatcher instead
        // of through sendEvents.
        AEffect* effect = host.effect();
        GuardedOutput<double> output(64);
        std::mt19937_64 random(caseSeed(3));
        // For a block of 64, frame 63 is the last inside and 64 the first beyond; the extremes
        // would overflow if an offset were added to them carelessly.
        const VstInt32 offsets[] = {0,
                                    63,
                                    64,
                                    -1,
                                    -1000,
                                    std::numeric_limits<VstInt32>::min(),
                                    std::numeric_limits<VstInt32>::max(),
                                    1 << 24};
        for (int list = 0; list < 400; ++list) {
            // From 0 to 39 events. The vector must not be resized after this, because the header
            // stores the addresses of its elements.
            std::vector<VstMidiEvent> events(static_cast<std::size_t>(random() % 40));
            // The pointer array runs past the end of the VstEvents declaration, so the storage is
            // sized for the actual number of events.
            std::vector<std::byte> storage(sizeof(VstEvents) + (events.size() + 2) * sizeof(VstEvent*));
            auto* header = reinterpret_cast<VstEvents*>(storage.data());
            header->numEvents = static_cast<VstInt32>(events.size());
            for (std::size_t i = 0; i < events.size(); ++i) {
                VstMidiEvent& event = events[i];
                // One event in eight draws its type from 0 to 4, and half get a byteSize from 0 to
                // 63 in place of the true one. Type and size thus vary independently, and neither
                // can be relied on to vouch for the other.
                event.type = random() % 8 == 0 ? static_cast<VstInt32>(random() % 5) : kVstMidiType;
                event.byteSize =
                    static_cast<VstInt32>(random() % 2 == 0 ? sizeof(VstMidiEvent) : random() % 64);
                event.deltaFrames = random() % 2 == 0 ? static_cast<VstInt32>(random() % 64)
                                                      : offsets[random() % std::size(offsets)];
                // Fully random bytes make status bytes of every kind, including data bytes where a
                // status belongs.
                for (char& byte : event.midiData)
                    byte = static_cast<char>(random() % 256);
                // About one entry in sixteen is null but still counts in numEvents, so a reader
                // has to skip it and go on.
                header->events[i] = random() % 16 == 0 ? nullptr : reinterpret_cast<VstEvent*>(&event);
            }
            // The answer must be 1 whatever the list holds, even when it is empty.
            EXPECT_EQ(effect->dispatcher(effect, effProcessEvents, 0, 0, header, 0.0f), 1);
            // Random controller messages move parameters as automation does.
            renderBlock(effect, output, 64, 1e6);
            ASSERT_EQ(output.check(64, testing::kAutomationOutputBound), "") << "list " << list;
        }
    });
}

// A dense pattern with sample-rate changes between blocks while it sounds.
TYPED_TEST(Validator, RateChangesWhileSoundingStayClean)
{
    using T = TypeParam;
    for (std::int32_t kit = 0; kit < kKitCount; ++kit) {
        onFreshThread([&] {
            TestHost host;
            ASSERT_TRUE(host.loaded());
            host.setProgram(kit);
            GuardedOutput<T> output(512);
            std::mt19937_64 random(caseSeed(4, static_cast<std::uint64_t>(kit)));
            for (int block = 0; block < 600; ++block) {
                // Blocks 4, 9, 14 and so on change the rate before their notes are sent, so voices
                // from earlier blocks are still sounding. About half the picks come from the
                // ignored rates, which must leave those voices undisturbed.
                if (block % 5 == 4) {
                    const auto& rates = random() % 2 == 0 ? acceptedRates() : ignoredRates();
                    host.setSampleRate(rates[random() % rates.size()]);
                }
                // Lengths from 1 to 512 let a rate change meet blocks of uneven size.
                const auto frames = static_cast<std::int32_t>(1 + random() % 512);
                host.sendEvents(randomNotes(random, frames, 2));
                renderBlock(host.effect(), output, frames, T(1000));
                ASSERT_EQ(output.check(frames, kSteadyOutputBound), "")
                    << "kit " << kit << " block " << block;
            }
        });
    }
}

// A rate the instance does not accept leaves it exactly as it was: the same samples as without the call.
TEST(Validator, IgnoredRatesChangeNoSample)
{
    for (float rate : ignoredRates()) {
        std::vector<std::vector<float>> takes;
        // Both takes use a new instance, a new thread and the same seed, which leaves the extra
        // call as their only difference.
        for (bool withCall : {false, true}) {
            std::vector<float> take;
            onFreshThread([&] {
                TestHost host;
                ASSERT_TRUE(host.loaded());
                host.setProgram(1);
                // An accepted rate is set first, so falling back to another rate instead of
                // keeping this one would alter the samples.
                host.setSampleRate(22050.0f);
                GuardedOutput<float> output(128);
                std::mt19937_64 random(caseSeed(5));
                for (int block = 0; block < 200; ++block) {
                    // Calls come before blocks 10, 60, 110 and 160, in the midst of playing.
                    if (withCall && block % 50 == 10)
                        host.setSampleRate(rate);
                    host.sendEvents(randomNotes(random, 128, 1));
                    renderBlock(host.effect(), output, 128, 0.0f);
                    // Only the left channel is kept, 200 blocks of 128 samples. The copy is needed
                    // because the next render overwrites the buffer.
                    take.insert(take.end(), output.left(), output.left() + 128);
                }
            });
            takes.push_back(std::move(take));
        }
        // mismatch reads the second take up to the length of the first, so the lengths must agree
        // before it runs.
        ASSERT_EQ(takes[0].size(), takes[1].size());
        const auto difference = std::mismatch(takes[0].begin(), takes[0].end(), takes[1].begin());
        // The reported frame counts from the start of the take: 300 is frame 44 of block 2.
        EXPECT_TRUE(difference.first == takes[0].end())
            << "rate " << rate << " was not ignored: frame " << (difference.first - takes[0].begin())
            << " differs";
    }
}

// Note-ons far beyond the block in large lists, then a list of notes inside the block: every call
// returns, the queues stay within their capacity, and the notes in the block all play.
TEST(Validator, EventFloodsStayBoundedAndTheBlocksNotesStillPlay)
{
    const auto list = [](std::int32_t count, std::int32_t firstFrame, std::int32_t step) {
        std::vector<MidiMessage> notes;
        for (std::int32_t i = 0; i < count; ++i)
            notes.push_back({firstFrame + i * step, 0x90, static_cast<std::uint8_t>(35 + i % 17), 100});
        return notes;
    };
    // The last note falls at the maximum less 1, so building the list does not overflow, while
    // adding a block length to such a frame would.
    const std::vector<MidiMessage> flood = list(2000, std::numeric_limits<std::int32_t>::max() - 2000, 1);
    // Starts at frame 64, the first one after a 64-frame block, and reaches 64 + 1999 * 997 =
    // 1993067. Some of these notes come due during the test; most stay queued.
    const std::vector<MidiMessage> spread = list(2000, 64, 997);
    // A step of 0 puts all 2000 notes on frame 0.
    const std::vector<MidiMessage> inBlock = list(2000, 0, 0);

    // Through the module, as a host would send them.
    onFreshThread([&] {
        TestHost host;
        ASSERT_TRUE(host.loaded());
        GuardedOutput<float> output(64);
        for (int i = 0; i < 200; ++i) {
            host.sendEvents(i % 2 == 0 ? flood : spread);
            renderBlock(host.effect(), output, 64, 1000.0f);
            ASSERT_EQ(output.check(64, kSteadyOutputBound), "") << "list " << i;
        }
        // Sent when the floods have had 200 lists to fill the queue, so these notes have to find
        // room among events due much later.
        host.sendEvents(inBlock);
        double loudest = 0.0;
        for (int block = 0; block < 8; ++block) {
            renderBlock(host.effect(), output, 64, 1000.0f);
            ASSERT_EQ(output.check(64, kSteadyOutputBound), "");
            loudest = std::max(loudest, output.peak(64));
        }
        EXPECT_GT(loudest, 0.0);
    });

    // The same lists to an instance made directly, whose queues can be looked at.
    onFreshThread([&] {
        auto plugin = std::make_unique<DrumPlugin>(nullptr);
        std::vector<float> left(64), right(64);
        // Plain buffers without guards: this part looks at the queue, not at the samples.
        float* outputs[2] = {left.data(), right.data()};
        for (int i = 0; i < 200; ++i) {
            // The list object stays in scope through processEvents, which works on the structure
            // it owns.
            testing::EventList events(i % 2 == 0 ? flood : spread);
            plugin->processEvents(events.list());
            ASSERT_LE(plugin->notes().size(), plugin->notes().capacity());
            plugin->processReplacing(nullptr, outputs, 64);
        }
        // Taken before the in-block notes are queued, so it counts only what the floods left
        // behind.
        const std::size_t waiting = plugin->notes().size();
        EXPECT_EQ(plugin->notes().capacity(), EventQueue::kDefaultCapacity) << "the pool never grows";
        testing::EventList events(inBlock);
        plugin->processEvents(events.list());
        for (int block = 0; block < 8; ++block)
            plugin->processReplacing(nullptr, outputs, 64);
        // Every in-block note was queued (each displaces a later record when the queue is full) and
        // served; what is left is what waited before, less what those notes displaced.
        EXPECT_LE(plugin->notes().size(), waiting);
        for (const QueuedEvent& record : plugin->notes().records())
            ASSERT_GE(record.frame, 0);
    });
}

TEST(Validator, SixtyFourInstancesPlayAtOnce)
{
    onFreshThread([&] {
        std::vector<std::unique_ptr<TestHost>> hosts;
        for (int i = 0; i < 64; ++i) {
            hosts.push_back(std::make_unique<TestHost>());
            ASSERT_TRUE(hosts.back()->loaded());
            hosts.back()->setProgram(i % kKitCount);
            // Settings differ between instances: number 50 gets program 2 and parameter 2 at
            // 50/63. The values run from 0 to 1.
            hosts.back()->setParameter(i % kParameterCount, static_cast<float>(i) / 63.0f);
        }
        GuardedOutput<double> output(256);
        std::mt19937_64 random(caseSeed(6));
        for (int block = 0; block < 20; ++block) {
            // Instances take turns within each block, so state shared between them by accident
            // would be mixed up at once. One output buffer is enough, as it is refilled before
            // each render.
            for (std::size_t i = 0; i < hosts.size(); ++i) {
                hosts[i]->sendEvents(randomNotes(random, 256, 2));
                renderBlock(hosts[i]->effect(), output, 256, 1000.0);
                ASSERT_EQ(output.check(256, kSteadyOutputBound), "") << "instance " << i;
            }
        }
        // Each instance kept its own state.
        for (std::size_t i = 0; i < hosts.size(); ++i) {
            EXPECT_EQ(hosts[i]->program(), static_cast<std::int32_t>(i % kKitCount));
            // Exact comparison works because the same division gives the same float both times.
            EXPECT_EQ(hosts[i]->getParameter(static_cast<std::int32_t>(i % kParameterCount)),
                      static_cast<float>(i) / 63.0f);
        }
    });
}

std::size_t heapInUse()
{
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // mallinfo2 counts in size_t, where the older mallinfo uses int and wraps on a large heap.
    // Builds that take the other branch read 0 both times, so the comparison at the end passes.
    return mallinfo2().uordblks;
#else
    // The sanitizer builds find leaks themselves; elsewhere only the cycles run.
    return 0;
#endif
}

TEST(Validator, OpenCloseCyclesDoNotGrowMemory)
{
    const auto cycles = [](int count) {
        GuardedOutput<float> output(64);
        for (int i = 0; i < count; ++i) {
            TestHost host;
            ASSERT_TRUE(host.loaded());
            host.dispatch(effOpen);
            host.dispatch(effMainsChanged, 0, 1);
            // The second note lies far beyond the 64 frames rendered, so the instance goes away
            // with an event still queued and has to release that too.
            host.sendEvents({{0, 0x90, 36, 100}, {5000000, 0x90, 38, 100}});
            renderBlock(host.effect(), output, 64, 0.0f);
            host.dispatch(effMainsChanged, 0, 0);
        }
    };
    // A warm-up: what is allocated once and kept, by the module or the libraries, is in place
    // before the first reading.
    onFreshThread([&] { cycles(20); });
    const std::size_t before = heapInUse();
    onFreshThread([&] { cycles(300); });
    const std::size_t after = heapInUse();
    // 64 KiB over 300 cycles allows about 218 bytes each, so a steady leak of 219 bytes a cycle
    // fails. The unsigned difference is printed only on failure, when after is the larger.
    EXPECT_LE(after, before + 64 * 1024) << "the heap grew by " << (after - before) << " bytes";
}

} // namespace
} // namespace korval::validator
