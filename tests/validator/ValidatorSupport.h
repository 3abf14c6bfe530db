// What the validator's checks share: its seed and time settings, output buffers with guard zones, the
// per-buffer checks and a player that drives an instance through its descriptor record.
//
// Settings (environment):
//   KORVAL_VALIDATOR_SEED     first seed of the random runs (default 1); a failure names the seed to replay
//   KORVAL_VALIDATOR_SECONDS  how long the random host-operation runs go on (default 10); set it to hours
//                             for a soak, e.g. KORVAL_VALIDATOR_SECONDS=36000
//   KORVAL_VALIDATOR_RUNS     how many random runs at most (default: as many as the time allows); 1 with a
//                             seed replays exactly one failing run
#pragma once

#include "tests/host/HostileHostLimits.h"
#include "tests/host/TestHost.h"

#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace korval::validator {

// Largest magnitude an output sample may reach while the parameters hold still (at their defaults or
// set between stretches of playing): full scale is 1, and every kit at every rate stays below it with
// every level and the master at their tops. Automation, where values jump while filters ring, has the
// wider bound testing::kAutomationOutputBound.
inline constexpr double kSteadyOutputBound = 16.0;

std::uint64_t baseSeed();
double runSeconds();
std::uint64_t maximumRuns();
// The command line that replays one failing run of the named test.
std::string replayCommand(const char* test, std::uint64_t seed);

// Sample rates the validator plays at: the lowest the instance accepts, then the ones hosts use, from
// 8 kHz to 192 kHz.
const std::vector<float>& acceptedRates();
// Rates an instance must ignore, keeping the rate it has: below the lowest, or not finite.
const std::vector<float>& ignoredRates();
// Block sizes from 1 to 8192 frames: powers of two, odd sizes and a few hosts' favourites.
const std::vector<std::int32_t>& blockSizes();

// Two channels of up to capacity frames, each with a guard zone before and after the frames handed to
// the plug-in.
template <typename T> class GuardedOutput {
public:
    explicit GuardedOutput(std::int32_t capacity);

    // Fills the first frames samples of both channels with fill and the rest, guards included, with
    // a sentinel; returns the two channel pointers for a render call.
    T** prepare(std::int32_t frames, T fill);

    // Empty when the last render of frames frames left every guard and every sample past frames
    // untouched and every sample is finite, not subnormal and within bound; otherwise what is wrong.
    std::string check(std::int32_t frames, double bound) const;
    // True when the first frames samples of both channels are exact zeros.
    bool silent(std::int32_t frames) const;
    double peak(std::int32_t frames) const;
    const T* left() const { return channels[0].data() + kGuard; }

private:
    static constexpr std::int32_t kGuard = 16;
    std::int32_t capacity;
    std::int32_t lastFrames = 0;
    std::vector<T> channels[2];
    T* pointers[2] = {nullptr, nullptr};
};

// Renders one block of frames frames in precision T into output, first filled with fill.
template <typename T>
void renderBlock(vst::AEffect* effect, GuardedOutput<T>& output, std::int32_t frames, T fill);

// Runs work on a thread of its own: the plug-in's random sequence starts afresh on every thread, so the
// same work renders the same samples every time.
template <typename Work> void onFreshThread(Work&& work)
{
    std::thread thread(std::forward<Work>(work));
    thread.join();
}

// A few note-ons on every instrument, spread at random over a block of frames frames.
std::vector<testing::MidiMessage> randomNotes(std::mt19937_64& random, std::int32_t frames,
                                              std::int32_t count);

} // namespace korval::validator
