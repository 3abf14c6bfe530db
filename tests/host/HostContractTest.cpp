// The instance as a host sees it through the module: identity, dispatcher answers, strings, lifecycle.
#include "host/DrumPlugin.h"
#include "tests/host/TestHost.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <string>

namespace korval::testing {
namespace {

using namespace vst;

// Each test drives one freshly loaded instance the way a host does, through its record and
// dispatcher, and compares the answers with fixed values. The fixture owns the instance as a
// member, and the parameterized suites derive from it, so every table row gets an instance of its
// own and rows cannot affect one another. Callbacks from the plug-in are counted in HostLog, which
// the tests share, so it has to be reset before its counts mean anything. The plain TEST cases
// build their hosts themselves because they need control over how or how often the module is
// entered.
class HostContract : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The host member is already constructed when SetUp runs, so this wipes whatever loading
        // recorded. Counts seen by a test therefore cover only the calls made after the load.
        HostLog::reset();
        ASSERT_TRUE(host.loaded());
    }
    TestHost host;
};

TEST_F(HostContract, FreshInstanceReportsItsIdentity)
{
    const AEffect& effect = *host.effect();
    EXPECT_EQ(effect.magic, kEffectMagic);
    EXPECT_EQ(effect.numPrograms, 3);
    EXPECT_EQ(effect.numParams, 48);
    EXPECT_EQ(effect.numInputs, 0);
    EXPECT_EQ(effect.numOutputs, 2);
    // Bits 4, 8 and 12: replacing output, instrument, and double-precision replacing output. The
    // last must agree with processDoubleReplacing being set below.
    EXPECT_EQ(effect.flags, 0x1110);
    EXPECT_EQ(effect.initialDelay, 0);
    EXPECT_EQ(effect.ioRatio, 1.0f);
    // Hosts use this code to find the plug-in again when they reopen a saved project, so changing
    // it breaks existing projects.
    EXPECT_EQ(effect.uniqueID, fourCharCode('K', 'v', 'r', 'l'));
    EXPECT_EQ(effect.version, 1);
    EXPECT_NE(effect.object, nullptr);
    EXPECT_EQ(effect.user, nullptr);
    EXPECT_EQ(effect.realQualities, 0);
    EXPECT_EQ(effect.offQualities, 0);
    EXPECT_EQ(effect.reserved1, 0);
    EXPECT_EQ(effect.reserved2, 0);
    for (char byte : effect.future)
        EXPECT_EQ(byte, 0);
    EXPECT_NE(effect.dispatcher, nullptr);
    EXPECT_NE(effect.process, nullptr);
    EXPECT_NE(effect.processReplacing, nullptr);
    EXPECT_NE(effect.processDoubleReplacing, nullptr);
    EXPECT_EQ(host.program(), 0);
    EXPECT_EQ(host.programName(), "House Kit");
    EXPECT_EQ(HostLog::versionQueries, 0) << "the version is asked before the instance exists";
}

TEST(HostEntry, HostAnsweringVersionZeroGetsNoInstance)
{
    HostLog::reset();
    // Has to be set before the TestHost below is built, since the version is asked while the
    // instance is being made.
    HostLog::versionAnswer = 0;
    TestHost host;
    EXPECT_FALSE(host.loaded());
    EXPECT_EQ(HostLog::versionQueries, 1);
    // A zero answer left behind would keep the next fixture's host from loading: that host is
    // constructed before its SetUp gets to reset the log.
    HostLog::reset();
    EXPECT_EQ(PluginModule::get().vstPluginMain(nullptr), nullptr) << "no callback to ask";
}

TEST(HostEntry, MainIsTheSameEntryFunction)
{
    const PluginModule& module = PluginModule::get();
    ASSERT_NE(module.main, nullptr);
    EXPECT_EQ(module.main, module.vstPluginMain);
    TestHost host(true);
    ASSERT_TRUE(host.loaded());
    EXPECT_EQ(host.effect()->uniqueID, fourCharCode('K', 'v', 'r', 'l'));
}

