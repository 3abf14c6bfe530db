// Engine set-up, parameter dispatch and the note service.
#include "voices/VoiceEngine.h"

#include "dsp/LaneSet.h"

#include <array>
#include <new>

namespace korval {
// Sets up the tables and recordings the instrument groups read, passes rate, kit and parameter
// changes on to those groups, and turns notes into triggers. The groups get the shared state as an
// argument, so a value written there by one method is what later triggers and rendering work from.
// Notes have no effect until initEngine has succeeded. The two render methods only wrap the event
// source in a callback for the frame loop templates in the header.
KORVAL_LANES_BEGIN

namespace {

// What each of the notes 35..51 plays.
enum class Instrument : std::int8_t {
    BassDrum,
    Rim,
    Snare,
    Clap,
    LowTom,
    MidTom,
    HighTom,
    ClosedHat,
    OpenHat,
    Crash,
    Ride
};

// Indexed by note - kLowestNote, so note 42 reads entry 7, ClosedHat. A list left too short would
// still compile, and its missing tail would play BassDrum, the enumerator with value 0.
constexpr std::array<Instrument, kHighestNote - kLowestNote + 1> kNoteInstruments = {
    Instrument::BassDrum,  // 35
    Instrument::BassDrum,  // 36
    Instrument::Rim,       // 37
    Instrument::Snare,     // 38
    Instrument::Clap,      // 39
    Instrument::Snare,     // 40
    Instrument::LowTom,    // 41
    Instrument::ClosedHat, // 42
    Instrument::LowTom,    // 43
    Instrument::ClosedHat, // 44
    Instrument::MidTom,    // 45
    Instrument::OpenHat,   // 46
    Instrument::MidTom,    // 47
    Instrument::HighTom,   // 48
    Instrument::Crash,     // 49
    Instrument::HighTom,   // 50
    Instrument::Ride,      // 51
};

} // namespace

// Only the last step sets ready, so a false return at any point leaves triggerNote ignoring notes
// and renderKit writing zeros. Each table is allocated and filled before a group is bound to it.
bool VoiceEngine::initEngine(RecordingLookup lookup)
{
    // The first step that fails ends initialisation; the engine then stays silent.
    ready = false;
    bassDrum.initialise();
    if (!state.expTable.build(8, 512))
        return false;
    if (!state.trigTable.build(4096))
        return false;
    if (!state.shapedSineTable.allocate(4096))
        return false;
    state.shapedSineTable.fillShapedSine();
    if (!state.pureSineTable.allocate(4096))
        return false;
    state.pureSineTable.fillSine();
    // The House bass voices, the snare and the two House rimshot tones read the shaped sine.
    bassDrum.bindOscillators(state.shapedSineTable);
    snareDrum.bindOscillators(state.shapedSineTable);
    rim.bindOscillators(state.shapedSineTable);
    // The crash, ride and hi-hat recordings, each bound to its House player.
    if (!recordings.loadAndBind(lookup, cymbals.crashSamplePlayer(), cymbals.rideSamplePlayer(),
                                hiHats.player()))
        return false;
    // The toms and the House tom overtones read the pure sine.
    toms.bindOscillators(state.pureSineTable);
    // Takes the exponential table, so it has to come after that table's build at the top.
    toms.setOvertoneRatio(state.expTable);
    ready = true;
    return ready;
}

void VoiceEngine::setSampleRate(float sampleRate)
{
    state.singleValues.halfSampleRate = sampleRate * 0.5f;
    state.doubleValues.halfSampleRate = static_cast<double>(sampleRate) * 0.5;
    state.sampleRate = sampleRate;
    resetVoices();

    // 1 / sampleRate is correctly rounded in single precision either way; the envelope scale is
    // formed in double precision for both copies, and the single copy rounded from it.
    const double inverse = 1.0 / static_cast<double>(sampleRate);
    state.singleValues.invSampleRate = 1.0f / sampleRate;
    state.doubleValues.invSampleRate = inverse;
    // The scale is 100 / sampleRate, for example about 0.002083 at 48000.
    const double envelopeRateScale = 100.0 * inverse;
    state.singleValues.envelopeRateScale = static_cast<float>(envelopeRateScale);
    state.doubleValues.envelopeRateScale = envelopeRateScale;

    state.shapedSineTable.setSampleRate(sampleRate);
    state.pureSineTable.setSampleRate(sampleRate);
    recordings.setSampleRate(sampleRate);
    // The rim group gets the whole shared state instead of the rate, so the rate fields above must
    // already hold their new values.
    rim.setSampleRate(state);
    cymbalHighPass.setup(300.0f, sampleRate);
}

void VoiceEngine::resetVoices()
{
    bassDrum.reset();
    snareDrum.reset();
    toms.reset();
    rim.reset();
    clap.reset();
    hiHats.reset();
    cymbals.reset();
    // This filter belongs to the engine and not to a group, so it needs its own reset; otherwise
    // the old House bus signal would ring on into the next run.
    cymbalHighPass.reset();
}

// The kit is not stored: triggerNote and the render calls each take it as an argument, so the
// caller must pass them the same new kit from here on.
void VoiceEngine::changeKit(KitModel kit)
{
    resetVoices();
    // Selecting the House kit binds the hi-hat player to its recording again, as initialisation did.
    if (kit == KitModel::House)
        hiHats.bindPlayer(recordings.hats());
}

void VoiceEngine::setParameter(std::int32_t index, float value)
{
    if (!isParameterIndex(index))
        return;
    const float u = limitedParameterValue(value);
    // Stored before the dispatch, so a group that looks the value up in the shared state finds the
    // new one. The index check above guards both this array and the owner table.
    state.parameterValues[static_cast<std::size_t>(index)] = u;
    switch (kParameterTable[static_cast<std::size_t>(index)].owner) {
    case ParameterOwner::BassDrum:
        bassDrum.setParameter(state, index, u);
        break;
    case ParameterOwner::SnareDrum:
        snareDrum.setParameter(state, index, u);
        break;
    case ParameterOwner::Toms:
        toms.setParameter(state, index, u);
        break;
    case ParameterOwner::Rimshot:
        rim.setParameter(state, index, u);
        break;
    case ParameterOwner::Clap:
        clap.setParameter(state, index, u);
        break;
    case ParameterOwner::HiHats:
        hiHats.setParameter(state, index, u);
        break;
    case ParameterOwner::Cymbals:
        cymbals.setParameter(state, index, u);
        break;
    case ParameterOwner::Master:
        setMasterLevel(u);
        break;
    }
}

void VoiceEngine::setMasterLevel(float u)
{
    // masterGain = 2 u^2: 1.125 at the default 0.75, 2 at full level.
    state.singleValues.masterGain = 2.0f * (u * u);
    // Widened before squaring, so the double gain carries no single-precision rounding of the
    // square. Each run reads the gain afresh, so a change made by an event is heard from that
    // event's frame.
    const auto wide = static_cast<double>(u);
    state.doubleValues.masterGain = 2.0 * (wide * wide);
}

void VoiceEngine::triggerNote(KitModel kit, std::int32_t note, std::int32_t velocity)
{
    // The note range check also keeps the index into kNoteInstruments within bounds.
    if (!ready || velocity <= 0 || velocity > 127 || note < kLowestNote || note > kHighestNote)
        return;
    // Turns the runtime kit into a template argument. A value outside the three kits triggers
    // nothing, just as renderKit gives silence for it.
    switch (kit) {
    case KitModel::House:
        triggerInKit<KitModel::House>(note, velocity);
        break;
    case KitModel::Elektro:
        triggerInKit<KitModel::Elektro>(note, velocity);
        break;
    case KitModel::Classic:
        triggerInKit<KitModel::Classic>(note, velocity);
        break;
    }
}

// Each case writes the velocity before it triggers, so a trigger that reads the table sees this
// note and not the last one. The clap, hat and cymbal triggers take no velocity argument. Velocity
// 64, for example, is stored as about 0.5039 and its square 0.2540.
template <KitModel Kit> void VoiceEngine::triggerInKit(std::int32_t note, std::int32_t velocity)
{
    VelocityTable& velocities = state.velocityTable;
    switch (kNoteInstruments[static_cast<std::size_t>(note - kLowestNote)]) {
    case Instrument::BassDrum:
        // selectVoice returns the slot to write, so it must run before the trigger.
        velocities.setVelocity(bassDrum.selectVoice<Kit>(), velocity);
        bassDrum.triggerBassDrum<Kit>(state, velocity);
        break;
    case Instrument::Rim:
        velocities.setVelocity(kRimSlot, velocity);
        rim.triggerRim<Kit>(state, velocity);
        break;
    case Instrument::Snare:
        velocities.setVelocity(kSnareSlot, velocity);
        snareDrum.triggerSnare<Kit>(state, velocity);
        break;
    case Instrument::Clap:
        velocities.setVelocity(kClapSlot, velocity);
        clap.triggerClap<Kit>(state);
        break;
    case Instrument::LowTom:
        velocities.setVelocity(kLowTomSlot, velocity);
        // The toms are numbered 0, 1 and 2 from low to high here, apart from their velocity slots
        // 5, 6 and 7.
        toms.triggerTom<Kit>(state, 0, velocity);
        break;
    case Instrument::MidTom:
        velocities.setVelocity(kMidTomSlot, velocity);
        toms.triggerTom<Kit>(state, 1, velocity);
        break;
    case Instrument::HighTom:
        velocities.setVelocity(kHighTomSlot, velocity);
        toms.triggerTom<Kit>(state, 2, velocity);
        break;
    case Instrument::ClosedHat:
        velocities.setVelocity(kHiHatSlot, velocity);
        hiHats.triggerClosedHat<Kit>(state);
        break;
    case Instrument::OpenHat:
        // Closed and open hats share one slot, so either one overwrites the velocity left by the
        // other.
        velocities.setVelocity(kHiHatSlot, velocity);
        hiHats.triggerOpenHat<Kit>(state);
        break;
    case Instrument::Crash:
        velocities.setVelocity(kCrashSlot, velocity);
        cymbals.triggerCrash<Kit>(state);
        break;
    case Instrument::Ride:
        velocities.setVelocity(kRideSlot, velocity);
        cymbals.triggerRide<Kit>(state);
        break;
    }
}

void VoiceEngine::render(KitModel kit, float* left, float* right, std::int32_t frames,
                         FrameEventSource& events)
{
    // The callback has to pass on the result: the frame loop takes it as the next frame with an
    // event and renders up to there without asking again. If frame 0 returns 100, frames 0 to 99
    // are rendered before the next call.
    process(kit, left, right, frames, [&events](std::int32_t frame) { return events.deliverAt(frame); });
}

void VoiceEngine::renderDouble(KitModel kit, double* left, double* right, std::int32_t frames,
                               FrameEventSource& events)
{
    processDouble(kit, left, right, frames,
                  [&events](std::int32_t frame) { return events.deliverAt(frame); });
}

DrumEngine* newVoiceEngine()
{
    // The nothrow form gives null instead of throwing when the engine cannot be allocated. The
    // caller owns the result and must call initEngine, since ready starts out false.
    return new (std::nothrow) VoiceEngine;
}

KORVAL_LANES_END
} // namespace korval
