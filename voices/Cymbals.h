// Crash and ride (notes 49, 51): parameters 39..46, triggers and frame renders in each kit.
//   House:   each plays its recording with a linear fade set by Decay, into the cymbal bus.
//   Elektro: three band-passes on the square bank's six-square mix under a two-stage envelope and a
//            short one.
//   Classic: the same bands on white noise, with more resonant crash bands and a wider-tuned ride low
//            band.
// The two cymbals are independent: neither cuts the other, and each restarts itself when struck again.
#pragma once

#include "dsp/LaneSet.h"

#include "dsp/BandPassFilter.h"
#include "dsp/DecayEnvelope.h"
#include "dsp/FilterBank.h"
#include "dsp/PitchDecayEnvelope.h"
#include "dsp/SamplePlayer.h"
#include "dsp/TwinLanes.h"
#include "voices/BlockSteps.h"
#include "voices/FrameRun.h"
#include "voices/KitModel.h"
#include "voices/SharedState.h"
#include "voices/VelocityTable.h"

#include <cstdint>

namespace korval {
KORVAL_LANES_BEGIN

inline constexpr std::int32_t kCrashLevelIndex = parameterIndex(ParameterOwner::Cymbals, "Crash", "Level");
inline constexpr std::int32_t kCrashPanIndex = parameterIndex(ParameterOwner::Cymbals, "Crash", "Pan");
inline constexpr std::int32_t kCrashTuneIndex = parameterIndex(ParameterOwner::Cymbals, "Crash", "Tune");
inline constexpr std::int32_t kCrashDecayIndex = parameterIndex(ParameterOwner::Cymbals, "Crash", "Decay");
inline constexpr std::int32_t kRideLevelIndex = parameterIndex(ParameterOwner::Cymbals, "Ride", "Level");
inline constexpr std::int32_t kRidePanIndex = parameterIndex(ParameterOwner::Cymbals, "Ride", "Pan");
inline constexpr std::int32_t kRideTuneIndex = parameterIndex(ParameterOwner::Cymbals, "Ride", "Tune");
inline constexpr std::int32_t kRideDecayIndex = parameterIndex(ParameterOwner::Cymbals, "Ride", "Decay");

// The crash's derived parameter values in one precision.
template <typename T> struct CrashLane {
    T levelGain = T(0);     // u^2
    T gainLeft = T(0);      // 1 - p^2
    T gainRight = T(0);     // 2p - p^2
    T rateFactor = T(0);    // ExpTable(u - 0.5): House playback speed, 0.707 .. 1.414
    T midFrequency = T(0);  // 5000 ExpTable(2u - 1) Hz: 2500 .. 10000
    T highFrequency = T(0); // 10000 ExpTable(2u - 1) Hz: 5000 .. 20000
};

// The ride's derived parameter values in one precision.
template <typename T> struct RideLane {
    T levelGain = T(0);           // u^2
    T gainLeft = T(0);            // 1 - p^2
    T gainRight = T(0);           // 2p - p^2
    T rateFactor = T(0);          // ExpTable(u - 0.5): House playback speed
    T topFrequency = T(0);        // 12000 ExpTable(u - 0.5) Hz: 8485 .. 16971
    T sweepFrequency = T(0);      // 10000 ExpTable(u - 0.5) Hz: 7071 .. 14142, where the sweep band ends
    T elektroLowFrequency = T(0); // 5000 ExpTable(2u - 1) Hz: 2500 .. 10000
    T classicLowFrequency = T(0); // 5000 ExpTable(4u - 2) Hz: 1250 .. 20000
};

class Cymbals {
public:
    // The players, for the engine's loading of the recordings, which binds them.
    SamplePlayer& crashSamplePlayer() { return crashPlayer; }
    SamplePlayer& rideSamplePlayer() { return ridePlayer; }

    // Derived values of one of parameters 39..46 from its limited value u, both precisions: the single
    // copy in single-precision arithmetic on u, the double copy in double arithmetic on u widened. The
    // Decay values have none; the triggers read them from the shared parameter values.
    void setParameter(const SharedState& shared, std::int32_t index, float u);

