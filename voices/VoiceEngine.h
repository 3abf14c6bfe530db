// The voice engine: shared state, the instrument groups, the note service and one frame loop per kit
// and precision.
#pragma once

#include "dsp/LaneSet.h"

#include "dsp/Random.h"
#include "dsp/StereoOnePoleHighPass.h"
#include "voices/BassDrum.h"
#include "voices/Clap.h"
#include "voices/Cymbals.h"
#include "voices/DrumEngine.h"
#include "voices/FrameRun.h"
#include "voices/FrameSteps.h"
#include "voices/HiHats.h"
#include "voices/KitModel.h"
#include "voices/RecordingSet.h"
#include "voices/RimshotGroup.h"
#include "voices/SharedState.h"
#include "voices/SnareDrum.h"
#include "voices/Toms.h"

#include <array>
#include <bit>
#include <cstdint>
#include <tuple>
#include <type_traits>

namespace korval {
KORVAL_LANES_BEGIN

inline constexpr std::int32_t kLowestNote = 35;
inline constexpr std::int32_t kHighestNote = 51;

class VoiceEngine final : public DrumEngine {
public:
    // Builds the tables, loads the samples and binds oscillators and players; true on success. Until it
    // has succeeded the engine renders silence and ignores notes. Called once, at construction.
    // lookup finds the recordings; tests pass one that fails.
    bool initEngine(RecordingLookup lookup);
    bool initEngine() override { return initEngine(findRecording); }

    // Recomputes everything that depends on the rate and silences every voice. The caller passes a
    // finite positive rate and clears its event queues.
    void setSampleRate(float sampleRate) override;

    // Silences every envelope, gate, filter and sample player of every group. Oscillator phases, the
    // bass drum's voice index, the velocity table and all parameter values stay.
    void resetVoices() override;

    // A program change: silences every voice and prepares what the new kit binds differently.
    void changeKit(KitModel kit) override;

    // Limits value to 0..1 (NaN counts as 0), keeps it for the triggers and has the owning group
    // recompute its derived values. Indices outside 0..47 are ignored.
    void setParameter(std::int32_t index, float value) override;

    // The note service for one record: velocity 0 and notes outside 35..51 are skipped; otherwise the
    // velocity (1..127) goes into the instrument's slot and the kit's trigger runs.
    void triggerNote(KitModel kit, std::int32_t note, std::int32_t velocity) override;

    // Renders frames samples into left and right (overwritten, never added to). events(i) is called at
    // the start of frame i, before any audio of that frame, and applies the controller records and then
    // the note records due at i. It is called at frame 0 and then at every frame it names: it returns
    // the next frame at which something is due (any value past the block when nothing is). A callback
    // that returns nothing is called at every frame. Nothing is written when frames <= 0.
    template <typename FrameEvents>
    void process(KitModel kit, float* left, float* right, std::int32_t frames, FrameEvents&& events)
    {
        renderKit<float>(kit, left, right, frames, events);
    }
    template <typename FrameEvents>
    void processDouble(KitModel kit, double* left, double* right, std::int32_t frames, FrameEvents&& events)
    {
        renderKit<double>(kit, left, right, frames, events);
    }

    // The frame's noise value from one draw r (0..32767): r * c - 1 formed in double precision.
    template <KitModel Kit, typename T> static T whiteNoise(std::int32_t r)
    {
        if constexpr (Kit == KitModel::House && std::is_same_v<T, double>) {
            // The double-precision House loop scales by 1/16383 in double precision.
            return korval::whiteNoise(r);
        } else {
            // Every other loop scales by 1/16383 rounded to single precision; the single path then
            // rounds the result to single precision.
            return static_cast<T>(whiteNoiseWithSingleScale(r));
        }
    }

    const SharedState& sharedState() const { return state; }
    const BassDrum& bassDrumGroup() const { return bassDrum; }
    const SnareDrum& snareDrumGroup() const { return snareDrum; }
    const Toms& tomsGroup() const { return toms; }
    const HiHats& hiHatsGroup() const { return hiHats; }
    const Cymbals& cymbalsGroup() const { return cymbals; }
    bool isReady() const override { return ready; }
    void render(KitModel kit, float* left, float* right, std::int32_t frames,
                FrameEventSource& events) override;
    void renderDouble(KitModel kit, double* left, double* right, std::int32_t frames,
                      FrameEventSource& events) override;
    LaneWidth laneWidth() const override { return KORVAL_LANE_WIDTH_OF_BUILD; }

private:
    // Per-frame inputs of the run being rendered, one set per precision.
    template <typename T> struct RunBuffers {
        std::array<T, kMaxRunFrames> noise{};
        std::array<T, kMaxRunFrames> squareSum{};
        std::array<T, kMaxRunFrames> squarePair{};
        std::array<std::int32_t, kMaxRunFrames> rimshotDraws{};
        std::array<T, kMaxRunFrames> busLeft{};
        std::array<T, kMaxRunFrames> busRight{};
    };
    template <typename T, typename FrameEvents>
    void renderKit(KitModel kit, T* left, T* right, std::int32_t frames, FrameEvents& events)
    {
        if (frames <= 0 || left == nullptr || right == nullptr)
            return;
        if (!ready) {
            renderSilence(left, right, frames, events);
            return;
        }
        switch (kit) {
        case KitModel::House:
            renderFrames<KitModel::House>(left, right, frames, events);
            break;
        case KitModel::Elektro:
            renderFrames<KitModel::Elektro>(left, right, frames, events);
            break;
        case KitModel::Classic:
            renderFrames<KitModel::Classic>(left, right, frames, events);
            break;
        default:
            renderSilence(left, right, frames, events);
            break;
        }
    }

