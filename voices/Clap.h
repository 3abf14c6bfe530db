// Clap group (note 39): parameters 26..33, its trigger and frame render in each kit. Noise is cut into
// a few short bursts and a longer decay and band-passed for the body; the same noise band-passed twice
// under a later envelope makes a reverb-like tail. House uses three bursts and a final decay that
// follows velocity; Elektro and Classic use four bursts, and Classic tunes the body lower, with a
// tunable resonance, and plays the tail louder.
#pragma once

#include "dsp/LaneSet.h"

#include "dsp/BandPassFilter.h"
#include "dsp/FourBurstEnvelope.h"
#include "dsp/StereoBandPassFilter.h"
#include "dsp/ThreeBurstEnvelope.h"
#include "dsp/TwinLanes.h"
#include "voices/BlockSteps.h"
#include "voices/FrameRun.h"
#include "voices/FrameSteps.h"
#include "voices/KitModel.h"
#include "voices/SharedState.h"
#include "voices/StereoMix.h"
#include "voices/VelocityTable.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace korval {
KORVAL_LANES_BEGIN

inline constexpr std::int32_t kClapLevelIndex = 26;
inline constexpr std::int32_t kClapPanIndex = 27;
inline constexpr std::int32_t kClapTune1Index = 28;
inline constexpr std::int32_t kClapTune2Index = 29;
inline constexpr std::int32_t kClapDecay1Index = 30;
inline constexpr std::int32_t kClapDecay2Index = 31;
inline constexpr std::int32_t kClapDecay3Index = 32;
inline constexpr std::int32_t kClapReverbIndex = 33;

// The clap's derived values read by the frame render, in one precision.
template <typename T> struct ClapLane {
    T levelGain = T(0);            // 1.5 u^2: 0.375 at the default
    T gainLeft = T(0);             // 1 - p^2
    T gainRight = T(0);            // 2p - p^2
    T bodyFrequency = T(0);        // Hz, House and Elektro body: 625 .. 2500
    T classicBodyFrequency = T(0); // Hz, Classic body: 312.5 .. 1250
    T classicBodyResonance = T(0); // Classic body: 0.5 .. 0
    T tailFrequency = T(0);        // Hz, tail colour: 625 .. 2500
    T reverbGain = T(0);           // House and Elektro tail level: 0.03 .. 0.12
    T classicReverbGain = T(0);    // Classic tail level: 0.125 .. 0.5
};

// The three times the trigger reads, kept once in single precision: the trigger forms its arguments in
// single precision for both render paths.
struct ClapTimes {
    float burstTime = 0.0f;      // 0.25 u + 0.375: burst spacing, 0.375 .. 0.625
    float finalDecayTime = 0.0f; // 0.3 (2u - u^2): 0 .. 0.3
    float tailTime = 0.0f;       // 0.4235 (2u - u^2): 0 .. 0.4235
};

class Clap {
public:
    // Body filter resonance of the House and Elektro kits, and the tail filter's resonance.
    template <typename T> static constexpr T kBodyResonance = T(0.01175);
    template <typename T> static constexpr T kTailResonance = T(0.071);

    // Derived values of one of parameters 26..33 from its limited value u: the single copy in
    // single-precision arithmetic on u, the double copy in double arithmetic on u widened; the three
    // times in single precision only. They do not depend on the kit.
    void setParameter(const SharedState& shared, std::int32_t index, float u);

    // Starts a clap from the first burst; the velocity is already in the clap slot. The filters ring
    // on, and the other kit's envelope is not touched.
    template <KitModel Kit> void triggerClap(const SharedState& shared)
    {
        const float scaleF = shared.singleValues.envelopeRateScale;
        const double scaleD = shared.doubleValues.envelopeRateScale;
        if constexpr (Kit == KitModel::House) {
            // Soft notes get a shorter final decay: the factor runs from 0.752 at velocity 1 to 1 at 127.
            const float v = shared.velocityTable.slot(kClapSlot).singleLane.velocityFraction;
            clapThreeBurst.trigger(times.burstTime, times.finalDecayTime * (0.75f + 0.25f * v),
                                   times.tailTime, scaleF, scaleD);
        } else {
            clapFourBurst.trigger(times.burstTime, times.finalDecayTime, times.tailTime, scaleF, scaleD);
        }
    }