    // Starts the crash (note 49) from the beginning; the velocity is already in the crash slot. The
    // trigger times are formed in single precision for both render paths.
    template <KitModel Kit> void triggerCrash(const SharedState& shared)
    {
        const float d = shared.parameter(kCrashDecayIndex);
        if constexpr (Kit == KitModel::House) {
            // Fade factor 1 + 8 (1 - d)^2: the whole recording at Decay 1, a ninth of it at Decay 0.
            crashPlayer.trigger(d);
        } else {
            const float scaleF = shared.singleValues.envelopeRateScale;
            const double scaleD = shared.doubleValues.envelopeRateScale;
            // 250 Hz band input: 300 ms. Stages at the default: 300 ms of high band, then 547 ms of mid.
            crashLowEnvelope.trigger(0.35f, scaleF, scaleD);
            crashEnvelope.trigger(0.3f * d + 0.2f, 0.35f * d + 0.225f, 0.0f, scaleF, scaleD);
            crashLowFilter.clearHistory();
            crashMidFilter.clearHistory();
            crashHighFilter.clearHistory();
        }
    }

    // Starts the ride (note 51) from the beginning; the velocity is already in the ride slot.
    template <KitModel Kit> void triggerRide(const SharedState& shared)
    {
        const float d = shared.parameter(kRideDecayIndex);
        if constexpr (Kit == KitModel::House) {
            ridePlayer.trigger(d);
        } else {
            const float scaleF = shared.singleValues.envelopeRateScale;
            const double scaleD = shared.doubleValues.envelopeRateScale;
            // Top band: 46 ms. Stages at the default: a 129 ms sweep, then 547 ms of low band.
            rideTopEnvelope.trigger(0.175f, scaleF, scaleD);
            rideEnvelope.trigger(0.15f * d + 0.2f, 0.2f * d + 0.3f, 0.0f, scaleF, scaleD);
            rideTopFilter.clearHistory();
            rideSweepFilter.clearHistory();
            rideLowFilter.clearHistory();
        }
    }

