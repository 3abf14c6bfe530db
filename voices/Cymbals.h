// Crash and ride (notes 49, 51): parameters 39..46, triggers and frame renders in each kit.
//   House:   each plays its recording with a linear fade set by Decay, into the cymbal bus.
//   Elektro: three band-passes on the square bank's six-square mix under a two-stage envelope and a
//            short one.
//   Classic: the same bands on white noise, with more resonant crash bands and a wider-tuned ride low
//            band.
// The two cymbals are independent: neither cuts the other, and each restarts itself when struck again.
#pragma once

#include "dsp/BandPassFilter.h"
#include "dsp/DecayEnvelope.h"
#include "dsp/PitchDecayEnvelope.h"
#include "dsp/SamplePlayer.h"
#include "dsp/TwinLanes.h"
#include "voices/BlockSteps.h"
#include "voices/KitModel.h"
#include "voices/SharedState.h"
#include "voices/StereoMix.h"
#include "voices/VelocityTable.h"

#include <cstdint>

namespace korval {

inline constexpr std::int32_t kCrashLevelIndex = 39;
inline constexpr std::int32_t kCrashPanIndex = 40;
inline constexpr std::int32_t kCrashTuneIndex = 41;
inline constexpr std::int32_t kCrashDecayIndex = 42;
inline constexpr std::int32_t kRideLevelIndex = 43;
inline constexpr std::int32_t kRidePanIndex = 44;
inline constexpr std::int32_t kRideTuneIndex = 45;
inline constexpr std::int32_t kRideDecayIndex = 46;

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

    // One frame of the crash; n is the frame's noise value. In the House kit the player runs every frame
    // and its panned pair goes to mix, which is then the cymbal bus. In the Elektro and Classic kits
    // nothing runs while the two-stage envelope's amplitude is 0; otherwise the panned sample is added
    // to mix.
    template <KitModel Kit, typename T> void renderCrash(const SharedState& shared, T n, StereoMix<T>& mix)
    {
        const CrashLane<T>& lane = crashValues<T>();
        const T velocity = shared.velocityTable.slot(kCrashSlot).template lane<T>().velocitySquared;
        if constexpr (Kit == KitModel::House) {
            const T c = crashPlayer.step<T>(lane.rateFactor) * lane.levelGain * velocity;
            mix.add(c, lane.gainLeft, lane.gainRight);
        } else {
            const T a = crashEnvelope.amplitude<T>();
            if (a == T(0))
                return;
            const T p = crashEnvelope.pitch<T>();
            const T e = crashLowEnvelope.output<T>();
            const T x = source<Kit>(shared, n);
            const EngineValues<T>& values = shared.values<T>();
            // The Classic noise bands ring far more than the Elektro square-mix bands.
            const T midResonance = Kit == KitModel::Elektro ? T(0.024) : T(0.35);
            const T highResonance = Kit == KitModel::Elektro ? T(0.025) : T(0.4);
            const T low = bandPass(crashLowFilter, x * e, T(250), T(0.1), values, shared.trigTable);
            const T mid =
                bandPass(crashMidFilter, x, lane.midFrequency, midResonance, values, shared.trigTable);
            const T high =
                bandPass(crashHighFilter, x, lane.highFrequency, highResonance, values, shared.trigTable);
            const T c = (high * p + mid * a + low) * T(0.25) * lane.levelGain * velocity;
            crashLowEnvelope.step<T>();
            crashEnvelope.step<T>();
            mix.add(c, lane.gainLeft, lane.gainRight);
        }
    }

    // One frame of the ride, gated in the Elektro and Classic kits like the crash.
    template <KitModel Kit, typename T> void renderRide(const SharedState& shared, T n, StereoMix<T>& mix)
    {
        const RideLane<T>& lane = rideValues<T>();
        const T velocity = shared.velocityTable.slot(kRideSlot).template lane<T>().velocitySquared;
        if constexpr (Kit == KitModel::House) {
            const T r = ridePlayer.step<T>(lane.rateFactor) * lane.levelGain * velocity;
            mix.add(r, lane.gainLeft, lane.gainRight);
        } else {
            const T a = rideEnvelope.amplitude<T>();
            if (a == T(0))
                return;
            const T p = rideEnvelope.pitch<T>();
            const T e = rideTopEnvelope.output<T>();
            const T x = source<Kit>(shared, n);
            const EngineValues<T>& values = shared.values<T>();
            const T lowFrequency =
                Kit == KitModel::Elektro ? lane.elektroLowFrequency : lane.classicLowFrequency;
            const T top = bandPass(rideTopFilter, x, lane.topFrequency, T(0.25), values, shared.trigTable);
            // The centre glides from twice the sweep frequency down to it during the first stage; the
            // filter holds it at half the sample rate while it lies above.
            const T sweepCentre = lane.sweepFrequency * shared.expTable.lookup(p);
            const T sweep = bandPass(rideSweepFilter, x, sweepCentre, T(0.02), values, shared.trigTable);
            const T low = bandPass(rideLowFilter, x, lowFrequency, T(0.025), values, shared.trigTable);
            const T r = (top * e + sweep * p * T(0.5) + low * a * T(0.1)) * lane.levelGain * velocity;
            rideTopEnvelope.step<T>();
            rideEnvelope.step<T>();
            mix.add(r, lane.gainLeft, lane.gainRight);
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
    template <KitModel Kit, typename T> static T source(const SharedState& shared, T n)
    {
        if constexpr (Kit == KitModel::Elektro)
            return shared.squareBank.lane<T>().sumOutput;
        else
            return n;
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

} // namespace korval
