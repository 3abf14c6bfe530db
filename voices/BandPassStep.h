// The band-pass step written over the sample type, so that a group's frame render is written once as a
// template and still calls process() in the single path and processDouble() in the double path.
#pragma once

#include "dsp/BandPassFilter.h"
#include "dsp/TrigTable.h"
#include "voices/SharedState.h"

#include <type_traits>

namespace korval {

// One band-pass sample centred at `frequency` Hz; the filter holds the centre inside 100 Hz .. half the
// sample rate.
template <typename T>
T bandPass(BandPassFilter& filter, T x, T frequency, T resonance, const EngineValues<T>& values,
           const TrigTable& table)
{
    if constexpr (std::is_same_v<T, float>)
        return filter.process(x, frequency, resonance, values.invSampleRate, values.halfSampleRate, table);
    else
        return filter.processDouble(x, frequency, resonance, values.invSampleRate, values.halfSampleRate,
                                    table);
}

} // namespace korval
