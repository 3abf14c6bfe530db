// The engine as the host layer drives it, behind one interface for every vector width the module
// carries. The engine is compiled once per width (dsp/LaneSet.h); the widest one the processor runs
// is chosen when an instance is made. Every width renders the same samples: a lane computes exactly
// what the plain operation computes, so a width changes only how many filters step at once.
#pragma once

#include "voices/KitModel.h"

#include <cstdint>

namespace korval {

enum class LaneWidth : std::int8_t { Plain, Sse2, Avx2, Avx512 };

// "plain", "sse2", "avx2" or "avx512".
const char* laneWidthName(LaneWidth width);

// The engine's frame loop hands each frame it reaches to deliverAt before rendering it, and renders on
// without asking again up to the frame deliverAt returns (at most the end of the block).
class FrameEventSource {
public:
    virtual std::int32_t deliverAt(std::int32_t frame) = 0;

protected:
    ~FrameEventSource() = default;
};

class DrumEngine {
public:
    virtual ~DrumEngine();

    // Builds the tables and binds the recordings; false if a step failed (the engine then renders
    // silence).
    virtual bool initEngine() = 0;
    virtual bool isReady() const = 0;
    virtual void setSampleRate(float sampleRate) = 0;
    virtual void resetVoices() = 0;
    virtual void changeKit(KitModel kit) = 0;
    virtual void setParameter(std::int32_t index, float value) = 0;
    virtual void triggerNote(KitModel kit, std::int32_t note, std::int32_t velocity) = 0;
    virtual void render(KitModel kit, float* left, float* right, std::int32_t frames,
                        FrameEventSource& events) = 0;
    virtual void renderDouble(KitModel kit, double* left, double* right, std::int32_t frames,
                              FrameEventSource& events) = 0;
    virtual LaneWidth laneWidth() const = 0;
};

// Whether this build carries the width and this processor (and its operating system) runs it.
bool canRunLaneWidth(LaneWidth width);

// The widest width this build carries and the processor runs.
LaneWidth widestLaneWidth();

// The width new instances use: the one named by the environment variable KORVAL_LANE_WIDTH (one of
// laneWidthName's names) where it can run, else widestLaneWidth(). For tests and measurements: every
// width gives the same samples.
LaneWidth chosenLaneWidth();

// A new engine of the given width (of widestLaneWidth() where that width cannot run), or null if
// memory ran out.
DrumEngine* newDrumEngine(LaneWidth width);

} // namespace korval
