// The comparisons that place a golden render's first difference, on small made-up renders.
#include "tests/host/GoldenRenderComparison.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korval::testing {
namespace {

// 10000 frames at +-0.25, the right channel the left's negation.
RenderRecord steadyRender()
{
    RenderRecord render;
    for (int frame = 0; frame < 10000; ++frame) {
        // The magnitude never varies, so each window's peak is exactly 0.25, a value single
        // precision holds without rounding, and the cases can expect exact peak differences.
        render.left.push_back(frame % 3 == 0 ? 0.25 : -0.25);
        render.right.push_back(-render.left.back());
    }
    return render;
}

// Each case alters a copy of the steady render, then checks the same change twice: to the frame
// from the samples, and to the window from the envelopes.
TEST(GoldenRenderComparison, PlacesChangesAtTheirFramesExactlyAndToAWindowByTheEnvelope)
{
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Change {
        int channel;
        int frame;
        double value;
        // When set, value is ignored. The result depends on the sign the sample already has, so it
        // cannot be a fixed number in the table.
        bool nudge = false; // instead of value, one unit in the last place away from zero
    };
    const struct {
        const char* name;
        std::vector<Change> changes;
        int frames; // the changed render's length
        std::int64_t firstFrame;
        double largest;
        std::int64_t largestFrame;
        // One unit in the last place of 0.25 is 2^-54, which vanishes when the peak is rounded to
        // single precision, so the envelope's largest is 0 there and only the hash tells. At frame
        // 7000 the right channel goes from 0.25 to 0.75, a difference of 0.5 in samples and peaks
        // alike. The render cut to 9000 frames keeps five windows and a peak of 0.25 in the last,
        // hence 0 from the envelope but infinity from the samples.
        double envelopeLargest; // the window peaks' lower bound of largest
    } cases[] = {
        {"one unit in the last place", {{0, 5000, 0.0, true}}, 10000, 5000, 0x1p-54, 5000, 0.0},
        {"a small change, then a large one in the other channel",
         {{0, 5000, 0.0, true}, {1, 7000, 0.75}},
         10000,
         5000,
         0.5,
         7000,
         0.5},
        {"the large one first", {{1, 300, -0.75}, {0, 9000, 0.5}}, 10000, 300, 0.5, 300, 0.5},
        {"a NaN", {{1, 4100, kNaN}}, 10000, 4100, kInfinity, 4100, kInfinity},
        {"a render cut short", {}, 9000, 9000, kInfinity, 9000, 0.0},
    };
    const RenderRecord expected = steadyRender();
    const std::vector<GoldenWindow> expectedWindows = envelopeOf(expected);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RenderRecord actual = expected;
        for (const Change& change : c.changes) {
            std::vector<double>& channel = change.channel == 0 ? actual.left : actual.right;
            double& sample = channel[static_cast<std::size_t>(change.frame)];
            // Twice the sample lies further from zero on the same side, so this steps outward for
            // 0.25 and -0.25 alike.
            sample = change.nudge ? std::nextafter(sample, 2.0 * sample) : change.value;
        }
        // Cut after the changes, whose frames index the full 10000-frame render; for the cases of
        // that length this does nothing.
        actual.left.resize(static_cast<std::size_t>(c.frames));
        actual.right.resize(static_cast<std::size_t>(c.frames));

        const RenderDifference exact = compareSamples(expected, actual);
        EXPECT_TRUE(exact.differs);
        EXPECT_TRUE(exact.exact);
        EXPECT_EQ(exact.firstFrame, c.firstFrame);
        EXPECT_EQ(exact.largest, c.largest);
        EXPECT_EQ(exact.largestFrame, c.largestFrame);
        // The comma ends the number, so a frame such as 300 cannot match the start of 3000.
        EXPECT_NE(describe(exact).find("first differing frame " + std::to_string(c.firstFrame) + ","),
                  std::string::npos)
            << describe(exact);

        const RenderDifference windowed = compareEnvelopes(expectedWindows, envelopeOf(actual));
        EXPECT_TRUE(windowed.differs);
        EXPECT_FALSE(windowed.exact);
        // Integer division rounds down to the window's start: 5000 / 2048 is 2, giving 4096, and
        // 9000 gives 8192.
        EXPECT_EQ(windowed.firstFrame, c.firstFrame / kGoldenWindowFrames * kGoldenWindowFrames);
        EXPECT_EQ(windowed.firstFrameEnd, windowed.firstFrame + kGoldenWindowFrames);
        EXPECT_EQ(windowed.largest, c.envelopeLargest);
        EXPECT_LE(windowed.largest, exact.largest);
    }
}

TEST(GoldenRenderComparison, FindsNoDifferenceBetweenEqualRenders)
{
    const RenderRecord render = steadyRender();
    EXPECT_FALSE(compareSamples(render, render).differs);
    // The spans view temporary vectors, which live until the end of this full expression; the
    // returned difference keeps no reference to them.
    EXPECT_FALSE(compareEnvelopes(envelopeOf(render), envelopeOf(render)).differs);
    // compareSamples sets exact even for equal renders, so describe has to look at differs first
    // to give this text.
    EXPECT_EQ(describe(compareSamples(render, render)), "no difference");
}

TEST(GoldenRenderComparison, EnvelopeHasOneWindowPerStartedWindowOfFrames)
{
    RenderRecord render = steadyRender();
    EXPECT_EQ(envelopeOf(render).size(), 5u); // 10000 frames: four full windows and a part
    // Exactly two windows long: the render must not gain an empty third one at the boundary.
    render.left.resize(4096);
    render.right.resize(4096);
    const std::vector<GoldenWindow> windows = envelopeOf(render);
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0].peak, 0.25f);
    EXPECT_EQ(windows[1].peak, 0.25f);
}

} // namespace
} // namespace korval::testing
