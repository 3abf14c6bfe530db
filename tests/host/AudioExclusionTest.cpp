/*
 * Checks who is admitted when audio-side calls meet exclusive operations: one audio call at a
 * time, none during an exclusive operation and none after closing. The waiting tests hold an audio
 * call open on the test thread while a second thread starts the operation, and two flags record
 * which came first.
 */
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
        // The refused guard is destroyed at the end of this scope, while the exclusive operation
        // is still running.
        const AudioSideCall call(exclusion);
        EXPECT_FALSE(call.entered());
    }
    exclusion.endExclusive();
    const AudioSideCall call(exclusion);
    EXPECT_TRUE(call.entered()) << "admitted again once the operation ended";
}

// Runs operation on another thread while an audio-side call is inside; true when the operation got
// past its start only after that call had left, however long this thread took to leave.
template <typename Operation> bool waitsForTheAudioCallInside(AudioExclusion& exclusion, Operation operation)
{
    if (!exclusion.enterAudio())
        return false;
    std::atomic<bool> leaving{false};
    std::atomic<bool> startedAfterLeaving{false};
    std::thread other([&] { operation([&] { startedAfterLeaving = leaving.load(); }); });
    // Gives the other thread time to get past its start too early, which would store false.
    for (int i = 0; i < 1000; ++i)
        std::this_thread::yield();
    // Must come before leaveAudio: the operation may start the moment the call leaves, and would
    // otherwise read false although it had waited.
    leaving = true;
    exclusion.leaveAudio();
    other.join();
    return startedAfterLeaving;
}

TEST(AudioExclusion, AnExclusiveOperationStartsOnlyAfterTheAudioCallInsideHasLeft)
{
    AudioExclusion exclusion;
    EXPECT_TRUE(waitsForTheAudioCallInside(exclusion, [&](auto started) {
        exclusion.beginExclusive();
        started();
        exclusion.endExclusive();
    }));
    EXPECT_TRUE(exclusion.enterAudio()) << "admitted again once the operation ended";
}

TEST(AudioExclusion, ClosingWaitsForTheAudioCallInsideAndRefusesEveryLaterOne)
{
    AudioExclusion exclusion;
    EXPECT_TRUE(waitsForTheAudioCallInside(exclusion, [&](auto started) {
        exclusion.closeForGood();
        started();
    }));
    EXPECT_FALSE(exclusion.enterAudio());
    EXPECT_FALSE(exclusion.enterAudio()) << "still refused";
}

} // namespace
} // namespace korval