    // The crash for every frame of a run, adding frame i's pair to left[i] and right[i]. In the House
    // kit the player runs every frame and its panned pair goes to the cymbal bus. In the Elektro and
    // Classic kits nothing runs while the two-stage envelope's amplitude is 0; a silent envelope stays
    // so until the next trigger, which cannot come inside a run.
    template <KitModel Kit, typename T>
    [[gnu::noinline]] void renderCrashRun(const SharedState& shared, const RunInputs<T>& in, T* left,
                                          T* right)
    {
        const CrashLane<T>& lane = crashValues<T>();
        const T velocity = shared.velocityTable.slot(kCrashSlot).template lane<T>().velocitySquared;
        const T levelGain = lane.levelGain;
        const T gainLeft = lane.gainLeft;
        const T gainRight = lane.gainRight;
        if constexpr (Kit == KitModel::House) {
            T out[kMaxRunFrames];
            crashPlayer.stepRun(lane.rateFactor, out, in.count);
            // x levelGain x velocity, panned, in one pass over the run.
            forFramesInLanes<T>(
                0, in.count, [&](auto lanes, std::int32_t i) __attribute__((always_inline)) {
                    using S = decltype(lanes);
                    const S sample = lanesAt<S>(out + i) * lanesOf<S>(levelGain) * lanesOf<S>(velocity);
                    addPannedLanes(sample, gainLeft, gainRight, left + i, right + i);
                });
        } else {
            if (crashEnvelope.amplitude<T>() == T(0))
                return;
            const EngineValues<T>& values = shared.values<T>();
            // The Classic noise bands ring far more than the Elektro square-mix bands.
            const T midResonance = Kit == KitModel::Elektro ? T(0.024) : T(0.35);
            const T highResonance = Kit == KitModel::Elektro ? T(0.025) : T(0.4);
            // The run goes through the crash in passes, each on working copies of its blocks (so their
            // state stays in registers): the envelopes, which also find the frame where the crash
            // falls silent, then the bands with the mix. Each frame's values are formed as in a frame
            // by frame render; only the order between independent blocks differs.
            T amplitude[kMaxRunFrames];
            T pitch[kMaxRunFrames];
            T lowLevel[kMaxRunFrames];
            const std::int32_t frames = crashEnvelope.outputsRun(amplitude, pitch, in.count);
            crashLowEnvelope.outputRun(lowLevel, frames);
            // The three bands hold their frequencies for the whole run: one update each serves every
            // frame. They run side by side, each in its own lane.
            updateBandPass(crashLowFilter, T(250), T(0.1), values, shared.trigTable);
            updateBandPass(crashMidFilter, lane.midFrequency, midResonance, values, shared.trigTable);
            updateBandPass(crashHighFilter, lane.highFrequency, highResonance, values, shared.trigTable);
            using Bands = BandPassBank<T, 3>;
            constexpr std::size_t kSlots = Bands::kSlots;
            T bandInputs[kMaxRunFrames * kSlots];
            T bandOutputs[kMaxRunFrames * kSlots];
            for (std::int32_t i = 0; i < frames; ++i) {
                const T sample = source<Kit>(in, i);
                T* slots = bandInputs + static_cast<std::size_t>(i) * kSlots;
                slots[0] = sample * lowLevel[i];
                slots[1] = sample;
                slots[2] = sample;
                for (std::size_t k = 3; k < kSlots; ++k)
                    slots[k] = T(0);
            }
            // The mix, (high p + mid a + low) x 0.25 x level x velocity, panned into the sums, several
            // frames at a time: inside the bands' loop for each whole vector of frames, as soon as its
            // last frame is out (so it overlaps the recursion), then frame by frame for the rest.
            static_assert(kSlots == 4, "the mix below turns four slots per frame around");
            const auto mix = [&](auto lanes, std::int32_t i) __attribute__((always_inline))
            {
                using S = decltype(lanes);
                S band[4]; // low, mid, high
                slotsOfFrames(bandOutputs + static_cast<std::size_t>(i) * kSlots, band);
                const S mixed =
                    band[2] * lanesAt<S>(pitch + i) + band[1] * lanesAt<S>(amplitude + i) + band[0];
                const S sample = mixed * lanesOf<S>(T(0.25)) * lanesOf<S>(levelGain) * lanesOf<S>(velocity);
                addPannedLanes(sample, gainLeft, gainRight, left + i, right + i);
            };
            constexpr auto kMixLanes = static_cast<std::int32_t>(SampleVector<T>::kLanes);
            Bands bands({&crashLowFilter, &crashMidFilter, &crashHighFilter});
            bands.processRunThen(
                bandInputs, bandOutputs, frames, [&](std::int32_t i) __attribute__((always_inline)) {
                    if ((i + 1) % kMixLanes == 0)
                        mix(SampleVector<T>{}, i + 1 - kMixLanes);
                });
            bands.store();
            forFramesInLanes<T>(frames - frames % kMixLanes, frames, mix);
        }
    }

