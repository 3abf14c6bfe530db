// A first-order high-pass for a left and a right signal sharing one coefficient set, in both precisions.
#pragma once

#include "dsp/LaneSet.h"

#include "dsp/FeedbackFlush.h"
#include "dsp/MathFunctions.h"
#include "dsp/TwinLanes.h"

#include <cmath>
#include <cstdint>

#include <type_traits>

namespace korval {
KORVAL_LANES_BEGIN

// One precision's state, in the order left output, right output, left x1, left y1, right x1, right y1, g, a.
template <typename T> struct StereoOnePoleHighPassLane {
    T leftOutput = T(0);  // last left output, not flushed
    T rightOutput = T(0); // last right output, not flushed
    T leftX1 = T(0);      // previous left input
    T leftY1 = T(0);      // previous left output, flushed to 0 below 1e-16 in magnitude
    T rightX1 = T(0);
    T rightY1 = T(0);
    T g = T(0); // input coefficient
    T a = T(0); // feedback coefficient
};

// Per channel y = g * x - g * x1 + a * y1: zero gain at DC, unity gain at the Nyquist frequency.
class StereoOnePoleHighPass {
public:
    // Clears both histories and computes both coefficient sets for a cutoff in hertz. Runs at set-up
    // only: it calls the arctangent. The realised -3 dB point is (sampleRate / pi) * arctan(k):
    // 299.9 Hz for 300 Hz at 44.1 kHz.
    void setup(float frequency, float sampleRate)
    {
        reset();
        // Single set: single-precision pi, argument frequency * pi * (1 / sampleRate) in single precision.
        const float singleArgument = frequency * kPiSingle * (1.0f / sampleRate);
        const auto singleK = static_cast<float>(math::atan(static_cast<double>(singleArgument)));
        setCoefficients(singleLane, singleK);

        // Double set: double-precision pi, frequency * pi / sampleRate in double.
        const double doubleArgument =
            static_cast<double>(frequency) * kPiDouble / static_cast<double>(sampleRate);
        setCoefficients(doubleLane, math::atan(doubleArgument));
    }

    // One sample per channel, left first; the outputs are kept in the output fields of that precision.
    [[gnu::always_inline]] void process(float xLeft, float xRight) { step(singleLane, xLeft, xRight); }
    [[gnu::always_inline]] void processDouble(double xLeft, double xRight)
    {
        step(doubleLane, xLeft, xRight);
    }

    // count samples per channel of precision T in place: left[i] and right[i] become the outputs of
    // the step that takes them, exactly as count process calls.
    template <typename T> void processRun(T* left, T* right, std::int32_t count)
    {
        StereoOnePoleHighPassLane<T> state = laneFor<T>(singleLane, doubleLane);
        for (std::int32_t i = 0; i < count; ++i) {
            step(state, left[i], right[i]);
            left[i] = state.leftOutput;
            right[i] = state.rightOutput;
        }
        laneFor<T>(singleLane, doubleLane) = state;
    }

    // True when both histories of precision T hold +0, the state the filter settles in once its inputs
    // have been +0 and its feedback has been flushed. From there a step with inputs +0 gives outputs
    // +0 whatever the coefficients' signs (each product is a zero, g * 0 - g * 0 is +0, and +0 plus a
    // zero is +0) and leaves the histories at +0.
    template <typename T> bool restsAtPositiveZero() const
    {
        const StereoOnePoleHighPassLane<T>& state = lane<T>();
        return isPositiveZero(state.leftX1) && isPositiveZero(state.leftY1) &&
               isPositiveZero(state.rightX1) && isPositiveZero(state.rightY1);
    }

    // What processRun does to a filter that rests at +0 (restsAtPositiveZero) for a run of count >= 1
    // inputs that are all +0: the outputs, which are already in place, and the kept outputs become +0;
    // the histories stay +0.
    template <typename T> void stayAtRest()
    {
        StereoOnePoleHighPassLane<T>& state = laneFor<T>(singleLane, doubleLane);
        state.leftOutput = T(0);
        state.rightOutput = T(0);
    }

    // Clears the four history values in both precisions; outputs and coefficients stay.
    void reset()
    {
        clearLane(singleLane);
        clearLane(doubleLane);
    }

    float leftOutput() const { return singleLane.leftOutput; }
    float rightOutput() const { return singleLane.rightOutput; }
    double leftOutputDouble() const { return doubleLane.leftOutput; }
    double rightOutputDouble() const { return doubleLane.rightOutput; }

    // Read access to one precision's state, for code templated on the sample type.
    template <typename T> const StereoOnePoleHighPassLane<T>& lane() const
    {
        if constexpr (std::is_same_v<T, float>)
            return singleLane;
        else
            return doubleLane;
    }

private:
    static constexpr float kPiSingle = 3.14159274f;
    static constexpr double kPiDouble = 3.141592653589793;

    template <typename T> static bool isPositiveZero(T x) { return x == T(0) && !std::signbit(x); }

    template <typename T> static void setCoefficients(StereoOnePoleHighPassLane<T>& state, T k)
    {
        state.a = -(k - T(1)) / (k + T(1));
        state.g = (T(1) + state.a) / T(2);
    }

    template <typename T> static void clearLane(StereoOnePoleHighPassLane<T>& state)
    {
        state.leftX1 = T(0);
        state.leftY1 = T(0);
        state.rightX1 = T(0);
        state.rightY1 = T(0);
    }

    template <typename T>
    [[gnu::always_inline]] static void step(StereoOnePoleHighPassLane<T>& state, T xLeft, T xRight)
    {
        const T left = state.g * xLeft - state.g * state.leftX1 + state.a * state.leftY1;
        state.leftX1 = xLeft;
        state.leftOutput = left;
        state.leftY1 = flushedFeedback(left);

        const T right = state.g * xRight - state.g * state.rightX1 + state.a * state.rightY1;
        state.rightX1 = xRight;
        state.rightOutput = right;
        state.rightY1 = flushedFeedback(right);
    }

    StereoOnePoleHighPassLane<float> singleLane;
    StereoOnePoleHighPassLane<double> doubleLane;
};

KORVAL_LANES_END
} // namespace korval
