// A stand-in plug-in for the offline host's tests: it logs every call it receives, records each MIDI
// event at its absolute frame, and sounds a constant level for a while after each note-on.
#pragma once

#include "host/VstInterface.h"

#include <cstdint>
#include <string>
#include <vector>

namespace korval::stub {

struct ReceivedEvent {
    std::int64_t frame = 0; // block start plus deltaFrames
    std::int32_t deltaFrames = 0;
    std::int32_t blockFrames = 0; // frames of the render call that followed
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
};

struct Behaviour {
    bool makeInstance = true;
    bool offerDouble = true;
    std::int32_t soundFrames = 0; // frames each note-on sounds; 0 renders silence
    std::int32_t delayFrames = 0; // frames between a note-on's frame and its sound
    bool randomDelay = false;     // add nextRandom() % 50 frames to every delay
    bool endless = false;         // a faint constant output that never stops
    double level = 0.25;
};

struct Log {
    std::vector<std::string> calls;
    std::vector<ReceivedEvent> events;
    std::int64_t framesRendered = 0;
    std::int32_t liveInstances = 0;
    vst::VstIntPtr versionAnswer = 0;
    vst::VstIntPtr wantMidiAnswer = -1;
};

// The behaviour of instances made from now on, and the log they all write to.
void reset(const Behaviour& behaviour);
Log& log();

vst::AEffect* entry(vst::audioMasterCallback host);

} // namespace korval::stub
