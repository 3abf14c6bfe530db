// The engine's time per frame through the plug-in's entry, as a host drives one instance, per kit and
// precision: the dense part, all instruments sounding at once, and an instance that plays no notes.
// Blocks of 512 frames (the renderer's default) with their event lists; the pattern starts over every
// minute on the same instance, so every case measures a long-running instance. "time_per_frame" is
// the elapsed time per frame of audio (shown in ns).
#include "app/OfflineRenderer.h"
#include "app/PluginHost.h"
#include "bench/DensePart.h"
#include "host/PluginEntry.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using korval::TimedEvent;
using korval::bench::kDenseSampleRate;
using korval::bench::kDenseSeconds;

constexpr std::int32_t kFrames = 512;
// The pattern's loop: the whole blocks within a minute; events after the last of them are left out.
constexpr std::int64_t kLoopBlocks = static_cast<std::int64_t>(kDenseSeconds * kDenseSampleRate) / kFrames;

enum class Pattern { Dense, AllNotes, Silent };

// Every note of the kit's range (35..51) struck together on every beat at 120 bpm, so every instrument
// keeps sounding, retriggered before most of them have died away.
std::vector<TimedEvent> allNotesPart()
{
    std::vector<TimedEvent> events;
    for (std::int64_t frame = 0; frame < kLoopBlocks * kFrames; frame += kDenseSampleRate / 2) {
        for (std::uint8_t note = 35; note <= 51; ++note)
            events.push_back({frame, korval::bench::kDenseStatus, note, 100});
    }
    return events;
}

std::vector<TimedEvent> patternEvents(Pattern pattern)
{
    switch (pattern) {
    case Pattern::Dense:
        return korval::bench::densePart();
    case Pattern::AllNotes:
        return allNotesPart();
    case Pattern::Silent:
        break;
    }
    return {};
}

template <typename Sample> void playPattern(benchmark::State& state, std::int32_t kit, Pattern pattern)
{
    korval::PluginHost host;
    if (!host.open(&VSTPluginMain)) {
        state.SkipWithError(host.error().c_str());
        return;
    }
    constexpr bool doublePrecision = std::is_same_v<Sample, double>;
    if (doublePrecision && !host.canDoubleReplacing()) {
        state.SkipWithError("the plug-in does not render in double precision");
        return;
    }
    host.setSampleRate(static_cast<float>(kDenseSampleRate));
    host.setBlockSize(kFrames);
    if (doublePrecision)
        host.dispatch(vst::effSetProcessPrecision, 0, 1); // 64-bit processing
    host.resume();
    host.setProgram(kit);

    const std::vector<TimedEvent> events = patternEvents(pattern);
    std::vector<Sample> left(kFrames);
    std::vector<Sample> right(kFrames);
    Sample* outputs[2] = {left.data(), right.data()};
    korval::HostEventList list;
    std::size_t cursor = 0;
    std::int64_t block = 0;
    for (auto _ : state) {
        korval::collectBlockEvents(events, cursor, block * kFrames, kFrames, list);
        host.processEvents(list);
        if constexpr (doublePrecision)
            host.processDoubleReplacing(outputs, kFrames);
        else
            host.processReplacing(outputs, kFrames);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
        if (++block == kLoopBlocks) {
            block = 0;
            cursor = 0;
        }
    }
    host.suspend();
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.counters["time_per_frame"] = benchmark::Counter(
        kFrames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

const bool registered = [] {
    struct Case {
        const char* name;
        Pattern pattern;
    };
    const Case patterns[] = {
        {"Dense", Pattern::Dense}, {"AllNotes", Pattern::AllNotes}, {"Silent", Pattern::Silent}};
    const char* const kits[] = {"House", "Elektro", "Classic"};
    for (const Case& pattern : patterns) {
        for (const char* precision : {"Single", "Double"}) {
            for (std::int32_t kit = 0; kit < 3; ++kit) {
                const std::string name = std::string("Engine/") + pattern.name + "/" + precision + kits[kit];
                if (precision[0] == 'S')
                    benchmark::RegisterBenchmark(name.c_str(), playPattern<float>, kit, pattern.pattern);
                else
                    benchmark::RegisterBenchmark(name.c_str(), playPattern<double>, kit, pattern.pattern);
            }
        }
    }
    return true;
}();

} // namespace
