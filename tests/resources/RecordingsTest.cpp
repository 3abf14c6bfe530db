/*
 * Checks the embedded recordings through findRecording, which takes a type and a name and returns
 * a view of the bytes. The first tests cover the lookup itself: case is ignored, the same bytes
 * are served each time, and anything but an exact name finds nothing. The others measure the
 * samples with three helpers that work on distance from the midpoint 128.
 */
#include "resources/Recordings.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace korval {
namespace {

TEST(Recordings, FindsEachRecordingByAnyCaseOfTypeAndName)
{
    const struct {
        std::string_view type;
        std::string_view name;
        std::size_t size;
    } cases[] = {
        {"AUDIO", "CRASH", 32420},     {"AUDIO", "crash", 32420},     {"audio", "Crash", 32420},
        {"AUDIO", "RIDE", 32608},      {"Audio", "ride", 32608},      {"AUDIO", "HIHATS909", 31140},
        {"AUDIO", "hihats909", 31140}, {"aUdIo", "HiHats909", 31140},
    };
    for (const auto& c : cases) {
        const RecordingView view = findRecording(c.type, c.name);
        ASSERT_NE(view.data, nullptr) << c.type << " " << c.name;
        EXPECT_EQ(view.size, c.size) << c.name;
    }
}

TEST(Recordings, LookupServesTheSameBytesInPlace)
{
    const RecordingView first = findRecording("AUDIO", "crash");
    const RecordingView second = findRecording("AUDIO", "CRASH");
    // Equal pointers, not just equal contents: a lookup must not make a copy.
    EXPECT_EQ(first.data, second.data);
    EXPECT_NE(first.data, findRecording("AUDIO", "ride").data);
}

TEST(Recordings, OtherTypesAndNamesFindNothing)
{
    // Names one character short or long, with a trailing space or an extension must all fail. The
    // explicit length 6 keeps the zero byte in the last name; built from the literal alone, the
    // view would end before it and find the crash.
    const struct {
        std::string_view type;
        std::string_view name;
    } cases[] = {
        {"AUDIO", ""},         {"AUDIO", "crash "},     {"AUDIO", "crash.raw"},
        {"AUDIO", "hihats90"}, {"AUDIO", "hihats9090"}, {"WAVE", "crash"},
        {"", "crash"},         {"AUDIO2", "ride"},      {"AUDIO", std::string_view("crash\0", 6)},
    };
    for (const auto& c : cases) {
        const RecordingView view = findRecording(c.type, c.name);
        EXPECT_EQ(view.data, nullptr) << c.type << " " << c.name;
        EXPECT_EQ(view.size, 0u) << c.name;
    }
}

// The format every recording keeps: unsigned 8-bit around 128, starting at 128 and fading to it at the
// end; crash and ride in steps of 4; the hi-hat's closed hit dead from 5800 on and its open hit starting
// right after 6633.
int deviation(const RecordingView& view, std::size_t i)
{
    return std::abs(static_cast<int>(view.data[i]) - 128);
}

// The range is half open, and an empty one gives 0.
int largestDeviation(const RecordingView& view, std::size_t begin, std::size_t end)
{
    int largest = 0;
    for (std::size_t i = begin; i < end; ++i)
        largest = std::max(largest, deviation(view, i));
    return largest;
}

// The range must not be empty, as the sum is divided by its length.
double meanSquare(const RecordingView& view, std::size_t begin, std::size_t end)
{
    double sum = 0.0;
    for (std::size_t i = begin; i < end; ++i)
        sum += static_cast<double>(deviation(view, i) * deviation(view, i));
    return sum / static_cast<double>(end - begin);
}

TEST(Recordings, EachStartsAtZeroHitsAtOnceAndFadesToZero)
{
    for (const std::string_view name : {"crash", "ride", "hihats909"}) {
        const RecordingView view = findRecording("AUDIO", name);
        ASSERT_NE(view.data, nullptr) << name;
        EXPECT_EQ(view.data[0], 128) << name;
        EXPECT_GE(largestDeviation(view, 1, 64), 64) << name << ": the hit starts within 2 ms";
        EXPECT_EQ(view.data[view.size - 1], 128) << name;
        // The last hundredth of the recording, for the crash its final 324 samples, may stray from
        // 128 by one step of 4 at most.
        EXPECT_LE(largestDeviation(view, view.size - view.size / 100, view.size), 4) << name;
        const std::size_t tenth = view.size / 10;
        // A hundredth of the mean square is a tenth of the amplitude, so the last tenth must be at
        // least 20 dB below the first.
        EXPECT_LT(meanSquare(view, view.size - tenth, view.size), 0.01 * meanSquare(view, 0, tenth)) << name;
    }
}

TEST(Recordings, CrashAndRideBytesAreMultiplesOfFour)
{
    for (const std::string_view name : {"crash", "ride"}) {
        const RecordingView view = findRecording("AUDIO", name);
        ASSERT_NE(view.data, nullptr) << name;
        for (std::size_t i = 0; i < view.size; ++i)
            ASSERT_EQ(view.data[i] % 4, 0) << name << " sample " << i;
    }
}

TEST(Recordings, HihatsHoldAClosedHitThenAnOpenHitFromTheSplit)
{
    const RecordingView view = findRecording("AUDIO", "hihats909");
    ASSERT_EQ(view.size, 31140u);
    EXPECT_LE(largestDeviation(view, 5800, 6633), 4);
    EXPECT_EQ(view.data[6633], 128);
    EXPECT_GE(largestDeviation(view, 6634, 6634 + 32), 64);
    // The open hit rings far longer than the closed one.
    EXPECT_GT(meanSquare(view, 6633 + 3200, 6633 + 6400), 10.0 * meanSquare(view, 3200, 6400));
}

} // namespace
} // namespace korval
