// Two-stage envelope: a squared pitch sweep from 1 to 0 while the amplitude holds at 1, then a squared
// amplitude decay; a release cuts either stage short with its own ramp.
#pragma once

#include "dsp/LaneSet.h"

#include "dsp/DecayRateCurve.h"
#include "dsp/TwinLanes.h"

#include <cstdint>
#include <type_traits>

namespace korval {
KORVAL_LANES_BEGIN

template <typename T> struct PitchDecayEnvelopeLane {
    T rateScale = T(0);   // kept for the release, which forms its rate later
    T pitchOutput = T(0); // square of the pitch level; frozen when the sweep stops
    T pitchLevel = T(0);
    T amplitudeLevel = T(0);
    T pitchRate = T(0);
    T decayRate = T(0);
    T releaseRate = T(0); // the raw release time until release() turns it into a rate
};

class PitchDecayEnvelope {
public:
    static constexpr std::int32_t kSweep = 0;
    static constexpr std::int32_t kDecay = 1;
    static constexpr std::int32_t kRelease = 2;
    static constexpr std::int32_t kIdle = 3;

    // Starts the sweep in both precisions. The four rates each get their own jitter draw, in the order
    // single pitch, single decay, double pitch, double decay.
    void trigger(float pitchTime, float decayTime, float releaseTime, float scaleF, double scaleD)
    {
        state = kSweep;
        amplitudeOutput = 1.0;
        start(singleLane, releaseTime, scaleF);
        start(doubleLane, static_cast<double>(releaseTime), scaleD);
        singleLane.pitchRate = jitterRate(timeToRate(pitchTime, scaleF), kJitter);
        singleLane.decayRate = jitterRate(timeToRate(decayTime, scaleF), kJitter);
        doubleLane.pitchRate = jitterRate(timeToRate(static_cast<double>(pitchTime), scaleD), kJitter);
        doubleLane.decayRate = jitterRate(timeToRate(static_cast<double>(decayTime), scaleD), kJitter);
    }

    // Moves a sounding envelope (amplitude output not 0) to the release ramp, with the release time of
    // the last trigger and no jitter; the pitch output keeps its current value. The owning voice
    // releases at most once per trigger: the stored time becomes the rate here.
    void release()
    {
        if (amplitudeOutput == 0.0)
            return;
        state = kRelease;
        singleLane.releaseRate = timeToRate(singleLane.releaseRate, singleLane.rateScale);
        doubleLane.releaseRate = timeToRate(doubleLane.releaseRate, doubleLane.rateScale);
    }

    void reset()
    {
        state = kIdle;
        amplitudeOutput = 0.0;
        singleLane.pitchOutput = 0.0f;
        doubleLane.pitchOutput = 0.0;
    }

    [[gnu::always_inline]] void process() { step<float>(); }
    [[gnu::always_inline]] void processDouble() { step<double>(); }

    // One step of the precision T; read the outputs before stepping. The amplitude output is one
    // double shared by both precisions: the single step stores its single-precision square there.
    template <typename T> [[gnu::always_inline]] void step()
    {
        auto& lane = laneOf<T>();
        if (state == kSweep) {
            lane.pitchLevel -= lane.pitchRate;
            if (lane.pitchLevel <= T(0)) {
                state = kDecay;
                lane.pitchOutput = T(0);
            } else {
                lane.pitchOutput = lane.pitchLevel * lane.pitchLevel;
            }
        } else if (state == kDecay || state == kRelease) {
            lane.amplitudeLevel -= state == kDecay ? lane.decayRate : lane.releaseRate;
            if (lane.amplitudeLevel <= T(0)) {
                state = kIdle;
                amplitudeOutput = 0.0;
            } else {
                amplitudeOutput = static_cast<double>(lane.amplitudeLevel * lane.amplitudeLevel);
            }
        }
    }

