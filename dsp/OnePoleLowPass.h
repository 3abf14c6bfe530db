// A mono first-order low-pass with coefficients fixed at set-up, kept in both precisions.
#pragma once

#include "dsp/LaneSet.h"

#include "dsp/FeedbackFlush.h"
#include "dsp/MathFunctions.h"

#include <type_traits>

namespace korval {
KORVAL_LANES_BEGIN

// One precision's state, in the order x1, y1, b, a, output.
template <typename T> struct OnePoleLowPassLane {
    T x1 = T(0);     // previous input
    T y1 = T(0);     // previous output, flushed to 0 below 1e-16 in magnitude
    T b = T(0);      // input coefficient
    T a = T(0);      // feedback coefficient
    T output = T(0); // last output, not flushed
};

// y = (x + x1) * b + a * y1: unity gain at DC, zero gain at the Nyquist frequency.
class OnePoleLowPass {
public:
    // Computes both coefficient sets for a cutoff in hertz and clears both histories. Runs at set-up only:
    // it calls the arctangent. The warp is arctan, not tan, so the realised -3 dB point is
    // (sampleRate / pi) * arctan(k): 2448.9 Hz for 2500 Hz at 44.1 kHz.
    void setup(float frequency, float sampleRate)
    {
        // Single set: single-precision pi, argument frequency * pi * (1 / sampleRate) in single precision.
        const float singleArgument = frequency * kPiSingle * (1.0f / sampleRate);
        const auto singleK = static_cast<float>(math::atan(static_cast<double>(singleArgument)));
        setCoefficients(singleLane, singleK);

        // Double set: the same single-precision pi, but frequency * pi / sampleRate formed in double.
        const double doubleArgument =
            static_cast<double>(frequency) * static_cast<double>(kPiSingle) / static_cast<double>(sampleRate);
        setCoefficients(doubleLane, math::atan(doubleArgument));
        reset();
    }

    // One sample in; the new output is returned and kept in the output field of that precision.
    [[gnu::always_inline]] float process(float x) { return step(singleLane, x); }
    [[gnu::always_inline]] double processDouble(double x) { return step(doubleLane, x); }

    // Clears the history in both precisions; outputs and coefficients stay.
    void reset()
    {
        singleLane.x1 = 0.0f;
        singleLane.y1 = 0.0f;
        doubleLane.x1 = 0.0;
        doubleLane.y1 = 0.0;
    }

    float output() const { return singleLane.output; }
    double outputDouble() const { return doubleLane.output; }

    // Read access to one precision's state, for code templated on the sample type.
    template <typename T> const OnePoleLowPassLane<T>& lane() const
    {
        if constexpr (std::is_same_v<T, float>)
            return singleLane;
        else
            return doubleLane;
    }

private:
    static constexpr float kPiSingle = 3.14159274f;

    template <typename T> static void setCoefficients(OnePoleLowPassLane<T>& state, T k)
    {
        state.a = -(k - T(1)) / (k + T(1));
        state.b = (T(1) - state.a) / T(2);
    }

    template <typename T> [[gnu::always_inline]] static T step(OnePoleLowPassLane<T>& state, T x)
    {
        const T y = (x + state.x1) * state.b + state.a * state.y1;
        state.x1 = x;
        state.output = y;
        state.y1 = flushedFeedback(y);
        return y;
    }

    OnePoleLowPassLane<float> singleLane;
    OnePoleLowPassLane<double> doubleLane;
};

KORVAL_LANES_END
} // namespace korval
