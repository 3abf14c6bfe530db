// The instrument as a host sees it: descriptor, parameters, programs, MIDI input and rendering.
#pragma once

#include "host/AudioEffectX.h"
#include "host/AudioExclusion.h"
#include "host/EventQueue.h"
#include "host/ProductVersion.h"
#include "params/HostText.h"
#include "params/ParameterStore.h"
#include "voices/DrumEngine.h"
#include "voices/KitModel.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace korval {

inline constexpr vst::VstInt32 kProgramCount = 3;
inline constexpr vst::VstInt32 kUniqueId = vst::fourCharCode('K', 'v', 'r', 'l');
inline constexpr const char* kEffectName = "Korvaltronique";
inline constexpr const char* kProductString = "Korvaltronique";
inline constexpr const char* kVendorString = "Korval";
// The vendor version a host reads: one decimal digit per part of the product version and a last digit
// of 0, so 1.0.0 reads 1000 and 1.2.3 reads 1230, as hosts that show the number digit by digit expect.
constexpr vst::VstInt32 vendorVersion(int major, int minor, int patch)
{
    return major * 1000 + minor * 100 + patch * 10;
}
static_assert(kVersionMinor >= 0 && kVersionMinor <= 9 && kVersionPatch >= 0 && kVersionPatch <= 9,
              "the vendor version holds one digit for each of the minor and patch numbers");
inline constexpr vst::VstInt32 kVendorVersion = vendorVersion(kVersionMajor, kVersionMinor, kVersionPatch);
// The lowest sample rate an instance accepts, in Hz. The clap's band-pass centres up to 2500 Hz with no
// limit of its own: below 5000 Hz that passes half the rate, where the filter's poles leave the unit
// circle. 6000 Hz keeps it, and the engine's fixed 2500 Hz low-pass, at most 5/6 of half the rate.
inline constexpr float kLowestSampleRate = 6000.0f;
inline constexpr std::array<const char*, kProgramCount> kProgramNames = {"House Kit", "Elektro Kit",
                                                                         "Classic Kit"};

// Threads. The render calls (processReplacing, processDoubleReplacing) and processEvents form the audio
// side: they belong to one thread at a time, take no lock and never wait. Every other operation may come
// from any thread at any time, the audio thread included:
// - setParameter stores the raw value at once, so getParameter and the texts answer at once, and marks
//   the index; the audio side recomputes the derived values of every marked index from its raw value
//   when it next starts a call. A value depends on its own raw value only, so applying the marks in
//   index order leaves the state that applying every call in its order would leave; nothing can fill up.
// - setProgram makes the program current at once for the host (getProgram, names) and the audio side
//   switches the kit (its sound and its note delay) when it next starts a call, before any marked
//   parameter.
// - setSampleRate rebuilds what the render reads, so it runs alone (AudioExclusion): it waits for an
//   audio-side call inside to end, and an audio-side call that comes meanwhile renders silence instead
//   of waiting.
// A host calling everything from one thread therefore gets the samples it got when every call acted at
// once.
class DrumPlugin : public AudioEffectX {
public:
    // Builds a ready, silent instance at 44100 Hz in the House kit with every parameter at its
    // default. hostCallback may be null: the instance then never calls a host. Its engine has the
    // given vector width (of the widest one the processor runs, where it cannot run that one).
    explicit DrumPlugin(vst::audioMasterCallback hostCallback, LaneWidth width = chosenLaneWidth());
    ~DrumPlugin() override = default;

    // False when engine initialisation failed; such an instance renders silence.
    bool isReady() const
    {
        return engine != nullptr && engine->isReady() && noteQueue.capacity() > 0 &&
               controllerQueue.capacity() > 0;
    }

    // The host is closing the instance (effClose), which is deleted next: waits for an audio-side call
    // already admitted to end, and refuses any that starts meanwhile. After effClose the host makes no
    // call on any thread.
    void close() override { exclusion.closeForGood(); }

    // Programs: the program index is the kit. Any thread, lock-free.
    void setProgram(vst::VstInt32 program) override;
    // Any thread; the name is guarded by a lock of its own, which the audio side never takes.
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;