struct Answer {
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr value;
    VstIntPtr expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Answer.
// Without it a failing row is shown as raw bytes.
void PrintTo(const Answer& answer, std::ostream* out)
{
    *out << "opcode " << answer.opcode << " index " << answer.index << " value " << answer.value;
}

class DispatcherAnswer : public HostContract, public ::testing::WithParamInterface<Answer> {};

TEST_P(DispatcherAnswer, MatchesTheContract)
{
    const Answer& answer = GetParam();
    EXPECT_EQ(host.dispatch(answer.opcode, answer.index, answer.value), answer.expected);
}

// Parameter indices are probed at both edges: 0 and 47 can be automated, -1 and 48 cannot.
// effSetTotalSampleToProcess hands its value back, here 123456. The closing rows pass bare
// numbers, negative and very large ones among them, which must get 0 whatever index and value come
// along.
INSTANTIATE_TEST_SUITE_P(
    Table, DispatcherAnswer,
    ::testing::Values(
        Answer{effOpen, 0, 0, 0}, Answer{effGetProgram, 0, 0, 0}, Answer{effSetBlockSize, 0, 512, 0},
        Answer{effMainsChanged, 0, 0, 0}, Answer{effIdentify, 0, 0, fourCharCode('N', 'v', 'E', 'f')},
        Answer{effGetChunk, 0, 0, 0}, Answer{effSetChunk, 0, 0, 0}, Answer{effCanBeAutomated, 0, 0, 1},
        Answer{effCanBeAutomated, 47, 0, 1}, Answer{effCanBeAutomated, 48, 0, 0},
        Answer{effCanBeAutomated, -1, 0, 0}, Answer{effGetPlugCategory, 0, 0, 4},
        Answer{effGetVendorVersion, 0, 0, kVendorVersion}, Answer{effGetVstVersion, 0, 0, 2400},
        Answer{effGetCurrentMidiProgram, 0, 0, -1}, Answer{effSetTotalSampleToProcess, 0, 123456, 123456},
        Answer{effGetProgramNameIndexed, 1, 0, 0}, Answer{effGetParameterProperties, 0, 0, 0},
        Answer{effGetInputProperties, 0, 0, 0}, Answer{effGetOutputProperties, 0, 0, 0},
        Answer{effGetTailSize, 0, 0, 0}, Answer{effSetBypass, 0, 1, 0},
        Answer{effSetProcessPrecision, 0, 1, 0}, Answer{effGetNumMidiInputChannels, 0, 0, 0},
        Answer{effGetNumMidiOutputChannels, 0, 0, 0}, Answer{effEditGetRect, 0, 0, 0},
        Answer{effEditOpen, 0, 0, 0}, Answer{effEditClose, 0, 0, 0}, Answer{effEditIdle, 0, 0, 0},
        Answer{effEditKeyDown, 0, 0, 0}, Answer{effEditKeyUp, 0, 0, 0}, Answer{effSetEditKnobMode, 0, 0, 0},
        Answer{effGetNumProgramCategories, 0, 0, 0}, Answer{effGetVu, 0, 0, 0},
        Answer{effVendorSpecific, 0, 0, 0}, Answer{80, 0, 0, 0}, Answer{255, 0, 0, 0}, Answer{-1, 0, 0, 0},
        Answer{100000, 7, 7, 0}));

struct VersionCase {
    int major;
    int minor;
    int patch;
    VstInt32 vendorVersion;
};

// The dispatcher answers the vendor version made from the project's version; this is how it is made.
TEST(VendorVersion, HoldsOneDigitPerPartOfTheProductVersion)
{
    // The rows fit major * 1000 + minor * 100 + patch * 10: 1.2.3 gives 1000 + 200 + 30 = 1230.
    // Only the major part may exceed 9, as in 12.0.1; by the same sum a minor of 10 would make
    // 1.10.0 equal to 2.0.0.
    for (const VersionCase& c : {VersionCase{1, 0, 0, 1000}, VersionCase{1, 2, 3, 1230},
                                 VersionCase{2, 9, 9, 2990}, VersionCase{12, 0, 1, 12010}})
        EXPECT_EQ(vendorVersion(c.major, c.minor, c.patch), c.vendorVersion)
            << c.major << '.' << c.minor << '.' << c.patch;
}

TEST_F(HostContract, CanDoAnswersNoQuery)
{
    // In VST, 0 means "don't know" while -1 would be a plain no. The plug-in gives 0 even for the
    // MIDI queries, although it does accept event lists.
    for (const char* query : {"receiveVstMidiEvent", "receiveVstEvents", "sendVstMidiEvent", ""}) {
        std::string text = query;
        EXPECT_EQ(host.dispatch(effCanDo, 0, 0, text.data()), 0) << query;
    }
}

// The limit counts characters without the terminator, so a case with limit 32 writes 33 bytes.
struct StringCase {
    VstInt32 opcode;
    std::size_t limit;
    const char* text;
};

void PrintTo(const StringCase& string, std::ostream* out)
{
    *out << "opcode " << string.opcode;
}

class HostString : public HostContract, public ::testing::WithParamInterface<StringCase> {};

TEST_P(HostString, IsCopiedWithItsLimitAndTerminator)
{
    char buffer[128];
    // The filler shows which bytes were written. For the effect name, 14 characters with limit 32,
    // positions 14 to 32 must be zero and position 33 must still be '#'. The buffer has 128 bytes,
    // so a new case may have a limit of 126 at most.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(host.dispatch(GetParam().opcode, 0, 0, buffer), 1);
    EXPECT_STREQ(buffer, GetParam().text);
    for (std::size_t i = std::strlen(GetParam().text); i <= GetParam().limit; ++i)
        EXPECT_EQ(buffer[i], '\0') << "position " << i;
    EXPECT_EQ(buffer[GetParam().limit + 1], '#') << "exactly limit + 1 bytes are written";
}

INSTANTIATE_TEST_SUITE_P(Strings, HostString,
                         ::testing::Values(StringCase{effGetEffectName, 32, "Korvaltronique"},
                                           StringCase{effGetProductString, 64, "Korvaltronique"},
                                           StringCase{effGetVendorString, 64, "Korval"}));

TEST_F(HostContract, ResumeAsksForMidiAndSuspendDoesNothing)
{
    // Suspend goes first, so the zero count proves that it asks for nothing; the single request
    // counted afterwards then belongs to resume alone.
    host.dispatch(effMainsChanged, 0, 0);
    EXPECT_EQ(HostLog::wantMidiRequests, 0);
    host.dispatch(effMainsChanged, 0, 1);
    EXPECT_EQ(HostLog::wantMidiRequests, 1);
}

TEST_F(HostContract, SpeakerArrangementSetsBothPointersToNull)
{
    int dummy = 0;
    void* input = &dummy;
    void* output = &dummy;
    // The input side travels as an address in the integer argument and the output side in the
    // pointer argument. Both point to pointers that the plug-in overwrites; starting them at dummy
    // makes the null results proof of a write.
    EXPECT_EQ(host.dispatch(effGetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&input), &output), 0);
    EXPECT_EQ(input, nullptr);
    EXPECT_EQ(output, nullptr);
}

