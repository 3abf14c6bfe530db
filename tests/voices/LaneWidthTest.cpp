// The engine's copies for each vector width: which one is chosen, and that every copy this processor
// runs renders exactly the samples of the baseline copy, note for note and parameter for parameter.
#include "dsp/LaneSet.h"
#include "dsp/Random.h"
#include "params/ParameterTable.h"
#include "voices/DrumEngine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace korval {
namespace {

// The widths that the engine tests below walk through; a width left out of this list gets no
// comparison with the baseline.
constexpr LaneWidth kEveryWidth[] = {LaneWidth::Plain, LaneWidth::Sse2, LaneWidth::Avx2, LaneWidth::Avx512};

// Sets KORVAL_LANE_WIDTH for the life of the object, and puts back what was there.
class LaneWidthVariable {
public:
    // The final argument 1 makes setenv overwrite a value that is already there, so a setting from
    // the developer's shell can't leak into the test.
    explicit LaneWidthVariable(const char* value)
    {
        // The old value is copied into a string before setenv runs, because the pointer from
        // getenv may no longer be valid once the environment changes.
        if (const char* old = std::getenv(kName))
            previous = old;
        ::setenv(kName, value, 1);
    }
    ~LaneWidthVariable()
    {
        if (previous)
            ::setenv(kName, previous->c_str(), 1);
        else
            ::unsetenv(kName);
    }

private:
    static constexpr const char* kName = "KORVAL_LANE_WIDTH";
    // Empty when the variable was not set at all, which the destructor must tell apart from a
    // variable set to an empty text: the first is unset again, the second written back.
    std::optional<std::string> previous;
};

TEST(LaneWidth, TheBaselineAlwaysRunsAndTheChoiceFollowsTheVariableWhereItCan)
{
    EXPECT_TRUE(canRunLaneWidth(KORVAL_LANE_WIDTH_OF_BUILD));
    EXPECT_TRUE(canRunLaneWidth(widestLaneWidth()));
    EXPECT_GE(static_cast<int>(widestLaneWidth()), static_cast<int>(KORVAL_LANE_WIDTH_OF_BUILD));
    const struct {
        LaneWidth width;
        const char* name;
    } names[] = {{LaneWidth::Plain, "plain"},
                 {LaneWidth::Sse2, "sse2"},
                 {LaneWidth::Avx2, "avx2"},
                 {LaneWidth::Avx512, "avx512"}};
    for (const auto& [width, name] : names) {
        EXPECT_STREQ(laneWidthName(width), name);
        // Lives for one round of the loop, so the variable is back to its former state before the
        // next name is tried. The expectation holds only if chosenLaneWidth reads the environment
        // anew on each call.
        const LaneWidthVariable variable(name);
        EXPECT_EQ(chosenLaneWidth(), canRunLaneWidth(width) ? width : widestLaneWidth()) << name;
    }
    // Near misses of the valid names: wrong case, a cut-off name, a trailing space, a bare number.
    // The match has to be exact, and anything else falls back to the widest width that runs.
    for (const char* unknown : {"", "AVX2", "avx", "sse2 ", "512"}) {
        const LaneWidthVariable variable(unknown);
        EXPECT_EQ(chosenLaneWidth(), widestLaneWidth()) << '"' << unknown << '"';
    }
}

TEST(LaneWidth, AnEngineHasTheWidthAskedForOrTheWidestWhereThatCannotRun)
{
    for (const LaneWidth width : kEveryWidth) {
        // The caller owns the new engine. A width the processor can't run still yields an engine,
        // not null, so the width has to be read back from the engine itself.
        const std::unique_ptr<DrumEngine> engine(newDrumEngine(width));
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(engine->laneWidth(), canRunLaneWidth(width) ? width : widestLaneWidth())
            << laneWidthName(width);
    }
}

// Plays every note and moves every parameter at random frames across blocks of varying length.
class RandomSession final : public FrameEventSource {
public:
    RandomSession(DrumEngine& target, KitModel sessionKit, std::uint32_t seed)
        : engine(target), kit(sessionKit), random(seed)
    {
    }

    // Fires the events due at this frame and returns the frame of the next one, counted from the
    // start of the current block; that may lie past the block's end. The engine has to call again
    // at exactly that frame: if it were skipped, next would never equal frame again and the
    // session would fall silent.
    std::int32_t deliverAt(std::int32_t frame) override
    {
        while (next == frame) {
            if (random() % 3 == 0) {
                const auto index = static_cast<std::int32_t>(random() % kParameterCount);
                // Picks 0 and 1 give the two ends; the other six draw a value from 0 to 1 in steps
                // of 0.001.
                const std::uint32_t pick = random() % 8;
                // The ends of the range half of the time: the filters' corners live there.
                const float value = pick == 0   ? 0.0f
                                    : pick == 1 ? 1.0f
                                                : static_cast<float>(random() % 1001) / 1000.0f;
                engine.setParameter(index, value);
            } else {
                // Notes 35 to 51, at velocities 1 to 127; velocity 0 is left out.
                const auto note = static_cast<std::int32_t>(35 + random() % 17);
                engine.triggerNote(kit, note, static_cast<std::int32_t>(1 + random() % 127));
            }
            // The gap is 0 to 699 frames. A gap of 0 keeps the loop going, so several events can
            // fall on the same frame.
            next = frame + static_cast<std::int32_t>(random() % 700);
        }
        return next;
    }
    // Moves the pending event into the new block's count: after a block of 1000 frames, an event
    // at 1200 is due at frame 200. It needs the length of the block just rendered, so it must run
    // before setBlockFrames stores the new one.
    void startBlock() { next = next - blockFrames; }
    void setBlockFrames(std::int32_t frames) { blockFrames = frames; }

