// Steps of the filters written over the sample type, so that a group's frame render is written once as
// a template and still calls process...() in the single path and process...Double() in the double path.
#pragma once

#include "dsp/LaneSet.h"

#include "dsp/BandPassFilter.h"
#include "dsp/BiquadFilter.h"
#include "dsp/OnePoleLowPass.h"
#include "dsp/StereoBandPassFilter.h"
#include "dsp/TrigTable.h"
#include "voices/SharedState.h"

#include <type_traits>

namespace korval {
KORVAL_LANES_BEGIN

// One low-pass sample at `frequency` Hz; the filter holds the frequency inside 100 Hz .. half the rate.
template <typename T>
[[gnu::always_inline]] inline T lowPass(BiquadFilter& filter, T x, T frequency, T resonance,
                                        const EngineValues<T>& values, const TrigTable& table)
{
    if constexpr (std::is_same_v<T, float>)
        return filter.processLowPass(x, frequency, resonance, values.invSampleRate, values.halfSampleRate,
                                     table);
    else
        return filter.processLowPassDouble(x, frequency, resonance, values.invSampleRate,
                                           values.halfSampleRate, table);
}

// One high-pass sample with `gain` at the Nyquist frequency.
template <typename T>
[[gnu::always_inline]] inline T highPass(BiquadFilter& filter, T x, T frequency, T resonance, T gain,
                                         const EngineValues<T>& values, const TrigTable& table)
{
    if constexpr (std::is_same_v<T, float>)
        return filter.processHighPass(x, frequency, resonance, gain, values.invSampleRate,
                                      values.halfSampleRate, table);
    else
        return filter.processHighPassDouble(x, frequency, resonance, gain, values.invSampleRate,
                                            values.halfSampleRate, table);
}

// One band-pass sample centred on `frequency` Hz, held inside 100 Hz .. half the rate.
template <typename T>
[[gnu::always_inline]] inline T bandPass(BandPassFilter& filter, T x, T frequency, T resonance,
                                         const EngineValues<T>& values, const TrigTable& table)
{
    if constexpr (std::is_same_v<T, float>)
        return filter.process(x, frequency, resonance, values.invSampleRate, values.halfSampleRate, table);
    else
        return filter.processDouble(x, frequency, resonance, values.invSampleRate, values.halfSampleRate,
                                    table);
}

// The coefficient updates of the filters above for a stretch of samples with the same arguments; each
// is what the first process call of the stretch does first, and the samples then go through
// processUpdated().
template <typename T>
[[gnu::always_inline]] inline void updateLowPass(BiquadFilter& filter, T frequency, T resonance,
                                                 const EngineValues<T>& values, const TrigTable& table)
{
    filter.updateLowPass(frequency, resonance, values.invSampleRate, values.halfSampleRate, table);
}
template <typename T>
[[gnu::always_inline]] inline void updateHighPass(BiquadFilter& filter, T frequency, T resonance, T gain,
                                                  const EngineValues<T>& values, const TrigTable& table)
{
    filter.updateHighPass(frequency, resonance, gain, values.invSampleRate, values.halfSampleRate, table);
}
template <typename T>
[[gnu::always_inline]] inline void updateBandPass(BandPassFilter& filter, T frequency, T resonance,
                                                  const EngineValues<T>& values, const TrigTable& table)
{
    filter.update(frequency, resonance, values.invSampleRate, values.halfSampleRate, table);
}
template <typename T>
[[gnu::always_inline]] inline void updateStereoBandPass(StereoBandPassFilter& filter, T frequency,
                                                        T resonance, const EngineValues<T>& values,
                                                        const TrigTable& table)
{
    filter.update(frequency, resonance, values.invSampleRate, table);
}

// One sample of the fixed one-pole low-pass.
template <typename T> [[gnu::always_inline]] inline T onePoleLowPass(OnePoleLowPass& filter, T x)
{
    if constexpr (std::is_same_v<T, float>)
        return filter.process(x);
    else
        return filter.processDouble(x);
}

KORVAL_LANES_END
} // namespace korval
