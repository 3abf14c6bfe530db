// The validator's settings, guarded buffers and buffer checks.
#include "tests/validator/ValidatorSupport.h"

#include "host/DrumPlugin.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>

namespace korval::validator {

namespace {

// Reads run settings from the environment, supplies the rate and block-size tables, and implements
// the guarded buffer the checks render into. A render goes through renderBlock: prepare lays out
// fill and sentinel samples, and the process call of matching precision writes between the guards.
// check, silent and peak then read the result, so they describe only the latest render. An empty
// environment variable counts as unset, which gives the default.
const char* setting(const char* name)
{
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? text : nullptr;
}

// -12345.5 is exact in float and double alike, so an untouched sample can be compared with it
// without a tolerance.
template <typename T> constexpr T kSentinel = T(-12345.5);

} // namespace

std::uint64_t baseSeed()
{
    const char* text = setting("KORVAL_VALIDATOR_SEED");
    // Base 10 matches the decimal seed that replayCommand prints.
    return text != nullptr ? std::strtoull(text, nullptr, 10) : 1;
}

double runSeconds()
{
    const char* text = setting("KORVAL_VALIDATOR_SECONDS");
    return text != nullptr ? std::strtod(text, nullptr) : 10.0;
}

std::uint64_t maximumRuns()
{
    const char* text = setting("KORVAL_VALIDATOR_RUNS");
    return text != nullptr ? std::strtoull(text, nullptr, 10) : std::numeric_limits<std::uint64_t>::max();
}

std::string replayCommand(const char* test, std::uint64_t seed)
{
    std::ostringstream command;
    // The leading star lets the bare test name match whatever the suite is called; the quotes keep
    // the shell from expanding it.
    command << "KORVAL_VALIDATOR_SEED=" << seed
            << " KORVAL_VALIDATOR_RUNS=1 korval_validator --gtest_filter='*" << test << "'";
    return command.str();
}

const std::vector<float>& acceptedRates()
{
    static const std::vector<float> rates = {kLowestSampleRate, 7000.0f,   8000.0f,  11025.0f, 16000.0f,
                                             22050.0f,          32000.0f,  44100.0f, 48000.0f, 88200.0f,
                                             96000.0f,          176400.0f, 192000.0f};
    return rates;
}

const std::vector<float>& ignoredRates()
{
    // Copied into a vector so that a caller can choose between this list and acceptedRates through
    // one reference.
    static const std::vector<float> rates(testing::kIgnoredSampleRates.begin(),
                                          testing::kIgnoredSampleRates.end());
    return rates;
}

const std::vector<std::int32_t>& blockSizes()
{
    static const std::vector<std::int32_t> sizes = {1,   2,   3,   7,   16,   31,   32,   64,   100,
                                                    128, 256, 441, 512, 1000, 1024, 2048, 4096, 8192};
    return sizes;
}

template <typename T> GuardedOutput<T>::GuardedOutput(std::int32_t frames) : capacity(frames)
{
    for (auto& channel : channels)
        channel.assign(static_cast<std::size_t>(capacity + 2 * kGuard), kSentinel<T>);
    // These point into storage that is sized once above; resizing a channel later would leave them
    // dangling.
    pointers[0] = channels[0].data() + kGuard;
    pointers[1] = channels[1].data() + kGuard;
}

template <typename T> T** GuardedOutput<T>::prepare(std::int32_t frames, T fill)
{
    // Only the frames and the guards around them: the rest keeps the sentinel from construction.
    const std::int32_t used = std::clamp(frames, 0, capacity);
    // For 32 frames, indices 0..15 and 48..63 get the sentinel and 16..47 the fill.
    for (auto& channel : channels)
        for (std::int32_t i = 0; i < used + 2 * kGuard; ++i)
            channel[static_cast<std::size_t>(i)] = i >= kGuard && i < kGuard + used ? fill : kSentinel<T>;
    lastFrames = used;
    return pointers;
}

template <typename T> std::string GuardedOutput<T>::check(std::int32_t frames, double bound) const
{
    std::ostringstream problem;
    for (int c = 0; c < 2; ++c) {
        const std::vector<T>& channel = channels[c];
        // Beyond the last block's guards nothing was filled, and a write there shows as well.
        const std::int32_t end = std::max(frames, lastFrames) + 2 * kGuard;
        for (std::int32_t i = 0; i < end; ++i) {
            const T sample = channel[static_cast<std::size_t>(i)];
            const std::int32_t frame = i - kGuard;
            if (frame < 0 || frame >= frames) {
                if (sample != kSentinel<T>) {
                    problem << "channel " << c << " written outside the block at frame " << frame;
                    return problem.str();
                }
                continue;
            }
            // NaN needs the first test, since NaN > bound is false. Subnormal is judged in T:
            // 1e-40 is subnormal as a float but normal as a double.
            if (!std::isfinite(sample) || std::fpclassify(sample) == FP_SUBNORMAL ||
                std::fabs(static_cast<double>(sample)) > bound) {
                problem << "channel " << c << " frame " << frame << " holds " << static_cast<double>(sample);
                return problem.str();
            }
        }
    }
    return problem.str();
}

template <typename T> bool GuardedOutput<T>::silent(std::int32_t frames) const
{
    // Negative zero compares equal to zero and passes.
    for (const auto& channel : channels)
        for (std::int32_t i = 0; i < frames; ++i)
            if (channel[static_cast<std::size_t>(kGuard + i)] != T(0))
                return false;
    return true;
}

template <typename T> double GuardedOutput<T>::peak(std::int32_t frames) const
{
    double largest = 0.0;
    // fmax skips NaN, so a peak means something only after check has passed.
    for (const auto& channel : channels)
        for (std::int32_t i = 0; i < frames; ++i)
            largest = std::fmax(
                largest, std::fabs(static_cast<double>(channel[static_cast<std::size_t>(kGuard + i)])));
    return largest;
}

template <typename T>
void renderBlock(vst::AEffect* effect, GuardedOutput<T>& output, std::int32_t frames, T fill)
{
    // The plug-in gets no input buffers. if constexpr drops the other call, whose pointer type
    // would not compile.
    T** outputs = output.prepare(frames, fill);
    if constexpr (std::is_same_v<T, float>)
        effect->processReplacing(effect, nullptr, outputs, frames);
    else
        effect->processDoubleReplacing(effect, nullptr, outputs, frames);
}

std::vector<testing::MidiMessage> randomNotes(std::mt19937_64& random, std::int32_t frames,
                                              std::int32_t count)
{
    std::vector<testing::MidiMessage> notes;
    // frames must be at least 1 for the modulo. Braces fix the order of the draws, so a seed gives
    // the same notes with any compiler. Velocity starts at 1 because a note-on with velocity 0
    // means note-off.
    for (std::int32_t i = 0; i < count; ++i)
        notes.push_back({static_cast<std::int32_t>(random() % static_cast<std::uint64_t>(frames)), 0x90,
                         static_cast<std::uint8_t>(35 + random() % 17),
                         static_cast<std::uint8_t>(1 + random() % 127)});
    return notes;
}

// The header only declares these members, so a further sample type needs its own lines here to
// link.
template class GuardedOutput<float>;
template class GuardedOutput<double>;
template void renderBlock<float>(vst::AEffect*, GuardedOutput<float>&, std::int32_t, float);
template void renderBlock<double>(vst::AEffect*, GuardedOutput<double>&, std::int32_t, double);

} // namespace korval::validator