    // Adds this frame's clap to mix; n is the frame's noise value. Runs every frame whether or not a
    // clap sounds: channel B of the body filter keeps filtering the noise, and an idle envelope (both
    // outputs 0) leaves only the filters' decaying remainder.
    template <KitModel Kit, typename T> void renderClap(const SharedState& shared, T n, StereoMix<T>& mix)
    {
        const RunInputs<T> in = singleFrameInputs(shared, n);
        RestingChannel<T> steps = frameSteps<Kit>(shared, in);
        stepFrames(in.count, steps);
        renderClapRun<Kit>(shared, in, steps, &mix.left, &mix.right);
    }

    // A resting clap's channel B, stepped on the frames' noise: the channel's coefficients and history
    // in locals, each frame's output to out[i].
    template <typename T> struct RestingChannel {
        FilterChannel<T> channel;
        T g = T(0);
        T a1 = T(0);
        T a2 = T(0);
        const T* noise = nullptr;
        T* out = nullptr;
        bool resting = false; // false: the clap sounds or rings, and the render runs every filter itself

        [[gnu::always_inline]] void step(std::int32_t i)
        {
            if (!resting)
                return;
            const T x = noise[i];
            out[i] = channel.step(x, bandPassFeedForward(g, x, channel.x2), a1, a2);
        }
    };

    // The frame steps of a run (voices/FrameSteps.h): brings the body filter's coefficients up to date
    // for the run and, when the clap rests for the whole run (so that only channel B runs on, on the
    // frames' noise), hands channel B over; otherwise steps that do nothing.
    template <KitModel Kit, typename T>
    RestingChannel<T> frameSteps(const SharedState& shared, const RunInputs<T>& in)
    {
        RestingChannel<T> channel;
        updateStereoBandPass(clapBodyFilter, bodyFrequency<Kit, T>(), bodyResonance<Kit, T>(),
                             shared.values<T>(), shared.trigTable);
        if (!rests<Kit, T>(clapBodyFilter))
            return channel;
        const StereoBandPassFilterLane<T>& state = clapBodyFilter.lane<T>();
        channel.channel = state.right;
        channel.g = state.g;
        channel.a1 = state.a1;
        channel.a2 = state.a2;
        channel.noise = in.noise;
        channel.out = channelRows.data<T>();
        channel.resting = true;
        return channel;
    }

    // Every frame of a run, adding frame i's sample to left[i] and right[i], after its frame steps.
    template <KitModel Kit, typename T>
    [[gnu::noinline]] void renderClapRun(const SharedState& shared, const RunInputs<T>& in,
                                         const RestingChannel<T>& steps, T* left, T* right)
    {
        auto& envelope = activeBurstEnvelope<Kit>();
        const ClapLane<T>& lane = derived<T>();
        const EngineValues<T>& values = shared.values<T>();
        const VelocityLane<T>& velocity = shared.velocityTable.slot(kClapSlot).lane<T>();
        const T v = velocity.velocityFraction;
        const T v2 = velocity.velocitySquared;

        // Channel A is the burst-shaped noise (the body), channel B the plain noise for the tail.
        const T reverbGain = Kit == KitModel::Classic ? lane.classicReverbGain : lane.reverbGain;
        const T levelGain = lane.levelGain;
        const T gainLeft = lane.gainLeft;
        const T gainRight = lane.gainRight;
        const T tailFrequency = lane.tailFrequency;
        // With the envelope idle at 0 and both filters of the clap's sound at rest, channel A and the
        // tail get zeros and give zeros all run long, adding nothing: only channel B runs on. Only a
        // channel B output that is not finite would turn the tail's zero input into something else
        // (a NaN); then the tail is rendered as usual. One look at the last output tells whether any
        // output of the run was not finite: an infinite or NaN output is stored as y1 (the flush keeps
        // it) and then y2, and a non-finite y1 or y2 times any coefficient is infinite or NaN, which
        // stays so through the additions of every later output, as the noise input is finite.
        if (steps.resting) {
            // Channel B takes its history and last output back.
            clapBodyFilter.setRightChannel(steps.channel);
            const T* bodyRight = steps.out;
            if (in.count == 0 || std::fabs(steps.channel.output) <= std::numeric_limits<T>::max())
                return;
            BandPassFilter tailBand = clapTailFilter;
            updateBandPass(tailBand, tailFrequency, kTailResonance<T>, values, shared.trigTable);
            const T tailLevel = envelope.template tailOutput<T>();
            T out[kMaxRunFrames];
            for (std::int32_t i = 0; i < in.count; ++i) {
                const T tailSample = tailBand.processUpdated(v * tailLevel * bodyRight[i]);
                // Channel A at rest gives a zero where the full path adds its output.
                out[i] = (reverbGain * tailSample + T(0)) * levelGain;
            }
            clapTailFilter = tailBand;
            addPannedRun(out, gainLeft, gainRight, left, right, in.count);
            return;
        }

        // Frequencies and resonances hold for the whole run: the frame steps brought the body filter's
        // coefficients up to date, and one update of the tail filter serves every frame. The blocks run
        // on working copies, so their state stays in registers.
        StereoBandPassFilter body = clapBodyFilter;

        // In passes: the envelope, then the body filter and the tail filter with the mix side by side
        // in one loop, so that the tail's recursion overlaps the body's instead of following it.
        T main[kMaxRunFrames];
        T tail[kMaxRunFrames];
        {
            auto burst = envelope;
            for (std::int32_t i = 0; i < in.count; ++i) {
                main[i] = burst.template mainOutput<T>();
                tail[i] = burst.template tailOutput<T>();
                burst.template step<T>();
            }
            envelope = burst;
        }
        BandPassFilter tailBand = clapTailFilter;
        updateBandPass(tailBand, tailFrequency, kTailResonance<T>, values, shared.trigTable);
        T out[kMaxRunFrames];
        for (std::int32_t i = 0; i < in.count; ++i) {
            const T n = in.noise[i];
            body.processUpdated(n * main[i] * v2, n);
            const StereoBandPassFilterLane<T>& outputs = body.lane<T>();
            const T tailSample = tailBand.processUpdated(v * tail[i] * outputs.right.output);
            out[i] = (reverbGain * tailSample + outputs.left.output) * levelGain;
        }
        clapBodyFilter = body;
        clapTailFilter = tailBand;
        addPannedRun(out, gainLeft, gainRight, left, right, in.count);
    }