    // Up to count frames of precision T at once: frame i's outputs, read before its step, go to
    // amplitude[i] and pitch[i], stopping at the first frame whose amplitude output is 0, which is
    // neither read nor stepped. Returns the frames read. Values and state end as after reading and
    // stepping frame by frame; each stage runs in its own loop on local copies.
    template <typename T> std::int32_t outputsRun(T* amplitude, T* pitch, std::int32_t count)
    {
        auto& lane = laneOf<T>();
        T a = static_cast<T>(amplitudeOutput);
        T p = lane.pitchOutput;
        std::int32_t i = 0;
        if (state == kSweep && a != T(0)) {
            // The amplitude output holds while the pitch level falls.
            T level = lane.pitchLevel;
            const T rate = lane.pitchRate;
            for (; i < count; ++i) {
                amplitude[i] = a;
                pitch[i] = p;
                level -= rate;
                if (level <= T(0)) {
                    state = kDecay;
                    p = T(0);
                    ++i;
                    break;
                }
                p = level * level;
            }
            lane.pitchLevel = level;
            lane.pitchOutput = p;
        }
        if ((state == kDecay || state == kRelease) && a != T(0)) {
            // The pitch output holds while the amplitude level falls. While the level stays above
            // kSafeLevel its square cannot round to 0, so only the frames after that check the output.
            T level = lane.amplitudeLevel;
            const T rate = state == kDecay ? lane.decayRate : lane.releaseRate;
            const std::int32_t first = i;
            bool safe = true;
            while (safe && i < count) {
                amplitude[i] = a;
                pitch[i] = p;
                ++i;
                level -= rate;
                if (level > kSafeLevel<T>) {
                    a = level * level;
                    continue;
                }
                safe = false;
                if (level <= T(0)) {
                    state = kIdle;
                    a = T(0);
                } else {
                    a = level * level;
                }
            }
            for (; i < count && a != T(0); ++i) {
                amplitude[i] = a;
                pitch[i] = p;
                level -= rate;
                if (level <= T(0)) {
                    state = kIdle;
                    a = T(0);
                    ++i;
                    break;
                }
                a = level * level;
            }
            lane.amplitudeLevel = level;
            if (i > first)
                amplitudeOutput = static_cast<double>(a);
        }
        // Idle: nothing steps.
        for (; i < count && a != T(0); ++i) {
            amplitude[i] = a;
            pitch[i] = p;
        }
        return i;
    }

    // The shared amplitude output, rounded to single for the single path.
    float amplitude() const { return static_cast<float>(amplitudeOutput); }
    double amplitudeDouble() const { return amplitudeOutput; }
    float pitch() const { return singleLane.pitchOutput; }
    double pitchDouble() const { return doubleLane.pitchOutput; }
    // The outputs of precision T, for render code written once over the sample type.
    template <typename T> T amplitude() const { return static_cast<T>(amplitudeOutput); }
    template <typename T> T pitch() const { return laneOf<T>().pitchOutput; }
    // 0 sweep, 1 decay, 2 release, 3 idle.
    std::int32_t stage() const { return state; }

private:
    static constexpr double kJitter = 0.000125;
    // A level above which its square is a normal number in precision T.
    template <typename T> static constexpr T kSafeLevel = std::is_same_v<T, float> ? T(1e-18) : T(1e-150);

    template <typename T> static void start(PitchDecayEnvelopeLane<T>& lane, T releaseTime, T scale)
    {
        lane.rateScale = scale;
        lane.releaseRate = releaseTime;
        lane.pitchLevel = T(1);
        lane.amplitudeLevel = T(1);
        lane.pitchOutput = T(1);
    }

    template <typename T> auto& laneOf() { return laneFor<T>(singleLane, doubleLane); }
    template <typename T> const auto& laneOf() const { return laneFor<T>(singleLane, doubleLane); }

    std::int32_t state = kIdle; // one state for both precisions
    double amplitudeOutput = 0.0;
    PitchDecayEnvelopeLane<float> singleLane;
    PitchDecayEnvelopeLane<double> doubleLane;
};

KORVAL_LANES_END
} // namespace korval
