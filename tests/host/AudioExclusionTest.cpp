#include "host/AudioExclusion.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace korval {
namespace {

TEST(AudioExclusion, AnAudioCallIsRefusedWhileAnExclusiveOperationRunsOrAnotherAudioCallIsInside)
{
    AudioExclusion exclusion;
    ASSERT_TRUE(exclusion.enterAudio());
    EXPECT_FALSE(exclusion.enterAudio()) << "a second audio-side call at the same time";
    exclusion.leaveAudio();

    exclusion.beginExclusive();
    EXPECT_FALSE(exclusion.enterAudio());
    {
        const AudioSideCall call(exclusion);
        EXPECT_FALSE(call.entered());
    }
    exclusion.endExclusive();
    const AudioSideCall call(exclusion);
    EXPECT_TRUE(call.entered()) << "admitted again once the operation ended";
}

TEST(AudioExclusion, AnExclusiveOperationStartsOnlyAfterTheAudioCallInsideHasLeft)
{
    AudioExclusion exclusion;
    ASSERT_TRUE(exclusion.enterAudio());
    std::atomic<bool> leaving{false};
    std::atomic<bool> startedAfterLeaving{false};
    std::thread other([&] {
        exclusion.beginExclusive();
        startedAfterLeaving = leaving.load();
        exclusion.endExclusive();
    });
    // However long this thread takes, the other cannot begin before the audio call leaves.
    for (int i = 0; i < 1000; ++i)
        std::this_thread::yield();
    leaving = true;
    exclusion.leaveAudio();
    other.join();
    EXPECT_TRUE(startedAfterLeaving);
}

TEST(AudioExclusion, ClosingWaitsForTheAudioCallInsideAndRefusesEveryLaterOne)
{
    AudioExclusion exclusion;
    ASSERT_TRUE(exclusion.enterAudio());
    std::atomic<bool> leaving{false};
    std::atomic<bool> closedAfterLeaving{false};
    std::thread closing([&] {
        exclusion.closeForGood();
        closedAfterLeaving = leaving.load();
    });
    for (int i = 0; i < 1000; ++i)
        std::this_thread::yield();
    leaving = true;
    exclusion.leaveAudio();
    closing.join();
    EXPECT_TRUE(closedAfterLeaving);
    EXPECT_FALSE(exclusion.enterAudio());
    EXPECT_FALSE(exclusion.enterAudio()) << "still refused";
}

} // namespace
} // namespace korval
