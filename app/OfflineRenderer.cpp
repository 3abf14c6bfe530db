// The block loop of the offline render and the placing of song events on frames.
#include "app/OfflineRenderer.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korval {

namespace {

// Frames from a time in seconds, nearest frame, held far below the integer limit: a corrupt or absurd
// song can put its events millions of years away, and the caller refuses such lengths anyway.
std::int64_t frameAt(double seconds, std::int32_t sampleRate)
{
    constexpr double kFarAway = 4.0e18;
    const double frames = seconds * static_cast<double>(sampleRate);
    if (!(frames < kFarAway))
        return static_cast<std::int64_t>(kFarAway);
    return static_cast<std::int64_t>(std::llround(std::max(frames, 0.0)));
}

// A sample that no output format can tell from silence. Resonant filters that run on every frame
// can keep a residue near 1e-15 going long after their sound has ended; it must not keep a render
// going for its whole tail limit.
bool isSilent(double sample)
{
    return std::fabs(sample) < kSilenceFloor;
}

// The interface's value for double-precision processing in effSetProcessPrecision.
constexpr vst::VstIntPtr kProcessPrecision64 = 1;

// Collects written output, holding back a run of silent frames after the song until either sound
// follows it (the held frames are written first, exactly as rendered) or the render ends (they are
// dropped).
class OutputGate {
public:
    explicit OutputGate(const RenderCallbacks& callbacks) : sink(callbacks) {}

    bool write(const double* interleaved, std::int64_t frames)
    {
        if (frames <= 0)
            return true;
        if (!flushHeld())
            return false;
        return pass(interleaved, frames);
    }

    void hold(const double* interleaved, std::int64_t frames)
    {
        if (frames > 0)
            held.insert(held.end(), interleaved, interleaved + 2 * frames);
    }
    std::int64_t heldFrames() const { return static_cast<std::int64_t>(held.size() / 2); }
    std::int64_t total() const { return written; }
    double largest() const { return peak; }

private:
    bool pass(const double* interleaved, std::int64_t frames)
    {
        // Four running maxima over alternate samples, so the comparisons do not each wait for the one
        // before; the largest magnitude comes out the same (a NaN is passed over as before).
        const std::int64_t samples = 2 * frames;
        double maxima[4] = {peak, peak, peak, peak};
        std::int64_t i = 0;
#if defined(__SSE2__)
        // The same maxima two at a time: max(|x|, m) keeps m where |x| is NaN, as std::max(m, |x|) does.
        const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
        __m128d even = _mm_loadu_pd(maxima);
        __m128d odd = _mm_loadu_pd(maxima + 2);
        for (; i + 4 <= samples; i += 4) {
            even = _mm_max_pd(_mm_and_pd(_mm_loadu_pd(interleaved + i), magnitude), even);
            odd = _mm_max_pd(_mm_and_pd(_mm_loadu_pd(interleaved + i + 2), magnitude), odd);
        }
        _mm_storeu_pd(maxima, even);
        _mm_storeu_pd(maxima + 2, odd);
#endif
        for (; i + 4 <= samples; i += 4)
            for (std::int64_t k = 0; k < 4; ++k)
                maxima[k] = std::max(maxima[k], std::fabs(interleaved[i + k]));
        for (; i < samples; ++i)
            maxima[0] = std::max(maxima[0], std::fabs(interleaved[i]));
        peak = std::max(std::max(maxima[0], maxima[1]), std::max(maxima[2], maxima[3]));
        written += frames;
        return sink.write(interleaved, frames);
    }

    bool flushHeld()
    {
        if (held.empty())
            return true;
        const bool ok = pass(held.data(), heldFrames());
        held.clear();
        return ok;
    }

    const RenderCallbacks& sink;
    std::vector<double> held;
    std::int64_t written = 0;
    double peak = 0.0;
};

// out[2i] = left[i] and out[2i + 1] = right[i], widened to double (exactly) for the writer.
template <typename Sample>
void interleave(const Sample* left, const Sample* right, double* out, std::int32_t frames)
{
    std::int32_t i = 0;
#if defined(__SSE2__)
    for (; i + 2 <= frames; i += 2) {
        __m128d l;
        __m128d r;
        if constexpr (std::is_same_v<Sample, float>) {
            l = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(left + i))));
            r = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(right + i))));
        } else {
            l = _mm_loadu_pd(left + i);
            r = _mm_loadu_pd(right + i);
        }
        _mm_storeu_pd(out + 2 * i, _mm_unpacklo_pd(l, r));
        _mm_storeu_pd(out + 2 * i + 2, _mm_unpackhi_pd(l, r));
    }
#endif
    for (; i < frames; ++i) {
        out[2 * static_cast<std::size_t>(i)] = static_cast<double>(left[i]);
        out[2 * static_cast<std::size_t>(i) + 1] = static_cast<double>(right[i]);
    }
}

template <typename Sample> void renderBlock(const PluginHost& host, Sample** outputs, std::int32_t frames)
{
    if constexpr (std::is_same_v<Sample, float>)
        host.processReplacing(outputs, frames);
    else
        host.processDoubleReplacing(outputs, frames);
}

