// The instrument as a host sees it: descriptor, parameters, programs, MIDI input and rendering.
#pragma once

#include "host/AudioEffectX.h"
#include "host/EventQueue.h"
#include "params/HostText.h"
#include "params/ParameterStore.h"
#include "voices/KitModel.h"
#include "voices/VoiceEngine.h"

#include <array>
#include <cstdint>

namespace korval {

inline constexpr vst::VstInt32 kProgramCount = 3;
inline constexpr vst::VstInt32 kUniqueId = vst::fourCharCode('K', 'v', 'r', 'l');
inline constexpr const char* kEffectName = "Korvaltronique";
inline constexpr const char* kProductString = "Korvaltronique";
inline constexpr const char* kVendorString = "Korval";
inline constexpr vst::VstInt32 kVendorVersion = 1000;
// The lowest sample rate an instance accepts, in Hz. The clap's band-pass centres up to 2500 Hz with no
// limit of its own: below 5000 Hz that passes half the rate, where the filter's poles leave the unit
// circle. 6000 Hz keeps it, and the engine's fixed 2500 Hz low-pass, at most 5/6 of half the rate.
inline constexpr float kLowestSampleRate = 6000.0f;
inline constexpr std::array<const char*, kProgramCount> kProgramNames = {"House Kit", "Elektro Kit",
                                                                         "Classic Kit"};

class DrumPlugin : public AudioEffectX {
public:
    // Builds a ready, silent instance at 44100 Hz in the House kit with every parameter at its
    // default. hostCallback may be null: the instance then never calls a host.
    explicit DrumPlugin(vst::audioMasterCallback hostCallback);
    ~DrumPlugin() override = default;

    // False when engine initialisation failed; such an instance renders silence.
    bool isReady() const { return engine.isReady(); }

    // Programs: the program index is the kit.
    void setProgram(vst::VstInt32 program) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;

    // Parameters: raw values stored as received; the sound uses them limited to 0..1.
    void setParameter(vst::VstInt32 index, float value) override;
    float getParameter(vst::VstInt32 index) override;
    void getParameterName(vst::VstInt32 index, char* text) override;
    void getParameterLabel(vst::VstInt32 index, char* text) override;
    void getParameterDisplay(vst::VstInt32 index, char* text) override;
    bool canParameterBeAutomated(vst::VstInt32 index) override;

    // A rate below kLowestSampleRate, or not finite, is ignored. Otherwise the queues are cleared, every
    // voice silenced and every rate-dependent value recomputed.
    void setSampleRate(float rate) override;

    // Between blocks: stamps each note and controller message with its frame in the coming block and
    // queues it. Controller 123 silences every voice at once. Returns 1.
    vst::VstInt32 processEvents(vst::VstEvents* events) override;

    // Audio thread: render one block, serving the queued records at their frames.
    void processReplacing(float** inputs, float** outputs, vst::VstInt32 sampleFrames) override;
    void processDoubleReplacing(double** inputs, double** outputs, vst::VstInt32 sampleFrames) override;

    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    vst::VstInt32 getVendorVersion() override { return kVendorVersion; }
    vst::VstInt32 getPlugCategory() override { return 4; }

    // The note-on delay in frames for one draw r (0..32767), computed in single precision step by step.
    static std::int32_t noteDelay(std::int32_t r, float sampleRate, KitModel kit);

    KitModel currentKit() const { return static_cast<KitModel>(currentProgram); }
    float currentSampleRate() const { return sampleRate; }
    const VoiceEngine& voiceEngine() const { return engine; }
    const EventQueue& notes() const { return noteQueue; }
    const EventQueue& controllers() const { return controllerQueue; }

private:
    // Called by the frame loop at the start of frame 0 and of every frame it returns: serves the
    // records due at frame and names the next frame with a record due.
    struct FrameEvents {
        DrumPlugin& plugin;
        std::int32_t operator()(std::int32_t frame) const
        {
            plugin.applyControllerEvents(frame);
            plugin.triggerNotes(frame);
            const std::int32_t controllers = plugin.controllerQueue.nextFrame();
            const std::int32_t notes = plugin.noteQueue.nextFrame();
            return controllers < notes ? controllers : notes;
        }
    };

    template <typename T> void renderBlock(T** outputs, vst::VstInt32 sampleFrames);
    void applyControllerEvents(std::int32_t frame);
    void triggerNotes(std::int32_t frame);
    void queueMidiEvent(const vst::VstMidiEvent& event);

    VoiceEngine engine;
    ParameterStore parameters;
    EventQueue controllerQueue;
    EventQueue noteQueue;
    std::array<char, kProgramNameLimit + 1> programName{};
};

} // namespace korval