    DrumEngine& engine;
    KitModel kit;
    std::mt19937 random;
    std::int32_t next = 0;
    std::int32_t blockFrames = 0;
};

template <typename T>
std::vector<T> renderSession(LaneWidth width, KitModel kit, float rate, std::uint32_t seed)
{
    const std::unique_ptr<DrumEngine> engine(newDrumEngine(width));
    // EXPECT rather than ASSERT, since ASSERT returns without a value and can't be used in a
    // function that returns a vector.
    EXPECT_TRUE(engine->initEngine());
    engine->setSampleRate(rate);
    for (std::int32_t index = 0; index < kParameterCount; ++index)
        engine->setParameter(index, kParameterTable[static_cast<std::size_t>(index)].defaultValue);
    engine->changeKit(kit);
    // The voices' random state lives outside the engine object, so it is set again for each
    // render; otherwise the second render would carry on from the first one's draws and differ for
    // that reason alone.
    setRandomState(seed);
    RandomSession session(*engine, kit, seed);
    // Block lengths come from a generator of their own, so the engine's calls to the session can't
    // change them.
    std::mt19937 blocks(seed + 1);
    std::vector<T> out;
    std::vector<T> left(4096), right(4096);
    // Renders at least 132300 frames whatever the sample rate: 3 s at 44.1 kHz, about 16.5 s at 8
    // kHz. The last block may run past that, equally in both renders. Blocks are 1 to 1500 frames,
    // within the 4096-frame buffers.
    for (std::int32_t done = 0; done < 3 * 44100;) {
        const auto frames = static_cast<std::int32_t>(1 + blocks() % 1500);
        if (done > 0)
            session.startBlock();
        session.setBlockFrames(frames);
        if constexpr (std::is_same_v<T, float>)
            engine->render(kit, left.data(), right.data(), frames, session);
        else
            engine->renderDouble(kit, left.data(), right.data(), frames, session);
        for (std::int32_t i = 0; i < frames; ++i) {
            out.push_back(left[static_cast<std::size_t>(i)]);
            out.push_back(right[static_cast<std::size_t>(i)]);
        }
        done += frames;
    }
    return out;
}

template <typename T> class EveryLaneWidth : public ::testing::Test {
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(EveryLaneWidth, Precisions);

TYPED_TEST(EveryLaneWidth, RendersTheBaselineSamplesBitForBit)
{
    using T = TypeParam;
    for (const LaneWidth width : kEveryWidth) {
        // A width that can't run would fall back to the widest engine, and the test would compare
        // that one under a wrong name.
        if (width == KORVAL_LANE_WIDTH_OF_BUILD || !canRunLaneWidth(width))
            continue;
        for (const KitModel kit : {KitModel::House, KitModel::Elektro, KitModel::Classic}) {
            for (const float rate : {44100.0f, 8000.0f, 192000.0f}) {
                // The seed depends on kit and rate but not on width, so both copies get the same
                // notes, parameter moves and block lengths.
                const std::uint32_t seed =
                    1000u * static_cast<std::uint32_t>(kit) + static_cast<std::uint32_t>(rate);
                const std::vector<T> baseline = renderSession<T>(KORVAL_LANE_WIDTH_OF_BUILD, kit, rate, seed);
                const std::vector<T> wide = renderSession<T>(width, kit, rate, seed);
                ASSERT_EQ(baseline.size(), wide.size());
                // The size stands for "no difference found"; the loop stops at the first mismatch.
                // Comparing bytes also tells -0.0 from 0.0, which == would not. Samples are
                // interleaved left and right, so sample 7 is the right channel of frame 3.
                std::size_t first = baseline.size();
                for (std::size_t i = 0; i < baseline.size() && first == baseline.size(); ++i)
                    if (std::memcmp(&baseline[i], &wide[i], sizeof(T)) != 0)
                        first = i;
                EXPECT_EQ(first, baseline.size())
                    << laneWidthName(width) << " differs from the baseline in kit " << static_cast<int>(kit)
                    << " at " << rate << " Hz, from sample " << first << " (frame " << first / 2 << ")";
            }
        }
    }
}

} // namespace
} // namespace korval
