// Audio file reading, hit onsets and levels for the host tests.
#include "tests/hosts/HitAnalysis.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

namespace korval::hosts {
namespace {

constexpr double kFloorMagnitude = 1.0e-3;   // -60 dBFS: below this nothing counts as a hit
constexpr double kRiseFactor = 4.0;          // 12 dB over the recent past
constexpr double kBackgroundFactor = 2.0;    // a start stands 6 dB over the sound before it
constexpr double kPeakFraction = 0.02;       // and reaches -34 dB under the hit's own peak
constexpr std::size_t kRiseSteps = 5;        // milliseconds a hit may take to rise by 12 dB
constexpr std::size_t kBackgroundSteps = 20; // milliseconds of past before that the rise is measured against
constexpr std::size_t kRefractorySteps = 50; // milliseconds after a hit in which no other is sought
constexpr std::size_t kPeakSteps = 10;       // milliseconds over which a hit's peak is taken

float frameMagnitude(const StereoAudio& audio, std::size_t frame)
{
    return std::max(std::fabs(audio.left[frame]), std::fabs(audio.right[frame]));
}

float maxMagnitude(const StereoAudio& audio, std::size_t begin, std::size_t end)
{
    float peak = 0.0f;
    for (std::size_t frame = begin; frame < end && frame < audio.frames(); ++frame)
        peak = std::max(peak, frameMagnitude(audio, frame));
    return peak;
}

double decibels(double rms)
{
    return rms > 1.0e-12 ? 20.0 * std::log10(rms) : -240.0;
}

} // namespace

bool readAudioFile(const std::string& path, StereoAudio& audio, std::string& error)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        error = sf_strerror(nullptr);
        return false;
    }
    if (info.channels < 1 || info.channels > 2 || info.frames <= 0) {
        error = "expected one or two channels and at least one frame, found " +
                std::to_string(info.channels) + " channels and " + std::to_string(info.frames) + " frames";
        sf_close(file);
        return false;
    }
    const auto frames = static_cast<std::size_t>(info.frames);
    std::vector<float> interleaved(frames * static_cast<std::size_t>(info.channels));
    const sf_count_t read = sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    if (read != info.frames) {
        error = "short read: " + std::to_string(read) + " of " + std::to_string(info.frames) + " frames";
        return false;
    }
    audio.sampleRate = info.samplerate;
    audio.left.resize(frames);
    audio.right.resize(frames);
    const auto channels = static_cast<std::size_t>(info.channels);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        audio.left[frame] = interleaved[frame * channels];
        audio.right[frame] = interleaved[frame * channels + channels - 1];
    }
    return true;
}

std::size_t countNonFinite(const StereoAudio& audio)
{
    std::size_t count = 0;
    for (std::size_t frame = 0; frame < audio.frames(); ++frame)
        count += (std::isfinite(audio.left[frame]) ? 0 : 1) + (std::isfinite(audio.right[frame]) ? 0 : 1);
    return count;
}

float peakMagnitude(const StereoAudio& audio)
{
    return maxMagnitude(audio, 0, audio.frames());
}

std::vector<std::size_t> findOnsets(const StereoAudio& audio)
{
    const std::size_t step =
        std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(audio.sampleRate / 1000.0)));
    const std::size_t steps = audio.frames() / step;
    std::vector<float> stepPeaks(steps);
    for (std::size_t k = 0; k < steps; ++k)
        stepPeaks[k] = maxMagnitude(audio, k * step, (k + 1) * step);

    std::vector<std::size_t> onsets;
    std::size_t nextAllowed = 0;
    for (std::size_t k = 0; k < steps; ++k) {
        if (k < nextAllowed || stepPeaks[k] < kFloorMagnitude)
            continue;
        // The background ends kRiseSteps before this millisecond, so a hit that builds up over a few
        // milliseconds (noise ringing up a resonant filter) still stands out against it.
        const std::size_t backgroundEnd = k > kRiseSteps ? k - kRiseSteps : 0;
        const std::size_t backgroundBegin =
            backgroundEnd > kBackgroundSteps ? backgroundEnd - kBackgroundSteps : 0;
        float background = 0.0f;
        for (std::size_t j = backgroundBegin; j < backgroundEnd; ++j)
            background = std::max(background, stepPeaks[j]);
        if (stepPeaks[k] <= kRiseFactor * background)
            continue;

        // The hit begins somewhere after the background: its start is the first frame from there that
        // stands clear of the background and reaches 2 % of the hit's peak.
        const float hitPeak = maxMagnitude(audio, k * step, (k + kPeakSteps) * step);
        const double threshold = std::max(kBackgroundFactor * background, kPeakFraction * hitPeak);
        std::size_t onset = backgroundEnd * step;
        while (onset < audio.frames() && frameMagnitude(audio, onset) <= threshold)
            ++onset;
        onsets.push_back(onset);
        nextAllowed = k + kRefractorySteps;
    }
    return onsets;
}

ChannelLevels levelsFrom(const StereoAudio& audio, std::size_t start, double seconds)
{
    const std::size_t end =
        std::min(audio.frames(), start + static_cast<std::size_t>(std::lround(seconds * audio.sampleRate)));
    double left = 0.0;
    double right = 0.0;
    for (std::size_t frame = start; frame < end; ++frame) {
        left += static_cast<double>(audio.left[frame]) * static_cast<double>(audio.left[frame]);
        right += static_cast<double>(audio.right[frame]) * static_cast<double>(audio.right[frame]);
    }
    const double count = end > start ? static_cast<double>(end - start) : 1.0;
    return {decibels(std::sqrt(left / count)), decibels(std::sqrt(right / count))};
}

} // namespace korval::hosts