    // The ride for every frame of a run, gated in the Elektro and Classic kits like the crash.
    template <KitModel Kit, typename T>
    [[gnu::noinline]] void renderRideRun(const SharedState& shared, const RunInputs<T>& in, T* left, T* right)
    {
        const RideLane<T>& lane = rideValues<T>();
        const T velocity = shared.velocityTable.slot(kRideSlot).template lane<T>().velocitySquared;
        const T levelGain = lane.levelGain;
        const T gainLeft = lane.gainLeft;
        const T gainRight = lane.gainRight;
        if constexpr (Kit == KitModel::House) {
            T out[kMaxRunFrames];
            ridePlayer.stepRun(lane.rateFactor, out, in.count);
            // x levelGain x velocity, panned, in one pass over the run.
            forFramesInLanes<T>(
                0, in.count, [&](auto lanes, std::int32_t i) __attribute__((always_inline)) {
                    using S = decltype(lanes);
                    const S sample = lanesAt<S>(out + i) * lanesOf<S>(levelGain) * lanesOf<S>(velocity);
                    addPannedLanes(sample, gainLeft, gainRight, left + i, right + i);
                });
        } else {
            if (rideEnvelope.amplitude<T>() == T(0))
                return;
            const EngineValues<T>& values = shared.values<T>();
            const T lowFrequency =
                Kit == KitModel::Elektro ? lane.elektroLowFrequency : lane.classicLowFrequency;
            const T sweepFrequency = lane.sweepFrequency;
            // The run goes through the ride in passes, each on working copies of its blocks: the
            // envelopes, which also find the frame where the ride falls silent; during the first stage
            // the sweep band's centre in each frame; the three bands, which take the same input and run
            // side by side, with the mix. Each frame's values are formed as in a frame by frame render.
            T amplitude[kMaxRunFrames];
            T pitch[kMaxRunFrames];
            T topLevel[kMaxRunFrames];
            const bool sweeping = rideEnvelope.stage() == PitchDecayEnvelope::kSweep;
            const T startPitch = rideEnvelope.pitch<T>();
            const std::int32_t frames = rideEnvelope.outputsRun(amplitude, pitch, in.count);
            rideTopEnvelope.outputRun(topLevel, frames);
            // The top and low bands hold their frequencies for the whole run. The sweep band's centre
            // glides from twice the sweep frequency down to it during the first stage (the filter holds
            // it at half the sample rate while it lies above); past that stage the pitch output holds,
            // and with it the centre. With its fixed resonance the band's coefficients change exactly
            // when its table entry does, so the band is updated at the frames where the entry moves.
            updateBandPass(rideTopFilter, lane.topFrequency, T(0.25), values, shared.trigTable);
            updateBandPass(rideLowFilter, lowFrequency, T(0.025), values, shared.trigTable);
            T sweepCentre[kMaxRunFrames];
            std::int32_t sweepEntry[kMaxRunFrames];
            if (sweeping) {
                shared.expTable.lookupRun(pitch, sweepCentre, frames);
                for (std::int32_t i = 0; i < frames; ++i)
                    sweepCentre[i] = sweepFrequency * sweepCentre[i];
                limitedTrigTableIndexRun(sweepCentre, values.invSampleRate, values.halfSampleRate,
                                         shared.trigTable, sweepEntry, frames);
                updateBandPass(rideSweepFilter, sweepCentre[0], T(0.02), values, shared.trigTable);
            } else {
                updateBandPass(rideSweepFilter, sweepFrequency * shared.expTable.lookup(startPitch), T(0.02),
                               values, shared.trigTable);
            }
            using Bands = BandPassBank<T, 3>;
            constexpr std::size_t kSlots = Bands::kSlots;
            static_assert(kSlots == 4, "the mix below turns four slots per frame around");
            T bandOutputs[kMaxRunFrames * kSlots];
            // The mix, (top e + sweep p 0.5 + low a 0.1) x level x velocity, panned into the sums,
            // several frames at a time: inside the bands' loop for each whole vector of frames, as soon
            // as its last frame is out (so it overlaps the recursion), then frame by frame for the rest.
            const auto mix = [&](auto lanes, std::int32_t i) __attribute__((always_inline))
            {
                using S = decltype(lanes);
                S band[4]; // top, sweep, low
                slotsOfFrames(bandOutputs + static_cast<std::size_t>(i) * kSlots, band);
                const S mixed = band[0] * lanesAt<S>(topLevel + i) +
                                band[1] * lanesAt<S>(pitch + i) * lanesOf<S>(T(0.5)) +
                                band[2] * lanesAt<S>(amplitude + i) * lanesOf<S>(T(0.1));
                const S sample = mixed * lanesOf<S>(levelGain) * lanesOf<S>(velocity);
                addPannedLanes(sample, gainLeft, gainRight, left + i, right + i);
            };
            constexpr auto kMixLanes = static_cast<std::int32_t>(SampleVector<T>::kLanes);
            const auto mixAfter = [&](std::int32_t i) __attribute__((always_inline))
            {
                if ((i + 1) % kMixLanes == 0)
                    mix(SampleVector<T>{}, i + 1 - kMixLanes);
            };
            {
                Bands bands({&rideTopFilter, &rideSweepFilter, &rideLowFilter});
                if (sweeping) {
                    // The sweep band's coefficients for every frame, formed where its entry moves, then
                    // the three bands in one pass.
                    constexpr std::size_t kLanes = Bands::Lanes::kLanes;
                    T sweepGain[kMaxRunFrames * kLanes];
                    T sweepFeedback1[kMaxRunFrames * kLanes];
                    T sweepFeedback2[kMaxRunFrames * kLanes];
                    bands.sweptCoefficientsRun(1, sweepEntry, shared.trigTable, frames, sweepGain,
                                               sweepFeedback1, sweepFeedback2);
                    bands.template processSameInputRunThen<true>(sourceRun<Kit>(in), bandOutputs, frames, 1,
                                                                 sweepGain, sweepFeedback1, sweepFeedback2,
                                                                 mixAfter);
                    // The filter remembers the last frame's centre, as after an update in every frame.
                    updateBandPass(rideSweepFilter, sweepCentre[frames - 1], T(0.02), values,
                                   shared.trigTable);
                } else {
                    bands.template processSameInputRunThen<false>(sourceRun<Kit>(in), bandOutputs, frames, 0,
                                                                  nullptr, nullptr, nullptr, mixAfter);
                }
                bands.store();
            }
            forFramesInLanes<T>(frames - frames % kMixLanes, frames, mix);
        }
    }

