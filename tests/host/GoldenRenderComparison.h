// Where a golden render moved: the first frame at which it leaves the committed samples and the largest
// difference, found exactly against a reference render of those samples, or to a window against the
// low-resolution envelope committed beside the hashes.
#pragma once

#include "tests/host/reference/ReferenceRenders.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace korval::testing {

// FNV-1a over the bytes of every sample, left then right in each frame.
class SampleHash {
public:
    template <typename T> void add(T sample)
    {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &sample, sizeof(T));
        for (const unsigned char byte : bytes) {
            value ^= byte;
            value *= 0x100000001B3ull;
        }
    }
    std::uint64_t result() const { return value; }

private:
    std::uint64_t value = 0xCBF29CE484222325ull;
};

// Frames per window of a golden envelope.
constexpr std::int64_t kGoldenWindowFrames = 2048;

// One window of a golden render: a hash of its samples' bits (both channels, single-precision samples
// widened exactly) and the largest magnitude among them, rounded to single precision (infinite where a
// sample is NaN).
struct GoldenWindow {
    std::uint32_t hash = 0;
    float peak = 0.0f;

    bool operator==(const GoldenWindow&) const = default;
};

// The committed envelope of one golden case.
struct GoldenEnvelope {
    const char* name;
    std::span<const GoldenWindow> windows;
};

std::vector<GoldenWindow> envelopeOf(const RenderRecord& render);

// Where a render parts from the expected one. Frames count from the start of the session.
struct RenderDifference {
    bool differs = false;
    // Exact (from samples), or only to a window (from an envelope).
    bool exact = false;
    // The first differing frame, or the first frame of the first differing window; firstFrameEnd is one
    // past the last frame the first difference may lie at.
    std::int64_t firstFrame = 0;
    std::int64_t firstFrameEnd = 0;
    // The largest absolute difference of a sample and its frame; from an envelope the largest
    // difference of two window peaks, a lower bound of it, and the first frame of that window.
    // Infinite for a NaN against a number or a render of a different length.
    double largest = 0.0;
    std::int64_t largestFrame = 0;
};

RenderDifference compareSamples(const RenderRecord& expected, const RenderRecord& actual);
RenderDifference compareEnvelopes(std::span<const GoldenWindow> expected,
                                  std::span<const GoldenWindow> actual);

// "first differing frame 4211, largest difference 0.0031 at frame 5000", or the window form of it.
std::string describe(const RenderDifference& difference);

} // namespace korval::testing
