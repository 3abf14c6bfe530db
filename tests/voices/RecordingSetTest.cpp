/*
 * Checks that a RecordingSet fetches the crash, ride and hi-hat recordings through a lookup
 * function, binds each to its player and derives the playback step from the host's sample rate.
 * The lookups defined here write their calls to one static list, which shows the order of loading
 * and the step at which it stops. Whether a player is bound is read from its position: the
 * recording's length once bound, 0 before. The last test plays all three to show that the bound
 * players give sound.
 */
#include "voices/RecordingSet.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace korval {
namespace {

// Every lookup the set makes, in order, as "TYPE/name".
std::vector<std::string>& lookups()
{
    // Static because the lookups are plain functions with no state of their own; it outlives each
    // test, so it must be cleared before it is read.
    static std::vector<std::string> made;
    return made;
}

RecordingView loggedLookup(std::string_view type, std::string_view name)
{
    lookups().push_back(std::string(type) + "/" + std::string(name));
    return findRecording(type, name);
}

// Finds everything except the recording at index Missing, for which it returns an empty view:
// lookupWithout<1> fails on the ride. It logs the bare name, as its test only counts the calls.
template <int Missing> RecordingView lookupWithout(std::string_view type, std::string_view name)
{
    lookups().push_back(std::string(name));
    constexpr std::string_view names[] = {"crash", "ride", "hihats909"};
    return name == names[Missing] ? RecordingView{} : findRecording(type, name);
}

class RecordingSetFixture : public ::testing::Test {
protected:
    void SetUp() override { lookups().clear(); }

    RecordingSet set;
    SamplePlayer crashPlayer;
    SamplePlayer ridePlayer;
    HihatPlayer hatPlayer;
};

TEST_F(RecordingSetFixture, LoadsTheThreeRecordingsInOrderAndBindsTheirPlayers)
{
    ASSERT_TRUE(set.loadAndBind(loggedLookup, crashPlayer, ridePlayer, hatPlayer));
    EXPECT_EQ(lookups(), (std::vector<std::string>{"AUDIO/crash", "AUDIO/ride", "AUDIO/hihats909"}));
    // Equal pointers mean that the set refers to the recording's own data instead of a copy, and
    // that the upper-case name finds the same recording as the lower-case one.
    EXPECT_EQ(set.crash().data(), findRecording("AUDIO", "CRASH").data);
    EXPECT_EQ(set.crash().size(), 32420u);
    EXPECT_EQ(set.ride().size(), 32608u);
    EXPECT_EQ(set.hats().size(), 31140u);
    EXPECT_EQ(set.hats().sourceRate(), 32000.0f);
    // A bound player rests silent at the end of its recording.
    EXPECT_EQ(crashPlayer.lane<float>().position, 32420.0f);
    EXPECT_EQ(ridePlayer.lane<double>().position, 32608.0);
    EXPECT_EQ(hatPlayer.lane<float>().position, 31140.0f);
}

// The lookup count includes the failing call: without the ride, two lookups are made, the crash is
// bound and the ride and hats are not.
TEST_F(RecordingSetFixture, MissingRecordingStopsAtItsStepAndLeavesLaterPlayersUnbound)
{
    const struct {
        RecordingLookup lookup;
        std::size_t lookupsMade;
        bool crashBound;
        bool rideBound;
    } cases[] = {
        {lookupWithout<0>, 1, false, false},
        {lookupWithout<1>, 2, true, false},
        {lookupWithout<2>, 3, true, true},
    };
    for (const auto& c : cases) {
        // New objects for each case, so that a player bound in an earlier round can't pass for one
        // bound in this round.
        RecordingSet fresh;
        SamplePlayer crash;
        SamplePlayer ride;
        HihatPlayer hats;
        lookups().clear();
        EXPECT_FALSE(fresh.loadAndBind(c.lookup, crash, ride, hats));
        EXPECT_EQ(lookups().size(), c.lookupsMade);
        EXPECT_EQ(crash.lane<float>().position == 32420.0f, c.crashBound);
        EXPECT_EQ(ride.lane<float>().position == 32608.0f, c.rideBound);
        // The hats come last, so a failure at any of the three steps leaves them unbound.
        EXPECT_EQ(hats.lane<float>().position, 0.0f);
        // Unbound players ignore triggers and stay silent.
        fresh.setSampleRate(44100.0f);
        hats.triggerOpen(1.0f);
        EXPECT_EQ(hats.process(1.0f), 0.0f);
        EXPECT_EQ(hats.processDouble(1.0), 0.0);
    }
}

// A null lookup is refused with false rather than called; the set stays empty and its players
// silent.
TEST_F(RecordingSetFixture, NoLookupLoadsNothing)
{
    EXPECT_FALSE(set.loadAndBind(nullptr, crashPlayer, ridePlayer, hatPlayer));
    EXPECT_EQ(set.crash().data(), nullptr);
    crashPlayer.trigger(1.0f);
    EXPECT_EQ(crashPlayer.process(1.0f), 0.0f);
}

TEST_F(RecordingSetFixture, SampleRateSetsTheStepOfAllThree)
{
    ASSERT_TRUE(set.loadAndBind(findRecording, crashPlayer, ridePlayer, hatPlayer));
    set.setSampleRate(48000.0f);
    for (const SampleData* sample : {&set.crash(), &set.ride(), &set.hats()}) {
        // Source samples per output frame, 32000 / 48000 or about 0.667. The double copy must be
        // divided in double precision: a widened float would fail the exact comparison.
        EXPECT_EQ(sample->lane<float>().step, 32000.0f / 48000.0f);
        EXPECT_EQ(sample->lane<double>().step, 32000.0 / 48000.0);
        EXPECT_EQ(sample->lane<double>().inverseSize, 1.0 / static_cast<double>(sample->size()));
    }
}

TEST_F(RecordingSetFixture, BoundPlayersSoundTheRecordingsAtTheHostRate)
{
    ASSERT_TRUE(set.loadAndBind(findRecording, crashPlayer, ridePlayer, hatPlayer));
    set.setSampleRate(44100.0f);
    crashPlayer.trigger(1.0f);
    ridePlayer.trigger(1.0f);
    hatPlayer.triggerOpen(1.0f);
    double crashEnergy = 0.0;
    double rideEnergy = 0.0;
    double hatEnergy = 0.0;
    // 4410 frames are 0.1 s, or 3200 source samples at a step of 32000 / 44100, well short of the
    // end of each recording. The ride goes through the double path, the other two through the
    // single one.
    for (int n = 0; n < 4410; ++n) {
        const double crash = static_cast<double>(crashPlayer.process(1.0f));
        const double ride = ridePlayer.processDouble(1.0);
        const double hat = static_cast<double>(hatPlayer.process(1.0f));
        crashEnergy += crash * crash;
        rideEnergy += ride * ride;
        hatEnergy += hat * hat;
    }
    EXPECT_GT(crashEnergy, 1.0);
    EXPECT_GT(rideEnergy, 1.0);
    EXPECT_GT(hatEnergy, 1.0);
}

} // namespace
} // namespace korval
