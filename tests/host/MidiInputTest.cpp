// MIDI input through the module: controllers at their frames, and messages that must change nothing.
#include "tests/host/TestHost.h"

#include <gtest/gtest.h>

#include <ostream>

#include <vector>

namespace korval::testing {
namespace {

using namespace vst;

// These tests send MIDI messages into a loaded instance, render, and then read the parameters back
// to see which messages took effect. Most describe their input as a Scenario of blocks with
// messages at given frames; the malformed lists are dispatched by hand because they need broken
// fields. Messages that must be ignored mostly carry the value 0, which differs from each default,
// so one applied by mistake shows up in the parameters.
class MidiInput : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host.loaded()); }

    void expectDefaults()
    {
        // Exact comparison is fine here, since 0.5 and 0.75 have exact float representations.
        for (std::int32_t index = 0; index < 48; ++index)
            EXPECT_EQ(host.getParameter(index), index == 47 ? 0.75f : 0.5f) << "index " << index;
    }

    TestHost host;
};

struct ControllerCase {
    std::int32_t controller;
    std::int32_t value;
    std::int32_t parameter;
};

void PrintTo(const ControllerCase& mapping, std::ostream* out)
{
    *out << "controller " << mapping.controller << " value " << mapping.value;
}

class ControllerMapping : public MidiInput, public ::testing::WithParamInterface<ControllerCase> {};

TEST_P(ControllerMapping, SetsItsParameterToValueOver127OnAnyChannel)
{
    const ControllerCase& mapping = GetParam();
    for (std::int32_t channel : {0, 9, 15}) {
        // No controller value maps to 0.25 (it would take 31.75), so each channel's pass has to
        // change the parameter itself and cannot succeed on the result of the pass before.
        host.setParameter(mapping.parameter, 0.25f);
        const auto output =
            host.run<float>(Scenario().block(64).controller(20, mapping.controller, mapping.value, channel));
        // The factor is 1/127 rounded, and the comparison is exact: the plug-in must multiply by
        // the same constant, as dividing by 127 may round differently.
        EXPECT_EQ(host.getParameter(mapping.parameter), static_cast<float>(mapping.value) * 0.007874016f);
        EXPECT_TRUE(output.silent());
    }
}

// Controllers from 40 to 86 map to the parameter numbered 40 lower, so 63 gives 23 and 86 gives
// 46. Controller 7 stands apart and drives parameter 47.
INSTANTIATE_TEST_SUITE_P(Controllers, ControllerMapping,
                         ::testing::Values(ControllerCase{40, 64, 0}, ControllerCase{40, 127, 0},
                                           ControllerCase{41, 1, 1}, ControllerCase{63, 100, 23},
                                           ControllerCase{86, 127, 46}, ControllerCase{7, 0, 47},
                                           ControllerCase{7, 127, 47}));

TEST_F(MidiInput, ControllerSixtyFourGivesTheExpectedValue)
{
    // Here 64 is the value and 40 the controller: 64 * 0.007874016 is about 0.503937, which the
    // display shows with six decimals.
    host.run<double>(Scenario().block(32).controller(0, 40, 64));
    EXPECT_FLOAT_EQ(host.getParameter(0), 0.503937f);
    EXPECT_EQ(host.parameterDisplay(0), "0.503937");
}

TEST_F(MidiInput, ControllersListedOutOfOrderAreAllApplied)
{
    // Each message has its own parameter, so a lost one can be told from the rest. Code that
    // expects rising frames could pass frame 50 first and miss those at 10, 30 and 0.
    host.run<float>(Scenario()
                        .block(64)
                        .controller(50, 40, 10)
                        .controller(10, 41, 20)
                        .controller(30, 42, 30)
                        .controller(30, 43, 40)
                        .controller(0, 44, 50));
    EXPECT_EQ(host.getParameter(0), 10.0f * 0.007874016f);
    EXPECT_EQ(host.getParameter(1), 20.0f * 0.007874016f);
    EXPECT_EQ(host.getParameter(2), 30.0f * 0.007874016f);
    EXPECT_EQ(host.getParameter(3), 40.0f * 0.007874016f);
    EXPECT_EQ(host.getParameter(4), 50.0f * 0.007874016f);
}