    // Both burst envelopes idle with outputs 0; both filters cleared, recomputing at their next step.
    void reset();

    template <typename T> const ClapLane<T>& derived() const { return laneFor<T>(singleLane, doubleLane); }
    const ClapTimes& triggerTimes() const { return times; }
    // The burst envelope the kit plays: three bursts in the House kit, four in the others.
    template <KitModel Kit> const auto& burstEnvelope() const
    {
        if constexpr (Kit == KitModel::House)
            return clapThreeBurst;
        else
            return clapFourBurst;
    }

private:
    template <typename T>
    static void derive(ClapLane<T>& lane, const SharedState& shared, std::int32_t index, T u);

    // The body filter's frequency and resonance in the kit.
    template <KitModel Kit, typename T> T bodyFrequency() const
    {
        return Kit == KitModel::Classic ? derived<T>().classicBodyFrequency : derived<T>().bodyFrequency;
    }
    template <KitModel Kit, typename T> T bodyResonance() const
    {
        return Kit == KitModel::Classic ? derived<T>().classicBodyResonance : kBodyResonance<T>;
    }

    // With the envelope idle at 0 and both filters of the clap's sound at rest, channel A and the tail
    // get zeros and give zeros all run long: only channel B runs on.
    template <KitModel Kit, typename T> bool rests(const StereoBandPassFilter& body)
    {
        auto& envelope = activeBurstEnvelope<Kit>();
        return envelope.idle() && envelope.template mainOutput<T>() == T(0) &&
               envelope.template tailOutput<T>() == T(0) && body.leftAtRest<T>() &&
               clapTailFilter.atRest<T>();
    }

    template <KitModel Kit> auto& activeBurstEnvelope()
    {
        if constexpr (Kit == KitModel::House)
            return clapThreeBurst;
        else
            return clapFourBurst;
    }

    ThreeBurstEnvelope clapThreeBurst;   // House
    FourBurstEnvelope clapFourBurst;     // Elektro, Classic
    StereoBandPassFilter clapBodyFilter; // A: burst-shaped noise (body); B: plain noise for the tail
    BandPassFilter clapTailFilter;       // colours the tail
    RunRows<1> channelRows;              // a resting clap's channel B outputs
    ClapTimes times;
    ClapLane<float> singleLane;
    ClapLane<double> doubleLane;
};

KORVAL_LANES_END
} // namespace korval
