// The recordings the module carries, found by resource type and name and used in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korval {

// Bytes of one recording: read-only, valid while the module is loaded. Empty when not found.
struct RecordingView {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

// The resource type of the recordings.
constexpr std::string_view kRecordingType = "AUDIO";

// Finds a recording of the module by resource type and name, both compared without regard to case
// ("AUDIO" / "crash" finds CRASH). Nothing is copied. Any thread; it touches no shared state.
RecordingView findRecording(std::string_view type, std::string_view name);

// A lookup with findRecording's contract; the engine takes one so that a missing recording can be tried.
using RecordingLookup = RecordingView (*)(std::string_view type, std::string_view name);

} // namespace korval