    // One kit's frame loop, specialised at compile time so no frame decides on the kit. The frames
    // between two frames with events are rendered as runs: nothing but the groups' own arithmetic
    // changes inside a run, so every group can go through all of the run's frames in turn.
    template <KitModel Kit, typename T, typename FrameEvents>
    void renderFrames(T* left, T* right, std::int32_t frames, FrameEvents& events)
    {
        std::int32_t frame = 0;
        while (frame < frames) {
            std::int32_t end = frame + 1;
            if constexpr (std::is_void_v<std::invoke_result_t<FrameEvents&, std::int32_t>>) {
                events(frame);
            } else {
                const std::int32_t next = events(frame);
                if (next > end)
                    end = next < frames ? next : frames;
            }
            while (frame < end) {
                const std::int32_t count = end - frame < kMaxRunFrames ? end - frame : kMaxRunFrames;
                renderRun<Kit, T>(left + frame, right + frame, count);
                frame += count;
            }
        }
    }

    // The frames of one run, in the order of one frame: for every frame the noise draw (and the House
    // rimshot's draw) and the Elektro square bank first, then each group adds its sample of every frame
    // to that frame's sums, in the kit's group order, so each frame's sums are formed exactly as if
    // the frames were rendered one by one. The groups' frame steps (voices/FrameSteps.h) go with the
    // draws, so that their chains overlap the generator's and each other's.
    template <KitModel Kit, typename T> void renderRun(T* left, T* right, std::int32_t count)
    {
        RunBuffers<T>& buffers = runBuffers<T>();
        RunInputs<T> in;
        in.count = count;
        in.noise = buffers.noise.data();
        in.squareSum = buffers.squareSum.data();
        in.squarePair = buffers.squarePair.data();
        in.rimshotDraws = buffers.rimshotDraws.data();
        auto bankSteps = squareBankSteps<Kit>(buffers);
        auto bassSteps = bassDrum.frameSteps<Kit>(state, in);
        auto tomSteps = toms.frameSteps<Kit>(state, in);
        auto clapSteps = clap.frameSteps<Kit>(state, in);
        FrameStepsTogether together{std::tuple{bankSteps, bassSteps, tomSteps, clapSteps}};
        together = drawRun<Kit>(buffers, count, together);
        std::tie(bankSteps, bassSteps, tomSteps, clapSteps) = together.steps;
        if constexpr (Kit == KitModel::Elektro)
            state.squareBank.finishRun(bankSteps, count);

        for (std::int32_t i = 0; i < count; ++i) {
            left[i] = T(0);
            right[i] = T(0);
        }
        bassDrum.renderBassDrumRun<Kit>(state, in, bassSteps, left, right);
        snareDrum.renderSnareRun<Kit>(state, in, left, right);
        toms.renderTomsRun<Kit>(state, in, tomSteps, left, right);
        rim.renderRimRun<Kit>(state, in, left, right);
        clap.renderClapRun<Kit>(state, in, clapSteps, left, right);
        if constexpr (Kit == KitModel::House) {
            // The House hats, crash and ride share one high-passed bus.
            T* busLeft = buffers.busLeft.data();
            T* busRight = buffers.busRight.data();
            for (std::int32_t i = 0; i < count; ++i) {
                busLeft[i] = T(0);
                busRight[i] = T(0);
            }
            hiHats.renderHatsRun<Kit>(state, in, busLeft, busRight);
            cymbals.renderCrashRun<Kit>(state, in, busLeft, busRight);
            cymbals.renderRideRun<Kit>(state, in, busLeft, busRight);
            renderCymbalBus(busLeft, busRight, left, right, count);
        } else {
            hiHats.renderHatsRun<Kit>(state, in, left, right);
            cymbals.renderCrashRun<Kit>(state, in, left, right);
            cymbals.renderRideRun<Kit>(state, in, left, right);
        }

        const T gain = state.values<T>().masterGain;
        scaleRun(left, gain, count);
        scaleRun(right, gain, count);
    }

