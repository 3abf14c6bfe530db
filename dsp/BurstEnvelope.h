// Clap envelope pattern shared by the three- and four-burst envelopes: a few short bursts, each a
// squared ramp from 1 down to its threshold, then a squared decay to 0; a second, tail output holds at
// 1 until that decay has ended and then decays on its own.
#pragma once

#include "dsp/LaneSet.h"

#include "dsp/DecayRateCurve.h"
#include "dsp/TwinLanes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace korval {
KORVAL_LANES_BEGIN

template <typename T, std::size_t Bursts> struct BurstEnvelopeLane {
    T mainOutput = T(0); // square of the main level: the bursts, then the decay
    T tailOutput = T(0); // square of the tail level; 1 until the tail stage
    T mainLevel = T(0);
    T tailLevel = T(0);
    std::array<T, Bursts> burstRates{}; // per-sample decrements of the bursts
    T decayRate = T(0);
    T tailRate = T(0);
};

// Pattern describes the bursts: kBursts, per burst a rate multiplier (kMultipliers) and the level at or
// below which it ends (kSingleThresholds, kDoubleThresholds: the same decimal values in each
// precision), and the idle states after reset (kResetState) and after the tail (kFinishedState).
template <typename Pattern> class BurstEnvelope {
public:
    static constexpr std::size_t kBursts = Pattern::kBursts;
    // States 0 .. kBursts - 1 are the bursts, then the decay and the tail; both idle states do nothing.
    static constexpr std::int32_t kDecay = static_cast<std::int32_t>(kBursts);
    static constexpr std::int32_t kTail = kDecay + 1;
    static constexpr std::int32_t kResetState = Pattern::kResetState;
    static constexpr std::int32_t kFinishedState = Pattern::kFinishedState;

    // spacing (0..1) sets the burst lengths through the curve argument 0.4 + 0.3 * spacing, formed in each
    // precision; decayTime and tailTime are decay-rate curve arguments; scaleF and scaleD the rate scale
    // 100 / sample rate. Every rate gets its own jitter draw: the single-precision burst rates first
    // burst first, the single decay and tail rates, then the same for the double-precision copies.
    void trigger(float spacing, float decayTime, float tailTime, float scaleF, double scaleD)
    {
        state = 0;
        fillRates(singleLane, spacing, decayTime, tailTime, scaleF);
        fillRates(doubleLane, static_cast<double>(spacing), static_cast<double>(decayTime),
                  static_cast<double>(tailTime), scaleD);
        start(singleLane);
        start(doubleLane);
    }

    void reset()
    {
        state = kResetState;
        singleLane.mainOutput = 0.0f;
        singleLane.tailOutput = 0.0f;
        doubleLane.mainOutput = 0.0;
        doubleLane.tailOutput = 0.0;
    }

    [[gnu::always_inline]] void process() { step<float>(); }
    [[gnu::always_inline]] void processDouble() { step<double>(); }

    // One step of the precision T; read the outputs before stepping.
    template <typename T> [[gnu::always_inline]] void step()
    {
        auto& lane = laneOf<T>();
        if (state >= 0 && state < kDecay) {
            const auto burst = static_cast<std::size_t>(state);
            lane.mainLevel -= lane.burstRates[burst];
            if (lane.mainLevel <= threshold<T>(burst)) {
                ++state;
                lane.mainLevel = T(1);
                lane.mainOutput = T(1);
            } else {
                lane.mainOutput = lane.mainLevel * lane.mainLevel;
            }
        } else if (state == kDecay) {
            lane.mainLevel -= lane.decayRate;
            if (lane.mainLevel <= T(0)) {
                lane.mainLevel = T(0);
                lane.mainOutput = T(0);
                state = kTail;
            } else {
                lane.mainOutput = lane.mainLevel * lane.mainLevel;
            }
        } else if (state == kTail) {
            lane.tailLevel -= lane.tailRate;
            if (lane.tailLevel <= T(0)) {
                lane.tailLevel = T(0);
                lane.tailOutput = T(0);
                state = kFinishedState;
            } else {
                lane.tailOutput = lane.tailLevel * lane.tailLevel;
            }
        }
    }

    float mainOutput() const { return singleLane.mainOutput; }
    double mainOutputDouble() const { return doubleLane.mainOutput; }
    float tailOutput() const { return singleLane.tailOutput; }
    double tailOutputDouble() const { return doubleLane.tailOutput; }
    // The outputs of precision T, for render code written once over the sample type.
    template <typename T> T mainOutput() const { return laneOf<T>().mainOutput; }
    template <typename T> T tailOutput() const { return laneOf<T>().tailOutput; }
    std::int32_t stage() const { return state; }
    // True in either idle state, where a step changes nothing. The outputs of the lane that did not
    // take the last step may still hold earlier values.
    bool idle() const { return state > kTail; }

private:
    static constexpr double kBurstJitter = 0.001;
    static constexpr double kDecayJitter = 0.00025;

    template <typename T>
    static void fillRates(BurstEnvelopeLane<T, kBursts>& lane, T spacing, T decayTime, T tailTime, T scale)
    {
        const T base = timeToRate(T(0.4) + T(0.3) * spacing, scale);
        // base * jitter * multiplier is formed in double and rounded once into the lane's precision.
        for (std::size_t burst = 0; burst < kBursts; ++burst)
            lane.burstRates[burst] = static_cast<T>(static_cast<double>(base) * jitterFactor(kBurstJitter) *
                                                    Pattern::kMultipliers[burst]);
        lane.decayRate = jitterRate(timeToRate(decayTime, scale), kDecayJitter);
        lane.tailRate = jitterRate(timeToRate(tailTime, scale), kDecayJitter);
    }

    template <typename T> static void start(BurstEnvelopeLane<T, kBursts>& lane)
    {
        lane.mainLevel = T(1);
        lane.tailLevel = T(1);
        lane.mainOutput = T(1);
        lane.tailOutput = T(1);
    }

    template <typename T> static T threshold(std::size_t burst)
    {
        if constexpr (std::is_same_v<T, float>)
            return Pattern::kSingleThresholds[burst];
        else
            return Pattern::kDoubleThresholds[burst];
    }

    template <typename T> auto& laneOf() { return laneFor<T>(singleLane, doubleLane); }
    template <typename T> const auto& laneOf() const { return laneFor<T>(singleLane, doubleLane); }

    std::int32_t state = kResetState; // one state for both precisions
    BurstEnvelopeLane<float, kBursts> singleLane;
    BurstEnvelopeLane<double, kBursts> doubleLane;
};

KORVAL_LANES_END
} // namespace korval
