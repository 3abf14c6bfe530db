// Attack-decay envelope: a concave rise 1 - (1 - level)^2 followed by a squared linear decay.
#pragma once

#include "dsp/LaneSet.h"

#include "dsp/DecayRateCurve.h"
#include "dsp/TwinLanes.h"

#include <cstdint>

namespace korval {
KORVAL_LANES_BEGIN

template <typename T> struct AREnvelopeLane {
    T level = T(0);      // ramp position 0..1
    T attackRate = T(0); // per-sample increment of the attack
    T decayRate = T(0);  // per-sample decrement of the decay
    T output = T(0);
};

class AREnvelope {
public:
    static constexpr std::int32_t kAttack = 0;
    static constexpr std::int32_t kDecay = 1;
    static constexpr std::int32_t kIdle = 2;

    // Starts the attack in both precisions; times are decay-rate curve arguments, scaleF and scaleD the
    // rate scale 100 / sample rate. No jitter. An attack time of exactly 0 starts at full level and
    // keeps the previous attack rate, which the first step adds before clamping at 1.
    void trigger(float attackTime, float decayTime, float scaleF, double scaleD)
    {
        state = kAttack;
        start(singleLane, attackTime, decayTime, scaleF);
        start(doubleLane, static_cast<double>(attackTime), static_cast<double>(decayTime), scaleD);
    }

    void reset()
    {
        state = kIdle;
        singleLane.output = 0.0f;
        doubleLane.output = 0.0;
    }

    [[gnu::always_inline]] void process() { step<float>(); }
    [[gnu::always_inline]] void processDouble() { step<double>(); }

    // One step of the precision T; read output<T>() before stepping.
    template <typename T> [[gnu::always_inline]] void step()
    {
        auto& lane = laneOf<T>();
        if (state == kAttack) {
            lane.level += lane.attackRate;
            if (lane.level >= T(1)) {
                lane.level = T(1);
                state = kDecay;
            }
            lane.output = T(2) * lane.level - lane.level * lane.level;
        } else if (state == kDecay) {
            lane.level -= lane.decayRate;
            if (lane.level <= T(0)) {
                lane.level = T(0);
                state = kIdle;
                lane.output = T(0);
            } else {
                lane.output = lane.level * lane.level;
            }
        }
    }

    float output() const { return singleLane.output; }
    double outputDouble() const { return doubleLane.output; }
    // The output of precision T, for render code written once over the sample type.
    template <typename T> T output() const { return laneOf<T>().output; }
    // 0 attack, 1 decay, 2 idle.
    std::int32_t stage() const { return state; }

private:
    template <typename T> static void start(AREnvelopeLane<T>& lane, T attackTime, T decayTime, T scale)
    {
        if (attackTime == T(0)) {
            lane.level = T(1);
            lane.output = T(1);
        } else {
            lane.level = T(0);
            // Not 0, so a reader that tests the output for 0 sees the envelope as sounding.
            lane.output = T(1e-8);
            lane.attackRate = timeToRate(attackTime, scale);
        }
        lane.decayRate = timeToRate(decayTime, scale);
    }

    template <typename T> auto& laneOf() { return laneFor<T>(singleLane, doubleLane); }
    template <typename T> const auto& laneOf() const { return laneFor<T>(singleLane, doubleLane); }

    std::int32_t state = kIdle; // one state for both precisions
    AREnvelopeLane<float> singleLane;
    AREnvelopeLane<double> doubleLane;
};

KORVAL_LANES_END
} // namespace korval
