// State every instrument group reads: the shared tables and square bank, engine values of both
// precisions, the sample rate, the velocity table and the parameter values the sound uses.
#pragma once

#include "dsp/LaneSet.h"

#include "dsp/ExpTable.h"
#include "dsp/SquareOscillatorBank.h"
#include "dsp/TrigTable.h"
#include "dsp/WaveTable.h"
#include "params/ParameterTable.h"
#include "voices/VelocityTable.h"

#include <array>
#include <cstdint>
#include <type_traits>

namespace korval {
KORVAL_LANES_BEGIN

// One precision's engine values; setSampleRate and the master level recompute them.
template <typename T> struct EngineValues {
    T halfSampleRate = T(0);    // sampleRate * 0.5: upper frequency limit of oscillators and filters
    T invSampleRate = T(0);     // 1 / sampleRate
    T envelopeRateScale = T(0); // 100 / sampleRate: a full envelope ramp lasts 10 ms at rate 1
    T masterGain = T(0);        // 2 u^2 for the master level u
};

// A raw parameter value as the sound uses it: limited to 0..1, with NaN counting as 0. Values outside
// that range would turn filters unstable and index outside lookup tables.
inline float limitedParameterValue(float value)
{
    if (!(value >= 0.0f))
        return 0.0f;
    return value > 1.0f ? 1.0f : value;
}

struct SharedState {
    // Built once by engine initialisation, read-only afterwards.
    ExpTable expTable;         // 2^x, 8 octaves either side, 512 points per octave
    TrigTable trigTable;       // sine and cosine at 4096 steps per turn
    WaveTable shapedSineTable; // 4096 points: bass voices, snare, House rimshot
    WaveTable pureSineTable;   // 4096 points: toms and House tom overtones
    // Stepped once per Elektro frame by the engine, read by the Elektro cowbell, hats and cymbals.
    SquareOscillatorBank squareBank;

    float sampleRate = 44100.0f;
    EngineValues<float> singleValues;
    EngineValues<double> doubleValues;
    VelocityTable velocityTable;
    // Every parameter limited to 0..1: the groups derive their values from these, and triggers read
    // their decay, release and time values from here at note time.
    std::array<float, kParameterCount> parameterValues{};

    template <typename T> const EngineValues<T>& values() const
    {
        if constexpr (std::is_same_v<T, float>)
            return singleValues;
        else
            return doubleValues;
    }

    // The limited value of a parameter; callers pass a valid index.
    float parameter(std::int32_t index) const { return parameterValues[static_cast<std::size_t>(index)]; }
};

KORVAL_LANES_END
} // namespace korval