TEST_F(MidiInput, ControllersAtTheSameFrameApplyInArrivalOrder)
{
    // The last arrival wins, leaving 30 and not the largest value, 90. Any sorting by frame
    // therefore has to be stable.
    host.run<float>(Scenario().block(16).controller(5, 40, 10).controller(5, 40, 90).controller(5, 40, 30));
    EXPECT_EQ(host.getParameter(0), 30.0f * 0.007874016f);
}

TEST_F(MidiInput, ControllersBeyondTheBlockOrInAnEmptyBlockAreDropped)
{
    // A block of 64 has frames 0 to 63, so frame 64 is the first one outside, and blocks of 0 or
    // -8 frames have no frame at all. The final block shows that dropped messages are not carried
    // over into a later one.
    host.run<float>(Scenario()
                        .block(64)
                        .controller(64, 40, 0)
                        .controller(1000, 41, 0)
                        .block(0)
                        .controller(0, 42, 0)
                        .block(-8)
                        .controller(0, 43, 0)
                        .block(64));
    expectDefaults();
}

TEST_F(MidiInput, MessagesOtherThanNotesAndControllersChangeNothing)
{
    Scenario scenario;
    // Controllers 39 and 87 sit just outside the mapped range, as notes 34 and 52 do for the
    // playable notes 35 to 51. Some other messages carry 40 as their first data byte, which would
    // move parameter 0 if the status were not checked. A note-on with velocity 0 counts as a
    // note-off and must not sound.
    scenario.block(64)
        .controller(0, 39, 0)
        .controller(0, 87, 0)
        .controller(0, 123, 0)
        .controller(0, 0, 0)
        .midi(1, 0xE0, 0x00, 0x00) // pitch bend
        .midi(2, 0xD0, 0x10, 0x00) // channel aftertouch
        .midi(3, 0xA0, 40, 0x10)   // polyphonic aftertouch
        .midi(4, 0xC0, 5, 0)       // program change
        .midi(5, 0xF0, 0x7E, 0x7F) // system exclusive start
        .midi(6, 0xF8, 0, 0)       // clock
        .midi(7, 0x40, 40, 0)      // a data byte where a status belongs
        .noteOn(8, 38, 0)
        .noteOn(9, 34, 100)
        .noteOn(10, 52, 100)
        .noteOff(11, 38);
    const auto output = host.run<float>(scenario);
    EXPECT_TRUE(output.silent());
    expectDefaults();
    EXPECT_EQ(host.program(), 0);
}

TEST_F(MidiInput, MalformedEventListsAreHarmless)
{
    // A controller that would set parameter 0 to 0 if it were read.
    EventList events({{0, 0xB0, 40, 0}, {0, 0xB0, 41, 0}, {0, 0xB0, 42, 0}});
    events.events()[0].type = 2; // not a MIDI event
    events.list()->events[1] = nullptr;
    // Bad entries are skipped one by one and do not end the reading, so the third still sets
    // parameter 2 to 0.
    EXPECT_EQ(host.dispatch(effProcessEvents, 0, 0, events.list()), 1);
    float left[8];
    float right[8];
    host.render(left, right, 8);
    EXPECT_EQ(host.getParameter(0), 0.5f);
    EXPECT_EQ(host.getParameter(1), 0.5f);
    EXPECT_EQ(host.getParameter(2), 0.0f) << "the valid entry behind them still counts";

    EventList negative({{0, 0xB0, 43, 0}});
    // A negative count has to be treated as an empty list; read as unsigned it would run far past
    // the single entry.
    negative.list()->numEvents = -3;
    EXPECT_EQ(host.dispatch(effProcessEvents, 0, 0, negative.list()), 1);
    host.render(left, right, 8);
    EXPECT_EQ(host.getParameter(3), 0.5f);
}

TEST_F(MidiInput, DataBytesAreReadAsSevenBits)
{
    // With the top bit set the bytes arrive as 168 and 192; masked to seven bits they are
    // controller 40 and value 64 again.
    host.run<float>(Scenario().block(16).midi(0, 0xB0, 40 | 0x80, 64 | 0x80));
    EXPECT_EQ(host.getParameter(0), 64.0f * 0.007874016f);
}

} // namespace
} // namespace korval::testing
