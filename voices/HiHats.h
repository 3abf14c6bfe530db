// Closed and open hi-hats (notes 42, 44, 46): parameters 34..38, triggers and frame render in each kit.
//   House:   one two-part recording, the closed hit before the split and the open hit after it.
//   Elektro: the square bank's six-square mix through a band-pass, under a squared decay.
//   Classic: white noise through the same band-pass and decay, at half the Elektro level.
// Closed and open share one generator in every kit, so each hat note cuts the hat that is sounding.
#pragma once

#include "dsp/LaneSet.h"

#include "dsp/BandPassFilter.h"
#include "dsp/DecayEnvelope.h"
#include "dsp/FilterRun.h"
#include "dsp/HihatPlayer.h"
#include "dsp/SampleData.h"
#include "dsp/SampleVector.h"
#include "dsp/TwinLanes.h"
#include "voices/BlockSteps.h"
#include "voices/FrameRun.h"
#include "voices/KitModel.h"
#include "voices/RecordingSet.h"
#include "voices/SharedState.h"
#include "voices/VelocityTable.h"

#include <cstdint>

namespace korval {
KORVAL_LANES_BEGIN

inline constexpr std::int32_t kHatLevelIndex = parameterIndex(ParameterOwner::HiHats, "Hihats", "Level");
inline constexpr std::int32_t kHatPanIndex = parameterIndex(ParameterOwner::HiHats, "Hihats", "Pan");
inline constexpr std::int32_t kHatTuneIndex = parameterIndex(ParameterOwner::HiHats, "Hihats", "Tune");
inline constexpr std::int32_t kClosedHatDecayIndex =
    parameterIndex(ParameterOwner::HiHats, "Closed", "Decay");
inline constexpr std::int32_t kOpenHatDecayIndex = parameterIndex(ParameterOwner::HiHats, "Open", "Decay");

// The hats' derived parameter values in one precision.
template <typename T> struct HiHatsLane {
    T levelGain = T(0);        // u^2
    T classicLevelGain = T(0); // 0.5 u^2: the Classic noise hats sit at half the Elektro level
    T gainLeft = T(0);         // 1 - p^2
    T gainRight = T(0);        // 2p - p^2
    T rateFactor = T(0);       // ExpTable(u - 0.5): House playback speed, 0.707 .. 1.414
    T filterFrequency = T(0);  // 11025 ExpTable(u - 0.5) Hz: Elektro and Classic band centre, 7796 .. 15592
};

class HiHats {
public:
    // The player, for the engine's loading of the recordings, which binds it.
    HihatPlayer& player() { return hatPlayer; }

    // Selecting the House kit binds the player again to the hi-hat recording, split at 6633, as
    // initialisation did; it is left stopped. False (and an unbound, silent player) when the recording
    // was never loaded.
    bool bindPlayer(const SampleData& hats) { return hatPlayer.bind(&hats, kHihatSplit); }

    // Derived values of one of parameters 34..38 from its limited value u, both precisions: the single
    // copy in single-precision arithmetic on u, the double copy in double arithmetic on u widened. The
    // two Decay values have none; the triggers read them from the shared parameter values.
    void setParameter(const SharedState& shared, std::int32_t index, float u);

    // Starts the closed hat (notes 42, 44); the velocity is already in the hi-hat slot. Whatever hat
    // was sounding is cut: both hats restart the same player, or the same envelope and filter. The
    // decay argument is formed in single precision for both render paths.
    template <KitModel Kit> void triggerClosedHat(const SharedState& shared)
    {
        const float c = shared.parameter(kClosedHatDecayIndex);
        if constexpr (Kit == KitModel::House) {
            // Decay amount c^2: fade factor 5 - 8a + 4a^4, 3.016 at the default, so the closed hit
            // fades out after about a third of its part.
            hatPlayer.triggerClosed(c * c);
        } else {
            // Times 0.1 .. 0.25: 23 .. 99 ms, 46 ms at the default.
            hatEnvelope.trigger(0.15f * c + 0.1f, shared.singleValues.envelopeRateScale,
                                shared.doubleValues.envelopeRateScale);
            hatFilter.clearHistory();
        }
    }

    // Starts the open hat (note 46), cutting whatever hat was sounding.
    template <KitModel Kit> void triggerOpenHat(const SharedState& shared)
    {
        const float o = shared.parameter(kOpenHatDecayIndex);
        if constexpr (Kit == KitModel::House) {
            // Decay amount o^2: fade factor 7 - 12a + 6a^4.
            hatPlayer.triggerOpen(o * o);
        } else {
            // Times 0.25 .. 0.5: 99 ms .. 1.85 s, 404 ms at the default.
            hatEnvelope.trigger(0.25f * (o + 1.0f), shared.singleValues.envelopeRateScale,
                                shared.doubleValues.envelopeRateScale);
            hatFilter.clearHistory();
        }
    }

