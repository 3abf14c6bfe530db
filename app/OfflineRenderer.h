// The offline render: a song's timed MIDI events played into one plug-in instance block by block,
// exactly as a host plays them, with the output handed on in interleaved stereo.
#pragma once

#include "app/MidiFile.h"
#include "app/PluginHost.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace korval {

enum class Precision { Single, Double };

// One MIDI message at its frame from the start of the render.
struct TimedEvent {
    std::int64_t frame = 0;
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
};

struct ParameterSetting {
    std::int32_t index = 0;
    float value = 0.0f;
};

struct RenderSettings {
    std::int32_t program = 0;
    std::int32_t sampleRate = 44100;
    std::int32_t blockSize = 512;
    Precision precision = Precision::Single;
    std::vector<ParameterSetting> parameters; // set in this order, after the program
};

// Where a render stops.
enum class RenderEnd {
    SilentTail,  // after the song, once the output has been silent for a while (at most 10 s)
    FixedTail,   // a given number of frames after the song
    ExactLength, // a given number of frames in all
};

struct RenderJob {
    RenderSettings settings;
    std::vector<TimedEvent> events; // in frame order
    std::int64_t songFrames = 0;    // the song's own length; every event lies before it
    RenderEnd end = RenderEnd::SilentTail;
    std::int64_t frames = 0; // FixedTail: frames after the song; ExactLength: all frames
};

struct RenderCallbacks {
    // Receives the output in order, left and right interleaved; false stops the render.
    std::function<bool(const double* interleaved, std::int64_t frames)> write;
    // Called after every block with the frames rendered so far and the frames expected in all (for
    // a silent tail: the song's length, which the render may pass).
    std::function<void(std::int64_t done, std::int64_t expected)> progress;
    // Set from another thread (or a signal handler) to stop the render between blocks.
    const std::atomic<bool>* cancel = nullptr;
};

struct RenderResult {
    bool ok = false;
    std::string error;
    std::int64_t frames = 0; // frames handed to write
    double peak = 0.0;       // largest magnitude of any sample handed to write
};

// A silent tail ends when the output has been silent (every sample below kSilenceFloor, -200 dBFS)
// for this long (and for at least one block), which is far longer than any delay between a note's
// event and its first sound, and it never runs longer than the limit. The frames of that last stretch
// are not written, so the output ends with its last sounding frame whatever the block size.
constexpr double kSilenceSeconds = 0.01;
constexpr double kSilenceFloor = 1e-10;
constexpr double kMaxTailSeconds = 10.0;

// Moves the events of the block [blockStart, blockStart + frames) from events, starting at cursor,
// into list with deltaFrames counted from the block's first frame, and advances cursor past them.
void collectBlockEvents(std::span<const TimedEvent> events, std::size_t& cursor, std::int64_t blockStart,
                        std::int32_t frames, HostEventList& list);

// The channel messages of a song at a sample rate: each at the nearest frame to its time. channel is
// 0..15 to keep that channel only, or -1 for all.
std::vector<TimedEvent> eventsAtRate(std::span<const MidiMessage> messages, std::int32_t sampleRate,
                                     int channel);
// The song's length in frames: its end at the sample rate, and always past its last event.
std::int64_t songFramesAtRate(double lengthSeconds, std::span<const TimedEvent> events,
                              std::int32_t sampleRate);

// Makes an instance through entry and renders the job on the calling thread: sample rate, block
// size, precision and resume, then program and parameters, then for every block its events and the
// render call of the chosen precision; effClose at the end.
RenderResult renderSong(PluginEntry entry, const RenderJob& job, const RenderCallbacks& callbacks);

// The same on a new thread. The plug-in's random sequence belongs to the calling thread and starts
// afresh on a new one, so every render of one job gives the same samples: stems add up to the mix,
// and the two precisions hear the same note delays.
RenderResult renderOnFreshThread(PluginEntry entry, const RenderJob& job, const RenderCallbacks& callbacks);

} // namespace korval