    // Stops both players, idles the four envelopes and resets the six filters, in both precisions.
    void reset()
    {
        crashPlayer.reset();
        crashLowEnvelope.reset();
        crashEnvelope.reset();
        crashLowFilter.reset();
        crashMidFilter.reset();
        crashHighFilter.reset();
        ridePlayer.reset();
        rideTopEnvelope.reset();
        rideEnvelope.reset();
        rideTopFilter.reset();
        rideSweepFilter.reset();
        rideLowFilter.reset();
    }

    template <typename T> const CrashLane<T>& crashValues() const
    {
        return laneFor<T>(crashSingleLane, crashDoubleLane);
    }
    template <typename T> const RideLane<T>& rideValues() const
    {
        return laneFor<T>(rideSingleLane, rideDoubleLane);
    }
    const SamplePlayer& crashSamplePlayer() const { return crashPlayer; }
    const SamplePlayer& rideSamplePlayer() const { return ridePlayer; }
    const PitchDecayEnvelope& crashStages() const { return crashEnvelope; }
    const PitchDecayEnvelope& rideStages() const { return rideEnvelope; }
    const DecayEnvelope& crashLowBandEnvelope() const { return crashLowEnvelope; }
    const DecayEnvelope& rideTopBandEnvelope() const { return rideTopEnvelope; }
    const BandPassFilter& rideSweepBand() const { return rideSweepFilter; }

private:
    // The synthesised cymbals' common source: the six-square mix in the Elektro kit (stepped by the
    // engine before any instrument), the frame's noise value in the Classic kit.
    template <KitModel Kit, typename T> static const T* sourceRun(const RunInputs<T>& in)
    {
        if constexpr (Kit == KitModel::Elektro)
            return in.squareSum;
        else
            return in.noise;
    }
    template <KitModel Kit, typename T> static T source(const RunInputs<T>& in, std::int32_t i)
    {
        if constexpr (Kit == KitModel::Elektro)
            return in.squareSum[i];
        else
            return in.noise[i];
    }

    template <typename T>
    static void deriveCrash(CrashLane<T>& lane, const SharedState& shared, std::int32_t index, T u);
    template <typename T>
    static void deriveRide(RideLane<T>& lane, const SharedState& shared, std::int32_t index, T u);

    SamplePlayer crashPlayer;         // House
    DecayEnvelope crashLowEnvelope;   // Elektro, Classic: input of the 250 Hz band
    PitchDecayEnvelope crashEnvelope; // pitch output: high band; amplitude: mid band and the gate
    BandPassFilter crashLowFilter;    // 250 Hz
    BandPassFilter crashMidFilter;    // crash mid frequency
    BandPassFilter crashHighFilter;   // crash high frequency
    SamplePlayer ridePlayer;          // House
    DecayEnvelope rideTopEnvelope;    // Elektro, Classic: output of the top band
    PitchDecayEnvelope rideEnvelope;  // pitch output: the sweep band; amplitude: low band and the gate
    BandPassFilter rideTopFilter;     // ride top frequency
    BandPassFilter rideSweepFilter;   // ride sweep frequency x ExpTable(pitch output)
    BandPassFilter rideLowFilter;     // the kit's ride low frequency
    CrashLane<float> crashSingleLane;
    CrashLane<double> crashDoubleLane;
    RideLane<float> rideSingleLane;
    RideLane<double> rideDoubleLane;
};

KORVAL_LANES_END
} // namespace korval
