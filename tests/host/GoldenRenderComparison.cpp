// Envelopes of renders and the comparisons that place a golden render's first difference.
#include "tests/host/GoldenRenderComparison.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

namespace korval::testing {

namespace {

// Reduces a stereo render to one hash and one peak per window, and compares two renders sample by
// sample or window by window. Both comparisons pass their mismatches to note, which keeps the
// earliest and the largest in a RenderDifference that starts out as no difference. describe words
// that result by its exact flag, which compareSamples sets and compareEnvelopes leaves false.
// Infinity stands for what has no finite size: the peak of a window holding a NaN, or a mismatch
// in length.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Notes a difference of size d at frame; the first one noted is the first difference.
void note(RenderDifference& result, std::int64_t frame, std::int64_t frameEnd, double d)
{
    // Calls need not come in frame order, since compareSamples finishes the left channel before
    // the right: after left frame 5000, right frame 300 still has to become the first.
    if (!result.differs || frame < result.firstFrame) {
        result.firstFrame = frame;
        result.firstFrameEnd = frameEnd;
    }
    // The first difference is taken even at size 0, which happens when window hashes differ but
    // peaks agree. Among equal sizes the one noted earliest stays.
    if (!result.differs || d > result.largest) {
        result.largest = d;
        result.largestFrame = frame;
    }
    // Set last, because both tests above read it as "nothing noted yet".
    result.differs = true;
}

} // namespace

std::vector<GoldenWindow> envelopeOf(const RenderRecord& render)
{
    std::vector<GoldenWindow> windows;
    // Frames that only one channel has are left out. 10000 frames give windows starting at 0,
    // 2048, 4096, 6144 and 8192, the last holding 1808 frames; an empty render gives none.
    const auto frames = static_cast<std::int64_t>(std::min(render.left.size(), render.right.size()));
    for (std::int64_t start = 0; start < frames; start += kGoldenWindowFrames) {
        SampleHash hash;
        double peak = 0.0;
        for (std::int64_t frame = start; frame < std::min(frames, start + kGoldenWindowFrames); ++frame) {
            for (const double sample : {render.left[static_cast<std::size_t>(frame)],
                                        render.right[static_cast<std::size_t>(frame)]}) {
                hash.add(sample);
                // std::max(peak, NaN) would return peak and lose the NaN; as infinity it stays the
                // peak for the rest of the window.
                peak = std::max(peak, std::isnan(sample) ? kInfinity : std::fabs(sample));
            }
        }
        const std::uint64_t value = hash.result();
        // Folding the upper half into the lower lets all 64 bits of the hash count in the 32 kept.
        windows.push_back({static_cast<std::uint32_t>(value ^ (value >> 32)), static_cast<float>(peak)});
    }
    return windows;
}

RenderDifference compareSamples(const RenderRecord& expected, const RenderRecord& actual)
{
    RenderDifference result;
    result.exact = true;
    const std::vector<double>* expectedChannels[] = {&expected.left, &expected.right};
    const std::vector<double>* actualChannels[] = {&actual.left, &actual.right};
    for (int channel = 0; channel < 2; ++channel) {
        const std::vector<double>& a = *expectedChannels[channel];
        const std::vector<double>& b = *actualChannels[channel];
        const std::size_t common = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < common; ++i) {
            // Bits are compared, not values: 0.0 and -0.0 differ, while a NaN equals another with
            // the same bits, which == would deny.
            if (std::memcmp(&a[i], &b[i], sizeof(double)) != 0) {
                const auto frame = static_cast<std::int64_t>(i);
                note(result, frame, frame + 1, sampleDifference(a[i], b[i]));
            }
        }
        // The shorter channel ends at the first frame it lacks: 10000 against 9000 samples is
        // noted at frame 9000.
        if (a.size() != b.size()) {
            const auto frame = static_cast<std::int64_t>(common);
            note(result, frame, frame + 1, kInfinity);
        }
    }
    return result;
}

RenderDifference compareEnvelopes(std::span<const GoldenWindow> expected,
                                  std::span<const GoldenWindow> actual)
{
    RenderDifference result;
    const std::size_t common = std::min(expected.size(), actual.size());
    for (std::size_t i = 0; i < common; ++i) {
        // Equality covers hash and peak, so a change that leaves the peak alone is still found
        // through the hash.
        if (expected[i] == actual[i])
            continue;
        const auto start = static_cast<std::int64_t>(i) * kGoldenWindowFrames;
        note(result, start, start + kGoldenWindowFrames,
             sampleDifference(static_cast<double>(expected[i].peak), static_cast<double>(actual[i].peak)));
    }
    // Only a different number of windows shows here. Renders of 10000 and 9000 frames both have
    // five, and differ in the hash of the fifth instead.
    if (expected.size() != actual.size()) {
        const auto start = static_cast<std::int64_t>(common) * kGoldenWindowFrames;
        note(result, start, start + kGoldenWindowFrames, kInfinity);
    }
    return result;
}

std::string describe(const RenderDifference& difference)
{
    std::ostringstream text;
    if (!difference.differs) {
        text << "no difference";
    } else if (difference.exact) {
        text << "first differing frame " << difference.firstFrame << ", largest difference "
             << difference.largest << " at frame " << difference.largestFrame;
    } else {
        // Both ranges are printed with their last frame included: a window starting at 4096 reads
        // 4096..6143.
        text << "first difference within frames " << difference.firstFrame << ".."
             << difference.firstFrameEnd - 1 << ", largest difference at least " << difference.largest
             << " (window peaks at single precision) in frames " << difference.largestFrame << ".."
             << difference.largestFrame + kGoldenWindowFrames - 1;
    }
    return text.str();
}

} // namespace korval::testing