    // Parameters: raw values stored as received; the sound uses them limited to 0..1. Any thread,
    // lock-free.
    void setParameter(vst::VstInt32 index, float value) override;
    float getParameter(vst::VstInt32 index) override;
    void getParameterName(vst::VstInt32 index, char* text) override;
    void getParameterLabel(vst::VstInt32 index, char* text) override;
    void getParameterDisplay(vst::VstInt32 index, char* text) override;
    bool canParameterBeAutomated(vst::VstInt32 index) override;

    // A rate below kLowestSampleRate, or not finite, is ignored. Otherwise the queues are cleared, every
    // voice silenced and every rate-dependent value recomputed. Any thread but the audio side's; runs
    // alone (see above).
    void setSampleRate(float rate) override;

    // Audio side, between blocks: stamps each note and controller message with its frame in the coming
    // block and queues it. Controller 123 silences every voice at once. Returns 1.
    vst::VstInt32 processEvents(vst::VstEvents* events) override;

    // Audio side: render one block, serving the queued records at their frames.
    void processReplacing(float** inputs, float** outputs, vst::VstInt32 sampleFrames) override;
    void processDoubleReplacing(double** inputs, double** outputs, vst::VstInt32 sampleFrames) override;

    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    vst::VstInt32 getVendorVersion() override { return kVendorVersion; }
    vst::VstInt32 getPlugCategory() override { return 4; }

    // The note-on delay in frames for one draw r (0..32767), computed in single precision step by step.
    static std::int32_t noteDelay(std::int32_t r, float sampleRate, KitModel kit);

    // The kit of the current program, as the host last selected it.
    KitModel currentKit() const
    {
        return static_cast<KitModel>(currentProgram.load(std::memory_order_relaxed));
    }
    float currentSampleRate() const { return sampleRate; }
    // For inspection between calls on the audio side's thread.
    // The engine; null only where memory ran out when the instance was made.
    const DrumEngine* drumEngine() const { return engine.get(); }
    const EventQueue& notes() const { return noteQueue; }
    const EventQueue& controllers() const { return controllerQueue; }

private:
    // Called by the frame loop at the start of frame 0 and of every frame it returns: serves the
    // records due at frame and names the next frame with a record due.
    struct FrameEvents final : FrameEventSource {
        explicit FrameEvents(DrumPlugin& instance) : plugin(instance) {}
        DrumPlugin& plugin;
        std::int32_t deliverAt(std::int32_t frame) override
        {
            plugin.applyControllerEvents(frame);
            plugin.triggerNotes(frame);
            const std::int32_t controllers = plugin.controllerQueue.nextFrame();
            const std::int32_t notes = plugin.noteQueue.nextFrame();
            return controllers < notes ? controllers : notes;
        }
    };

    // Bits of pendingChanges: one per parameter index whose derived values are stale, and one for a
    // program selected since the audio side last looked.
    static constexpr std::uint64_t kProgramChanged = std::uint64_t{1} << 63;
    static_assert(kParameterCount < 63);
    static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

    template <typename T> void renderBlock(T** outputs, vst::VstInt32 sampleFrames);
    // Audio side: brings the engine up to the program and parameter values the host has set.
    void applyPendingChanges();
    void applyControllerEvents(std::int32_t frame);
    void triggerNotes(std::int32_t frame);
    void queueMidiEvent(const vst::VstMidiEvent& event);

    std::unique_ptr<DrumEngine> engine;
    ParameterStore parameters;
    EventQueue controllerQueue;
    EventQueue noteQueue;
    std::atomic<std::uint64_t> pendingChanges{0};
    KitModel engineKit = KitModel::House; // the kit the engine renders; audio side only
    AudioExclusion exclusion;

    // The program name: the current program's fixed name unless the host renamed it since selecting it.
    std::mutex programNameLock;
    std::atomic<bool> programRenamed{false};
    std::array<char, kProgramNameLimit + 1> programName{};
};

} // namespace korval