TEST_F(HostContract, NullPointersGetAHarmlessAnswer)
{
    // For effProcessEvents the 0 is specific to a null list: a list that exists is answered with
    // 1, even if its entries are unusable.
    const VstInt32 textOperations[] = {effSetProgramName,  effGetProgramName,        effGetParamLabel,
                                       effGetParamDisplay, effGetParamName,          effGetEffectName,
                                       effGetVendorString, effGetProductString,      effCanDo,
                                       effProcessEvents,   effGetSpeakerArrangement, effGetChunk,
                                       effSetChunk};
    for (VstInt32 opcode : textOperations)
        EXPECT_EQ(host.dispatch(opcode, 0, 0, nullptr), 0) << "opcode " << opcode;
    // effSetProgramName was among the calls, so this checks that a null name left the old one in
    // place.
    EXPECT_EQ(host.programName(), "House Kit");
}

TEST_F(HostContract, CloseEndsTheInstanceAndANewOneStartsFresh)
{
    host.setParameter(3, 0.9f);
    host.setProgram(2);
    host.setSampleRate(96000.0f);
    EXPECT_EQ(host.close(), 1);
    EXPECT_FALSE(host.loaded());

    // State kept in the module instead of in the instance would show here as parameter 3 at 0.9 or
    // program 2.
    TestHost fresh;
    ASSERT_TRUE(fresh.loaded());
    EXPECT_EQ(fresh.getParameter(3), 0.5f);
    EXPECT_EQ(fresh.program(), 0);
    EXPECT_EQ(fresh.programName(), "House Kit");
}

// Both instances are alive before the first is changed, so a write to shared storage would reach
// the second one.
TEST(HostInstances, AreIndependent)
{
    TestHost first;
    TestHost second;
    ASSERT_TRUE(first.loaded() && second.loaded());
    first.setParameter(0, 0.1f);
    first.setProgram(1);
    EXPECT_EQ(second.getParameter(0), 0.5f);
    EXPECT_EQ(second.program(), 0);
}

} // namespace
} // namespace korval::testing