    // The hats for every frame of a run, adding frame i's pair to left[i] and right[i]. In the House kit
    // the player runs every frame and its panned pair goes to the cymbal bus. In the Elektro and Classic
    // kits nothing runs while the envelope is at 0; a silent envelope stays so until the next trigger,
    // which cannot come inside a run.
    template <KitModel Kit, typename T>
    [[gnu::noinline]] void renderHatsRun(const SharedState& shared, const RunInputs<T>& in, T* left, T* right)
    {
        const HiHatsLane<T>& lane = derived<T>();
        const T velocity = shared.velocityTable.slot(kHiHatSlot).template lane<T>().velocitySquared;
        T out[kMaxRunFrames];
        if constexpr (Kit == KitModel::House) {
            // The player's run, then x levelGain x velocity, panned, in one pass.
            hatPlayer.stepRun(lane.rateFactor, out, in.count);
            const T levelGain = lane.levelGain;
            const T gainLeft = lane.gainLeft;
            const T gainRight = lane.gainRight;
            forFramesInLanes<T>(
                0, in.count, [&](auto lanes, std::int32_t i) __attribute__((always_inline)) {
                    using S = decltype(lanes);
                    const S sample = lanesAt<S>(out + i) * lanesOf<S>(levelGain) * lanesOf<S>(velocity);
                    addPannedLanes(sample, gainLeft, gainRight, left + i, right + i);
                });
        } else {
            if (hatEnvelope.output<T>() == T(0))
                return;
            T resonance = T(0.1);
            T levelGain = lane.classicLevelGain;
            if constexpr (Kit == KitModel::Elektro) {
                resonance = T(0.09);
                levelGain = lane.levelGain;
            }
            // The envelope steps in the filter's loop up to the frame where it falls silent, so the
            // two run side by side; then the mix. Each frame gets what the frame-by-frame render
            // gives it.
            T level[kMaxRunFrames];
            const T* x = in.noise;
            if constexpr (Kit == KitModel::Elektro)
                x = in.squareSum;
            updateBandPass(hatFilter, lane.filterFrequency, resonance, shared.values<T>(), shared.trigTable);
            DecayEnvelope envelope = hatEnvelope;
            const std::int32_t frames = bandPassRunWhile(
                hatFilter, x, out, in.count, [&](std::int32_t i) __attribute__((always_inline)) {
                    const T e = envelope.output<T>();
                    if (e == T(0))
                        return false;
                    level[i] = e;
                    envelope.step<T>();
                    return true;
                });
            hatEnvelope = envelope;
            // Frame i's sample y levelGain velocity e, in that order, added with its pan gains as
            // addPannedRun adds it, several frames at a time.
            const T gainLeft = lane.gainLeft;
            const T gainRight = lane.gainRight;
            forFramesInLanes<T>(
                0, frames, [&](auto lanes, std::int32_t i) __attribute__((always_inline)) {
                    using S = decltype(lanes);
                    const S sample = lanesAt<S>(out + i) * lanesOf<S>(levelGain) * lanesOf<S>(velocity) *
                                     lanesAt<S>(level + i);
                    addPannedLanes(sample, gainLeft, gainRight, left + i, right + i);
                });
        }
    }

    // Stops the player, idles the envelope and resets the filter, in both precisions.
    void reset()
    {
        hatPlayer.reset();
        hatEnvelope.reset();
        hatFilter.reset();
    }

    template <typename T> const HiHatsLane<T>& derived() const { return laneFor<T>(singleLane, doubleLane); }
    const HihatPlayer& player() const { return hatPlayer; }
    const DecayEnvelope& envelope() const { return hatEnvelope; }
    const BandPassFilter& filter() const { return hatFilter; }

private:
    template <typename T>
    static void derive(HiHatsLane<T>& lane, const SharedState& shared, std::int32_t index, T u);

    HihatPlayer hatPlayer;     // House
    DecayEnvelope hatEnvelope; // Elektro, Classic: gates the hats
    BandPassFilter hatFilter;  // Elektro, Classic
    HiHatsLane<float> singleLane;
    HiHatsLane<double> doubleLane;
};

KORVAL_LANES_END
} // namespace korval