template <typename Sample>
RenderResult runBlocks(const PluginHost& host, const RenderJob& job, const RenderCallbacks& callbacks)
{
    const RenderSettings& settings = job.settings;
    const std::int32_t blockSize = settings.blockSize;
    const std::int64_t songFrames = std::max<std::int64_t>(job.songFrames, 0);

    std::int64_t limit = 0;
    std::int64_t expected = 0;
    switch (job.end) {
    case RenderEnd::SilentTail:
        limit = songFrames + static_cast<std::int64_t>(std::llround(kMaxTailSeconds * settings.sampleRate));
        expected = songFrames;
        break;
    case RenderEnd::FixedTail:
        limit = songFrames + std::max<std::int64_t>(job.frames, 0);
        expected = limit;
        break;
    case RenderEnd::ExactLength:
        limit = std::max<std::int64_t>(job.frames, 0);
        expected = limit;
        break;
    }
    const std::int64_t silentRun = std::max<std::int64_t>(
        blockSize, static_cast<std::int64_t>(std::llround(kSilenceSeconds * settings.sampleRate)));

    std::vector<Sample> left(static_cast<std::size_t>(blockSize));
    std::vector<Sample> right(static_cast<std::size_t>(blockSize));
    Sample* outputs[2] = {left.data(), right.data()};
    std::vector<double> interleaved(2 * static_cast<std::size_t>(blockSize));
    HostEventList list;
    OutputGate gate(callbacks);
    std::size_t cursor = 0;

    RenderResult result;
    for (std::int64_t blockStart = 0; blockStart < limit;) {
        if (callbacks.cancel != nullptr && callbacks.cancel->load()) {
            result.error = "interrupted";
            return result;
        }
        const auto frames = static_cast<std::int32_t>(std::min<std::int64_t>(blockSize, limit - blockStart));
        collectBlockEvents(job.events, cursor, blockStart, frames, list);
        host.processEvents(list);
        renderBlock(host, outputs, frames);
        interleave(left.data(), right.data(), interleaved.data(), frames);

        bool written = true;
        if (job.end != RenderEnd::SilentTail || blockStart + frames <= songFrames) {
            written = gate.write(interleaved.data(), frames);
        } else {
            // The song part of the block is always written; after it, silent frames at the end are held
            // back.
            std::int32_t lastSounding = -1;
            for (std::int32_t i = 0; i < frames; ++i) {
                if (blockStart + i < songFrames || !isSilent(interleaved[2 * static_cast<std::size_t>(i)]) ||
                    !isSilent(interleaved[2 * static_cast<std::size_t>(i) + 1]))
                    lastSounding = i;
            }
            written = gate.write(interleaved.data(), lastSounding + 1);
            gate.hold(interleaved.data() + 2 * static_cast<std::size_t>(lastSounding + 1),
                      frames - (lastSounding + 1));
        }
        if (!written) {
            result.error = "the output could not be written";
            return result;
        }
        blockStart += frames;
        if (callbacks.progress)
            callbacks.progress(blockStart, expected);
        if (job.end == RenderEnd::SilentTail && gate.heldFrames() >= silentRun)
            break;
    }
    result.ok = true;
    result.frames = gate.total();
    result.peak = gate.largest();
    return result;
}

} // namespace

void collectBlockEvents(std::span<const TimedEvent> events, std::size_t& cursor, std::int64_t blockStart,
                        std::int32_t frames, HostEventList& list)
{
    list.clear();
    const std::int64_t blockEnd = blockStart + frames;
    // Events before the block (none, when the list is in frame order) go out at its first frame.
    while (cursor < events.size() && events[cursor].frame < blockEnd) {
        const TimedEvent& event = events[cursor];
        const auto delta = static_cast<std::int32_t>(std::max<std::int64_t>(event.frame - blockStart, 0));
        list.add(delta, event.status, event.data1, event.data2);
        ++cursor;
    }
}

std::vector<TimedEvent> eventsAtRate(std::span<const MidiMessage> messages, std::int32_t sampleRate,
                                     int channel)
{
    std::vector<TimedEvent> events;
    events.reserve(messages.size());
    for (const MidiMessage& message : messages) {
        if (channel >= 0 && message.channel() != channel)
            continue;
        TimedEvent event;
        event.frame =
            static_cast<std::int64_t>(std::llround(message.seconds * static_cast<double>(sampleRate)));
        event.status = message.status;
        event.data1 = message.data1;
        event.data2 = message.data2;
        events.push_back(event);
    }
    return events;
}

std::int64_t songFramesAtRate(double lengthSeconds, std::span<const TimedEvent> events,
                              std::int32_t sampleRate)
{
    std::int64_t frames = frameAt(lengthSeconds, sampleRate);
    if (!events.empty())
        frames = std::max(frames, events.back().frame + 1);
    return frames;
}

RenderResult renderSong(PluginEntry entry, const RenderJob& job, const RenderCallbacks& callbacks)
{
    RenderResult result;
    PluginHost host;
    if (!host.open(entry)) {
        result.error = host.error();
        return result;
    }
    const RenderSettings& settings = job.settings;
    const bool doublePrecision = settings.precision == Precision::Double;
    if (doublePrecision && (!host.canDoubleReplacing() || host.record().processDoubleReplacing == nullptr)) {
        result.error = "the plug-in does not render in double precision";
        return result;
    }
    if (settings.blockSize <= 0 || settings.sampleRate <= 0) {
        result.error = "the block size and the sample rate must be positive";
        return result;
    }
    host.setSampleRate(static_cast<float>(settings.sampleRate));
    host.setBlockSize(settings.blockSize);
    if (doublePrecision)
        host.dispatch(vst::effSetProcessPrecision, 0, kProcessPrecision64);
    host.resume();
    host.setProgram(settings.program);
    for (const ParameterSetting& parameter : settings.parameters)
        host.setParameter(parameter.index, parameter.value);

    result =
        doublePrecision ? runBlocks<double>(host, job, callbacks) : runBlocks<float>(host, job, callbacks);
    host.suspend();
    return result;
}

RenderResult renderOnFreshThread(PluginEntry entry, const RenderJob& job, const RenderCallbacks& callbacks)
{
    RenderResult result;
    std::thread worker([&] { result = renderSong(entry, job, callbacks); });
    worker.join();
    return result;
}

} // namespace korval