    // One draw every frame, after the triggers' own draws, whether or not anything reads it: the order
    // of draws fixes every random value that follows. A sounding House rimshot draws once more in each
    // of its frames, after the frame's noise value. steps.step(i) is called once frame i's noise value
    // is in place; steps are taken and given back by value, so that their state can stay in registers
    // through the run.
    template <KitModel Kit, typename T, typename Steps>
    Steps drawRun(RunBuffers<T>& buffers, std::int32_t count, Steps steps)
    {
        std::int32_t rimshotFrames = 0;
        if constexpr (Kit == KitModel::House)
            rimshotFrames = rim.rimshotSoundingFrames<T>(count);
        RandomRun random;
        Steps stepping = steps;
        std::int32_t i = 0;
        for (; i < rimshotFrames && i < count; ++i) {
            buffers.noise[static_cast<std::size_t>(i)] = whiteNoise<Kit, T>(random.next());
            buffers.rimshotDraws[static_cast<std::size_t>(i)] = random.next();
            stepping.step(i);
        }
        // Past the rimshot's frames the draws are the frames' noise values alone, two at a time.
        for (; i + 2 <= count; i += 2) {
            std::int32_t first = 0;
            std::int32_t second = 0;
            random.nextTwo(first, second);
            buffers.noise[static_cast<std::size_t>(i)] = whiteNoise<Kit, T>(first);
            buffers.noise[static_cast<std::size_t>(i) + 1] = whiteNoise<Kit, T>(second);
            stepping.step(i);
            stepping.step(i + 1);
        }
        if (i < count) {
            buffers.noise[static_cast<std::size_t>(i)] = whiteNoise<Kit, T>(random.next());
            stepping.step(i);
        }
        steps = stepping;
        return steps;
    }

    // Elektro only: one step of the shared square-oscillator bank per frame at its own pitch
    // (multiplier 1), before any instrument reads it; the run keeps each frame's two mixes.
    template <KitModel Kit, typename T> auto squareBankSteps(RunBuffers<T>& buffers)
    {
        if constexpr (Kit == KitModel::Elektro)
            return state.squareBank.runSteps(T(1), state.values<T>().invSampleRate, buffers.squareSum.data(),
                                             buffers.squarePair.data());
        else
            return NoFrameSteps{};
    }

    // Output of an engine whose initialisation failed: events are still served (controllers change
    // parameters; notes are ignored), every sample is 0.
    template <typename T, typename FrameEvents>
    void renderSilence(T* left, T* right, std::int32_t frames, FrameEvents& events)
    {
        for (std::int32_t i = 0; i < frames; ++i) {
            events(i);
            left[i] = T(0);
            right[i] = T(0);
        }
    }

    // House only: the hats, crash and ride pairs summed on the bus go through the cymbal high-pass
    // and its two outputs are added to each frame's sums.
    // A bus of +0 into a high-pass resting at +0 gives +0 all run: the recursion is skipped, and the
    // zeros are still added (they turn a sum of -0 into +0, as the filter's outputs would).
    template <typename T> void renderCymbalBus(T* busLeft, T* busRight, T* left, T* right, std::int32_t count)
    {
        if (cymbalHighPass.restsAtPositiveZero<T>() && allPositiveZero(busLeft, count) &&
            allPositiveZero(busRight, count))
            cymbalHighPass.stayAtRest<T>();
        else
            cymbalHighPass.processRun(busLeft, busRight, count);
        addRun(busLeft, left, count);
        addRun(busRight, right, count);
    }

    // True when every one of the count samples is +0 (all bits clear).
    template <typename T> static bool allPositiveZero(const T* x, std::int32_t count)
    {
        using Bits = std::conditional_t<std::is_same_v<T, float>, std::uint32_t, std::uint64_t>;
        Bits any = 0;
        for (std::int32_t i = 0; i < count; ++i)
            any |= std::bit_cast<Bits>(x[i]);
        return any == 0;
    }

    template <typename T> RunBuffers<T>& runBuffers()
    {
        if constexpr (std::is_same_v<T, float>)
            return singleRun;
        else
            return doubleRun;
    }

    template <KitModel Kit> void triggerInKit(std::int32_t note, std::int32_t velocity);
    void setMasterLevel(float u);

    SharedState state;
    StereoOnePoleHighPass cymbalHighPass; // the House cymbal bus, 300 Hz
    BassDrum bassDrum;
    SnareDrum snareDrum;
    Toms toms;
    RimshotGroup rim;
    Clap clap;
    HiHats hiHats;
    Cymbals cymbals;
    RecordingSet recordings; // crash, ride and hi-hat recordings for the House players
    RunBuffers<float> singleRun;
    RunBuffers<double> doubleRun;
    bool ready = false;
};

// A new engine of this copy's width, or null if memory ran out.
DrumEngine* newVoiceEngine();

KORVAL_LANES_END
} // namespace korval
