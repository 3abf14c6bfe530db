// Random sequences of host operations, each run from a seed of its own on a fresh instance and thread,
// for as long as KORVAL_VALIDATOR_SECONDS allows. Every block rendered is checked; a failure names the
// seed and the command that replays that one run. Meant for the sanitizer builds above all, where a bad
// read or write stops the run at once.
#include "tests/validator/ValidatorSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace korval::validator {
namespace {

using namespace vst;
using testing::MidiMessage;
using testing::TestHost;

constexpr int kOperationsPerRun = 3000;

// One draw in sixteen is a value no normalised parameter should have; the others run from 0 to 1
// in steps of a millionth, both ends included.
float randomValue(std::mt19937_64& random)
{
    static const float hostile[] = {std::numeric_limits<float>::quiet_NaN(),
                                    std::numeric_limits<float>::infinity(),
                                    -std::numeric_limits<float>::infinity(),
                                    1e30f,
                                    -1e30f,
                                    -1.0f,
                                    2.0f,
                                    std::numeric_limits<float>::denorm_min()};
    if (random() % 16 == 0)
        return hostile[random() % std::size(hostile)];
    return static_cast<float>(random() % 1000001) / 1000000.0f;
}

// One draw in 32 lies outside the 48 parameters, the others are 0 to 47.
VstInt32 randomIndex(std::mt19937_64& random)
{
    static const VstInt32 outside[] = {-1, 48, 1000, std::numeric_limits<VstInt32>::min(),
                                       std::numeric_limits<VstInt32>::max()};
    if (random() % 32 == 0)
        return outside[random() % std::size(outside)];
    return static_cast<VstInt32>(random() % 48);
}

// One run: returns an empty text, or what went wrong and at which operation.
std::string runOperations(std::uint64_t seed)
{
    // Everything random in the run comes from this one generator, so a draw added, removed or
    // moved changes all later operations of a given seed, and old seeds no longer replay the same
    // run.
    std::mt19937_64 random(seed);
    auto host = std::make_unique<TestHost>();
    if (!host->loaded())
        return "no instance";
    GuardedOutput<float> single(4096);
    GuardedOutput<double> twin(4096);
    char text[256];
    for (int step = 0; step < kOperationsPerRun; ++step) {
        const std::string where = "seed " + std::to_string(seed) + " operation " + std::to_string(step);
        // The number of case labels sets how often an operation comes: parameters and MIDI three
        // times in sixteen each, rendering four times, through the values 11, 12, 13 and 15 that
        // fall to the default.
        switch (random() % 16) {
        case 0:
        case 1:
        case 2:
            host->setParameter(randomIndex(random), randomValue(random));
            break;
        case 3:
            host->getParameter(randomIndex(random));
            // The label, display and name opcodes follow one another, so adding 0 to 2 picks one
            // of them. The texts are not checked; the calls only have to survive any index.
            host->dispatch(static_cast<VstInt32>(effGetParamLabel + random() % 3), randomIndex(random), 0,
                           text);
            break;
        case 4:
            // Programs -1 to 3, so that both ends are overstepped.
            host->dispatch(effSetProgram, 0, static_cast<VstIntPtr>(random() % 5) - 1);
            break;
        case 5: {
            // Up to 39 printable ASCII characters, from space to '~', so that some names exceed
            // the 24 that may be kept.
            std::string name(random() % 40, 'a');
            for (char& c : name)
                c = static_cast<char>(32 + random() % 95);
            host->setProgramName(name);
            if (host->programName().size() > 24)
                return where + ": program name longer than 24";
            break;
        }
        case 6: {
            const auto& rates = random() % 4 == 0 ? ignoredRates() : acceptedRates();
            host->setSampleRate(rates[random() % rates.size()]);
            break;
        }
        case 7:
            // Sizes from -100 to 8899, and the mains switched off or on at random. Rendering does
            // not wait for them to be on, so blocks are also asked for while they are off.
            host->dispatch(effSetBlockSize, 0, static_cast<VstIntPtr>(random() % 9000) - 100);
            host->dispatch(effMainsChanged, 0, static_cast<VstIntPtr>(random() % 2));
            break;
        case 8:
        case 9:
        case 10: {
            std::vector<MidiMessage> messages(random() % 24);
            for (MidiMessage& message : messages) {
                // One offset in eight is any 32-bit number, negative ones included. The others
                // reach 599 while most blocks stay below 300 frames, so many events fall due after
                // the next block.
                message.deltaFrames = random() % 8 == 0 ? static_cast<std::int32_t>(random())
                                                        : static_cast<std::int32_t>(random() % 600);
                // Two in three are note-ons on any channel, the others any byte at all; half of
                // the first data bytes are notes 35 to 51.
                message.status =
                    static_cast<std::uint8_t>(random() % 3 == 0 ? random() % 256 : 0x90 + random() % 16);
                message.data1 =
                    static_cast<std::uint8_t>(random() % 2 == 0 ? 35 + random() % 17 : random() % 256);
                message.data2 = static_cast<std::uint8_t>(random() % 256);
            }
            host->sendEvents(messages);
            break;
        }
        case 14:
            // Once in 800 operations, or about four times a run. The new instance is made before
            // the assignment destroys the old one, so the two exist side by side for a moment.
            if (random() % 50 == 0) {
                // Closed and made again, as a host reloading the plug-in.
                host = std::make_unique<TestHost>();
                if (!host->loaded())
                    return where + ": no instance after reopening";
            }
            break;
        default: {
            // At most 4096 frames, the size both outputs were made with; the two must change
            // together. Zero frames can come up too.
            const auto frames =
                static_cast<std::int32_t>(random() % 8 == 0 ? random() % 4097 : random() % 300);
            std::string problem;
            if (random() % 2 == 0) {
                renderBlock(host->effect(), single, frames, 1e6f);
                problem = single.check(frames, testing::kAutomationOutputBound);
            } else {
                renderBlock(host->effect(), twin, frames, 1e6);
                problem = twin.check(frames, testing::kAutomationOutputBound);
            }
            if (!problem.empty())
                return where + ": " + problem;
            break;
        }
        }
    }
    return "";
}

TEST(Validator, RandomHostOperationsKeepEveryBlockClean)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(runSeconds()));
    std::uint64_t runs = 0;
    // The clock is read only between runs, so a run once begun is finished, and the first starts
    // even when no time is allowed. Run n uses the base seed plus n.
    for (std::uint64_t seed = baseSeed(); runs < maximumRuns() && (runs == 0 || Clock::now() < end);
         ++seed, ++runs) {
        std::string problem;
        // The text is written on the other thread and read on the next line, which relies on
        // onFreshThread returning only once that thread is done.
        onFreshThread([&] { problem = runOperations(seed); });
        ASSERT_EQ(problem, "") << "replay: "
                               << replayCommand("RandomHostOperationsKeepEveryBlockClean", seed);
    }
    std::printf("%llu random runs of %d host operations from seed %llu\n",
                static_cast<unsigned long long>(runs), kOperationsPerRun,
                static_cast<unsigned long long>(baseSeed()));
}

} // namespace
} // namespace korval::validator
