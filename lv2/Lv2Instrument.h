// One LV2 instance of the instrument: its ports, and the run cycle that turns them into the calls a
// VST 2 host makes on the same DrumPlugin, so both plug-ins play every event and value alike.
#pragma once

#include "host/DrumPlugin.h"
#include "lv2/AtomSequenceReader.h"
#include "lv2/PortLayout.h"

#include <lv2/core/lv2.h>

#include <array>
#include <cstdint>

namespace korval::lv2 {

class Lv2Instrument {
public:
    // Instantiation thread. Null when the host maps no URIDs (a required feature), when the rate is
    // not one the instrument can run at or when the engine cannot be made ready.
    static Lv2Instrument* create(double sampleRate, const LV2_Feature* const* features);

    // Audio thread, or the instantiation thread before the first run. A port index out of range is
    // ignored; a null location leaves the port unconnected.
    void connectPort(std::uint32_t port, void* location);

    // Instantiation thread. The first activation only tells the instrument that blocks follow; each
    // later one starts from silence with nothing queued, as the host expects after a deactivation.
    void activate();
    void deactivate() {}

    // Audio thread. One block of frames frames: the kit if it changed, then every parameter whose
    // port value changed, then the block's MIDI messages at their frames, then the audio. Allocates
    // nothing, takes no lock, calls nothing that blocks.
    void run(std::uint32_t frames);

private:
    explicit Lv2Instrument(const AtomSequenceReader& reader) : reader(reader) {}

    void applyKit();
    void applyParameters();
    void deliverMidi();

    DrumPlugin plugin{nullptr};
    AtomSequenceReader reader;

    const LV2_Atom_Sequence* midiInput = nullptr;
    float* leftOutput = nullptr;
    float* rightOutput = nullptr;
    const float* kitInput = nullptr;
    std::array<const float*, kParameterCount> parameterInputs{};
    // The last value read from each parameter port, as bits (a NaN compares equal to itself), starting
    // at the defaults the instance was made with.
    std::array<std::uint32_t, kParameterCount> portValues{};
};

} // namespace korval::lv2
